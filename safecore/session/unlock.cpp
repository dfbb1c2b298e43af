#include "safecore/session/unlock.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/cores.hpp"
#include "base/free_memory.hpp"
#include "base/io_fault.hpp"
#include "base/log.hpp"
#include "safecore/attention/user_attention.hpp"
#include "safecore/session/caller.hpp"
#include "safecore/session/lock.hpp"
#include "sync_core/engine/remote_seen.hpp"
#include "vault_core/manager/import_journal.hpp"
#include "vault_core/manager/orphan_blobs.hpp"
#include "vault_core/manager/upkeep_stamp.hpp"
#include "vault_core/project/operations.hpp"

namespace safecore::session {

namespace {

vault_core::VaultResult<std::uint32_t> repair(const VaultUpkeep::Manager& manager, const VaultUpkeep::Keys& keys,
                                              VaultUpkeep::Run& run) {
  return manager.upkeep().repair_item_signatures(keys, run);
}

vault_core::VaultResult<void> rebuild(const VaultUpkeep::Manager& manager, const VaultUpkeep::Keys& keys) {
  auto rebuilt = manager.rebuild_manifest(keys);
  if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
  return {};
}

vault_core::VaultResult<std::uint32_t> inline_refs(const VaultUpkeep::Manager& manager, const VaultUpkeep::Keys& keys) {
  return vault_core::project::inline_project_refs(manager, keys);
}

vault_core::VaultResult<vault_core::manager::ReconcileReport> reconcile(const VaultUpkeep::Manager& manager,
                                                                        const VaultUpkeep::Keys& keys,
                                                                        VaultUpkeep::Run& run) {
  return manager.upkeep().reconcile_manifest(keys, run);
}

vault_core::VaultResult<std::uint32_t> orphaned_blobs(const VaultUpkeep::Manager& manager,
                                                      const VaultUpkeep::Keys& keys,
                                                      std::filesystem::file_time_type written_before,
                                                      const std::stop_token& stop) {
  return vault_core::manager::remove_orphaned_blobs(manager.root(), keys, written_before,
                                                    [&stop] { return stop.stop_requested(); });
}

constexpr VaultUpkeep default_upkeep{repair, rebuild, inline_refs, reconcile, nullptr, orphaned_blobs};

// The lines of one vault's upkeep, logged once every vault's upkeep is
// done, in vault order, whichever finished first.
using UpkeepLines = std::vector<std::string>;

void log_vault(UpkeepLines& lines, std::string_view vault_id, std::string_view what) {
  lines.push_back(fmt::format("[Orbalen] {}: {}", vault_id, what));
}

// The handle and keys the upkeep of one vault works with: those the unlock
// opened, or later those of its session.
struct UpkeptVault {
  std::string_view vault_id;
  const VaultUpkeep::Manager& manager;
  const VaultUpkeep::Keys& keys;
  // When the folder's hold began, for the full check; none for the repair
  // before the first rows, which leaves attachment files alone.
  std::optional<std::filesystem::file_time_type> blobs_written_before = std::nullopt;
};

// A failure that shows a damaged file of the vault (its document, its
// manifest) is returned, so that the registry can show the vault as unreadable.
std::optional<FfiError> repair_signatures(const VaultUpkeep& upkeep, const UpkeptVault& vault, VaultUpkeep::Run& run,
                                          UpkeepLines& lines, bool& changed) {
  if (upkeep.repair_signatures == nullptr) return std::nullopt;
  auto repaired = upkeep.repair_signatures(vault.manager, vault.keys, run);
  if (!repaired) {
    log_vault(lines, vault.vault_id, "signature repair failed: " + repaired.error().describe());
    FfiError converted = FfiError::from_core_error(repaired.error());
    if (converted.is<FfiError::Corrupted>()) return converted;
    return std::nullopt;
  }
  if (*repaired == 0) return std::nullopt;
  changed = true;
  log_vault(lines, vault.vault_id, fmt::format("repaired {} stale item signature(s)", *repaired));
  if (upkeep.rebuild_manifest == nullptr) return std::nullopt;
  if (auto rebuilt = upkeep.rebuild_manifest(vault.manager, vault.keys); !rebuilt) {
    // The repair stands only with its rebuilt manifest: its files go back as they were.
    run.take_back_repairs();
    log_vault(lines, vault.vault_id, "rebuild after repair failed: " + rebuilt.error().describe());
  }
  return std::nullopt;
}

// Each refused item is named with its error's kind (the text stays out of
// the log); a vault whose manifest cannot be brought up is unreadable.
std::optional<FfiError> reconcile_manifest(const VaultUpkeep& upkeep, const UpkeptVault& vault, VaultUpkeep::Run& run,
                                           UpkeepLines& lines, bool& changed) {
  if (upkeep.reconcile_manifest == nullptr) return std::nullopt;
  auto report = upkeep.reconcile_manifest(vault.manager, vault.keys, run);
  if (!report) {
    FfiError converted = FfiError::from_core_error(report.error());
    log_vault(lines, vault.vault_id, fmt::format("manifest check failed: {}", converted.kind_name()));
    if (converted.is<FfiError::Corrupted>()) return converted;
    return std::nullopt;
  }
  for (const auto& refused : report->refused)
    log_vault(lines, vault.vault_id,
              fmt::format("item {} refused: {}", refused.id.to_string(),
                          FfiError::from_core_error(refused.error).kind_name()));
  changed = changed || report->caught_up > 0 || report->dropped > 0 || report->stray_trash_copies > 0;
  if (report->caught_up > 0)
    log_vault(lines, vault.vault_id,
              fmt::format("brought {} manifest entr(ies) up to their item files", report->caught_up));
  if (report->dropped > 0)
    log_vault(lines, vault.vault_id,
              fmt::format("dropped {} manifest entr(ies) without an item file", report->dropped));
  if (report->stray_trash_copies > 0)
    log_vault(lines, vault.vault_id,
              fmt::format("removed {} trash cop(ies) of live items", report->stray_trash_copies));
  return std::nullopt;
}

// A sync round killed once it began its downloads and before it rebuilt the
// index left the items it changed on record. Their files are the store's,
// signed as they arrived: the index is rebuilt over them, also where the
// check above refused one for a lower version than its entry (the store's
// side of an edit conflict).
void rebuild_owed_by_sync(const VaultUpkeep& upkeep, const UpkeptVault& vault, UpkeepLines& lines, bool& changed) {
  if (upkeep.rebuild_manifest == nullptr) return;
  const auto owed = sync_core::engine::read_rebuild_owed(vault.manager.root());
  if (owed.empty()) return;
  (void)vault.manager.upkeep().resign_items(vault.keys, owed);
  if (auto rebuilt = upkeep.rebuild_manifest(vault.manager, vault.keys); !rebuilt) {
    log_vault(lines, vault.vault_id, "rebuild after a sync round failed: " + rebuilt.error().describe());
    return;
  }
  changed = true;
  log_vault(lines, vault.vault_id, fmt::format("rebuilt the index over {} item(s) a sync round changed", owed.size()));
  if (auto dropped = sync_core::engine::drop_rebuild_owed(vault.manager.root(), owed); !dropped)
    log_vault(lines, vault.vault_id, "clear owed index rebuild failed: " + dropped.error().display());
}

void inline_project_refs(const VaultUpkeep& upkeep, const UpkeptVault& vault, UpkeepLines& lines, bool& changed) {
  if (upkeep.inline_project_refs == nullptr) return;
  auto changed_projects = upkeep.inline_project_refs(vault.manager, vault.keys);
  if (!changed_projects) {
    log_vault(lines, vault.vault_id, "inlining project refs failed: " + changed_projects.error().describe());
    return;
  }
  if (*changed_projects == 0) return;
  changed = true;
  log_vault(lines, vault.vault_id, fmt::format("inlined variable refs in {} project(s)", *changed_projects));
}

// An import a stop cut short goes whole before anything lists the vault's
// items: the unlock does it itself, before the vault's session exists.
void take_back_import(const UpkeptVault& vault, VaultUpkeepOutcome& outcome) {
  auto taken_back = vault_core::manager::take_back_unfinished_import(vault.manager, vault.keys);
  if (!taken_back) {
    log_vault(outcome.lines, vault.vault_id,
              fmt::format("taking back an unfinished import failed: {}",
                          FfiError::from_core_error(taken_back.error()).kind_name()));
  } else if (*taken_back) {
    log_vault(outcome.lines, vault.vault_id, fmt::format("took back an unfinished import of {} item(s)", **taken_back));
    outcome.import_taken_back = **taken_back;
  }
}

using Survey = std::optional<vault_core::VaultResult<vault_core::manager::ItemFileSurvey>>;

// The repairs and the check over the files of one run, with the lone
// signatures it found; the run leaves its stamp when it was of every file.
void check_files(const VaultUpkeep& upkeep, const UpkeptVault& vault, VaultUpkeep::Run& run, UpkeepLines& lines,
                 VaultUpkeepOutcome& outcome) {
  if (auto damaged = repair_signatures(upkeep, vault, run, lines, outcome.items_changed))
    outcome.unreadable_kind = damaged->kind_name();
  if (!run.stop_requested())
    if (auto damaged = reconcile_manifest(upkeep, vault, run, lines, outcome.items_changed))
      if (!outcome.unreadable_kind) outcome.unreadable_kind = damaged->kind_name();
  if (!run.stop_requested()) rebuild_owed_by_sync(upkeep, vault, lines, outcome.items_changed);
  // What a writer killed between a new item's signature and its file left: vouching for nothing.
  if (!run.stop_requested())
    if (auto removed = vault.manager.upkeep().remove_lone_signatures(vault.keys, run); removed && *removed > 0)
      log_vault(lines, vault.vault_id, fmt::format("removed {} lone item signature file(s)", *removed));
  run.finish(vault.manager, vault.keys);
}

// What a stop left part way is repaired before anything lists or reads the
// vault: the items its left-over temporaries and its unfinished files name,
// found by their names, and nothing else; the full check comes after the
// first rows. The reconcile that follows the repair brings those items'
// entries up to their files, so the repair rebuilds no manifest here.
// False when what the stop left could not be found.
bool repair_in_flight(const VaultUpkeep& upkeep, const UpkeptVault& vault, VaultUpkeepOutcome& outcome) {
  auto survey = vault.manager.upkeep().survey_in_flight(vault.keys);
  // A stop between a manifest's two files leaves its signature stale: it is
  // signed again when its content proves genuine, as the full repair does first.
  if (!survey && FfiError::from_core_error(survey.error()).is<FfiError::Corrupted>())
    if (auto signed_again = vault.manager.upkeep().repair_manifest_signature(vault.keys);
        signed_again && *signed_again) {
      log_vault(outcome.lines, vault.vault_id, "signed the manifest again");
      survey = vault.manager.upkeep().survey_in_flight(vault.keys);
    }
  if (!survey) {
    // The manifest does not open, or a folder cannot be listed: the check
    // after the first rows says so, and every read verifies on its own.
    log_vault(
        outcome.lines, vault.vault_id,
        fmt::format("finding what a stop left failed: {}", FfiError::from_core_error(survey.error()).kind_name()));
    return false;
  }
  if (!survey->only->empty() || !survey->lone_signatures.empty()) {
    log_vault(outcome.lines, vault.vault_id,
              fmt::format("repairing {} item(s) a stop left part way before they are listed", survey->only->size()));
    VaultUpkeep in_flight = upkeep;
    in_flight.rebuild_manifest = nullptr;
    VaultUpkeep::Run run(std::move(*survey));
    check_files(in_flight, vault, run, outcome.lines, outcome);
  }
  // A sync round stopped before it rebuilt the index: the items it brought
  // are listed from their files from the first rows on, not after the check.
  rebuild_owed_by_sync(upkeep, vault, outcome.lines, outcome.items_changed);
  return true;
}

// The repair and the check share one look at the item files and leave one
// stamp. Nothing of it must come before the first rows: every read verifies
// on its own, and this only repairs, brings the manifest up and migrates.
// A stop asked for (a lock, the next unlock) ends it at the next file, with
// nothing recorded as checked: the next upkeep does the vault whole.
void check_vault(const VaultUpkeep& upkeep, const UpkeptVault& vault, Survey survey, VaultUpkeepOutcome& outcome,
                 const std::stop_token& stop = {}) {
  // What a killed writer left: never read, only taking room. No check below
  // reads it (and this process's own temporaries stay), so the walk over
  // every name of the vault goes beside the checks, and ends with them at a
  // stop: a lock waits for it with the keys in memory.
  std::size_t removed_temporaries = 0;
  auto remove_temporaries = [&] {
    removed_temporaries = base::remove_abandoned_temporaries(vault.manager.root(), stop);
  };
  UpkeepLines check_lines;
  {
    std::jthread beside;
    if (base::io_fault::armed_here()) {
      remove_temporaries();
    } else {
      try {
        beside = std::jthread(remove_temporaries);
      } catch (const std::system_error&) {
        remove_temporaries();
      }
    }
    VaultUpkeep::Run run =
        survey ? VaultUpkeep::Run(std::move(*survey)) : VaultUpkeep::Run(stop, upkeep.after_checked_file);
    check_files(upkeep, vault, run, check_lines, outcome);
  }
  if (removed_temporaries > 0)
    log_vault(outcome.lines, vault.vault_id,
              fmt::format("removed {} left-over temporary file(s)", removed_temporaries));
  std::move(check_lines.begin(), check_lines.end(), std::back_inserter(outcome.lines));
  // Once every item file is in order, so that a reference the repair brought back counts.
  if (upkeep.remove_orphaned_blobs != nullptr && vault.blobs_written_before && !stop.stop_requested()) {
    auto removed = upkeep.remove_orphaned_blobs(vault.manager, vault.keys, *vault.blobs_written_before, stop);
    if (!removed)
      log_vault(outcome.lines, vault.vault_id,
                fmt::format("looking for attachment files nothing refers to failed: {}",
                            FfiError::from_core_error(removed.error()).kind_name()));
    else if (*removed > 0)
      log_vault(outcome.lines, vault.vault_id,
                fmt::format("removed {} attachment file(s) nothing refers to", *removed));
  }
  if (stop.stop_requested())
    return log_vault(outcome.lines, vault.vault_id, "checks stopped part way: left to the next upkeep");
  inline_project_refs(upkeep, vault, outcome.lines, outcome.items_changed);
}

UpkeptVault upkept(const account_store::OpenedVault& vault) { return {vault.vault_id, vault.manager, vault.keys}; }

// Every vault left out is said in a line (its kind only: the error's text
// may name more than an operator should see in a log) and kept for the
// registry, so a damaged vault never just disappears.
std::map<std::string, std::string> left_out_vaults(const std::vector<account_store::SkippedVault>& skipped) {
  std::map<std::string, std::string> kinds;
  for (const auto& vault : skipped) {
    base::log_line(fmt::format("[Orbalen] {}: left out at unlock: {}", vault.vault_id, vault.error.kind_name()));
    kinds.emplace(vault.vault_id, std::string(vault.error.kind_name()));
  }
  return kinds;
}

// Each vault's upkeep touches only its own folder, so the vaults are kept up
// side by side: an account of several large vaults waits for the slowest,
// not for their sum. A failure thrown by one is thrown again here.
std::vector<VaultUpkeepOutcome> upkeep_of_vaults(const VaultUpkeep& upkeep,
                                                 std::vector<account_store::OpenedVault>& vaults,
                                                 std::optional<std::filesystem::file_time_type> blobs_written_before) {
  std::vector<VaultUpkeepOutcome> outcomes(vaults.size());
  std::vector<std::exception_ptr> failures(vaults.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < vaults.size(); i = next++) try {
        outcomes[i] = keep_up_vault(upkeep, vaults[i], blobs_written_before);
      } catch (...) {
        failures[i] = std::current_exception();
      }
  };
  // Each upkeep spreads its file checks over several threads of its own.
  const std::size_t most_at_once = base::io_fault::armed_here() ? 1 : 4;
  {
    std::vector<std::jthread> workers;
    for (std::size_t t = 1; t < std::min(vaults.size(), most_at_once); ++t) workers.emplace_back(work);
    work();
  }
  for (const auto& failure : failures)
    if (failure) std::rethrow_exception(failure);
  return outcomes;
}

// A vault whose checks wait for its first rows. The look at its files the
// unlock took is not kept: by the time the checks run, the user may have
// written items it never saw, and a check over it would take them for
// strays. The checks look again, under the same hold as their repairs.
struct LaterCheck {
  std::string vault_id;
};

// What the unlock itself does for each vault when the checks come later:
// the repair of what a stop left, when the holder before was stopped, then
// an unfinished import taken back (over files the repair has put in order).
// `repaired`: whether every vault's repair found what it had to.
std::vector<VaultUpkeepOutcome> take_backs_of_vaults(const VaultUpkeep& upkeep, bool after_a_stop,
                                                     std::vector<account_store::OpenedVault>& vaults,
                                                     std::vector<LaterCheck>& later, bool& repaired) {
  std::vector<VaultUpkeepOutcome> outcomes(vaults.size());
  repaired = true;
  for (std::size_t i = 0; i < vaults.size(); ++i) {
    if (after_a_stop && !repair_in_flight(upkeep, upkept(vaults[i]), outcomes[i])) repaired = false;
    take_back_import(upkept(vaults[i]), outcomes[i]);
    later.push_back(LaterCheck{vaults[i].vault_id});
    vaults[i].survey.reset();
  }
  return outcomes;
}

bool is_default_upkeep(const VaultUpkeep& upkeep) noexcept {
  return upkeep.repair_signatures == default_upkeep.repair_signatures &&
         upkeep.rebuild_manifest == default_upkeep.rebuild_manifest &&
         upkeep.inline_project_refs == default_upkeep.inline_project_refs &&
         upkeep.reconcile_manifest == default_upkeep.reconcile_manifest && upkeep.after_checked_file == nullptr;
}

// One vault's checks on its session's handle, under one hold of the
// sessions lock. A failure thrown is logged by its kind and ends the
// vault's checks, leaving the lock unpoisoned: no call needed them.
// Nothing in the vault's folders changed since the last check of this
// process found it in order (no write, no event, the same keys): it is not
// checked again. Any change, this process's own writes too, has the next
// unlock check it whole.
CoreResult<VaultUpkeepOutcome> check_session(BackgroundUpkeep& background, const VaultUpkeep& upkeep, LaterCheck& vault,
                                             Session& session,
                                             std::optional<std::filesystem::file_time_type> blobs_written_before,
                                             const std::stop_token& stop) {
  VaultUpkeepOutcome outcome;
  const bool may_skip = is_default_upkeep(upkeep);
  const auto keys = vault_core::manager::key_tag(session.keys);
  const auto& root = session.manager.root();
  if (auto quiet = background.take_quiet(vault.vault_id); quiet && may_skip && quiet->still_quiet(root, keys)) {
    background.keep_quiet(vault.vault_id, std::move(*quiet));
    return outcome;
  }
  std::optional<QuietVault> watching;
  try {
    if (may_skip) watching.emplace(root, keys);
    ++background.vaults_checked;
    check_vault(upkeep, UpkeptVault{vault.vault_id, session.manager, session.keys, blobs_written_before}, Survey{},
                outcome, stop);
  } catch (const std::bad_alloc&) {
    log_vault(outcome.lines, vault.vault_id, "upkeep stopped: out of memory");
  } catch (const std::exception&) {
    log_vault(outcome.lines, vault.vault_id, "upkeep stopped: internal failure");
  }
  // In order only when the check said nothing (no repair, no refusal, no
  // stop) and nothing, itself included, wrote meanwhile.
  if (watching && !stop.stop_requested() && outcome.lines.empty() && !outcome.unreadable_kind &&
      !outcome.items_changed && watching->still_quiet(root, keys))
    background.keep_quiet(vault.vault_id, std::move(*watching));
  return outcome;
}

// Keeps the vaults up once their first rows are served, one after the
// other, calls that came meanwhile first, on few threads: the user is at
// work meanwhile. A lock or the next unlock cancels it at the next file of
// the vault at work: the lock waits for it, with the keys still in memory.
void check_later(CoreState& state, const VaultUpkeep& upkeep, std::vector<LaterCheck> later) {
  auto checks = std::make_shared<std::vector<LaterCheck>>(std::move(later));
  state.background_upkeep().start([&state, upkeep, checks](const std::stop_token& stop) {
    const base::CoreBudget budget(base::background_threads());
    for (auto& vault : *checks) {
      if (stop.stop_requested()) return;
      state.let_waiting_calls_in();
      // A lock cancels this upkeep before it lets the folder go: the hold is the one of its unlock.
      const auto held_since = state.data_folder_lock().held_since();
      auto outcome = state.with_session(vault.vault_id, [&](Session& session) {
        return check_session(state.background_upkeep(), upkeep, vault, session, held_since, stop);
      });
      if (!outcome) continue;  // locked or closed meanwhile: nothing left to keep up
      for (const auto& line : outcome->lines) base::log_line(line);
      if (outcome->unreadable_kind)
        (void)state.note_unreadable_vault(vault.vault_id, std::move(*outcome->unreadable_kind));
      // The rows on screen came from the manifest before: the window lists again.
      if (outcome->items_changed) attention::outside_changes().mark();
    }
    // Every file was read: what the reads freed goes back to the system.
    (void)base::release_free_memory();
  });
}

}  // namespace

