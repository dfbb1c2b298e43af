// The item store's writes: those run in the background, one item's after
// another, and those a screen waits for (creates, edits, bulk edits).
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

using ffi_vault_calls::is_variant;

// One waited save: what the user started from, what they changed, and what
// the next attempt sends.
struct SaveState {
  // The item as it was when the edit began. Retries merge against it, so it must stay as
  // update_and_wait set it and never take a merged item.
  VaultItem base{};
  VaultItem edited{};
  // Equal to the edited item on the first attempt and replaced by the merged item on each retry.
  // Its version is the one update_item is given.
  VaultItem candidate{};
  // Counts the merges made, not the calls sent, so the first attempt runs with 0.
  int retries = 0;
  // What the caller is told if the write succeeds. A retry may change it from Saved before that
  // write is sent.
  EditSaveResult result = EditSaveResult::Saved;
  // Completed only after a reload: with the result on success, otherwise with the error text.
  TaskPromise<EditSaveResult> done{};
};

// ---------------------------------------------------------------- background mutations

void FfiVaultService::run_mutation(std::function<bridge::Future<void>()> call) { finish_mutation(call()); }

// Ends a background write. The list is reloaded after a refusal as well as after a success,
// because it may already show a change the core did not take. The callback runs once, after the
// last reload, and is not told how the write went; a caller that needs to know must carry the
// outcome itself, as set_ai_access_and_wait does.
void FfiVaultService::finish_mutation(bridge::Future<void> call, std::function<void()> ended) {
  call.then(&guard_, [this, ended, asked = session_](bridge::Future<void>::Result result) {
    auto failed = [this](const std::string& message) {
      base::log_failure("vault mutation failed", message);
      return load();
    };
    // Ignores how the reload went, so a waiting caller is released even when the list could not be
    // read. The callback is empty for writes that come through run_mutation.
    auto end = [ended](Task<void>::Result) {
      if (ended) ended();
    };
    if (!result) {
      note_error(result.error(), asked);
      failed(result.error().message()).then(&guard_, end);
      return;
    }
    if (callbacks_.on_changed) callbacks_.on_changed();
    // A reload that fails is logged and tried once more. The outcome of that second try is
    // ignored, so an unreadable list cannot make this loop.
    load().then(&guard_, [this, failed, end](Task<void>::Result reloaded) {
      if (reloaded) return end({});
      failed(reloaded.error().message).then(&guard_, end);
    });
  });
}

// Each of these writes names the item's version, so two sent together would both name the same
// one. Writes to one item therefore wait in a queue of their own; writes to different items do not
// wait for each other.
void FfiVaultService::queue_versioned(const std::string& id,
                                      std::function<bridge::Future<bridge::ItemSummary>(std::uint32_t)> call,
                                      std::function<void()> ended) {
  auto& queue = queues_[id];
  queue.waiting.push_back(
      {[this, id, call = std::move(call)](std::uint32_t version) {
         return call(version).then(
             &guard_, [this, id](bridge::Future<bridge::ItemSummary>::Result result) -> std::expected<void, CallError> {
               if (!result) return std::unexpected(result.error());
               // Kept before the next write is started, since that happens when the future
               // returned here completes. A refused write leaves the earlier value in place.
               queues_[id].replied_version = result->version;
               return {};
             });
       },
       std::move(ended)});
  // If a write is already running, its completion starts this one.
  if (!queue.running) run_next_queued(id);
}

void FfiVaultService::run_next_queued(const std::string& id) {
  auto& queue = queues_[id];
  if (queue.waiting.empty()) return;
  queue.running = true;
  auto next = std::move(queue.waiting.front());
  queue.waiting.pop_front();
  // The version the previous mutation's reply carried, when the list has
  // not caught up with it yet.
  const auto listed = get(id);
  // An item that is not in the list counts as version 0, which leaves the choice to the last
  // reply.
  const std::uint32_t listed_version = listed ? static_cast<std::uint32_t>(listed->version) : 0;
  // With version 5 listed and 6 in the last reply, 6 is sent. Once a reload lists 7, for instance
  // after a change made elsewhere, 7 wins over the older reply.
  const std::uint32_t version = std::max(listed_version, queue.replied_version.value_or(0));
  next.call(version).then(&guard_, [this, id, ended = std::move(next.ended)](bridge::Future<void>::Result result) {
    // The reply is already here, so it is wrapped as a finished future to share the error handling
    // and the reload. Nothing waits for that reload: the next write may start while the list is
    // still old, which is why the reply's version is kept.
    finish_mutation(bridge::Future<void>::ready(std::move(result)), ended);
    // Cleared before the next call, which sets it again only if something is waiting. Left set on
    // an empty queue, it would keep queue_versioned from ever starting another write for this
    // item.
    queues_[id].running = false;
    run_next_queued(id);
  });
}

