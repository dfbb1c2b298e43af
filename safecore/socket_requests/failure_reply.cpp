/*
 * Turns a failure that ends a request into its reply text, logging it on the way. The overload
 * taking an FfiError does the work: it logs the debug text, tries the coded kinds, and otherwise
 * answers with an internal error. The other two overloads convert to FfiError and hand over to it,
 * except for an aborted failure, which holds no FfiError and so is logged and worded on its own.
 */
#include "safecore/socket_requests/failure_reply.hpp"

#include <optional>

#include <fmt/format.h>

#include "base/log.hpp"
#include "safecore/socket_requests/internal_error.hpp"
#include "vault_core/error.hpp"

namespace safecore::socket_requests {

namespace {

// An empty detail leaves the bare code, without a dangling colon: "io_failed" with "disk full"
// gives "io_failed: disk full", with nothing just "io_failed".
std::string coded(std::string_view code, std::string_view detail) {
  if (detail.empty()) return std::string(code);
  return fmt::format("{}: {}", code, detail);
}

// The reply of a kind the clients act on or word; none for the others.
std::optional<std::string> kind_reply(const FfiError& error) {
  if (error.is<FfiError::NotUnlocked>()) return "vault_locked";
  if (error.is<FfiError::NotFound>()) return "not_found";
  if (error.is<FfiError::SyncConflict>()) return "sync_conflict";
  if (const auto* e = error.get_if<FfiError::InvalidInput>()) return coded("invalid_argument", e->text);
  if (const auto* e = error.get_if<FfiError::Io>()) return coded("io_failed", e->text);
  if (const auto* e = error.get_if<FfiError::Corrupted>()) return coded("corrupted", e->text);
  if (const auto* e = error.get_if<FfiError::Unavailable>()) return coded("unavailable", e->text);
  if (error.is<FfiError::DiskFailed>()) return coded("disk_failed", error.display());
  // As a read-only folder's refusal always read to the clients.
  if (error.is<FfiError::DataFolderReadOnly>()) return coded("io_failed", error.display());
  return std::nullopt;
}

}  // namespace

std::string failure_reply(std::string_view step, const FfiError& error) {
  base::log_line(fmt::format("[Orbalen] {}: {}", step, error.debug()));
  // The step reaches the log in every case, but a coded reply leaves it out, so that the text
  // begins with the code.
  if (auto reply = kind_reply(error)) return std::move(*reply);
  // An internal error's text names what failed already, often as a refusal's code.
  if (const auto* e = error.get_if<FfiError::Internal>()) return internal_error(e->text);
  return internal_error(fmt::format("{}: {}", step, error.display()));
}

std::string failure_reply(std::string_view step, const CoreFailure& failure) {
  if (const FfiError* error = failure.ffi_error()) return failure_reply(step, *error);
  // Reached only when ffi_error() gave null, which is what makes it possible to dereference
  // aborted() here.
  base::log_line(fmt::format("[Orbalen] {}: {}", step, failure.aborted()->message));
  return internal_error(fmt::format("{}: {}", step, failure.aborted()->message));
}

std::string failure_reply(std::string_view step, const vault_core::VaultError& error) {
  return failure_reply(step, FfiError::from_core_error(error));
}

}  // namespace safecore::socket_requests
