// The history scan: which vault secrets leaked into the local history of AI
// coding tools and shells, and secrets written into the Dockerfiles of their
// projects. Reads files only; leaves its hits for the security scan.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "generated/safecore/api/watchtower/records.hpp"
#include "safecore/api/watchtower/audit_state.hpp"
#include "safecore/core_result.hpp"
#include "safecore/session/state.hpp"
#include "watchtower_core/ai_chat/history_scan.hpp"

namespace safecore::api::watchtower {

// The 29 history sources under the profile folder, in their fixed order.
std::vector<watchtower_core::ai_chat::HistorySource> history_sources(const std::filesystem::path& home);

// $HOME when set and not empty, else the password database's entry.
std::optional<std::filesystem::path> home_folder();

// The whole scan on a core state and audit state, with the profile folder
// (none: "ai chat scan: no home directory").
CoreResult<AiChatScanDto> ai_chat_scan(session::CoreState& state, AuditState& audit,
                                       const std::optional<std::filesystem::path>& home);

}  // namespace safecore::api::watchtower
