/*
 * Builds the mobile search page: a query field, a row of filter chips and a list showing either
 * letter groups to browse or the matches of a query. Changes to the filters, vault items, list
 * width or style, and the query controller's change signal, lead to SearchTab::rebuild(), which
 * measures, filters and hands rows with fixed heights to the custom-painted results view. The view
 * uses the stored row tops for painting and hit testing, and reports taps, holds and new widths
 * through callbacks. The letter bar turns a touch into a scroll offset with the same row metrics,
 * so measuring must come before rows are built.
 */
#include "vault_ui/mobile/search_tab.hpp"

#include <algorithm>
#include <cmath>

#include <QAccessible>
#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextLayout>
#include <QTimer>
#include <QTouchEvent>
#include <QVBoxLayout>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/state/collaborator.hpp"
#include "design_system/icons/site_icon_rules.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/text/tabular_figures.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/layout_clearing.hpp"
#include "design_system/widgets/painting.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/text_controller.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/router/app_routes.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/utils/ui_helpers.hpp"
#include "vault_ui/vault/item_quick_actions.hpp"
#include "vault_ui/vault/list/row_text.hpp"

namespace vault_ui::mobile {
namespace {

namespace ds = design_system;
namespace core = app_core::services;
namespace models = app_core::models;

// The size is passed along because a string_view need not end in a NUL.
QString search_q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A filter chip: a 32-high pill with its icon, label and count.
class SearchChipButton : public QWidget {
 public:
  SearchChipButton(SearchChip chip, std::function<void()> on_tap, const ds::Scale& scale, QWidget* parent)
      : QWidget(parent), chip_(std::move(chip)), on_tap_(std::move(on_tap)), scale_(scale) {
    setObjectName("search_chip");
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(search_q(chip_.accessible_name()));
    setFixedHeight(scale.px(32));
    // Rounded up, so a fractional text width never cuts off the last digit of the count. The width
    // is fixed here once, so a chip with other text needs a new widget.
    setFixedWidth(static_cast<int>(std::ceil(content_width())));
  }
  const SearchChip& chip() const noexcept { return chip_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& c = ds::zelvi(this);
    // Inset by half a pixel so that the 1-wide border, which is stroked centred on the path, stays
    // inside the widget. A radius of half the height then makes the ends round.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = box.height() / 2;
    QPainterPath pill;
    pill.addRoundedRect(box, r, r);
    const QColor fg = ds::to_qcolor(chip_.selected ? c.on_brand : c.text_primary);
    if (chip_.selected) {
      painter.fillPath(pill, ds::to_qcolor(c.brand));
    } else {
      painter.fillPath(pill, ds::to_qcolor(c.surface));
      painter.setPen(QPen(ds::to_qcolor(c.border), 1));
      painter.drawPath(pill);
    }
    const double pad = scale_.exact(12);
    const double icon = scale_.exact(14);
    ds::paint_icon(painter, chip_.icon, QRectF(pad, (height() - icon) / 2, icon, icon), fg);
    painter.setFont(label_font());
    painter.setPen(fg);
    const double x = pad + icon + scale_.exact(6);
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, label_text());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A press that is let go outside the chip does nothing, so sliding off cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && on_tap_) on_tap_();
  }

 private:
  QFont label_font() const { return ds::ZelviText::row_subtitle(ds::zelvi(this)).with_weight(500).font(scale_); }
  QString label_text() const { return search_q(chip_.label) + QStringLiteral("  ") + QString::number(chip_.count); }
  // Must match the steps in paintEvent: 12 before the icon, 14 of icon, 6 of gap, the text, then
  // 12 after it. At scale 1 a text 50 wide gives a chip 94 wide, with the text starting at 32.
  double content_width() const {
    return scale_.exact(12 + 14 + 6 + 12) + QFontMetricsF(label_font()).horizontalAdvance(label_text());
  }

  SearchChip chip_;
  std::function<void()> on_tap_;
  ds::Scale scale_;
};

// A row that acts as one control.
class SearchHeadingRow : public QWidget {
 public:
  SearchHeadingRow(std::function<void()> on_tap, QWidget* parent) : QWidget(parent), on_tap_(std::move(on_tap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // The icon and the label inside the row leave mouse events unhandled, so Qt passes them up to
  // here and the whole row reacts.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && on_tap_) on_tap_();
  }

 private:
  std::function<void()> on_tap_;
};

QFont az_bar_font(const ds::Scale&) {
  // The letters keep their size at every zoom.
  QFont font;
  font.setPixelSize(11);
  font.setWeight(QFont::DemiBold);
  return font;
}

}  // namespace

