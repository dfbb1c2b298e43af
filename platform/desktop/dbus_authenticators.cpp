#include "platform/desktop/dbus_authenticators.hpp"

#include <pwd.h>
#include <unistd.h>

#include <limits>
#include <utility>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMap>
#include <QTimer>

#include "base/log.hpp"

namespace platform::desktop {

namespace {

const QString fprintd_service = QStringLiteral("net.reactivated.Fprint");
const QString fprintd_manager_path = QStringLiteral("/net/reactivated/Fprint/Manager");
const QString fprintd_manager_interface = QStringLiteral("net.reactivated.Fprint.Manager");
const QString fprintd_device_interface = QStringLiteral("net.reactivated.Fprint.Device");

const QString polkit_service = QStringLiteral("org.freedesktop.PolicyKit1");
const QString polkit_path = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
const QString polkit_interface = QStringLiteral("org.freedesktop.PolicyKit1.Authority");
constexpr quint32 polkit_allow_user_interaction = 1;

// A person may take long over a prompt: no time limit on a check.
constexpr int dbus_no_timeout = std::numeric_limits<int>::max();

// How many failed or unreadable scans end a fingerprint check.
constexpr int fprintd_max_tries = 3;

// Runs `next` with the reply (or error) of `message`, on the event loop.
void dbus_call_then(QDBusConnection& bus, const QDBusMessage& message, QObject* context,
                    std::function<void(const QDBusMessage&)> next, int timeout_ms = -1) {
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, timeout_ms), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, next = std::move(next)] {
    watcher->deleteLater();
    next(watcher->reply());
  });
}

bool dbus_failed(const QDBusMessage& reply, const char* what) {
  if (reply.type() != QDBusMessage::ErrorMessage) return false;
  base::log_line(std::string("[Orbalen] biometric: ") + what + " failed: " + reply.errorName().toStdString());
  return true;
}

QString current_user_name() {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) return {};
  return QString::fromLocal8Bit(found->pw_name);
}

// fprintd's results that ask for another scan of the same finger.
bool fprintd_asks_again(const QString& result) {
  return result == QStringLiteral("verify-no-match") || result.startsWith(QStringLiteral("verify-retry")) ||
         result == QStringLiteral("verify-swipe-too-short") || result == QStringLiteral("verify-finger-not-centered") ||
         result == QStringLiteral("verify-remove-and-retry");
}

// polkit's unix-process subject: (sa{sv}) with pid, start time and uid.
QDBusArgument polkit_process_subject() {
  QDBusArgument subject;
  subject.beginStructure();
  subject << QStringLiteral("unix-process");
  subject.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QDBusVariant>());
  const std::pair<QString, QVariant> entries[] = {
      {QStringLiteral("pid"), QVariant::fromValue(quint32(::getpid()))},
      {QStringLiteral("start-time"), QVariant::fromValue(quint64(process_start_time()))},
      {QStringLiteral("uid"), QVariant::fromValue(qint32(::getuid()))},
  };
  for (const auto& [key, value] : entries) {
    subject.beginMapEntry();
    subject << key << QDBusVariant(value);
    subject.endMapEntry();
  }
  subject.endMap();
  subject.endStructure();
  return subject;
}

QDBusArgument polkit_empty_details() {
  QDBusArgument details;
  details.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
  details.endMap();
  return details;
}

// Whether EnumerateActions' a(ssssssuuua{ss}) names `action`.
bool polkit_lists_action(const QDBusMessage& reply, const QString& action) {
  const QVariant first = reply.arguments().value(0);
  if (!first.canConvert<QDBusArgument>()) return false;
  const QDBusArgument list = first.value<QDBusArgument>();
  bool found = false;
  list.beginArray();
  while (!list.atEnd()) {
    QString id, description, message, vendor, vendor_url, icon;
    quint32 implicit_any = 0, implicit_inactive = 0, implicit_active = 0;
    QMap<QString, QString> annotations;
    list.beginStructure();
    list >> id >> description >> message >> vendor >> vendor_url >> icon >> implicit_any >> implicit_inactive >>
        implicit_active >> annotations;
    list.endStructure();
    found = found || id == action;
  }
  list.endArray();
  return found;
}

bool polkit_authorized(const QDBusMessage& reply) {
  const QVariant first = reply.arguments().value(0);
  if (!first.canConvert<QDBusArgument>()) return false;
  const QDBusArgument result = first.value<QDBusArgument>();
  bool authorized = false;
  bool challenge = false;
  QMap<QString, QString> details;
  result.beginStructure();
  result >> authorized >> challenge >> details;
  result.endStructure();
  return authorized;
}

void report_later(QObject* context, VerifyDone done, VerifyOutcome outcome) {
  QTimer::singleShot(0, context, [done = std::move(done), outcome] { done(outcome); });
}

}  // namespace

