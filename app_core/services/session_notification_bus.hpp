// The session bus's notification server through QtDBus (the one class of
// this library that needs the meta-object compiler, for the D-Bus slot).
#pragma once

#include <functional>
#include <string>

#include <QObject>
#include <QString>

#include "app_core/services/reminder_notifications.hpp"

namespace app_core::services {

class SessionNotificationBus final : public QObject, public NotificationBus {
  Q_OBJECT

 public:
  SessionNotificationBus();
  Task<bool> server_available() override;
  void notify(const std::string& title, const std::string& body) override;
  void on_action(std::function<void(const std::string&)> handler) override { handler_ = std::move(handler); }

 private Q_SLOTS:
  void action_invoked(uint id, const QString& action);

 private:
  std::function<void(const std::string&)> handler_;
};

}  // namespace app_core::services
