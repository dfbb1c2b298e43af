/*
 * Builds the report page as a column of three widgets, a header, a breach-check bar and a body,
 * and swaps in fresh ones when the state they show changes. The constructor subscribes to the
 * report, to the running breach scan and to the breach-check setting; report and setting lead to
 * rebuild(), the running flag just to rebuild_header(). rebuild() picks the body: an error first,
 * then the last report kept in shown_, else the skeleton. The builders leave raw pointers to
 * buttons, ring and grid in members, so a pointer has to be reset or replaced together with the
 * widget it points into. Old widgets are deleted late, since a rebuild may start inside one of
 * their own click handlers.
 */
#include "vault_ui/watchtower/watchtower_page.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_providers.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "design_system/widgets/layout_clearing.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_skeleton.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/shell/sidebar_selection.hpp"
#include "vault_ui/utils/friendly_error.hpp"
#include "vault_ui/utils/icon_tile.hpp"
#include "vault_ui/vault/editor_focus_requests.hpp"
#include "vault_ui/watchtower/ai_chat_card.hpp"
#include "vault_ui/watchtower/reminders_card.hpp"

namespace vault_ui::watchtower {
namespace {

namespace ds = design_system;
namespace core = app_core::services;

// The length is passed along because a string_view need not end in a null character.
QString page_q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Danger leaves the switch and shares the last return, which also catches a value outside the
// enum.
QColor score_qcolor(ScoreColor color, const ds::ZelviColorScheme& c) {
  switch (color) {
    case ScoreColor::Accent: return ds::to_qcolor(c.brand);
    case ScoreColor::Warning: return ds::to_qcolor(c.warning);
    case ScoreColor::Danger: break;
  }
  return ds::to_qcolor(c.danger);
}

// A rounded surface box with a border, holding a column.
class ReportPanel : public QWidget {
 public:
  ReportPanel(const ds::Scale& scale, QWidget* parent) : QWidget(parent), scale_(scale) {}

 protected:
  // Colours are looked up at each paint and not stored, so a repaint is enough to pick up changed
  // ones.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& colors = ds::zelvi(this);
    QPainterPath box;
    const double r = scale_.exact(12);
    // A one-pixel pen is centred on its path, so the box is drawn in by half a pixel to keep the
    // whole line inside the widget. At a width of 200 the path runs from 0.5 to 199.5 and the line
    // covers 0 to 1 and 199 to 200.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    painter.fillPath(box, ds::to_qcolor(colors.surface));
    painter.setPen(QPen(ds::to_qcolor(colors.border), 1));
    painter.drawPath(box);
  }

 private:
  ds::Scale scale_;
};

// Fills both out parameters on each path, so callers may pass colours that are not set yet. The
// three signal tones derive the background from the foreground by washing it; Neutral leaves the
// switch and takes the plain surface colour.
void finding_tone_colors(FindingTone tone, const ds::ZelviColorScheme& c, QColor& fg, QColor& bg) {
  switch (tone) {
    case FindingTone::Danger:
      fg = ds::to_qcolor(c.danger);
      bg = utils::washed(fg, 0.12);
      return;
    case FindingTone::Warning:
      fg = ds::to_qcolor(c.warning);
      bg = utils::washed(fg, 0.14);
      return;
    case FindingTone::Primary:
      fg = ds::to_qcolor(c.brand);
      bg = utils::washed(fg, 0.12);
      return;
    case FindingTone::Neutral: break;
  }
  fg = ds::to_qcolor(c.text_secondary);
  bg = ds::to_qcolor(c.surface);
}

// Out of the layout and out of sight at once; deleted once control returns.
void retire(QVBoxLayout& column, QWidget* widget) {
  // removeWidget() ends only the layout's hold: the widget remains a visible child of the page,
  // hence hide(). The deletion is deferred because the caller may be running inside a handler of
  // this very widget, for example the retry button's, when the report changes during rescan().
  column.removeWidget(widget);
  widget->hide();
  widget->deleteLater();
}

}  // namespace

// ---------------------------------------------------------------- ring and grid

