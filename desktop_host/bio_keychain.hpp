// The channel "cn.tamsell.orbalen.bio_keychain" on both engines: small
// secret values (the biometric unlock key) held by name in this process's
// locked memory only, never on disk or in a keyring, and handed out only
// after a fresh check of the user's presence by the platform authenticator.
// After a restart no value is held. One store and one pending check for
// both engines; everything on the GUI thread.
//
// Methods: "available", "write" {name, value}, "read" {name}, "delete"
// {name}, "cancel", and for this platform "has" {name}, "kind" and "verify"
// {reason}. Outcomes are {"status": "ok" | "canceled" | "not_found" |
// "error", "value"?, "code"?} maps.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "desktop_host/locked_value.hpp"
#include "platform/desktop/authenticator.hpp"
#include "platform/desktop/channel_hub.hpp"

namespace desktop_host {

namespace channel_names {
inline const QString bio_keychain = QStringLiteral("cn.tamsell.orbalen.bio_keychain");
}  // namespace channel_names

class BioKeychain : public QObject {
 public:
  // `prompt_count_changed` hears `panelPromptCount` after every change.
  BioKeychain(std::unique_ptr<platform::desktop::PlatformAuthenticator> authenticator,
              std::function<void(int)> prompt_count_changed, QObject* parent = nullptr);
  ~BioKeychain() override;

  void register_channel(platform::desktop::ChannelHub& hub);
  int prompt_count() const { return prompt_count_; }

 private:
  enum class Purpose { read, verify };
  struct PendingCheck {
    std::uint64_t id = 0;
    Purpose purpose = Purpose::verify;
    QString name;
    platform::desktop::ReplyCallback reply;
  };

  void on_call(const QString& method, const QVariant& arguments, const platform::desktop::ReplyCallback& reply);
  platform::desktop::ChannelReply write(const QVariant& arguments);
  void start_check(Purpose purpose, const QString& name, const QString& reason,
                   const platform::desktop::ReplyCallback& reply);
  void run_check();
  void answer(const platform::desktop::VerifyOutcome& outcome);
  void cancel_check();
  void change_prompt_count(int by);

  std::unique_ptr<platform::desktop::PlatformAuthenticator> authenticator_;
  std::function<void(int)> prompt_count_changed_;
  std::vector<QPointer<platform::desktop::ChannelHub>> hubs_;
  std::map<QString, LockedValue> values_;
  // The check owed a reply, and whether the authenticator is still busy
  // with one (perhaps an earlier, cancelled one).
  std::optional<PendingCheck> waiting_;
  QString waiting_reason_;
  bool authenticator_busy_ = false;
  std::uint64_t checks_ = 0;
  int prompt_count_ = 0;
};

}  // namespace desktop_host
