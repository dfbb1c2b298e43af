/*
 * Builds the narrow security screen as one column and keeps it in step with the scope: the status
 * row first, the breach card, the AI row when some item is open to AI, then one report area.
 * Changes of the report, the breach setting or the item list remake the cards through rebuild(); a
 * breach check starting or ending remakes only the status row. Taps go the other way, to the
 * watchtower controller, on_hibp_toggle or an item's page. shown_ holds the last report received,
 * for both the report area and the findings sheet.
 */
#include "vault_ui/mobile/narrow_security_page.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_providers.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "design_system/widgets/painting.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_skeleton.hpp"
#include "vault_ui/frames/large_title_page.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/mobile/mobile_sheet.hpp"
#include "vault_ui/router/app_routes.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/utils/friendly_error.hpp"
#include "vault_ui/vault/editor_focus_requests.hpp"
#include "vault_ui/vault/list/row_text.hpp"
#include "vault_ui/watchtower/reminders_card.hpp"
#include "vault_ui/watchtower/watchtower_page.hpp"

namespace vault_ui::mobile {
namespace {

namespace ds = design_system;
namespace core = app_core::services;
namespace models = app_core::models;

// The length is passed along because a string_view need not end in a null character.
QString security_q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A rounded surface card holding a layout.
class SecurityCard : public QWidget {
 public:
  SecurityCard(const ds::Scale& scale, QWidget* parent) : QWidget(parent), scale_(scale) {}

 protected:
  // The colour is looked up at each paint rather than stored, so a repaint uses the colours in
  // force at that moment.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ds::fill_rounded(painter, QRectF(rect()), scale_.exact(14), ds::zelvi(this).surface);
  }

 private:
  ds::Scale scale_;
};

// A card that is one control.
class SecurityTapCard : public SecurityCard {
 public:
  SecurityTapCard(std::function<void()> on_tap, const ds::Scale& scale, QWidget* parent)
      : SecurityCard(scale, parent), on_tap_(std::move(on_tap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // Acts on release, and only while the pointer is still inside: pressing and then dragging off
  // the card cancels the tap. An empty on_tap_ makes the card inert.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && on_tap_) on_tap_();
  }

 private:
  std::function<void()> on_tap_;
};

// The success case leaves the switch so that the function has a return value on every path. With
// no default label, a compiler can warn when a tone is added and not handled here.
ds::Argb security_score_argb(NarrowScoreTone tone, const ds::ZelviColorScheme& c) {
  switch (tone) {
    case NarrowScoreTone::danger: return c.danger;
    case NarrowScoreTone::warning: return c.warning;
    case NarrowScoreTone::success: break;
  }
  return c.success;
}

ds::HintTone security_hint_tone(RecommendationTone tone) {
  switch (tone) {
    case RecommendationTone::danger: return ds::HintTone::danger;
    case RecommendationTone::warning: return ds::HintTone::warning;
    case RecommendationTone::success: break;
  }
  return ds::HintTone::success;
}

// Takes a part off the page and clears the caller's pointer, so a second call does nothing.
// Leaving the layout does not unparent a widget, so without hide() the old part would stay visible
// at its last place until it is deleted. Deletion waits for the event loop because the rebuild may
// have been started by a control inside this very part, such as the breach switch or Retry.
void security_retire(QVBoxLayout& column, QWidget*& widget) {
  if (widget == nullptr) return;
  column.removeWidget(widget);
  widget->hide();
  widget->deleteLater();
  widget = nullptr;
}

}  // namespace

NarrowSecurityPage::NarrowSecurityPage(NarrowSecurityParts parts, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)) {
  setObjectName("narrow_security_page");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  body_ = new QWidget();
  column_ = new QVBoxLayout(body_);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(parts_.scale.px(14));
  frame_ = new frames::MobileLargeTitlePage(security_q(texts().narrow_security_title()), body_,
                                            QMarginsF(20, 8, 20, 110), parts_.scale, this);
  outer->addWidget(frame_);
  auto& scope = *parts_.scope;
  // Asked for before the first rebuild() below, which reads whatever the report provider holds by
  // then.
  if (auto controller = scope.read(core::watchtower_controller_provider)) (*controller)->ensure_built();
  // The callbacks capture the bare page pointer, so the subscriptions are kept in the page's own
  // watches_ and must not be handed to anything that outlives it.
  watches_.push_back(
      scope.listen(core::watchtower_report_provider,
                   [this](const core::WatchtowerReportValue&, const core::WatchtowerReportValue&) { rebuild(); }));
  // A running check alters only the status text and whether Rescan is enabled, so the cards are
  // left as they are.
  watches_.push_back(scope.listen(core::watchtower_hibp_running_provider, [this](bool, bool) { rebuild_status(); }));
  watches_.push_back(scope.listen(core::hibp_enabled_provider, [this](bool, bool) { rebuild(); }));
  // The item list decides whether the AI row exists and what count it shows, so it can change with
  // no new report.
  watches_.push_back(scope.listen(core::vault_items_provider,
                                  [this](const models::ItemList&, const models::ItemList&) { rebuild(); }));
  rebuild();
}