ScoreRing::ScoreRing(std::int64_t score, QColor track, QColor arc, const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), score_(score), track_(track), arc_(arc), scale_(scale) {
  setFixedSize(scale.size(132, 132));
}

// An unchanged look returns early and costs no repaint. The counter counts requests, not paints,
// since Qt may merge several update() calls into one paint event.
void ScoreRing::set_look(std::int64_t score, QColor track, QColor arc) {
  if (score == score_ && track == track_ && arc == arc_) return;
  score_ = score;
  track_ = track;
  arc_ = arc;
  ++repaints_asked_;
  update();
}

void ScoreRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The pen is centred on the circle, so the radius must leave room for the outer half of the
  // stroke. At scale 1 it is 66 - 10 = 56, and the stroke covers 51 to 61, which stays 5 pixels
  // inside the edge.
  const double stroke = scale_.exact(10);
  const double radius = width() / 2.0 - stroke;
  const QPointF centre(width() / 2.0, height() / 2.0);
  const QRectF circle(centre.x() - radius, centre.y() - radius, radius * 2, radius * 2);
  painter.setPen(QPen(track_, stroke));
  painter.drawEllipse(circle);
  const double fraction = score_arc_fraction(score_);
  // At zero the arc is skipped, because round caps reach past the ends of the arc and could leave
  // a dot. A negative span runs clockwise: a fraction of 0.75 gives -4320 sixteenths, that is 270
  // degrees from the top, ending at nine o'clock.
  if (fraction > 0) {
    QPen pen(arc_, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts sixteenths of a degree, anticlockwise from three o'clock.
    painter.drawArc(circle, 90 * 16, -static_cast<int>(fraction * 360 * 16));
  }
  const auto& colors = ds::zelvi(this);
  QFont big = font();
  big.setPixelSize(scale_.px(34));
  big.setWeight(QFont::DemiBold);
  painter.setFont(big);
  painter.setPen(ds::to_qcolor(colors.text_primary));
  // The two text boxes meet without overlapping. At scale 1 and a height of 132 the number takes
  // 38 to 78 and the line below it 78 to 94.
  painter.drawText(QRectF(0, height() / 2.0 - scale_.exact(28), width(), scale_.exact(40)), Qt::AlignCenter,
                   QString::number(score_));
  QFont small = font();
  small.setPixelSize(scale_.px(11));
  painter.setFont(small);
  painter.setPen(ds::to_qcolor(colors.text_tertiary));
  painter.drawText(QRectF(0, height() / 2.0 + scale_.exact(12), width(), scale_.exact(16)), Qt::AlignCenter,
                   QStringLiteral("/ 100"));
}

// The specs are kept as a member because lay_out() builds the cards from them again whenever the
// column count changes.
StatGrid::StatGrid(std::vector<StatSpec> specs, const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), specs_(std::move(specs)), scale_(scale) {
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setSpacing(scale.px(12));
  // No layout has sized the grid yet, so this count comes from the widget's initial width;
  // resizeEvent() corrects it once the real width is known.
  lay_out(stat_grid_columns(width() / scale.exact(1)));
}

void StatGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Dividing by the scaled size of one unit turns pixels into design units, so the breakpoints
  // hold at any scale: if one unit is 1.5 pixels, 900 pixels count as 600 units.
  const int wanted = stat_grid_columns(event->size().width() / scale_.exact(1));
  // Cards are rebuilt only when the count changes. Otherwise each pixel of a window drag would
  // recreate them, and a resize caused by the new cards could start another round.
  if (wanted != columns_) lay_out(wanted);
}

// Throws away the present cards and places new ones. The column count must be at least 1, because
// it is used as a divisor below.
void StatGrid::lay_out(int columns) {
  columns_ = columns;
  ds::clear_layout(*grid_);
  const auto& colors = ds::zelvi(this);
  for (std::size_t i = 0; i < specs_.size(); ++i) {
    const auto& spec = specs_[i];
    ds::StatCardOptions options{.label = page_q(spec.label),
                                .value = QString::number(spec.value),
                                .caption = page_q(spec.caption),
                                .caption_color = spec.caption_danger ? std::optional(colors.danger) : std::nullopt,
                                .icon = spec.icon,
                                .tone = spec.tone,
                                .on_tap = {}};
    // Fills row by row: with 3 columns the card at index 4 lands in row 1, column 1.
    grid_->addWidget(new ds::StatCard(std::move(options), scale_, this), static_cast<int>(i) / columns,
                     static_cast<int>(i) % columns);
  }
  for (int c = 0; c < columns; ++c) grid_->setColumnStretch(c, 1);
}

