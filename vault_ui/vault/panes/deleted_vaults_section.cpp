/*
 * Shows the deleted vaults as rows and connects each row's buttons to the restore and purge flows.
 * The section listens to the deleted-vaults provider and builds its body anew on each event; a
 * flow that succeeds invalidates that provider, which is how a finished row leaves the list. Each
 * flow reaches its row through a RowHost, which watches the row without owning it. Rows and hosts
 * refer to the section's one copy of the parts, so they may use it only while the section lives.
 */
#include "vault_ui/vault/panes/deleted_vaults_section.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "design_system/icons/tile_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/painting.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_toast.hpp"
#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/l10n/labels.hpp"

namespace vault_ui::vault::panes {

namespace ds = design_system;
namespace svc = app_core::services;
using ds::ZelviIcons;
using svc::Task;

namespace {

constexpr double row_gap = 8;

// The row as the flows see it; a closed row ends them quietly.
class RowHost final : public DeletedVaultRowHost {
 public:
  RowHost(DeletedVaultRow* row, const DeletedVaultsParts& parts) : row_(row), parts_(parts) {}
  // The QPointer becomes null when the row is destroyed. A row hidden by rebuild() and waiting for
  // deleteLater therefore still counts as mounted and can toast.
  bool mounted() const override { return !row_.isNull(); }
  void set_busy(bool busy) override {
    if (row_) row_->set_busy(busy);
  }
  Task<std::optional<bool>> confirm(PurgeQuestion question) override {
    ds::ConfirmOptions options;
    options.title = QString::fromStdString(question.title);
    options.message = QString::fromStdString(question.message);
    options.confirm_label = QString::fromStdString(question.confirm_label);
    options.cancel_label = QString::fromStdString(question.cancel_label);
    options.danger_confirm = true;
    options.tone = ds::HintToneSeed::danger;
    options.icon = ZelviIcons::trash;
    // The row can be dereferenced here: the purge flow calls confirm straight from the row's own
    // purge(), before any wait.
    auto asked = parts_.confirm ? parts_.confirm(std::move(options))
                                : ds::ConfirmDialog::show(*row_, std::move(options), parts_.pane.scale);
    // Bridges the dialog's future to the task type the flow expects. A failed dialog completes the
    // promise with none, which the purge flow takes as a refusal.
    app_core::async::Promise<std::optional<bool>, svc::ServiceError> answer;
    asked.then(nullptr, [answer](ds::ConfirmFuture::Result result) mutable {
      answer.complete(result ? *result : std::optional<bool>());
    });
    return answer.future();
  }
  Task<bool> verify(const std::string& reason) override {
    if (parts_.verify) return parts_.verify(reason);
    return auth::require_biometric_confirm(*parts_.pane.scope, reason);
  }
  void toast(const std::string& message, ZelviIcons icon, bool danger) override {
    // The toast manager goes first. The plain toasts object gets the message alone, without icon
    // or tone, and with neither of them the message is dropped.
    if (auto* manager = parts_.pane.toast_manager) {
      ds::ToastOptions options;
      options.icon = icon;
      if (danger) options.tone = ds::ToastTone::danger;
      manager->show(QString::fromStdString(message), options);
    } else if (parts_.pane.toasts) {
      parts_.pane.toasts->show(message);
    }
  }
  void error(const std::string& message) override {
    if (auto* manager = parts_.pane.toast_manager)
      manager->error(QString::fromStdString(message));
    else if (parts_.pane.toasts)
      parts_.pane.toasts->show_error(message);
  }