const VaultUpkeep& default_vault_upkeep() noexcept { return default_upkeep; }

void end_unlock_attempt(CoreState& state, const std::filesystem::path& data_dir) {
  auto unlocked = state.account_unlocked();
  if (!unlocked) return;
  auto& prereader = state.manifest_prereader();
  if (*unlocked) {
    // Read ahead and not taken (a way in without the password): not kept while unlocked.
    prereader.drop();
    return;
  }
  state.data_folder_lock().release();
  // Still locked (a mistyped password, most often): read ahead for the next try.
  if (!prereader.holding()) prereader.start(data_dir);
}

VaultUpkeepOutcome keep_up_vault(const VaultUpkeep& upkeep, account_store::OpenedVault& vault,
                                 std::optional<std::filesystem::file_time_type> blobs_written_before) {
  VaultUpkeepOutcome outcome;
  // The repair first: taking an import back reads files a stop may have left part way.
  Survey survey = std::move(vault.survey);
  vault.survey.reset();
  UpkeptVault upkept_vault = upkept(vault);
  upkept_vault.blobs_written_before = blobs_written_before;
  check_vault(upkeep, upkept_vault, std::move(survey), outcome);
  take_back_import(upkept(vault), outcome);
  return outcome;
}

account_store::FileSurvey unlock_file_survey(CoreState& state) {
  return state.background_upkeep().enabled() ? account_store::FileSurvey::left_to_upkeep
                                             : account_store::FileSurvey::taken;
}

