/*
 * Builds and paints the locked quick-access card and drives unlocking from it, by master password
 * or by biometrics. The constructor creates the widgets and listens to the scope's providers;
 * changes there and in the view's own fields reach the screen through refresh(). Both ways of
 * unlocking share unlocking_, so one attempt runs at a time, and both take a mark from the auth
 * service before starting, so a lock asked during the wait wins over a late success. An unlock
 * that stands ends in unlocked_here(). Asynchronous callbacks hold a QPointer, because the view
 * may be destroyed while they wait.
 */
#include "vault_ui/vault/quick_access_locked_view.hpp"

#include <utility>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/biometric_service.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/remote_approval.hpp"
#include "app_core/state/collaborator.hpp"
#include "base/secret.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/button_style.hpp"
#include "design_system/widgets/painting.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/text_controller.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/auth/unlock_controller.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/utils/friendly_error.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/quick_access_locked.hpp"
#include "vault_ui/vault/quick_access_model.hpp"
#include "vault_ui/vault/remote_grant_banner.hpp"

namespace vault_ui::vault::quick_access {

namespace ds = design_system;
namespace services = app_core::services;

namespace {

QString locked_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The status and request texts take the panel's language as a flag.
bool in_chinese(const app_core::l10n::AppLocalizations& texts) noexcept {
  return texts.language() == app_core::l10n::Language::Zh;
}

// A white ring of `side` pixels, three quarters drawn: the busy mark.
void paint_unlock_ring(QPainter& painter, const QRectF& box, const QColor& color) {
  QPen pen(color, 2);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The arc
  // therefore starts at twelve (90°) and runs 270° clockwise to nine. The inset of 1 is half the
  // pen width and keeps the stroke inside the box.
  painter.drawArc(box.adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
}

}  // namespace

// The square accent button at the end of the password field.
class QaUnlockButton final : public QAbstractButton {
 public:
  QaUnlockButton(const ds::Scale& scale, QWidget* parent) : QAbstractButton(parent), scale_(scale) {
    setObjectName(QStringLiteral("qa_unlock_button"));
    setFixedSize(scale_.size(unlock_button_size, unlock_button_size));
    setCursor(Qt::PointingHandCursor);
    // Without a focus policy a click here leaves the keyboard focus in the password field.
    setFocusPolicy(Qt::NoFocus);
  }
  void set_busy(bool busy) {
    busy_ = busy;
    // A disabled button emits no clicks, so a second press during an attempt does nothing.
    setEnabled(!busy);
    update();
  }
  bool busy() const noexcept { return busy_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& c = ds::zelvi(this);
    ds::fill_rounded(painter, rect(), scale_.exact(unlock_button_radius), c.brand);
    const QPointF centre = QRectF(rect()).center();
    if (busy_) {
      const double side = scale_.exact(14);
      paint_unlock_ring(painter, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), Qt::white);
      return;
    }
    const double glyph = scale_.exact(16);
    ds::paint_icon(painter, ds::ZelviIcons::lock, QRectF(centre.x() - glyph / 2, centre.y() - glyph / 2, glyph, glyph),
                   Qt::white);
  }

 private:
  ds::Scale scale_;
  bool busy_ = false;
};

// The round fingerprint button.
class QaFingerprintButton final : public QAbstractButton {
 public:
  QaFingerprintButton(const ds::Scale& scale, QWidget* parent) : QAbstractButton(parent), scale_(scale) {
    setObjectName(QStringLiteral("qa_fingerprint_button"));
    setFixedSize(scale_.size(fingerprint_button_size, fingerprint_button_size));
    setCursor(Qt::PointingHandCursor);
    // Hover tracking repaints the button as the pointer enters and leaves; the fill chosen with
    // underMouse() would otherwise go stale.
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& c = ds::zelvi(this);
    if (!isEnabled()) painter.setOpacity(0.5);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(ds::to_qcolor(c.border), 1));
    painter.setBrush(ds::to_qcolor(underMouse() ? c.hover : c.surface));
    painter.drawEllipse(box);
    const double glyph = scale_.exact(22);
    const QPointF centre = box.center();
    ds::paint_icon(painter, ds::ZelviIcons::fingerprint,
                   QRectF(centre.x() - glyph / 2, centre.y() - glyph / 2, glyph, glyph), ds::to_qcolor(c.brand));
  }