// The large letter over the list while the bar is worked; lets touches through.
class LetterBubble : public QWidget {
 public:
  LetterBubble(const ds::Scale& scale, QWidget* parent) : QWidget(parent), scale_(scale) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(scale.size(64, 64));
    // Hidden from the start, which matches a tab without a bubble letter; SearchTab::set_bubble()
    // shows it later.
    hide();
  }
  void set_letter(const QString& letter) {
    letter_ = letter;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = ds::to_qcolor(ds::zelvi(this).ink);
    ink.setAlphaF(0.82);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), scale_.exact(14), scale_.exact(14));
    painter.fillPath(box, ink);
    QFont font = this->font();
    font.setPixelSize(scale_.px(24));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    ds::draw_tabular_text(painter, QRectF(rect()), Qt::AlignCenter, letter_);
  }

 private:
  ds::Scale scale_;
  QString letter_;
};

// ---------------------------------------------------------------- letter bar

AzIndexBar::AzIndexBar(std::function<void(const std::string&)> on_letter, std::function<void()> on_end,
                       const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), on_letter_(std::move(on_letter)), on_end_(std::move(on_end)), scale_(scale) {
  // Without this attribute Qt sends the widget no touch events, and event() would never see a
  // finger on the bar.
  setAttribute(Qt::WA_AcceptTouchEvents);
  setCursor(Qt::PointingHandCursor);
}

void AzIndexBar::set_letters(std::vector<std::string> letters) {
  letters_ = std::move(letters);
  updateGeometry();
  update();
}

// Cells are sized from the parent's height, not the bar's own. SearchTab::place_overlays() passes
// that same height to height_for(), so the drawn cells, the touched cells and the height set aside
// for them agree. Dividing by scale_.exact(1) turns pixels into the unscaled units that
// az_bar_geometry works in.
AzBarGeometry AzIndexBar::geometry() const {
  // Unbounded until placed: the full cell.
  if (parentWidget() == nullptr) return az_bar_geometry(std::nullopt, static_cast<int>(letters_.size()));
  return az_bar_geometry(parentWidget()->height() / scale_.exact(1), static_cast<int>(letters_.size()));
}

// The height the bar needs when `available` pixels are on offer: the cells plus 8 of padding, 4
// above and 4 below. With 10 letters, a cell height of 16 and scale 1 this gives 168.
int AzIndexBar::height_for(int available) const {
  const auto g = az_bar_geometry(available / scale_.exact(1), static_cast<int>(letters_.size()));
  return static_cast<int>(std::ceil(scale_.exact(g.cell_h * static_cast<double>(letters_.size()) + 8)));
}

// Assumes full cells of 16 per letter. The tab takes just the width from here: a 16-wide letter
// column with 6 on either side. The height comes from height_for().
QSize AzIndexBar::sizeHint() const {
  return {scale_.px(16 + 12), static_cast<int>(std::ceil(scale_.exact(16.0 * letters_.size() + 8)))};
}

void AzIndexBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setFont(az_bar_font(scale_));
  painter.setPen(ds::to_qcolor(ds::zelvi(this).brand));
  // Worked out on each paint, so a new parent height or letter list needs no cached cell size to
  // be refreshed.
  const auto g = geometry();
  const double h = scale_.exact(g.cell_h);
  for (std::size_t i = 0; i < letters_.size(); ++i)
    painter.drawText(QRectF(scale_.exact(6), scale_.exact(4) + h * static_cast<double>(i), scale_.exact(16), h),
                     Qt::AlignCenter, search_q(letters_[i]));
}

// Takes y in the bar's own pixels and undoes the scale before the hit test. A negative result
// means no letter is there and nothing is reported. on_letter_ may be called again for the same
// letter while the finger stays in one cell, so the receiver has to cope with repeats.
void AzIndexBar::pick_at(double y) {
  const int at = geometry().hit(y / scale_.exact(1) * 1.0, static_cast<int>(letters_.size()));
  if (at >= 0 && on_letter_) on_letter_(letters_[static_cast<std::size_t>(at)]);
}

void AzIndexBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  pick_at(event->position().y());
}

void AzIndexBar::mouseMoveEvent(QMouseEvent* event) {
  // Moves count only after a left press on the bar.
  if (dragging_) pick_at(event->position().y());
}

void AzIndexBar::mouseReleaseEvent(QMouseEvent*) {
  dragging_ = false;
  // Tells the tab that the gesture is over, which hides the letter bubble.
  if (on_end_) on_end_();
}

