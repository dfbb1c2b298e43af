// The platform's store for credentials kept across runs without user
// authentication (the relay's device and authentication keys, the account
// bearer token). Where no Secret Service runs, the store is memory for
// this run, never a plain file.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "app_core/services/vault_service.hpp"
#include "base/secret.hpp"

namespace app_core::services {

inline constexpr std::string_view relay_device_key_entry = "orbalen.relay_device_key";
// Both per data folder (data_dir_names.hpp).
std::string relay_auth_key_entry();
std::string account_token_entry();

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // None when nothing is stored under the name.
  virtual Task<std::optional<base::SecretString>> read(const std::string& name) = 0;
  virtual Task<void> write(const std::string& name, const base::SecretString& value) = 0;
  virtual Task<void> remove(const std::string& name) = 0;
};

class MemoryCredentialStore final : public CredentialStore {
 public:
  Task<std::optional<base::SecretString>> read(const std::string& name) override;
  Task<void> write(const std::string& name, const base::SecretString& value) override;
  Task<void> remove(const std::string& name) override;

 private:
  std::mutex mutex_;
  std::map<std::string, base::SecretString> entries_;
};

}  // namespace app_core::services
