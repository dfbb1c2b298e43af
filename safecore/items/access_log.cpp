#include "safecore/items/access_log.hpp"

#include "vault_core/access_log/ai_access_log.hpp"

namespace safecore::items {

CoreResult<std::vector<api::ai_access::AiAccessEntryDto>> ai_access_list(session::CoreState& state,
                                                                         std::uint32_t limit) {
  using Entries = std::vector<api::ai_access::AiAccessEntryDto>;
  return state.with_session_or_active(std::nullopt, [&](session::Session& session) -> vault_core::VaultResult<Entries> {
    const auto log = vault_core::ai_access_log::read(session.manager.root(), session.keys);
    Entries entries;
    for (auto it = log.entries.rbegin(); it != log.entries.rend(); ++it) {
      if (limit != 0 && entries.size() == limit) break;
      entries.push_back(
          {it->at, it->client, it->item_id.to_string(), it->action, it->field, it->stage, it->via, it->unverified});
    }
    return entries;
  });
}

CoreResult<void> ai_access_clear(session::CoreState& state) {
  return state.with_writable_session_or_active(
      std::nullopt, [](session::Session& session) { return vault_core::ai_access_log::clear(session.manager.root()); });
}

}  // namespace safecore::items