// ---- fprintd ----

struct FprintdAuthenticator::Check {
  VerifyDone done;
  QString device;
  bool call_pending = false;
  bool claimed = false;
  bool listening = false;
  bool verifying = false;
  bool canceled = false;
  bool finishing = false;
  int tries = 0;
  VerifyOutcome outcome;
};

FprintdAuthenticator::FprintdAuthenticator(QDBusConnection system_bus, QObject* parent)
    : QObject(parent), bus_(std::move(system_bus)), user_(current_user_name()) {}

FprintdAuthenticator::~FprintdAuthenticator() {
  if (!check_ || check_->device.isEmpty()) return;
  // Leave the reader free for others; nobody waits for the answers.
  const auto send = [this](const QString& method) {
    bus_.send(QDBusMessage::createMethodCall(fprintd_service, check_->device, fprintd_device_interface, method));
  };
  if (check_->verifying) send(QStringLiteral("VerifyStop"));
  if (check_->claimed) send(QStringLiteral("Release"));
}

void FprintdAuthenticator::probe(ProbeDone done) {
  if (!bus_.isConnected()) return QTimer::singleShot(0, this, [done = std::move(done)] { done(false); });
  const auto ask_device = QDBusMessage::createMethodCall(fprintd_service, fprintd_manager_path,
                                                         fprintd_manager_interface, QStringLiteral("GetDefaultDevice"));
  dbus_call_then(bus_, ask_device, this, [this, done = std::move(done)](const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ErrorMessage) return done(false);
    const QString device = reply.arguments().value(0).value<QDBusObjectPath>().path();
    if (device.isEmpty()) return done(false);
    auto ask_fingers = QDBusMessage::createMethodCall(fprintd_service, device, fprintd_device_interface,
                                                      QStringLiteral("ListEnrolledFingers"));
    ask_fingers.setArguments({user_});
    dbus_call_then(bus_, ask_fingers, this, [done](const QDBusMessage& fingers) {
      done(fingers.type() != QDBusMessage::ErrorMessage && !fingers.arguments().value(0).toStringList().isEmpty());
    });
  });
}

void FprintdAuthenticator::call_device(const QString& method, const QVariantList& arguments, Step next) {
  auto message = QDBusMessage::createMethodCall(fprintd_service, check_->device, fprintd_device_interface, method);
  message.setArguments(arguments);
  check_->call_pending = true;
  dbus_call_then(bus_, message, this, [this, next = std::move(next)](const QDBusMessage& reply) {
    check_->call_pending = false;
    next(reply);
  });
}

void FprintdAuthenticator::verify_user(const QString&, VerifyDone done) {
  if (check_) return report_later(this, std::move(done), {VerifyOutcome::Status::canceled});
  check_ = std::make_unique<Check>();
  check_->done = std::move(done);
  check_->call_pending = true;
  const auto ask_device = QDBusMessage::createMethodCall(fprintd_service, fprintd_manager_path,
                                                         fprintd_manager_interface, QStringLiteral("GetDefaultDevice"));
  dbus_call_then(bus_, ask_device, this, [this](const QDBusMessage& reply) {
    check_->call_pending = false;
    if (dbus_failed(reply, "fprintd GetDefaultDevice"))
      return finish({VerifyOutcome::Status::error, verify_code_dbus_failure});
    check_->device = reply.arguments().value(0).value<QDBusObjectPath>().path();
    if (check_->canceled) return finish({VerifyOutcome::Status::canceled});
    call_device(QStringLiteral("Claim"), {user_}, [this](const QDBusMessage& claimed) {
      if (dbus_failed(claimed, "fprintd Claim"))
        return finish({VerifyOutcome::Status::error, verify_code_dbus_failure});
      check_->claimed = true;
      if (check_->canceled) return finish({VerifyOutcome::Status::canceled});
      start_verifying();
    });
  });
}

void FprintdAuthenticator::start_verifying() {
  if (!check_->listening) {
    check_->listening = bus_.connect(fprintd_service, check_->device, fprintd_device_interface,
                                     QStringLiteral("VerifyStatus"), this, SLOT(on_verify_status(QString, bool)));
  }
  call_device(QStringLiteral("VerifyStart"), {QStringLiteral("any")}, [this](const QDBusMessage& started) {
    if (dbus_failed(started, "fprintd VerifyStart"))
      return finish({VerifyOutcome::Status::error, verify_code_dbus_failure});
    check_->verifying = true;
    if (check_->canceled) return finish({VerifyOutcome::Status::canceled});
  });
}

