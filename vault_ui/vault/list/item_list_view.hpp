// The item list's view: one column of rows, each as tall as its delegate
// says, drawn top to bottom across the viewport's width. Rows added at the
// end are measured alone and stacked below the rest: a long list comes in
// slices, and a view that laid out every row again for each slice (as
// QListView does) held the window for tens of milliseconds a slice at
// 100,000 rows. Any other change (a reset, rows removed, moved or inserted
// above others, a new delegate) lays out every row again, later, as
// QListView would. Keys and clicks go to its owner.
#pragma once

#include <functional>
#include <vector>

#include <QAbstractItemView>

namespace vault_ui::vault::list {

class ItemListView final : public QAbstractItemView {
 public:
  explicit ItemListView(QWidget* parent = nullptr);

  // Measures the rows a new model left for later, so the next paint draws
  // them instead of an empty list.
  void lay_out_pending_rows() { executeDelayedItemsLayout(); }
  // How many rows have a place now.
  int laid_out_rows() const noexcept { return static_cast<int>(bottoms_.size()); }

  std::function<bool(QKeyEvent*)> on_key;
  std::function<void(int row)> on_left_click;
  std::function<void(int row)> on_right_click;
  std::function<void(int row)> on_hover;
  // Whether the list has the focus and the keyboard brought it or used it
  // since: a click alone rings no row.
  bool keyboard_focus() const noexcept { return keyboard_focus_ && hasFocus(); }

  void setModel(QAbstractItemModel* model) override;
  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;
  void reset() override;
  void doItemsLayout() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // The selected row's ring follows the focus.
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
  void updateGeometries() override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  bool isIndexHidden(const QModelIndex& index) const override;
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;

 private:
  // Stacks rows [from, to) below those laid out.
  void stack_rows(int from, int to);
  // The laid out rows from `row` on are forgotten and all laid out again later.
  void lay_out_again_from(int row);
  // The row's box in the contents (not scrolled).
  QRect contents_rect(int row) const;
  // The first laid out row whose box reaches below `y` of the contents.
  int row_reaching_below(int y) const;

  // Each laid out row's bottom edge in the contents, in row order.
  std::vector<int> bottoms_;
  bool keyboard_focus_ = false;
};

}  // namespace vault_ui::vault::list
