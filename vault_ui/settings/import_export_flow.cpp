/*
 * Runs the imports and exports of the settings page as chains of tasks, each step starting when
 * the one before has delivered its value. Dialogs and toasts go through views_, the work itself
 * through services_. Flows that do the work run inside with_busy(), which admits one at a time,
 * reports a failure in one place and cleans up; imports go through guarded_write(), which also
 * reloads the vault. A step the user cancels ends its chain as a success with nothing done, so
 * only real errors reach report_failure().
 */
#include "vault_ui/settings/import_export_flow.hpp"

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

#include "app_core/services/biometric_service.hpp"
#include "app_core/state/collaborator.hpp"
#include "base/atomic_file.hpp"
#include "vault_ui/settings/browser_csv.hpp"

namespace vault_ui::settings {

namespace {

namespace svc = app_core::services;
using svc::ImportOutcome;
using svc::ServiceError;
template <class T>
using Task = svc::Task<T>;
using Path = std::filesystem::path;
using OptionalPath = std::optional<Path>;

// Often enough that a long attachment import moves, seldom enough that the
// poll costs nothing beside it.
constexpr std::chrono::milliseconds progress_poll_interval{250};

// The extensions here have no dot, whereas the endings given to timestamped_file_name() do.
const utils::FileTypeGroup obvault_file_group{"Orbalen", {"obvault"}};
const utils::FileTypeGroup csv_file_group{"CSV", {"csv"}};

// Runs `next` with the task's value; a failure passes on untouched.
template <class T, class Next>
Task<void> flow_then(Task<T> task, QObject* guard, Next next) {
  // The value is moved out of the result, so `next` receives it as its own. For a Task<void> there
  // is no value and `next` is called without arguments. On a failure `next` is not called at all,
  // which lets a long chain leave its error handling to with_busy().
  return task.then(guard, [next = std::move(next)](typename Task<T>::Result result) mutable -> Task<void> {
    if (!result) return Task<void>::failed(result.error());
    if constexpr (std::is_void_v<T>)
      return next();
    else
      return next(std::move(*result));
  });
}

// Turns a plain error text into a failed task, so that a file problem found in mid-chain takes the
// same way to the user as a failing service.
Task<void> flow_failure(std::string text) { return Task<void>::failed(ServiceError{std::move(text)}); }

// Reads the whole file into memory; an empty file gives empty bytes, not an error. The messages
// name the file without its folder.
std::expected<base::SecretBytes, std::string> read_file_bytes(const Path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("Cannot open " + path.filename().string());
  base::SecretBytes bytes;
  for (std::istreambuf_iterator<char> at(in), end; at != end; ++at) bytes.push_back(static_cast<std::uint8_t>(*at));
  // The iterator reaches its end both at the end of the file and on a read error. Without this
  // check a file cut short by an error would pass as complete.
  if (in.bad()) return std::unexpected("Cannot read " + path.filename().string());
  return bytes;
}

std::string regenerate_key_question(const app_core::l10n::AppLocalizations& texts) {
  return std::string(texts.import_export_regenerate_key_question());
}

}  // namespace

Task<bool> confirm_presence(app_core::state::Scope& scope, const std::string& reason) {
  // Without its binding the check would let every export through: the
  // program ends instead.
  std::shared_ptr<svc::BiometricService> biometric =
      app_core::state::collaborator(scope, svc::biometric_service_provider);
  // The callback holds its own shared pointer, which keeps the service alive until the capability
  // answer arrives.
  return biometric->capability().then(nullptr, [biometric, reason](Task<svc::BiometricCapability>::Result capability) {
    // A failed query counts as no authenticator: nothing is blocked by it.
    if (!capability || !capability->available) return Task<bool>::ready(true);
    // Once an authenticator is available, an error in the check counts as a refusal, just like a
    // plain no.
    return biometric->verify(reason).then(nullptr, [](Task<bool>::Result passed) { return passed && *passed; });
  });
}

ImportExportFlow::ImportExportFlow(const app_core::l10n::AppLocalizations& texts, ImportExportServices services,
                                   ImportExportViews& views)
    : texts_(texts), services_(std::move(services)), views_(views) {}

// The flag is set before the view is told, so a view that calls back into the flow already meets
// the new state.
void ImportExportFlow::set_busy(bool busy) {
  busy_ = busy;
  views_.busy_changed(busy);
}

// A call made while another flow runs is dropped, not queued, and its task still ends as a
// success. A failure of the action is reported here and goes no further, so the returned task
// succeeds in that case too. The progress dialog is closed and the flag cleared on both paths;
// otherwise one failed import would block all later ones.
Task<void> ImportExportFlow::with_busy(FlowContext context, std::function<Task<void>()> action) {
  if (busy_) return svc::done_task();
  set_busy(true);
  return action().then(&guard_, [this, context](Task<void>::Result result) {
    if (!result) report_failure(context, result.error());
    close_progress();
    set_busy(false);
  });
}

// The reload waits for the action's whole task, including notices it shows at the end. It is
// skipped when the action fails, but a cancelled import counts as success and so also leads to the
// reload and to after_write.
Task<void> ImportExportFlow::guarded_write(FlowContext context, std::function<Task<void>()> action) {
  return with_busy(context, [this, action = std::move(action)] {
    return flow_then(action(), &guard_, [this] {
      // The list shows the new items; a failed reload leaves the import as it is.
      return services_.vault.refresh().then(&guard_, [this](Task<void>::Result) {
        close_progress();
        if (services_.after_write) services_.after_write();
      });
    });
  });
}

// The toast is shown for every failure, the notice only when failure_reason() yields a text. The
// notice is not waited for, so the flow becomes idle while it may still be open.
void ImportExportFlow::report_failure(FlowContext context, const ServiceError& failure) {
  views_.show_toast(failure_toast(texts_, context, failure));
  // The remedy often stands at the end of the reason, past the toast's two lines.
  if (auto reason = failure_reason(texts_, context, failure))
    views_.show_notice(std::string(texts_.import_export_failure_title()), *reason).then(&guard_, [](auto) {});
}

// A second call while the dialog is open does nothing, not even change the label. Without timers
// the dialog still opens, but no counts are polled.
void ImportExportFlow::open_progress(const std::string& label) {
  if (progress_open_) return;
  progress_open_ = true;
  views_.open_progress(label);
  if (services_.timers == nullptr) return;
  progress_poll_.emplace(*services_.timers);
  progress_poll_->start_repeating(progress_poll_interval, [this] { poll_progress(); });
}

// Keeps at most one question under way. If the question from the tick at 250 ms is answered at 850
// ms, the ticks at 500 and 750 are skipped and the one at 1000 asks again.
void ImportExportFlow::poll_progress() {
  if (progress_asked_) return;
  progress_asked_ = true;
  services_.importer.progress().then(&guard_, [this](Task<svc::ImportProgress>::Result progress) {
    // Cleared before anything else, also after a failed answer, or polling would stop for good. An
    // answer may also arrive after the dialog has closed, which is why progress_open_ is tested
    // again below.
    progress_asked_ = false;
    // Nothing counted yet (a key still being derived, a format that counts
    // nothing) leaves the dialog as it opened.
    if (!progress_open_ || !progress || progress->total < 1) return;
    views_.show_progress(*progress);
  });
}

// May be called more than once for one import: toast_result(), guarded_write() and with_busy()
// each call it, and only the first call after an opening reaches the view. Resetting the poll ends
// the repeating timer.
void ImportExportFlow::close_progress() {
  if (!progress_open_) return;
  progress_open_ = false;
  progress_poll_.reset();
  views_.close_progress();
}

// Ends an import with a toast and at most two further steps, one after the other: the notice on an
// earlier import taken back, then the details of what was skipped. ask_enjoy is reached only when
// neither applies and something came in. With 12 imported and no details it is called; with 12
// imported and one detail the details are shown instead.
Task<void> ImportExportFlow::toast_result(std::string_view label, const ImportOutcome& outcome) {
  close_progress();
  views_.show_toast(import_result_toast(texts_, label, outcome));
  if (outcome.earlier_import_taken_back) {
    ImportOutcome rest = outcome;
    rest.earlier_import_taken_back.reset();
    return flow_then(show_taken_back(*outcome.earlier_import_taken_back), &guard_,
                     [this, label = std::string(label), rest = std::move(rest)]() -> Task<void> {
                       if (!rest.skipped_details.empty())
                         return views_.show_details(details_title(texts_, label),
                                                    cut_details(texts_, rest.skipped_details));
                       return svc::done_task();
                     });
  }
  if (!outcome.skipped_details.empty())
    return views_.show_details(details_title(texts_, label), cut_details(texts_, outcome.skipped_details));
  if (outcome.imported > 0 && services_.ask_enjoy) services_.ask_enjoy();
  return svc::done_task();
}

Task<void> ImportExportFlow::show_taken_back(std::int64_t items) {
  return views_.show_notice(taken_back_title(texts_), taken_back_body(texts_, items));
}

template <class T>
Task<T> ImportExportFlow::held(Task<T> dialog) {
  // Without an auto-lock service the dialog's task is returned as it is, so callers need not test
  // for one.
  return services_.auto_lock ? services_.auto_lock->hold_while(std::move(dialog)) : dialog;
}

Task<OptionalPath> ImportExportFlow::pick_file(const std::optional<utils::FileTypeGroup>& group) {
  return held(views_.pick_file(group));
}

// Asks for the file, then the password, then restores the backup. Cancelling either dialog or
// leaving the password empty ends the flow without a message.
Task<void> ImportExportFlow::import_obvault() {
  return guarded_write(FlowContext::BackupRestore, [this] {
    return flow_then(pick_file(obvault_file_group), &guard_, [this](OptionalPath path) -> Task<void> {
      if (!path) return svc::done_task();
      return flow_then(
          views_.ask_import_password(), &guard_,
          [this, path = *path](std::optional<base::SecretString> password) -> Task<void> {
            if (!password || password->empty()) return svc::done_task();
            // Opened only after both questions are answered, so the progress dialog does not
            // compete with them.
            open_progress("Orbalen");
            return flow_then(
                services_.vault.import_encrypted_backup(path.string(), *password), &guard_,
                [this](svc::BackupStats stats) -> Task<void> {
                  close_progress();
                  views_.show_toast({backup_restored_text(texts_, stats), ToastTone::Success});
                  if (stats.earlier_import_taken_back) {
                    // The count is copied because the second notice is shown in a later callback,
                    // when stats is gone. The two notices follow each other, and the one on
                    // attachments is left out when the count is 0.
                    const std::uint32_t left_out = stats.attachments_not_restored;
                    return flow_then(show_taken_back(*stats.earlier_import_taken_back), &guard_,
                                     [this, left_out]() -> Task<void> {
                                       if (left_out == 0) return svc::done_task();
                                       return views_.show_notice(backup_not_restored_title(texts_, left_out),
                                                                 backup_not_restored_body(texts_));
                                     });
                  }
                  if (stats.attachments_not_restored == 0) return svc::done_task();
                  return views_.show_notice(backup_not_restored_title(texts_, stats.attachments_not_restored),
                                            backup_not_restored_body(texts_));
                });
          });
    });
  });
}

// The format is asked for outside with_busy(), as the chosen import enters it itself. Wrapping
// this method as well would set the busy flag first, and the inner import would then return at
// once without doing anything.
Task<void> ImportExportFlow::pick_one_password_format() {
  return flow_then(views_.choose_one_password_format(), &guard_, [this](std::optional<OnePasswordFormat> format) {
    if (!format) return svc::done_task();
    return *format == OnePasswordFormat::Pux ? import_1pux() : import_1pif();
  });
}

Task<void> ImportExportFlow::import_1pux() {
  return guarded_write(FlowContext::Other, [this] {
    return flow_then(pick_file(utils::FileTypeGroup{"1Password 8", {"1pux"}}), &guard_,
                     [this](OptionalPath path) -> Task<void> {
                       if (!path) return svc::done_task();
                       auto bytes = read_file_bytes(*path);
                       // The read error becomes a failed task, so it ends up in report_failure()
                       // and the progress dialog is never opened.
                       if (!bytes) return flow_failure(bytes.error());
                       open_progress("1Password");
                       return flow_then(services_.importer.import_1pux(*bytes), &guard_,
                                        [this](ImportOutcome outcome) { return toast_result("1Password", outcome); });
                     });
  });
}

// This format is picked as a folder, in which find_1pif_data_file() looks for the file to read. A
// missing data file and an unreadable one both end the flow as failures before any progress is
// shown.
Task<void> ImportExportFlow::import_1pif() {
  return guarded_write(FlowContext::Other, [this] {
    return flow_then(held(views_.pick_folder()), &guard_, [this](OptionalPath folder) -> Task<void> {
      if (!folder) return svc::done_task();
      auto data_file = find_1pif_data_file(texts_, *folder);
      if (!data_file) return flow_failure(data_file.error());
      auto text = read_utf8_file(texts_, *data_file);
      if (!text) return flow_failure(text.error());
      open_progress("1Password");
      return flow_then(services_.importer.import_1pif(*text), &guard_,
                       [this](ImportOutcome outcome) { return toast_result("1Password", outcome); });
    });
  });
}

// The common path of the text formats: pick, read as UTF-8, then hand the text to `run`. The label
// names the source in the progress dialog and again in the result.
Task<void> ImportExportFlow::import_text_file(const utils::FileTypeGroup& group, const std::string& label,
                                              std::function<Task<ImportOutcome>(const base::SecretString&)> run) {
  return guarded_write(FlowContext::Other, [this, group, label, run = std::move(run)] {
    return flow_then(pick_file(group), &guard_, [this, label, run](OptionalPath path) -> Task<void> {
      if (!path) return svc::done_task();
      auto text = read_utf8_file(texts_, *path);
      if (!text) return flow_failure(text.error());
      open_progress(label);
      return flow_then(run(*text), &guard_,
                       [this, label](ImportOutcome outcome) { return toast_result(label, outcome); });
    });
  });
}

// The steps are shown before the flow turns busy, because import_text_file() claims the flag
// itself. Declining them ends here, with no file dialog and no reload.
Task<void> ImportExportFlow::import_bitwarden_guided() {
  return flow_then(views_.confirm(FlowQuestion::BitwardenSteps), &guard_, [this](bool go) {
    if (!go) return svc::done_task();
    return import_text_file({"Bitwarden", {"json"}}, "Bitwarden", [this](const base::SecretString& text) {
      return services_.importer.import_bitwarden_json(text);
    });
  });
}

Task<void> ImportExportFlow::import_last_pass_guided() {
  return flow_then(views_.confirm(FlowQuestion::LastPassSteps), &guard_, [this](bool go) {
    if (!go) return svc::done_task();
    return import_text_file({"LastPass", {"csv"}}, "LastPass", [this](const base::SecretString& text) {
      return services_.importer.import_last_pass_csv(text);
    });
  });
}

// Has no guide in front of it, so the file dialog comes first.
Task<void> ImportExportFlow::import_cxf() {
  return import_text_file({"Credential Exchange", {"json"}}, "Credential Exchange",
                          [this](const base::SecretString& text) { return services_.importer.import_cxf_json(text); });
}

// The first round passes no earlier input to the unlock dialog. The KeePass context travels with
// the flow to the texts of a failure message.
Task<void> ImportExportFlow::import_kdbx() {
  return guarded_write(FlowContext::KeePass, [this] {
    return flow_then(pick_file(utils::FileTypeGroup{"KeePass", {"kdbx"}}), &guard_,
                     [this](OptionalPath path) -> Task<void> {
                       if (!path) return svc::done_task();
                       return unlock_and_import_kdbx(*path, std::nullopt);
                     });
  });
}

// Calls itself again after wrong credentials, with no limit on the attempts; cancelling the
// dialog, a success or any other error ends the loop. The database and key file are read anew in
// each round, so a file changed in between is picked up.
Task<void> ImportExportFlow::unlock_and_import_kdbx(Path database_path, std::optional<KeePassUnlock> earlier) {
  return flow_then(views_.ask_keepass_unlock(earlier), &guard_,
                   [this, database_path](std::optional<KeePassUnlock> unlock) -> Task<void> {
                     if (!unlock) return svc::done_task();
                     auto database = read_file_bytes(database_path);
                     if (!database) return flow_failure(database.error());
                     // Stays empty when no key file was chosen. A chosen one that cannot be read
                     // is a failure of the flow and does not bring the dialog back.
                     std::optional<base::SecretBytes> key_file;
                     if (unlock->key_file) {
                       auto key = read_file_bytes(*unlock->key_file);
                       if (!key) return flow_failure(key.error());
                       key_file = std::move(*key);
                     }
                     open_progress("KeePass");
                     const std::vector<std::uint8_t> bytes(database->begin(), database->end());
                     // Uses then() directly, as flow_then() would pass the error on before its
                     // kind could be examined. The import call is evaluated before the arguments
                     // of then(), so the password is still in place when it is passed and `unlock`
                     // is moved from only afterwards.
                     return services_.importer.import_kdbx(bytes, key_file, unlock->password)
                         .then(&guard_,
                               [this, database_path,
                                typed = std::move(*unlock)](Task<ImportOutcome>::Result outcome) mutable -> Task<void> {
                                 if (outcome) return toast_result("KeePass", *outcome);
                                 // A wrong password or key file: the dialog again, with what was typed.
                                 if (outcome.error().kind != svc::ErrorKind::InvalidCredentials)
                                   return Task<void>::failed(outcome.error());
                                 // Has to come before the next round: the dialog must be gone
                                 // while the user types, and open_progress() would do nothing if
                                 // it still counted as open.
                                 close_progress();
                                 return unlock_and_import_kdbx(database_path, std::move(typed));
                               });
                   });
}

// The guide is again shown before the busy part. import_chrome_csv() takes the path and reads the
// file itself. Its result carries only counts and messages, so the outcome built from it never
// leads to the notice on an earlier import.
Task<void> ImportExportFlow::import_browser_csv() {
  return flow_then(views_.confirm(FlowQuestion::BrowserGuide), &guard_, [this](bool go) -> Task<void> {
    if (!go) return svc::done_task();
    return guarded_write(FlowContext::Other, [this] {
      return flow_then(pick_file(csv_file_group), &guard_, [this](OptionalPath path) -> Task<void> {
        if (!path) return svc::done_task();
        open_progress("CSV");
        return flow_then(import_chrome_csv(texts_, *path, services_.importer), &guard_, [this](ImportResult result) {
          return toast_result(texts_.import_export_browser_label(),
                              ImportOutcome{result.imported, result.skipped, std::move(result.messages)});
        });
      });
    });
  });
}

// Without a handler the flow has nothing to do and reports success.
Task<void> ImportExportFlow::open_shared_item() {
  return services_.open_shared_item ? services_.open_shared_item() : svc::done_task();
}

// Ignored while a flow is running, so that a bulk change is not opened in the middle of an import.
void ImportExportFlow::change_kinds_in_bulk() {
  if (!busy_ && services_.open_batch_change_kind) services_.open_batch_change_kind();
}

// Uses with_busy() and not guarded_write(), since an export leaves the vault's items as they are
// and needs no reload. The order is presence check, password, place, writing; nothing is written
// until all three have been answered. A refused check shows its own toast and ends as a success,
// which avoids a second, general failure toast.
Task<void> ImportExportFlow::export_obvault() {
  return with_busy(FlowContext::Other, [this] {
    const std::string reason(texts_.import_export_obvault());
    return flow_then(services_.confirm_presence(reason), &guard_, [this](bool allowed) -> Task<void> {
      if (!allowed) {
        views_.show_toast(authentication_cancelled_toast(texts_));
        return svc::done_task();
      }
      return flow_then(
          views_.ask_export_password(), &guard_, [this](std::optional<base::SecretString> password) -> Task<void> {
            if (!password || password->empty()) return svc::done_task();
            // The time in the proposed name is taken after the password was entered, shortly
            // before the save dialog opens.
            const std::string name = timestamped_file_name(services_.clock.unix_ms(), ".obvault");
            return flow_then(
                held(views_.pick_save(name, obvault_file_group)), &guard_,
                [this, password = std::move(*password)](OptionalPath path) -> Task<void> {
                  if (!path) return svc::done_task();
                  return flow_then(
                      services_.vault.export_encrypted_backup(path->string(), password), &guard_,
                      [this, path = *path](svc::BackupStats stats) -> Task<void> {
                        views_.show_toast({backup_exported_text(texts_, stats, path.string()), ToastTone::Success});
                        // The same field as in a restore, but here it counts the attachments that
                        // did not go into the file, hence the different notice.
                        if (stats.attachments_not_restored == 0) return svc::done_task();
                        return views_.show_notice(backup_left_out_title(texts_, stats.attachments_not_restored),
                                                  backup_left_out_body(texts_));
                      });
                });
          });
    });
  });
}

// The risk question comes before the presence check, and the plain text is produced only after
// both are passed.
Task<void> ImportExportFlow::export_plain_csv() {
  return with_busy(FlowContext::Other, [this] {
    return flow_then(views_.confirm(FlowQuestion::PlainCsvRisk), &guard_, [this](bool go) -> Task<void> {
      if (!go) return svc::done_task();
      const std::string reason(texts_.import_export_plain_csv());
      return flow_then(services_.confirm_presence(reason), &guard_, [this](bool allowed) -> Task<void> {
        if (!allowed) {
          views_.show_toast(authentication_cancelled_toast(texts_));
          return svc::done_task();
        }
        // The namespace is needed: inside the class the bare name would find this method and not
        // the free function that produces the text.
        return flow_then(settings::export_plain_csv(services_.vault), &guard_, [this](PlainCsvExport csv) {
          const std::string name = timestamped_file_name(services_.clock.unix_ms(), ".csv");
          return flow_then(
              utils::save_text(services_.save_dialog, services_.auto_lock, csv.text.view(), name, {csv_file_group}),
              &guard_, [this, count = csv.count](utils::SaveResult saved) {
                if (saved.kind == utils::SaveResultKind::Saved)
                  views_.show_toast({plain_csv_saved_text(texts_, count, saved.path), ToastTone::Success});
                return svc::done_task();
              });
        });
      });
    });
  });
}

// Asks, checks presence and lets the user choose the place before the key is touched, so every way
// to cancel lies ahead of the change.
Task<void> ImportExportFlow::save_emergency_kit() {
  return with_busy(FlowContext::Other, [this] {
    return flow_then(views_.confirm(FlowQuestion::RegenerateRecoveryKey), &guard_, [this](bool go) -> Task<void> {
      if (!go) return svc::done_task();
      return flow_then(services_.confirm_presence(regenerate_key_question(texts_)), &guard_, [this](bool allowed) {
        if (!allowed) {
          views_.show_toast(authentication_cancelled_toast(texts_));
          return svc::done_task();
        }
        // The place first: a cancel here must leave the old key in force.
        auto chosen = held(services_.save_dialog.choose(std::string(texts_.kit_file_name()),
                                                        {utils::FileTypeGroup{"HTML", {"html"}}}));
        return flow_then(std::move(chosen), &guard_, [this](OptionalPath path) -> Task<void> {
          if (!path) return svc::done_task();
          // The point of no return: after this call the former key is replaced. From here
          // write_kit() must either save the new key or show it.
          return flow_then(services_.info.setup_recovery_key(), &guard_,
                           [this, path = *path](base::SecretString key) { return write_kit(path, key); });
        });
      });
    });
  });
}

// Builds the kit and writes it to the chosen path. Path and key are captured by value because the
// callback may run after the caller's own copies are gone.
Task<void> ImportExportFlow::write_kit(const Path& path, const base::SecretString& key) {
  return services_.build_kit(key).then(&guard_, [this, path, key](Task<base::SecretString>::Result kit) -> Task<void> {
    // A failure to build and a failure to write are collected here, as both need the same answer:
    // the key is shown on screen first. Only then is the original failure returned, whatever
    // became of that dialog, so with_busy() still reports that no kit was saved.
    std::optional<ServiceError> failure;
    if (!kit) {
      failure = kit.error();
    } else if (auto written = base::write_file_atomic(path, kit->view()); !written) {
      failure = ServiceError{written.error().what};
    }
    if (!failure) {
      views_.show_toast({std::string(texts_.kit_saved()), ToastTone::Success});
      return svc::done_task();
    }
    // The old key no longer works: the new one must reach the user.
    return views_.show_recovery_key(key).then(
        &guard_, [failure = *failure](Task<void>::Result) { return Task<void>::failed(failure); });
  });
}

}  // namespace vault_ui::settings
