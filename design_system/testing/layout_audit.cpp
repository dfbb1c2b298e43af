/*
 * Walks the widget tree below a root and collects at most one fault per widget, as a path and a
 * message. Each visited widget is first tested for reaching past its parent and for text noted as
 * cut while painting; only if both pass does one check chosen by its type run. The checks compare
 * the sizes Qt reports as needed with the current geometry, so the tree must already be laid out.
 * Nothing is changed in the widgets.
 */
#include "design_system/testing/layout_audit.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextLayout>
#include <QVariant>
#include <QWidget>

#include "design_system/text/cut_text.hpp"
#include "design_system/widgets/inner_scroll.hpp"
#include "design_system/widgets/whole_row_scroll.hpp"

namespace design_system::testing {
namespace {

// A pixel of rounding between a hint and a geometry is not a cut.
constexpr int slack = 1;

// Climbs from the widget and puts each parent in front, giving for example "QWidget#page >
// QLabel#title". The root is included, so passing the same widget twice yields just its own name.
std::string path_of(const QWidget& widget, const QWidget& root) {
  std::string path;
  for (const QWidget* at = &widget; at != nullptr; at = at->parentWidget()) {
    std::string part = at->metaObject()->className();
    if (!at->objectName().isEmpty()) part += "#" + at->objectName().toStdString();
    path = path.empty() ? part : part + " > " + path;
    if (at == &root) break;
  }
  return path;
}

// True for a direct child of a scroll area's viewport. Such a widget is normally larger than the
// viewport or moved partly out of it, so reach_fault must not judge it.
bool is_scrolled_content(const QWidget& widget) {
  const QWidget* parent = widget.parentWidget();
  if (parent == nullptr) return false;
  const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
  return area != nullptr && area->viewport() == parent;
}

// A wrapped plain text whose line cannot break inside the label's width (a
// word longer than the label is): the label paints it cut at its edge.
std::optional<std::string> unbreakable_line(const QLabel& label) {
  // QTextLayout measures the string as plain text, so markup would be counted as visible letters;
  // rich text is left out.
  if (label.textFormat() == Qt::RichText || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text())))
    return std::nullopt;
  // An unset indent is negative and must not widen the line, hence the max with 0. The margin
  // applies on both sides.
  const int width = label.contentsRect().width() - std::max(0, label.indent()) - 2 * label.margin();
  if (width <= 0) return std::nullopt;
  QTextLayout layout(label.text(), label.font());
  QTextOption option;
  // WordWrap breaks only between words, so a word that is too long stays whole and its natural
  // width exceeds the line. In a 100 px label a 130 px word is reported, while one of 101 px is
  // within the slack.
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  std::optional<std::string> cut;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // A line takes its text only once its width is set, and the next createLine() continues from
    // where it ended.
    line.setLineWidth(width);
    if (!cut && line.naturalTextWidth() > width + slack)
      cut = fmt::format("\"{}\" has a line of {} px that cannot break, in {} px",
                        label.text().mid(line.textStart(), line.textLength()).trimmed().toStdString(),
                        static_cast<int>(line.naturalTextWidth()), width);
  }
  layout.endLayout();
  return cut;
}

// Wrapped labels are tested for a too long word first, since the height check alone would not name
// it. The height is then asked for at the present width: a need of 48 px passes in 47 and fails in
// 46. Unwrapped labels are compared in both directions with their minimum hint.
std::optional<std::string> label_fault(const QLabel& label) {
  if (label.text().isEmpty() || !label.pixmap().isNull()) return std::nullopt;
  const QRect shown = label.contentsRect();
  if (label.wordWrap()) {
    if (auto cut = unbreakable_line(label)) return cut;
    const int needed = label.heightForWidth(label.width());
    if (needed <= label.height() + slack) return std::nullopt;
    return fmt::format("\"{}\" needs {} px of height at {} wide, has {}", label.text().toStdString(), needed,
                       label.width(), label.height());
  }
  const QSize needed = label.minimumSizeHint();
  if (needed.width() <= label.width() + slack && needed.height() <= label.height() + slack) return std::nullopt;
  return fmt::format("\"{}\" needs {}x{}, has {}x{} (contents {}x{})", label.text().toStdString(), needed.width(),
                     needed.height(), label.width(), label.height(), shown.width(), shown.height());
}

