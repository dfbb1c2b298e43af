#include "safecore/native_socket/session_services.hpp"

#include <algorithm>

#include "safecore/session/state.hpp"
#include "safecore/socket_requests/lookups.hpp"

namespace safecore::native_socket {

std::string vault_of_project(session::CoreState& state, std::string_view reference, bool is_ai,
                             const socket_requests::GrantedItems& grants) {
  auto found = state.with_every_session([&](session::SessionMap& sessions) -> std::expected<std::string, FfiError> {
    // Every vault is asked, also after a first success; the first one answers.
    std::vector<std::string> noted;
    for (const auto& [vault_id, session] : sessions)
      if (socket_requests::find_visible_project(session, reference, is_ai, grants)) noted.push_back(vault_id);
    return noted.empty() ? std::string("default") : noted.front();
  });
  return found ? std::move(*found) : std::string("default");
}

std::string vault_of_item(session::CoreState& state, const base::Uuid& item_id) {
  auto found = state.with_every_session(
      [&](session::SessionMap& sessions) -> std::expected<std::optional<std::string>, FfiError> {
        for (const auto& [vault_id, session] : sessions) {
          auto listed = session.manager.listing().find_entry(session.keys, item_id);
          if (!listed) return std::nullopt;  // the search stops at an unreadable vault
          if (*listed) return std::optional<std::string>(vault_id);
        }
        return std::nullopt;
      });
  if (found && *found) return std::move(**found);
  auto active = state.current_vault_id();
  return active ? std::move(*active) : std::string("default");
}

CoreResult<std::vector<IdenticalHit>> find_identical_across_sessions(session::CoreState& state,
                                                                     const DuplicateScope& scope,
                                                                     const vault_core::ItemBody& body) {
  return state.with_every_session(
      [&](session::SessionMap& sessions) -> std::expected<std::vector<IdenticalHit>, FfiError> {
        std::vector<IdenticalHit> hits;
        for (const auto& [vault_id, session] : sessions)
          if (auto match = find_same_credential(session, scope, body))
            hits.push_back(IdenticalHit{vault_id, std::move(*match)});
        return hits;
      });
}

CoreResult<std::vector<NearDuplicate>> find_same_secret_across_sessions(session::CoreState& state,
                                                                        const DuplicateScope& scope,
                                                                        const vault_core::ItemBody& body) {
  return state.with_every_session(
      [&](session::SessionMap& sessions) -> std::expected<std::vector<NearDuplicate>, FfiError> {
        std::vector<NearDuplicate> entries;
        for (const auto& [vault_id, session] : sessions)
          for (auto& entry : find_near_duplicates(session, scope, body)) entries.push_back(std::move(entry));
        return entries;
      });
}

CoreResult<void> set_tags_for_native(session::CoreState& state, std::string_view vault_id,
                                     const SameCredentialMatch& hit, const std::vector<std::string>& tags) {
  return state.with_writable_session(vault_id,
                                     [&](session::Session& session) { return add_item_tags(session, hit, tags); });
}

std::expected<void, FfiError> add_item_tags(const session::Session& session, const SameCredentialMatch& hit,
                                            const std::vector<std::string>& tags) {
  vault_core::TextList merged;
  for (const auto& tag : hit.tags) merged.emplace_back(tag);
  bool added = false;
  for (const auto& tag : tags) {
    if (std::ranges::any_of(merged, [&](const auto& have) { return have.view() == tag; })) continue;
    merged.emplace_back(tag);
    added = true;
  }
  if (!added) return {};
  auto written = session.manager.edits().set_tags(session.keys, hit.id, std::move(merged), hit.version);
  if (!written) return std::unexpected(FfiError(FfiError::Internal{"set_tags: " + written.error().describe()}));
  return {};
}

}  // namespace safecore::native_socket
