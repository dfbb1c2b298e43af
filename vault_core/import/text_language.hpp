// The language of the importers' messages and default labels: Chinese from
// the moment the library loads until the UI picks a language. Every message
// reads it when it is made, so a switch during an import takes effect at once.
#pragma once

#include <string_view>

namespace vault_core {

// true selects Chinese, false English.
void set_text_language(bool chinese) noexcept;
bool text_language_is_chinese() noexcept;

// The one of the two texts that the current language selects.
inline std::string_view localized(std::string_view chinese, std::string_view english) noexcept {
  return text_language_is_chinese() ? chinese : english;
}

}  // namespace vault_core