// Touch goes through pick_at() just as the mouse does, but without dragging_, since touch updates
// arrive only between a begin and an end.
bool AzIndexBar::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate: {
      auto* touch = static_cast<QTouchEvent*>(event);
      if (!touch->points().isEmpty()) pick_at(touch->points().first().position().y());
      // TouchBegin has to be accepted, or Qt sends none of the updates and no end for this touch.
      // Accepting it also keeps Qt from making mouse events out of the same finger.
      event->accept();
      return true;
    }
    case QEvent::TouchEnd:
    // A cancelled touch has to end the gesture too, or the bubble would stay on the screen.
    case QEvent::TouchCancel:
      if (on_end_) on_end_();
      event->accept();
      return true;
    default: break;
  }
  return QWidget::event(event);
}

// ---------------------------------------------------------------- results

SearchResultsView::SearchResultsView(const ds::Scale& scale, QWidget* parent)
    : QAbstractScrollArea(parent), scale_(scale) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The letter bar sits where a scroll bar would; wheels and drags still scroll.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  viewport()->setCursor(Qt::PointingHandCursor);
  verticalScrollBar()->setSingleStep(scale.px(24));
}

// Takes over the rows and lays them out. Only the address of `texts` is kept, so that object must
// outlive its use in painting, until the next call replaces it.
void SearchResultsView::set_rows(std::vector<SearchRow> rows, const app_core::l10n::AppLocalizations& texts,
                                 std::function<bool(const models::VaultItem&)> ai_badge) {
  rows_ = std::move(rows);
  texts_ = &texts;
  ai_badge_ = std::move(ai_badge);
  // The layout pass: each box starts where the one above it ended.
  tops_.clear();
  // tops_ runs parallel to rows_ and is sorted, which row_at() relies on. Row heights of 30, 60
  // and 60 give tops of 0, 30 and 90 and end at 150.
  tops_.reserve(rows_.size());
  double y = 0;
  for (const auto& row : rows_) {
    tops_.push_back(y);
    y += row.height;
  }
  // Leaves 110 units of empty space after the last row, so that it can be scrolled up from the
  // bottom edge.
  content_h_ = y + scale_.exact(110);
  update_range();
  viewport()->update();
}

// An index past the end gives 0, the top of the list.
double SearchResultsView::row_top(std::size_t index) const { return index < tops_.size() ? tops_[index] : 0; }

int SearchResultsView::max_scroll() const { return verticalScrollBar()->maximum(); }

// The scroll bar is never shown but still holds the offset. Content of 500 in a viewport of 400
// gives a range of 0 to 100; content that fits gives 0 to 0. Qt pulls the current value back into
// range when the list gets shorter.
void SearchResultsView::update_range() {
  const int page = viewport()->height();
  verticalScrollBar()->setPageStep(page);
  verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(content_h_)) - page));
}

void SearchResultsView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The range follows the new height even when the width is unchanged. If the width did change,
  // on_width may lead to set_rows(), which sets the range again for the new rows.
  update_range();
  if (on_width) on_width(viewport()->width());
}

// Binary search for the row that holds y, in content coordinates. The first top greater than y
// belongs to the row after the wanted one: with tops 0, 30 and 90, y = 30 finds 90 and steps back
// to index 1. Returns -1 above the first row, below the last one and for an empty list.
int SearchResultsView::row_at(double y) const {
  const auto found = std::upper_bound(tops_.begin(), tops_.end(), y);
  if (found == tops_.begin()) return -1;
  const auto at = static_cast<std::size_t>(std::distance(tops_.begin(), found) - 1);
  if (y >= tops_[at] + rows_[at].height) return -1;
  return static_cast<int>(at);
}

// Adds the scroll offset to a viewport position and returns the card there, or null for headers,
// gaps and empty space. The pointer leads into rows_ and is good only until the next set_rows().
const SearchRow* SearchResultsView::card_at(double viewport_y) const {
  const double y = viewport_y + verticalScrollBar()->value();
  const int at = row_at(y);
  if (at < 0) return nullptr;
  const auto& row = rows_[static_cast<std::size_t>(at)];
  // The 8 pixels under a card are not part of it.
  if (row.is_header() || y > tops_[static_cast<std::size_t>(at)] + row.height - scale_.exact(8)) return nullptr;
  return &row;
}

void SearchResultsView::mouseReleaseEvent(QMouseEvent* event) {
  // The event position is relative to the viewport, because QAbstractScrollArea forwards its
  // viewport's mouse events to this handler.
  if (event->button() != Qt::LeftButton) return;
  if (const auto* row = card_at(event->position().y()); row != nullptr && on_tap) on_tap(row->item->id);
}