VaultItemPtr FfiVaultService::create(VaultItemPtr item) {
  show_created(item);
  const auto vault = vault_for_new(*item);
  run_mutation([this, item, vault] {
    return api_.create_item(item_to_input(*item), vault)
        .then(&guard_,
              [this, vault](bridge::Future<bridge::ItemSummary>::Result result) -> std::expected<void, CallError> {
                if (!result) return std::unexpected(result.error());
                // The vault is recorded under the id in the core's reply, before the reload that
                // follows a successful write begins.
                item_vaults_.note(result->id, vault);
                return {};
              });
  });
  return item;
}

void FfiVaultService::delete_item(const std::string& id) {
  // Looked up before the list is changed, so the answer does not depend on what the optimistic
  // change does to the entry. The other writes here keep the same order.
  const auto vault = vault_of(id);
  show_trashed(id);
  // Sent at once and not through the item's queue, because the call names no version. Permanent
  // deletion and restoring work the same way.
  run_mutation([this, id, vault] { return api_.delete_item(id, vault); });
}

void FfiVaultService::permanently_delete(const std::string& id) {
  const auto vault = vault_of(id);
  show_removed(id);
  run_mutation([this, id, vault] { return api_.permanently_delete_item(id, vault); });
}

void FfiVaultService::restore(const std::string& id) {
  const auto vault = vault_of(id);
  show_restored(id);
  run_mutation([this, id, vault] { return api_.restore_item(id, vault); });
}

void FfiVaultService::toggle_favorite(const std::string& id) {
  const auto item = get(id);
  if (!item) return;
  // The wanted value is fixed before the shown flag flips, and the core is sent that value, not a
  // request to flip. An item that is no favorite sends true, however long the write waits in the
  // queue.
  const bool favorite = !item->favorite;
  const auto vault = vault_of(id);
  show_favorite_toggled(id);
  queue_versioned(id, [this, id, favorite, vault](std::uint32_t version) {
    return api_.set_favorite(id, favorite, version, vault);
  });
}

void FfiVaultService::set_archived(const std::string& id, bool archived) {
  const auto item = get(id);
  if (!item) return;
  const auto vault = vault_of(id);
  // Un-archiving shows only after the reload.
  if (archived) show_archived(id, true);
  queue_versioned(id, [this, id, archived, vault](std::uint32_t version) {
    return api_.set_archived(id, archived, version, vault);
  });
}

void FfiVaultService::set_watchtower_ignored(const std::string& id, bool ignored) {
  const auto item = get(id);
  if (!item) return;
  const auto vault = vault_of(id);
  show_watchtower_ignored(id, ignored);
  queue_versioned(id, [this, id, ignored, vault](std::uint32_t version) {
    return api_.set_watchtower_ignored(id, ignored, version, vault);
  });
}

void FfiVaultService::set_ai_access(const std::string& id, models::AiAccess level) {
  // The task's result is dropped, but a refusal by the core is still logged and followed by a
  // reload in finish_mutation.
  set_ai_access_and_wait(id, level).then(nullptr, [](Task<void>::Result) {});
}

Task<void> FfiVaultService::set_ai_access_and_wait(const std::string& id, models::AiAccess level) {
  const auto item = get(id);
  if (!item) return app_core::services::refused_task<void>("no such item");
  const auto vault = vault_of(id);
  show_ai_access(id, level);
  // The level becomes two flags: None gives false and false, Use gives true and true, and any
  // other level gives true and false.
  const bool readable = level != models::AiAccess::None;
  const bool use_only = level == models::AiAccess::Use;
  // The core's answer, kept for the end of the write and the reload behind it.
  auto failure = std::make_shared<std::optional<std::string>>();
  TaskPromise<void> stored;
  queue_versioned(
      id,
      [this, id, readable, use_only, vault, failure](std::uint32_t version) {
        return api_.set_ai_access(id, readable, use_only, version, vault)
            .then(&guard_, [failure](bridge::Future<bridge::ItemSummary>::Result result) {
              // The text is copied out here because the result handed on is reduced to a plain
              // success or error, and the closing callback receives neither.
              if (!result) *failure = result.error().message();
              return result;
            });
      },
      [stored, failure]() mutable {
        // Runs after the reload, by which time the reply has filled in the text if there was a
        // refusal. A failed reload alone does not make the task fail.
        if (*failure) return stored.complete(std::unexpected(ServiceError{**failure}));
        stored.complete({});
      });
  return stored.future();
}