// Reads the locale at each call, so each rebuild uses the language set at that time.
const app_core::l10n::AppLocalizations& NarrowSecurityPage::texts() const {
  return l10n::localizations_for(parts_.scope->read(core::locale_provider));
}

// These three give an empty string while their label does not exist. rebuild() clears the AI and
// summary pointers for that reason, as the old labels go away with their cards.
QString NarrowSecurityPage::status_text() const { return status_ != nullptr ? status_->text() : QString(); }
QString NarrowSecurityPage::ai_row_text() const { return ai_line_ != nullptr ? ai_line_->text() : QString(); }
QString NarrowSecurityPage::score_summary_text() const { return summary_ != nullptr ? summary_->text() : QString(); }

// Remakes everything below the title from the current provider values. Widgets are never updated
// in place, so pointers taken earlier from the page's accessors are stale after this call.
void NarrowSecurityPage::rebuild() {
  const auto value = parts_.scope->read(core::watchtower_report_provider);
  // Only replaced when the provider has data. While a new scan has none yet, the earlier report
  // stays here and is drawn again below.
  if (value.data() != nullptr) shown_ = *value.data();
  // Must come before the inserts: on the first run the column is empty, and this puts the status
  // row at index 0, on which the fixed positions 1 and 2 rely.
  rebuild_status();
  security_retire(*column_, breach_card_);
  security_retire(*column_, ai_row_);
  security_retire(*column_, report_);
  // These pointed into the cards just retired. The make_ functions set again only what the new
  // area has: after a failed scan retry_ is set and summary_ stays null.
  ai_line_ = nullptr;
  summary_ = nullptr;
  retry_ = nullptr;
  counters_.clear();
  recommendations_.clear();
  breach_card_ = make_breach_card();
  column_->insertWidget(1, breach_card_);
  // Next free position after the status row and the breach card. With an AI row that row takes 2
  // and the report area 3; without one the report area takes 2.
  int at = 2;
  if (auto vault = parts_.scope->read(core::vault_service_provider); vault && ai_open_item_count(**vault) > 0) {
    ai_row_ = make_ai_row();
    column_->insertWidget(at++, ai_row_);
  }
  // An error outranks an earlier report: shown_ may still be filled, yet the error area is drawn.
  if (value.error() != nullptr) {
    area_ = Area::Error;
    report_ = make_error(*value.error());
  } else if (shown_ && !watchtower::is_placeholder(*shown_)) {
    area_ = Area::Report;
    report_ = make_report(*shown_);
  } else {
    // Reached when no report has arrived yet or the one held is a placeholder, so a placeholder's
    // figures are not drawn as a real score.
    area_ = Area::Skeleton;
    report_ = make_skeleton();
  }
  column_->insertWidget(at, report_);
  // Made while the page may already be on screen: shown now, not after the next event.
  for (auto* part : {breach_card_, ai_row_, report_})
    if (part != nullptr) part->show();
}