// Reached by a right click, or by a long press where the platform turns that into a context menu
// request.
void SearchResultsView::contextMenuEvent(QContextMenuEvent* event) {
  const auto* row = card_at(event->pos().y());
  if (row == nullptr || !on_hold) return;
  event->accept();
  on_hold(row->item->id);
}

void SearchResultsView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& c = ds::zelvi(this);
  const double offset = verticalScrollBar()->value();
  const double bottom = offset + viewport()->height();
  const double side = scale_.exact(16);
  // row_at() gives -1 when the offset lies in no row, as with an empty list or in the space after
  // the last row. Starting at 0 is then still correct, since rows outside the viewport are
  // clipped.
  int first = std::max(0, row_at(offset));
  // The tops are ascending, so the loop can stop at the first row that begins below the viewport;
  // a long list costs only the rows in view.
  for (std::size_t i = static_cast<std::size_t>(first); i < rows_.size() && tops_[i] < bottom; ++i) {
    const auto& row = rows_[i];
    const QRectF box(side, tops_[i] - offset, viewport()->width() - 2 * side, row.height);
    if (row.is_header()) {
      painter.setFont(ds::ZelviText::section(c).font(scale_));
      painter.setPen(ds::to_qcolor(c.text_tertiary));
      painter.drawText(box.adjusted(scale_.exact(4), 0, 0, -scale_.exact(6)), Qt::AlignLeft | Qt::AlignBottom,
                       search_q(row.header));
      continue;
    }
    // A row's height includes the 8 of gap under its card. card_at() leaves out the same 8, so
    // both have to change together.
    paint_card(painter, box.adjusted(0, 0, 0, -scale_.exact(8)), row);
  }
}

void SearchResultsView::paint_card(QPainter& painter, const QRectF& box, const SearchRow& row) const {
  const auto& c = ds::zelvi(this);
  const auto& item = *row.item;
  ds::fill_rounded(painter, box, scale_.exact(12), c.surface);
  const double pad = scale_.exact(12);
  const double icon = scale_.exact(36);
  const QRectF tile(box.left() + pad, box.center().y() - icon / 2, icon, icon);
  // Two kinds of tile: a coloured one with a letter for items that show a site, and a tinted
  // category icon for the others.
  if (vault::list::shows_site_tile(item)) {
    const auto host = vault::list::site_tile_host(item);
    const std::optional<QString> qhost = host ? std::optional(search_q(*host)) : std::nullopt;
    const auto gradient = ds::letter_palette(ds::letter_palette_index(ds::letter_seed(qhost, search_q(item.title))));
    ds::fill_rounded(painter, tile, scale_.exact(8), gradient.from);
    QFont letter = ds::ZelviText::card_title(c).font(scale_);
    painter.setFont(letter);
    painter.setPen(Qt::white);
    painter.drawText(tile, Qt::AlignCenter, ds::tile_letter(qhost, search_q(item.title)));
  } else {
    const auto key = vault::list::category_key(item.kind);
    const auto& tint = ds::resolve_category(key);
    const auto colors = ds::category_colors(tint, c, ds::brightness_of(this));
    ds::fill_rounded(painter, tile, scale_.exact(8), colors.tile);
    const double glyph = icon * 0.55;
    ds::paint_icon(painter, tint.icon,
                   QRectF(tile.center().x() - glyph / 2, tile.center().y() - glyph / 2, glyph, glyph),
                   ds::to_qcolor(colors.glyph));
  }
  const double text_left = tile.right() + scale_.exact(12);
  const double chevron = scale_.exact(14);
  const bool badge = ai_badge_ && ai_badge_(item);
  // Space is reserved from the right edge inwards. At scale 1 with box.right() at 344, the chevron
  // starts at 318 and text may run to 314. With a badge the text ends at 284 and the badge takes
  // 288 to 312.
  const double text_right = box.right() - pad - chevron - scale_.exact(4) - (badge ? scale_.exact(30) : 0);
  // In a very narrow box the right limit can fall left of the text start; the width then becomes 0
  // instead of negative.
  const double room = std::max(0.0, text_right - text_left);
  const QFont title_font = ds::ZelviText::row_title(c).font(scale_);
  const QFont sub_font = ds::ZelviText::row_subtitle(c).font(scale_);
  // texts_ is set by set_rows(); until then the subtitle comes from core_subtitle(), which needs
  // no localized texts.
  const std::string subtitle =
      texts_ != nullptr ? vault::list::row_subtitle(*texts_, item, false) : vault::list::core_subtitle(item);
  // The title, wrapped into at most its lines, the last one elided.
  QTextLayout layout(search_q(item.title), title_font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  std::vector<QTextLine> lines;
  // title_lines is an upper limit: a short title runs out of text first and createLine() then
  // returns an invalid line. The row height was measured beforehand, so more lines than this could
  // overflow the card.
  while (static_cast<int>(lines.size()) < row.title_lines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(room);
    lines.push_back(line);
  }
  layout.endLayout();
  double title_h = 0;
  for (const auto& line : lines) title_h += line.height();
  // An empty subtitle takes no height, so the title alone is centred in the card. Otherwise both
  // are centred as one block.
  const double sub_h = subtitle.empty() ? 0 : QFontMetricsF(sub_font).height();
  double y = box.center().y() - (title_h + sub_h) / 2;
  painter.setPen(ds::to_qcolor(c.text_primary));
  const QString title = search_q(item.title);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& line = lines[i];
    const bool last = i + 1 == lines.size();
    // True when text is left over after the last permitted line. With 50 characters and lines that
    // end at 20 and 38, the second line starts at 20 and 38 < 50, so everything from character 20
    // on is drawn again as one elided line.
    const bool cut = last && line.textStart() + line.textLength() < title.size();
    if (cut) {
      painter.setFont(title_font);
      const QString rest = QFontMetricsF(title_font).elidedText(title.mid(line.textStart()), Qt::ElideRight, room);
      painter.drawText(QRectF(text_left, y, room, line.height()), Qt::AlignLeft | Qt::AlignVCenter, rest);
    } else {
      // draw() adds the line's own position to the given point, so line.y() is taken off to let y
      // alone decide the place.
      line.draw(&painter, QPointF(text_left, y - line.y()));
    }
    y += line.height();
  }
  if (badge) {
    const QRectF chip(text_right + scale_.exact(4), box.center().y() - scale_.exact(8), scale_.exact(24),
                      scale_.exact(16));
    const auto tone = ds::badge_colors(ds::ZelviBadgeTone::primary, c);
    ds::fill_rounded(painter, chip, scale_.exact(4), tone.background);
    QFont small = ds::ZelviText::caption(c).with_weight(600).font(scale_);
    painter.setFont(small);
    painter.setPen(ds::to_qcolor(tone.foreground));
    painter.drawText(chip, Qt::AlignCenter, QStringLiteral("AI"));
  }
  if (!subtitle.empty()) {
    painter.setFont(sub_font);
    painter.setPen(ds::to_qcolor(c.text_secondary));
    painter.drawText(QRectF(text_left, y, room, sub_h), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(sub_font).elidedText(search_q(subtitle), Qt::ElideRight, room));
  }
  ds::paint_icon(painter, ds::ZelviIcons::chevron_right,
                 QRectF(box.right() - pad - chevron, box.center().y() - chevron / 2, chevron, chevron),
                 ds::to_qcolor(c.text_tertiary));
}

