/*
 * Holds the part of the account service that is independent of how the core is reached: state
 * changes for listeners, unlocks that race with locks, and texts for error kinds. set_state stores
 * the new state before it calls the listeners. A trailing unlock remembers the lock count at its
 * start and is judged against it when it answers.
 */
#include "app_core/services/auth_service.hpp"

#include <array>
#include <utility>

#include "generated/app_core/l10n/app_localizations.hpp"

namespace app_core::services {

std::string to_string(AuthErrorKind kind) {
  // Indexed by the enum's numeric value, so the order must match AuthErrorKind: DataFolderInUse is
  // 8 and reads names[8].
  static constexpr std::array<std::string_view, 10> names = {
      "invalidCredentials", "notFound",    "alreadyExists", "corrupted",       "unsupportedSchema",
      "schemaTooOld",       "unavailable", "internal",      "dataFolderInUse", "dataFolderReadOnly"};
  return "AuthErrorKind." + std::string(names[static_cast<std::size_t>(kind)]);
}

AuthService::ListenerId AuthService::add_listener(std::function<void(const AuthState&)> listener) {
  const auto id = next_listener_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void AuthService::remove_listener(ListenerId id) noexcept { listeners_.erase(id); }

bool AuthService::trailing_unlock_answered(std::uint64_t locks_before, bool opened) {
  note_unlock_answered();
  // Example: an unlock begins at count 3, a lock raises it to 4, then the unlock answers as
  // opened. It is refused and lock() runs again, giving 5, so another trailing unlock begun at 4
  // counts as undone too.
  if (!locked_since(locks_before)) return opened;
  if (opened) (void)lock();
  return false;
}

void AuthService::set_state(AuthState state) {
  state_ = std::move(state);
  // The listeners are called from a copy, because one that adds or removes listeners would
  // otherwise change the map during the loop. One removed during the round is still called in it.
  std::vector<std::function<void(const AuthState&)>> listeners;
  for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
  for (auto& listener : listeners) listener(state_);
}

std::string friendly_message(const l10n::AppLocalizations& texts, AuthErrorKind kind, std::string_view detail) {
  switch (kind) {
    case AuthErrorKind::InvalidCredentials: return std::string(texts.auth_error_invalid_credentials());
    case AuthErrorKind::NotFound: return std::string(texts.auth_error_not_found_unlock());
    case AuthErrorKind::AlreadyExists: return std::string(texts.auth_error_already_exists());
    case AuthErrorKind::Corrupted:
      return detail.empty() ? std::string(texts.auth_error_corrupted()) : texts.auth_error_corrupted_detail(detail);
    case AuthErrorKind::UnsupportedSchema: return std::string(texts.auth_error_unsupported_schema());
    case AuthErrorKind::SchemaTooOld: return std::string(texts.auth_error_schema_too_old());
    case AuthErrorKind::Unavailable: return std::string(texts.auth_failure_unavailable());
    case AuthErrorKind::Internal:
      return detail.empty() ? std::string(texts.auth_error_internal()) : texts.auth_error_internal_detail(detail);
    case AuthErrorKind::DataFolderInUse: return std::string(texts.auth_error_data_folder_in_use());
    case AuthErrorKind::DataFolderReadOnly: return std::string(texts.auth_error_data_folder_read_only());
  }
  return {};
}

}  // namespace app_core::services

namespace app_core::services {

const state::ServiceProvider<AuthService> auth_service_provider(
    "authServiceProvider", state::unbound, "authServiceProvider must be overridden by the host app");

const state::StateProvider<bool> is_unlocked_provider("isUnlockedProvider", [](state::Watch&) { return false; });

const state::StateProvider<bool> has_account_provider("hasAccountProvider", [](state::Watch&) { return false; });

const state::StateProvider<bool> has_vault_provider("hasVaultProvider", [](state::Watch&) { return false; });

const state::StateProvider<bool> has_onboarded_provider("hasOnboardedProvider", [](state::Watch&) { return false; });

// Starts true, unlike the flags above, so the intro counts as seen until this is set to false.
const state::StateProvider<bool> intro_seen_provider("introSeenProvider", [](state::Watch&) { return true; });

}  // namespace app_core::services
