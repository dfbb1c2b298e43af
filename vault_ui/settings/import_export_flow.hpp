// The flows of the import and export page, apart from its widgets: one
// flow at a time (the busy flag), the progress dialog's life, the toasts
// and dialogs that end each flow, and the order of the questions. The page
// implements ImportExportViews; tests put fakes in.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "app_core/services/account_tools.hpp"
#include "app_core/services/auto_lock_service.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"
#include "app_core/time/timers.hpp"
#include "base/secret.hpp"
#include "base/time.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/settings/import_export_rules.hpp"
#include "vault_ui/utils/save_file.hpp"

namespace vault_ui::settings {

struct KeePassUnlock {
  base::SecretString password;
  std::optional<std::filesystem::path> key_file;
};

// The yes-or-no questions a flow asks before it starts.
enum class FlowQuestion { BitwardenSteps, LastPassSteps, BrowserGuide, PlainCsvRisk, RegenerateRecoveryKey };

enum class OnePasswordFormat { Pux, Pif };

class ImportExportViews {
 public:
  template <class T>
  using Task = app_core::services::Task<T>;
  using Path = std::filesystem::path;

  virtual ~ImportExportViews() = default;
  virtual void busy_changed(bool busy) = 0;
  virtual void open_progress(const std::string& label) = 0;
  // How far the import has come, shown in the open progress dialog.
  virtual void show_progress(const app_core::services::ImportProgress& progress) = 0;
  // Closes the progress dialog when it is still open.
  virtual void close_progress() = 0;
  virtual void show_toast(const FlowToast& toast) = 0;
  virtual Task<void> show_details(const std::string& title, const DetailsCut& cut) = 0;
  virtual Task<void> show_notice(const std::string& title, const std::string& body) = 0;
  virtual Task<bool> confirm(FlowQuestion question) = 0;
  virtual Task<std::optional<OnePasswordFormat>> choose_one_password_format() = 0;
  virtual Task<std::optional<base::SecretString>> ask_import_password() = 0;
  virtual Task<std::optional<base::SecretString>> ask_export_password() = 0;
  // With `earlier`, the dialog opens again with what was typed and picked,
  // and says the password or the key file is wrong.
  virtual Task<std::optional<KeePassUnlock>> ask_keepass_unlock(
      const std::optional<KeePassUnlock>& earlier = std::nullopt) = 0;
  // No group: any file.
  virtual Task<std::optional<Path>> pick_file(const std::optional<utils::FileTypeGroup>& group) = 0;
  virtual Task<std::optional<Path>> pick_folder() = 0;
  virtual Task<std::optional<Path>> pick_save(const std::string& suggested_name, const utils::FileTypeGroup& group) = 0;
  // The new recovery key when its kit could not be written, until closed.
  virtual Task<void> show_recovery_key(const base::SecretString& key) = 0;
};

struct ImportExportServices {
  template <class T>
  using Task = app_core::services::Task<T>;

  ImportExportServices(app_core::services::VaultService& vault_service,
                       app_core::services::ImportService& import_service,
                       app_core::services::VaultInfoService& info_service, app_core::services::AutoLockService* lock,
                       utils::SaveDialog& dialog, const base::Clock& time)
      : vault(vault_service),
        importer(import_service),
        info(info_service),
        auto_lock(lock),
        save_dialog(dialog),
        clock(time) {}

  app_core::services::VaultService& vault;
  app_core::services::ImportService& importer;
  app_core::services::VaultInfoService& info;
  app_core::services::AutoLockService* auto_lock;
  utils::SaveDialog& save_dialog;
  const base::Clock& clock;
  // With them, the progress dialog asks the importer how far it has come.
  app_core::time::TimerScheduler* timers = nullptr;
  // True when the action may go on (a presence check where one exists).
  std::function<Task<bool>(const std::string& reason)> confirm_presence{};
  // The emergency kit's HTML for a new recovery key.
  std::function<Task<base::SecretString>(const base::SecretString& key)> build_kit{};
  std::function<Task<void>()> open_shared_item{};
  std::function<void()> open_batch_change_kind{};
  std::function<void()> ask_enjoy{};
  // After an import or restore wrote items: what follows a change of the
  // items (the security rescan and the automatic sync).
  std::function<void()> after_write{};
};

// A presence check before exports: the biometric prompt when biometric
// unlock is on, else still the platform authenticator's check when it has
// one; nothing to ask without an authenticator.
app_core::services::Task<bool> confirm_presence(app_core::state::Scope& scope, const std::string& reason);

class ImportExportFlow {
 public:
  template <class T>
  using Task = app_core::services::Task<T>;

  ImportExportFlow(const app_core::l10n::AppLocalizations& texts, ImportExportServices services,
                   ImportExportViews& views);

  bool busy() const noexcept { return busy_; }

  Task<void> import_obvault();
  Task<void> pick_one_password_format();
  Task<void> import_1pux();
  Task<void> import_1pif();
  Task<void> import_bitwarden_guided();
  Task<void> import_kdbx();
  Task<void> import_last_pass_guided();
  // A Credential Exchange export (JSON) from another password manager.
  Task<void> import_cxf();
  Task<void> import_browser_csv();
  Task<void> open_shared_item();
  void change_kinds_in_bulk();
  Task<void> export_obvault();
  Task<void> export_plain_csv();
  Task<void> save_emergency_kit();

 private:
  using Path = std::filesystem::path;

  Task<void> with_busy(FlowContext context, std::function<Task<void>()> action);
  void report_failure(FlowContext context, const app_core::services::ServiceError& failure);
  Task<void> guarded_write(FlowContext context, std::function<Task<void>()> action);
  void open_progress(const std::string& label);
  void close_progress();
  // Asks the importer how far it has come, unless an answer is still awaited.
  void poll_progress();
  Task<void> toast_result(std::string_view label, const app_core::services::ImportOutcome& outcome);
  // Asks for the database's key and imports; a wrong one asks again.
  Task<void> unlock_and_import_kdbx(Path database, std::optional<KeePassUnlock> earlier);
  // The notice that an earlier import or restore a stop cut short was taken back.
  Task<void> show_taken_back(std::int64_t items);
  template <class T>
  Task<T> held(Task<T> dialog);
  Task<std::optional<Path>> pick_file(const std::optional<utils::FileTypeGroup>& group);
  Task<void> import_text_file(const utils::FileTypeGroup& group, const std::string& label,
                              std::function<Task<app_core::services::ImportOutcome>(const base::SecretString&)> run);
  Task<void> write_kit(const Path& path, const base::SecretString& key);
  void set_busy(bool busy);

  const app_core::l10n::AppLocalizations& texts_;
  ImportExportServices services_;
  ImportExportViews& views_;
  bool busy_ = false;
  bool progress_open_ = false;
  std::optional<app_core::time::Timer> progress_poll_;
  bool progress_asked_ = false;
  // Callbacks after an await run only while this flow (and its page) lives.
  QObject guard_;
};

}  // namespace vault_ui::settings
