// The item store's calls on one item's records and the vault's files:
// attachments, moves, encrypted backups, history, AI access and project stages.
#include "apps/orbalen/services/ffi_vault_service.hpp"

#include <algorithm>
#include <utility>

#include <QTimer>

#include "app_core/async/after_repaint.hpp"
#include "app_core/models/item_merge.hpp"
#include "apps/orbalen/services/ffi_vault_names.hpp"
#include "apps/orbalen/services/item_convert.hpp"
#include "apps/orbalen/services/service_task.hpp"
#include "base/arena_threads.hpp"
#include "base/free_memory.hpp"
#include "base/log.hpp"
#include "base/split_work.hpp"
#include "generated/apps/orbalen/bridge/records/ai_access.hpp"
#include "generated/apps/orbalen/bridge/records/native.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"

namespace apps::orbalen::services {

using ffi_vault_calls::pass_through;
using ffi_vault_calls::pass_through_void;
using ffi_vault_calls::without_value;

namespace {

// The range of a date-time: 100,000,000 days either side of 1970.
constexpr std::int64_t date_time_limit_ms = 8'640'000'000'000'000;

// Both ends belong to the range. The limit is 100,000,000 days times 86,400,000 ms, so
// 8,640,000,000,000,000 passes and one more does not.
bool in_date_range(std::int64_t ms) noexcept { return ms >= -date_time_limit_ms && ms <= date_time_limit_ms; }

BackupStats stats_of(const bridge::BackupStatsDto& dto) {
  BackupStats stats{
      .items = dto.items, .attachments = dto.attachments, .attachments_not_restored = dto.attachments_failed};
  // Copied only if the core sent it; otherwise the field keeps the default BackupStats gives it.
  if (dto.earlier_import_taken_back) stats.earlier_import_taken_back = *dto.earlier_import_taken_back;
  stats.already_here = dto.already_here;
  stats.vault_name = dto.vault_name;
  return stats;
}

// One entry with a time outside the range voids the whole list, so a caller gets either the full
// history or nothing. Nothing is different from an empty list, which means there were no entries.
std::optional<std::vector<models::ItemHistoryEntry>> history_of(const std::vector<bridge::ItemHistoryEntryDto>& dtos) {
  std::vector<models::ItemHistoryEntry> entries;
  for (const auto& dto : dtos) {
    if (!in_date_range(dto.saved_at)) return std::nullopt;
    entries.push_back({.version = dto.version, .at = dto.saved_at, .alt = dto.snapshot});
  }
  return entries;
}

std::optional<std::vector<models::AiAccessEntry>> access_log_of(const std::vector<bridge::AiAccessEntryDto>& dtos) {
  std::vector<models::AiAccessEntry> entries;
  for (const auto& dto : dtos) {
    // As with the history, a single bad time drops the whole log. Its caller turns that into an
    // empty list, not an error.
    if (!in_date_range(dto.at)) return std::nullopt;
    // `via` is the record's first further optional text; its last is not kept.
    entries.push_back({.at = dto.at,
                       .client = dto.client,
                       .item_id = dto.item_id,
                       .action = dto.action,
                       .field = dto.field,
                       .via = dto.stage,
                       .unverified = dto.unverified});
  }
  return entries;
}

models::ResolvedStage stage_of(const bridge::ResolvedStageDto& dto) {
  models::ResolvedStage stage{.stage = dto.stage, .variables = {}, .links = {}};
  for (const auto& v : dto.variables)
    stage.variables.push_back({.key = v.key,
                               .secret = v.secret,
                               .description = v.description,
                               .value = v.value,
                               .status = v.error,
                               .other_stages = v.also_set_in});
  for (const auto& l : dto.links)
    stage.links.push_back({.item_id = l.item_id, .label = l.label, .title = l.title, .category_key = l.kind});
  return stage;
}

}  // namespace

// ---------------------------------------------------------------- attachments, moves, backups

Task<base::SecretBytes> FfiVaultService::read_attachment(const std::string& id, const std::string& attachment_id) {
  // The converter takes the bytes by reference and moves them out, so it does not make a second
  // copy of the secret.
  return pass_through(&guard_, api_.read_attachment(id, attachment_id, vault_of(id)),
                      [](base::SecretBytes& bytes) { return std::move(bytes); });
}

// The item's entry is not changed ahead of the reply, so a refusal is returned at once without a
// reload. After a success the caller waits for the reload.
Task<models::AttachmentMeta> FfiVaultService::add_attachment(const std::string& id, base::SecretBytes bytes,
                                                             const std::string& file_name,
                                                             const std::string& mime_type) {
  TaskPromise<models::AttachmentMeta> done;
  api_.add_attachment(id, file_name, mime_type, bytes, vault_of(id))
      .then(&guard_, [this, done](bridge::Future<bridge::AttachmentDto>::Result result) mutable {
        if (!result) return done.complete(std::unexpected(service_error(result.error())));
        // Built before the reload starts, because the reply is gone by the time the reload's
        // callback runs.
        models::AttachmentMeta meta{
            .id = result->id, .name = result->filename, .mime_type = result->mime_type, .size = result->size_bytes};
        // The reload's own outcome is ignored: the attachment is stored, so its details are
        // returned even if the list could not be read.
        load().then(&guard_, [done, meta](Task<void>::Result) mutable { done.complete(meta); });
      });
  return done.future();
}

Task<void> FfiVaultService::remove_attachment(const std::string& id, const std::string& attachment_id) {
  TaskPromise<void> done;
  api_.remove_attachment(id, attachment_id, vault_of(id))
      .then(&guard_, [this, done](bridge::Future<void>::Result result) mutable {
        // Nothing was shown ahead of the reply, so there is nothing to reload after a refusal.
        if (!result) return done.complete(std::unexpected(service_error(result.error())));
        load().then(&guard_, [done](Task<void>::Result) mutable { done.complete({}); });
      });
  return done.future();
}

Task<void> FfiVaultService::move_item(const std::string& id, const std::string& target_vault_id) {
  TaskPromise<void> done;
  // The source vault is looked up as the call is made, while the item is still recorded there. The
  // reply's value is dropped, as only success or failure matters here.
  without_value(api_.move_item(id, vault_of(id), target_vault_id))
      .then(&guard_, [this, done, id, target_vault_id, asked = session_](bridge::Future<void>::Result result) mutable {
        if (!result) {
          // Only errors that is_ffi accepts are noted; the caller is given the error in both
          // cases.
          if (is_ffi(result.error())) note_error(result.error(), asked);
          return done.complete(std::unexpected(service_error(result.error())));
        }
        // Recorded before the reload and only after the core agreed. After a refused move the item
        // keeps its old vault, and later calls go on naming that one.
        item_vaults_.note(id, target_vault_id);
        load().then(&guard_, [done](Task<void>::Result) mutable { done.complete({}); });
      });
  return done.future();
}

Task<BackupStats> FfiVaultService::export_encrypted_backup(const std::string& path,
                                                           const base::SecretString& password) {
  // An export leaves the items as they are, so unlike an import it needs no reload.
  return pass_through(&guard_, api_.export_encrypted_backup(path, password),
                      [](const bridge::BackupStatsDto& dto) { return stats_of(dto); });
}

Task<BackupStats> FfiVaultService::import_encrypted_backup(const std::string& path,
                                                           const base::SecretString& password) {
  TaskPromise<BackupStats> done;
  api_.import_encrypted_backup(path, password)
      .then(&guard_, [this, done](bridge::Future<bridge::BackupStatsDto>::Result result) mutable {
        // A failed import returns its error directly, without reloading the list.
        if (!result) return done.complete(std::unexpected(service_error(result.error())));
        // The figures are taken from the reply before the reload begins and kept in the callback.
        // They are returned even if the reload fails.
        load().then(&guard_, [done, stats = stats_of(*result)](Task<void>::Result) mutable { done.complete(stats); });
      });
  return done.future();
}

// ---------------------------------------------------------------- history, AI access, project stages

Task<std::vector<models::ItemHistoryEntry>> FfiVaultService::list_history(const std::string& id) {
  using Entries = std::vector<models::ItemHistoryEntry>;
  TaskPromise<Entries> done;
  api_.list_item_history(id, vault_of(id))
      .then(&guard_, [done](bridge::Future<std::vector<bridge::ItemHistoryEntryDto>>::Result result) mutable {
        if (!result) {
          // Errors that is_ffi accepts are logged and give an empty list; others reach the caller
          // as errors. An empty list can therefore mean either no history or a history the core
          // would not give.
          if (!is_ffi(result.error())) return done.complete(std::unexpected(service_error(result.error())));
          base::log_failure("FfiVaultService listHistory failed", result.error().message());
          return done.complete(Entries{});
        }
        auto entries = history_of(*result);
        // A time out of range is reported as an error, so a damaged record is not mistaken for an
        // item without history.
        if (!entries) return done.complete(std::unexpected(ServiceError{"history time out of range"}));
        done.complete(std::move(*entries));
      });
  return done.future();
}

// Gives an old version in full. A null item stands for an error that is_ffi accepts, which is only
// logged, so callers must check for null even when the task succeeds.
Task<VaultItemPtr> FfiVaultService::get_history_detail(const std::string& id, std::int64_t version,
                                                       const std::optional<std::string>& alt) {
  TaskPromise<VaultItemPtr> done;
  const auto vault = vault_of(id);
  api_.get_item_history(id, static_cast<std::uint32_t>(version), alt, vault)
      .then(&guard_, [done, vault](bridge::Future<Detail>::Result result) mutable {
        if (result) {
          auto item = detail_to_item(*result);
          // A detail that names no vault gets the one the call was made with; a vault it does name
          // is kept.
          if (!item.vault_id) item.vault_id = vault;
          return done.complete(models::share(std::move(item)));
        }
        if (!is_ffi(result.error())) return done.complete(std::unexpected(service_error(result.error())));
        base::log_failure("FfiVaultService getHistoryDetail failed", result.error().message());
        done.complete(VaultItemPtr());
      });
  return done.future();
}

// Restores an old version, reloads, and returns the item as it then stands. Nothing is shown ahead
// of the reply, so a refusal is returned without a reload.
Task<VaultItemPtr> FfiVaultService::restore_version(const std::string& id, std::int64_t version,
                                                    const std::optional<std::string>& alt) {
  TaskPromise<VaultItemPtr> done;
  api_.restore_item_version(id, static_cast<std::uint32_t>(version), alt, vault_of(id))
      .then(&guard_, [this, done, id](bridge::Future<bridge::ItemSummary>::Result result) mutable {
        if (!result) return done.complete(std::unexpected(service_error(result.error())));
        // The summary is copied into the callback because the reply does not outlive this
        // function, and it is needed if the reloaded list lacks the item.
        load().then(&guard_, [this, done, id, summary = *result](Task<void>::Result) mutable {
          auto listed = get(id);
          // The listed item is preferred. If the list does not have it, for instance because the
          // reload failed, one is built from the core's summary and given its vault, so a restore
          // that worked still returns an item.
          done.complete(listed ? listed : from_vault(summary_to_item(summary, *sets_), vault_of(id)));
        });
      });
  return done.future();
}

// Does not report failure: a refusal is noted and gives an empty log, and so does an entry with a
// time out of range. An empty log is no proof that nothing was accessed.
Task<std::vector<models::AiAccessEntry>> FfiVaultService::ai_access_log() {
  using Entries = std::vector<models::AiAccessEntry>;
  TaskPromise<Entries> done;
  api_.ai_access_list().then(
      &guard_,
      [this, done, asked = session_](bridge::Future<std::vector<bridge::AiAccessEntryDto>>::Result result) mutable {
        if (!result) {
          note_error(result.error(), asked);
          return done.complete(Entries{});
        }
        done.complete(access_log_of(*result).value_or(Entries{}));
      });
  return done.future();
}

Task<std::vector<models::AiTempGrant>> FfiVaultService::ai_temp_grants() {
  using Grants = std::vector<models::AiTempGrant>;
  TaskPromise<Grants> done;
  api_.list_ai_temp_grants().then(
      &guard_, [done](bridge::Future<std::vector<bridge::AiTempGrant>>::Result result) mutable {
        // Stays empty when the call fails. The error is neither logged nor passed on, so the
        // caller cannot tell a failure from having no grants.
        Grants grants;
        if (result)
          for (const auto& g : *result)
            grants.push_back(
                {.item_id = g.item_id, .client = g.client, .can_view = !g.use_only});  // the core sends "use only"
        done.complete(std::move(grants));
      });
  return done.future();
}

Task<void> FfiVaultService::revoke_ai_temp_grant(const std::string& item_id, const std::string& client) {
  return pass_through_void(&guard_, api_.revoke_ai_temp_grant(item_id, client));
}

Task<void> FfiVaultService::revoke_all_ai_temp_grants() {
  return pass_through_void(&guard_, api_.revoke_all_ai_temp_grants());
}

Task<std::vector<models::AllowedBrowserExtension>> FfiVaultService::allowed_browser_extensions() {
  // The fields are filled by position, so their order here must match the order in which
  // AllowedBrowserExtension declares them.
  return pass_through(&guard_, api_.web_extension_list(), [](const std::vector<bridge::AllowedWebExtension>& listed) {
    std::vector<models::AllowedBrowserExtension> out;
    out.reserve(listed.size());
    for (const auto& entry : listed) out.push_back({entry.browser, entry.extension, entry.allowed_at_ms});
    return out;
  });
}

// One that was already gone is taken back all the same.
Task<void> FfiVaultService::revoke_browser_extension(const std::string& browser, const std::string& extension) {
  return pass_through_void(&guard_, without_value(api_.web_extension_revoke(browser, extension)));
}

// An empty value means the core could not resolve the stage. The error is noted and the task still
// succeeds, so callers must test the value before using it.
Task<std::optional<models::ResolvedStage>> FfiVaultService::resolve_project_stage(const std::string& id,
                                                                                  const std::string& stage) {
  using Resolved = std::optional<models::ResolvedStage>;
  TaskPromise<Resolved> done;
  api_.resolve_project_stage(id, stage, vault_of(id))
      .then(&guard_, [this, done, asked = session_](bridge::Future<bridge::ResolvedStageDto>::Result result) mutable {
        if (!result) {
          note_error(result.error(), asked);
          return done.complete(Resolved());
        }
        // Wrapped even when the stage has no variables or links, which keeps an empty stage apart
        // from one that could not be resolved.
        done.complete(Resolved(stage_of(*result)));
      });
  return done.future();
}

}  // namespace apps::orbalen::services
