/*
 * Serves one channel method that runs the given capture on each call and turns its result into the
 * UI's reply.
 */
#include "desktop_host/foreground_app_channel.hpp"

#include <utility>

#include "desktop_host/quick_access_link.hpp"

namespace desktop_host {

namespace desktop = platform::desktop;

QVariant foreground_reply(const desktop::ForegroundAppInfo& app) {
  // An empty capture must become null here, before shown_payload would build a map from it.
  if (app.empty()) return QVariant();
  // The same keys as the panel's payload carries for the application.
  return shown_payload(app, {});
}

ForegroundAppChannel::ForegroundAppChannel(desktop::ChannelHub& hub, Capture capture) : hub_(hub) {
  // The handler owns the capture and does not refer to this object; the destructor still removes
  // it, so the hub must outlive the channel.
  hub_.set_handler(desktop::ChannelEnd::host, channel_names::foreground_app,
                   [capture = std::move(capture)](const QString& method, const QVariant&) -> desktop::ChannelReply {
                     if (method != QStringLiteral("capture")) return desktop::NotImplemented{};
                     // A channel built without a capture function answers null, like an empty
                     // capture.
                     return foreground_reply(capture ? capture() : desktop::ForegroundAppInfo{});
                   });
}

ForegroundAppChannel::~ForegroundAppChannel() {
  hub_.remove_handler(desktop::ChannelEnd::host, channel_names::foreground_app);
}

}  // namespace desktop_host
