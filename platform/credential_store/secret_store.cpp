#include "platform/credential_store/secret_store.hpp"

#include "base/log.hpp"

namespace platform::credential_store {

StoreResult<std::optional<base::SecretString>> MemorySecretStore::read(std::string_view name) {
  const auto found = entries_.find(name);
  if (found == entries_.end()) return std::optional<base::SecretString>();
  return std::optional<base::SecretString>(found->second);
}

StoreResult<void> MemorySecretStore::write(std::string_view name, const base::SecretString& value) {
  entries_.insert_or_assign(std::string(name), value);
  return {};
}

StoreResult<void> MemorySecretStore::remove(std::string_view name) {
  if (const auto found = entries_.find(name); found != entries_.end()) entries_.erase(found);
  return {};
}

std::unique_ptr<SecretStore> open_session_store() {
  auto service = connect_secret_service();
  if (service) return std::move(*service);
  base::log_line("[Orbalen] credential store: no Secret Service (" + service.error().message +
                 "), keeping credentials in memory for this run");
  return std::make_unique<MemorySecretStore>();
}

}  // namespace platform::credential_store
