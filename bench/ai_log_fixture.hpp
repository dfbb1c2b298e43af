// A vault's AI access log at its bound (2000 entries), so that the reads a
// bench times append to a full log, as they do on a vault in long use.
#pragma once

#include <cstdint>

#include "vault_core/access_log/ai_access_log.hpp"

namespace bench {

inline vault_core::VaultResult<void> fill_ai_access_log(const vault_core::Path& vault_folder,
                                                        const crypto_core::VaultKeys& keys, std::int64_t now_ms) {
  vault_core::AiAccessLog log{1, {}};
  for (std::size_t i = 0; i < vault_core::ai_access_log_max_entries; ++i) {
    vault_core::AiAccessEntry entry;
    entry.at = now_ms - static_cast<std::int64_t>(vault_core::ai_access_log_max_entries - i) * 1000;
    entry.client = "Claude Desktop";
    entry.item_id.bytes[6] = 0x70;
    entry.item_id.bytes[14] = static_cast<std::uint8_t>(i >> 8);
    entry.item_id.bytes[15] = static_cast<std::uint8_t>(i);
    entry.action = "get";
    entry.field = "password";
    log.entries.push_back(entry);
  }
  return vault_core::ai_access_log::save(vault_folder, keys, log);
}

}  // namespace bench
