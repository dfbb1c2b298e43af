// Stand-ins for the hotkey mechanism, the tray icon and the panel window,
// so the host's quick-access rules run offscreen.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>

#include "desktop_host/panel_controller.hpp"
#include "desktop_host/panel_placement.hpp"
#include "desktop_host/tray_icon.hpp"
#include "platform/desktop/hotkey_grabber.hpp"

namespace quick_access_fakes {

class FakeGrabber : public platform::desktop::HotkeyGrabber {
 public:
  bool available() const override { return available_; }
  platform::desktop::GrabOutcome grab(platform::desktop::HotkeyId id,
                                      const platform::desktop::HotkeyCombo& combo) override {
    ++grabs;
    if (held_elsewhere.contains(std::string(combo.label))) return platform::desktop::GrabOutcome::held_elsewhere;
    grabbed[id] = std::string(combo.label);
    return platform::desktop::GrabOutcome::grabbed;
  }
  void release(platform::desktop::HotkeyId id) override { grabbed.erase(id); }
  void press(platform::desktop::HotkeyId id, std::uint32_t timestamp = 0) const {
    if (grabbed.contains(id)) pressed(id, timestamp);
  }

  bool available_ = true;
  int grabs = 0;
  std::set<std::string> held_elsewhere;
  std::map<platform::desktop::HotkeyId, std::string> grabbed;
};

class FakeTray : public desktop_host::TrayIcon {
 public:
  bool available() const override { return true; }
  void show(const desktop_host::TrayContent& content) override {
    shown = true;
    last = content;
  }
  void remove() override { shown = false; }

  bool shown = false;
  desktop_host::TrayContent last;
};

class FakeSurface : public desktop_host::PanelSurface {
 public:
  explicit FakeSurface(QRect area) : area_(area) {}
  bool visible() const override { return visible_; }
  QRect available_area() const override { return area_; }
  QSize wanted_size() const override { return wanted; }
  void show_at(const QRect& rect, std::uint32_t user_time) override {
    visible_ = true;
    placed = rect;
    last_user_time = user_time;
    ++showings;
  }
  void hide() override {
    if (on_hide) on_hide();
    visible_ = false;
  }

  QSize wanted = desktop_host::panel_size;
  QRect placed;
  std::uint32_t last_user_time = 0;
  int showings = 0;
  // Runs while the window still counts as visible, as X11 deactivates it.
  std::function<void()> on_hide;

 private:
  QRect area_;
  bool visible_ = false;
};

}  // namespace quick_access_fakes
