// The main engine's "orbalen/foreground_app" channel: "capture" answers
// the frontmost application other than this program, or null.
#pragma once

#include <functional>

#include <QVariant>

#include "platform/desktop/channel_hub.hpp"
#include "platform/desktop/foreground_app.hpp"

namespace desktop_host {

namespace channel_names {
inline const QString foreground_app = QStringLiteral("orbalen/foreground_app");
}  // namespace channel_names

// Null for an empty capture; else identity, name, frontmostApp (the name
// again) and iconPng (bytes) when there is an icon.
QVariant foreground_reply(const platform::desktop::ForegroundAppInfo& app);

class ForegroundAppChannel {
 public:
  using Capture = std::function<platform::desktop::ForegroundAppInfo()>;

  ForegroundAppChannel(platform::desktop::ChannelHub& hub, Capture capture);
  ~ForegroundAppChannel();
  ForegroundAppChannel(const ForegroundAppChannel&) = delete;
  ForegroundAppChannel& operator=(const ForegroundAppChannel&) = delete;

 private:
  platform::desktop::ChannelHub& hub_;
};

}  // namespace desktop_host
