/*
 * Builds the empty detail side of the home view and the AI setup strip, plus small helpers that
 * other panes use too. Each view holds its own copy of the parts, listens to providers in the
 * scope and reads them afresh on a change. The card and the pane compare the newly derived plan or
 * content with what they last built and return early when nothing differs. NoSelectionPane chooses
 * one body at a time; a GetStartedCard inside it follows its own providers and hides itself, and
 * both react to the same dismissed flag.
 */
#include "vault_ui/vault/panes/home_pane_views.hpp"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_core/services/mcp_setup_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/sync_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/icons/zelvi_mark.hpp"
#include "design_system/text/cut_text.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/layout_clearing.hpp"
#include "design_system/widgets/painting.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_text_link.hpp"
#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/auth/unlock_controller.hpp"
#include "vault_ui/router/navigator.hpp"

namespace vault_ui::vault::panes {

namespace ds = design_system;
namespace svc = app_core::services;
using ds::ZelviIcons;

// Takes pointer and length, so the text needs no terminating null. The result is a copy and may
// outlive the view it came from.
QString pane_text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

PaneIconTile::PaneIconTile(ZelviIcons icon, double side, double glyph, bool accent, const ds::Scale& scale,
                           QWidget* parent)
    : QWidget(parent), icon_(icon), glyph_(glyph), accent_(accent), scale_(scale) {
  // The side and the glyph are given in logical pixels and scaled here and in paintEvent.
  setFixedSize(scale_.size(side, side));
}

void PaneIconTile::paintEvent(QPaintEvent*) {
  const auto& colors = ds::zelvi(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The corner radius follows the tile: at scale 1 a side of 40 gives corners of 10, and a glyph
  // of 22 starts (40 - 22) / 2 = 9 pixels in from each edge.
  ds::fill_rounded(painter, QRectF(rect()), width() / 4.0, accent_ ? colors.brand_soft : colors.fill);
  const double glyph = scale_.exact(glyph_);
  ds::paint_icon(painter, icon_, QRectF((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph),
                 ds::to_qcolor(accent_ ? colors.brand : colors.text_secondary));
}

// Showing a widget without a parent would open it as a window of its own, so such a view is left
// untouched. It isn't explicitly hidden either, and so appears with its parent once it is placed.
void show_when_placed(QWidget& view, bool shown) {
  if (!shown)
    view.hide();
  else if (view.parentWidget())
    view.show();
}

void push_location(const PaneParts& parts, const std::string& location) {
  // A push function given in the parts wins over the navigator. If there is neither, the request
  // is dropped.
  if (parts.push) return parts.push(location);
  if (auto navigator = parts.scope->read(router::navigator_provider)) (*navigator)->push(location);
}

namespace {

// Logical pixels, scaled where they are used. The placeholder block shares the card's limit.
constexpr double card_max_width = 420;
constexpr double ai_panel_max_width = 460;

// A scroll area without a frame or its own background, holding `content`
// at most `max_width` wide and centred.
QScrollArea* centred_scroll(QWidget* content, double max_width, const ds::Scale& scale, QWidget* parent) {
  // Made without a parent because setWidget() below hands it to the scroll area; adding the
  // content to its layout gives the holder ownership of that in turn.
  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  // The limit sits on the content while the holder fills the viewport. At scale 1, content limited
  // to 420 in a viewport of 600 has 90 pixels free on each side.
  content->setMaximumWidth(scale.px(max_width));
  // Only a vertical flag is given. A horizontal one would hold the content at its size hint
  // instead of letting it grow up to the limit.
  row->addWidget(content, 0, Qt::AlignVCenter);
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(holder);
  scroll->setAlignment(Qt::AlignCenter);
  return scroll;
}

// One checklist row: an empty circle, the title over the subtitle, a
// chevron. The subtitle wraps onto more lines where the pane is narrow.
class StepRow final : public QAbstractButton {
 public:
  StepRow(GetStartedStep step, const ds::Scale& scale, QWidget* parent)
      : QAbstractButton(parent), step_(std::move(step)), scale_(scale) {
    // The texts are painted by hand and there are no child labels, so assistive tools get both of
    // them from this name.
    setAccessibleName(pane_text(step_.title) + "," + pane_text(step_.subtitle));
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the row when the pointer enters or leaves; without it the hover fill in
    // paintEvent could lag behind.
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(scale_.px(52));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells layouts to ask heightForWidth(), since a narrower row wraps its subtitle onto more
    // lines and has to be taller.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  const GetStartedStep& step() const noexcept { return step_; }
  // The width of 360 is only a starting point for the hint; the real height comes from the width
  // the layout gives.
  QSize sizeHint() const override { return {scale_.px(360), heightForWidth(scale_.px(360))}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    // One title line, the wrapped subtitle and 16 of padding, but at least 52. With a title line
    // of 18 and two subtitle lines of 16 at scale 1, that is 18 + 32 + 16 = 66; with one subtitle
    // line it is 50, raised to 52. Rounding up keeps the last line from being cut.
    const double texts = scale_.exact(title_style().line_pixels()) + subtitle_height(text_width(width));
    return std::max(scale_.px(52), static_cast<int>(std::ceil(texts + scale_.exact(16))));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& colors = ds::zelvi(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) ds::fill_rounded(painter, QRectF(rect()), scale_.exact(8), colors.hover);
    const double circle = scale_.exact(16);
    const double inset = scale_.exact(10);
    painter.setPen(QPen(ds::to_qcolor(colors.border_strong), scale_.exact(1.5)));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(inset, (height() - circle) / 2, circle, circle));
    const double left = inset + circle + scale_.exact(12);
    const double chevron = scale_.exact(12);
    // The same text_width() and subtitle_height() serve heightForWidth(), so the painted line
    // breaks agree with the height the layout reserved.
    const double shown_width = text_width(width());
    const ds::TextStyle title = title_style();
    const double title_height = scale_.exact(title.line_pixels());
    const double below = subtitle_height(shown_width);
    // Centres title and subtitle as one block: in a row 66 high with texts of 18 and 32, the title
    // starts at (66 - 18 - 32) / 2 = 8.
    const double top = (height() - title_height - below) / 2;
    painter.setFont(title.font(scale_));
    painter.setPen(ds::to_qcolor(title.color));
    // The title is cut to a single line because heightForWidth() counts just one for it; only the
    // subtitle may wrap.
    painter.drawText(
        QRectF(left, top, shown_width, title_height), Qt::AlignLeft | Qt::AlignVCenter,
        ds::elide_text(*this, "title", QFontMetricsF(painter.font()), pane_text(step_.title), shown_width));
    painter.setFont(subtitle_font());
    painter.setPen(ds::to_qcolor(colors.text_secondary));
    painter.drawText(QRectF(left, top + title_height, shown_width, below),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, pane_text(step_.subtitle));
    ds::paint_icon(painter, ZelviIcons::chevron_right,
                   QRectF(width() - inset - chevron, (height() - chevron) / 2, chevron, chevron),
                   ds::to_qcolor(colors.text_tertiary));
  }

 private:
  ds::TextStyle title_style() const { return ds::ZelviText::row_title(ds::zelvi(this)).with_weight(500); }
  QFont subtitle_font() const { return ds::TextStyle{12, 400, std::nullopt, 1.35, 0}.font(scale_); }
  double text_width(int width) const {
    // Mirrors the offsets in paintEvent and must change with them: inset 10, circle 16 and gap 12
    // on the left, then the chevron of 12 with 10 on either side. At scale 1 a row of 360 leaves
    // 360 - 38 - 12 - 20 = 290 for the texts.
    return width - scale_.exact(10 + 16 + 12) - scale_.exact(12) - 2 * scale_.exact(10);
  }
  double subtitle_height(double width) const {
    // The huge height leaves the width as the only limit on wrapping. The floor of 1 keeps the
    // rectangle valid in a row of 70 or less at scale 1, where text_width() is zero or negative.
    return QFontMetricsF(subtitle_font())
        .boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::AlignLeft | Qt::TextWordWrap,
                      pane_text(step_.subtitle))
        .height();
  }

  GetStartedStep step_;
  ds::Scale scale_;
};

QLabel* text_label(const QString& text, const ds::TextStyle& style, const ds::Scale& scale, QWidget* parent,
                   Qt::Alignment alignment = Qt::AlignLeft) {
  QLabel* label = ds::plain_label(text, style, scale, parent);
  label->setAlignment(alignment);
  return label;
}

}  // namespace

GetStartedCard::GetStartedCard(PaneParts parts, QWidget* parent) : QWidget(parent), parts_(std::move(parts)) {
  setObjectName("get_started_card");
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(parts_.scale.margins(14, 12, 8, 12));
  column_->setSpacing(parts_.scale.px(2));
  auto& scope = *parts_.scope;
  // One generic listener serves all four providers, whose value types differ. It ignores the
  // values it is passed, because rebuild() reads the current ones itself.
  auto later = [this](const auto&, const auto&) { rebuild(); };
  subscriptions_.push_back(scope.listen(svc::vault_items_provider, later));
  subscriptions_.push_back(scope.listen(svc::sync_status_provider, later));
  subscriptions_.push_back(scope.listen(auth::biometric_capability_provider, later));
  subscriptions_.push_back(scope.listen(svc::get_started_dismissed_provider, later));
  rebuild();
}

// A state that can't be read or has no data yet counts as false. Since has_items is false both for
// an empty vault and for a missing list, items_loading is passed separately.
GetStartedFacts GetStartedCard::facts() const {
  auto& scope = *parts_.scope;
  const auto items = scope.read(svc::vault_items_provider);
  const auto sync = scope.read(svc::sync_status_provider);
  const auto biometric = scope.read(auth::biometric_capability_provider);
  const auto vault = scope.read(svc::vault_service_provider);
  return {.has_items = items && !items->empty(),
          .sync_enabled = sync.data() && sync.data()->enabled,
          .biometric_enabled = biometric.data() && biometric.data()->enabled,
          .biometric_available = biometric.data() && biometric.data()->available,
          .items_loading = vault && (*vault)->still_loading()};
}

void GetStartedCard::rebuild() {
  const auto& scale = parts_.scale;
  const auto& table = *parts_.table;
  const auto method = parts_.scope->read(auth::biometric_method_provider);
  // The plan is made inside the callback because its texts need the name that bio_text passes in.
  auto plan =
      auth::bio_text(table, method, [&](const std::string& name) { return get_started_plan(facts(), table, name); });
  const bool dismissed = parts_.scope->read(svc::get_started_dismissed_provider);
  // The states it watches settle one by one after an unlock; a change that
  // leaves the card as it is must not rebuild it on screen.
  if (built_ && plan == plan_ && dismissed == built_dismissed_) return;
  // Until this is set the comparison above is skipped, so the first call builds even if the plan
  // equals a default one.
  built_ = true;
  plan_ = std::move(plan);
  built_dismissed_ = dismissed;
  ds::clear_layout(*column_);
  rows_.clear();
  close_ = nullptr;
  // By now the old rows are gone and the new state is recorded, so a card that hides can return
  // here and is built again once the plan or the flag changes.
  show_when_placed(*this, !dismissed && !plan_.hidden());
  if (dismissed || plan_.hidden()) return;
  const auto& colors = ds::zelvi(this);
  auto* head = new QHBoxLayout;
  head->addWidget(text_label(pane_text(table.get_started_title()), ds::ZelviText::card_title(colors), scale, this), 1);
  auto* close = new ds::ZelviIconButton(
      {ZelviIcons::close, [this] { dismiss(); }, pane_text(table.get_started_dismiss()), 26}, scale, this);
  close->setAccessibleName(pane_text(table.get_started_dismiss()));
  close_ = close;
  head->addWidget(close, 0, Qt::AlignTop);
  column_->addLayout(head);
  column_->addSpacing(scale.px(6));
  for (const auto& step : plan_.pending) {
    auto* row = new StepRow(step, scale, this);
    // Copied for the handler, because step refers into plan_, which the next rebuild replaces.
    const std::string route = step.route;
    // The row is the context object, so the connection ends with it; the card is its parent and
    // outlives it.
    QObject::connect(row, &QAbstractButton::clicked, row, [this, route] { push_location(parts_, route); });
    column_->addWidget(row);
    rows_.push_back(row);
  }
  if (plan_.footer) {
    auto* foot = new QHBoxLayout;
    foot->setContentsMargins(scale.margins(10, 8, 0, 0));
    foot->setSpacing(scale.px(6));
    foot->addWidget(new ds::ZelviIcon(ZelviIcons::check, 14, ds::to_qcolor(colors.success), scale, this));
    foot->addWidget(text_label(pane_text(*plan_.footer), ds::ZelviText::row_subtitle(colors), scale, this), 1);
    column_->addLayout(foot);
  }
  ds::show_rebuilt(*column_);
}

void GetStartedCard::dismiss() {
  // The scope value is set first and on its own, so the listening views follow even if the
  // preferences service can't be read.
  parts_.scope->set(svc::get_started_dismissed_provider, true);
  if (auto preferences = parts_.scope->read(svc::preferences_service_provider))
    (*preferences)->set_get_started_dismissed();
}

void GetStartedCard::paintEvent(QPaintEvent*) {
  const auto& colors = ds::zelvi(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a pixel in on every side, so an outline one pixel wide falls on whole pixels and isn't
  // clipped at the widget's edge. A widget 100 wide gets a box from 0.5 to 99.5.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  ds::fill_rounded(painter, box, parts_.scale.exact(12), colors.surface);
  ds::outline_rounded(painter, box, parts_.scale.exact(12), colors.border);
}

NoSelectionPane::NoSelectionPane(PaneParts parts, bool card_allowed, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)), card_allowed_(card_allowed) {
  setObjectName("no_selection_pane");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(parts_.scale.margins(32, 32, 32, 32));
  auto later = [this](const auto&, const auto&) { rebuild(); };
  subscriptions_.push_back(parts_.scope->listen(shell::sidebar_selection_provider, later));
  subscriptions_.push_back(parts_.scope->listen(svc::get_started_dismissed_provider, later));
  subscriptions_.push_back(parts_.scope->listen(svc::vault_items_provider, later));
  rebuild();
}

void NoSelectionPane::rebuild() {
  const auto section = parts_.scope->read(shell::sidebar_selection_provider).section;
  const auto next =
      no_selection_content(section, card_allowed_, parts_.scope->read(svc::get_started_dismissed_provider),
                           parts_.scope->read(svc::vault_items_provider)->empty());
  // content_ starts as placeholder, so without built_ a first choice of placeholder would look
  // unchanged and nothing would be built. Later, a change in the item list that leads to the same
  // choice keeps the body and its scroll position.
  if (built_ && next == content_) return;
  built_ = true;
  content_ = next;
  // The card's close button may be the sender: the old body goes after the event.
  if (body_) {
    // The old body stays in the layout until it is deleted; hiding it keeps it from sharing the
    // space with the new one.
    body_->hide();
    body_->deleteLater();
  }
  // The card belongs to the old body, so get_started() must stop returning it now, not when the
  // deletion happens.
  card_ = nullptr;
  switch (content_) {
    case NoSelectionContent::ai_setup:
      body_ = centred_scroll(build_ai_setup(), ai_panel_max_width, parts_.scale, this);
      break;
    case NoSelectionContent::get_started:
      // Made without a parent, so the card's first rebuild can't show it as a window;
      // centred_scroll then places it, and from there on it can show itself.
      card_ = new GetStartedCard(parts_);
      body_ = centred_scroll(card_, card_max_width, parts_.scale, this);
      break;
    case NoSelectionContent::placeholder: body_ = build_placeholder(); break;
    // A blank widget, not null, so the code below has a body to add in this case too.
    case NoSelectionContent::vault_empty: body_ = new QWidget(this); break;
  }
  layout()->addWidget(body_);
  ds::show_rebuilt(*layout());
}

QWidget* NoSelectionPane::build_ai_setup() {
  const auto& scale = parts_.scale;
  const auto& table = *parts_.table;
  const auto& colors = ds::zelvi(this);
  // Has no parent until centred_scroll takes it over; the children are given the panel, so they
  // move along with it.
  auto* panel = new QWidget;
  panel->setObjectName("ai_setup_panel");
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(scale.px(12));
  column->addWidget(new PaneIconTile(ZelviIcons::shield, 40, 22, true, scale, panel));
  column->addWidget(text_label(pane_text(table.ai_setup_title()), ds::ZelviText::large_title(colors), scale, panel));
  column->addWidget(text_label(pane_text(table.ai_setup_steps()), ds::ZelviText::row_subtitle(colors), scale, panel));
  ds::ZelviButtonOptions connect;
  connect.label = pane_text(table.ai_setup_connect());
  connect.icon = ZelviIcons::settings;
  connect.size = ds::ZelviButtonSize::sm;
  // Capturing the pane is sound because the button ends up inside it and is destroyed no later
  // than the pane's child widgets are.
  connect.on_pressed = [this] { push_location(parts_, "/settings/mcp"); };
  column->addWidget(new ds::ZelviButton(connect, scale, panel), 0, Qt::AlignLeft);
  column->addWidget(text_label(pane_text(table.ai_setup_paste_hint()), ds::ZelviText::caption(colors), scale, panel));
  // An optional factory: when it is set, it gets the panel as the parent for its card, which goes
  // last in the column.
  if (parts_.ai_rules_card) column->addWidget(parts_.ai_rules_card(panel));
  return panel;
}

QWidget* NoSelectionPane::build_placeholder() {
  const auto& scale = parts_.scale;
  const auto& colors = ds::zelvi(this);
  auto* holder = new QWidget(this);
  auto* outer = new QVBoxLayout(holder);
  // This stretch and the equal one after the block share the free height, which keeps the block in
  // the middle.
  outer->addStretch(1);
  auto* block = new QWidget(holder);
  block->setMaximumWidth(scale.px(card_max_width));
  auto* column = new QVBoxLayout(block);
  column->setSpacing(scale.px(10));
  auto* mark = new ds::ZelviMark(scale, block);
  mark->setFixedSize(scale.size(56, 56));
  column->addWidget(mark, 0, Qt::AlignHCenter);
  column->addWidget(text_label(pane_text(parts_.table->no_selection_title()), ds::ZelviText::card_title(colors), scale,
                               block, Qt::AlignHCenter));
  column->addWidget(text_label(pane_text(parts_.table->no_selection_body()), ds::ZelviText::row_subtitle(colors), scale,
                               block, Qt::AlignHCenter));
  outer->addWidget(block, 0, Qt::AlignHCenter);
  outer->addStretch(1);
  return holder;
}

void NoSelectionPane::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ds::to_qcolor(ds::zelvi(this).background));
}

