// The quick-access panel's rules: made on first use with its own channel
// hub, shown at its placed rectangle with the frontmost application and
// the link's hints, hidden by every road with the same unpin-and-tell
// steps, and its engine's "cn.tamsell.orbalen.qa_panel" and
// "cn.tamsell.orbalen.qa_idle" channels. The window itself is behind
// `PanelSurface`, so the rules run without a display.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QRect>
#include <QString>
#include <QVariantMap>

#include "desktop_host/quick_access_link.hpp"
#include "platform/desktop/channel_hub.hpp"
#include "platform/desktop/foreground_app.hpp"

namespace desktop_host {

namespace channel_names {
inline const QString qa_panel = QStringLiteral("cn.tamsell.orbalen.qa_panel");
inline const QString qa_idle = QStringLiteral("cn.tamsell.orbalen.qa_idle");
}  // namespace channel_names

class PanelSurface {
 public:
  virtual ~PanelSurface() = default;
  virtual bool visible() const = 0;
  // The available area of the screen the panel opens on.
  virtual QRect available_area() const = 0;
  // The size the panel's content asks for (it follows the UI's zoom).
  virtual QSize wanted_size() const;
  // `user_time`: the X time stamp of the input that asked (0 for none).
  virtual void show_at(const QRect& rect, std::uint32_t user_time) = 0;
  virtual void hide() = 0;
};

class PanelController;

// Makes the window and starts the panel engine on `hub`; null on failure.
using PanelFactory =
    std::function<std::unique_ptr<PanelSurface>(platform::desktop::ChannelHub& hub, PanelController& controller)>;

struct PanelHooks {
  std::function<void()> show_main_window = {};
  std::function<void()> send_sync_lock_state = {};
  std::function<void(const QVariantMap&)> send_open_item = {};
  std::function<platform::desktop::ForegroundAppInfo()> capture_foreground = {};
  std::function<std::optional<double>()> idle_seconds = {};
  // The panel's hub was made: the channels both engines share join it.
  std::function<void(platform::desktop::ChannelHub&)> hub_made = {};
};

class PanelController {
 public:
  PanelController(PanelHooks hooks, PanelFactory factory);
  ~PanelController();
  PanelController(const PanelController&) = delete;
  PanelController& operator=(const PanelController&) = delete;

  void show(const PanelShowRequest& request, std::uint32_t user_time = 0);
  void hide();
  void toggle(std::uint32_t user_time);
  bool visible() const;
  // Takes the unlock and quick-access links; false for every other link.
  bool take_link(std::string_view link);

  // The window lost activation.
  void deactivated();
  // Kept by the platform authenticator: prompts open over the panel.
  void set_prompt_count(int count) { prompt_count_ = count; }
  bool pinned() const { return pinned_; }
  bool exists() const { return surface_ != nullptr; }
  // Ends the panel's engine and window; the controller answers no more.
  void shut_down();
  platform::desktop::ChannelHub* hub() const { return hub_.get(); }

 private:
  bool ensure();
  platform::desktop::ChannelReply handle_panel_call(const QString& method, const QVariant& arguments);
  platform::desktop::ChannelReply handle_idle_call(const QString& method, const QVariant& arguments);
  void send_shown(const QVariantMap& payload);

  PanelHooks hooks_;
  PanelFactory factory_;
  std::unique_ptr<platform::desktop::ChannelHub> hub_;
  std::unique_ptr<PanelSurface> surface_;
  bool ready_ = false;
  bool pinned_ = false;
  bool hiding_ = false;
  int prompt_count_ = 0;
  std::optional<QVariantMap> held_payload_;
};

}  // namespace desktop_host
