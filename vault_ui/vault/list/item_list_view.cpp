/*
 * Lays out, paints and hit-tests one column of rows from a single array, bottoms_, of running
 * bottom edges in contents coordinates. Layout fills it, a binary search over it turns a height
 * into a row, and the scroll bar's value is subtracted to reach the viewport. Rows added at the
 * end extend the array at once; other changes cut it and schedule a full layout, so until that
 * runs the array may hold fewer rows than the model. The accessibility objects at the top address
 * rows by number, so they are dropped whenever the numbers may come to mean other items.
 */
#include "vault_ui/vault/list/item_list_view.hpp"

#include <algorithm>
#include <unordered_map>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QWindow>

namespace vault_ui::vault::list {

namespace {

// One row as assistive technology reads it: its texts (the model's display
// text), its place on the screen, and whether it is shown.
class ListRowAccessible final : public QAccessibleInterface {
 public:
  // Holds a row number and no QModelIndex, so the object speaks for whatever item has that number
  // now; each answer makes a fresh index.
  ListRowAccessible(ItemListView* view, int row) : view_(view), row_(row) {}
  bool isValid() const override {
    // The QPointer turns null when the view is destroyed, and the model can shrink below the
    // number, so both are tested on every call. Negative rows need no test: child() refuses them
    // before making an object.
    return view_ && view_->model() != nullptr && row_ < view_->model()->rowCount(view_->rootIndex());
  }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QString text(QAccessible::Text kind) const override {
    if (kind != QAccessible::Name || !isValid()) return {};
    return index().data(Qt::DisplayRole).toString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect box = view_->visualRect(index());
    // visualRect answers in viewport coordinates, while assistive technology expects screen ones.
    // A row without a place yields an empty rectangle instead of a mapped one.
    return box.isValid() ? QRect(view_->viewport()->mapToGlobal(box.topLeft()), box.size()) : QRect();
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.selectable = true;
    // A row without a place has a null rectangle, which intersects nothing, so it counts as
    // offscreen too.
    if (isValid() && !view_->viewport()->rect().intersects(view_->visualRect(index()))) state.offscreen = true;
    return state;
  }
  int row() const noexcept { return row_; }
  const ItemListView* view() const { return view_.data(); }

 private:
  // Dereferences the view and its model unchecked: callers test isValid() first.
  QModelIndex index() const { return view_->model()->index(row_, 0, view_->rootIndex()); }

  QPointer<ItemListView> view_;
  int row_;
};

// The list as assistive technology reads it: a list of its rows, each made
// when first asked for and forgotten when the rows change.
class ListAccessible final : public QAccessibleWidget {
 public:
  explicit ListAccessible(ItemListView* view) : QAccessibleWidget(view, QAccessible::List) {}
  // The row objects belong to QAccessible's registry once registered, so they have to be deleted
  // through their ids; dropping the map alone would leave them there.
  ~ListAccessible() override { forget_rows(); }
  int childCount() const override {
    const QAbstractItemModel* rows = list()->model();
    return rows == nullptr ? 0 : rows->rowCount(list()->rootIndex());
  }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    // Returns the object made earlier, so a row keeps one identity and one id across repeated
    // questions until forget_rows().
    if (const auto made = rows_.find(index); made != rows_.end()) return QAccessible::accessibleInterface(made->second);
    auto* row = new ListRowAccessible(list(), index);
    // Registering hands the object to QAccessible, and the map keeps just the id.
    rows_.emplace(index, QAccessible::registerAccessibleInterface(row));
    return row;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // The cast also turns a null child or another kind of interface into null, and the view test
    // refuses a row of another list; each gives -1.
    const auto* row = dynamic_cast<const ListRowAccessible*>(child);
    return row != nullptr && row->view() == list() ? row->row() : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QModelIndex index = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? child(index.row()) : nullptr;
  }
  void forget_rows() {
    for (const auto& [row, id] : rows_) QAccessible::deleteAccessibleInterface(id);
    rows_.clear();
  }

 private:
  ItemListView* list() const { return static_cast<ItemListView*>(widget()); }

