// Fakes the shell tests share: a vault registry and an item service that
// record what reaches them, an authentication service whose lock the test
// scripts, and a sync service with a status the test sets.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/sync_service.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_service.hpp"
#include "base/time.hpp"

namespace vault_ui::shell_support {

namespace core = app_core::services;

template <class T>
core::Task<T> unused_call() {
  return core::Task<T>::failed(core::ServiceError{"unused in this test"});
}

class FakeVaultInfo final : public core::VaultInfoService {
 public:
  std::vector<std::string>* events = nullptr;
  std::vector<core::VaultListEntry> vaults;
  std::string current = "v1";
  std::optional<std::string> refuse;

  core::Task<core::VaultInfo> get() override {
    note("get");
    return core::Task<core::VaultInfo>::ready(core::VaultInfo{current, 1, std::nullopt});
  }
  core::Task<std::string> current_vault_id() override {
    note("current_vault_id");
    return core::Task<std::string>::ready(current);
  }
  core::Task<void> set_active_vault(const std::string& id) override {
    note("set_active_vault:" + id);
    if (refuse) return core::Task<void>::failed(core::ServiceError{*refuse});
    current = id;
    return core::done_task();
  }
  core::Task<std::vector<core::VaultListEntry>> list_vaults() override {
    note("list_vaults");
    return core::Task<std::vector<core::VaultListEntry>>::ready(vaults);
  }
  core::Task<std::string> new_vault_id() override { return unused_call<std::string>(); }
  core::Task<core::VaultListEntry> create_named_vault(const std::string&, const std::string&) override {
    return unused_call<core::VaultListEntry>();
  }
  core::Task<void> rename_vault(const std::string&, const std::string&) override { return unused_call<void>(); }
  core::Task<void> delete_vault(const std::string&) override { return unused_call<void>(); }
  core::Task<std::vector<core::DeletedVaultEntry>> list_deleted_vaults() override {
    return unused_call<std::vector<core::DeletedVaultEntry>>();
  }
  core::Task<std::string> restore_deleted_vault(const std::string&) override { return unused_call<std::string>(); }
  core::Task<void> purge_deleted_vault(const std::string&) override { return unused_call<void>(); }
  core::Task<std::int64_t> move_all_items(const std::string&, const std::string&) override {
    return unused_call<std::int64_t>();
  }
  core::Task<std::int64_t> vault_item_count(const std::string&) override { return unused_call<std::int64_t>(); }
  core::Task<void> set_master_password_hint(const std::optional<std::string>&) override { return unused_call<void>(); }
  core::Task<std::optional<std::string>> master_password_hint() override {
    return unused_call<std::optional<std::string>>();
  }
  core::Task<void> reset_master_password_with_recovery_key(const base::SecretString&,
                                                           const base::SecretString&) override {
    return unused_call<void>();
  }
  core::Task<base::SecretString> setup_recovery_key() override { return unused_call<base::SecretString>(); }
  core::Task<std::optional<std::string>> account_fingerprint() override {
    return unused_call<std::optional<std::string>>();
  }
  core::Task<void> erase_local_data() override { return unused_call<void>(); }

 private:
  void note(std::string event) {
    if (events) events->push_back(std::move(event));
  }
};

class RecordingVaultService final : public core::VaultService {
 public:
  explicit RecordingVaultService(const base::Clock& clock) : VaultService(clock) {}
  std::vector<std::string>* events = nullptr;
  core::Task<void> set_list_scope() override {
    if (events) events->push_back("set_list_scope");
    return core::done_task();
  }
  void show(std::vector<std::string> ids) {
    std::vector<app_core::models::VaultItemPtr> items;
    for (auto& id : ids) {
      auto item = std::make_shared<app_core::models::VaultItem>();
      item->id = std::move(id);
      items.push_back(std::move(item));
    }
    publish(app_core::models::make_item_list(std::move(items)));
  }
};

class ScriptedAuth final : public core::AuthService {
 public:
  std::optional<core::AuthFailure> lock_failure;
  bool* unlocked_at_lock = nullptr;
  std::function<bool()> read_unlocked;
  int locks = 0;
  core::AuthTask<void> unlock(const base::SecretString&) override { return refused(); }
  core::AuthTask<void> create_vault(const base::SecretString&) override { return refused(); }
  core::AuthTask<void> bootstrap_from_sync(const core::SyncJoin&) override { return refused(); }
  core::AuthTask<void> change_master_password(const base::SecretString&, const base::SecretString&) override {
    return refused();
  }
  core::AuthTask<core::RotationResult> change_master_password_and_rotate_keys(const base::SecretString&,
                                                                              const base::SecretString&) override {
    return core::AuthTask<core::RotationResult>::failed(core::AuthFailure{std::nullopt, "unused"});
  }
  core::AuthTask<void> lock() override {
    ++locks;
    if (unlocked_at_lock && read_unlocked) *unlocked_at_lock = read_unlocked();
    if (lock_failure) return core::AuthTask<void>::failed(*lock_failure);
    return core::AuthTask<void>::ready({});
  }

 private:
  static core::AuthTask<void> refused() {
    return core::AuthTask<void>::failed(core::AuthFailure{std::nullopt, "unused"});
  }
};

class ScriptedSync final : public core::UnconfiguredSyncService {
 public:
  core::SyncStatus answer;
  std::optional<std::string> start_failure;
  std::vector<std::string> calls;
  bool hold_status = false;  // the status waits until release()
  std::optional<app_core::async::Promise<core::SyncStatus, core::ServiceError>> held;
  core::Task<core::SyncStatus> status() override {
    calls.push_back("status");
    if (!hold_status) return core::Task<core::SyncStatus>::ready(answer);
    held.emplace();
    return held->future();
  }
  void release() { held->complete(answer); }
  core::Task<core::LanServerInfo> start_lan_server(const std::optional<std::string>& folder) override {
    calls.push_back("start_lan_server:" + folder.value_or("none"));
    if (start_failure) return core::Task<core::LanServerInfo>::failed(core::ServiceError{*start_failure});
    return core::Task<core::LanServerInfo>::ready(core::LanServerInfo{});
  }
  core::Task<void> close_lan_pairing() override {
    calls.push_back("close_lan_pairing");
    return core::done_task();
  }
};

}  // namespace vault_ui::shell_support
