#include "platform/desktop/authenticator.hpp"

#include <utility>

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "platform/desktop/dbus_authenticators.hpp"

namespace platform::desktop {

namespace {

constexpr int verify_code_no_authenticator = -3;

class FirstUsableAuthenticator final : public QObject, public PlatformAuthenticator {
 public:
  explicit FirstUsableAuthenticator(std::vector<std::unique_ptr<PlatformAuthenticator>> backends)
      : backends_(std::move(backends)) {}

  void probe(ProbeDone done) override { probe_from(0, ++probe_round_, std::move(done)); }

  AuthenticatorKind kind() const override { return chosen_ != nullptr ? chosen_->kind() : AuthenticatorKind::none; }

  void verify_user(const QString& reason, VerifyDone done) override {
    const quint64 check = ++check_round_;
    checking_ = true;
    probe([this, check, reason, done = std::move(done)](bool usable) mutable {
      if (check != check_round_) return done({VerifyOutcome::Status::canceled});
      if (!usable || chosen_ == nullptr) {
        checking_ = false;
        return done({VerifyOutcome::Status::error, verify_code_no_authenticator});
      }
      verifying_ = chosen_;
      chosen_->verify_user(reason, [this, check, done = std::move(done)](VerifyOutcome outcome) {
        if (check == check_round_) {
          checking_ = false;
          verifying_ = nullptr;
        }
        done(outcome);
      });
    });
  }

  void cancel() override {
    if (!checking_) return;
    if (verifying_ != nullptr) return verifying_->cancel();
    // Still probing: the check ends when the probe answers.
    ++check_round_;
    checking_ = false;
  }

 private:
  void probe_from(std::size_t index, quint64 round, ProbeDone done) {
    if (index >= backends_.size()) {
      if (round == probe_round_) chosen_ = nullptr;
      return QTimer::singleShot(0, this, [done = std::move(done)] { done(false); });
    }
    backends_[index]->probe([this, index, round, done = std::move(done)](bool usable) mutable {
      if (!usable) return probe_from(index + 1, round, std::move(done));
      if (round == probe_round_) chosen_ = backends_[index].get();
      done(true);
    });
  }

  std::vector<std::unique_ptr<PlatformAuthenticator>> backends_;
  PlatformAuthenticator* chosen_ = nullptr;
  PlatformAuthenticator* verifying_ = nullptr;
  quint64 probe_round_ = 0;
  quint64 check_round_ = 0;
  bool checking_ = false;
};

}  // namespace

QString authenticator_kind_name(AuthenticatorKind kind) {
  switch (kind) {
    case AuthenticatorKind::fingerprint: return QStringLiteral("fingerprint");
    case AuthenticatorKind::system: return QStringLiteral("system");
    case AuthenticatorKind::none: break;
  }
  return {};
}

std::unique_ptr<PlatformAuthenticator> make_fprintd_authenticator(QDBusConnection system_bus) {
  return std::make_unique<FprintdAuthenticator>(std::move(system_bus));
}

std::unique_ptr<PlatformAuthenticator> make_polkit_authenticator(QDBusConnection system_bus) {
  return std::make_unique<PolkitAuthenticator>(std::move(system_bus));
}

std::unique_ptr<PlatformAuthenticator> make_first_usable_authenticator(
    std::vector<std::unique_ptr<PlatformAuthenticator>> backends) {
  return std::make_unique<FirstUsableAuthenticator>(std::move(backends));
}

std::unique_ptr<PlatformAuthenticator> make_system_authenticator() {
  std::vector<std::unique_ptr<PlatformAuthenticator>> backends;
  backends.push_back(make_fprintd_authenticator(QDBusConnection::systemBus()));
  backends.push_back(make_polkit_authenticator(QDBusConnection::systemBus()));
  return make_first_usable_authenticator(std::move(backends));
}

quint64 process_start_time(const QString& stat_path) {
  QFile stat(stat_path);
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray text = stat.readAll();
  // The command name (field 2) may hold spaces and parentheses: the fields
  // after it start behind its last ')'.
  const qsizetype name_end = text.lastIndexOf(')');
  if (name_end < 0) return 0;
  const QList<QByteArray> fields = text.mid(name_end + 1).simplified().split(' ');
  constexpr int start_time_index = 22 - 3;  // fields after the name start at 3
  if (fields.size() <= start_time_index) return 0;
  bool ok = false;
  const quint64 value = fields[start_time_index].toULongLong(&ok);
  return ok ? value : 0;
}

}  // namespace platform::desktop
