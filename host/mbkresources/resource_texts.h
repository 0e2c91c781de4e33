// Localized texts by key, as the host's resource library gives them. The
// stand-in holds one table, English only. Tests may empty it or replace texts
// to see how a caller copes with a host that lacks one.
#pragma once
#include <string>
#include <string_view>

#include "host/mbkutils/host_api.h"

namespace host {

// The text for key; empty when the host has none.
HOST_API std::u16string GetResourceText(std::u16string_view key);

// Replaces (or adds) one text; an empty text removes it.
HOST_API void SetResourceText(std::u16string_view key, std::u16string_view text);
// Removes every text.
HOST_API void ClearResourceTexts();
// Puts the stand-in's own table back.
HOST_API void RestoreResourceTexts();

}  // namespace host
