/*
 * Picks one of two given texts by a language's chinese() and returns a copy; the choice kept per
 * thread is only stored and handed back here, never consulted by either overload.
 */
#include "safecore/cli_confirm/localized.hpp"

#include "safecore/session/state.hpp"

namespace safecore::cli_confirm {

std::string localized(const ReplyLanguage& language, std::string_view chinese, std::string_view english) {
  return std::string(language.chinese() ? chinese : english);
}

std::string localized(std::string_view chinese, std::string_view english) {
  return localized(session::core_state().reply_language(), chinese, english);
}

namespace {
thread_local std::optional<bool> request_chinese;
}  // namespace

void set_thread_request_chinese(std::optional<bool> chinese) noexcept { request_chinese = chinese; }

std::optional<bool> thread_request_chinese() noexcept { return request_chinese; }

}  // namespace safecore::cli_confirm
