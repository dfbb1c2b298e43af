// A row of the narrow layout that slides aside to uncover three actions:
// copy the password, favourite, move to the trash. A touch drag, a
// horizontal mouse drag past the drag distance or a horizontal trackpad
// gesture opens it; a click without movement reaches the row. Outside the
// narrow layout it is only its row.
#pragma once

#include <optional>

#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/mobile/sheet_drag_model.hpp"
#include "vault_ui/utils/item_actions.hpp"

namespace vault_ui::vault {

inline constexpr double swipe_pane_share = 0.66;

enum class SwipeAction { CopyPassword, Favorite, Trash };

// Where a released swipe settles: open when dragged past half the pane or
// flicked towards it (speed in logical pixels per second, leftwards positive).
bool swipe_settles_open(double offset, double pane_width, double leftward_speed) noexcept;

struct SwipeOptions {
  std::optional<double> corner_radius;
  design_system::Scale scale{};
};

class ItemSwipeActions : public QWidget {
  Q_OBJECT

 public:
  ItemSwipeActions(app_core::models::VaultItemPtr item, QWidget* row, utils::ActionView view, SwipeOptions options = {},
                   QWidget* parent = nullptr);

  QWidget* row() const noexcept { return row_; }
  bool is_open() const noexcept { return offset_ < 0; }
  // How far the row is slid, in device pixels (negative: leftwards).
  int offset() const noexcept { return offset_; }
  int pane_width() const;
  // The box of an action in this widget's coordinates (while uncovered).
  QRect action_box(SwipeAction action) const;
  void close_row();
  void open_row();

  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool swipes_here() const;
  void slide_to(int offset);
  void settle();
  void run(SwipeAction action);
  std::chrono::nanoseconds now() const;
  void watch_list_scrolls();

  app_core::models::VaultItemPtr item_;
  QWidget* row_;
  utils::ActionView view_;
  SwipeOptions options_;
  int offset_ = 0;
  std::optional<QPointF> press_;
  bool swiping_ = false;
  int start_offset_ = 0;
  mobile::DragSpeed speed_;
  bool watching_ = false;
};

}  // namespace vault_ui::vault
