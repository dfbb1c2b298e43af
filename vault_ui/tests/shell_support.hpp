// Fakes the shell tests share: a vault registry and an item service that
// record what reaches them, an authentication service whose lock the test
// scripts, and a sync service with a status the test sets.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/sync_service.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/time.hpp"
#include "vault_ui/router/navigator.hpp"

namespace vault_ui::shell_support {

namespace core = app_core::services;

// Answers calls that these tests don't script. It returns a failed task, so a test that reaches
// one by accident gets a readable error through the usual path and not a made-up value.
template <class T>
core::Task<T> unused_call() {
  return core::Task<T>::failed(core::ServiceError{"unused in this test"});
}

// A vault registry in memory whose tasks are complete when they are returned. Each scripted call
// first logs itself, then looks for a planned failure, and only then changes state. A refused call
// therefore shows up in the log but leaves the vaults, counts and deleted entries as they were.
class FakeVaultInfo final : public core::VaultInfoService {
 public:
  // Belongs to the test and must outlive the calls made here. Null means that nothing is recorded.
  // Pointing several fakes at the same list gives one common order.
  std::vector<std::string>* events = nullptr;
  std::vector<core::VaultListEntry> vaults;
  std::string current = "v1";
  // Affects set_active_vault alone and is checked before the fail map, so its message wins if both
  // are set.
  std::optional<std::string> refuse;
  // The vault-management calls: the id a new vault gets, each vault's item
  // count, the deleted vaults, and an error per call name to fail with.
  std::string next_id = "v9";
  // Read with operator[], so a vault without an entry counts as 0 and gets an entry on the first
  // read.
  std::map<std::string, std::int64_t> counts;
  std::vector<core::DeletedVaultEntry> deleted;
  // The key is the bare method name, without the arguments that the log adds: "rename_vault"
  // matches, while "rename_vault:v1:Work" doesn't.
  std::map<std::string, core::ServiceError> fail;