// A wrapping widget of the design system (balanced text, a hint card) cut
// below its last line.
std::optional<std::string> wrap_fault(const QWidget& widget) {
  // With a layout, heightForWidth() answers for the layout's items, and walk visits those child
  // widgets on their own.
  if (!widget.hasHeightForWidth() || widget.layout() != nullptr) return std::nullopt;
  const int needed = widget.heightForWidth(widget.width());
  if (needed <= widget.height() + slack) return std::nullopt;
  return fmt::format("needs {} px of height at {} wide, has {}", needed, widget.width(), widget.height());
}

// Compares the width only; a button lower than its hint is not reported.
std::optional<std::string> button_fault(const QAbstractButton& button) {
  if (button.text().isEmpty()) return std::nullopt;
  const QSize needed = button.sizeHint();
  if (needed.width() <= button.width() + slack) return std::nullopt;
  return fmt::format("button \"{}\" needs {} px, has {}", button.text().toStdString(), needed.width(), button.width());
}

// Text a custom-painted widget cut (design_system::elide_text notes it).
std::optional<std::string> painted_cut_fault(const QWidget& widget) {
  // A widget meant to elide is excused only while its tooltip is set. Without one it is reported
  // like any other cut, with the missing tooltip added to the message.
  if (elides_by_design(widget) && !widget.toolTip().isEmpty()) return std::nullopt;
  for (const QByteArray& name : widget.dynamicPropertyNames()) {
    if (!name.startsWith("ds_cut_")) continue;
    const QVariant whole = widget.property(name.constData());
    if (!whole.isValid()) continue;
    return fmt::format("paints \"{}\" cut short ({}){}", whole.toString().toStdString(), name.toStdString(),
                       elides_by_design(widget) ? " and has no tooltip with the whole text" : "");
  }
  return std::nullopt;
}

// A bar need not be a direct child of its scroll area, so the climb goes on until the nearest area
// is found, or returns null for a free-standing bar.
const QAbstractScrollArea* area_of(const QScrollBar& bar) {
  for (const QWidget* at = bar.parentWidget(); at != nullptr; at = at->parentWidget())
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(at)) return area;
  return nullptr;
}

// The design's scroll bar has no arrow buttons, and a page scrolls in one
// place: no bar stands beside another one scrolling the same way.
std::optional<std::string> scroll_bar_fault(const QScrollBar& bar) {
  // The option is filled by hand because the bar's own initStyleOption() is protected. The style
  // then tells where it would place the add-line arrow; an empty rectangle means there is none.
  QStyleOptionSlider option;
  option.initFrom(&bar);
  option.orientation = bar.orientation();
  option.minimum = bar.minimum();
  option.maximum = bar.maximum();
  option.sliderPosition = bar.sliderPosition();
  option.pageStep = bar.pageStep();
  option.singleStep = bar.singleStep();
  const QRect arrow = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, &bar);
  if (arrow.width() > 0 && arrow.height() > 0) return "a scroll bar with arrow buttons";
  const QAbstractScrollArea* area = area_of(bar);
  if (area == nullptr || scrolls_inside_by_design(*area)) return std::nullopt;
  // The climb starts above the bar's own area and does not stop at the audited root, so an
  // enclosing area outside it counts too. Only a bar of the same orientation matters: a vertical
  // bar inside an area showing just a horizontal one passes.
  for (const QWidget* at = area->parentWidget(); at != nullptr; at = at->parentWidget()) {
    auto* outer = qobject_cast<const QAbstractScrollArea*>(at);
    if (outer == nullptr) continue;
    const QScrollBar* other =
        bar.orientation() == Qt::Vertical ? outer->verticalScrollBar() : outer->horizontalScrollBar();
    if (other != nullptr && other->isVisible())
      return fmt::format("a scroll bar inside {}, which scrolls the same way", path_of(*outer, *outer));
  }
  return std::nullopt;
}

