/*
 * Shows either a locked card or the passkey rows, and swaps one for the other by building the body
 * anew. The choice is made in rebuild, which runs at construction, when the biometric capability
 * changes, and at the start and end of an unlock. Two flags carry the state across rebuilds: busy
 * while a check runs, and unlocked with the latest result. The widgets in the body hold no state
 * of their own that must survive.
 */
#include "vault_ui/vault/detail/passkey_fields.hpp"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/secure_field.hpp"
#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/auth/unlock_controller.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/detail/passkey_rows.hpp"
#include "vault_ui/vault/project_widgets.hpp"

namespace vault_ui::vault::detail {

namespace {

namespace ds = design_system;
namespace svc = app_core::services;

// The biometric glyph at a fixed size.
class LockIcon final : public QWidget {
 public:
  LockIcon(const ds::Scale& scale, QWidget* parent) : QWidget(parent) { setFixedSize(scale.px(28), scale.px(28)); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The colour is looked up at each paint, so a changed theme shows at the next repaint.
    ds::paint_icon(painter, ds::ZelviIcons::fingerprint, QRectF(rect()), ds::to_qcolor(ds::zelvi(this).brand));
  }
};

}  // namespace

PasskeyFields::PasskeyFields(ItemDetailServices services, app_core::models::VaultItemPtr item, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), item_(std::move(item)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  using Value = app_core::state::AsyncValue<svc::BiometricCapability, svc::ServiceError>;
  // The callback uses this object. The subscriptions are the last member declared, so they are
  // destroyed before the services, item and flags that a rebuild reads.
  subscriptions_.push_back(
      services_.scope->listen(auth::biometric_capability_provider, [this](const Value&, const Value&) { rebuild(); }));
  rebuild();
}

// Only a capability known to be available and on locks the block; while it
// loads or after it failed, the details show.
bool PasskeyFields::lock_applies() const {
  // Tested first, so after a successful check a later change of capability does not lock the
  // details again.
  if (unlocked_) return false;
  const auto value = services_.scope->read(auth::biometric_capability_provider);
  const auto* known = value.data();
  return known != nullptr && known->available && known->enabled;
}

void PasskeyFields::rebuild() {
  showing_lock_ = lock_applies();
  // The old button belongs to the body about to be replaced. Clearing the raw pointer here keeps
  // unlock_button() from returning it, and only build_locked sets it again.
  unlock_button_ = nullptr;
  auto* column = replace_body(*this, body_);
  if (showing_lock_) {
    build_locked(*column);
  } else {
    build_details(*column);
  }
  // Qt does not show a child added to an already visible parent by itself, so without this call a
  // rebuilt body would stay hidden.
  body_->show();
}

void PasskeyFields::build_locked(QVBoxLayout& column) {
  const auto& colors = ds::zelvi(this);
  const auto& scale = services_.scale;
  const auto texts = passkey_lock_texts(*services_.table, services_.scope->read(auth::biometric_method_provider));
  column.setContentsMargins(scale.px(16), scale.px(16), scale.px(16), scale.px(16));
  column.setSpacing(scale.px(8));
  column.addWidget(new LockIcon(scale, body_), 0, Qt::AlignHCenter);
  auto* title = styled_label(project_qtext(texts.title), ds::ZelviText::card_title(colors), scale, body_);
  title->setAlignment(Qt::AlignHCenter);
  column.addWidget(title);
  auto* line = styled_label(project_qtext(texts.line), ds::ZelviText::row_subtitle(colors), scale, body_, true);
  line->setAlignment(Qt::AlignHCenter);
  column.addWidget(line);
  ds::ZelviButtonOptions options;
  // The label and the disabled state follow the busy flag, so a capability change during a check
  // rebuilds the same waiting card rather than a button that can be pressed.
  options.label = project_qtext(busy_ ? texts.verifying : texts.button);
  options.on_pressed = [this] { unlock(); };
  options.variant = ds::ZelviButtonVariant::secondary;
  options.icon = ds::ZelviIcons::fingerprint;
  options.disabled = busy_;
  unlock_button_ = new ds::ZelviButton(std::move(options), scale, body_);
  unlock_button_->setObjectName(QStringLiteral("passkey_unlock"));
  column.addWidget(unlock_button_, 0, Qt::AlignHCenter);
}

void PasskeyFields::build_details(QVBoxLayout& column) {
  for (const auto& row : passkey_rows(*services_.table, *item_)) {
    ds::SecureFieldOptions options;
    options.label = project_qtext(row.label);
    options.value = row.value;
    options.mask = row.mask;
    options.monospace = row.monospace;
    // A row without a copy label gets neither the copy control nor a handler.
    options.copyable = row.copy_label.has_value();
    options.strings = secure_field_strings(*services_.table);
    if (row.copy_label) {
      // The handler captures copies of what it needs and a guarded pointer instead of this, so it
      // can tell when the block is gone and then does nothing.
      options.on_copy = [services = services_, view = QPointer<QObject>(this), label = *row.copy_label,
                         id = item_->id](const base::SecretString& value) {
        if (view.isNull()) return;
        utils::copy_sensitive_with_toast({view.data(), services.table, services.toasts, services.scope}, label, value,
                                         id);
      };
    }
    auto* field = new ds::SecureField(std::move(options), services_.scale, body_);
    field->setObjectName(project_qtext(row.key));
    column.addWidget(field);
  }
}

// Starts one biometric check; a call while one is running is ignored. A press comes from the very
// button whose body the rebuild below replaces, so nothing here may rely on that button
// afterwards.
void PasskeyFields::unlock() {
  if (busy_) return;
  // Set before the rebuild, which reads it to show the waiting card.
  busy_ = true;
  rebuild();
  const auto texts = passkey_lock_texts(*services_.table, services_.scope->read(auth::biometric_method_provider));
  auth::require_biometric_confirm(*services_.scope, texts.reason)
      .then(this, [this, cancelled = texts.cancelled](svc::Task<bool>::Result confirmed) {
        busy_ = false;
        // Only a result that arrived and is true unlocks. A failed check and a refused one are
        // treated alike: the cancelled text is shown and the card returns with its button enabled.
        unlocked_ = confirmed && *confirmed;
        if (!unlocked_ && services_.toasts != nullptr) services_.toasts->show(cancelled);
        rebuild();
      });
}

}  // namespace vault_ui::vault::detail