CoreResult<void> open_vaults_after_unlock(CoreState& state, account_store::UnlockedAccount unlocked,
                                          std::string preferred_vault_id, const VaultUpkeep& upkeep) {
  // Checks an earlier unlock left for later end before its sessions are replaced.
  state.background_upkeep().cancel();
  if (auto installed = state.set_account(std::move(unlocked.account)); !installed)
    return std::unexpected(std::move(installed.error()));

  std::map<std::string, std::string> unreadable = left_out_vaults(unlocked.skipped);
  std::map<std::string, std::uint32_t> taken_back;
  // Only the key derivation, the manifest, the repair of what a stop left
  // and the first rows stand before the first rows: the full checks of the
  // files come after them, when switched on.
  const bool check_afterwards = state.background_upkeep().enabled();
  std::vector<LaterCheck> later;
  bool repaired = true;
  std::vector<VaultUpkeepOutcome> outcomes =
      check_afterwards
          ? take_backs_of_vaults(upkeep, state.data_folder_lock().left_by_a_stop(), unlocked.vaults, later, repaired)
          : upkeep_of_vaults(upkeep, unlocked.vaults, state.data_folder_lock().held_since());
  // The vaults of the folder are in order: the next holder need not look again.
  if (repaired) state.data_folder_lock().note_repaired();
  std::vector<std::string> opened_ids;
  for (std::size_t i = 0; i < unlocked.vaults.size(); ++i) {
    auto& vault = unlocked.vaults[i];
    for (const auto& line : outcomes[i].lines) base::log_line(line);
    if (outcomes[i].unreadable_kind) unreadable.emplace(vault.vault_id, std::move(*outcomes[i].unreadable_kind));
    if (outcomes[i].import_taken_back) taken_back.emplace(vault.vault_id, *outcomes[i].import_taken_back);
    opened_ids.push_back(vault.vault_id);
    auto inserted =
        state.insert_session(std::move(vault.vault_id), Session{std::move(vault.manager), std::move(vault.keys)});
    if (!inserted) return std::unexpected(std::move(inserted.error()));
  }
  if (auto noted = state.set_unreadable_vaults(std::move(unreadable)); !noted)
    return std::unexpected(std::move(noted.error()));
  if (auto noted = state.set_imports_taken_back(std::move(taken_back)); !noted)
    return std::unexpected(std::move(noted.error()));
  if (opened_ids.empty()) return std::unexpected(FfiError::Internal{"no vault opened"});

  std::vector<std::string> warmed_ids = opened_ids;
  const bool preferred_opened = std::find(opened_ids.begin(), opened_ids.end(), preferred_vault_id) != opened_ids.end();
  std::string active = preferred_opened ? std::move(preferred_vault_id) : std::move(opened_ids.front());
  if (auto set = state.set_active_vault_id(std::move(active)); !set) return std::unexpected(std::move(set.error()));
  state.index_warmer().start(state, std::move(warmed_ids));
  if (check_afterwards) check_later(state, upkeep, std::move(later));

  if (state.unlock_hooks().after_unlock) state.unlock_hooks().after_unlock(state);
  return {};
}

CoreResult<void> unlock_for_ai_grant(CoreState& state, AiAccessGrant grant, account_store::UnlockedAccount unlocked,
                                     const VaultUpkeep& upkeep) {
  auto unlocked_already = state.account_unlocked();
  if (!unlocked_already) return std::unexpected(std::move(unlocked_already.error()));
  if (*unlocked_already) {
    auto in_force = state.gate().grant_in_force();
    if (!in_force) return std::unexpected(std::move(in_force.error()));
    // The user unlocked at the keyboard: the offer (and its keys) is dropped.
    if (!*in_force) return {};
  }
  if (auto stored = state.gate().exchange_ai_grant(std::move(grant)); !stored)
    return std::unexpected(std::move(stored.error()));

  auto preferred = state.current_vault_id();
  if (!preferred) return std::unexpected(std::move(preferred.error()));
  CoreResult<void> opened;
  {
    ActingForGrant acting;
    opened = open_vaults_after_unlock(state, std::move(unlocked), std::move(*preferred), upkeep);
  }
  if (opened) return {};
  if (auto locked = lock_all(state); !locked) return std::unexpected(std::move(locked.error()));
  return opened;
}

}  // namespace safecore::session
