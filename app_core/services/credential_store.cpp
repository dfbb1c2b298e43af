#include "app_core/services/credential_store.hpp"

#include "app_core/services/data_dir_names.hpp"

namespace app_core::services {

std::string relay_auth_key_entry() { return per_data_dir_name("orbalen.relay_auth_key", data_dir_override()); }
std::string account_token_entry() { return per_data_dir_name("orbalen.account_token", data_dir_override()); }

Task<std::optional<base::SecretString>> MemoryCredentialStore::read(const std::string& name) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(name);
  std::optional<base::SecretString> value;
  if (found != entries_.end()) value = found->second;
  return async::ready_future<std::optional<base::SecretString>, ServiceError>(std::move(value));
}

Task<void> MemoryCredentialStore::write(const std::string& name, const base::SecretString& value) {
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(name, value);
  return async::ready_future<ServiceError>();
}

Task<void> MemoryCredentialStore::remove(const std::string& name) {
  std::lock_guard lock(mutex_);
  entries_.erase(name);
  return async::ready_future<ServiceError>();
}

}  // namespace app_core::services
