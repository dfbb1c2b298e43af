// The api::vault functions that change items: thin ends over safecore::items
// on the process's core state.
#include "safecore/items/writes.hpp"
#include "generated/safecore/api/vault/functions.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/items/attachments.hpp"
#include "safecore/items/session_steps.hpp"
#include "safecore/items/setters.hpp"
#include "safecore/items/versions.hpp"
#include "safecore/session/state.hpp"

namespace safecore::api::vault {

namespace {

using items::vault_arg;

}  // namespace

// Shared shape of the functions here: fetch the process's core state, hand the arguments to the
// function of the same name in items, and let ffi_result turn the outcome into the bridge's
// expected type. The optional vault id goes through vault_arg, so how a missing id is treated is
// decided there and not per function. Input is taken by value and moved on, so it must not be read
// after this call.
std::expected<ItemSummary, FfiError> create_item(ItemInput input, std::optional<std::string> vault_id) {
  return ffi_result(items::create_item(session::core_state(), std::move(input), vault_arg(vault_id)));
}

// Nothing here compares expected_version; it travels unchanged to the items layer, and a mismatch
// would reach the caller as an FfiError like other failures.
std::expected<ItemSummary, FfiError> update_item(std::string item_id, std::uint32_t expected_version, ItemInput input,
                                                 std::optional<std::string> vault_id) {
  return ffi_result(
      items::update_item(session::core_state(), item_id, expected_version, std::move(input), vault_arg(vault_id)));
}

// Takes no expected_version, unlike update_item, so the caller has no way to say which version of
// the item it last saw. Success carries no summary either; a caller that shows the item must fetch
// its state again.
std::expected<void, FfiError> delete_item(std::string item_id, std::optional<std::string> vault_id) {
  return ffi_result(items::delete_item(session::core_state(), item_id, vault_arg(vault_id)));
}

std::expected<void, FfiError> restore_item(std::string item_id, std::optional<std::string> vault_id) {
  return ffi_result(items::restore_item(session::core_state(), item_id, vault_arg(vault_id)));
}

// Shares the exact signature of delete_item and restore_item, so the compiler cannot tell a
// mixed-up call from a right one; the choice of the items function is the whole content of this
// one.
std::expected<void, FfiError> permanently_delete_item(std::string item_id, std::optional<std::string> vault_id) {
  return ffi_result(items::permanently_delete_item(session::core_state(), item_id, vault_arg(vault_id)));
}

// Has no vault parameter, so the caller cannot narrow it to a vault. The days value is passed on
// as given, zero included, with no range check at this level.
std::expected<std::uint32_t, FfiError> purge_expired_trash(std::uint32_t days) {
  return ffi_result(items::purge_expired_trash(session::core_state(), days));
}

// Takes neither item nor vault, working from the core state alone, and hands back a count in place
// of a summary.
std::expected<std::uint32_t, FfiError> backfill_item_hosts() {
  return ffi_result(items::backfill_item_hosts(session::core_state()));
}

std::expected<std::uint32_t, FfiError> backfill_item_created_at() {
  return ffi_result(items::backfill_item_created_at(session::core_state()));
}

// The flag and the version stand side by side, and bool and uint32_t convert into each other
// without an error. Swapped arguments would still compile: archived = true with version 7 would
// arrive as version 1 with the flag true. Keep the order equal to that of items::set_archived.
std::expected<ItemSummary, FfiError> set_archived(std::string item_id, bool archived, std::uint32_t expected_version,
                                                  std::optional<std::string> vault_id) {
  return ffi_result(
      items::set_archived(session::core_state(), item_id, archived, expected_version, vault_arg(vault_id)));
}

std::expected<ItemSummary, FfiError> set_favorite(std::string item_id, bool favorite, std::uint32_t expected_version,
                                                  std::optional<std::string> vault_id) {
  return ffi_result(
      items::set_favorite(session::core_state(), item_id, favorite, expected_version, vault_arg(vault_id)));
}

// Follows the argument order of set_archived and set_favorite: item, flag, version, vault. Keeping
// the setters alike matters because a bool and a version convert silently.
std::expected<ItemSummary, FfiError> set_watchtower_ignored(std::string item_id, bool ignored,
                                                            std::uint32_t expected_version,
                                                            std::optional<std::string> vault_id) {
  return ffi_result(
      items::set_watchtower_ignored(session::core_state(), item_id, ignored, expected_version, vault_arg(vault_id)));
}

// The tags vector is handed over whole, an empty one included, and not merged with anything here.
std::expected<ItemSummary, FfiError> set_tags(std::string item_id, std::vector<std::string> tags,
                                              std::uint32_t expected_version, std::optional<std::string> vault_id) {
  return ffi_result(items::set_tags(session::core_state(), item_id, tags, expected_version, vault_arg(vault_id)));
}

// An empty optional is passed through as it is, so a missing reminder is a value that the items
// layer interprets, not an error raised at the bridge.
std::expected<ItemSummary, FfiError> set_reminder(std::string item_id, std::optional<ReminderDto> reminder,
                                                  std::uint32_t expected_version, std::optional<std::string> vault_id) {
  return ffi_result(
      items::set_reminder(session::core_state(), item_id, reminder, expected_version, vault_arg(vault_id)));
}

std::expected<ItemSummary, FfiError> mark_reminder_done(std::string item_id, std::uint32_t expected_version,
                                                        std::optional<std::string> vault_id) {
  return ffi_result(items::mark_reminder_done(session::core_state(), item_id, expected_version, vault_arg(vault_id)));
}

// Returns no summary and takes no version, so a caller holding an ItemSummary learns nothing from
// this call about whether that summary is still current.
std::expected<void, FfiError> record_item_use(std::string item_id, std::optional<std::string> vault_id) {
  return ffi_result(items::record_item_use(session::core_state(), item_id, vault_arg(vault_id)));
}

// Both flags are adjacent bools, so exchanging them compiles without a warning; ai_readable comes
// first here and in items::set_ai_access. The combination of the two is not checked at this level.
std::expected<ItemSummary, FfiError> set_ai_access(std::string item_id, bool ai_readable, bool ai_use_only,
                                                   std::uint32_t expected_version,
                                                   std::optional<std::string> vault_id) {
  return ffi_result(items::set_ai_access(session::core_state(), item_id, ai_readable, ai_use_only, expected_version,
                                         vault_arg(vault_id)));
}

// Carries the one flag alone; a caller that wants to state ai_use_only as well goes through
// set_ai_access, which sends both in one call under one expected_version.
std::expected<ItemSummary, FfiError> set_ai_readable(std::string item_id, bool ai_readable,
                                                     std::uint32_t expected_version,
                                                     std::optional<std::string> vault_id) {
  return ffi_result(
      items::set_ai_readable(session::core_state(), item_id, ai_readable, expected_version, vault_arg(vault_id)));
}

std::expected<std::uint32_t, FfiError> migrate_ai_readable_tags() {
  return ffi_result(items::migrate_ai_readable_tags(session::core_state()));
}

// The bytes are passed as a named value and not moved, so this frame owns the SecretBytes until
// the call has returned. Filename and mime_type are both strings: keep their order, which the
// compiler cannot check.
std::expected<AttachmentDto, FfiError> add_attachment(std::string item_id, std::string filename, std::string mime_type,
                                                      ::base::SecretBytes data, std::optional<std::string> vault_id) {
  return ffi_result(
      items::add_attachment(session::core_state(), item_id, filename, mime_type, data, vault_arg(vault_id)));
}

// The content comes back as SecretBytes and stays in that type through ffi_result, so no plain
// copy in a string or vector is made on the way out.
std::expected<::base::SecretBytes, FfiError> read_attachment(std::string item_id, std::string attachment_id,
                                                             std::optional<std::string> vault_id) {
  return ffi_result(items::read_attachment(session::core_state(), item_id, attachment_id, vault_arg(vault_id)));
}

std::expected<void, FfiError> remove_attachment(std::string item_id, std::string attachment_id,
                                                std::optional<std::string> vault_id) {
  return ffi_result(items::remove_attachment(session::core_state(), item_id, attachment_id, vault_arg(vault_id)));
}

// Here history_version names the version to bring back; it is not the expected_version of the
// setters, although both are uint32_t and follow the item id. The optional snapshot is forwarded
// untouched.
std::expected<ItemSummary, FfiError> restore_item_version(std::string item_id, std::uint32_t history_version,
                                                          std::optional<std::string> snapshot,
                                                          std::optional<std::string> vault_id) {
  return ffi_result(
      items::restore_item_version(session::core_state(), item_id, history_version, snapshot, vault_arg(vault_id)));
}

// copy_number selects among the conflict copies of the item and has the same type as a version
// number, so passing a version here would compile. It shares its parameters with
// discard_conflict_version but returns the item's summary.
std::expected<ItemSummary, FfiError> adopt_conflict_version(std::string item_id, std::uint32_t copy_number,
                                                            std::optional<std::string> vault_id) {
  return ffi_result(items::adopt_conflict_version(session::core_state(), item_id, copy_number, vault_arg(vault_id)));
}

std::expected<void, FfiError> discard_conflict_version(std::string item_id, std::uint32_t copy_number,
                                                       std::optional<std::string> vault_id) {
  return ffi_result(items::discard_conflict_version(session::core_state(), item_id, copy_number, vault_arg(vault_id)));
}

}  // namespace safecore::api::vault
