#include "platform/desktop/channel_hub.hpp"

#include <QMetaObject>

namespace platform::desktop {

std::string failure_text(const ChannelError& error) {
  if (error.message.isEmpty()) return error.code.toStdString();
  return (error.code + QStringLiteral(": ") + error.message).toStdString();
}

std::optional<std::string> failure_text(const ChannelReply& reply) {
  if (std::holds_alternative<QVariant>(reply)) return std::nullopt;
  if (const auto* error = std::get_if<ChannelError>(&reply)) return failure_text(*error);
  return "not implemented";
}

ChannelHub::ChannelHub(QObject* parent) : QObject(parent) {}

void ChannelHub::set_handler(ChannelEnd end, const QString& channel, ChannelHandler handler) {
  handlers_[{end, channel}] = [handler = std::move(handler)](const QString& method, const QVariant& arguments,
                                                             const ReplyCallback& reply) {
    const ChannelReply answer = handler(method, arguments);
    reply(answer);
  };
}

void ChannelHub::set_deferred_handler(ChannelEnd end, const QString& channel, DeferredChannelHandler handler) {
  handlers_[{end, channel}] = std::move(handler);
}

void ChannelHub::remove_handler(ChannelEnd end, const QString& channel) { handlers_.erase({end, channel}); }

bool ChannelHub::has_handler(ChannelEnd end, const QString& channel) const {
  return handlers_.contains({end, channel});
}

void ChannelHub::call(ChannelEnd to, const QString& channel, const QString& method, const QVariant& arguments,
                      ReplyCallback on_reply) {
  QMetaObject::invokeMethod(
      this,
      [this, to, channel, method, arguments, on_reply = std::move(on_reply)] {
        deliver(to, channel, method, arguments, on_reply);
      },
      Qt::QueuedConnection);
}

void ChannelHub::deliver(ChannelEnd to, const QString& channel, const QString& method, const QVariant& arguments,
                         const ReplyCallback& on_reply) {
  const ReplyCallback reply = on_reply ? on_reply : [](const ChannelReply&) {};
  // A copy: the handler may replace or remove itself while it runs.
  if (auto found = handlers_.find({to, channel}); found != handlers_.end()) {
    DeferredChannelHandler handler = found->second;
    handler(method, arguments, reply);
    return;
  }
  reply(NotImplemented{});
}

ChannelArguments::ChannelArguments(const QVariant& arguments) {
  if (arguments.typeId() == QMetaType::QVariantMap) map_ = arguments.toMap();
}

std::optional<QVariant> ChannelArguments::value_of(const QString& key, int type_id) const {
  const auto found = map_.constFind(key);
  if (found == map_.constEnd() || found->typeId() != type_id) return std::nullopt;
  return *found;
}

std::optional<QString> ChannelArguments::text(const QString& key) const {
  if (auto value = value_of(key, QMetaType::QString)) return value->toString();
  return std::nullopt;
}

std::optional<bool> ChannelArguments::flag(const QString& key) const {
  if (auto value = value_of(key, QMetaType::Bool)) return value->toBool();
  return std::nullopt;
}

}  // namespace platform::desktop