// ---------------------------------------------------------------- page

WatchtowerPage::WatchtowerPage(WatchtowerPageParts parts, QWidget* parent) : QWidget(parent), parts_(std::move(parts)) {
  setObjectName("watchtower_page");
  if (!parts_.revealer) parts_.revealer = std::make_shared<FileRevealer>();
  if (!parts_.launcher) parts_.launcher = std::make_shared<utils::DesktopUrlLauncher>();
  column_ = new QVBoxLayout(this);
  const auto& s = parts_.scale;
  // The bottom margin is 0 so that the scrolling report reaches the window's edge; make_report()
  // puts its bottom space inside the scrolled content instead.
  column_->setContentsMargins(s.px(24), s.px(16), s.px(24), 0);
  column_->setSpacing(s.px(12));
  auto& scope = *parts_.scope;
  // Asked for before the listeners exist, so a state that is set during this call raises no toast
  // here; the rebuild() at the end shows it.
  if (auto controller = scope.read(core::watchtower_controller_provider)) (*controller)->ensure_built();
  // The listeners capture the page itself, so their subscriptions are kept in a member and
  // destroyed with it.
  watches_.push_back(scope.listen(core::watchtower_report_provider, [this](const core::WatchtowerReportValue& before,
                                                                           const core::WatchtowerReportValue& now) {
    // The report is dereferenced without a check, so report_ends_scan() may return true only when
    // the new value holds one.
    if (report_ends_scan(parts_.scope->read(core::hibp_enabled_provider), before, now))
      toast_result(*parts_.scope, view(), *now.data());
    rebuild();
  }));
  watches_.push_back(scope.listen(core::watchtower_hibp_running_provider, [this](bool before, bool now) {
    const auto report = parts_.scope->read(core::watchtower_report_provider);
    // With the breach check on, a scan ends when its run stops, which is the change from true to
    // false. The run can stop while no report is there, hence the null test.
    if (before && !now && report.data() != nullptr) toast_result(*parts_.scope, view(), *report.data());
    rebuild_header();
  }));
  // The setting shows in the bar's icon, text and switch and decides whether the report has a
  // footer, so the header alone would not do.
  watches_.push_back(scope.listen(core::hibp_enabled_provider, [this](bool, bool) { rebuild(); }));
  rebuild();
}

// The language is read at each call, so a rebuild uses the current one. The address of the result
// is handed to cards and to view(), so the table must not be a temporary.
const app_core::l10n::AppLocalizations& WatchtowerPage::texts() const {
  return l10n::localizations_for(parts_.scope->read(core::locale_provider));
}

utils::ActionView WatchtowerPage::view() { return {this, &texts(), parts_.toasts, parts_.scope}; }

// This member hides the free function of the same name, which is why rebuild_header() calls that
// one with its namespace.
QString WatchtowerPage::header_status() const { return status_ != nullptr ? status_->text() : QString(); }

void WatchtowerPage::rebuild() {
  const auto value = parts_.scope->read(core::watchtower_report_provider);
  // Keeps a copy, so that a later loading state without data can still show the last report. A
  // placeholder is copied too and replaces an older report, which brings the skeleton back.
  if (value.data() != nullptr) shown_ = *value.data();
  // The header goes first because the bar is inserted at index 1, right below it. On later
  // rebuilds the old body is still in the column at that point, and the new bar lands above it.
  rebuild_header();
  if (bar_ != nullptr) retire(*column_, bar_);
  bar_ = make_breach_bar();
  column_->insertWidget(1, bar_);
  if (body_ != nullptr) retire(*column_, body_);
  // These point into the body just retired and would dangle once it is deleted. Only the builder
  // of the matching body sets them again, so they stay null, or 0, for the other kinds.
  grid_ = nullptr;
  ring_ = nullptr;
  retry_ = nullptr;
  finding_rows_ = 0;
  // An error wins even when an older report is still held in shown_.
  if (value.error() != nullptr) {
    body_kind_ = Body::Error;
    body_ = make_error(*value.error());
  } else if (shown_ && !is_placeholder(*shown_)) {
    body_kind_ = Body::Report;
    body_ = make_report(*shown_);
  } else {
    body_kind_ = Body::Loading;
    body_ = make_loading();
  }
  column_->addWidget(body_, 1);
}