// Builds a whole new status row and puts it in the old one's place. It is called by rebuild() and
// also alone, so it must not rely on the cards existing.
void NarrowSecurityPage::rebuild_status() {
  const auto& t = texts();
  const auto& c = ds::zelvi(this);
  const auto& s = parts_.scale;
  auto& scope = *parts_.scope;
  const auto value = scope.read(core::watchtower_report_provider);
  const bool running = scope.read(core::watchtower_hibp_running_provider);
  const bool busy = narrow_security_busy(value, running);
  // Prefers the provider's report and falls back to the one kept in shown_, so the scan age stays
  // readable during a rescan.
  const core::WatchtowerReport* report = value.data() != nullptr ? value.data() : (shown_ ? &*shown_ : nullptr);
  // A failed scan has no report to date: the line says it is scanning.
  if (value.error() != nullptr) report = nullptr;
  auto* row_widget = new QWidget(body_);
  auto* row = new QHBoxLayout(row_widget);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(s.px(8));
  // The age is worked out once, at this moment. No timer refreshes it, so the text stands until
  // the next rebuild of the row.
  status_ = ds::plain_label(security_q(narrow_security_status(t, report, running, parts_.timers->clock().unix_ms())),
                            ds::ZelviText::caption(c), s, row_widget, false);
  status_->setObjectName("security_status");
  row->addWidget(status_, 1);
  ds::ZelviButtonOptions o;
  o.label = security_q(t.watchtower_rescan());
  o.variant = ds::ZelviButtonVariant::ghost;
  o.size = ds::ZelviButtonSize::sm;
  o.icon = ds::ZelviIcons::refresh;
  o.disabled = busy;
  // The controller is read when the button is pressed, not when it is built; with none in the
  // scope the press does nothing.
  o.on_pressed = [this] {
    if (auto controller = parts_.scope->read(core::watchtower_controller_provider)) (*controller)->rescan();
  };
  rescan_ = new ds::ZelviButton(std::move(o), s, row_widget);
  row->addWidget(rescan_);
  if (status_row_ != nullptr) {
    // replaceWidget() keeps the row's index but hands back the old layout item, which the caller
    // owns, hence the delete. The old widget itself goes later, since its Rescan button may be the
    // one whose handler led here.
    delete column_->replaceWidget(status_row_, row_widget);
    status_row_->hide();
    status_row_->deleteLater();
  } else {
    column_->insertWidget(0, row_widget);
  }
  status_row_ = row_widget;
  row_widget->show();
}

QWidget* NarrowSecurityPage::make_breach_card() {
  const auto& t = texts();
  const auto& c = ds::zelvi(this);
  const auto& s = parts_.scale;
  const bool on = parts_.scope->read(core::hibp_enabled_provider);
  auto* card = new SecurityCard(s, body_);
  card->setObjectName("security_breach_card");
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(s.px(14), s.px(12), s.px(14), s.px(12));
  column->setSpacing(s.px(6));
  auto* row = new QHBoxLayout();
  row->setSpacing(s.px(10));
  row->addWidget(new ds::ZelviIcon(ds::ZelviIcons::shield, 20, ds::to_qcolor(on ? c.brand : c.text_tertiary), s, card));
  row->addWidget(
      ds::plain_label(security_q(t.watchtower_breach_check()), ds::ZelviText::row_title(c).with_weight(600), s, card),
      1);
  // The switch starts from the stored setting. A change by the user goes to toggle_breach(), which
  // sets the switch again from that setting once the flow has ended.
  breach_ = new ds::ZelviToggle(
      on, [this](bool value) { toggle_breach(value); }, false, s, card);
  row->addWidget(breach_);
  column->addLayout(row);
  column->addWidget(ds::plain_label(security_q(on ? t.watchtower_breach_check_on() : t.watchtower_breach_check_off()),
                                    ds::ZelviText::row_subtitle(c), s, card));
  return card;
}