void FfiVaultService::set_reminder(const std::string& id, const std::optional<models::ItemReminder>& reminder) {
  const auto item = get(id);
  if (!item) return;
  const auto vault = vault_of(id);
  const models::TimeMs now = now_ms();
  change_item(id, [&](const VaultItem& current) {
    if (!reminder) return current.copy_with({.clear_reminder = true});
    VaultItem next = current;
    // An anchor without a next date has its first due time worked out from now; every other
    // reminder supplies its own.
    const bool anchored = reminder->anchor && !reminder->anchor->next_at;
    const auto due = anchored ? std::optional(reminder->anchor->first_on(now)) : reminder->next_due_at();
    // When no due time can be worked out, the one already shown stays, while the lead days still
    // change.
    if (due) next.reminder_due_at = due;
    next.reminder_lead_days = reminder->effective_lead_days();
    return next;
  });
  std::optional<bridge::ReminderDto> dto;
  // Converted now and captured by value, since the write may leave the queue after the caller's
  // reminder is gone. An empty value goes to the core when the reminder is being cleared.
  if (reminder) dto = reminder_to_dto(*reminder);
  queue_versioned(id,
                  [this, id, dto, vault](std::uint32_t version) { return api_.set_reminder(id, dto, version, vault); });
}

Task<void> FfiVaultService::mark_reminder_done(const std::string& id) {
  const auto item = get(id);
  // An id that is not in the list counts as finished, not as an error.
  if (!item) return app_core::async::ready_future<ServiceError>();
  const auto vault = vault_of(id);
  // Completes once the write and the reload behind it have ended, so that
  // a later write (an undo) names the version the item has then.
  TaskPromise<void> ended;
  queue_versioned(
      id, [this, id, vault](std::uint32_t version) { return api_.mark_reminder_done(id, version, vault); },
      [ended]() mutable { ended.complete({}); });
  return ended.future();
}

// Names no version, so it bypasses the queue, and it starts no reload. The returned task succeeds
// even if the core refuses: the error is only noted, and the time shown stays until the next
// reload.
Task<void> FfiVaultService::record_use(const std::string& id) {
  const auto item = get(id);
  if (!item) return app_core::async::ready_future<ServiceError>();
  const auto vault = vault_of(id);
  const models::TimeMs now = now_ms();
  change_item(id, [&](const VaultItem& current) { return current.copy_with({.last_used_at = now}); });
  TaskPromise<void> done;
  api_.record_item_use(id, vault).then(&guard_,
                                       [this, done, asked = session_](bridge::Future<void>::Result result) mutable {
                                         if (!result) note_error(result.error(), asked);
                                         done.complete({});
                                       });
  return done.future();
}

// ---------------------------------------------------------------- waited mutations

Task<std::string> FfiVaultService::create_and_wait(VaultItemPtr item) {
  show_created(item);
  TaskPromise<std::string> done;
  const auto vault = vault_for_new(*item);
  api_.create_item(item_to_input(*item), vault)
      .then(&guard_, [this, done, vault, asked = session_](bridge::Future<bridge::ItemSummary>::Result result) mutable {
        if (result) {
          item_vaults_.note(result->id, vault);
          if (callbacks_.on_changed) callbacks_.on_changed();
          // The id is handed over after the reload whether or not the reload worked, because the
          // item is stored either way.
          load().then(&guard_, [done, id = result->id](Task<void>::Result) mutable { done.complete(id); });
          return;
        }
        const CallError error = result.error();
        note_error(error, asked);
        base::log_failure("vault create failed", error.message());
        // The list already shows the new item, so it is read again before the caller hears of the
        // refusal.
        load().then(&guard_, [done, error](Task<void>::Result) mutable {
          done.complete(std::unexpected(service_error(error)));
        });
      });
  return done.future();
}