// Builds a complete new header and then puts it in the old one's place, leaving bar and body
// alone. It can therefore run on its own when only the breach scan starts or stops.
void WatchtowerPage::rebuild_header() {
  const auto& t = texts();
  const auto& colors = ds::zelvi(this);
  const auto& s = parts_.scale;
  auto& scope = *parts_.scope;
  const auto value = scope.read(core::watchtower_report_provider);
  const bool running = scope.read(core::watchtower_hibp_running_provider);
  const bool busy = value.is_loading() || running;
  // Prefers the current data, falls back to the last report while a new one loads, and is null
  // when there has been neither.
  const core::WatchtowerReport* report = value.data() != nullptr ? value.data() : (shown_ ? &*shown_ : nullptr);
  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(s.px(8));
  row->addWidget(new ds::ZelviIcon(ds::ZelviIcons::shield, 20, ds::to_qcolor(colors.brand), s, header));
  row->addWidget(ds::plain_label(page_q(t.watchtower_title()), ds::ZelviText::large_title(colors), s, header, false));
  // The status takes what the title and the button leave and wraps there,
  // so that a narrow window never cuts the title.
  status_ = ds::plain_label(page_q(watchtower::header_status(t, report, running, parts_.timers->clock().unix_ms())),
                            ds::ZelviText::caption(colors), s, header, true);
  status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(status_, 1);
  // The outer lambda runs at once and may use locals by reference. The press handler runs later,
  // after those locals are gone, so it captures only the page.
  rescan_ = new ds::ZelviButton(
      [&] {
        ds::ZelviButtonOptions o;
        o.label = page_q(rescan_label(t, busy));
        o.on_pressed = [this] { request_rescan(*parts_.scope, view()); };
        o.variant = ds::ZelviButtonVariant::secondary;
        o.size = ds::ZelviButtonSize::sm;
        o.icon = ds::ZelviIcons::refresh;
        o.disabled = busy;
        return o;
      }(),
      s, header);
  row->addWidget(rescan_);
  if (header_ != nullptr) {
    // replaceWidget() keeps the position and returns the old layout item, which the caller must
    // delete. That does not delete the widget, which goes later because its rescan button may be
    // the one being pressed.
    delete column_->replaceWidget(header_, header);
    header_->hide();
    header_->deleteLater();
  } else {
    column_->insertWidget(0, header);
  }
  header_ = header;
}

