// One unlocked vault: its open handle and its keys. The keys are wiped when
// the session is dropped (replaced, closed or taken by lock).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "crypto_core/keys.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace safecore::session {

struct Session {
  vault_core::manager::VaultManager manager;
  crypto_core::VaultKeys keys;  // bound into every item and manifest envelope of the vault
};

// By vault id, compared byte by byte: "default" comes before every "v_" id.
using SessionMap = std::map<std::string, Session, std::less<>>;

// The whole process state, moved out as a unit (adoption, rejoining after a
// rotation) and put back or replaced later. Dropping it wipes every key.
struct ProcessState {
  std::string active_vault_id;
  SessionMap sessions;
  std::optional<crypto_core::UnlockedAccount> account;
};

}  // namespace safecore::session