 private:
  ds::Scale scale_;
};

QaLockedView::QaLockedView(app_core::state::Scope& scope, app_core::time::TimerScheduler& timers,
                           const app_core::l10n::AppLocalizations& texts, QaLockedDeps deps, const ds::Scale& scale,
                           QWidget* parent)
    : QWidget(parent),
      scope_(scope),
      auth_(app_core::state::collaborator(scope, services::auth_service_provider)),
      biometric_(app_core::state::collaborator(scope, services::biometric_service_provider)),
      timers_(timers),
      texts_(texts),
      deps_(std::move(deps)),
      scale_(scale) {
  setObjectName(QStringLiteral("quick_access_locked"));
  setAttribute(Qt::WA_TranslucentBackground);
  // The widget is wider than the card by the shadow's margin on both sides; card_rect() takes the
  // same margin off again.
  setFixedWidth(scale_.px(locked_card_width + 2 * locked_shadow_margin));
  const auto& c = ds::zelvi(parent != nullptr ? parent : this);

  auto* column = new QVBoxLayout(this);
  const double inset = locked_shadow_margin;
  column->setContentsMargins(scale_.px(inset + 32), scale_.px(inset + 28), scale_.px(inset + 32),
                             scale_.px(inset + 28));
  column->setSpacing(scale_.px(12));

  auto* logo = new auth::OrbalenLogo(locked_logo_size, scale_, this);
  logo->setObjectName(QStringLiteral("qa_locked_logo"));
  column->addWidget(logo, 0, Qt::AlignHCenter);
  auto name_style = ds::ZelviText::card_title(c);
  name_style.size = 17;
  auto* name = ds::plain_label(locked_text(texts_.qa_locked_app_name()), name_style, scale_, this, false);
  name->setAlignment(Qt::AlignCenter);
  column->addWidget(name);

  grant_line_ = new ActiveGrantLine(scope_, timers_, texts_, scale_, this);
  column->addWidget(grant_line_);

  wake_row_ = new QWidget(this);
  wake_row_->setObjectName(QStringLiteral("qa_wake_row"));
  wake_row_->setAutoFillBackground(true);
  QPalette wake_palette = wake_row_->palette();
  wake_palette.setColor(QPalette::Window, ds::to_qcolor(c.brand_soft));
  wake_row_->setPalette(wake_palette);
  auto* wake_column = new QVBoxLayout(wake_row_);
  wake_column->setContentsMargins(scale_.px(12), scale_.px(8), scale_.px(12), scale_.px(8));
  wake_column->setSpacing(scale_.px(4));
  auto* wake_line = new QHBoxLayout();
  wake_line->setSpacing(scale_.px(8));
  wake_line->addWidget(new ds::ZelviIcon(ds::ZelviIcons::shield, 16, ds::to_qcolor(c.brand), scale_, wake_row_));
  wake_label_ = ds::plain_label({}, ds::ZelviText::row_title(c), scale_, wake_row_);
  wake_line->addWidget(wake_label_, 1);
  wake_column->addLayout(wake_line);
  status_label_ = ds::plain_label({}, ds::ZelviText::row_subtitle(c), scale_, wake_row_);
  status_label_->setObjectName(QStringLiteral("qa_remote_status"));
  wake_column->addWidget(status_label_);
  column->addWidget(wake_row_);

  password_ = new ds::TextController(QString(), this);
  unlock_button_ = new QaUnlockButton(scale_, nullptr);
  connect(unlock_button_, &QAbstractButton::clicked, this, [this] { unlock(); });
  ds::ZelviInputOptions field;
  field.controller = password_;
  field.placeholder = locked_text(texts_.qa_locked_password_placeholder());
  field.icon = ds::ZelviIcons::lock;
  field.trailing = unlock_button_;
  field.monospace = true;
  field.obscure = true;
  field.large = true;
  field.on_changed = [this](const QString&) {
    // Only a shown error is worth a redraw.
    if (!error_) return;
    // The first edit after a failed attempt clears the error; later edits find none and return
    // early above.
    error_.reset();
    refresh();
  };
  field.on_submitted = [this](const QString&) { unlock(); };
  field.autofocus = true;
  field.on_tap_outside = [] {};  // a tap outside keeps the focus in the field
  input_ = new ds::ZelviInput(std::move(field), scale_, this);
  input_->setObjectName(QStringLiteral("qa_master_password"));
  // The filter sees the editor's key presses before the editor does, which lets Escape close the
  // panel while the field has the focus.
  input_->editor()->installEventFilter(this);
  column->addWidget(input_);

  error_label_ = ds::plain_label({}, ds::ZelviText::row_subtitle(c).with_color(c.danger), scale_, this);
  error_label_->setObjectName(QStringLiteral("qa_unlock_error"));
  error_label_->setAlignment(Qt::AlignCenter);
  column->addWidget(error_label_);

  fingerprint_ = new QaFingerprintButton(scale_, this);
  connect(fingerprint_, &QAbstractButton::clicked, this, [this] { tap_fingerprint(); });
  column->addWidget(fingerprint_, 0, Qt::AlignHCenter);
  caption_ = ds::plain_label({}, ds::ZelviText::caption(c), scale_, this);
  caption_->setObjectName(QStringLiteral("qa_unlock_caption"));
  caption_->setAlignment(Qt::AlignCenter);
  column->addWidget(caption_);

  // The parameters are generic so that one listener serves providers of different value types;
  // refresh() reads the current values itself. Listening starts only now because refresh() touches
  // the widgets created above.
  const auto later = [this](const auto&, const auto&) { refresh(); };
  subscriptions_.push_back(scope_.listen(services::is_unlocked_provider, later));
  subscriptions_.push_back(scope_.listen(qa_wake_request_provider, later));
  subscriptions_.push_back(
      scope_.listen(services::remote_approval_status_provider, [this](const auto&, const auto& next) {
        // Redrawing comes first, so the final answer is on screen during the delay before the
        // panel closes.
        refresh();
        if (closes_after_settled(next)) close_after_settled();
      }));
  subscriptions_.push_back(scope_.listen(auth::biometric_capability_provider, later));
  subscriptions_.push_back(scope_.listen(auth::biometric_method_provider, later));
  // The conditional rows get their first texts and visibility here, before any provider has
  // changed.
  refresh();
}