QWidget* WatchtowerPage::make_breach_bar() {
  const auto& t = texts();
  const auto& colors = ds::zelvi(this);
  const auto& s = parts_.scale;
  const bool on = parts_.scope->read(core::hibp_enabled_provider);
  auto* bar = new ReportPanel(s, this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(s.px(14), s.px(10), s.px(14), s.px(10));
  row->setSpacing(s.px(10));
  row->addWidget(
      new ds::ZelviIcon(ds::ZelviIcons::shield, 18, ds::to_qcolor(on ? colors.brand : colors.text_tertiary), s, bar));
  auto* lines = new QVBoxLayout();
  lines->setSpacing(s.px(2));
  lines->addWidget(
      ds::plain_label(page_q(t.watchtower_breach_check()), ds::ZelviText::row_title(colors).with_weight(500), s, bar));
  lines->addWidget(ds::plain_label(page_q(on ? t.watchtower_breach_check_on() : t.watchtower_breach_check_off()),
                                   ds::ZelviText::row_subtitle(colors), s, bar));
  // The stretch gives the texts the free width and pushes the switch to the right edge.
  row->addLayout(lines, 1);
  // The switch starts from the stored setting, and breach_ moves on to the new one with each
  // rebuild of the bar.
  breach_ = new ds::ZelviToggle(
      on, [this](bool value) { toggle_breach(value); }, false, s, bar);
  row->addWidget(breach_);
  return bar;
}

// Hands the wish to on_hibp_toggle() together with a way to ask the user: the function given in
// the parts or, failing that, a confirmation dialog over this page.
void WatchtowerPage::toggle_breach(bool on) {
  auto explain = parts_.explain;
  if (!explain) {
    // The explanation may be asked for when the page is already gone; the guarded pointer is then
    // null and the answer is a plain no.
    QPointer<WatchtowerPage> self(this);
    explain = [self](const std::string& title, const std::string& message, const std::string& label) {
      if (!self) return core::Task<bool>::ready(false);
      ds::ConfirmOptions options = [&] {
        ds::ConfirmOptions o;
        o.confirm_label = page_q(label);
        o.message = page_q(message);
        o.title = page_q(title);
        return o;
      }();
      options.icon = ds::ZelviIcons::shield;
      options.tone = ds::HintToneSeed::info;
      // Turns the dialog's answer into the yes or no that the flow expects. The callback holds a
      // copy of the promise while the future is taken from the local one, so both must share one
      // state.
      app_core::async::Promise<bool, core::ServiceError> answered;
      ds::ConfirmDialog::show(*self, std::move(options))
          .then(nullptr, [answered](ds::ConfirmFuture::Result answer) mutable {
            // Three things must hold for a yes: the dialog did not fail, it gave an answer, and
            // that answer is true. An error or an empty answer counts as a no.
            answered.complete(answer && *answer && **answer);
          });
      return answered.future();
    };
  }
  QPointer<WatchtowerPage> self(this);
  // The outcome itself is ignored and the switch is set to what is stored. breach_ is read through
  // the page at that moment, because a change of the setting rebuilds the bar and replaces the
  // switch.
  on_hibp_toggle(*parts_.scope, texts(), on, explain).then(nullptr, [self](core::Task<void>::Result) {
    // A cancelled explanation leaves the switch off.
    if (self && self->breach_ != nullptr)
      self->breach_->set_value(self->parts_.scope->read(core::hibp_enabled_provider));
  });
}

QWidget* WatchtowerPage::make_report(const core::WatchtowerReport& report) {
  const auto& t = texts();
  const auto& s = parts_.scale;
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the content follow the viewport's width up to the maximum set below, so the statistics
  // grid receives resize events and can choose its columns again.
  scroll->setWidgetResizable(true);
  auto* content = new QWidget(scroll);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, s.px(24));
  column->setSpacing(s.px(14));
  content->setMaximumWidth(s.px(report_body_max_width));
  column->addWidget(new RemindersCard({.scope = parts_.scope,
                                       .table = &t,
                                       .toasts = parts_.toasts,
                                       .clock = &parts_.timers->clock(),
                                       .scale = s,
                                       .layout = std::nullopt},
                                      {}, content));
  // The card is created as a child of the page, but adding it to this layout makes it a child of
  // the content, so it is deleted with the body.
  column->addWidget(make_score_card(report));
  if (report.breach_check_incomplete)
    column->addWidget(new ds::HintCard({.icon = ds::ZelviIcons::alert,
                                        .tone = ds::HintTone::warning,
                                        .title = std::nullopt,
                                        .body = page_q(t.watchtower_breach_unfinished()),
                                        .compact = false},
                                       s, content));
  grid_ = new StatGrid(stat_specs(t, report), s, content);
  column->addWidget(grid_);
  column->addWidget(new AiChatCard({.scope = parts_.scope,
                                    .timers = parts_.timers,
                                    .table = &t,
                                    .toasts = parts_.toasts,
                                    .scale = s,
                                    .revealer = parts_.revealer},
                                   content));
  column->addWidget(make_recommendations(report));
  // The footer is tied to the breach check; switching the check rebuilds the body, so the test is
  // needed only here.
  if (parts_.scope->read(core::hibp_enabled_provider)) column->addWidget(make_footer());
  // Takes up spare height, so that a short report stays at the top instead of spreading out.
  column->addStretch(1);
  // Done last, because a scroll area expects its widget's layout to be in place when the widget is
  // set.
  scroll->setWidget(content);
  return scroll;
}

