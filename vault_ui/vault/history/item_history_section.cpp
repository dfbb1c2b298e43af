/*
 * Shows an item's version history as a group of rows and hands a tapped version to the `open_`
 * callback. load() puts up a skeleton and reads the timeline; its callback derives `lines_` from
 * it, and show_lines() builds a row for each line. `timeline_` and `lines_` must be replaced
 * together, because lines hold positions in the timeline. The body is swapped through
 * replace_body(), and `generation_` keeps the result of an overtaken load off the screen.
 */
#include "vault_ui/vault/history/item_history_section.hpp"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app_core/services/vault_providers.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/vault/project_widgets.hpp"

namespace vault_ui::vault::history {

namespace {

namespace ds = design_system;
namespace svc = app_core::services;

QString qtext(const std::string& text) { return QString::fromStdString(text); }

// A version row: opened by a click or, once focused (Tab, the arrows), by
// Enter or Space. The press is taken here, so it never reaches the dialog
// layer behind (which would take it for a press outside and close).
class HistoryRow final : public QWidget {
 public:
  // Without a callback the row is plain text: no hand cursor, no keyboard focus and no chevron.
  // Captions and the current version are built this way.
  HistoryRow(std::function<void()> on_tap, QWidget* parent) : QWidget(parent), on_tap_(std::move(on_tap)) {
    if (!on_tap_) return;
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    // Set only for the left button on a row that opens, so the release handler can call `on_tap_`
    // without testing it again.
    pressed_ = event->button() == Qt::LeftButton && on_tap_;
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    // The flag is cleared before the callback runs, and nothing touches the row after it. Letting
    // go outside the row cancels the click.
    const bool was_pressed = std::exchange(pressed_, false);
    if (was_pressed && rect().contains(event->position().toPoint())) on_tap_();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (!on_tap_) return QWidget::keyPressEvent(event);
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space: event->accept(); return on_tap_();
      case Qt::Key_Down:
      // The arrows are consumed even on the first and last row, where the focus stays put.
      case Qt::Key_Up: event->accept(); return move_to_row(event->key() == Qt::Key_Down);
      default: QWidget::keyPressEvent(event);
    }
  }
  // The focus ring is drawn in paintEvent, so gaining or losing focus has to ask for a repaint.
  void focusInEvent(QFocusEvent* event) override {
    QWidget::focusInEvent(event);
    update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QWidget::focusOutEvent(event);
    update();
  }
  void paintEvent(QPaintEvent*) override {
    if (!on_tap_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& colors = ds::zelvi(this);
    if (hasFocus()) {
      painter.setPen(QPen(ds::to_qcolor(colors.brand), 2));
      painter.setBrush(Qt::NoBrush);
      // The pen is 2 wide and centred on the outline, so with an inset of 2 the ring covers 1 to 3
      // pixels from the edge and is not clipped.
      painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
    }
    // The small chevron of a row that opens its version.
    painter.setPen(QPen(ds::to_qcolor(colors.text_tertiary), 1.5, Qt::SolidLine, Qt::RoundCap));
    // In a row 300 wide and 40 high the tip lies at (282, 20), and the two strokes start at x 278,
    // y 16 and 24. This falls within the wider right margin that show_lines() gives rows that
    // open.
    const QPointF tip(width() - 18, height() / 2.0);
    painter.drawLine(tip + QPointF(-4, -4), tip);
    painter.drawLine(tip + QPointF(-4, 4), tip);
  }

 private:
  // The next or previous row that opens, in the same section.
  void move_to_row(bool down) {
    QWidget* group = parentWidget();
    while (group != nullptr && dynamic_cast<ItemHistorySection*>(group) == nullptr) group = group->parentWidget();
    if (group == nullptr) return;
    const auto rows = group->findChildren<HistoryRow*>();
    std::vector<HistoryRow*> open;
    for (auto* row : rows)
      if (row->on_tap_) open.push_back(row);
    // Orders the rows as seen on screen, top to bottom. Heights are taken in window coordinates,
    // so they compare even when rows have different parents.
    std::ranges::sort(open, [](const QWidget* a, const QWidget* b) {
      return a->mapTo(a->window(), QPoint()).y() < b->mapTo(b->window(), QPoint()).y();
    });
    const auto at = std::ranges::find(open, this);
    if (at == open.end()) return;
    // There is no wrapping: past either end the focus does not move.
    if (down && std::next(at) != open.end()) (*std::next(at))->setFocus(Qt::TabFocusReason);
    if (!down && at != open.begin()) (*std::prev(at))->setFocus(Qt::BacktabFocusReason);
  }

  std::function<void()> on_tap_;
  bool pressed_ = false;
};

}  // namespace

ItemHistorySection::ItemHistorySection(utils::ActionView view, app_core::models::VaultItemPtr item, OpenVersion open,
                                       const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), view_(std::move(view)), item_(std::move(item)), open_(std::move(open)), scale_(scale) {
  view_.view = this;
  // The layout must exist before load(), which reaches it through replace_body().
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  load();
}

void ItemHistorySection::set_item(app_core::models::VaultItemPtr item) {
  // Compared before the move, which leaves `item` empty. A null on either side counts as a change,
  // and so leads to a load.
  const bool changed = !item_ || !item || item_->version != item->version;
  item_ = std::move(item);
  if (changed) load();
}

void ItemHistorySection::load() {
  loading_ = true;
  const int generation = ++generation_;
  auto* skeleton = new ds::ZelviSkeletonLines(4, scale_);
  skeleton->setContentsMargins(scale_.margins(16, 16, 16, 16));
  replace_body(skeleton);
  auto vault = view_.scope->read(svc::vault_service_provider);
  // Without a vault or an item the section stays empty. The generation has already gone up, so an
  // earlier load still under way cannot fill it afterwards.
  if (!vault || !item_) {
    loading_ = false;
    return replace_body(nullptr);
  }
  load_history_timeline(*vault, item_->id)
      .then(this, [this, generation](std::expected<Timeline, svc::ServiceError> loaded) {
        // If load 2 starts before load 1 has answered, the answer of load 1 is dropped here, and
        // `loading_` stays set for load 2.
        if (generation != generation_) return;  // an older load
        loading_ = false;
        // A failed load counts as an empty timeline, which gives no lines and so no body.
        timeline_ = loaded ? std::move(*loaded) : Timeline{};
        const auto& table = *view_.table;
        // The formatter may hold the table by reference, since it is used only during this call
        // and not stored in the lines.
        lines_ = history_section_lines(
            table, timeline_, [&table](app_core::models::TimeMs time) { return l10n::format_instant(table, time); });
        show_lines();
      });
}

void ItemHistorySection::open_line(std::size_t index) {
  if (index >= lines_.size() || !lines_[index].node || !open_) return;
  open_(timeline_, *lines_[index].node, lines_[index].changes);
}

void ItemHistorySection::show_lines() {
  if (lines_.empty()) return replace_body(nullptr);
  const auto& colors = ds::zelvi(parentWidget() ? parentWidget() : this);
  std::vector<QWidget*> cells;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const auto& line = lines_[i];
    // The callback keeps the index rather than a reference to the line, because each finished load
    // replaces `lines_`.
    auto* row = new HistoryRow(line.node ? std::function<void()>([this, i] { open_line(i); }) : nullptr, nullptr);
    row->setObjectName(QStringLiteral("history_row_%1").arg(i));
    auto* column = new QVBoxLayout(row);
    // Rows that open get a right margin of 32 instead of 16, so that long text does not run under
    // the chevron.
    column->setContentsMargins(scale_.margins(16, 11, line.node ? 32 : 16, 11));
    column->setSpacing(scale_.px(2));
    if (line.caption) {
      column->addWidget(styled_label(qtext(line.summary), ds::ZelviText::caption(colors), scale_, row, true));
    } else {
      column->addWidget(styled_label(qtext(line.summary), ds::ZelviText::row_title(colors), scale_, row, true));
      auto subtitle = ds::ZelviText::row_subtitle(colors);
      if (line.is_current) subtitle.color = colors.brand;
      if (line.is_alternative) subtitle.color = colors.warning;
      column->addWidget(styled_label(qtext(line.time_text), subtitle, scale_, row, true));
    }
    cells.push_back(row);
  }
  replace_body(new ds::ZelviFieldGroup(cells, scale_));
}

void ItemHistorySection::replace_body(QWidget* body) {
  if (body_ != nullptr) {
    // Out of the layout at once; deleted once the event loop is back.
    body_->hide();
    layout()->removeWidget(body_);
    // If a tap's callback leads here, the tapped row is still inside its own event handler and
    // belongs to the old body, so deleting it at once would destroy it in mid-call.
    body_->deleteLater();
  }
  body_ = body;
  // A null body leaves the layout empty. Otherwise the section becomes the parent and owns the
  // widget, so callers pass a newly made one.
  if (body_ != nullptr) {
    body_->setParent(this);
    layout()->addWidget(body_);
  }
}

}  // namespace vault_ui::vault::history
