/*
 * Keeps one optional flag per thread, so requests on different threads cannot change each other's
 * language.
 */
#include "safecore/l10n/request_language.hpp"

namespace safecore::l10n {

namespace {
thread_local std::optional<bool> request_chinese;
}  // namespace

void set_thread_request_chinese(std::optional<bool> chinese) noexcept { request_chinese = chinese; }

std::optional<bool> thread_request_chinese() noexcept { return request_chinese; }

}  // namespace safecore::l10n