QWidget* WatchtowerPage::make_score_card(const core::WatchtowerReport& report) {
  const auto& t = texts();
  const auto& colors = ds::zelvi(this);
  const auto& s = parts_.scale;
  auto* card = new ReportPanel(s, this);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(s.px(20), s.px(20), s.px(20), s.px(20));
  row->setSpacing(s.px(20));
  ring_ = new ScoreRing(report.score, ds::to_qcolor(colors.border), score_qcolor(score_color(report.score), colors), s,
                        card);
  row->addWidget(ring_);
  auto* lines = new QVBoxLayout();
  lines->setSpacing(s.px(6));
  // This stretch and the equal one after the labels centre the three lines beside the ring.
  lines->addStretch(1);
  lines->addWidget(ds::plain_label(page_q(t.watchtower_overall_security_score()),
                                   ds::ZelviText::section(colors).with_color(colors.brand), s, card));
  lines->addWidget(ds::plain_label(page_q(score_summary(t, report)), ds::ZelviText::card_title(colors), s, card));
  // The number of items is read from the vault state now and is not part of the report.
  lines->addWidget(ds::plain_label(page_q(score_detail(t, report, report_item_count(*parts_.scope))),
                                   ds::ZelviText::row_subtitle(colors), s, card));
  lines->addStretch(1);
  row->addLayout(lines, 1);
  return card;
}

QWidget* WatchtowerPage::make_recommendations(const core::WatchtowerReport& report) {
  const auto& t = texts();
  const auto& colors = ds::zelvi(this);
  const auto& s = parts_.scale;
  auto* card = new ReportPanel(s, this);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(s.px(16), s.px(14), s.px(16), s.px(14));
  column->setSpacing(s.px(4));
  auto* head = new QHBoxLayout();
  head->addWidget(ds::plain_label(page_q(t.watchtower_recommendations()), ds::ZelviText::card_title(colors), s, card));
  head->addStretch(1);
  // The number comes from the report's own count while the rows come from top_findings(), so the
  // two need not match.
  head->addWidget(
      ds::plain_label(page_q(open_issues_label(t, report.issue_count)), ds::ZelviText::caption(colors), s, card));
  column->addLayout(head);
  const auto top = top_findings(report);
  // With nothing to recommend, the card ends here and finding_rows_ keeps the 0 that rebuild()
  // gave it.
  if (top.empty()) {
    column->addWidget(new ds::ZelviIcon(ds::ZelviIcons::shield, 28, ds::to_qcolor(colors.success), s, card), 0,
                      Qt::AlignHCenter);
    auto* clear =
        ds::plain_label(page_q(t.watchtower_no_recommendations()), ds::ZelviText::row_subtitle(colors), s, card);
    clear->setAlignment(Qt::AlignHCenter);
    column->addWidget(clear);
    return card;
  }
  // The last row is marked by its index: of three findings, the one at index 2 gives 3 == 3.
  for (std::size_t i = 0; i < top.size(); ++i) column->addWidget(make_finding_row(top[i], i + 1 == top.size()));
  finding_rows_ = static_cast<int>(top.size());
  return card;
}