  // Mutable because child() is const in Qt's interface yet fills this on demand.
  mutable std::unordered_map<int, QAccessible::Id> rows_;
};

// Qt offers the factory objects of every class; null for anything but this view lets Qt go on to
// other factories.
QAccessibleInterface* list_accessible(const QString&, QObject* object) {
  auto* view = dynamic_cast<ItemListView*>(object);
  return view == nullptr ? nullptr : new ListAccessible(view);
}

// The rows read before a change name other items after it.
void forget_accessible_rows(ItemListView* view) {
  // queryAccessibleInterface would create the list's object if there were none, so nothing is
  // asked while no assistive technology is active.
  if (!QAccessible::isActive()) return;
  if (auto* list = dynamic_cast<ListAccessible*>(QAccessible::queryAccessibleInterface(view))) list->forget_rows();
}

}  // namespace

ItemListView::ItemListView(QWidget* parent) : QAbstractItemView(parent) {
  // A function's static is initialised once per process, so further views don't install the
  // factory again.
  static const bool accessible = [] {
    QAccessible::installFactory(&list_accessible);
    return true;
  }();
  (void)accessible;
  // Without tracking, moves arrive only while a button is held, and on_hover would miss plain
  // pointer movement.
  setMouseTracking(true);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  viewport()->setAutoFillBackground(false);
  setStyleSheet("QAbstractItemView { background: transparent; }");
}

void ItemListView::setModel(QAbstractItemModel* model) {
  // Without this, an old model that lives on would still trigger layouts here when its rows move.
  if (QAbstractItemModel* before = this->model()) disconnect(before, &QAbstractItemModel::rowsMoved, this, nullptr);
  bottoms_.clear();
  QAbstractItemView::setModel(model);
  if (model != nullptr)
    connect(model, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int from, int, const QModelIndex&, int to) {
              // The smaller number is the first row whose place can change. Moving row 5 in front
              // of row 2 gives min(5, 2) = 2, so rows 0 and 1 keep their edges.
              lay_out_again_from(std::min(from, to));
            });
}

void ItemListView::reset() {
  forget_accessible_rows(this);
  bottoms_.clear();
  QAbstractItemView::reset();
}

void ItemListView::doItemsLayout() {
  bottoms_.clear();
  QAbstractItemModel* rows = model();
  if (rows != nullptr && rows->columnCount(rootIndex()) > 0) {
    const int count = rows->rowCount(rootIndex());
    bottoms_.reserve(static_cast<std::size_t>(count));
    stack_rows(0, count);
  }
  // The base call updates the scroll range through updateGeometries, which reads the last bottom
  // edge, so the rows must be stacked before it.
  QAbstractItemView::doItemsLayout();
}

// Appends running sums: heights 30, 50 and 50 give bottoms 30, 80 and 130. `from` must equal the
// number of rows already laid out, since the edges are pushed at the end.
void ItemListView::stack_rows(int from, int to) {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  int bottom = bottoms_.empty() ? 0 : bottoms_.back();
  for (int row = from; row < to; ++row) {
    const QModelIndex index = model()->index(row, 0, rootIndex());
    QAbstractItemDelegate* delegate = itemDelegateForIndex(index);
    // A negative height, as an invalid QSize has, counts as 0. The edges must never decrease, or
    // the binary search in row_reaching_below breaks.
    bottom += delegate == nullptr ? 0 : std::max(0, delegate->sizeHint(option, index).height());
    bottoms_.push_back(bottom);
  }
}

void ItemListView::lay_out_again_from(int row) {
  forget_accessible_rows(this);
  // Edges before `row` stay usable until the layout runs; a row past the laid out ones cuts
  // nothing.
  if (row < laid_out_rows()) bottoms_.resize(static_cast<std::size_t>(std::max(row, 0)));
  scheduleDelayedItemsLayout();
}

