/*
 * Implements the vault service over items held in memory, so that callers can run without a real
 * backend. Changes go through change_item and the show_ methods, and their tasks are finished by
 * the time they are returned. Operations fall into three groups: those that change or read the
 * items, those that succeed without effect or with an empty result, and those that fail with an
 * unsupported-operation error. Two methods deliver many items step by step and keep their progress
 * in a shared run object that the pending callbacks hold.
 */
#include "app_core/tests/memory_vault_service.hpp"

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace app_core::testing {

using models::ItemList;
using models::VaultItem;
using models::VaultItemPtr;
using services::BackupStats;
using services::done_task;
using services::EditSaveResult;
using services::ServiceError;
using services::Task;
using services::VaultService;

namespace memory_vault_service {

// The error travels in the returned task, so callers meet it where they handle other failures and
// nothing is thrown.
template <class T>
Task<T> unsupported(std::string_view operation) {
  return Task<T>::failed(ServiceError{unsupported_operation_message(operation)});
}

// A missing secret and an empty one both count as no text, which keeps blank fields out of the
// password and code checks.
bool has_text(const models::OptionalSecret& secret) noexcept { return secret && !secret->empty(); }

}  // namespace memory_vault_service

using memory_vault_service::has_text;
using memory_vault_service::unsupported;

// The operation name is inserted as given, so callers pass names such as readAttachment, which
// start the sentence.
std::string unsupported_operation_message(std::string_view operation) {
  return fmt::format(
      "{} is part of the FFI-only contract on VaultService. Subclass FfiVaultService "
      "(apps/orbalen/lib/src/services/) provides the real implementation; the mock backend deliberately does not.",
      operation);
}

std::vector<VaultItemPtr> MemoryVaultService::reused_with(const VaultItem& item) const {
  std::vector<VaultItemPtr> others;
  // Without this, an item with an empty password would match the others that have an empty one.
  if (!has_text(item.password)) return others;
  for (const auto& other : *items())
    if (other->id != item.id && !other->in_trash() && other->password == item.password) others.push_back(other);
  return others;
}

// Unlike the checks below, this one does not look at watchtower_ignored: that setting silences
// warnings and has no bearing on access.
bool MemoryVaultService::is_ai_readable(const VaultItem& item) const { return !item.in_trash() && item.ai_readable; }

bool MemoryVaultService::is_expired(const VaultItem& item) const {
  return !item.in_trash() && !item.watchtower_ignored && item.flags.expired;
}

bool MemoryVaultService::is_expiring(const VaultItem& item) const {
  return !item.in_trash() && !item.watchtower_ignored && item.flags.expiring;
}

bool MemoryVaultService::is_reused(const VaultItem& item) const {
  if (item.in_trash() || item.watchtower_ignored) return false;
  // A flag set from outside is enough by itself. Otherwise the item needs a password and an id in
  // the computed set of reused ones.
  return item.flags.reused || (has_text(item.password) && reused_ids().contains(item.id));
}

bool MemoryVaultService::is_weak(const VaultItem& item) const {
  if (item.in_trash() || item.watchtower_ignored) return false;
  if (item.flags.weak) return true;
  // Counts UTF-16 units, so a character outside the basic plane counts as two: four such emoji
  // make 8 and pass as long enough. Lengths 1 to 7 are weak; a missing or empty password has
  // length 0 and is not.
  const std::size_t length = item.password ? base::utf16_length(item.password->view()) : 0;
  return length >= 1 && length <= 7;
}

bool MemoryVaultService::is_pwned(const VaultItem& item) const {
  // A password exposed in an AI chat is reported the same way as a leaked one.
  return !item.in_trash() && !item.watchtower_ignored && (item.flags.pwned || item.flags.ai_chat_exposed);
}

bool MemoryVaultService::has_no_two_factor(const VaultItem& item) const {
  if (item.in_trash() || item.watchtower_ignored || !item.two_factor_supported) return false;
  // Other kinds are not reported even when two_factor_supported is set. A blank totp counts as
  // none.
  const bool kind = item.kind == models::ItemKind::Login || item.kind == models::ItemKind::EmailAccount;
  return kind && !has_text(item.totp);
}

Task<VaultItemPtr> MemoryVaultService::fetch_detail(const std::string& id) {
  return Task<VaultItemPtr>::ready(get(id));
}

// Despite the name this makes one batch: the sink is called exactly once, before the task is
// returned, and gets an empty list when nothing was found.
Task<void> MemoryVaultService::fetch_details_in_batches(const std::vector<VaultItemPtr>& items, BatchSink sink) {
  std::vector<VaultItemPtr> details;
  // Looks items up again by id, so the sink gets the stored versions and not the ones passed in.
  // Ids that are not found are left out.
  for (const auto& item : items)
    if (auto detail = get(item->id)) details.push_back(std::move(detail));
  sink(models::make_item_list(std::move(details)));
  return done_task();
}

namespace memory_vault_service {

// With 1200 details the sink gets slices of 500, 500 and 200.
constexpr std::size_t paced_slice_size = 500;

// Owned jointly by the callbacks, so it stays alive while a sink's task is pending, after
// fetch_details_paced has returned.
struct PacedRun {
  std::vector<VaultItemPtr> details{};
  // Index of the first detail not yet handed out.
  std::size_t next = 0;
  services::VaultService::PacedBatchSink sink{};
  async::Promise<void, ServiceError> done{};
};

// Hands out one slice and goes on when the sink's task is finished, so the receiver sets the pace.
void next_paced_slice(const std::shared_ptr<PacedRun>& run) {
  // Also covers an empty list, which completes without calling the sink.
  if (run->next >= run->details.size()) return run->done.complete({});
  const auto from = run->details.begin() + static_cast<std::ptrdiff_t>(run->next);
  const std::size_t count = std::min(paced_slice_size, run->details.size() - run->next);
  // Moved on before the sink runs, because its task may finish at once and start the next slice
  // from within this call.
  run->next += count;
  run->sink(models::make_item_list(std::vector<VaultItemPtr>(from, from + static_cast<std::ptrdiff_t>(count))))
      .then(nullptr, [run](Task<void>::Result go) {
        // A failed sink task means stop. The run still completes as a success, so the caller does
        // not see an error.
        if (!go) return run->done.complete({});
        next_paced_slice(run);
      });
}

}  // namespace memory_vault_service

Task<void> MemoryVaultService::fetch_details_paced(const std::vector<VaultItemPtr>& items, PacedBatchSink sink) {
  auto run = std::make_shared<memory_vault_service::PacedRun>();
  // The details are gathered before the first slice, so items changed while the run is under way
  // are delivered as they were at the start.
  for (const auto& item : items)
    if (auto detail = get(item->id)) run->details.push_back(std::move(detail));
  run->sink = std::move(sink);
  // Taken before the first slice, which may finish the whole run within the call.
  auto finished = run->done.future();
  memory_vault_service::next_paced_slice(run);
  return finished;
}

// This and the other read methods nearby have no data behind them and succeed with an empty
// result, so screens show nothing instead of an error.
Task<std::set<std::string>> MemoryVaultService::search_deep_ids(const std::string&) {
  return Task<std::set<std::string>>::ready(std::set<std::string>{});
}

Task<std::vector<models::ItemHistoryEntry>> MemoryVaultService::list_history(const std::string&) {
  return Task<std::vector<models::ItemHistoryEntry>>::ready(std::vector<models::ItemHistoryEntry>{});
}

Task<VaultItemPtr> MemoryVaultService::get_history_detail(const std::string&, std::int64_t,
                                                          const std::optional<std::string>&) {
  // Fails, because there is no empty value that could stand for a missing old version.
  return unsupported<VaultItemPtr>("getHistoryDetail");
}

Task<std::vector<models::AiAccessEntry>> MemoryVaultService::ai_access_log() {
  return Task<std::vector<models::AiAccessEntry>>::ready(std::vector<models::AiAccessEntry>{});
}

Task<std::vector<models::AiTempGrant>> MemoryVaultService::ai_temp_grants() {
  return Task<std::vector<models::AiTempGrant>>::ready(std::vector<models::AiTempGrant>{});
}

Task<std::optional<models::ResolvedStage>> MemoryVaultService::resolve_project_stage(const std::string&,
                                                                                     const std::string&) {
  return Task<std::optional<models::ResolvedStage>>::ready(std::optional<models::ResolvedStage>{});
}

Task<base::SecretBytes> MemoryVaultService::read_attachment(const std::string&, const std::string&) {
  return unsupported<base::SecretBytes>("readAttachment");
}

// Stores the item as given: id, times and version are not filled in here, so the caller must have
// set them.
VaultItemPtr MemoryVaultService::create(VaultItemPtr item) {
  show_created(item);
  return item;
}

namespace memory_vault_service {

// One create at a time; a create that completes at once continues the loop
// here instead of nesting a call per item.
struct CreateRun {
  // Not owned; the service has to outlive the run.
  VaultService* service;
  std::vector<VaultItemPtr> items;
  MemoryVaultService::CreateSink each;
  MemoryVaultService::AfterRefusal after_refusal;
  std::size_t next = 0;
  // True while the loop in advance_creates is on the stack.
  bool stepping = false;
  // Set when a create finished during that loop, which asks it for another round.
  bool resume = false;
  async::Promise<void, ServiceError> done{};
};

// Starts the next create, or finishes the run. If a create completes at once, its callback comes
// back here while stepping is set, only sets resume and returns, and the loop goes round again. If
// it completes later, the loop has ended and cleared stepping, so the callback starts a new loop.
// The stack therefore does not grow with the number of items.
void advance_creates(const std::shared_ptr<CreateRun>& run) {
  if (run->stepping) {
    run->resume = true;
    return;
  }
  run->stepping = true;
  do {
    // Cleared before the create starts; clearing it afterwards would lose a completion that came
    // at once.
    run->resume = false;
    // An empty list ends here on the first round, without a call to each.
    if (run->next == run->items.size()) {
      run->done.complete({});
      break;
    }
    // The callback keeps its own index, because next has already moved on when it runs.
    const std::size_t index = run->next++;
    run->service->create_and_wait(run->items[index])
        .then(nullptr, [run, index](MemoryVaultService::CreateOutcome outcome) {
          // Jumps to the end so that the next step finishes the run. It must come before the
          // outcome is moved into each, which is still told of the refused item.
          if (!outcome && run->after_refusal == MemoryVaultService::AfterRefusal::stop) run->next = run->items.size();
          if (run->each) run->each(index, std::move(outcome));
          advance_creates(run);
        });
  } while (run->resume);
  run->stepping = false;
}

}  // namespace memory_vault_service

Task<std::string> MemoryVaultService::create_and_wait(VaultItemPtr item) {
  return Task<std::string>::ready(create(std::move(item))->id);
}

// Refusals reach the caller through each and do not fail the returned task. With
// AfterRefusal::stop the items after the first refusal are not tried and get no call.
Task<void> MemoryVaultService::create_each_and_wait(std::vector<VaultItemPtr> items, CreateSink each,
                                                    AfterRefusal after_refusal) {
  auto run = std::make_shared<memory_vault_service::CreateRun>(
      memory_vault_service::CreateRun{this, std::move(items), std::move(each), after_refusal});
  auto finished = run->done.future();
  memory_vault_service::advance_creates(run);
  return finished;
}

std::expected<VaultItemPtr, ServiceError> MemoryVaultService::update(const VaultItem& item) {
  const models::TimeMs now = now_ms();
  const bool found = change_item(item.id, [&](const VaultItem& current) {
    VaultItem next = item;
    // Time and version in the edited copy are overwritten. The version counts from the stored
    // item: stored 4 and edited copy 2 give 5.
    next.updated_at = now;
    next.version = current.version + 1;
    return next;
  });
  // An unknown id is reported and does not create an item.
  if (!found) return std::unexpected(ServiceError{fmt::format("update: no item with id {}", item.id)});
  return get(item.id);
}

// The second argument is not used, so no merge or conflict check takes place and a later save
// replaces an earlier one.
Task<EditSaveResult> MemoryVaultService::update_and_wait(const VaultItem& edited, const VaultItem&) {
  auto stored = update(edited);
  if (!stored) return Task<EditSaveResult>::failed(stored.error());
  return Task<EditSaveResult>::ready(EditSaveResult::Saved);
}

Task<std::vector<std::string>> MemoryVaultService::update_many_and_wait(const std::vector<VaultItemPtr>& items,
                                                                        std::function<void(int done)> progress) {
  std::vector<std::string> failed;
  int done_count = 0;
  for (const auto& item : items) {
    // One failure does not stop the rest; the id goes into the result and the task itself
    // succeeds.
    if (!update(*item)) failed.push_back(item->id);
    // Counts items handled, failed ones included: with three items of which the second is unknown,
    // it reports 1, 2, 3.
    if (progress) progress(++done_count);
  }
  return Task<std::vector<std::string>>::ready(std::move(failed));
}

// Moves the item to the trash, from where restore can bring it back; permanently_delete removes
// it.
void MemoryVaultService::delete_item(const std::string& id) { show_trashed(id); }

void MemoryVaultService::restore(const std::string& id) { show_restored(id); }

void MemoryVaultService::permanently_delete(const std::string& id) { show_removed(id); }

void MemoryVaultService::toggle_favorite(const std::string& id) { show_favorite_toggled(id); }

void MemoryVaultService::set_archived(const std::string& id, bool archived) { show_archived(id, archived); }

void MemoryVaultService::set_watchtower_ignored(const std::string& id, bool ignored) {
  show_watchtower_ignored(id, ignored);
}

void MemoryVaultService::set_ai_access(const std::string& id, models::AiAccess level) { show_ai_access(id, level); }

Task<void> MemoryVaultService::set_ai_access_and_wait(const std::string& id, models::AiAccess level) {
  set_ai_access(id, level);
  return done_task();
}

void MemoryVaultService::set_reminder(const std::string& id, const std::optional<models::ItemReminder>& reminder) {
  change_item(id, [&](const VaultItem& item) {
    // Clearing needs a flag of its own, since an empty reminder in the changes would look like no
    // change.
    if (!reminder) return item.copy_with({.clear_reminder = true});
    VaultItem next = item;
    // If no due time can be worked out, the item keeps the one it had.
    if (auto due = reminder->next_due_at()) next.reminder_due_at = due;
    // Stores the capped lead: 30 days on a 10-day interval becomes 5.
    next.reminder_lead_days = reminder->effective_lead_days();
    // Kept so that marking it done can work out the next due time.
    next.reminder = reminder;
    return next;
  });
}

void MemoryVaultService::set_watchtower_flags(const WatchtowerFlagSets& sets) { show_watchtower_flags(sets); }

Task<void> MemoryVaultService::record_use(const std::string& id) {
  const models::TimeMs now = now_ms();
  // Changes last_used_at and leaves the version alone, since using an item is not an edit.
  change_item(id, [&](const VaultItem& item) { return item.copy_with({.last_used_at = now}); });
  return done_task();
}

Task<void> MemoryVaultService::set_list_scope() {
  set_all_vaults_scope(false);
  return done_task();
}

// The items in memory are the data itself, so there is no source to read them from again.
Task<void> MemoryVaultService::refresh() { return done_task(); }

Task<void> MemoryVaultService::reload_replaced_vault() { return refresh(); }

Task<void> MemoryVaultService::move_item(const std::string&, const std::string&) { return done_task(); }

Task<void> MemoryVaultService::mark_reminder_done(const std::string& id) {
  const models::TimeMs now = now_ms();
  change_item(id, [&](const VaultItem& item) {
    VaultItem next = item;
    // An item without a reminder is returned unchanged, and the task still succeeds.
    if (!next.reminder) return next;
    // Must be set before next_due_at is asked, which counts an interval from it: 3 days gives now
    // plus three days.
    next.reminder->last_done_at = now;
    if (auto due = next.reminder->next_due_at()) next.reminder_due_at = due;
    return next;
  });
  return done_task();
}

// The list of grants is empty here, so revoking has nothing to do and succeeds.
Task<void> MemoryVaultService::revoke_ai_temp_grant(const std::string&, const std::string&) { return done_task(); }

Task<void> MemoryVaultService::revoke_all_ai_temp_grants() { return done_task(); }

Task<std::vector<models::AllowedBrowserExtension>> MemoryVaultService::allowed_browser_extensions() {
  return Task<std::vector<models::AllowedBrowserExtension>>::ready(std::vector<models::AllowedBrowserExtension>{});
}

Task<void> MemoryVaultService::revoke_browser_extension(const std::string&, const std::string&) { return done_task(); }

Task<models::AttachmentMeta> MemoryVaultService::add_attachment(const std::string&, base::SecretBytes,
                                                                const std::string&, const std::string&) {
  // Attachments, old versions and encrypted backups are refused instead of ignored, so a caller
  // cannot take a skipped operation for a finished one.
  return unsupported<models::AttachmentMeta>("addAttachment");
}

Task<void> MemoryVaultService::remove_attachment(const std::string&, const std::string&) {
  return unsupported<void>("removeAttachment");
}

Task<VaultItemPtr> MemoryVaultService::restore_version(const std::string&, std::int64_t,
                                                       const std::optional<std::string>&) {
  return unsupported<VaultItemPtr>("restoreVersion");
}

Task<BackupStats> MemoryVaultService::export_encrypted_backup(const std::string&, const base::SecretString&) {
  return unsupported<BackupStats>("exportEncryptedBackup");
}

Task<BackupStats> MemoryVaultService::import_encrypted_backup(const std::string&, const base::SecretString&) {
  return unsupported<BackupStats>("importEncryptedBackup");
}

}  // namespace app_core::testing
