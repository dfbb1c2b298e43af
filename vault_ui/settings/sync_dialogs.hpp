// The sync page's small views: the conflict dialog (one row per item in a
// list view, painted by a delegate so a long list stays cheap), the
// progress bar that polls the running sync, and the adopt-vault flow's
// password and done dialogs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

#include "app_core/services/sync_service.hpp"
#include "design_system/animation.hpp"
#include "vault_ui/settings/settings_dialogs.hpp"
#include "vault_ui/settings/sync_conflict_model.hpp"
#include "vault_ui/settings/sync_progress_model.hpp"

namespace vault_ui::settings {

inline constexpr int conflict_dialog_max_width = 460;
inline constexpr int adopt_dialog_max_width = 420;

// The conflicts as list rows; a tap on a row's pill changes its decision.
class SyncConflictListModel final : public QAbstractListModel {
 public:
  SyncConflictListModel(SyncConflictModel& decisions, QObject* parent);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  void choose(int row, std::string_view decision);
  void keep_all(std::string_view decision);
  const SyncConflictModel& decisions() const noexcept { return decisions_; }

 private:
  SyncConflictModel& decisions_;
};

// Paints a conflict row: the item line, the local and remote lines, each
// with its pill, on a bordered card.
class SyncConflictDelegate final : public QStyledItemDelegate {
 public:
  using FormatTime = std::function<std::string(const QDateTime&)>;
  SyncConflictDelegate(const app_core::l10n::AppLocalizations& texts, const design_system::Scale& scale,
                       FormatTime format, QObject* parent);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  // Where a row's pill sits in the row's box (true: the local one).
  QRect pill_rect(const QRect& row, bool local) const;

 private:
  const app_core::l10n::AppLocalizations& texts_;
  design_system::Scale scale_;
  FormatTime format_;
};

class SyncConflictDialog final : public QWidget {
 public:
  using Done = std::function<void(std::optional<app_core::services::SyncDecisions>)>;
  SyncConflictDialog(DialogFrame& frame, const DialogContext& context,
                     std::vector<app_core::services::PendingConflict> conflicts,
                     SyncConflictDelegate::FormatTime format, Done done);

  QListView& list() const noexcept { return *list_; }
  SyncConflictListModel& rows() const noexcept { return *rows_; }
  void keep_all(std::string_view decision) { rows_->keep_all(decision); }
  void apply();
  void cancel();

 private:
  void answer(std::optional<app_core::services::SyncDecisions> decisions);

  DialogFrame& frame_;
  SyncConflictModel decisions_;
  SyncConflictListModel* rows_ = nullptr;
  QListView* list_ = nullptr;
  Done done_;
  bool answered_ = false;
};

// Not dismissed by a tap outside; completes with the decisions on "Apply &
// sync", with none on "Cancel".
app_core::async::Future<std::optional<app_core::services::SyncDecisions>, app_core::services::ServiceError>
show_sync_conflict_dialog(const DialogContext& context, std::vector<app_core::services::PendingConflict> conflicts);

// "Connecting…", "5 of 20 items synced 25%", "Almost done…" over an 8 px
// bar; polls every 200 ms while shown.
class SyncProgressBar final : public QWidget {
 public:
  using Poll = std::function<app_core::services::Task<app_core::services::SyncProgress>()>;
  SyncProgressBar(Poll poll, const app_core::l10n::AppLocalizations& texts, const design_system::Scale& scale,
                  QWidget* parent = nullptr);

  static constexpr std::chrono::milliseconds poll_period{200};
  void poll_once();
  const SyncProgressModel& model() const noexcept { return model_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Poll poll_;
  const app_core::l10n::AppLocalizations& texts_;
  design_system::Scale scale_;
  SyncProgressModel model_;
  QTimer timer_;
  design_system::AnimatedValue shown_fraction_;
  std::uint64_t sweep_ = 0;  // the indeterminate bar's phase
};

// The adopt and rejoin password dialog, then the done dialog.
struct AdoptFlowParts {
  std::function<app_core::services::Task<app_core::services::AdoptVaultResult>(const base::SecretString&)> submit;
  std::function<void(bool)> set_adopting;                  // adoptingVaultProvider
  std::function<app_core::services::Task<void>()> reload;  // vault refresh and provider invalidation
  std::string biometric_name;
};

class AdoptVaultDialog final : public QWidget {
 public:
  using Done = std::function<void(std::optional<app_core::services::AdoptVaultResult>)>;
  AdoptVaultDialog(DialogFrame& frame, const DialogContext& context, bool rejoin, AdoptFlowParts parts, Done done);

  design_system::ZelviInput* password_field() const noexcept { return password_; }
  design_system::ZelviButton* submit_button() const noexcept { return submit_; }
  design_system::ZelviButton* cancel_button() const noexcept { return cancel_; }
  void submit();
  void cancel();
  bool busy() const noexcept { return busy_; }
  const std::optional<std::string>& error() const noexcept { return error_; }

 private:
  void refresh();
  void answer(std::optional<app_core::services::AdoptVaultResult> result);

  DialogFrame& frame_;
  DialogContext context_;
  bool rejoin_;
  AdoptFlowParts parts_;
  Done done_;
  design_system::ZelviInput* password_ = nullptr;
  design_system::ZelviButton* submit_ = nullptr;
  design_system::ZelviButton* cancel_ = nullptr;
  bool busy_ = false;
  bool answered_ = false;
  std::optional<std::string> error_;
};

// True when the vault was adopted or rejoined, false when cancelled.
app_core::services::Task<bool> show_adopt_vault_flow(const DialogContext& context, bool rejoin, AdoptFlowParts parts);
// The done dialog alone (the flow shows it after a success).
void show_adopt_done_dialog(const DialogContext& context, bool rejoin,
                            const app_core::services::AdoptVaultResult& result, const std::string& biometric_name);

}  // namespace vault_ui::settings
