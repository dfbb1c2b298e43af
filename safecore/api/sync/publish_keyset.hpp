// Publishing the account key set to the sync storage of every synced vault,
// so the account's other computers can take over a changed master password.
#pragma once

#include <filesystem>

namespace safecore::session {
class CoreState;
}

namespace safecore::api::sync {

// Never fails: each vault folder's failure is one log line, and the next
// folder follows. Folders without a sync configuration, and shared vaults,
// are passed over. The bundle's tags are sealed with the vault's session in
// `state`, so a vault must still be unlocked to be published.
void publish_account_keyset(session::CoreState& state, const std::filesystem::path& data_dir);
// On the process's state.
void publish_account_keyset(const std::filesystem::path& data_dir);

}  // namespace safecore::api::sync
