// Calls towards the desktop host as futures: the reply (a value, the host's
// error, or "no handler") always arrives as a value, so each service decides
// what a missing channel means for it.
#pragma once

#include <string>

#include <QString>
#include <QVariant>

#include "app_core/services/vault_service.hpp"
#include "platform/desktop/channel_hub.hpp"

namespace app_core::services {

// Never fails: every outcome is a ChannelReply.
using HostReplyTask = Task<platform::desktop::ChannelReply>;

HostReplyTask call_host(platform::desktop::ChannelHub& hub, const QString& channel, const QString& method,
                        const QVariant& arguments = {});

}  // namespace app_core::services
