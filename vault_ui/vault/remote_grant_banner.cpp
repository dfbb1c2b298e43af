/*
 * Shows a running remote grant with its remaining minutes and a button that ends it early.
 * RemoteGrantBanner is given its grant at construction, recounts on a timer, and empties the
 * shared active-grant cell once the grant has run out. ActiveGrantLine is given none: it polls the
 * approval service and hides itself while there is no grant. Both take the time from the
 * scheduler's clock and round it through grant_minutes_left(), so they count alike.
 */
#include "vault_ui/vault/remote_grant_banner.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "app_core/services/process_services.hpp"
#include "app_core/state/collaborator.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/painting.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/utils/friendly_error.hpp"
#include "vault_ui/utils/item_actions.hpp"

namespace vault_ui::vault {

namespace ds = design_system;
namespace services = app_core::services;

// Rounds up to whole minutes and keeps the result between 1 and 30. With 61 seconds left, (61 +
// 59) / 60 gives 2; with 60 it gives 1. A grant that is due or past still reads 1, so the result
// cannot be used to test for expiry; refresh() asks active() for that. Anything above 30 minutes
// reads 30.
std::int64_t grant_minutes_left(std::int64_t until_ms, std::int64_t now_ms) {
  const std::int64_t seconds = (until_ms - now_ms) / 1000;  // truncated towards zero
  return std::clamp<std::int64_t>((seconds + 59) / 60, 1, 30);
}

std::string grant_banner_title(const app_core::l10n::AppLocalizations& texts, const services::RemoteGrant& grant) {
  return texts.remote_grant_banner_title(grant.client);
}

std::string grant_banner_subtitle(const app_core::l10n::AppLocalizations& texts, std::int64_t minutes) {
  return texts.remote_grant_banner_subtitle(minutes);
}

std::string grant_line_text(const app_core::l10n::AppLocalizations& texts, const services::RemoteGrant& grant,
                            std::int64_t minutes) {
  return texts.remote_grant_banner_line(grant.client, minutes);
}

namespace {}  // namespace

// The overloads with `chinese` pick the text table by that flag and forward to the ones above, so
// the wording has a single source.
std::string grant_banner_title(const services::RemoteGrant& grant, bool chinese) {
  return grant_banner_title(app_core::l10n::AppLocalizations::of_chinese(chinese), grant);
}

std::string grant_banner_subtitle(std::int64_t minutes, bool chinese) {
  return grant_banner_subtitle(app_core::l10n::AppLocalizations::of_chinese(chinese), minutes);
}

std::string grant_line_text(const services::RemoteGrant& grant, std::int64_t minutes, bool chinese) {
  return grant_line_text(app_core::l10n::AppLocalizations::of_chinese(chinese), grant, minutes);
}

namespace {

QColor banner_alpha(ds::Argb argb, double alpha) {
  QColor color = ds::to_qcolor(argb);
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

// Builds the complete set of options each time, because show_state() hands the button a new set
// whenever the busy flag may have changed. `busy` both shows the spinner and disables the button.
ds::ZelviButtonOptions lock_button_options(const app_core::l10n::AppLocalizations& texts, std::function<void()> pressed,
                                           bool busy) {
  ds::ZelviButtonOptions options;
  const auto label = texts.remote_grant_banner_lock_now();
  // Built from pointer and length, so the label does not have to end in a null character.
  options.label = QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
  options.on_pressed = std::move(pressed);
  options.variant = ds::ZelviButtonVariant::secondary;
  options.size = ds::ZelviButtonSize::sm;
  options.loading = busy;
  options.disabled = busy;
  return options;
}

}  // namespace

// --- the banner ----------------------------------------------------------------

RemoteGrantBanner::RemoteGrantBanner(app_core::state::Scope& scope, app_core::time::TimerScheduler& timers,
                                     const app_core::l10n::AppLocalizations& texts, utils::ToastPresenter& toasts,
                                     services::RemoteGrant grant, const ds::Scale& scale, QWidget* parent)
    : QWidget(parent),
      scope_(scope),
      relay_(app_core::state::collaborator(scope, services::remote_approval_service_provider)),
      timers_(timers),
      texts_(texts),
      toasts_(toasts),
      grant_(std::move(grant)),
      scale_(scale),
      timer_(timers) {
  setObjectName(QStringLiteral("remote_grant_banner"));
  const auto& c = ds::zelvi(parent != nullptr ? parent : this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(scale_.margins(12, 10, 12, 10));
  row->setSpacing(scale_.px(10));
  row->addWidget(new ds::ZelviIcon(ds::ZelviIcons::shield, 16, ds::to_qcolor(c.brand), scale_, this));
  auto* lines = new QVBoxLayout();
  lines->setSpacing(scale_.px(2));
  title_ = ds::plain_label({}, ds::ZelviText::row_title(c), scale_, this, false);
  subtitle_ = ds::plain_label({}, ds::ZelviText::row_subtitle(c), scale_, this, false);
  lines->addWidget(title_);
  lines->addWidget(subtitle_);
  row->addLayout(lines, 1);
  button_ = new ds::ZelviButton(lock_button_options(
                                    texts_, [this] { lock_now(); }, false),
                                scale_, this);
  row->addWidget(button_);
  // The timer is a member, and its callback uses `this` directly; it must not outlive the banner.
  timer_.start_repeating(std::chrono::milliseconds(grant_banner_refresh_ms), [this] { refresh(); });
  // Back in the foreground: a grant that ran out meanwhile goes at once.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) refresh();
  });
  // Fills the labels, which were created empty. It is show_state() and not refresh(), so
  // constructing a banner never writes to the grant cell; a grant that has already run out is
  // cleared at the first tick or activation.
  show_state();
}

RemoteGrantBanner::~RemoteGrantBanner() = default;

QString RemoteGrantBanner::title_text() const { return QString::fromStdString(grant_banner_title(texts_, grant_)); }

QString RemoteGrantBanner::subtitle_text() const {
  const auto minutes = grant_minutes_left(grant_.expires_at_ms, timers_.clock().unix_ms());
  return QString::fromStdString(grant_banner_subtitle(texts_, minutes));
}

// Redraws from grant_, busy_ and the clock, and changes none of them. Callers set busy_ first and
// then call this.
void RemoteGrantBanner::show_state() {
  title_->setText(title_text());
  subtitle_->setText(subtitle_text());
  button_->set_options(lock_button_options(
      texts_, [this] { lock_now(); }, busy_));
  update();
}

void RemoteGrantBanner::refresh() {
  if (grant_.active(timers_.clock().unix_ms())) {
    show_state();
    return;
  }
  // The timer stops before the cell is emptied, so expiry is reported once. Setting the cell comes
  // last because whoever listens to it may remove this banner, and no member may be used after
  // that.
  timer_.cancel();
  scope_.set(services::active_remote_grant_provider, std::optional<services::RemoteGrant>());
}

void RemoteGrantBanner::lock_now() {
  // A second press while the first is still under way is dropped, so one revoke runs at a time.
  if (busy_) return;
  busy_ = true;
  show_state();
  // The answer arrives later, when the banner may already be gone, for instance because the grant
  // ran out meanwhile. The weak pointer is checked before any member is used, and no toast is
  // shown in that case.
  QPointer<RemoteGrantBanner> self(this);
  relay_->revoke(grant_.request_id).then(nullptr, [self](services::Task<void>::Result revoked) {
    if (!self) return;
    if (revoked) {
      // Busy to the end: the service cleared the cell and the banner goes.
      self->toasts_.show(std::string(self->texts_.remote_grant_banner_locked()));
      return;
    }
    // The grant still stands after a failure, so the button is released for another try. The flag
    // has to be cleared before show_state(), which reads it for the button.
    self->busy_ = false;
    self->show_state();
    self->toasts_.show_warning(utils::friendly_error(utils::failure_of(revoked.error()), {.table = &self->texts_}));
  });
}

void RemoteGrantBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& c = ds::zelvi(this);
  // The half-pixel inset keeps the whole one-pixel border inside the widget. At a width of 300 the
  // outline runs from 0.5 to 299.5, and the pen covers 0 to 300 instead of being cut off at the
  // edges.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = scale_.exact(12);
  painter.setPen(QPen(banner_alpha(c.brand, 0.25), 1));
  painter.setBrush(banner_alpha(c.brand, 0.10));
  painter.drawRoundedRect(box, radius, radius);
}

