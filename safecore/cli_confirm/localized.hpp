// Picking the Chinese or the English form of a bilingual text.
#pragma once

#include <string>
#include <string_view>

#include "safecore/cli_confirm/language.hpp"

namespace safecore::cli_confirm {

// A copy of `chinese` while `language` is Chinese, else of `english`.
std::string localized(const ReplyLanguage& language, std::string_view chinese, std::string_view english);

// The same by the language of the process's core state.
std::string localized(std::string_view chinese, std::string_view english);

}  // namespace safecore::cli_confirm