// Hands the wish to on_hibp_toggle together with a way to ask for consent: the caller's explain if
// given, else a confirm dialog. The page may be destroyed while the question is open, so both
// callbacks hold a QPointer and check it.
void NarrowSecurityPage::toggle_breach(bool on) {
  auto explain = parts_.explain;
  if (!explain) {
    QPointer<NarrowSecurityPage> self(this);
    explain = [self](const std::string& title, const std::string& message, const std::string& label) {
      // With the page gone there is nothing to show the dialog on, so the answer is a refusal.
      if (!self) return core::Task<bool>::ready(false);
      ds::ConfirmOptions o;
      o.confirm_label = security_q(label);
      o.message = security_q(message);
      o.title = security_q(title);
      o.icon = ds::ZelviIcons::shield;
      o.tone = ds::HintToneSeed::info;
      // Turns the dialog's future into the plain yes or no that explain must return. The
      // callback's copy of the promise completes the future returned below.
      app_core::async::Promise<bool, core::ServiceError> answered;
      ds::ConfirmDialog::show(*self, std::move(o), self->parts_.scale)
          .then(nullptr, [answered](ds::ConfirmFuture::Result answer) mutable {
            // The three checks ask whether the dialog's future succeeded, whether it holds an
            // answer and whether that answer is yes. A dialog closed without an answer therefore
            // counts as no.
            answered.complete(answer && *answer && **answer);
          });
      return answered.future();
    };
  }
  QPointer<NarrowSecurityPage> self(this);
  // breach_ is looked up when the flow ends, not captured now, because a change of the setting
  // runs rebuild() and replaces the switch in the meantime.
  watchtower::on_hibp_toggle(*parts_.scope, texts(), on, explain).then(nullptr, [self](core::Task<void>::Result) {
    // A cancelled explanation leaves the switch off.
    if (self && self->breach_ != nullptr)
      self->breach_->set_value(self->parts_.scope->read(core::hibp_enabled_provider));
  });
}

QWidget* NarrowSecurityPage::make_ai_row() {
  const auto& t = texts();
  const auto& c = ds::zelvi(this);
  const auto& s = parts_.scale;
  auto vault = parts_.scope->read(core::vault_service_provider);
  // Counted again here; rebuild() makes the row only when the count is above zero.
  const int count = vault ? ai_open_item_count(**vault) : 0;
  auto* card = new SecurityTapCard([this] { push("/settings/ai-readable"); }, s, body_);
  card->setObjectName("security_ai_row");
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(s.px(14), s.px(12), s.px(14), s.px(12));
  row->setSpacing(s.px(10));
  row->addWidget(new ds::ZelviIcon(ds::ZelviIcons::eye, 20, ds::to_qcolor(c.brand), s, card));
  auto* lines = new QVBoxLayout();
  lines->setSpacing(s.px(2));
  const std::string title(t.ai_center_title());
  const std::string line = ai_row_line(t, count);
  lines->addWidget(ds::plain_label(security_q(title), ds::ZelviText::row_title(c).with_weight(600), s, card));
  ai_line_ = ds::plain_label(security_q(line), ds::ZelviText::row_subtitle(c), s, card);
  lines->addWidget(ai_line_);
  row->addLayout(lines, 1);
  row->addWidget(new ds::ZelviIcon(ds::ZelviIcons::chevron_right, 14, ds::to_qcolor(c.text_tertiary), s, card));
  // The card is one control, so its name joins both labels for a screen reader instead of leaving
  // it unnamed.
  card->setAccessibleName(security_q(title + "," + line));
  return card;
}