QaLockedView::~QaLockedView() {
  // The timer's callback captures the bare `this`, so a pending one must be cancelled before the
  // view is gone.
  if (settled_close_) timers_.cancel(*settled_close_);
}

// Withdraws a pending biometric prompt and starts the closing delay. A second settled status
// replaces the running timer, so the delay counts from the latest one.
void QaLockedView::close_after_settled() {
  biometric_->cancel_pending_prompt();
  if (settled_close_) timers_.cancel(*settled_close_);
  settled_close_ = timers_.start(settled_close_delay, false, [this] {
    settled_close_.reset();
    // The lock state is read again when the delay ends: if the vault was unlocked in the meantime,
    // the panel is no longer this timer's to close.
    if (!scope_.read(services::is_unlocked_provider) && deps_.close) deps_.close();
  });
}

QRectF QaLockedView::card_rect() const {
  const double margin = scale_.exact(locked_shadow_margin);
  return QRectF(rect()).adjusted(margin, margin, -margin, -margin);
}

// The cast is unchecked and relies on the input's editor being a QLineEdit.
QLineEdit* QaLockedView::password_field() const { return static_cast<QLineEdit*>(input_->editor()); }
QWidget* QaLockedView::unlock_button() const { return unlock_button_; }
QWidget* QaLockedView::fingerprint_button() const { return fingerprint_; }