  core::Task<core::VaultInfo> get() override {
    note("get");
    return core::Task<core::VaultInfo>::ready(core::VaultInfo{current, 1, std::nullopt});
  }
  core::Task<std::string> current_vault_id() override {
    note("current_vault_id");
    return core::Task<std::string>::ready(current);
  }
  // Any id is accepted unless a failure is planned, even one missing from vaults. Only current
  // moves; the entries in vaults keep the flags the test gave them.
  core::Task<void> set_active_vault(const std::string& id) override {
    note("set_active_vault:" + id);
    if (refuse) return core::Task<void>::failed(core::ServiceError{*refuse});
    if (auto refused = failure("set_active_vault")) return core::Task<void>::failed(*refused);
    current = id;
    return core::done_task();
  }
  core::Task<std::vector<core::VaultListEntry>> list_vaults() override {
    note("list_vaults");
    return core::Task<std::vector<core::VaultListEntry>>::ready(vaults);
  }
  core::Task<std::string> new_vault_id() override {
    note("new_vault_id");
    if (auto refused = failure("new_vault_id")) return core::Task<std::string>::failed(*refused);
    return core::Task<std::string>::ready(next_id);
  }
  core::Task<core::VaultListEntry> create_named_vault(const std::string& name, const std::string& id) override {
    note("create_named_vault:" + name + ":" + id);
    if (auto refused = failure("create_named_vault")) return core::Task<core::VaultListEntry>::failed(*refused);
    // The new vault is appended and becomes current at once, without a separate set_active_vault
    // call in the log. The id is taken as given and isn't compared with those already listed.
    vaults.push_back({id, name, false, false});
    current = id;
    return core::Task<core::VaultListEntry>::ready(vaults.back());
  }
  core::Task<void> rename_vault(const std::string& id, const std::string& name) override {
    note("rename_vault:" + id + ":" + name);
    if (auto refused = failure("rename_vault")) return core::Task<void>::failed(*refused);
    // An id that isn't listed changes nothing, and the call still succeeds.
    for (auto& vault : vaults)
      if (vault.id == id) vault.name = name;
    return core::done_task();
  }
  core::Task<void> delete_vault(const std::string& id) override {
    note("delete_vault:" + id);
    if (auto refused = failure("delete_vault")) return core::Task<void>::failed(*refused);
    // The item count stays in counts under the same id, so a vault restored later has its items
    // again. current isn't touched, even when it names the deleted vault.
    std::erase_if(vaults, [&](const core::VaultListEntry& vault) { return vault.id == id; });
    deleted.push_back({id, id, {}, counts[id]});
    return core::done_task();
  }
  core::Task<std::vector<core::DeletedVaultEntry>> list_deleted_vaults() override {
    note("list_deleted_vaults");
    return core::Task<std::vector<core::DeletedVaultEntry>>::ready(deleted);
  }
  // A restored vault keeps its id and returns to the vault list.
  core::Task<std::string> restore_deleted_vault(const std::string& id) override {
    note("restore_deleted_vault:" + id);
    if (auto refused = failure("restore_deleted_vault")) return core::Task<std::string>::failed(*refused);
    // The vault is added back before its deleted entry is erased, because the name is read from
    // that entry. An id with no entry adds nothing, and the call still returns it.
    for (const auto& entry : deleted)
      if (entry.id == id) vaults.push_back({id, entry.name, false, false});
    std::erase_if(deleted, [&](const core::DeletedVaultEntry& entry) { return entry.id == id; });
    return core::Task<std::string>::ready(id);
  }
  core::Task<void> purge_deleted_vault(const std::string& id) override {
    note("purge_deleted_vault:" + id);
    if (auto refused = failure("purge_deleted_vault")) return core::Task<void>::failed(*refused);
    std::erase_if(deleted, [&](const core::DeletedVaultEntry& entry) { return entry.id == id; });
    return core::done_task();
  }
  core::Task<std::int64_t> move_all_items(const std::string& from, const std::string& to) override {
    note("move_all_items:" + from + ":" + to);
    if (auto refused = failure("move_all_items")) return core::Task<std::int64_t>::failed(*refused);
    // Taken before the counts change, as it is also the result. With 3 items in the source and 2
    // in the target, the target ends at 5, the source at 0, and the caller gets 3.
    const std::int64_t moved = counts[from];
    counts[to] += moved;
    counts[from] = 0;
    return core::Task<std::int64_t>::ready(moved);
  }
  core::Task<std::int64_t> vault_item_count(const std::string& id) override {
    note("vault_item_count:" + id);
    if (auto refused = failure("vault_item_count")) return core::Task<std::int64_t>::failed(*refused);
    return core::Task<std::int64_t>::ready(counts[id]);
  }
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
  // Returns a copy and leaves the entry in the map, so the call keeps failing until the test
  // removes it.
  std::optional<core::ServiceError> failure(const std::string& call) const {
    const auto found = fail.find(call);
    if (found == fail.end()) return std::nullopt;
    return found->second;
  }
};

// Records every location it is sent to; the last one is on top.
struct RecordingNavigator final : vault_ui::router::Navigator {
  std::vector<std::string> stack{"/"};
  std::vector<std::string> visits;
  // Called at the end of go() with the new location already on the stack, so a hook that asks for
  // top_location() sees where the navigation went. push() and pop() don't call it.
  std::function<void(std::string_view)> on_go;
  void go(std::string_view location) override {
    visits.push_back("go:" + std::string(location));
    // Replaces the whole stack, so after go() there is nothing to pop, whereas push() adds a level
    // that can be popped.
    stack.assign(1, std::string(location));
    if (on_go) on_go(location);
  }
  void push(std::string_view location, std::optional<std::string>) override {
    visits.push_back("push:" + std::string(location));
    stack.emplace_back(location);
  }
  bool can_pop() const override { return stack.size() > 1; }
  // Needs can_pop() to be true: top_location() reads the last entry, so the stack must never
  // become empty. A pop isn't written to visits.
  void pop() override { stack.pop_back(); }
  std::optional<std::string> top_location() const override { return stack.back(); }
};

// Keeps the behaviour of the in-memory item service and replaces only set_list_scope(), which logs
// itself and then succeeds or fails as scripted. The two show functions let a test publish a list
// directly.
class RecordingVaultService final : public app_core::testing::MemoryVaultService {
 public:
  explicit RecordingVaultService(const base::Clock& clock) : app_core::testing::MemoryVaultService(clock) {}
  std::vector<std::string>* events = nullptr;
  std::optional<std::string> scope_failure;
  core::Task<void> set_list_scope() override {
    if (events) events->push_back("set_list_scope");
    if (scope_failure) return core::Task<void>::failed(core::ServiceError{*scope_failure});
    return core::done_task();
  }
  void show_items(std::vector<app_core::models::VaultItemPtr> items) {
    publish(app_core::models::make_item_list(std::move(items)));
  }
  // Builds items that carry an id and otherwise default values, for tests that only care which
  // rows appear and in what order.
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

// Only locking can be scripted; unlocking, creating, joining and changing the password fail with
// "unused".
class ScriptedAuth final : public core::AuthService {
 public:
  std::optional<core::AuthFailure> lock_failure;
  // Receives what read_unlocked returns at the moment send_lock() is called, which lets a test
  // check whether the state still counted as unlocked then. Nothing is written unless both this
  // pointer and read_unlocked are set.
  bool* unlocked_at_lock = nullptr;
  std::function<bool()> read_unlocked;
  int locks = 0;
  core::AuthTask<void> unlock(const base::SecretString&) override { return refused(); }
  core::AuthTask<void> create_vault(const base::SecretString&) override { return refused(); }
  core::AuthTask<core::JoinOutcome> bootstrap_from_sync(const core::SyncJoin&) override {
    return core::AuthTask<core::JoinOutcome>::failed(core::AuthFailure{std::nullopt, "unused"});
  }
  core::AuthTask<void> change_master_password(const base::SecretString&, const base::SecretString&) override {
    return refused();
  }
  core::AuthTask<core::RotationResult> change_master_password_and_rotate_keys(const base::SecretString&,
                                                                              const base::SecretString&) override {
    return core::AuthTask<core::RotationResult>::failed(core::AuthFailure{std::nullopt, "unused"});
  }
  core::AuthTask<void> send_lock() override {
    // Counted before the planned failure is considered, so failed attempts are included.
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

// Overrides the status and two LAN calls; everything else comes from the unconfigured base
// service. Status reads go into calls too, which is why the layout tests filter them out when they
// compare LAN calls.
class ScriptedSync final : public core::UnconfiguredSyncService {
 public:
  core::SyncStatus answer;
  std::optional<std::string> start_failure;
  std::vector<std::string> calls;
  bool hold_status = false;  // the status waits until release()
  // Empty until status() is called while hold_status is set. It has room for one waiting call:
  // another held status() replaces the promise.
  std::optional<app_core::async::Promise<core::SyncStatus, core::ServiceError>> held;
  core::Task<core::SyncStatus> status() override {
    calls.push_back("status");
    if (!hold_status) return core::Task<core::SyncStatus>::ready(answer);
    held.emplace();
    return held->future();
  }
  // May only be called once a held status() has created the promise. It sends answer as it is now,
  // so a test can still change it while the call is waiting.
  void release() { held->complete(answer); }
  core::Task<core::LanServerInfo> start_lan_server(const std::optional<std::string>& folder) override {
    // A start without a folder is logged as "start_lan_server:none". The entry is written before
    // the planned failure, so a failed start is visible in calls as well.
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
