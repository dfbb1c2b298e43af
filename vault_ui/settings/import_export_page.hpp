// The import and export page: rows that each start one flow, the hint card
// above the exports, and the dialogs the flows ask through. All rules and
// the order of questions live in ImportExportFlow; this only presents them.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "app_core/state/scope.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/settings/import_export_flow.hpp"
#include "vault_ui/utils/item_actions.hpp"

class QLabel;

namespace app_core::services {
class ClipboardSecurityService;
}  // namespace app_core::services

namespace vault_ui::settings {

class DialogFrame;

// Open-file and folder dialogs; tests put their own in.
class FilePicker {
 public:
  using Path = std::optional<std::filesystem::path>;
  virtual ~FilePicker() = default;
  // No group: any file.
  virtual app_core::services::Task<Path> open_file(QWidget* parent,
                                                   const std::optional<utils::FileTypeGroup>& group) = 0;
  virtual app_core::services::Task<Path> choose_folder(QWidget* parent) = 0;
};

// QFileDialog, opened once the event loop turns (the auto-lock hold is up by then).
class QtFilePicker final : public FilePicker {
 public:
  app_core::services::Task<Path> open_file(QWidget* parent, const std::optional<utils::FileTypeGroup>& group) override;
  app_core::services::Task<Path> choose_folder(QWidget* parent) override;
};

extern const app_core::state::ServiceProvider<FilePicker> file_picker_provider;

struct ImportExportPageParts {
  app_core::state::Scope* scope = nullptr;
  utils::ToastPresenter* toasts = nullptr;
  design_system::Scale scale{};
  // The shared-item dialog of the vault home, given the page as its host.
  std::function<app_core::services::Task<void>(QWidget& host)> open_shared_item;
};

// One row: title, subtitle under it, a chevron; half opacity and no
// reaction while it has no action.
class ImportActionRow final : public QWidget {
 public:
  ImportActionRow(const std::string& title, const std::string& subtitle, const design_system::Scale& scale,
                  QWidget* parent);
  void set_action(std::function<void()> action);
  bool has_action() const noexcept { return static_cast<bool>(action_); }
  QString title() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> action_;
  design_system::Scale scale_;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
};

class ImportExportPage final : public QWidget, public ImportExportViews {
 public:
  explicit ImportExportPage(ImportExportPageParts parts, QWidget* parent = nullptr);
  ~ImportExportPage() override;

  ImportExportFlow& flow() noexcept { return *flow_; }
  const std::vector<ImportActionRow*>& rows() const noexcept { return rows_; }
  // The open dialog on top of the page, if any (tests answer it).
  DialogFrame* open_dialog() const;

  void busy_changed(bool busy) override;
  void open_progress(const std::string& label) override;
  void show_progress(const app_core::services::ImportProgress& progress) override;
  void close_progress() override;
  void show_toast(const FlowToast& toast) override;
  Task<void> show_details(const std::string& title, const DetailsCut& cut) override;
  Task<void> show_notice(const std::string& title, const std::string& body) override;
  Task<bool> confirm(FlowQuestion question) override;
  Task<std::optional<OnePasswordFormat>> choose_one_password_format() override;
  Task<std::optional<base::SecretString>> ask_import_password() override;
  Task<std::optional<base::SecretString>> ask_export_password() override;
  Task<std::optional<KeePassUnlock>> ask_keepass_unlock(
      const std::optional<KeePassUnlock>& earlier = std::nullopt) override;
  Task<std::optional<Path>> pick_file(const std::optional<utils::FileTypeGroup>& group) override;
  Task<std::optional<Path>> pick_folder() override;
  Task<std::optional<Path>> pick_save(const std::string& suggested_name, const utils::FileTypeGroup& group) override;
  Task<void> show_recovery_key(const base::SecretString& key) override;

 private:
  void build_rows();
  void bind_actions();
  QWidget& host();

  ImportExportPageParts parts_;
  const app_core::l10n::AppLocalizations* texts_ = nullptr;
  std::shared_ptr<app_core::services::VaultService> vault_;
  std::shared_ptr<app_core::services::ImportService> importer_;
  std::shared_ptr<app_core::services::VaultInfoService> info_;
  std::shared_ptr<app_core::services::AutoLockService> auto_lock_;
  std::shared_ptr<utils::SaveDialog> save_dialog_;
  std::shared_ptr<FilePicker> files_;
  std::shared_ptr<app_core::services::ClipboardSecurityService> clipboard_;
  std::optional<ImportExportFlow> flow_;
  std::vector<ImportActionRow*> rows_;
  std::vector<std::function<void()>> actions_;
  QPointer<DialogFrame> progress_;
  QPointer<QLabel> progress_count_;  // in the progress dialog, once the importer counts
  std::unique_ptr<app_core::time::TimerScheduler> timers_ = app_core::time::make_system_timers();
};

// The page under the sub-page frame, for the route "/settings/import-export".
QWidget* make_import_export_page(ImportExportPageParts parts);

}  // namespace vault_ui::settings
