/*
 * Runs the vault steps behind capturing a credential: looking for the same or a similar item,
 * checking that it may join a project, creating it, linking it and setting a project variable.
 * Each public function names one vault and does its work in a callback that receives that vault's
 * session; reading steps use with_session and changing steps with_writable_session. A vault error
 * caught in a callback comes back as FfiError::Internal with the step's name in front, so the text
 * shows where it failed.
 */
#include "safecore/native_socket/capture_services.hpp"

#include <algorithm>

#include "safecore/l10n/reply_texts.hpp"
#include "safecore/native_socket/project_rules.hpp"
#include "safecore/native_socket/project_writes.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "vault_core/resolve/lookup_field.hpp"
#include "vault_core/types/text.hpp"

namespace safecore::native_socket {

namespace {

// The prefix carries its own colon and space, as in "list_items: ", since the error's description
// is joined on directly.
std::unexpected<FfiError> capture_step_failed(std::string_view prefix, const vault_core::VaultError& error) {
  return std::unexpected(FfiError(FfiError::Internal{std::string(prefix) + error.describe()}));
}

// For refusals whose text is already complete: it is passed on with no prefix, though under the
// same Internal kind as a vault error.
std::unexpected<FfiError> capture_refused(std::string text) {
  return std::unexpected(FfiError(FfiError::Internal{std::move(text)}));
}

// A reference's source must hold text now: the save stores a copy of it,
// and an empty copy would replace the variable's value with nothing.
std::expected<void, FfiError> reference_has_text(const session::Session& session, const vault_core::RefSource& ref) {
  auto payload = session.manager.get_item(session.keys, ref.item_id);
  if (!payload) return capture_step_failed("set_project_variable: ", payload.error());
  // The field is looked up by name in the payload; a missing field and an empty one get the same
  // answer, for instance "field_empty: password".
  const auto value = vault_core::resolve::field_value_by_name(*payload, ref.field.view());
  if (!value || value->empty()) return capture_refused("field_empty: " + std::string(ref.field.view()));
  return {};
}

}  // namespace

CoreResult<std::optional<ItemHit>> find_identical_in_vault(session::CoreState& state, std::string_view vault_id,
                                                           const DuplicateScope& scope,
                                                           const vault_core::ItemBody& body) {
  return state.with_session(vault_id,
                            [&](session::Session& session) -> std::expected<std::optional<ItemHit>, FfiError> {
                              return find_same_credential(session, scope, body);
                            });
}

// Goes through the listing, so title, tags and version come from its entries and get_item is not
// called. Archived items are found too; an id absent from the listing is refused with the text
// that the item is gone.
CoreResult<ItemHit> existing_item_in_vault(session::CoreState& state, std::string_view vault_id,
                                           const base::Uuid& item_id) {
  return state.with_session(vault_id, [&](session::Session& session) -> std::expected<ItemHit, FfiError> {
    auto listed =
        session.manager.listing().list_items(session.keys, vault_core::manager::ItemListFilter::live_and_archived());
    if (!listed) return capture_step_failed("list_items: ", listed.error());
    const auto entry =
        std::ranges::find_if(*listed, [&](const auto& listed_entry) { return listed_entry.id == item_id; });
    if (entry == listed->end()) return capture_refused(std::string(l10n::reply_texts().existing_item_gone()));
    // The title is copied, because the listing ends with the callback while the hit is returned
    // from it.
    ItemHit hit{std::string(entry->title.view()), {}, entry->id, entry->version};
    for (const auto& tag : entry->tags) hit.tags.emplace_back(tag.view());
    return hit;
  });
}

CoreResult<std::vector<NearDuplicate>> find_same_secret_in_vault(session::CoreState& state, std::string_view vault_id,
                                                                 const DuplicateScope& scope,
                                                                 const vault_core::ItemBody& body) {
  return state.with_session(vault_id,
                            [&](session::Session& session) -> std::expected<std::vector<NearDuplicate>, FfiError> {
                              return find_near_duplicates(session, scope, body);
                            });
}

// Changes nothing; it only answers whether the link may be made. The first rule that refuses
// decides, and its text is returned unchanged.
CoreResult<void> project_link_check(session::CoreState& state, std::string_view vault_id,
                                    const socket_requests::GrantedItems& grants, const base::Uuid& project_id,
                                    const ItemHit& hit, const std::optional<std::string>& variable) {
  return state.with_session(vault_id, [&](session::Session& session) -> std::expected<void, FfiError> {
    if (auto refused = ai_link_check(session, grants, project_id, hit.id)) return capture_refused(std::move(*refused));
    // A blank name counts as no variable, so "  " stops here with success. Only with a real
    // variable name does the item have to pass the second check, against the ids that
    // ai_open_item_ids gives for these grants.
    if (!variable || vault_core::trim_white_space(*variable).empty()) return {};
    if (auto refused = reject_use_only_ref(socket_requests::ai_open_item_ids(session, grants), hit.id))
      return capture_refused(std::move(*refused));
    return {};
  });
}

CoreResult<vault_core::ItemRecord> create_item_for_project(session::CoreState& state, std::string_view vault_id,
                                                           vault_core::ItemPayload payload) {
  // Held here so that every way out drops (and wipes) it.
  vault_core::ItemPayload input = std::move(payload);
  // input is moved away inside the callback, so the callback can serve one run only.
  return state.with_writable_session(
      vault_id, [&](session::Session& session) -> std::expected<vault_core::ItemRecord, FfiError> {
        auto created = session.manager.edits().create_item(session.keys, std::move(input));
        if (!created) return capture_step_failed("create_item: ", created.error());
        return std::move(*created);
      });
}

CoreResult<vault_core::ItemRecord> project_link(session::CoreState& state, std::string_view vault_id,
                                                const base::Uuid& project_id, std::string_view stage,
                                                const base::Uuid& item_id, std::string_view label,
                                                std::uint32_t expected_version) {
  return state.with_writable_session(
      vault_id, [&](session::Session& session) -> std::expected<vault_core::ItemRecord, FfiError> {
        auto linked = vault_core::project::link_item(session.manager, session.keys, project_id, stage, item_id, label,
                                                     expected_version);
        if (!linked) return capture_step_failed("set_project_link: ", linked.error());
        return std::move(*linked);
      });
}

// The value itself is not returned, only whether project_variable_exists finds one for this key
// and stage.
CoreResult<bool> project_has_variable_value(session::CoreState& state, std::string_view vault_id,
                                            const base::Uuid& project_id, std::string_view key,
                                            const std::optional<std::string>& stage) {
  return state.with_session(vault_id, [&](session::Session& session) -> std::expected<bool, FfiError> {
    return project_variable_exists(session, project_id, key, stage);
  });
}

// The reference check and the save share one callback, so the source is checked in the same
// session that the save then works on.
CoreResult<vault_core::ItemRecord> project_set_variable(session::CoreState& state, std::string_view vault_id,
                                                        const base::Uuid& project_id,
                                                        vault_core::project::VariableEdit edit,
                                                        std::uint32_t expected_version) {
  return state.with_writable_session(
      vault_id, [&](session::Session& session) -> std::expected<vault_core::ItemRecord, FfiError> {
        // get_if gives null for another kind of source, which then skips the text check. ref
        // points into edit, so the check has to come before edit is moved into the save.
        if (const auto* ref = std::get_if<vault_core::RefSource>(&edit.source))
          if (auto filled = reference_has_text(session, *ref); !filled)
            return std::unexpected(std::move(filled.error()));
        auto saved = vault_core::project::edit_project(session.manager, session.keys, project_id, std::move(edit),
                                                       expected_version);
        if (!saved) return capture_step_failed("set_project_variable: ", saved.error());
        return std::move(*saved);
      });
}

}  // namespace safecore::native_socket