std::string QaLockedView::biometric_name() const {
  return auth::bio_text(texts_, scope_.read(auth::biometric_method_provider), [](std::string name) { return name; });
}

std::optional<services::BiometricCapability> QaLockedView::capability() const {
  const auto value = scope_.read(auth::biometric_capability_provider);
  if (const auto* known = value.data()) return *known;
  return std::nullopt;  // loading or failed: not offered
}

// Only availability counts here. A device whose biometrics are not enabled for the vault, or have
// no key held, still shows the button, and tap_fingerprint() then explains why it can't be used.
bool QaLockedView::offers_biometric() const {
  const auto now = capability();
  return now && now->available;
}

QString QaLockedView::wake_text() const {
  const auto wake = scope_.read(qa_wake_request_provider);
  if (!wake) return {};
  return QString::fromStdString(wake_request_text(wake->client, wake->request, in_chinese(texts_)));
}

QString QaLockedView::status_text() const {
  const auto status = scope_.read(services::remote_approval_status_provider);
  if (!status) return {};
  StatusTextInputs inputs{.status = *status, .away = away_, .chinese = in_chinese(texts_)};
  // The friendly text is prepared for any failure with a detail, but remote_status_text() uses it
  // only when the cause is a refusal by the relay.
  if (status->phase == services::RemoteApprovalPhase::Failed && status->detail)
    inputs.relay_error =
        utils::friendly_error(utils::failure_of(services::ServiceError{*status->detail}), {.table = &texts_});
  return QString::fromStdString(remote_status_text(inputs));
}

// Tells the user why the master password is needed: no biometrics available, or available but not
// usable yet. With biometrics available, enabled and a key held, the caption is empty and
// refresh() hides it.
QString QaLockedView::caption_text() const {
  if (!offers_biometric()) return locked_text(texts_.qa_locked_master_required());
  // The capability is known here, since offers_biometric() returns false for an unknown one.
  const auto now = capability();
  // Not on for this vault, or on but no key held since the program started.
  if (!now->enabled || !now->key_held)
    return QString::fromStdString(texts_.qa_unlock_need_master_for_biometric(biometric_name()));
  return {};
}

// Recomputes everything shown from the providers and from error_, unlocking_ and away_. Code that
// changes one of those fields must call this afterwards, as nothing watches them.
void QaLockedView::refresh() {
  const bool wake = scope_.read(qa_wake_request_provider).has_value();
  wake_row_->setVisible(wake);
  wake_label_->setText(wake_text());
  const QString status = status_text();
  status_label_->setText(status);
  // The status line sits inside the wake row, so it is shown only with a wake request and a text
  // to show.
  status_label_->setVisible(wake && !status.isEmpty());
  // The input is told about the error only when its presence changes; replacing one error text
  // with another touches just the label.
  if (input_error_shown_ != error_.has_value()) {
    input_error_shown_ = error_.has_value();
    input_->set_error(input_error_shown_);
  }
  error_label_->setText(error_ ? QString::fromStdString(*error_) : QString());
  error_label_->setVisible(error_.has_value());
  unlock_button_->set_busy(unlocking_);
  fingerprint_->setVisible(offers_biometric());
  fingerprint_->setEnabled(!unlocking_);
  fingerprint_->setToolTip(QString::fromStdString(biometric_name()));
  const QString caption = caption_text();
  caption_->setText(caption);
  caption_->setVisible(!caption.isEmpty());
  // Rows that appear or vanish change the height the layout wants; the width stays fixed.
  adjustSize();
}

void QaLockedView::focus_password() { password_field()->setFocus(); }

// An unlock a lock asked after it undid: the panel stays locked, ready for the next try.
void QaLockedView::stay_locked() {
  refresh();
  focus_password();
}

// Shared end of both unlock paths. The scope is told first and the typed password is cleared
// before on_unlocked runs, so that callback finds the vault marked unlocked and the field empty.
void QaLockedView::unlocked_here() {
  scope_.set(services::is_unlocked_provider, true);
  password_->clear();
  if (on_unlocked) on_unlocked();
}