void FprintdAuthenticator::on_verify_status(const QString& result, bool done) {
  if (!check_ || !check_->verifying || check_->finishing || check_->call_pending) return;
  if (result == QStringLiteral("verify-match")) return finish({VerifyOutcome::Status::ok});
  if (!fprintd_asks_again(result)) {
    base::log_line("[Orbalen] biometric: fprintd verify ended: " + result.toStdString());
    return finish({VerifyOutcome::Status::error, verify_code_reader_failure});
  }
  if (++check_->tries >= fprintd_max_tries) return finish({VerifyOutcome::Status::canceled});
  if (!done) return;  // the reader scans again by itself
  check_->verifying = false;
  call_device(QStringLiteral("VerifyStop"), {}, [this](const QDBusMessage&) {
    if (check_->canceled) return finish({VerifyOutcome::Status::canceled});
    start_verifying();
  });
}

void FprintdAuthenticator::cancel() {
  if (!check_ || check_->finishing) return;
  check_->canceled = true;
  // A call on its way ends the check when its answer comes.
  if (!check_->call_pending) finish({VerifyOutcome::Status::canceled});
}

void FprintdAuthenticator::finish(VerifyOutcome outcome) {
  if (check_->finishing) return;
  check_->finishing = true;
  check_->outcome = outcome;
  if (check_->listening) {
    bus_.disconnect(fprintd_service, check_->device, fprintd_device_interface, QStringLiteral("VerifyStatus"), this,
                    SLOT(on_verify_status(QString, bool)));
    check_->listening = false;
  }
  if (!check_->verifying) return release_then_report();
  call_device(QStringLiteral("VerifyStop"), {}, [this](const QDBusMessage& stopped) {
    dbus_failed(stopped, "fprintd VerifyStop");
    check_->verifying = false;
    release_then_report();
  });
}

void FprintdAuthenticator::release_then_report() {
  if (!check_->claimed) return report();
  call_device(QStringLiteral("Release"), {}, [this](const QDBusMessage& released) {
    dbus_failed(released, "fprintd Release");
    check_->claimed = false;
    report();
  });
}

void FprintdAuthenticator::report() {
  const std::unique_ptr<Check> ended = std::move(check_);
  ended->done(ended->outcome);
}

// ---- polkit ----

PolkitAuthenticator::PolkitAuthenticator(QDBusConnection system_bus, QObject* parent)
    : QObject(parent), bus_(std::move(system_bus)) {}

PolkitAuthenticator::~PolkitAuthenticator() {
  if (done_) send_cancellation();
}

void PolkitAuthenticator::send_cancellation() {
  auto message = QDBusMessage::createMethodCall(polkit_service, polkit_path, polkit_interface,
                                                QStringLiteral("CancelCheckAuthorization"));
  message.setArguments({cancellation_id_});
  bus_.send(message);
}

void PolkitAuthenticator::probe(ProbeDone done) {
  if (!bus_.isConnected()) return QTimer::singleShot(0, this, [done = std::move(done)] { done(false); });
  auto message =
      QDBusMessage::createMethodCall(polkit_service, polkit_path, polkit_interface, QStringLiteral("EnumerateActions"));
  message.setArguments({QString()});
  dbus_call_then(bus_, message, this, [done = std::move(done)](const QDBusMessage& reply) {
    // An action polkit does not know would never be granted.
    done(reply.type() != QDBusMessage::ErrorMessage &&
         polkit_lists_action(reply, QString::fromLatin1(polkit_biometric_action)));
  });
}

void PolkitAuthenticator::verify_user(const QString&, VerifyDone done) {
  if (done_) return report_later(this, std::move(done), {VerifyOutcome::Status::canceled});
  done_ = std::move(done);
  cancellation_id_ = QStringLiteral("orbalen-%1-%2").arg(::getpid()).arg(++checks_started_);
  auto message = QDBusMessage::createMethodCall(polkit_service, polkit_path, polkit_interface,
                                                QStringLiteral("CheckAuthorization"));
  message.setArguments({QVariant::fromValue(polkit_process_subject()), QString::fromLatin1(polkit_biometric_action),
                        QVariant::fromValue(polkit_empty_details()), polkit_allow_user_interaction, cancellation_id_});
  dbus_call_then(
      bus_, message, this,
      [this, id = cancellation_id_](const QDBusMessage& reply) {
        if (!done_ || id != cancellation_id_) return;  // cancelled already
        if (dbus_failed(reply, "polkit CheckAuthorization"))
          return finish({VerifyOutcome::Status::error, verify_code_dbus_failure});
        finish({polkit_authorized(reply) ? VerifyOutcome::Status::ok : VerifyOutcome::Status::canceled});
      },
      dbus_no_timeout);
}

void PolkitAuthenticator::cancel() {
  if (!done_) return;
  send_cancellation();
  // The check's own answer, when it comes, is not waited for.
  finish({VerifyOutcome::Status::canceled});
}

void PolkitAuthenticator::finish(VerifyOutcome outcome) {
  VerifyDone done = std::exchange(done_, {});
  cancellation_id_.clear();
  done(outcome);
}

}  // namespace platform::desktop
