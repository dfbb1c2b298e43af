/*
 * Shows at most one notice as a strip that is thrown away and built anew on each change. A rebuild
 * joins the source's facts with the dismissed flag from the scope, lets choose_notice pick, and
 * creates the widgets. The banner itself paints the tint behind the strip and takes the clicks,
 * because the icon and labels let mouse events through. An update notice leads to the update
 * dialog, by a click or by an automatic prompt that is recorded per version in the scope; other
 * notices open their link.
 */
#include "vault_ui/vault/panes/app_notice_banner.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "design_system/icons/tile_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/painting.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/settings/about_model.hpp"

namespace vault_ui::vault::panes {

namespace ds = design_system;

namespace {

constexpr double card_gap_below = 18;
constexpr int message_lines = 3;

// Every tone but warning takes the brand colour; tint_of splits the same way, so text and
// background match.
ds::Argb tone_color(NoticeTone tone, const ds::ZelviColorScheme& colors) {
  return tone == NoticeTone::warning ? colors.warning : colors.brand;
}

ds::Argb tint_of(NoticeTone tone, const ds::ZelviColorScheme& colors) {
  return tone == NoticeTone::warning ? colors.warning_soft : colors.brand_soft;
}

}  // namespace

// Needs a source, a scope and a table, as the first rebuild uses them at once; `links` may be
// null, and then links do not open.
AppNoticeBanner::AppNoticeBanner(PaneParts parts, std::shared_ptr<AppNoticeSource> source,
                                 std::shared_ptr<utils::UrlLauncher> links, NoticeForm form, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)), source_(std::move(source)), links_(std::move(links)), form_(form) {
  setObjectName("app_notice_banner");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, form_ == NoticeForm::card ? parts_.scale.px(card_gap_below) : 0);
  // The source is shared and may outlive the banner, so its callback holds a guarded pointer
  // instead of `this`.
  QPointer<AppNoticeBanner> alive(this);
  source_->on_change([alive] {
    if (alive) alive->rebuild();
  });
  auto later = [this](const auto&, const auto&) { rebuild(); };
  subscriptions_.push_back(parts_.scope->listen(update_ready_dismissed_provider, later));
  rebuild();
}

void AppNoticeBanner::rebuild() {
  facts_ = source_->facts();
  // Has to follow the assignment above, which replaces the whole struct, including this flag.
  facts_.update_dismissed = parts_.scope->read(update_ready_dismissed_provider);
  const QUrl site(QString::fromUtf8(settings::product_site_url().data(),
                                    static_cast<qsizetype>(settings::product_site_url().size())));
  notice_ = choose_notice(facts_, *parts_.table, site);
  // The close button may be the sender: the old strip goes after the event.
  if (strip_) {
    // Deletion waits for the event loop, so the old strip is hidden now to keep it from showing
    // beside the new one.
    strip_->hide();
    strip_->deleteLater();
  }
  // Cleared before the early return below, so painting and close_button() never see a strip on its
  // way out.
  strip_ = nullptr;
  close_ = nullptr;
  show_when_placed(*this, notice_.has_value());
  if (!notice_) return;
  const auto& scale = parts_.scale;
  const auto& colors = ds::zelvi(this);
  strip_ = new QWidget(this);
  strip_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  setCursor(notice_->action_label ? Qt::PointingHandCursor : Qt::ArrowCursor);
  auto* row = new QHBoxLayout(strip_);
  // A closable notice gets a right margin of 4 instead of 16, as the close button sits at that
  // edge.
  row->setContentsMargins(scale.margins(16, 10, notice_->closable ? 4 : 16, 10));
  row->setSpacing(scale.px(8));
  auto* icon = new ds::ZelviIcon(notice_->icon, 14, ds::to_qcolor(tone_color(notice_->tone, colors)), scale, strip_);
  // Lets the click pass to the strip, a plain widget that ignores it, and so on to the banner's
  // mouseReleaseEvent.
  icon->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(scale.px(2));
  const ds::TextStyle body = ds::ZelviText::row_subtitle(colors).with_color(colors.text_primary);
  QLabel* message = ds::plain_label(QString::fromStdString(notice_->message), body, scale, strip_);
  message->setObjectName("notice_message");
  // Caps the label at three lines; with a line of 20 pixels that is 60 before scaling.
  message->setMaximumHeight(scale.px(body.line_pixels() * message_lines));
  message->setAttribute(Qt::WA_TransparentForMouseEvents);
  column->addWidget(message);
  if (notice_->action_label) {
    QLabel* action =
        ds::plain_label(QString::fromStdString(*notice_->action_label + " ›"),
                        body.with_weight(500).with_color(tone_color(notice_->tone, colors)), scale, strip_, false);
    action->setObjectName("notice_action");
    action->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(action);
  }
  row->addLayout(column, 1);
  if (notice_->closable) {
    auto* close = new ds::ZelviIconButton(
        {ds::ZelviIcons::close, [this] { close_notice(); }, pane_text(parts_.table->notice_dismiss()), 24}, scale,
        strip_);
    close->setAccessibleName(pane_text(parts_.table->notice_dismiss()));
    close_ = close;
    row->addWidget(close, 0, Qt::AlignTop);
  }
  layout()->addWidget(strip_);
  if (notice_->kind == NoticeKind::update_ready && facts_.config.latest &&
      should_auto_prompt(parts_.scope->read(auto_prompted_version_provider), facts_.config.latest->version))
    prompt_after_frame(facts_.config.latest->version);
}

