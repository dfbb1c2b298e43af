// The frame of the full pages pushed from the settings: a 50-high top bar
// with a back control and the title, and the page body under it taking the
// rest of the height. The body is shown as it is (no edge fade here).
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "design_system/scale.hpp"
#include "vault_ui/router/navigator.hpp"

class QVBoxLayout;

namespace vault_ui::settings {

inline constexpr double sub_page_bar_height = 50;

class SettingsSubPageBar : public QWidget {
  Q_OBJECT

 public:
  // `trailing` is for the touch style only, which this platform never
  // shows: the bar drops it.
  SettingsSubPageBar(QString title, router::Navigator* navigator,
                     const design_system::Scale& scale = design_system::Scale(), QWidget* trailing = nullptr,
                     QWidget* parent = nullptr);

  // The back unit: chevron, 6, title.
  QRect back_box() const;
  const QString& title() const noexcept { return title_; }
  // While blocked, the back control does nothing (a page that must not be left mid-run).
  void set_leaving_blocked(bool blocked) noexcept { leaving_blocked_ = blocked; }
  bool leaving_blocked() const noexcept { return leaving_blocked_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void leave();

  QString title_;
  router::Navigator* navigator_;
  design_system::Scale scale_;
  bool hovered_ = false;
  bool pressed_ = false;
  bool leaving_blocked_ = false;
  QPointer<QWidget> watched_window_;
};

// Puts `body` under the bar in `column` with all the remaining height.
void edge_fade_expanded(QVBoxLayout& column, QWidget* body);

// The usual page: the bar and the body in one column.
QWidget* make_sub_page(QString title, QWidget* body, router::Navigator* navigator,
                       const design_system::Scale& scale = design_system::Scale());

}  // namespace vault_ui::settings
