// The language the running socket request asked for, kept per thread.
#pragma once

#include <optional>

namespace safecore::l10n {

// The language the request running on this thread asked for, set by the
// socket server for the request's lifetime; none between requests and for
// a request that named none.
void set_thread_request_chinese(std::optional<bool> chinese) noexcept;
std::optional<bool> thread_request_chinese() noexcept;

}  // namespace safecore::l10n
