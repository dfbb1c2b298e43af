// The api::vault functions that read items: thin ends over safecore::items
// on the process's core state.
#include "generated/safecore/api/vault/functions.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/items/item_facts.hpp"
#include "safecore/items/listing.hpp"
#include "safecore/items/reading.hpp"
#include "safecore/items/session_steps.hpp"
#include "safecore/items/url_lookup.hpp"
#include "safecore/session/state.hpp"

namespace safecore::api::vault {

namespace {

using items::vault_arg;

}  // namespace

// Takes no vault id, so the choice of vault is left to items::list_items and the session state.
std::expected<std::vector<ItemSummary>, FfiError> list_items(ItemFilter filter) {
  return ffi_result(items::list_items(session::core_state(), filter));
}

std::expected<std::vector<ItemSummary>, FfiError> list_items_all(ItemFilter filter) {
  return ffi_result(items::list_items_all(session::core_state(), filter));
}

std::expected<std::vector<ItemSummary>, FfiError> vault_items_with_reminders() {
  return ffi_result(items::vault_items_with_reminders(session::core_state()));
}

// `count` is handed on unchanged, zero included; no limit is applied at this level.
std::expected<std::vector<ItemSummary>, FfiError> top_items_by_title(std::uint32_t count) {
  return ffi_result(items::top_items_by_title(session::core_state(), count));
}

std::expected<VaultInfoDto, FfiError> get_vault_info() {
  return ffi_result(items::get_vault_info(session::core_state()));
}

// The vault id is required here and passed as given, without vault_arg, which serves the functions
// where it may be missing.
std::expected<std::uint32_t, FfiError> vault_item_count(std::string vault_id) {
  return ffi_result(items::vault_item_count(session::core_state(), vault_id));
}

// This and the three searches below come from two functions and two depths. The plain names search
// at manifest depth, the "deep" ones at content depth, and "_all" switches to
// items::search_items_all. A change to the matching therefore belongs in safecore::items, not
// here.
std::expected<std::vector<ItemSummary>, FfiError> search_items(std::string query) {
  return ffi_result(items::search_items(session::core_state(), query, items::SearchDepth::manifest));
}

std::expected<std::vector<ItemSummary>, FfiError> search_items_all(std::string query) {
  return ffi_result(items::search_items_all(session::core_state(), query, items::SearchDepth::manifest));
}

// Runs the same search as search_items; only the depth differs.
std::expected<std::vector<ItemSummary>, FfiError> search_items_deep(std::string query) {
  return ffi_result(items::search_items(session::core_state(), query, items::SearchDepth::content));
}

std::expected<std::vector<ItemSummary>, FfiError> search_items_deep_all(std::string query) {
  return ffi_result(items::search_items_all(session::core_state(), query, items::SearchDepth::content));
}

// `vault_id` is held by value, so whatever vault_arg makes of it can refer to the text until the
// call returns. The same holds for the other functions here that take an optional vault.
std::expected<ItemDetail, FfiError> get_item(std::string item_id, std::optional<std::string> vault_id) {
  return ffi_result(items::get_item(session::core_state(), item_id, vault_arg(vault_id)));
}

// One optional vault id applies to the whole list, so ids from several vaults cannot each name
// their own.
std::expected<std::vector<ItemDetail>, FfiError> get_items(std::vector<std::string> ids,
                                                           std::optional<std::string> vault_id) {
  return ffi_result(items::get_items(session::core_state(), ids, vault_arg(vault_id)));
}

// Takes the same arguments as get_items but returns ItemFactsDto records instead of full details,
// for callers that do not need an ItemDetail.
std::expected<std::vector<ItemFactsDto>, FfiError> zero_secret_item_facts(std::vector<std::string> ids,
                                                                          std::optional<std::string> vault_id) {
  return ffi_result(items::get_item_facts(session::core_state(), ids, vault_arg(vault_id)));
}

std::expected<std::vector<ItemHistoryEntryDto>, FfiError> list_item_history(std::string item_id,
                                                                            std::optional<std::string> vault_id) {
  return ffi_result(items::list_item_history(session::core_state(), item_id, vault_arg(vault_id)));
}

// The version number and the optional snapshot are both passed on as they came. Which of them
// decides is settled in items::get_item_history, so a caller's mistake shows up as that function's
// error.
std::expected<ItemDetail, FfiError> get_item_history(std::string item_id, std::uint32_t history_version,
                                                     std::optional<std::string> snapshot,
                                                     std::optional<std::string> vault_id) {
  return ffi_result(
      items::get_item_history(session::core_state(), item_id, history_version, snapshot, vault_arg(vault_id)));
}

std::expected<std::vector<std::uint32_t>, FfiError> list_item_conflicts(std::string item_id,
                                                                        std::optional<std::string> vault_id) {
  return ffi_result(items::list_item_conflicts(session::core_state(), item_id, vault_arg(vault_id)));
}

// `copy_number` is not checked against list_item_conflicts first, so a number without a copy
// behind it is for the items function to answer.
std::expected<ItemDetail, FfiError> get_item_conflict_version(std::string item_id, std::uint32_t copy_number,
                                                              std::optional<std::string> vault_id) {
  return ffi_result(items::get_item_conflict_version(session::core_state(), item_id, copy_number, vault_arg(vault_id)));
}

// The URL goes on as raw text; nothing is parsed or normalised at this level.
std::expected<std::vector<ItemSummary>, FfiError> find_items_for_url(std::string url) {
  return ffi_result(items::find_items_for_url(session::core_state(), url));
}

// Uses no core state and has no error to return, so it does not depend on an unlocked session. A
// URL without a usable result can only show as nullopt in the list, never as a failure of the
// whole call.
std::vector<std::optional<std::string>> autofill_match_domains(std::vector<std::string> urls) {
  return items::autofill_match_domains(urls);
}

}  // namespace safecore::api::vault