// --- the line on the computer ------------------------------------------------------

ActiveGrantLine::ActiveGrantLine(app_core::state::Scope& scope, app_core::time::TimerScheduler& timers,
                                 const app_core::l10n::AppLocalizations& texts, const ds::Scale& scale, QWidget* parent)
    : QWidget(parent),
      scope_(scope),
      relay_(app_core::state::collaborator(scope, services::remote_approval_service_provider)),
      timers_(timers),
      texts_(texts),
      scale_(scale),
      timer_(timers) {
  setObjectName(QStringLiteral("active_grant_line"));
  const auto& c = ds::zelvi(parent != nullptr ? parent : this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(scale_.px(6));
  row->addStretch(1);
  row->addWidget(new ds::ZelviIcon(ds::ZelviIcons::shield, 14, ds::to_qcolor(c.brand), scale_, this));
  label_ = ds::plain_label({}, ds::ZelviText::row_subtitle(c), scale_, this, false);
  row->addWidget(label_);
  button_ = new ds::ZelviButton(lock_button_options(
                                    texts_, [this] { lock_now(); }, false),
                                scale_, this);
  row->addWidget(button_);
  row->addStretch(1);
  // Hidden until a query has found a grant. The first load() runs at once, so an existing grant
  // does not have to wait for the first poll.
  hide();
  load();
  timer_.start_repeating(std::chrono::milliseconds(grant_line_poll_ms), [this] { load(); });
}

ActiveGrantLine::~ActiveGrantLine() = default;

QString ActiveGrantLine::text() const {
  // No grant gives an empty text. Expiry is not tested here: the line reads at least one minute
  // until a poll reports that the grant is gone.
  if (!grant_) return {};
  const auto minutes = grant_minutes_left(grant_->expires_at_ms, timers_.clock().unix_ms());
  return QString::fromStdString(grant_line_text(texts_, *grant_, minutes));
}

// Runs after each successful query, which is also what moves the minutes on; there is no separate
// countdown between polls.
void ActiveGrantLine::show_state() {
  label_->setText(text());
  setVisible(grant_.has_value());
}

void ActiveGrantLine::load() {
  QPointer<ActiveGrantLine> self(this);
  relay_->active_grant_here().then(nullptr, [self](services::Task<std::optional<services::RemoteGrant>>::Result got) {
    // A failed query keeps what the line showed until the next poll.
    if (!self || !got) return;
    // An empty optional is a valid answer meaning that no grant is running. It replaces the old
    // one, and show_state() then hides the line.
    self->grant_ = *got;
    self->show_state();
  });
}

void ActiveGrantLine::lock_now() {
  QPointer<ActiveGrantLine> self(this);
  relay_->end_grant_here().then(nullptr, [self](services::Task<void>::Result ended) {
    // The line does not clear grant_ itself but asks the service again, so it disappears only once
    // the service reports no grant.
    if (self && ended) self->load();
  });
}

}  // namespace vault_ui::vault