AiSetupBanner::AiSetupBanner(PaneParts parts, QWidget* parent) : QWidget(parent), parts_(std::move(parts)) {
  setObjectName("ai_setup_banner");
  const auto& scale = parts_.scale;
  const auto& table = *parts_.table;
  const auto& colors = ds::zelvi(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(scale.margins(12, 7, 12, 7));
  row->setSpacing(scale.px(8));
  row->addWidget(new ds::ZelviIcon(ZelviIcons::shield, 14, ds::to_qcolor(colors.brand), scale, this));
  QLabel* text =
      ds::plain_label(pane_text(table.ai_banner_text()), ds::ZelviText::row_subtitle(colors), scale, this, false);
  // The sentence gives way first: it may shrink below its text width, so the two links keep their
  // room in a narrow strip.
  text->setMinimumWidth(0);
  text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(text, 1);
  const ds::TextStyle link = ds::ZelviText::row_subtitle(colors).with_weight(500);
  row->addWidget(new ds::ZelviTextLink(
      pane_text(table.ai_banner_set_up()), [this] { open_setup(); }, link, colors.brand, scale, this));
  row->addWidget(new ds::ZelviTextLink(
      pane_text(table.ai_banner_copy()), [this] { copy_setup_prompt(); }, link, colors.brand, scale, this));
  // The two values passed in are ignored, since refresh() reads the provider again; the direct
  // call after this sets the first state.
  subscription_ = parts_.scope->listen(svc::ai_configured_provider, [this](bool, bool) { refresh(); });
  refresh();
}

void AiSetupBanner::refresh() { show_when_placed(*this, !parts_.scope->read(svc::ai_configured_provider)); }

void AiSetupBanner::open_setup() { push_location(parts_, "/settings/mcp"); }

void AiSetupBanner::copy_setup_prompt() {
  // Without a text source nothing is copied, and no toast claims that it was.
  if (!parts_.ai_install_text) return;
  // The text is asked for anew at each call, not kept from when the strip was built.
  parts_.clipboard->set_text(QString::fromStdString(parts_.ai_install_text()));
  // This method is public and may run while the strip is hidden; the text is copied then too, but
  // without a toast.
  if (isVisible() && parts_.toasts) parts_.toasts->show(std::string(parts_.table->ai_banner_copied()));
}

void AiSetupBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ds::to_qcolor(ds::zelvi(this).brand_soft));
}

}  // namespace vault_ui::vault::panes
