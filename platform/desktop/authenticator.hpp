// A check that the person at the computer is the user, before the desktop
// program hands out a value it keeps: a fingerprint through fprintd, else a
// polkit authentication of the user. Linux has no key store bound to user
// presence, so the check is all that stands between a process of the user
// and the value; nothing here ever releases without a finished check.
//
// Everything runs on the GUI thread: D-Bus calls are asynchronous and their
// answers arrive on the event loop. A backend runs at most one check.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QDBusConnection>
#include <QString>

namespace platform::desktop {

enum class AuthenticatorKind { none, fingerprint, system };

// "fingerprint", "system" or "".
QString authenticator_kind_name(AuthenticatorKind kind);

struct VerifyOutcome {
  enum class Status { ok, canceled, error };
  Status status = Status::error;
  // With an error: -1 for a failed D-Bus call, -2 for a reader's failure.
  int code = 0;
  friend bool operator==(const VerifyOutcome&, const VerifyOutcome&) = default;
};

inline constexpr int verify_code_dbus_failure = -1;
inline constexpr int verify_code_reader_failure = -2;

using VerifyDone = std::function<void(VerifyOutcome)>;
using ProbeDone = std::function<void(bool usable)>;

class PlatformAuthenticator {
 public:
  virtual ~PlatformAuthenticator() = default;
  // Whether this backend can check the user now.
  virtual void probe(ProbeDone done) = 0;
  virtual AuthenticatorKind kind() const = 0;
  // Checks the user; `done` runs once, later, from the event loop. A check
  // asked while one runs ends the earlier one as canceled first.
  virtual void verify_user(const QString& reason, VerifyDone done) = 0;
  // Ends the running check as canceled (nothing when none runs).
  virtual void cancel() = 0;
};

// The polkit action whose check stands for the user's presence.
inline constexpr char polkit_biometric_action[] = "cn.tamsell.orbalen.biometric-unlock";

std::unique_ptr<PlatformAuthenticator> make_fprintd_authenticator(QDBusConnection system_bus);
std::unique_ptr<PlatformAuthenticator> make_polkit_authenticator(QDBusConnection system_bus);

// The first backend whose probe says usable serves each check; probed anew
// at every `probe` and check, so an enrolled finger counts at once.
std::unique_ptr<PlatformAuthenticator> make_first_usable_authenticator(
    std::vector<std::unique_ptr<PlatformAuthenticator>> backends);

// fprintd, else polkit, on the system bus.
std::unique_ptr<PlatformAuthenticator> make_system_authenticator();

// The start time of this process in clock ticks since boot, as polkit
// names a process ("/proc/self/stat", field 22); 0 when unreadable.
quint64 process_start_time(const QString& stat_path = QStringLiteral("/proc/self/stat"));

}  // namespace platform::desktop