void QaLockedView::unlock() {
  const QString typed = password_->text();
  // Enter and the button both lead here, so an empty field or an attempt already running,
  // biometric ones included, is dropped at this point.
  if (typed.isEmpty() || unlocking_) return;
  error_.reset();
  unlocking_ = true;
  refresh();
  std::shared_ptr<services::AuthService> auth = auth_;
  QPointer<QaLockedView> self(this);
  // The mark must be taken before the unlock starts. Taken later, it could already include a lock
  // asked in between, and locked_since() would miss it.
  const std::uint64_t locks_before = auth->locks_asked();
  auth->unlock(auth::secret_of(typed))
      .then(nullptr, [self, auth, locks_before](services::AuthTask<void>::Result result) {
        if (!self) return;
        self->unlocking_ = false;
        // A lock asked meanwhile (the shortcut, the computer locking) locked the core after it.
        if (result && auth->locked_since(locks_before)) return self->stay_locked();
        if (result) {
          // The busy mark goes before unlocked_here() hands control to on_unlocked.
          self->refresh();
          self->unlocked_here();
          return;
        }
        // The reason comes from the auth service's state rather than from the result. If that
        // state holds no AuthError, the general failure text is used. The typed password stays in
        // the field so that it can be corrected.
        const auto* failed = std::get_if<services::AuthError>(&auth->state());
        self->error_ = failed != nullptr
                           ? l10n::auth_error_message(self->texts_, failed->kind, "unlock", failed->detail)
                           : std::string(self->texts_.unlock_failed());
        self->refresh();
        self->focus_password();
      });
}

// Doesn't check unlocking_ itself: callers must make sure no attempt is running, as
// tap_fingerprint() and maybe_auto_biometric() do.
void QaLockedView::biometric_unlock() {
  error_.reset();
  unlocking_ = true;
  refresh();
  std::optional<std::string> reason;
  // With a wake request the system prompt is given the same sentence as the wake row, naming who
  // asks for what; otherwise no reason is passed.
  if (const auto wake = scope_.read(qa_wake_request_provider))
    reason = wake_request_text(wake->client, wake->request, in_chinese(texts_));
  QPointer<QaLockedView> self(this);
  std::shared_ptr<services::AuthService> auth = auth_;
  const std::uint64_t locks_before = auth->begin_trailing_unlock();
  biometric_->unlock_detailed(reason).then(
      nullptr, [self, auth, locks_before](services::Task<services::BiometricUnlockResult>::Result result) {
        const bool opened = result && *result == services::BiometricUnlockResult::Success;
        // The service is told the answer before the check on the view, because
        // begin_trailing_unlock() needs its counterpart even when the panel has been closed during
        // the prompt.
        const bool stands = auth->trailing_unlock_answered(locks_before, opened);
        if (!self) return;
        // The prompt succeeded but a lock asked meanwhile overrules it, so the panel stays locked
        // without an error line.
        if (opened && !stands) {
          self->unlocking_ = false;
          return self->stay_locked();
        }
        const auto name = self->biometric_name();
        // A thrown error is passed on as an empty result and ends up as the general failure line.
        const auto outcome = biometric_outcome(result ? std::optional(*result) : std::nullopt,
                                               self->texts_.unlock_biometric_invalidated(name),
                                               std::string(self->texts_.unlock_biometric_failed()),
                                               self->texts_.qa_unlock_need_master_for_biometric(name));
        self->unlocking_ = false;
        self->error_ = outcome.error;
        self->refresh();
        if (outcome.unlocked) return self->unlocked_here();
        if (outcome.toast && self->deps_.toasts) self->deps_.toasts->show_info(*outcome.toast, std::chrono::seconds(2));
        if (outcome.focus_password) self->focus_password();
      });
}

