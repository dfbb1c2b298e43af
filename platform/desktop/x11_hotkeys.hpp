// Global hotkeys as passive grabs on the X11 root window: each combination
// is grabbed with every mix of Caps Lock and Num Lock, so those locks never
// stop it; a grab that the server refuses with BadAccess is held by another
// program. Presses arrive through Qt's native event filter; with XKB's
// detectable auto-repeat a held key gives one press.
#pragma once

#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <vector>

#include <QAbstractNativeEventFilter>

#include "platform/desktop/hotkey_grabber.hpp"

namespace platform::desktop {

// A grabber that is never available: sessions with no way to own a key.
class NoHotkeys final : public HotkeyGrabber {
 public:
  bool available() const override { return false; }
  GrabOutcome grab(HotkeyId, const HotkeyCombo&) override { return GrabOutcome::held_elsewhere; }
  void release(HotkeyId) override {}
};

class X11Hotkeys final : public HotkeyGrabber, public QAbstractNativeEventFilter {
 public:
  // On Qt's X11 connection; `available()` is false without one.
  X11Hotkeys();
  ~X11Hotkeys() override;
  X11Hotkeys(const X11Hotkeys&) = delete;
  X11Hotkeys& operator=(const X11Hotkeys&) = delete;

  bool available() const override { return connection_ != nullptr; }
  GrabOutcome grab(HotkeyId id, const HotkeyCombo& combo) override;
  void release(HotkeyId id) override;

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  struct Grab {
    std::vector<xcb_keycode_t> keycodes;
    std::uint16_t modifiers = 0;
    bool down = false;
  };
  void ungrab(const Grab& grab);

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  std::map<HotkeyId, Grab> grabs_;
};

// The session's mechanism: the desktop portal's global shortcuts where
// offered, else X11 grabs on X11, else none.
std::unique_ptr<HotkeyGrabber> make_session_hotkeys();

}  // namespace platform::desktop
