// The quick-access panel's window: a frameless, topmost tool window with no
// taskbar entry, translucent where a compositor draws it (opaque without
// one). Losing activation and the close request go to the panel's rules.
#pragma once

#include <memory>

#include <QWidget>

#include "desktop_host/panel_controller.hpp"
#include "platform/desktop/engine.hpp"

namespace desktop_host {

class PanelWindow final : public QWidget, public PanelSurface {
 public:
  explicit PanelWindow(PanelController& controller);

  // The window with `entry`'s root in it; null when the engine gave none.
  static std::unique_ptr<PanelSurface> create(platform::desktop::ChannelHub& hub, PanelController& controller,
                                              platform::desktop::PanelEngineEntry entry);

  bool visible() const override { return isVisible(); }
  QRect available_area() const override;
  void show_at(const QRect& rect, std::uint32_t user_time) override;
  void hide() override { QWidget::hide(); }

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  PanelController& controller_;
};

}  // namespace desktop_host
