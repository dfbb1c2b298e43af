// Publishing the account key set to the sync storage of every synced vault,
// so the account's other computers can take over a changed master password.
#pragma once

#include <filesystem>
#include <string_view>

namespace safecore::account_store {

inline constexpr std::string_view sync_config_file_name = "sync.config.json";

// Never fails: each vault folder's failure is one log line, and the next
// folder follows. Folders without a sync configuration are passed over.
void publish_account_keyset(const std::filesystem::path& data_dir);

}  // namespace safecore::account_store
