/*
 * Logs the inner detail of a failure and returns a fixed localized text, except for a locked
 * vault, whose code is returned without logging.
 */
#include "safecore/native_socket/browser_refusal.hpp"

#include "base/log.hpp"
#include "safecore/l10n/reply_texts.hpp"

namespace safecore::native_socket {

std::string internal_refusal(std::string_view inside) {
  base::log_line("[Orbalen] browser request failed: " + std::string(inside));
  return std::string(l10n::reply_texts().browser_internal_failure());
}

std::string refusal_text(const FfiError& error) {
  if (error.is<FfiError::NotUnlocked>()) return std::string(browser_locked_refusal);
  return internal_refusal(error.debug());
}

std::string refusal_text(const CoreFailure& failure) {
  // aborted() is dereferenced only once ffi_error() has come back null.
  if (failure.ffi_error() != nullptr) return refusal_text(*failure.ffi_error());
  return internal_refusal(failure.aborted()->message);
}

}  // namespace safecore::native_socket