// Builds the report area from top to bottom and fills summary_, counters_ and recommendations_.
// rebuild() has emptied counters_ beforehand; the loop below only appends.
QWidget* NarrowSecurityPage::make_report(const WatchtowerReport& report) {
  const auto& t = texts();
  const auto& c = ds::zelvi(this);
  const auto& s = parts_.scale;
  auto* box = new QWidget(body_);
  box->setObjectName("security_report");
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(s.px(14));
  column->addWidget(new watchtower::RemindersCard({.scope = parts_.scope,
                                                   .table = &t,
                                                   .toasts = parts_.toasts,
                                                   .clock = &parts_.timers->clock(),
                                                   .scale = s,
                                                   .layout = std::nullopt},
                                                  {}, box));
  // The score card: the ring, then the title, summary and detail.
  auto* score = new SecurityCard(s, box);
  auto* score_row = new QHBoxLayout(score);
  score_row->setContentsMargins(s.px(16), s.px(16), s.px(16), s.px(16));
  score_row->setSpacing(s.px(16));
  // The ring's colour comes from the same score it draws, through narrow_score_tone(), so the
  // thresholds stay in the model.
  auto* ring =
      new watchtower::ScoreRing(report.score, ds::to_qcolor(c.border),
                                ds::to_qcolor(security_score_argb(narrow_score_tone(report.score), c)), s, score);
  score_row->addWidget(ring);
  auto* lines = new QVBoxLayout();
  lines->setSpacing(s.px(4));
  lines->addStretch(1);
  lines->addWidget(ds::plain_label(security_q(t.narrow_security_security_score()),
                                   ds::ZelviText::section(c).with_color(c.brand), s, score));
  summary_ = ds::plain_label(security_q(narrow_score_summary(t, report.score, report.issue_count)),
                             ds::ZelviText::card_title(c), s, score);
  lines->addWidget(summary_);
  lines->addWidget(ds::plain_label(security_q(narrow_score_detail(t, report.issue_count)),
                                   ds::ZelviText::row_subtitle(c), s, score));
  // Together with the stretch above the title, this centres the three lines beside the ring.
  lines->addStretch(1);
  score_row->addLayout(lines, 1);
  // Minimum makes the size hint the lower bound, so a tight column cannot clip wrapped text in the
  // card.
  score->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  column->addWidget(score);
  if (report.breach_check_incomplete)
    column->addWidget(new ds::HintCard({.icon = ds::ZelviIcons::alert,
                                        .tone = ds::HintTone::warning,
                                        .title = std::nullopt,
                                        .body = security_q(t.watchtower_breach_unfinished()),
                                        .compact = false},
                                       s, box));
  // Five counters, two a row with equal heights, the fifth alone on the left.
  auto* grid = new QGridLayout();
  grid->setSpacing(s.px(12));
  const auto counters = narrow_counters(t, report);
  for (std::size_t i = 0; i < counters.size(); ++i) {
    const auto& counter = counters[i];
    ds::StatCardOptions options{
        .label = security_q(counter.label),
        .value = QString::number(counter.count),
        .caption = counter.second_line ? std::optional(security_q(*counter.second_line)) : std::nullopt,
        .caption_color = counter.second_line ? std::optional(c.danger) : std::nullopt,
        .icon = counter.icon,
        .tone = counter.tone,
        .on_tap = {}};
    // A counter at zero gets no tap handler, as its sheet would have no rows.
    if (counter.tappable()) {
      // Kind and title are copied because counters is local to this method, while the handler
      // lives as long as the card.
      const auto kind = counter.kind;
      const QString title = security_q(counter.label);
      options.on_tap = [this, kind, title] { show_findings(kind, title); };
    }
    auto* card = new ds::StatCard(std::move(options), s, box);
    // Never squeezed below what it shows; the taller card sets the row's height.
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Fills left to right, then down: index 3 goes to row 1, column 1, and index 4 to row 2,
    // column 0.
    grid->addWidget(card, static_cast<int>(i / 2), static_cast<int>(i % 2));
    counters_.push_back(card);
  }
  // Equal stretch gives both columns the same share of the width, so the last card does not spread
  // over the empty cell beside it.
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  column->addLayout(grid);
  column->addWidget(ds::plain_label(security_q(t.watchtower_recommendations()), ds::ZelviText::card_title(c), s, box));
  recommendations_ = narrow_recommendations(t, report);
  for (const auto& rec : recommendations_)
    column->addWidget(new ds::HintCard(
        {.icon = rec.tone == RecommendationTone::success ? ds::ZelviIcons::shield : ds::ZelviIcons::alert,
         .tone = security_hint_tone(rec.tone),
         .title = security_q(rec.title),
         .body = security_q(rec.text),
         .compact = false},
        s, box));
  return box;
}

