// The frontmost application on X11 under an EWMH window manager: the root
// window's _NET_ACTIVE_WINDOW is watched from the start, and the last
// window that belonged to another live process is remembered, so that the
// program's own windows coming to the front do not hide what the user was
// working in. Off X11 (Wayland) there is nothing to watch and every capture
// is empty.
#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <string>

#include <QAbstractNativeEventFilter>

#include "platform/desktop/foreground_app.hpp"

namespace platform::desktop {

class X11Foreground final : public QAbstractNativeEventFilter {
 public:
  X11Foreground();
  ~X11Foreground() override;
  X11Foreground(const X11Foreground&) = delete;
  X11Foreground& operator=(const X11Foreground&) = delete;

  // The application in front, else the last other one seen in front.
  ForegroundAppInfo capture();

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  struct Seen {
    std::string executable;  // the resolved path of /proc/<pid>/exe
    std::string wm_class;
    xcb_window_t window = XCB_WINDOW_NONE;
  };
  std::optional<Seen> inspect_active() const;
  std::optional<Seen> inspect(xcb_window_t window) const;
  ForegroundAppInfo describe(const Seen& seen) const;

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  xcb_atom_t active_atom_ = XCB_ATOM_NONE;
  std::optional<Seen> last_foreign_;
};

}  // namespace platform::desktop