// Starts a prompt only when biometrics are enabled and a key is held. Otherwise a short toast
// gives the reason: enabled without a key asks for the master password, while a capability that is
// off, loading or failed gives the "not enabled" text.
void QaLockedView::tap_fingerprint() {
  if (unlocking_) return;
  const auto now = capability();
  if (now && now->enabled && now->key_held) return biometric_unlock();
  if (!deps_.toasts) return;
  const auto name = biometric_name();
  deps_.toasts->show_info(now && now->enabled ? texts_.qa_unlock_need_master_for_biometric(name)
                                              : texts_.unlock_biometric_not_enabled_for_vault(name),
                          std::chrono::seconds(2));
}

// Offers the biometric prompt without a tap. The checks run one after another, each waiting for
// the last: idle time, an active grant, then the capability. The view and the lock state are
// checked again after the waits, as the panel may have closed or the vault opened by then.
void QaLockedView::maybe_auto_biometric() {
  if (scope_.read(services::is_unlocked_provider)) return;
  QPointer<QaLockedView> self(this);
  // The checks after the idle rule: a grant here, then the capability.
  auto after_idle = [self] {
    if (!self) return;
    auto relay = self->scope_.read(services::remote_approval_service_provider);
    // Without a relay service a ready empty answer stands in, so the same chain goes on to the
    // capability.
    auto grant = relay ? (*relay)->active_grant_here()
                       : services::Task<std::optional<services::RemoteGrant>>::ready(std::nullopt);
    grant.then(nullptr, [self](services::Task<std::optional<services::RemoteGrant>>::Result active) {
      // A failed check is silent: the user can still unlock by hand.
      if (!self || !active || *active) return;
      if (self->scope_.read(services::is_unlocked_provider)) return;
      // The service is asked directly instead of reading the provider, whose value may still be
      // loading when the panel has just opened.
      self->biometric_->capability().then(nullptr, [self](services::Task<services::BiometricCapability>::Result now) {
        if (!self || !now || self->scope_.read(services::is_unlocked_provider)) return;
        // The unlocked, idle and grant checks have already passed, so their inputs keep defaults
        // that let them through; only the three capability flags decide between Prompt and
        // NotOffered.
        const auto step =
            auto_prompt_step({.available = now->available, .enabled = now->enabled, .key_held = now->key_held});
        // The user may have submitted the master password during the waits; a prompt must not
        // start on top of that attempt.
        if (step == AutoPromptStep::Prompt && !self->unlocking_) self->biometric_unlock();
      });
    });
  };
  // Idle time matters only when a wake request opened the question; without one, or without a way
  // to ask, the remaining checks run at once.
  if (!scope_.read(qa_wake_request_provider) || !deps_.idle_seconds) return after_idle();
  deps_.idle_seconds().then(nullptr, [self, after_idle](services::Task<QVariant>::Result answer) {
    if (!self) return;
    // A failed query counts as 0 seconds, so the user is taken to be present and the prompt may
    // still appear.
    const double idle = answer ? idle_seconds_from(*answer) : 0;
    if (away_from(idle)) {
      // Besides stopping the prompt, the flag switches the status line for a sent request to its
      // away wording.
      self->away_ = true;
      self->refresh();
      return;
    }
    after_idle();
  });
}

bool QaLockedView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == input_->editor() && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Repeats from a held Escape are not acted on here, so one long press asks to close only once.
    // The first press is consumed even when no close callback is set.
    if (key->key() == Qt::Key_Escape && !key->isAutoRepeat()) {
      if (deps_.close) deps_.close();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void QaLockedView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& c = ds::zelvi(this);
  // The half-pixel inset centres the one-pixel outline on whole pixels. The shadow is painted
  // first so that the card's fill covers the part beneath it.
  const QRectF box = card_rect().adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = scale_.exact(locked_card_radius);
  ds::paint_shadow(painter, box, radius, ds::Shadow{0x22000000, 2, 8, 0}, scale_.exact(1));
  ds::fill_rounded(painter, box, radius, c.background_raised);
  ds::outline_rounded(painter, box, radius, c.border, 1.0);
}

}  // namespace vault_ui::vault::quick_access
