/*
 * Gives the abstract dispatch object its out-of-line destructor.
 */
#include "host/mbkautomation/dispatch.h"

namespace MbkAutomation {

IDispatchObject::~IDispatchObject() = default;

}  // namespace MbkAutomation