void ItemListView::rowsInserted(const QModelIndex& parent, int start, int end) {
  // The quick path needs every earlier row laid out and nothing behind the new ones. With 40 rows
  // placed, inserting 40 to 79 into a count of 80 passes; if a layout is still pending and fewer
  // are placed, the other branch schedules a full one. Row numbers don't shift here, so the
  // accessible rows are kept.
  if (parent == rootIndex() && start == laid_out_rows() && end + 1 == model()->rowCount(rootIndex())) {
    stack_rows(start, end + 1);
    updateGeometries();
    // The first and last new boxes united cover all those between. Clipped to the viewport, a
    // slice added out of sight costs no repaint.
    const QRect added = contents_rect(start).united(contents_rect(end)).translated(0, -verticalOffset());
    const QRect shown = added.intersected(viewport()->rect());
    if (!shown.isEmpty()) viewport()->update(shown);
  } else {
    lay_out_again_from(start);
  }
  QAbstractItemView::rowsInserted(parent, start, end);
}

void ItemListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
  QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
  // The rows are still in the model at this point, so the layout is scheduled for later: run now,
  // it would count those about to go.
  if (parent == rootIndex()) lay_out_again_from(start);
}

// With bottoms 30, 80 and 130, row 1 has top 30 and height 50. The row must be laid out already;
// nothing here checks it.
QRect ItemListView::contents_rect(int row) const {
  const auto at = static_cast<std::size_t>(row);
  const int top = at == 0 ? 0 : bottoms_[at - 1];
  return {0, top, viewport()->width(), bottoms_[at] - top};
}

int ItemListView::row_reaching_below(int y) const {
  // Finds the first bottom strictly greater than y. With bottoms 30, 80 and 130, y = 29 gives row
  // 0, y = 30 gives row 1, and y = 130 gives 3, one past the end, which callers must test for.
  // Rows of height 0 are passed over.
  return static_cast<int>(std::upper_bound(bottoms_.begin(), bottoms_.end(), y) - bottoms_.begin());
}

void ItemListView::updateGeometries() {
  const int total = bottoms_.empty() ? 0 : bottoms_.back();
  QScrollBar* bar = verticalScrollBar();
  // A wheel's step is the first row's height, as a list view's is.
  if (!bottoms_.empty() && bottoms_.front() > 0) bar->setSingleStep(bottoms_.front());
  bar->setPageStep(viewport()->height());
  // Contents of 1300 in a viewport of 400 scroll from 0 to 900; contents that fit give 0 to 0.
  bar->setRange(0, std::max(0, total - viewport()->height()));
  horizontalScrollBar()->setRange(0, 0);
  QAbstractItemView::updateGeometries();
}

QRect ItemListView::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() || index.column() != 0) return {};
  // A row asked for has its place, as a list view lays out what it left for later.
  const_cast<ItemListView*>(this)->executeDelayedItemsLayout();
  // Tested after the pending layout has run, since that may change how many rows have a place.
  if (index.row() >= laid_out_rows()) return {};
  return contents_rect(index.row()).translated(-horizontalOffset(), -verticalOffset());
}

QModelIndex ItemListView::indexAt(const QPoint& point) const {
  if (model() == nullptr || point.x() < 0 || point.x() >= viewport()->width()) return {};
  const int y = point.y() + verticalOffset();
  if (y < 0) return {};
  const int row = row_reaching_below(y);
  // Unlike visualRect, this runs no pending layout, so the edges and the model may disagree for a
  // while and the row has to pass both counts.
  if (row >= laid_out_rows() || row >= model()->rowCount(rootIndex())) return {};
  return model()->index(row, 0, rootIndex());
}

void ItemListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  const QRect box = visualRect(index);
  if (!box.isValid()) return;
  const QRect area = viewport()->rect();
  if (hint == EnsureVisible && area.contains(box)) {
    viewport()->update(box);
    return;
  }
  const bool above = hint == EnsureVisible && box.top() < area.top();
  const bool below = hint == EnsureVisible && box.bottom() > area.bottom();
  // The box is relative to the viewport, so each case adds a distance to the present value. In an
  // area 400 high, a row at 380 to 429 is below: min(380, 429 - 400 + 1) = 30, which brings its
  // bottom to 399, the last visible line. For a row taller than the area the minimum picks its
  // top, so its start is shown.
  int value = verticalScrollBar()->value();
  if (hint == PositionAtTop || above)
    value += box.top();
  else if (hint == PositionAtBottom || below)
    value += std::min(box.top(), box.bottom() - area.height() + 1);
  else if (hint == PositionAtCenter)
    value += box.top() - (area.height() - box.height()) / 2;
  verticalScrollBar()->setValue(value);
}