// Stands in for the report until there is one. The card uses the score card's margins and spacing,
// so the shapes sit about where the ring and its lines will appear.
QWidget* NarrowSecurityPage::make_skeleton() {
  const auto& s = parts_.scale;
  auto* box = new QWidget(body_);
  box->setObjectName("security_skeleton");
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(s.px(12));
  auto* card = new SecurityCard(s, box);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(s.px(16), s.px(16), s.px(16), s.px(16));
  row->setSpacing(s.px(16));
  row->addWidget(new ds::ZelviSkeleton(72, 72, 36, s, card));
  auto* lines = new QVBoxLayout();
  lines->setSpacing(s.px(8));
  for (double width : {90.0, 140.0, 200.0}) lines->addWidget(new ds::ZelviSkeleton(width, 12, 6, s, card));
  row->addLayout(lines, 1);
  column->addWidget(card);
  for (int i = 0; i < 4; ++i) column->addWidget(new ds::ZelviSkeleton(std::nullopt, 52, 12, s, box));
  return box;
}

// Shows why the scan failed, in friendly words, with a Retry that makes the same rescan() call as
// the status row's button.
QWidget* NarrowSecurityPage::make_error(const core::ServiceError& error) {
  const auto& t = texts();
  const auto& c = ds::zelvi(this);
  const auto& s = parts_.scale;
  auto* box = new QWidget(body_);
  box->setObjectName("security_error");
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, s.px(24), 0, s.px(24));
  column->setSpacing(s.px(10));
  column->addWidget(new ds::ZelviIcon(ds::ZelviIcons::shield, 36, ds::to_qcolor(c.danger), s, box), 0,
                    Qt::AlignHCenter);
  auto* title = ds::plain_label(security_q(t.watchtower_scan_failed()), ds::ZelviText::card_title(c), s, box);
  title->setAlignment(Qt::AlignHCenter);
  column->addWidget(title);
  auto* reason =
      ds::plain_label(security_q(utils::friendly_error(utils::failure_of(error), {.context = {}, .table = &t})),
                      ds::ZelviText::row_subtitle(c), s, box);
  reason->setAlignment(Qt::AlignHCenter);
  column->addWidget(reason);
  ds::ZelviButtonOptions o;
  o.label = security_q(t.watchtower_retry());
  o.size = ds::ZelviButtonSize::sm;
  o.icon = ds::ZelviIcons::refresh;
  o.on_pressed = [this] {
    if (auto controller = parts_.scope->read(core::watchtower_controller_provider)) (*controller)->rescan();
  };
  retry_ = new ds::ZelviButton(std::move(o), s, box);
  column->addWidget(retry_, 0, Qt::AlignHCenter);
  return box;
}

