// The UI's one front to the core's account operations: unlock, create the
// first vault, join from sync storage or a nearby computer, change the
// master password, lock. It keeps the outcome of the last operation as an
// observable state and turns core errors into nine kinds with a message.
// Passwords go straight to the core; the service never keeps them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app_core/async/future.hpp"
#include "app_core/services/service_error.hpp"
#include "app_core/state/providers.hpp"
#include "base/secret.hpp"

namespace app_core::l10n {
class AppLocalizations;
}

namespace app_core::services {

enum class AuthErrorKind : std::uint8_t {
  InvalidCredentials,
  NotFound,
  AlreadyExists,
  Corrupted,
  UnsupportedSchema,
  SchemaTooOld,
  Unavailable,
  Internal,
  // Another session's Orbalen has a vault of this data folder unlocked.
  DataFolderInUse,
  // The data folder's file system takes no writes: what was asked would write.
  DataFolderReadOnly
};
// "AuthErrorKind.invalidCredentials".
std::string to_string(AuthErrorKind kind);

struct AuthInitializing {
  friend bool operator==(const AuthInitializing&, const AuthInitializing&) = default;
};
struct AuthLocked {
  bool after_lock = false;
  friend bool operator==(const AuthLocked&, const AuthLocked&) = default;
};
struct AuthUnlocked {
  friend bool operator==(const AuthUnlocked&, const AuthUnlocked&) = default;
};
struct AuthError {
  std::string detail;  // the core error's text form
  AuthErrorKind kind = AuthErrorKind::Internal;
  ServiceError error{};  // the core error, typed
  friend bool operator==(const AuthError&, const AuthError&) = default;
};
using AuthState = std::variant<AuthInitializing, AuthLocked, AuthUnlocked, AuthError>;

// A failed operation: with `auth_error` the core refused it (the state is
// that AuthError and `message` its detail); without, another failure passed
// on unchanged, `message` its text.
struct AuthFailure {
  std::optional<AuthError> auth_error;
  std::string message;
  friend bool operator==(const AuthFailure&, const AuthFailure&) = default;
};

template <class T>
using AuthTask = async::Future<T, AuthFailure>;

struct RotationResult {
  bool recovery_key_cleared = false;
  std::vector<std::string> sync_warnings;
  friend bool operator==(const RotationResult&, const RotationResult&) = default;
};

// What a join from sync storage or a paired computer passes to the core.
struct SyncJoin {
  std::string provider;  // "icloud", "local_folder", "webdav", "dropbox", "s3", "onedrive" or "lan"
  std::optional<std::string> folder_path;
  std::optional<std::string> webdav_url;
  std::optional<std::string> webdav_username;
  std::optional<std::string> webdav_cert_sha256;  // an empty pin is sent as absent
  std::optional<std::string> lan_host;
  std::optional<std::uint16_t> lan_port;
  std::optional<std::string> lan_cert_der_b64;
  std::optional<base::SecretString> lan_pairing_code;
  std::optional<base::SecretString> lan_token;
  std::optional<base::SecretString> webdav_password;
  std::optional<base::SecretString> dropbox_token;
  std::optional<base::SecretString> dropbox_refresh_token;
  std::optional<std::string> s3_bucket;
  std::optional<std::string> s3_region;
  std::optional<std::string> s3_access_key;
  std::optional<std::string> s3_endpoint;
  std::optional<base::SecretString> s3_secret_key;
  std::optional<base::SecretString> onedrive_token;
  std::optional<base::SecretString> onedrive_refresh_token;
  base::SecretString master_password;
  std::optional<std::string> target_vault_id;
};

// How far a join got: a join cut short has signed in with items still to
// download, which later sync rounds fetch.
struct JoinOutcome {
  std::uint32_t items_pending = 0;
  bool complete = true;
  // The sync location stopped answering during the join's first round.
  bool store_unreachable = false;
  friend bool operator==(const JoinOutcome&, const JoinOutcome&) = default;
};

class AuthService {
 public:
  using ListenerId = std::uint64_t;

  virtual ~AuthService() = default;

  virtual AuthTask<void> unlock(const base::SecretString& password) = 0;
  virtual AuthTask<void> create_vault(const base::SecretString& password) = 0;
  virtual AuthTask<JoinOutcome> bootstrap_from_sync(const SyncJoin& join) = 0;
  virtual AuthTask<void> change_master_password(const base::SecretString& next, const base::SecretString& current) = 0;
  virtual AuthTask<RotationResult> change_master_password_and_rotate_keys(const base::SecretString& next,
                                                                          const base::SecretString& current) = 0;
  // Counted here, so that no way of locking goes uncounted; sent by send_lock.
  AuthTask<void> lock() {
    ++locks_asked_;
    return send_lock();
  }

  const AuthState& state() const noexcept { return state_; }
  ListenerId add_listener(std::function<void(const AuthState&)> listener);
  void remove_listener(ListenerId id) noexcept;

  // The locks asked so far: an unlock that answers after a lock asked after
  // it was undone by that lock, and must not open the vault's screens.
  std::uint64_t locks_asked() const noexcept { return locks_asked_; }
  // Whether a lock was asked since `locks_before` was read: an unlock begun
  // then was undone by it.
  bool locked_since(std::uint64_t locks_before) const noexcept { return locks_asked_ != locks_before; }
  // The unlocks asked that have not answered yet.
  int unlocks_under_way() const noexcept { return unlocks_under_way_; }

  // An unlock whose core call may reach the core after a lock asked
  // meanwhile: the fingerprint's, sent past this service once its prompt is
  // answered, and a join's, which signs in after its download. Under way
  // until `trailing_unlock_answered` is given what this returned.
  std::uint64_t begin_trailing_unlock() noexcept {
    note_unlock_asked();
    return locks_asked_;
  }
  // Whether that unlock stands: none does that a lock asked since undid.
  // One that opened the core is then locked again, as that lock may have
  // reached the core before it.
  bool trailing_unlock_answered(std::uint64_t locks_before, bool opened);

 protected:
  virtual AuthTask<void> send_lock() = 0;
  void set_state(AuthState state);
  void note_unlock_asked() noexcept { ++unlocks_under_way_; }
  void note_unlock_answered() noexcept { --unlocks_under_way_; }

 private:
  AuthState state_ = AuthInitializing{};
  std::uint64_t locks_asked_ = 0;
  int unlocks_under_way_ = 0;
  std::map<ListenerId, std::function<void(const AuthState&)>> listeners_;
  ListenerId next_listener_ = 1;
};

// The message for an error kind in the table's language, with its detail
// where it helps.
std::string friendly_message(const l10n::AppLocalizations& texts, AuthErrorKind kind, std::string_view detail);

extern const state::ServiceProvider<AuthService> auth_service_provider;

// The shared flags the router and the shell watch.
extern const state::StateProvider<bool> is_unlocked_provider;
extern const state::StateProvider<bool> has_account_provider;
extern const state::StateProvider<bool> has_vault_provider;
extern const state::StateProvider<bool> has_onboarded_provider;
extern const state::StateProvider<bool> intro_seen_provider;

}  // namespace app_core::services
