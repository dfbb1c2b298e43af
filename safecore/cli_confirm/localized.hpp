// Picking the Chinese or the English form of a bilingual text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "safecore/cli_confirm/language.hpp"

namespace safecore::cli_confirm {

// A copy of `chinese` while `language` is Chinese, else of `english`.
std::string localized(const ReplyLanguage& language, std::string_view chinese, std::string_view english);

// The same by the language of the process's core state.
std::string localized(std::string_view chinese, std::string_view english);

// The language the request running on this thread asked for, set by the
// socket server for the request's lifetime; none between requests and for
// a request that named none.
void set_thread_request_chinese(std::optional<bool> chinese) noexcept;
std::optional<bool> thread_request_chinese() noexcept;

}  // namespace safecore::cli_confirm
