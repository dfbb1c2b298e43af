// Small named secrets kept for the desktop program across runs, without a
// check of the user: the Secret Service of the desktop session (through
// libsecret), else memory for this run. Never a plain file. The calls
// block (a Secret Service may prompt to unlock its keyring), so callers run
// them off the GUI thread.
#pragma once

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret.hpp"

namespace platform::credential_store {

struct StoreError {
  std::string message;
  friend bool operator==(const StoreError&, const StoreError&) = default;
};

template <class T>
using StoreResult = std::expected<T, StoreError>;

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // None when nothing is stored under the name.
  virtual StoreResult<std::optional<base::SecretString>> read(std::string_view name) = 0;
  // Replaces what the name held.
  virtual StoreResult<void> write(std::string_view name, const base::SecretString& value) = 0;
  // Removing a name that holds nothing succeeds.
  virtual StoreResult<void> remove(std::string_view name) = 0;
};

class MemorySecretStore final : public SecretStore {
 public:
  StoreResult<std::optional<base::SecretString>> read(std::string_view name) override;
  StoreResult<void> write(std::string_view name, const base::SecretString& value) override;
  StoreResult<void> remove(std::string_view name) override;

 private:
  std::map<std::string, base::SecretString, std::less<>> entries_;
};

// What the Secret Service entries carry, so other tools find them
// (`secret-tool search application orbalen`).
inline constexpr std::string_view schema_name = "cn.tamsell.orbalen.Credential";
inline constexpr std::string_view application_attribute = "application";
inline constexpr std::string_view application_value = "orbalen";
inline constexpr std::string_view entry_attribute = "entry";

// The session's Secret Service, or why none answers on the session bus.
StoreResult<std::unique_ptr<SecretStore>> connect_secret_service();

// The Secret Service when one answers, else memory for this run (and the
// reason is logged once, without any value).
std::unique_ptr<SecretStore> open_session_store();

}  // namespace platform::credential_store