// Both rectangles are in the parent's coordinates. In a parent 100 px wide, a child at x 90 may be
// 11 px wide, one pixel over the edge; at 12 px it is reported.
std::optional<std::string> reach_fault(const QWidget& widget) {
  const QWidget* parent = widget.parentWidget();
  if (parent == nullptr || widget.isWindow() || is_scrolled_content(widget)) return std::nullopt;
  const QRect within = parent->rect().adjusted(-slack, -slack, slack, slack);
  if (within.contains(widget.geometry())) return std::nullopt;
  const QRect g = widget.geometry();
  return fmt::format("at {},{} {}x{} reaches past its parent's {}x{}", g.x(), g.y(), g.width(), g.height(),
                     parent->width(), parent->height());
}

// A list that promises whole rows shows no row in part at its edges.
std::optional<std::string> cut_row_fault(const WholeRowScrollArea& area) {
  const QWidget* content = area.widget();
  if (content == nullptr) return std::nullopt;
  const QRect shown = area.viewport()->rect();
  for (QObject* child : content->children()) {
    auto* row = qobject_cast<QWidget*>(child);
    if (row == nullptr || !row->isVisibleTo(content)) continue;
    // Row geometry is relative to the content, whose position turns negative as it scrolls. With
    // the content at -50, a row at 40 that is 40 high lies at -10..30 and is cut by the top edge.
    const QRect box = row->geometry().translated(content->pos());
    // Rows wholly outside the viewport are fine, as are rows wholly inside. No pixel of slack is
    // granted here.
    if (!box.intersects(shown) || shown.contains(box)) continue;
    // QRect::bottom() is the last row of pixels inside the box, so 1 is added to print the end
    // edge.
    return fmt::format("{} at {}..{} shown in part by a viewport {} high", path_of(*row, *content), box.top(),
                       box.bottom() + 1, shown.height());
  }
  return std::nullopt;
}

void walk(const QWidget& widget, const QWidget& root, std::vector<LayoutFault>& faults) {
  for (QObject* child : widget.children()) {
    auto* shown = qobject_cast<QWidget*>(child);
    // Visibility is taken relative to the root, so a hidden root does not hide its children from
    // the audit. Child windows are skipped together with all they contain.
    if (shown == nullptr || shown->isWindow() || !shown->isVisibleTo(&root)) continue;
    if (shown->width() <= 0 || shown->height() <= 0) continue;
    std::optional<std::string> fault = reach_fault(*shown);
    if (!fault) fault = painted_cut_fault(*shown);
    if (!fault) {
      if (auto* label = qobject_cast<QLabel*>(shown))
        fault = label_fault(*label);
      else if (auto* button = qobject_cast<QAbstractButton*>(shown))
        fault = button_fault(*button);
      else if (auto* bar = qobject_cast<QScrollBar*>(shown))
        fault = scroll_bar_fault(*bar);
      else if (auto* rows = dynamic_cast<const WholeRowScrollArea*>(shown))
        fault = cut_row_fault(*rows);
      else
        fault = wrap_fault(*shown);
    }
    if (fault) faults.push_back({path_of(*shown, root), *fault});
    // The descent goes on below a faulty widget, so one cause can produce faults at several
    // levels, parents listed before their children.
    walk(*shown, root, faults);
  }
}

}  // namespace

// The root itself is not checked, only what lies below it.
std::vector<LayoutFault> find_layout_faults(const QWidget& root) {
  std::vector<LayoutFault> faults;
  walk(root, root, faults);
  return faults;
}

// One line per fault, and an empty string when there are none.
std::string describe(const std::vector<LayoutFault>& faults) {
  std::string out;
  for (const auto& fault : faults) out += fault.where + ": " + fault.what + "\n";
  return out;
}

}  // namespace design_system::testing