// Opens the dialog once control is back in the event loop, not in the middle of a rebuild. By then
// the banner may be gone, the notice may have changed, or another banner may have prompted, so all
// of it is checked again.
void AppNoticeBanner::prompt_after_frame(const std::string& version) {
  QPointer<AppNoticeBanner> alive(this);
  QTimer::singleShot(0, this, [alive, version] {
    if (!alive || !alive->notice_ || alive->notice_->kind != NoticeKind::update_ready) return;
    auto& scope = *alive->parts_.scope;
    if (!should_auto_prompt(scope.read(auto_prompted_version_provider), version)) return;
    // Recorded before the dialog opens, so a rebuild while it is up finds this version already
    // prompted.
    scope.set(auto_prompted_version_provider, std::optional<std::string>(version));
    if (alive->facts_.config.latest) alive->source_->open_update_dialog(*alive->facts_.config.latest);
  });
}

void AppNoticeBanner::run_action() {
  if (!notice_ || !notice_->action_label) return;
  if (notice_->kind == NoticeKind::update_ready) {
    if (facts_.config.latest) source_->open_update_dialog(*facts_.config.latest);
    return;
  }
  // The outcome of opening the link is dropped; a failure shows nothing.
  if (notice_->link && links_) links_->open_external(*notice_->link).then(nullptr, [](auto) {});
}

void AppNoticeBanner::close_notice() {
  if (!notice_ || !notice_->closable) return;
  if (notice_->kind == NoticeKind::update_ready) {
    // No rebuild here: the constructor's listener on this provider does it.
    parts_.scope->set(update_ready_dismissed_provider, true);
    return;
  }
  // Must come before the rebuild, which asks the source for fresh facts.
  source_->dismiss_announcement(notice_->announcement_id);
  rebuild();
}

void AppNoticeBanner::paintEvent(QPaintEvent*) {
  if (!notice_ || !strip_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto tint = tint_of(notice_->tone, ds::zelvi(this));
  // Only the strip's area is tinted, which leaves the card's gap below it clear.
  const QRectF box(strip_->geometry());
  if (form_ == NoticeForm::card)
    ds::fill_rounded(painter, box, parts_.scale.exact(12), tint);
  else
    painter.fillRect(box, ds::to_qcolor(tint));
}

void AppNoticeBanner::mouseReleaseEvent(QMouseEvent* event) {
  // A press that is dragged off the banner before release does nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) run_action();
}

}  // namespace vault_ui::vault::panes

namespace vault_ui::vault::panes {

const app_core::state::StateProvider<bool> update_ready_dismissed_provider("updateReadyDismissedProvider",
                                                                           [](app_core::state::Watch&) {
                                                                             return false;
                                                                           });

// Empty until the first automatic prompt of the run.
const app_core::state::StateProvider<std::optional<std::string>> auto_prompted_version_provider(
    "autoPromptedVersionProvider", [](app_core::state::Watch&) { return std::optional<std::string>(); });

}  // namespace vault_ui::vault::panes