QWidget* WatchtowerPage::make_finding_row(const core::WatchtowerFinding& finding, bool last) {
  const auto& t = texts();
  const auto& colors = ds::zelvi(this);
  const auto& s = parts_.scale;
  auto* row_widget = new QWidget(this);
  // The object name is the one thing that depends on the row being last.
  row_widget->setObjectName(last ? "finding_last" : "finding");
  auto* row = new QHBoxLayout(row_widget);
  row->setContentsMargins(0, s.px(8), 0, s.px(8));
  row->setSpacing(s.px(12));
  const auto tone = finding_tone(finding);
  QColor fg, bg;
  finding_tone_colors(tone, colors, fg, bg);
  row->addWidget(new utils::IconTile(finding_icon(finding.kind), 36, 18, 10, fg, bg, s, row_widget));
  auto* lines = new QVBoxLayout();
  lines->setSpacing(s.px(2));
  lines->addWidget(
      ds::plain_label(page_q(watchtower_finding_text(t, finding)), ds::ZelviText::row_title(colors), s, row_widget));
  if (finding.detail)
    lines->addWidget(ds::plain_label(page_q(*finding.detail), ds::ZelviText::row_subtitle(colors), s, row_widget));
  row->addLayout(lines, 1);
  // Read from the vault and not from the finding, and false when there is no vault service or the
  // item is no longer found. It affects just the button's label.
  bool has_reminder = false;
  if (auto vault = parts_.scope->read(core::vault_service_provider))
    if (auto item = (*vault)->get(finding.item_id)) has_reminder = item->reminder_due_at.has_value();
  const bool danger = tone == FindingTone::Danger;
  row->addWidget(new ds::ZelviButton(
      [&] {
        ds::ZelviButtonOptions o;
        o.label = page_q(finding_action_label(t, finding.kind, has_reminder));
        // The finding is captured by value, since the report that the reference points into can be
        // replaced while the row is still on screen.
        o.on_pressed = [this, finding] { open_finding(finding); };
        o.variant = danger ? ds::ZelviButtonVariant::primary : ds::ZelviButtonVariant::secondary;
        o.size = ds::ZelviButtonSize::sm;
        o.trailing_icon = ds::ZelviIcons::chevron_right;
        o.destructive = danger;
        return o;
      }(),
      s, row_widget));
  return row_widget;
}

// Sets the section, the selected item and, where needed, the editor state first and navigates
// last, so that the view being opened finds them in place.
void WatchtowerPage::open_finding(const core::WatchtowerFinding& finding) {
  auto& scope = *parts_.scope;
  scope.set(shell::sidebar_selection_provider, shell::SidebarSelection{finding_section(finding.kind)});
  scope.set(core::selected_item_id_provider, std::optional<std::string>(finding.item_id));
  // Findings of this kind also open the item for editing with a field in focus; the others just
  // select it. The vault is asked again because the item may have changed since the row was built.
  if (finding.kind == core::WatchtowerFindingKind::ExpiringSoon) {
    bool has_due = false;
    if (auto vault = scope.read(core::vault_service_provider))
      if (auto item = (*vault)->get(finding.item_id)) has_due = item->reminder_due_at.has_value();
    scope.set(has_due ? vault::expiry_focus_item_provider : vault::reminder_focus_item_provider,
              std::optional<std::string>(finding.item_id));
    scope.set(core::editing_item_id_provider, std::optional<std::string>(finding.item_id));
  }
  // Both the provider's value and what it refers to may be empty; in that case the selection is
  // still made but the page does not change.
  if (auto navigator = scope.read(router::navigator_provider); navigator && *navigator) (*navigator)->go("/");
}

QWidget* WatchtowerPage::make_footer() {
  const auto& t = texts();
  const auto& colors = ds::zelvi(this);
  const auto& s = parts_.scale;
  auto* footer = new QWidget(this);
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(s.px(4), 0, s.px(4), 0);
  row->setSpacing(s.px(6));
  row->addWidget(new ds::ZelviIcon(ds::ZelviIcons::shield, 12, ds::to_qcolor(colors.text_tertiary), s, footer), 0,
                 Qt::AlignTop);
  row->addWidget(ds::plain_label(page_q(t.watchtower_breach_footer()), ds::ZelviText::caption(colors), s, footer), 1);
  ds::ZelviButtonOptions learn;
  learn.label = page_q(t.watchtower_learn_more());
  learn.variant = ds::ZelviButtonVariant::ghost;
  learn.size = ds::ZelviButtonSize::sm;
  learn.on_pressed = [this] {
    // Parsed at the click. Another scheme or an address without a host ends the handler silently.
    const QUrl url(parts_.learn_more_url);
    // Only a web address from the setting is opened.
    if (url.scheme() != QStringLiteral("https") || url.host().isEmpty()) return;
    // The launcher answers later, when the page may have been closed; the callback then does
    // nothing.
    QPointer<WatchtowerPage> self(this);
    parts_.launcher->open_external(url).then(nullptr, [self](core::Task<bool>::Result opened) {
      if (!self || self->parts_.toasts == nullptr) return;
      const auto& tt = self->texts();
      // Two different failures are told apart: an error gets its own friendly text, while a call
      // that succeeded but returned false gets the general message about the browser.
      if (!opened)
        self->parts_.toasts->show_error(
            utils::friendly_error(utils::failure_of(opened.error()), {.context = {}, .table = &tt}));
      else if (!*opened)
        self->parts_.toasts->show_error(std::string(tt.watchtower_could_not_open_browser()));
    });
  };
  auto* more = new ds::ZelviButton(std::move(learn), s, footer);
  row->addWidget(more, 0, Qt::AlignTop);
  return footer;
}

