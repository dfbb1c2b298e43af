// The item service over its own list, for the tests of the screens and the
// services above it: every change made in memory at once, the operations
// only the core can perform refused with a fixed message, and the views the
// core keeps (history, AI access, deep search) empty.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/services/vault_service.hpp"

namespace app_core::testing {

// The refusal of an operation only the core can perform.
std::string unsupported_operation_message(std::string_view operation);

class MemoryVaultService : public services::VaultService {
 public:
  using VaultService::VaultService;
  using EditSaveResult = services::EditSaveResult;
  using BackupStats = services::BackupStats;
  using WatchtowerFlagSets = services::WatchtowerFlagSets;
  using ServiceError = services::ServiceError;
  template <class T>
  using Task = services::Task<T>;

  // Stores the edit at once: the version after the one held, stamped now;
  // refused when no item has its id.
  std::expected<models::VaultItemPtr, ServiceError> update(const models::VaultItem& item);

  bool still_loading() const override { return false; }
  std::vector<models::VaultItemPtr> reused_with(const models::VaultItem& item) const override;

  bool is_ai_readable(const models::VaultItem& item) const override;
  bool is_expired(const models::VaultItem& item) const override;
  bool is_expiring(const models::VaultItem& item) const override;
  bool is_reused(const models::VaultItem& item) const override;
  bool is_weak(const models::VaultItem& item) const override;
  bool is_pwned(const models::VaultItem& item) const override;
  bool has_no_two_factor(const models::VaultItem& item) const override;

  Task<models::VaultItemPtr> fetch_detail(const std::string& id) override;
  Task<void> fetch_details_in_batches(const std::vector<models::VaultItemPtr>& items, BatchSink sink) override;
  Task<void> fetch_details_paced(const std::vector<models::VaultItemPtr>& items, PacedBatchSink sink) override;
  Task<std::set<std::string>> search_deep_ids(const std::string& query) override;
  Task<std::vector<models::ItemHistoryEntry>> list_history(const std::string& id) override;
  Task<models::VaultItemPtr> get_history_detail(const std::string& id, std::int64_t version,
                                                const std::optional<std::string>& alt) override;
  Task<std::vector<models::AiAccessEntry>> ai_access_log() override;
  Task<std::vector<models::AiTempGrant>> ai_temp_grants() override;
  Task<std::vector<models::AllowedBrowserExtension>> allowed_browser_extensions() override;
  Task<std::optional<models::ResolvedStage>> resolve_project_stage(const std::string& id,
                                                                   const std::string& stage) override;
  Task<base::SecretBytes> read_attachment(const std::string& id, const std::string& attachment_id) override;

  models::VaultItemPtr create(models::VaultItemPtr item) override;
  Task<std::string> create_and_wait(models::VaultItemPtr item) override;
  Task<void> create_each_and_wait(std::vector<models::VaultItemPtr> items, CreateSink each,
                                  AfterRefusal after_refusal = AfterRefusal::go_on) override;
  Task<EditSaveResult> update_and_wait(const models::VaultItem& edited, const models::VaultItem& started_from) override;
  Task<std::vector<std::string>> update_many_and_wait(const std::vector<models::VaultItemPtr>& items,
                                                      std::function<void(int done)> progress) override;
  void delete_item(const std::string& id) override;
  void restore(const std::string& id) override;
  void permanently_delete(const std::string& id) override;
  void toggle_favorite(const std::string& id) override;
  void set_archived(const std::string& id, bool archived) override;
  void set_watchtower_ignored(const std::string& id, bool ignored) override;
  void set_ai_access(const std::string& id, models::AiAccess level) override;
  Task<void> set_ai_access_and_wait(const std::string& id, models::AiAccess level) override;
  void set_reminder(const std::string& id, const std::optional<models::ItemReminder>& reminder) override;
  void set_watchtower_flags(const WatchtowerFlagSets& sets) override;
  Task<void> record_use(const std::string& id) override;
  Task<void> set_list_scope() override;
  Task<void> refresh() override;
  Task<void> reload_replaced_vault() override;
  Task<void> move_item(const std::string& id, const std::string& target_vault_id) override;
  Task<void> mark_reminder_done(const std::string& id) override;
  Task<void> revoke_ai_temp_grant(const std::string& item_id, const std::string& client) override;
  Task<void> revoke_all_ai_temp_grants() override;
  Task<void> revoke_browser_extension(const std::string& browser, const std::string& extension) override;
  Task<models::AttachmentMeta> add_attachment(const std::string& id, base::SecretBytes bytes,
                                              const std::string& file_name, const std::string& mime_type) override;
  Task<void> remove_attachment(const std::string& id, const std::string& attachment_id) override;
  Task<models::VaultItemPtr> restore_version(const std::string& id, std::int64_t version,
                                             const std::optional<std::string>& alt) override;
  Task<BackupStats> export_encrypted_backup(const std::string& path, const base::SecretString& password) override;
  Task<BackupStats> import_encrypted_backup(const std::string& path, const base::SecretString& password) override;
};

// The service over a list given at the start, published as it is.
class ListedVaultService final : public MemoryVaultService {
 public:
  ListedVaultService(const base::Clock& clock, std::vector<models::VaultItemPtr> items) : MemoryVaultService(clock) {
    publish(models::make_item_list(std::move(items)));
  }
  ListedVaultService(const base::Clock& clock, std::vector<models::VaultItem> items)
      : ListedVaultService(clock, shared_items(std::move(items))) {}

 private:
  static std::vector<models::VaultItemPtr> shared_items(std::vector<models::VaultItem> items) {
    std::vector<models::VaultItemPtr> shared;
    shared.reserve(items.size());
    for (auto& item : items) shared.push_back(models::share(std::move(item)));
    return shared;
  }
};

}  // namespace app_core::testing