 private:
  QPointer<DeletedVaultRow> row_;
  const DeletedVaultsParts& parts_;
};

}  // namespace

DeletedVaultRow::DeletedVaultRow(const DeletedVaultsParts& parts, svc::DeletedVaultEntry entry, QWidget* parent)
    : QWidget(parent), parts_(parts), entry_(std::move(entry)) {
  setObjectName("deleted_vault_row");
  const auto& scale = parts_.pane.scale;
  const auto& table = *parts_.pane.table;
  const auto& colors = ds::zelvi(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(scale.px(10));
  row->addWidget(new PaneIconTile(ZelviIcons::shield, 30, 16, false, scale, this));
  auto* column = new QVBoxLayout;
  column->setSpacing(scale.px(1));
  QLabel* name = ds::plain_label(QString::fromStdString(l10n::vault_name_label(table, entry_.name)),
                                 ds::ZelviText::row_title(colors), scale, this, false);
  // Zero minimum width and the Ignored policy let a long vault name shrink below its text width,
  // so it can't push the buttons out of a narrow row.
  name->setMinimumWidth(0);
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  column->addWidget(name);
  // The details may wrap only between their two parts.
  QString details = QString::fromStdString(deleted_vault_details(table, entry_));
  // With "3 items · May 2" all four spaces first become no-break spaces, then the next line turns
  // the two around the dot back into plain ones. The line may break beside the dot, while "3
  // items" and "May 2" stay whole. The order matters, since the second replacement looks for
  // no-break spaces.
  details.replace(' ', QChar(0x00A0));
  details.replace(QString(QChar(0x00A0)) + QChar(0x00B7) + QChar(0x00A0), QStringLiteral(" · "));
  column->addWidget(ds::plain_label(details, ds::ZelviText::row_subtitle(colors), scale, this));
  row->addLayout(column, 1);
  ds::ZelviButtonOptions restore;
  restore.label = pane_text(table.deleted_vault_restore());
  restore.variant = ds::ZelviButtonVariant::ghost;
  restore.size = ds::ZelviButtonSize::sm;
  restore.on_pressed = [this] { this->restore(); };
  restore_ = new ds::ZelviButton(restore, scale, this);
  row->addWidget(restore_);
  purge_ = new ds::ZelviIconButton(
      {ZelviIcons::trash, [this] { purge(); }, pane_text(table.deleted_vault_delete()), 26, false, true}, scale, this);
  purge_->setAccessibleName(pane_text(table.deleted_vault_delete()));
  row->addWidget(purge_);
}

// Each flow gets its own host and its own copy of the entry, so it can still finish after the row
// is deleted.
DeletedVaultRowFlow DeletedVaultRow::flow() {
  return {parts_.pane.scope, std::make_shared<RowHost>(this, parts_), parts_.pane.table, entry_};
}

// The returned task is dropped here; the flow reports its outcome through the host.
void DeletedVaultRow::restore() { restore_deleted_vault(flow()); }

void DeletedVaultRow::purge() { purge_deleted_vault(flow()); }

// Reads the restore button's options back and changes only the disabled flag, so label and handler
// stay as constructed. Both buttons are locked together, which keeps a purge from starting while a
// restore runs.
void DeletedVaultRow::set_busy(bool busy) {
  auto options = restore_->options();
  options.disabled = busy;
  restore_->set_options(options);
  purge_->setEnabled(!busy);
}

DeletedVaultsSection::DeletedVaultsSection(DeletedVaultsParts parts, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)) {
  setObjectName("deleted_vaults_section");
  auto* layout = new QVBoxLayout(this);
  const auto& scale = parts_.pane.scale;
  layout->setContentsMargins(
      scale.margins(parts_.inset.left(), parts_.inset.top(), parts_.inset.right(), parts_.inset.bottom()));
  using Deleted = app_core::state::AsyncValue<std::vector<svc::DeletedVaultEntry>, svc::ServiceError>;
  // The subscription is the last member declared and so the first destroyed: the callback is
  // released before the parts and rows it works on.
  subscription_ =
      parts_.pane.scope->listen(svc::deleted_vaults_provider, [this](const Deleted&, const Deleted&) { rebuild(); });
  rebuild();
}

void DeletedVaultsSection::rebuild() {
  const auto deleted = parts_.pane.scope->read(svc::deleted_vaults_provider);
  // Rows go after the event, so a row's flow still finishes (and toasts) first.
  if (body_) {
    // Until the event loop deletes it, the old body stays in the layout; hidden, it takes no space
    // beside the new one.
    body_->hide();
    body_->deleteLater();
  }
  body_ = nullptr;
  // Cleared at once, so rows() doesn't hand out rows that wait for deletion.
  rows_.clear();
  const bool shown = deleted.data() && !deleted.data()->empty();
  show_when_placed(*this, shown);
  if (!shown) return;
  const auto& scale = parts_.pane.scale;
  body_ = new QWidget(this);
  auto* column = new QVBoxLayout(body_);
  // The bottom margin equals the spacing between rows, and as part of the body it vanishes
  // together with them.
  column->setContentsMargins(0, 0, 0, scale.px(row_gap));
  column->setSpacing(scale.px(row_gap));
  column->addWidget(ds::plain_label(pane_text(parts_.pane.table->deleted_vaults_heading()),
                                    ds::ZelviText::section(ds::zelvi(this)), scale, body_, false));
  for (const auto& entry : *deleted.data()) {
    // Pass the member here, not a local copy: the row keeps a reference to it.
    auto* row = new DeletedVaultRow(parts_, entry, body_);
    column->addWidget(row);
    rows_.push_back(row);
  }
  layout()->addWidget(body_);
}

}  // namespace vault_ui::vault::panes