// Mirrors the report's shape, so that little moves when the real one arrives: the radius of 66
// makes the 132-wide block a circle like the ring, and the gaps of 20 and 12 match the score card
// and the grid.
QWidget* WatchtowerPage::make_loading() {
  const auto& s = parts_.scale;
  auto* box = new QWidget(this);
  box->setObjectName("watchtower_loading");
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(s.px(14));
  auto* score = new QHBoxLayout();
  score->setSpacing(s.px(20));
  score->addWidget(new ds::ZelviSkeleton(132, 132, 66, s, box));
  auto* lines = new QVBoxLayout();
  lines->addStretch(1);
  for (double width : {120.0, 220.0, 300.0}) lines->addWidget(new ds::ZelviSkeleton(width, 14, 6, s, box));
  lines->addStretch(1);
  score->addLayout(lines, 1);
  column->addLayout(score);
  auto* tiles = new QGridLayout();
  tiles->setSpacing(s.px(12));
  // Four tiles in two rows of two: index 3 lands in row 1, column 1.
  for (int i = 0; i < 4; ++i) tiles->addWidget(new ds::ZelviSkeleton(std::nullopt, 84, 12, s, box), i / 2, i % 2);
  column->addLayout(tiles);
  column->addStretch(1);
  return box;
}

QWidget* WatchtowerPage::make_error(const core::ServiceError& error) {
  const auto& t = texts();
  const auto& colors = ds::zelvi(this);
  const auto& s = parts_.scale;
  auto* box = new QWidget(this);
  box->setObjectName("watchtower_error");
  auto* column = new QVBoxLayout(box);
  column->setSpacing(s.px(10));
  // One part of the free height goes above the message and two parts below, so it sits a little
  // over the middle: of 300 spare pixels, 100 are above and 200 below.
  column->addStretch(1);
  column->addWidget(new ds::ZelviIcon(ds::ZelviIcons::shield, 36, ds::to_qcolor(colors.danger), s, box), 0,
                    Qt::AlignHCenter);
  auto* title = ds::plain_label(page_q(t.watchtower_scan_failed()), ds::ZelviText::card_title(colors), s, box);
  title->setAlignment(Qt::AlignHCenter);
  column->addWidget(title);
  auto* reason = ds::plain_label(page_q(utils::friendly_error(utils::failure_of(error), {.context = {}, .table = &t})),
                                 ds::ZelviText::row_subtitle(colors), s, box);
  reason->setAlignment(Qt::AlignHCenter);
  // The limit makes a long reason wrap in a narrow column, and the alignment below centres that
  // column in the page.
  reason->setMaximumWidth(s.px(400));
  column->addWidget(reason, 0, Qt::AlignHCenter);
  retry_ = new ds::ZelviButton(
      [&] {
        ds::ZelviButtonOptions o;
        o.label = page_q(t.watchtower_retry());
        o.on_pressed = [this] {
          // Goes straight to the controller and not through request_rescan(), which would also
          // mark the scan as asked for. Without a controller the press does nothing.
          if (auto controller = parts_.scope->read(core::watchtower_controller_provider)) (*controller)->rescan();
        };
        o.icon = ds::ZelviIcons::refresh;
        return o;
      }(),
      s, box);
  column->addWidget(retry_, 0, Qt::AlignHCenter);
  column->addStretch(2);
  return box;
}

}  // namespace vault_ui::watchtower