Task<void> FfiVaultService::create_each_and_wait(std::vector<VaultItemPtr> items, CreateSink each,
                                                 AfterRefusal after_refusal) {
  // Without the optimistic insert and the reload after each item: one
  // reload at the end keeps a large import linear.
  struct Creates {
    std::vector<VaultItemPtr> items{};
    CreateSink each{};
    AfterRefusal after_refusal = AfterRefusal::go_on;
    std::size_t done = 0;
    std::size_t stored = 0;
    TaskPromise<void> promise{};
    std::function<void()> step{};
  };
  auto run = std::make_shared<Creates>();
  run->items = std::move(items);
  run->each = std::move(each);
  run->after_refusal = after_refusal;
  // The step is stored inside the object it works on, so holding that object strongly would keep
  // both alive forever. While a call or the last reload is pending, its callback holds the strong
  // reference.
  std::weak_ptr<Creates> weak = run;
  run->step = [this, weak] {
    auto creates = weak.lock();
    if (!creates) return;
    // An empty list comes here on the first step: no change is announced, but the reload still
    // runs and the task completes.
    if (creates->done == creates->items.size()) {
      if (creates->stored > 0 && callbacks_.on_changed) callbacks_.on_changed();
      // The task succeeds even if items were refused or skipped; the caller learns of refusals
      // only through the sink.
      load().then(&guard_, [creates](Task<void>::Result) { creates->promise.complete({}); });
      return;
    }
    const auto& item = *creates->items[creates->done];
    const auto vault = vault_for_new(item);
    api_.create_item(item_to_input(item), vault)
        .then(&guard_, [this, creates, vault, asked = session_](bridge::Future<bridge::ItemSummary>::Result result) {
          // The index is taken before the count moves on, so the sink gets the position of the
          // item just answered, even when a stop changes the count below.
          const std::size_t index = creates->done++;
          if (result) {
            item_vaults_.note(result->id, vault);
            ++creates->stored;
            if (creates->each) creates->each(index, result->id);
          } else {
            const CallError error = result.error();
            note_error(error, asked);
            base::log_failure("vault create failed", error.message());
            // Jumps to the end, so the next step takes the finishing branch. With five items and a
            // refusal at index 1, the count goes from 2 to 5, the sink is told of index 1, and
            // items 2 to 4 are never sent.
            if (creates->after_refusal == AfterRefusal::stop) creates->done = creates->items.size();
            if (creates->each) creates->each(index, std::unexpected(service_error(error)));
          }
          auto step = creates->step;
          step();
        });
  };
  auto finished = run->promise.future();
  auto step = run->step;
  step();
  return finished;
}

Task<EditSaveResult> FfiVaultService::update_and_wait(const VaultItem& edited, const VaultItem& started_from) {
  const models::TimeMs now = now_ms();
  // The list shows the edit at once with the version raised by one, while the save sends the
  // version the edit was made on: an edit of version 4 is listed as 5 and sent as 4.
  change_item(edited.id, [&](const VaultItem&) {
    VaultItem next = edited;
    next.updated_at = now;
    next.version = edited.version + 1;
    return next;
  });
  auto save = std::make_shared<SaveState>();
  save->base = started_from;
  save->edited = edited;
  save->candidate = edited;
  save_attempt(save);
  return save->done.future();
}

namespace {

// Ends a save with `message`, after the reload.
void end_save(FfiVaultService& store, QObject* guard, const std::shared_ptr<SaveState>& save, std::string message) {
  base::log_failure("vault update failed", message);
  store.refresh().then(
      guard, [save, message](Task<void>::Result) { save->done.complete(std::unexpected(ServiceError{message})); });
}

}  // namespace

