#include "desktop_host/panel_controller.hpp"

#include <utility>

#include "desktop_host/panel_placement.hpp"

namespace desktop_host {

namespace desktop = platform::desktop;
using desktop::ChannelArguments;
using desktop::ChannelEnd;
using desktop::ChannelReply;

QSize PanelSurface::wanted_size() const { return panel_size; }

PanelController::PanelController(PanelHooks hooks, PanelFactory factory)
    : hooks_(std::move(hooks)), factory_(std::move(factory)) {}

PanelController::~PanelController() { shut_down(); }

void PanelController::shut_down() {
  factory_ = nullptr;
  if (hub_) {
    hub_->remove_handler(ChannelEnd::host, channel_names::qa_panel);
    hub_->remove_handler(ChannelEnd::host, channel_names::qa_idle);
  }
  // The window (and the engine's widgets in it) before the hub they use.
  surface_.reset();
}

bool PanelController::ensure() {
  if (surface_) return true;
  if (!hub_) {
    hub_ = std::make_unique<desktop::ChannelHub>();
    hub_->set_handler(
        ChannelEnd::host, channel_names::qa_panel,
        [this](const QString& method, const QVariant& arguments) { return handle_panel_call(method, arguments); });
    hub_->set_handler(
        ChannelEnd::host, channel_names::qa_idle,
        [this](const QString& method, const QVariant& arguments) { return handle_idle_call(method, arguments); });
    if (hooks_.hub_made) hooks_.hub_made(*hub_);
  }
  if (factory_) surface_ = factory_(*hub_, *this);
  return surface_ != nullptr;
}

bool PanelController::visible() const { return surface_ && surface_->visible(); }

void PanelController::show(const PanelShowRequest& request, std::uint32_t user_time) {
  // Before anything of ours comes to the front.
  const auto app = hooks_.capture_foreground ? hooks_.capture_foreground() : desktop::ForegroundAppInfo{};
  const QVariantMap payload = shown_payload(app, request);
  if (!ensure()) {
    if (hooks_.show_main_window) hooks_.show_main_window();
    return;
  }
  surface_->show_at(place_panel(surface_->available_area(), surface_->wanted_size()), user_time);
  send_shown(payload);
}

void PanelController::send_shown(const QVariantMap& payload) {
  if (ready_ && hub_->has_handler(ChannelEnd::ui, channel_names::qa_panel)) {
    hub_->call(ChannelEnd::ui, channel_names::qa_panel, QStringLiteral("shown"), payload);
    return;
  }
  held_payload_ = payload;
}

void PanelController::hide() {
  if (!visible() || hiding_) return;
  pinned_ = false;
  // Hiding the active window deactivates it on the spot (X11): that
  // deactivation is this hiding, not another one.
  hiding_ = true;
  surface_->hide();
  hiding_ = false;
  hub_->call(ChannelEnd::ui, channel_names::qa_panel, QStringLiteral("hidden"));
  if (hooks_.send_sync_lock_state) hooks_.send_sync_lock_state();
}

void PanelController::toggle(std::uint32_t user_time) {
  if (visible()) {
    hide();
    return;
  }
  show({}, user_time);
}

bool PanelController::take_link(std::string_view link) {
  const auto request = panel_request_for_link(link);
  if (!request) return false;
  show(*request);
  return true;
}

void PanelController::deactivated() {
  if (pinned_ || prompt_count_ > 0) return;
  hide();
}

ChannelReply PanelController::handle_panel_call(const QString& method, const QVariant& arguments) {
  const ChannelArguments args(arguments);
  if (method == QStringLiteral("ready")) {
    ready_ = true;
    // Queued by the hub behind this reply.
    if (held_payload_) send_shown(*std::exchange(held_payload_, std::nullopt));
    return QVariant();
  }
  if (method == QStringLiteral("close")) {
    hide();
    return QVariant();
  }
  if (method == QStringLiteral("lockChanged")) {
    if (hooks_.send_sync_lock_state) hooks_.send_sync_lock_state();
    return QVariant();
  }
  if (method == QStringLiteral("setPinned")) {
    pinned_ = args.flag(QStringLiteral("pinned")).value_or(false);
    return QVariant();
  }
  if (method == QStringLiteral("openMain")) {
    hide();
    if (hooks_.show_main_window) hooks_.show_main_window();
    QVariantMap item;
    for (const auto& key : {QStringLiteral("editItemId"), QStringLiteral("selectItemId")}) {
      if (auto id = args.text(key)) item.insert(key, *id);
    }
    if (hooks_.send_open_item) hooks_.send_open_item(item);
    return QVariant();
  }
  return desktop::NotImplemented{};
}

ChannelReply PanelController::handle_idle_call(const QString& method, const QVariant&) {
  if (method != QStringLiteral("idleSeconds")) return desktop::NotImplemented{};
  const auto seconds = hooks_.idle_seconds ? hooks_.idle_seconds() : std::nullopt;
  return seconds ? QVariant(*seconds) : QVariant();
}

}  // namespace desktop_host
