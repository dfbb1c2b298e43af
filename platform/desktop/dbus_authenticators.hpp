// The two system backends of the platform authenticator, on the system
// bus: fprintd (a finger of the user verified on the default reader) and
// polkit (the user authenticates to the policy's own action).
#pragma once

#include <memory>

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QString>

#include "platform/desktop/authenticator.hpp"

namespace platform::desktop {

class FprintdAuthenticator final : public QObject, public PlatformAuthenticator {
  Q_OBJECT

 public:
  explicit FprintdAuthenticator(QDBusConnection system_bus, QObject* parent = nullptr);
  ~FprintdAuthenticator() override;

  void probe(ProbeDone done) override;
  AuthenticatorKind kind() const override { return AuthenticatorKind::fingerprint; }
  void verify_user(const QString& reason, VerifyDone done) override;
  void cancel() override;

 private Q_SLOTS:
  void on_verify_status(const QString& result, bool done);

 private:
  struct Check;
  using Step = std::function<void(const QDBusMessage& reply)>;

  void call_device(const QString& method, const QVariantList& arguments, Step next);
  void start_verifying();
  void finish(VerifyOutcome outcome);
  void release_then_report();
  void report();

  QDBusConnection bus_;
  QString user_;
  std::unique_ptr<Check> check_;
};

class PolkitAuthenticator final : public QObject, public PlatformAuthenticator {
  Q_OBJECT

 public:
  explicit PolkitAuthenticator(QDBusConnection system_bus, QObject* parent = nullptr);
  ~PolkitAuthenticator() override;

  void probe(ProbeDone done) override;
  AuthenticatorKind kind() const override { return AuthenticatorKind::system; }
  void verify_user(const QString& reason, VerifyDone done) override;
  void cancel() override;

 private:
  void finish(VerifyOutcome outcome);
  void send_cancellation();

  QDBusConnection bus_;
  quint64 checks_started_ = 0;
  // The running check: its cancellation id and its caller.
  QString cancellation_id_;
  VerifyDone done_;
};

}  // namespace platform::desktop