// ---------------------------------------------------------------- tab

SearchTab::SearchTab(SearchTabParts parts, QWidget* parent)
    : QWidget(parent),
      parts_(std::move(parts)),
      vault_(app_core::state::collaborator(*parts_.scope, core::vault_service_provider)) {
  setObjectName("search_tab");
  // The page can open with filters already set; from then on only tap_chip() changes them.
  filters_.kind = parts_.kind;
  filters_.codes_only = parts_.codes_only;
  const auto& s = parts_.scale;
  const auto& c = ds::zelvi(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, s.px(8), 0, 0);
  column->setSpacing(0);

  // The heading is one control: chevron and title go back.
  auto* heading = new SearchHeadingRow(
      [this] {
        if (parts_.back) parts_.back();
      },
      this);
  heading->setObjectName("search_heading");
  auto* head = new QHBoxLayout(heading);
  head->setContentsMargins(s.px(16), 0, s.px(16), 0);
  head->setSpacing(s.px(4));
  head->addWidget(new ds::ZelviIcon(ds::ZelviIcons::chevron_left, 20, ds::to_qcolor(c.text_primary), s, heading));
  auto title_style = ds::ZelviText::large_title(c);
  head->addWidget(ds::plain_label(search_q(texts().search_tab_title()), title_style, s, heading, false));
  head->addStretch(1);
  column->addWidget(heading);
  column->addSpacing(s.px(14));

  // Created before field_, so its query callback goes through query_text(), which returns an empty
  // string while there is no field.
  controller_ = std::make_unique<SearchQueryController>(
      *parts_.timers,
      [this](const std::string& query) -> core::Task<std::set<std::string>> { return vault_->search_deep_ids(query); },
      [this] { return query_text(); });
  controller_->on_changed = [this] { rebuild(); };

  const int total = vault_->total();
  // Starts with the page's current text, before the change handler is connected, so filling it in
  // does not count as typing.
  field_ = new ds::TextController(parts_.query.text ? parts_.query.text() : QString(), this);
  search_bar_ = new ds::ZelviSearchBar(
      ds::ZelviSearchBarOptions{search_q(search_hint(texts(), total)), field_, nullptr}, s, this);
  auto* bar_box = new QWidget(this);
  auto* bar_row = new QHBoxLayout(bar_box);
  bar_row->setContentsMargins(s.px(16), 0, s.px(16), 0);
  bar_row->addWidget(search_bar_);
  column->addWidget(bar_box);
  column->addSpacing(s.px(10));

  auto* chips_scroll = new QScrollArea(this);
  chips_scroll->setFrameShape(QFrame::NoFrame);
  chips_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chips_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll area stretches the chip row to its own width; the minimum width set in
  // rebuild_chips() keeps the chips from being squeezed and makes the row scroll.
  chips_scroll->setWidgetResizable(true);
  // The 32 of a chip plus the 12 of bottom margin set on the layout below.
  chips_scroll->setFixedHeight(s.px(32 + 12));
  chips_scroll->viewport()->setAutoFillBackground(false);
  chip_row_ = new QWidget(chips_scroll);
  chip_row_->setObjectName("search_chips");
  chip_layout_ = new QHBoxLayout(chip_row_);
  chip_layout_->setContentsMargins(s.px(16), 0, s.px(16), s.px(12));
  chip_layout_->setSpacing(s.px(8));
  chips_scroll->setWidget(chip_row_);
  column->addWidget(chips_scroll);

  auto* area = new QWidget(this);
  stack_ = new QStackedLayout(area);
  results_ = new SearchResultsView(s, area);
  results_->on_tap = [this](const std::string& id) { open(id); };
  results_->on_hold = [this](const std::string& id) { quick_actions(id); };
  // metrics_ remembers the width the rows were last measured for. Only a real change of width can
  // wrap titles differently, so a resize in height alone skips the rebuild.
  results_->on_width = [this](int width) {
    if (std::abs(width - metrics_.width()) < 0.5) return;
    rebuild();
  };
  empty_ = new ds::ZelviEmptyState(ds::ZelviIcons::search, search_q(texts().search_tab_no_matching_items()),
                                   search_q(texts().search_tab_no_matches_hint()), nullptr, s, area);
  stack_->addWidget(results_);
  stack_->addWidget(empty_);
  column->addWidget(area, 1);

  // The bar and the bubble are children of the results view, not of its viewport, so they stay in
  // place while the rows scroll. The bar also reads its parent's height to size its cells.
  bar_ = new AzIndexBar([this](const std::string& letter) { jump_to_letter(letter); },
                        [this] { set_bubble(std::nullopt); }, s, results_);
  bubble_ = new LetterBubble(s, results_);

  // The field and the page's query follow each other; each announces only a real change.
  connect(field_, &ds::TextController::changed, this, [this] {
    if (parts_.query.set_text) parts_.query.set_text(field_->text());
    // An offset into the old list means nothing for the new matches, so the list returns to its
    // top.
    results_->verticalScrollBar()->setValue(0);
    controller_->query_changed(field_->text().toStdString());
  });
  if (parts_.query.listen)
    parts_.query.listen(this, [this] {
      if (parts_.query.text) field_->set_text(parts_.query.text());
    });
  // The callback returns whether the field really took the focus. On false the tab has noted the
  // request and tries again when it is shown.
  if (parts_.query.listen_focus) parts_.query.listen_focus(this, [this] { return take_focus(); });
  watches_.push_back(parts_.scope->listen(core::vault_items_provider,
                                          [this](const models::ItemList&, const models::ItemList&) { rebuild(); }));
  rebuild();
  // Back on the tab with a query already typed: the deep search at once.
  if (is_search_query(query_text())) controller_->run_deep_search(query_text());
}