// Works from shown_, the report the counters were drawn from, but lists only items the vault still
// has. A card may thus count findings while every item is gone; then nothing opens and the result
// is false.
bool NarrowSecurityPage::show_findings(WatchtowerFindingKind kind, const QString& title) {
  auto vault = parts_.scope->read(core::vault_service_provider);
  if (!vault || !shown_) return false;
  const auto items = findings_sheet_items(*shown_, kind, **vault);
  if (items.empty()) return false;
  const auto& c = ds::zelvi(this);
  const auto s = parts_.scale;
  SheetOptions options;
  options.title = title;
  options.max_height_factor = 0.85;
  options.scope = parts_.scope;
  options.scale = s;
  QPointer<NarrowSecurityPage> self(this);
  // The builder gets copies of the items, scale and colours, so a rebuild of the page that
  // replaces shown_ does not disturb an open sheet. Only self needs a check, as the page itself
  // may be gone.
  open_sheet(*this, options, [self, items, kind, s, c](SheetRoute& route) -> QWidget* {
    auto* scroll = new QScrollArea();
    scroll->setObjectName("findings_list");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(s.px(16), 0, s.px(16), s.px(16));
    rows->setSpacing(s.px(4));
    for (const auto& item : items) {
      auto* tile = new SecurityTapCard(
          [self, &route, item, kind] {
            // The sheet is closed first, so that the item's page or editor is not pushed while the
            // sheet still lies on top.
            route.pop();
            if (self) self->open_from_sheet(*item, kind);
          },
          s, list);
      tile->setObjectName("finding_item");
      tile->setAccessibleName(security_q(item->title));
      auto* row = new QHBoxLayout(tile);
      row->setContentsMargins(s.px(12), s.px(8), s.px(12), s.px(8));
      row->setSpacing(s.px(12));
      row->addWidget(
          new ds::CategoryIcon(security_q(std::string(vault::list::category_key(item->kind))), 32, 8, s, tile));
      auto* lines = new QVBoxLayout();
      lines->setSpacing(s.px(2));
      lines->addWidget(ds::plain_label(security_q(item->title), ds::ZelviText::row_title(c), s, tile, false));
      const auto sub = vault::list::core_subtitle(*item);
      // Items without a subtitle get no second label, which would leave a blank line.
      if (!sub.empty())
        lines->addWidget(ds::plain_label(security_q(sub), ds::ZelviText::row_subtitle(c), s, tile, false));
      row->addLayout(lines, 1);
      rows->addWidget(tile);
    }
    rows->addStretch(1);
    // Done after the rows are in place: QScrollArea expects the widget to have its layout already,
    // and it takes ownership of the list.
    scroll->setWidget(list);
    // Only the height it needs, up to 60 % of the screen, then it scrolls.
    const int window_h = self ? self->window()->height() : 800;
    scroll->setMaximumHeight(static_cast<int>(window_h * 0.6));
    // In a window 800 high the cap is 480. A list needing 300 gets a minimum of 300; one needing
    // 900 gets 480 as both minimum and maximum, and scrolls.
    scroll->setMinimumHeight(std::min(list->sizeHint().height(), static_cast<int>(window_h * 0.6)));
    return scroll;
  });
  return true;
}

// Leads from a tapped row to the item. Expiring-soon findings go to the editor even when open_item
// is given; other kinds go to open_item, or to the item's page without it.
void NarrowSecurityPage::open_from_sheet(const models::VaultItem& item, WatchtowerFindingKind kind) {
  auto& scope = *parts_.scope;
  // Set on every path, before any navigation, so the destination can already read the selection.
  scope.set(core::selected_item_id_provider, std::optional<std::string>(item.id));
  if (kind == WatchtowerFindingKind::ExpiringSoon) {
    // An item that already has a reminder date asks for focus on its expiry, one without asks for
    // focus on the reminder. The request is stored before the push, so it is there when the editor
    // is built.
    scope.set(item.reminder_due_at ? vault::expiry_focus_item_provider : vault::reminder_focus_item_provider,
              std::optional<std::string>(item.id));
    push(router::AppRoutes::edit_item_path(item.id));
    return;
  }
  if (parts_.open_item) {
    parts_.open_item(item.id);
    return;
  }
  push(router::AppRoutes::item_path(item.id));
}

// A given push callback replaces the navigator entirely; the two are never both used.
void NarrowSecurityPage::push(const std::string& location) {
  if (parts_.push) {
    parts_.push(location);
    return;
  }
  // Checks both that the scope yields a value and that the navigator in it is not null. Failing
  // either, the call does nothing.
  if (auto navigator = parts_.scope->read(router::navigator_provider); navigator && *navigator)
    (*navigator)->push(location);
}

// The result belongs to parent by Qt's rules; with a null parent the caller must delete it. The
// scope and timers in parts must be set, since the constructor uses both without a check.
QWidget* make_narrow_security_page(NarrowSecurityParts parts, QWidget* parent) {
  return new NarrowSecurityPage(std::move(parts), parent);
}

}  // namespace vault_ui::mobile
