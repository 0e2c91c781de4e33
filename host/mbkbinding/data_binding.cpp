#include "host/mbkbinding/data_binding.h"

#include <atomic>

namespace MbkBinding {

namespace {

// The application object's one user-interface manager.
std::atomic<IDialogPresenter*> applicationPresenter{nullptr};

}  // namespace

IDataSource::~IDataSource() = default;
IDialogPresenter::~IDialogPresenter() = default;

void SetApplicationDialogPresenter(IDialogPresenter* presenter) { applicationPresenter.store(presenter); }
IDialogPresenter* GetApplicationDialogPresenter() { return applicationPresenter.load(); }

std::unique_ptr<DataContext> OpenDataContext(std::u16string_view name) {
  return std::make_unique<DataContext>(std::u16string(name), GetApplicationDialogPresenter());
}

}  // namespace MbkBinding
