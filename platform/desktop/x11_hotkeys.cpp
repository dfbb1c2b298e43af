#include "platform/desktop/x11_hotkeys.hpp"

#include "platform/desktop/portal_hotkeys.hpp"

#include <xcb/xcb_keysyms.h>
// xkb.h names a field `explicit`, which C++ reserves.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

#include <algorithm>
#include <cstdlib>

#include <QCoreApplication>

#include "platform/desktop/x11_connection.hpp"

namespace platform::desktop {

namespace {

constexpr std::uint16_t lock_masks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr std::uint16_t combo_masks = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4;

std::uint16_t x11_modifiers(unsigned modifiers) {
  std::uint16_t mask = 0;
  if ((modifiers & hotkey_ctrl) != 0) mask |= XCB_MOD_MASK_CONTROL;
  if ((modifiers & hotkey_alt) != 0) mask |= XCB_MOD_MASK_1;
  if ((modifiers & hotkey_shift) != 0) mask |= XCB_MOD_MASK_SHIFT;
  return mask;
}

std::vector<xcb_keycode_t> keycodes_of(xcb_connection_t* connection, std::uint32_t keysym) {
  std::vector<xcb_keycode_t> keycodes;
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
  if (symbols == nullptr) return keycodes;
  if (xcb_keycode_t* found = xcb_key_symbols_get_keycode(symbols, keysym)) {
    for (xcb_keycode_t* k = found; *k != XCB_NO_SYMBOL; ++k) keycodes.push_back(*k);
    std::free(found);
  }
  xcb_key_symbols_free(symbols);
  return keycodes;
}

// A held key then gives presses without releases between them.
void ask_for_detectable_repeat(xcb_connection_t* connection) {
  xcb_xkb_use_extension_reply_t* use =
      xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr);
  if (use == nullptr) return;
  std::free(use);
  const std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
  std::free(xcb_xkb_per_client_flags_reply(
      connection, xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
}

}  // namespace

X11Hotkeys::X11Hotkeys() : connection_(x11::connection()), root_(x11::root_window()) {
  if (connection_ == nullptr) return;
  ask_for_detectable_repeat(connection_);
  QCoreApplication::instance()->installNativeEventFilter(this);
}

X11Hotkeys::~X11Hotkeys() {
  if (connection_ == nullptr) return;
  for (const auto& [id, grab] : grabs_) ungrab(grab);
  xcb_flush(connection_);
  if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void X11Hotkeys::ungrab(const Grab& grab) {
  for (xcb_keycode_t keycode : grab.keycodes) {
    for (std::uint16_t locks : lock_masks) xcb_ungrab_key(connection_, keycode, root_, grab.modifiers | locks);
  }
}

GrabOutcome X11Hotkeys::grab(HotkeyId id, const HotkeyCombo& combo) {
  release(id);
  if (connection_ == nullptr) return GrabOutcome::held_elsewhere;
  Grab wanted{keycodes_of(connection_, combo.keysym), x11_modifiers(combo.modifiers), false};
  if (wanted.keycodes.empty()) return GrabOutcome::held_elsewhere;
  std::vector<xcb_void_cookie_t> cookies;
  for (xcb_keycode_t keycode : wanted.keycodes) {
    for (std::uint16_t locks : lock_masks) {
      cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, wanted.modifiers | locks, keycode,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
  }
  // BadAccess: another client holds one of the variants.
  bool refused = false;
  for (const auto& cookie : cookies) {
    if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
      refused = true;
      std::free(error);
    }
  }
  if (refused) {
    // Only what we hold goes: ungrabbing a key another client grabbed does nothing.
    ungrab(wanted);
    xcb_flush(connection_);
    return GrabOutcome::held_elsewhere;
  }
  grabs_[id] = std::move(wanted);
  return GrabOutcome::grabbed;
}

void X11Hotkeys::release(HotkeyId id) {
  const auto found = grabs_.find(id);
  if (found == grabs_.end()) return;
  ungrab(found->second);
  xcb_flush(connection_);
  grabs_.erase(found);
}

bool X11Hotkeys::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t") return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  const std::uint8_t kind = event->response_type & 0x7f;
  if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
  auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
  for (auto& [id, grab] : grabs_) {
    if (std::find(grab.keycodes.begin(), grab.keycodes.end(), key->detail) == grab.keycodes.end()) continue;
    // A release ends the press whatever modifiers were let go first.
    if (kind == XCB_KEY_RELEASE) {
      if (!grab.down) continue;
      grab.down = false;
      return true;
    }
    if ((key->state & combo_masks) != grab.modifiers) continue;
    if (grab.down) return true;  // a repeat of a held key
    grab.down = true;
    pressed(id, key->time);
    return true;
  }
  return false;
}

std::unique_ptr<HotkeyGrabber> make_session_hotkeys() {
  if (auto portal = PortalHotkeys::connect_to_session()) return portal;
  if (x11::connection() != nullptr) return std::make_unique<X11Hotkeys>();
  return std::make_unique<NoHotkeys>();
}

}  // namespace platform::desktop
