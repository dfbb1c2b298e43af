#include "platform/desktop/x11_foreground.hpp"

#include <unistd.h>
#include <xcb/res.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QBuffer>
#include <QCoreApplication>
#include <QIcon>
#include <QLocale>

#include "platform/desktop/app_identity.hpp"
#include "platform/desktop/x11_connection.hpp"

namespace platform::desktop {

namespace {

constexpr std::uint32_t icon_words_limit = 4 * 1024 * 1024;  // 16 MiB of icons at most
constexpr int icon_size = 32;

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

Reply<xcb_get_property_reply_t> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                                         std::uint32_t words) {
  if (name == XCB_ATOM_NONE) return nullptr;
  Reply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, words), nullptr));
  if (reply == nullptr || reply->type == XCB_ATOM_NONE) return nullptr;
  return reply;
}

std::optional<std::uint32_t> cardinal(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
  auto reply = property(c, window, name, type, 1);
  if (reply == nullptr || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
  return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

// The pid from _NET_WM_PID, else the X server's own record of the client.
std::uint32_t pid_of(xcb_connection_t* c, xcb_window_t window) {
  if (auto pid = cardinal(c, window, x11::atom("_NET_WM_PID"), XCB_ATOM_CARDINAL); pid && *pid != 0) return *pid;
  xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  Reply<xcb_res_query_client_ids_reply_t> reply(
      xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), nullptr));
  if (reply == nullptr) return 0;
  for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem > 0; xcb_res_client_id_value_next(&it)) {
    if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
        xcb_res_client_id_value_value_length(it.data) >= 1) {
      return *xcb_res_client_id_value_value(it.data);
    }
  }
  return 0;
}

// The class part of WM_CLASS ("instance\0class\0").
std::string wm_class_of(xcb_connection_t* c, xcb_window_t window) {
  auto reply = property(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
  if (reply == nullptr || reply->format != 8) return {};
  const std::string value(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          std::size_t(xcb_get_property_value_length(reply.get())));
  const auto first_end = value.find('\0');
  if (first_end == std::string::npos) return {};
  const std::string rest = value.substr(first_end + 1);
  return rest.substr(0, rest.find('\0'));
}

// A process that is gone or not ours to read gives none.
std::optional<std::string> executable_of(std::uint32_t pid) {
  std::array<char, 4096> buffer{};
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size() - 1);
  if (length <= 0) return std::nullopt;
  return std::string(buffer.data(), std::size_t(length));
}

QByteArray png_of(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return {};
  return bytes;
}

QByteArray window_icon_png(xcb_connection_t* c, xcb_window_t window) {
  auto reply = property(c, window, x11::atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, icon_words_limit);
  if (reply == nullptr || reply->format != 32) return {};
  const auto* words = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  const auto count = std::size_t(xcb_get_property_value_length(reply.get())) / 4;
  const auto image = nearest_icon({words, count}, icon_size);
  return image ? png_of(*image) : QByteArray();
}

QByteArray theme_icon_png(const std::string& name) {
  if (name.empty()) return {};
  const QIcon icon =
      name.starts_with('/') ? QIcon(QString::fromStdString(name)) : QIcon::fromTheme(QString::fromStdString(name));
  const QPixmap pixmap = icon.pixmap(icon_size, icon_size);
  return pixmap.isNull() ? QByteArray() : png_of(pixmap.toImage());
}

}  // namespace

X11Foreground::X11Foreground() : connection_(x11::connection()), root_(x11::root_window()) {
  if (connection_ == nullptr) return;
  active_atom_ = x11::atom("_NET_ACTIVE_WINDOW");
  // Qt selects its own events on the root: ours are added, never replaced.
  Reply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, root_), nullptr));
  const std::uint32_t mask =
      (attributes != nullptr ? attributes->your_event_mask : 0U) | XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection_);
  QCoreApplication::instance()->installNativeEventFilter(this);
  last_foreign_ = inspect_active();
}

X11Foreground::~X11Foreground() {
  if (connection_ != nullptr && QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->removeNativeEventFilter(this);
  }
}

std::optional<X11Foreground::Seen> X11Foreground::inspect_active() const {
  const auto active = cardinal(connection_, root_, active_atom_, XCB_ATOM_WINDOW);
  if (!active || *active == XCB_WINDOW_NONE) return std::nullopt;
  return inspect(*active);
}

std::optional<X11Foreground::Seen> X11Foreground::inspect(xcb_window_t window) const {
  const std::uint32_t pid = pid_of(connection_, window);
  if (pid == 0 || pid == std::uint32_t(::getpid())) return std::nullopt;
  auto executable = executable_of(pid);
  if (!executable) return std::nullopt;
  return Seen{std::move(*executable), wm_class_of(connection_, window), window};
}

bool X11Foreground::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t") return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
  auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
  if (change->window != root_ || change->atom != active_atom_) return false;
  if (auto seen = inspect_active()) last_foreign_ = std::move(seen);
  return false;  // Qt reads the root's properties too
}

ForegroundAppInfo X11Foreground::capture() {
  if (connection_ == nullptr) return {};
  if (auto seen = inspect_active()) last_foreign_ = std::move(seen);
  return last_foreign_ ? describe(*last_foreign_) : ForegroundAppInfo{};
}

ForegroundAppInfo X11Foreground::describe(const Seen& seen) const {
  ForegroundAppInfo info;
  info.identity = identity_of(seen.executable);
  const std::string file_name = file_name_of(seen.executable);
  const auto entry = find_desktop_entry(application_folders(), seen.wm_class, file_name);
  info.name = entry ? entry_name_for_locale(*entry, QLocale::system().name().toStdString()) : file_name;
  info.icon_png = window_icon_png(connection_, seen.window);
  if (info.icon_png.isEmpty() && entry) info.icon_png = theme_icon_png(entry->icon);
  return info;
}

}  // namespace platform::desktop