// One attempt at a waited save. A version conflict is merged with the stored item and sent again;
// an item not found is first restored from the trash and then goes the same way. Other errors end
// the save.
void FfiVaultService::save_attempt(std::shared_ptr<SaveState> save) {
  const std::string id = save->edited.id;
  const auto vault = vault_of(id);
  const std::uint64_t asked = session_;
  auto retry_from_current = [this, save, id, asked](const CallError& cause) {
    fetch_detail(id).then(&guard_, [this, save, cause, asked](Task<VaultItemPtr>::Result current) {
      if (!current) return end_save(*this, &guard_, save, current.error().message);
      // Nothing is stored under this id to merge with, so the error that led here is the one
      // reported.
      if (!*current) {
        note_error(cause, asked);
        return end_save(*this, &guard_, save, cause.message());
      }
      // Merges from the user's own edit each time, not from the last candidate, so one retry's
      // merge does not build on another's.
      auto merged = models::merge_item_edit(save->base, save->edited, **current);
      // Only a plain Saved is replaced, so a restore from the trash that came earlier is still
      // what gets reported.
      if (merged.conflict && save->result == EditSaveResult::Saved)
        save->result = EditSaveResult::OtherVersionInHistory;
      ++save->retries;
      save->candidate = std::move(merged.item);
      save_attempt(save);
    });
  };
  api_.update_item(id, static_cast<std::uint32_t>(save->candidate.version), item_to_input(save->candidate), vault)
      .then(&guard_,
            [this, save, id, vault, asked, retry_from_current](bridge::Future<bridge::ItemSummary>::Result result) {
              if (result) {
                if (callbacks_.on_changed) callbacks_.on_changed();
                load().then(&guard_, [save](Task<void>::Result) { save->done.complete(save->result); });
                return;
              }
              const CallError error = result.error();
              const bool conflict = is_variant<bridge::FfiError_VersionConflict>(error);
              const bool missing = is_variant<bridge::FfiError_NotFound>(error);
              // The first attempt and three retries may be sent. A conflict on the fourth call
              // finds the count at 3 and ends the save, so an item that keeps changing cannot hold
              // it in a loop.
              if (!(conflict || missing) || save->retries > 2) {
                note_error(error, asked);
                return end_save(*this, &guard_, save, error.message());
              }
              if (conflict) return retry_from_current(error);
              api_.restore_item(id, vault).then(
                  &guard_, [this, save, error, asked, retry_from_current](bridge::Future<void>::Result restored) {
                    if (!restored) {
                      note_error(restored.error(), asked);
                      return end_save(*this, &guard_, save, restored.error().message());
                    }
                    // Replaces a conflict noted earlier: if both happened, the user is told of the
                    // restore.
                    save->result = EditSaveResult::RestoredFromTrash;
                    retry_from_current(error);
                  });
            });
}

// Sends the items one after another and returns the ids that were refused. There is no merge or
// retry here, so an item whose version is out of date lands in that list. The task itself does not
// fail.
Task<std::vector<std::string>> FfiVaultService::update_many_and_wait(const std::vector<VaultItemPtr>& items,
                                                                     std::function<void(int done)> progress) {
  struct Many {
    std::vector<VaultItemPtr> items{};
    std::size_t done = 0;
    std::vector<std::string> failed{};
    std::function<void(int)> progress{};
    TaskPromise<std::vector<std::string>> promise{};
    std::function<void()> step{};
  };
  auto many = std::make_shared<Many>();
  many->items = items;
  many->progress = std::move(progress);
  std::weak_ptr<Many> weak = many;
  many->step = [this, weak] {
    auto run = weak.lock();
    if (!run) return;
    if (run->done == run->items.size()) {
      // Announced only if at least one item was stored: two refusals out of three announce a
      // change, three out of three do not, nor does an empty list.
      if (run->failed.size() < run->items.size() && callbacks_.on_changed) callbacks_.on_changed();
      load().then(&guard_, [run](Task<void>::Result) { run->promise.complete(run->failed); });
      return;
    }
    const auto& item = *run->items[run->done];
    api_.update_item(item.id, static_cast<std::uint32_t>(item.version), item_to_input(item), vault_of(item.id))
        .then(&guard_, [this, run, asked = session_](bridge::Future<bridge::ItemSummary>::Result result) {
          // Read before the count moves on, while it still points at the item this reply belongs
          // to.
          const auto& id = run->items[run->done]->id;
          if (!result) {
            note_error(result.error(), asked);
            base::log_failure("vault batch update failed", result.error().message());
            run->failed.push_back(id);
          }
          ++run->done;
          // Reports items answered, refused ones included, so it counts from 1 up to the full
          // number.
          if (run->progress) run->progress(static_cast<int>(run->done));
          auto step = run->step;
          step();
        });
  };
  auto future = many->promise.future();
  auto start = many->step;
  start();
  return future;
}

}  // namespace apps::orbalen::services
