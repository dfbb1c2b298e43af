// People sharing vaults in the shared-vault tests: each a computer with its
// own data folder and account, calling the core's shared-vault operations.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "safecore/api/shared_vault/identity.hpp"
#include "safecore/api/shared_vault/invites.hpp"
#include "safecore/api/shared_vault/members.hpp"
#include "safecore/api/shared_vault/storage.hpp"
#include "safecore/api/shared_vault/vaults.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/tests/sync_device_support.hpp"

namespace shared_vault_users {

namespace fs = std::filesystem;
namespace api = safecore::api::shared_vault;
using safecore::FfiError;
using sync_device_support::Device;
inline constexpr std::string_view password = safecore::test::test_password;

inline FfiError ffi(const safecore::CoreFailure& failure) { return *failure.ffi_error(); }
inline std::string invalid_text(const safecore::CoreFailure& failure) {
  const auto* input = failure.ffi_error() ? failure.ffi_error()->get_if<FfiError::InvalidInput>() : nullptr;
  return input ? input->text : "not InvalidInput: " + failure.describe();
}

// The titles a removal of this user's copy names, or none when the failure
// is not that removal.
inline std::optional<std::vector<std::string>> removal_titles(const safecore::CoreFailure& failure) {
  const auto* removed = failure.ffi_error() ? failure.ffi_error()->get_if<FfiError::SharedVaultRemoved>() : nullptr;
  if (removed == nullptr) return std::nullopt;
  return removed->unsynced_titles;
}

inline bool path_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// One person on one computer: an account of their own with its home vault.
class User {
 public:
  User(std::string user_id, safecore::test::TestAccount& account) : id(std::move(user_id)), device(account) {
    EXPECT_TRUE(device.state().set_account(account.unlocked.clone()));
  }
  // The same person's second computer: `other`'s data folder copied.
  User(const User& other, safecore::test::TestAccount& account) : id(other.id), device(other.device, account) {
    EXPECT_TRUE(device.state().set_account(account.unlocked.clone()));
  }

  safecore::session::CoreState& state() { return device.state(); }
  fs::path home() const { return device.vault(); }

  void share_on(const fs::path& storage) {
    connect(storage);
    auto enabled = api::enable_sharing(state(), id, password, id, std::nullopt);
    ASSERT_TRUE(enabled) << enabled.error().describe();
  }
  void connect(const fs::path& storage) {
    api::StorageArguments arguments;
    arguments.folder_path = storage.string();
    auto connected = api::connect_shared_storage(state(), "local_folder", std::move(arguments));
    ASSERT_TRUE(connected) << connected.error().describe();
  }
  api::SharedVaultSummary create(std::string_view name) {
    auto created = api::create_shared_vault(state(), password, name);
    EXPECT_TRUE(created) << created.error().describe();
    return created ? *created : api::SharedVaultSummary{};
  }
  api::IdentityInfo fetch(const std::string& user) {
    auto fetched = api::fetch_remote_identity(state(), user, std::nullopt);
    EXPECT_TRUE(fetched) << fetched.error().describe();
    return fetched ? *fetched : api::IdentityInfo{};
  }
  safecore::CoreResult<api::MemberInfo> add(const std::string& vault, const api::IdentityInfo& who,
                                            std::string role = "member") {
    return api::add_shared_member(state(), password, vault,
                                  {who.user_id, who.x25519_public_key, who.ed25519_public_key, std::move(role), true});
  }
  std::vector<api::SharedInvite> invites() {
    auto listed = api::list_shared_invites(state());
    EXPECT_TRUE(listed) << listed.error().describe();
    return listed ? *listed : std::vector<api::SharedInvite>{};
  }
  safecore::CoreResult<api::SharedVaultSummary> join(const std::string& vault, bool confirmed = true,
                                                     std::string_view name = "") {
    return api::accept_shared_invite(state(), password, vault, name, confirmed);
  }
  crypto_core::IdentityKeys identity() { return api::unlock_identity_with_password(state(), password).value(); }

  std::string add_item(const std::string& vault_id, std::string title) {
    device.clock().advance(std::chrono::seconds(1));
    auto created = state().with_session(vault_id, [&](safecore::session::Session& s) {
      return s.manager.edits().create_item(s.keys, sync_device_support::login(std::move(title), "anna", "pw"));
    });
    EXPECT_TRUE(created) << created.error().describe();
    return created ? created->id.to_string() : std::string();
  }
  std::vector<std::string> titles(const std::string& vault_id) {
    auto listed = state().with_session(vault_id, [&](safecore::session::Session& s) {
      return s.manager.listing().list_items(s.keys, vault_core::manager::ItemListFilter::live_and_archived());
    });
    std::vector<std::string> out;
    if (listed)
      for (const auto& entry : *listed) out.push_back(std::string(entry.title.view()));
    std::ranges::sort(out);
    return out;
  }
  void sync(const std::string& vault_id) {
    auto synced = safecore::api::sync::sync_now_with_decisions(state(), vault_id, {});
    ASSERT_TRUE(synced) << synced.error().describe();
  }

  std::string id;
  Device device;
};

}  // namespace shared_vault_users
