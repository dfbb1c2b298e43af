// The test hooks of the UI's end-to-end test core, over the core's own
// process state.
#include "apps/orbalen/tests/core_hooks/test_core_hooks.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

#include "base/uuid.hpp"
#include "safecore/account_store/account_lock.hpp"
#include "safecore/account_store/unlock.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/session/state.hpp"
#include "safecore/session/unlock.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/vaults/names.hpp"
#include "vault_core/store/paths.hpp"

namespace {

constexpr int done = 0;
constexpr int failed = 1;

// The account's key set, made once per password and process: its key
// derivation for every seeded data folder was most of some suites' time,
// and what they check starts once an account exists. Each folder still
// gets the account's files of its own.
crypto_core::AccountKeySet seeded_key_set(const std::string& password) {
  static std::mutex mutex;
  static std::map<std::string, crypto_core::AccountKeySet> made;
  std::lock_guard hold(mutex);
  auto found = made.find(password);
  if (found == made.end()) found = made.emplace(password, safecore::test::make_account(password).key_set).first;
  return found->second;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int orbalen_test_seed_account(const char* password) {
  auto data = safecore::data_dir();
  if (!data) return failed;
  try {
    const auto key_set = seeded_key_set(password);
    auto lock = safecore::account_store::AccountFileLock::acquire(*data);
    if (!lock) return failed;
    if (!safecore::account_store::detail::write_account(*data, key_set)) return failed;
    // A fresh account starts as a first run does, with the default vault
    // active: the vault an earlier test left active names no folder here,
    // and the first vault made without an id would take its name.
    auto active = safecore::session::core_state().set_active_vault_id(std::string(safecore::vaults::default_vault_id));
    return active ? done : failed;
  } catch (...) {
    return failed;
  }
}

__attribute__((visibility("default"))) int orbalen_test_unlock_for_ai_grant(const char* password,
                                                                            std::int32_t minutes) {
  auto data = safecore::data_dir();
  if (!data) return failed;
  auto account = safecore::account_store::unlock_account(*data, password);
  if (!account) return failed;
  safecore::session::AiAccessGrant grant;
  grant.grant_client = "agent";
  grant.grant_id = "relay-request-1";
  // A grant of 0 minutes lasts two minutes, as the relay grants it.
  grant.expire_after(safecore::session::system_clocks(),
                     minutes > 0 ? std::chrono::seconds(std::int64_t{minutes} * 60) : std::chrono::seconds(120));
  auto& state = safecore::session::core_state();
  if (!safecore::session::unlock_for_ai_grant(state, grant, std::move(*account))) return failed;
  auto in_force = state.gate().grant_in_force();
  return in_force && *in_force ? done : failed;
}

__attribute__((visibility("default"))) int orbalen_test_keep_conflict_copy(const char* vault_id, const char* item_id,
                                                                           std::uint32_t number) {
  auto folder = safecore::vault_dir(vault_id);
  auto id = base::parse_uuid(item_id);
  if (!folder || !id) return failed;
  std::error_code error;
  std::filesystem::create_directories(vault_core::item_conflicts_dir(*folder, *id), error);
  if (error) return failed;
  std::filesystem::copy_file(vault_core::item_path(*folder, *id), vault_core::conflict_copy_path(*folder, *id, number),
                             error);
  return error ? failed : done;
}

}  // extern "C"
