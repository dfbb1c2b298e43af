// The in-process stand-in for the UI toolkit's method channels: one hub per
// UI engine, carrying (method, QVariant arguments) between the host and the
// UI by channel name. Each end installs a handler per channel; a call is
// queued and delivered from the GUI thread's event loop, never inside the
// caller, so a handler never runs re-entrantly.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <QObject>
#include <QString>
#include <QVariant>

namespace platform::desktop {

struct ChannelError {
  QString code;
  QString message;
  friend bool operator==(const ChannelError&, const ChannelError&) = default;
};

// The reply to a method that the receiving end does not know.
struct NotImplemented {
  friend bool operator==(const NotImplemented&, const NotImplemented&) = default;
};

// A value (null for a plain success), an error, or "not implemented".
using ChannelReply = std::variant<QVariant, ChannelError, NotImplemented>;

// What went wrong, as one line for a log or an error ("code: message", the
// code alone when there is no message, or "not implemented"); none for a
// value. Every reader of a reply words a failure through here.
std::optional<std::string> failure_text(const ChannelReply& reply);
std::string failure_text(const ChannelError& error);

using ChannelHandler = std::function<ChannelReply(const QString& method, const QVariant& arguments)>;
using ReplyCallback = std::function<void(const ChannelReply&)>;
// A handler whose answer comes later (after a user's check): it keeps
// `reply` and calls it exactly once, from the GUI thread.
using DeferredChannelHandler =
    std::function<void(const QString& method, const QVariant& arguments, ReplyCallback reply)>;

// Which side a call is addressed to.
enum class ChannelEnd { host, ui };

class ChannelHub : public QObject {
 public:
  explicit ChannelHub(QObject* parent = nullptr);

  // Installs (or replaces) what answers calls reaching `end` on `channel`.
  void set_handler(ChannelEnd end, const QString& channel, ChannelHandler handler);
  // The same for a handler that answers later; it replaces a plain one.
  void set_deferred_handler(ChannelEnd end, const QString& channel, DeferredChannelHandler handler);
  void remove_handler(ChannelEnd end, const QString& channel);
  bool has_handler(ChannelEnd end, const QString& channel) const;

  // Queues the call. Later, on the event loop, the handler at `to` answers
  // (NotImplemented without one) and `on_reply` receives it. Calls towards
  // the UI pass no callback: they are not awaited.
  void call(ChannelEnd to, const QString& channel, const QString& method, const QVariant& arguments = {},
            ReplyCallback on_reply = {});

 private:
  void deliver(ChannelEnd to, const QString& channel, const QString& method, const QVariant& arguments,
               const ReplyCallback& on_reply);

  std::map<std::pair<ChannelEnd, QString>, DeferredChannelHandler> handlers_;
};

// Reads channel arguments by the one absent rule: the arguments are a map
// with text keys; a key that is missing, or whose value has another type
// than asked for, is absent, and so is every key when they are no map.
class ChannelArguments {
 public:
  explicit ChannelArguments(const QVariant& arguments);

  std::optional<QString> text(const QString& key) const;
  std::optional<bool> flag(const QString& key) const;

 private:
  std::optional<QVariant> value_of(const QString& key, int type_id) const;

  QVariantMap map_;
};

}  // namespace platform::desktop
