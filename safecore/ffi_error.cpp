/*
 * Turns an FfiError into text: display() for people, debug() for diagnostics and kind_name() for
 * the bare variant name. The first two visit the variant with one lambda per alternative, so a
 * variant added to the bridge table does not compile until both handle it. kind_name() goes by
 * position instead and relies on the table's order. The cause appears in none of these texts and
 * does not count in comparison.
 */
#include "safecore/ffi_error.hpp"
#include "base/overloaded.hpp"

#include <fmt/format.h>

namespace safecore {

namespace {

using base::Overloaded;

// A text in the debug form: quoted, with quotes and backslashes escaped.
std::string debug_quoted(std::string_view text) {
  // Gives a"b as "a\"b". The backslash has to be escaped as well, or a text ending in one would
  // seem to escape the closing quote.
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace

FfiError::FfiError(const FfiError&) = default;
FfiError::FfiError(FfiError&&) noexcept = default;
FfiError& FfiError::operator=(const FfiError&) = default;
FfiError& FfiError::operator=(FfiError&&) noexcept = default;
FfiError::~FfiError() = default;

// The variant compares its position first and then the fields, so Io and Internal with the same
// text are different errors.
bool operator==(const FfiError& a, const FfiError& b) { return a.value_ == b.value_; }

std::string FfiError::display() const {
  // std::visit needs one return type from all the lambdas. Those that return a bare literal
  // therefore spell out std::string, or they would yield a const char*.
  return std::visit(
      Overloaded{
          [](const NotUnlocked&) -> std::string { return "vault is locked"; },
          [](const InvalidCredentials&) -> std::string { return "invalid master password or secret key"; },
          [](const NotFound&) -> std::string { return "vault not found"; },
          [](const AlreadyExists&) -> std::string { return "vault already exists at this path"; },
          [](const UnsupportedSchema& e) {
            return fmt::format("vault schema version {} is newer than this client supports", e.version);
          },
          [](const SchemaTooOld& e) {
            return fmt::format("vault schema version {} is older than this client supports", e.version);
          },
          [](const VersionConflict& e) {
            return fmt::format("item version conflict: stored={}, expected={}", e.stored, e.expected);
          },
          [](const Corrupted& e) { return "vault corrupted: " + e.text; },
          [](const SyncConflict&) -> std::string { return "sync conflict"; },
          [](const InvalidInput& e) { return "invalid input: " + e.text; },
          [](const Io& e) { return "io error: " + e.text; },
          [](const Unavailable& e) { return "backend unavailable: " + e.text; },
          [](const RemoteIndexLost& e) {
            return fmt::format("remote index is gone (local has seen version {})", e.version);
          },
          [](const ForeignVault&) -> std::string { return "remote belongs to another account's vault"; },
          [](const Internal& e) { return "internal error: " + e.text; },
          [](const DataFolderInUse&) -> std::string { return "data folder in use by another process"; },
          [](const SyncStoreUnreadable& e) {
            // Names the manifest's path but not why it failed to open; from_sync_error writes that
            // reason to the log.
            return "the sync manifest " + e.path +
                   " on the sync location does not open; nothing is published over it and the data on each "
                   "computer is whole";
          },
          [](const ClockSkewed&) -> std::string {
            return "the sync server refused the request because this computer's clock is off";
          },
          [](const SharedVaultRemoved& e) {
            // Gives the number of titles and not the titles: three of them read "with 3 unsynced
            // change(s)". The UI can still get the list through value() or get_if().
            return fmt::format("shared_vault_removed: this device's copy was removed with {} unsynced change(s)",
                               e.unsynced_titles.size());
          },
          [](const DiskFailed& e) {
            // The item is empty when the error comes straight from an I/O failure and no caller
            // has named it through naming_item(), so the general wording stands in.
            return "the disk reported an error writing " + (e.item.empty() ? std::string("the vault's files") : e.item);
          },
          [](const DataFolderReadOnly&) -> std::string { return "the data folder is read-only"; },
      },
      value_);
}

// The variants are the bridge table's, in its order.
static_assert(FfiError::variant_count == base::ffi_error_kind_count);

// Reads nothing but the position, so no payload text can reach a log line through this name.
std::string_view FfiError::kind_name() const noexcept { return base::ffi_error_kind_type_names[value_.index()]; }

std::string FfiError::debug() const {
  // Variants without a payload print as the bare name. Free text goes through debug_quoted() so
  // that its end can be told from the closing parenthesis; numbers go in as they are.
  return std::visit(
      Overloaded{
          [](const NotUnlocked&) -> std::string { return "NotUnlocked"; },
          [](const InvalidCredentials&) -> std::string { return "InvalidCredentials"; },
          [](const NotFound&) -> std::string { return "NotFound"; },
          [](const AlreadyExists&) -> std::string { return "AlreadyExists"; },
          [](const UnsupportedSchema& e) { return fmt::format("UnsupportedSchema({})", e.version); },
          [](const SchemaTooOld& e) { return fmt::format("SchemaTooOld({})", e.version); },
          [](const VersionConflict& e) {
            // Doubled braces are fmt's escape for a single one: stored 5 and expected 4 print as
            // VersionConflict { stored: 5, expected: 4 }.
            return fmt::format("VersionConflict {{ stored: {}, expected: {} }}", e.stored, e.expected);
          },
          [](const Corrupted& e) { return "Corrupted(" + debug_quoted(e.text) + ")"; },
          [](const SyncConflict&) -> std::string { return "SyncConflict"; },
          [](const InvalidInput& e) { return "InvalidInput(" + debug_quoted(e.text) + ")"; },
          [](const Io& e) { return "Io(" + debug_quoted(e.text) + ")"; },
          [](const Unavailable& e) { return "Unavailable(" + debug_quoted(e.text) + ")"; },
          [](const RemoteIndexLost& e) { return fmt::format("RemoteIndexLost({})", e.version); },
          [](const ForeignVault&) -> std::string { return "ForeignVault"; },
          [](const Internal& e) { return "Internal(" + debug_quoted(e.text) + ")"; },
          [](const DataFolderInUse&) -> std::string { return "DataFolderInUse"; },
          [](const SyncStoreUnreadable& e) { return "SyncStoreUnreadable(" + debug_quoted(e.path) + ")"; },
          [](const ClockSkewed&) -> std::string { return "ClockSkewed"; },
          // The count only: titles stay out of diagnostics.
          [](const SharedVaultRemoved& e) {
            return fmt::format("SharedVaultRemoved({} unsynced)", e.unsynced_titles.size());
          },
          [](const DiskFailed& e) { return "DiskFailed(" + debug_quoted(e.item) + ")"; },
          [](const DataFolderReadOnly&) -> std::string { return "DataFolderReadOnly"; },
      },
      value_);
}

// Callable on a temporary or a moved error only, so it can be chained onto a conversion such as
// from_io_error().
FfiError FfiError::naming_item(std::string item) && {
  // Fills an empty item and never replaces one: after naming_item("a"), a further naming_item("b")
  // from an outer caller leaves "a". Other variants pass through unchanged.
  if (auto* failed = std::get_if<DiskFailed>(&value_); failed != nullptr && failed->item.empty())
    failed->item = std::move(item);
  // Inside the function *this is an lvalue even though the method takes an rvalue, so without
  // std::move the error would be copied. The cause moves along with the variant.
  return std::move(*this);
}

}  // namespace safecore