void ItemListView::paintEvent(QPaintEvent* event) {
  if (model() == nullptr) return;
  QPainter painter(viewport());
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  // One option object serves all rows, so the plain state is kept and put back for each; otherwise
  // the focus flag would carry over to the rows after the current one.
  const QStyle::State state = option.state;
  const QRect area = event->rect();
  const int offset = verticalOffset();
  const QModelIndex current = currentIndex();
  const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
  const int rows = std::min(laid_out_rows(), model()->rowCount(rootIndex()));
  // Starts at the first row touching the dirty area and stops past its end, so the cost follows
  // what is painted and not the list's length.
  for (int row = row_reaching_below(area.top() + offset); row < rows; ++row) {
    const QRect box = contents_rect(row).translated(0, -offset);
    if (box.top() > area.bottom()) break;
    const QModelIndex index = model()->index(row, 0, rootIndex());
    QAbstractItemDelegate* delegate = itemDelegateForIndex(index);
    if (delegate == nullptr || box.isEmpty()) continue;
    option.rect = box;
    option.state = state;
    if (focus && current == index) option.state |= QStyle::State_HasFocus;
    delegate->paint(&painter, option, index);
  }
}

// An invalid index gives the base class no place to move a cursor to.
QModelIndex ItemListView::moveCursor(CursorAction, Qt::KeyboardModifiers) { return {}; }

int ItemListView::horizontalOffset() const { return horizontalScrollBar()->value(); }

int ItemListView::verticalOffset() const { return verticalScrollBar()->value(); }

bool ItemListView::isIndexHidden(const QModelIndex&) const { return false; }

void ItemListView::setSelection(const QRect&, QItemSelectionModel::SelectionFlags) {}

QRegion ItemListView::visualRegionForSelection(const QItemSelection&) const { return {}; }

void ItemListView::keyPressEvent(QKeyEvent* event) {
  // After a click the flag is off while the focus stays; the first key turns it on and repaints so
  // that the ring appears.
  if (!keyboard_focus_) {
    keyboard_focus_ = true;
    viewport()->update();
  }
  // True from on_key means the key was used and goes no further.
  if (on_key && on_key(event)) return;
  // Arrow keys and the rest stay with the panel's table; nothing else moves a cursor.
  QWidget::keyPressEvent(event);
}

void ItemListView::mousePressEvent(QMouseEvent* event) {
  // Cleared here as well as in focusInEvent, because setFocus sends no focus event when the list
  // already has the focus.
  keyboard_focus_ = false;
  setFocus(Qt::MouseFocusReason);
  const QModelIndex index = indexAt(event->position().toPoint());
  if (event->button() == Qt::RightButton && index.isValid() && on_right_click) on_right_click(index.row());
  // The base handler isn't called, so its selection, drag and edit handling don't run.
  event->accept();
}

void ItemListView::mouseReleaseEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && index.isValid() && on_left_click) on_left_click(index.row());
  event->accept();
}

// Qt sends a release after the double click too, so on_left_click hears two clicks in all.
void ItemListView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void ItemListView::focusInEvent(QFocusEvent* event) {
  // Set before the repaint below, which draws the ring by it. Arriving by Tab or by code counts as
  // keyboard focus, by mouse not.
  keyboard_focus_ = event->reason() != Qt::MouseFocusReason;
  QAbstractItemView::focusInEvent(event);
  viewport()->update();
}

void ItemListView::focusOutEvent(QFocusEvent* event) {
  QAbstractItemView::focusOutEvent(event);
  // The flag keeps its value; keyboard_focus() also asks hasFocus(), so this repaint is enough to
  // remove the ring.
  viewport()->update();
}

void ItemListView::mouseMoveEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  // -1 says that the pointer is over no row, as does leaving the list.
  if (on_hover) on_hover(index.isValid() ? index.row() : -1);
}

void ItemListView::leaveEvent(QEvent* event) {
  if (on_hover) on_hover(-1);
  QAbstractItemView::leaveEvent(event);
}

}  // namespace vault_ui::vault::list
