// One interface over the ways a desktop lets a program own a key
// combination system-wide: the desktop portal's global shortcuts, or a
// passive grab on the X11 root window. The host's hotkey rules run against
// it, so tests use a fake.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/desktop/hotkey_combo.hpp"

namespace platform::desktop {

enum class HotkeyId { quick_access, lock };

enum class GrabOutcome {
  grabbed,
  held_elsewhere,  // another program owns the combination; worth retrying
};

class HotkeyGrabber {
 public:
  // A press of a grabbed combination, with the server's time stamp of the
  // key event (0 when the mechanism gives none). Repeats never arrive.
  using Listener = std::function<void(HotkeyId id, std::uint32_t timestamp)>;

  virtual ~HotkeyGrabber() = default;

  // False when this session offers no mechanism at all.
  virtual bool available() const = 0;
  // Replaces an earlier grab of `id`.
  virtual GrabOutcome grab(HotkeyId id, const HotkeyCombo& combo) = 0;
  virtual void release(HotkeyId id) = 0;

  void set_listener(Listener listener) { listener_ = std::move(listener); }

 protected:
  void pressed(HotkeyId id, std::uint32_t timestamp) const {
    if (listener_) listener_(id, timestamp);
  }

 private:
  Listener listener_;
};

}  // namespace platform::desktop