// The controller's callbacks use this tab, its field and its widgets. Resetting it in the
// destructor body ends it while the members and child widgets still exist.
SearchTab::~SearchTab() { controller_.reset(); }

// Gives the field the focus if the tab is visible and the editor exists. Otherwise the wish is
// kept in focus_on_show_, which showEvent() picks up, and false is returned.
bool SearchTab::take_focus() {
  QWidget* editor = search_bar_->input()->editor();
  if (!isVisible() || editor == nullptr) {
    focus_on_show_ = true;
    return false;
  }
  focus_on_show_ = false;
  editor->setFocus(Qt::OtherFocusReason);
  return true;
}

void SearchTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!focus_on_show_) return;
  QPointer<SearchTab> self(this);
  // After the layout that showing starts, so the focus lands on a shown field.
  QTimer::singleShot(0, this, [self] {
    // Both are checked again because the call runs later: the tab may be gone, or an earlier
    // take_focus() may have succeeded and cleared the flag.
    if (self && self->focus_on_show_) self->take_focus();
  });
}

// Looked up on each call, so the texts follow the locale currently held in the scope.
const app_core::l10n::AppLocalizations& SearchTab::texts() const {
  return l10n::localizations_for(parts_.scope->read(core::locale_provider));
}

std::string SearchTab::query_text() const { return field_ != nullptr ? field_->text().toStdString() : std::string(); }

