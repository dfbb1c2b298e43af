#include "app_core/services/host_call.hpp"

namespace app_core::services {

HostReplyTask call_host(platform::desktop::ChannelHub& hub, const QString& channel, const QString& method,
                        const QVariant& arguments) {
  async::Promise<platform::desktop::ChannelReply, ServiceError> promise;
  hub.call(platform::desktop::ChannelEnd::host, channel, method, arguments,
           [promise](const platform::desktop::ChannelReply& reply) mutable { promise.complete(reply); });
  return promise.future();
}

}  // namespace app_core::services
