/*
 * Shows a button that opens the site's change-password page and blocks repeat presses meanwhile.
 * press() sets the busy state, starts the asynchronous open, and on completion sets the button
 * ready and passes an error to the caller.
 */
#include "vault_ui/utils/change_password_button.hpp"

#include <QHBoxLayout>
#include <QPointer>

namespace vault_ui::utils {

ChangePasswordButton::ChangePasswordButton(app_core::models::VaultItemPtr item,
                                           const app_core::l10n::AppLocalizations& table, ChangePasswordProber& prober,
                                           UrlLauncher& launcher,
                                           std::function<void(const app_core::services::ServiceError&)> on_error,
                                           QWidget* parent)
    : QWidget(parent),
      item_(std::move(item)),
      table_(table),
      prober_(prober),
      launcher_(launcher),
      on_error_(std::move(on_error)) {
  setObjectName(QStringLiteral("change_password_button"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  button_ = new design_system::ZelviButton({}, design_system::Scale(), this);
  row->addWidget(button_, 0, Qt::AlignLeft);
  row->addStretch(1);
  // The button was created with empty options; this call gives it its label, icon and handler.
  set_busy(false);
}

// Replaces the whole option set, so the press handler has to be given again each time.
void ChangePasswordButton::set_busy(bool busy) {
  busy_ = busy;
  design_system::ZelviButtonOptions options;
  options.label = QString::fromUtf8(busy ? table_.change_password_opening() : table_.change_password_button());
  options.variant = design_system::ZelviButtonVariant::secondary;
  options.size = design_system::ZelviButtonSize::sm;
  options.icon = design_system::ZelviIcons::external;
  options.disabled = busy;
  options.on_pressed = [this] { press(); };
  button_->set_options(std::move(options));
}

void ChangePasswordButton::press() {
  // The list must not be empty, as front() is taken below.
  if (busy_ || !item_ || item_->urls.empty()) return;
  set_busy(true);
  QPointer<ChangePasswordButton> self(this);
  open_change_password_page(item_->urls.front(), prober_, launcher_)
      .then(nullptr, [self](app_core::services::Task<void>::Result result) {
        // The page may have been closed while the probe ran.
        if (!self) return;
        self->set_busy(false);
        if (!result && self->on_error_) self->on_error_(result.error());
      });
}

}  // namespace vault_ui::utils