bool SearchTab::browsing() const { return !is_search_query(query_text()); }

bool SearchTab::shows_empty_state() const { return stack_->currentWidget() == empty_; }

int SearchTab::scroll_offset() const { return results_->verticalScrollBar()->value(); }

// Gives the metrics the same fonts that paint_card() uses, at the same scale, and the width of the
// viewport. If the two sets of fonts differed, titles would wrap to other heights than the rows
// have.
void SearchTab::measure_rows() {
  const auto& c = ds::zelvi(this);
  const auto& s = parts_.scale;
  metrics_.measure(
      {ds::ZelviText::row_title(c).font(s), ds::ZelviText::row_subtitle(c).font(s), ds::ZelviText::section(c).font(s)},
      s.factor());
  metrics_.set_width(results_->viewport()->width());
}

// The one place where list, chips and letter bar are brought in line with the state. Without a
// search query the matches are split into letter groups with a header each; with one they form a
// flat list. Deep search hits already held by the controller are part of the matching.
void SearchTab::rebuild() {
  auto& vault = *vault_;
  measure_rows();
  rebuild_chips();
  const std::string query = query_text();
  const auto matching = search_matches(vault, filters_, query, controller_->deep_hits());
  // The results view keeps this function for painting, so it captures its own copy of vault_ and
  // not the tab.
  auto ai_badge = [vault = vault_](const models::VaultItem& item) { return vault->is_ai_readable(item); };
  std::vector<SearchRow> rows;
  // While a query is active the groups stay empty, which hides the letter bar further down.
  groups_.clear();
  if (!is_search_query(query)) {
    groups_ = browse_groups(matching, letters_);
    for (const auto& group : groups_) {
      rows.push_back({group.letter, nullptr, metrics_.group_header_h(), 1});
      for (const auto& item : group.items) {
        // The badge narrows the room for the title and can push it onto a second line, so both the
        // height and the line count need to know about it.
        const bool badge = ai_badge(*item);
        const bool two = metrics_.title_two_lines(item->title, badge);
        rows.push_back({{}, item, metrics_.item_row_h(item->title, badge), two ? 2 : 1});
      }
    }
  } else {
    // Up to two title lines; the rows grow as their titles need.
    for (const auto& item : *matching) {
      rows.push_back({{}, item, metrics_.item_row_h(item->title, ai_badge(*item)), 2});
    }
  }
  // Has to be read before the rows are moved into the view.
  const bool none = rows.empty();
  results_->set_rows(std::move(rows), texts(), ai_badge);
  stack_->setCurrentWidget(none ? empty_ : static_cast<QWidget*>(results_));
  std::vector<std::string> letters;
  for (const auto& group : groups_) letters.push_back(group.letter);
  bar_->set_letters(std::move(letters));
  bar_->setVisible(!groups_.empty());
  // The bar can vanish in the middle of a gesture, and then no end event would take the bubble
  // away.
  if (groups_.empty()) set_bubble(std::nullopt);
  // The number of letters may have changed, and with it the height of the bar.
  place_overlays();
}

void SearchTab::rebuild_chips() {
  auto next = search_chips(texts(), *vault_, filters_);
  // Unchanged chips keep their widgets (a keystroke changes none).
  if (!chip_layout_->isEmpty() && next == chips_) return;
  chips_ = std::move(next);
  ds::clear_layout(*chip_layout_);
  // Each button captures its index into chips_. That stays valid because the buttons are replaced
  // whenever chips_ is.
  for (std::size_t i = 0; i < chips_.size(); ++i)
    chip_layout_->addWidget(new SearchChipButton(
        chips_[i], [this, i] { tap_chip(i); }, parts_.scale, chip_row_));
  chip_layout_->addStretch(1);
  // Laid out now, at its full width (the row scrolls sideways).
  chip_layout_->activate();
  chip_row_->setMinimumWidth(chip_layout_->sizeHint().width());
}

void SearchTab::tap_chip(std::size_t index) {
  if (index >= chips_.size()) return;
  const auto next = filters_for_chip(chips_[index]);
  // A tap that leaves the filters as they are skips the whole rebuild.
  if (next == filters_) return;
  filters_ = next;
  rebuild();
}

