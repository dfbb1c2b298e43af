#include "platform/desktop/x11_connection.hpp"

#include <cstdlib>
#include <string>

#include <QGuiApplication>

namespace platform::desktop::x11 {

xcb_connection_t* connection() {
  if (qGuiApp == nullptr || QGuiApplication::platformName() != QStringLiteral("xcb")) return nullptr;
  auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return native != nullptr ? native->connection() : nullptr;
}

xcb_window_t root_window() {
  xcb_connection_t* c = connection();
  if (c == nullptr) return xcb_window_t(XCB_WINDOW_NONE);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  return screen != nullptr ? screen->root : xcb_window_t(XCB_WINDOW_NONE);
}

xcb_atom_t atom(std::string_view name) {
  xcb_connection_t* c = connection();
  if (c == nullptr) return XCB_ATOM_NONE;
  auto cookie = xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.data());
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t value = reply->atom;
  std::free(reply);
  return value;
}

bool compositing() {
  xcb_connection_t* c = connection();
  if (c == nullptr) return false;
  const xcb_atom_t selection = atom("_NET_WM_CM_S0");
  if (selection == XCB_ATOM_NONE) return false;
  xcb_get_selection_owner_reply_t* reply =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
  if (reply == nullptr) return false;
  const bool owned = reply->owner != XCB_WINDOW_NONE;
  std::free(reply);
  return owned;
}

void set_user_time(std::uint32_t window, std::uint32_t timestamp) {
  xcb_connection_t* c = connection();
  if (c == nullptr || window == 0 || timestamp == 0) return;
  const xcb_atom_t user_time = atom("_NET_WM_USER_TIME");
  if (user_time == XCB_ATOM_NONE) return;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, user_time, XCB_ATOM_CARDINAL, 32, 1, &timestamp);
  xcb_flush(c);
}

void keep_above(std::uint32_t window, bool above) {
  xcb_connection_t* c = connection();
  if (c == nullptr || window == 0) return;
  const xcb_atom_t state = atom("_NET_WM_STATE");
  const xcb_atom_t state_above = atom("_NET_WM_STATE_ABOVE");
  if (state == XCB_ATOM_NONE || state_above == XCB_ATOM_NONE) return;
  constexpr std::uint32_t remove = 0, add = 1, from_application = 1;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = state;
  message.data.data32[0] = above ? add : remove;
  message.data.data32[1] = state_above;
  message.data.data32[2] = 0;
  message.data.data32[3] = from_application;
  xcb_send_event(c, 0, root_window(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(c);
}

}  // namespace platform::desktop::x11
