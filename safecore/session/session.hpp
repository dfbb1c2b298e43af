// One unlocked vault: its open handle, its keys and where its AI access log
// ends. The keys live in locked memory of their own and are wiped when the
// session is dropped (replaced, closed or taken by lock).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "base/locked_box.hpp"
#include "crypto_core/keys.hpp"
#include "vault_core/access_log/ai_access_log.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace safecore::session {

struct Session {
  Session(vault_core::manager::VaultManager opened, crypto_core::VaultKeys session_keys)
      : manager(std::move(opened)), keys(std::move(session_keys)) {}

  vault_core::manager::VaultManager manager;
  base::LockedBox<crypto_core::VaultKeys> keys;  // bound into every item and manifest envelope of the vault
  // So that an AI read appends its record without reading the whole log.
  vault_core::ai_access_log::AppendCursor ai_log_cursor{};
};

// By vault id, compared byte by byte: "default" comes before every "v_" id.
using SessionMap = std::map<std::string, Session, std::less<>>;

// The whole process state, moved out as a unit (adoption, rejoining after a
// rotation) and put back or replaced later. Dropping it wipes every key.
struct ProcessState {
  std::string active_vault_id;
  SessionMap sessions;
  std::optional<base::LockedBox<crypto_core::UnlockedAccount>> account;
};

}  // namespace safecore::session