// Scrolls to the group of a letter and shows that letter in the bubble. Before the view has a
// height there is nothing sensible to scroll, and a letter without an offset is ignored.
void SearchTab::jump_to_letter(const std::string& letter) {
  if (results_ == nullptr || results_->viewport()->height() <= 0) return;
  // The badge test must be the same as in rebuild(), since it affects row heights and so the
  // offset of each later group.
  const auto offset = metrics_.letter_offset(
      letter, groups_, [vault = vault_](const models::VaultItem& item) { return vault->is_ai_readable(item); });
  if (!offset) return;
  // Groups near the end may start below the last scroll position. With an offset of 950 and a
  // maximum of 800 the list stops at 800, and the letter is not at the top.
  const int target = std::clamp(static_cast<int>(std::lround(*offset)), 0, results_->max_scroll());
  results_->verticalScrollBar()->setValue(target);
  if (bubble_letter_ != letter) set_bubble(letter);
}

// Shows the given letter, or hides the bubble for nullopt. A repeated value returns early, so
// dragging within one cell costs no repaint or new layout.
void SearchTab::set_bubble(std::optional<std::string> letter) {
  if (letter == bubble_letter_) return;
  bubble_letter_ = std::move(letter);
  if (bubble_letter_) bubble_->set_letter(search_q(*bubble_letter_));
  bubble_->setVisible(bubble_letter_.has_value());
  place_overlays();
}

void SearchTab::place_overlays() {
  const QRect area = results_->rect();
  const int bar_h = std::min(area.height(), bar_->height_for(area.height()));
  const int bar_w = bar_->sizeHint().width();
  // QRect::right() is the last pixel inside, hence the + 1. With an area 360 wide, a bar of 28 and
  // scale 1, x is 359 - 2 - 28 + 1 = 330, and 2 pixels stay free on the right.
  bar_->setGeometry(area.right() - parts_.scale.px(2) - bar_w + 1, (area.height() - bar_h) / 2, bar_w, bar_h);
  bar_->raise();
  bubble_->move((area.width() - bubble_->width()) / 2, (area.height() - bubble_->height()) / 2);
  bubble_->raise();
}

void SearchTab::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place_overlays();
}

void SearchTab::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Other fonts or styles make the measured row heights stale, so the rows are measured and laid
  // out again.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) rebuild();
}

// A host that supplies open_item takes over completely. Otherwise the item becomes the selected
// one, and its page is pushed only if the window is not of split size; there the selection alone
// is enough.
void SearchTab::open(const std::string& id) {
  if (parts_.open_item) {
    parts_.open_item(id);
    return;
  }
  auto& scope = *parts_.scope;
  scope.set(core::selected_item_id_provider, std::optional<std::string>(id));
  if (utils::mobile_split_of(window()->size())) return;
  if (auto navigator = scope.read(router::navigator_provider); navigator && *navigator)
    (*navigator)->push(router::AppRoutes::item_path(id));
}

// Connects a page's query to a TextController that it does not own. After the controller is
// deleted, text gives an empty string and the other two functions do nothing. The connection uses
// `context`, so it ends by itself when that object is destroyed.
SearchQueryBinding bind_text_controller(ds::TextController& controller) {
  QPointer<ds::TextController> held(&controller);
  return {.text = [held] { return held ? held->text() : QString(); },
          .set_text =
              [held](const QString& text) {
                if (held) held->set_text(text);
              },
          .listen =
              [held](QObject* context, std::function<void()> changed) {
                if (held) QObject::connect(held.data(), &ds::TextController::changed, context, std::move(changed));
              }};
}

void SearchTab::quick_actions(const std::string& id) {
  auto item = vault_->get(id);
  // The item may have left the vault since the row was painted.
  if (!item) return;
  const utils::ActionView view{this, &texts(), parts_.toasts, parts_.scope};
  QPointer<SearchTab> self(this);
  // The edit action may run after this function has returned and even after the tab is gone. It
  // therefore holds a guarded pointer and its own copy of the id, not the reference passed in.
  vault::show_item_quick_actions(*this, view, item, [self, id] {
    if (!self) return;
    if (auto navigator = self->parts_.scope->read(router::navigator_provider); navigator && *navigator)
      (*navigator)->push(router::AppRoutes::edit_item_path(id));
  });
}

// The Qt parent owns the returned tab; with a null parent the caller has to delete it.
QWidget* make_search_tab(SearchTabParts parts, QWidget* parent) { return new SearchTab(std::move(parts), parent); }

}  // namespace vault_ui::mobile
