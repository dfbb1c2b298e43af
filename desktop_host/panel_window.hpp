// The quick-access panel's window: a frameless, topmost tool window with no
// taskbar entry, translucent where a compositor draws it (opaque without
// one). Losing the focus and the close request go to the panel's rules.
#pragma once

#include <memory>

#include <QElapsedTimer>
#include <QWidget>

#include "desktop_host/panel_controller.hpp"
#include "platform/desktop/engine.hpp"

namespace desktop_host {

class PanelWindow final : public QWidget, public PanelSurface {
 public:
  // How long after opening a lost focus counts as the window manager
  // settling rather than the user going elsewhere.
  static constexpr qint64 focus_settle_ms = 400;

  explicit PanelWindow(PanelController& controller);

  // The window with `entry`'s root in it; null when the engine gave none.
  static std::unique_ptr<PanelSurface> create(platform::desktop::ChannelHub& hub, PanelController& controller,
                                              platform::desktop::PanelEngineEntry entry);

  bool visible() const override { return isVisible(); }
  QRect available_area() const override;
  QSize wanted_size() const override;
  void show_at(const QRect& rect, std::uint32_t user_time) override;
  void hide() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void focus_moved(QWindow* now);

  PanelController& controller_;
  bool held_focus_ = false;
  bool took_focus_back_ = false;
  QElapsedTimer since_shown_;
};

}  // namespace desktop_host
