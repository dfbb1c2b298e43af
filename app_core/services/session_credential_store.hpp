// The credential store the desktop program uses: the session's Secret
// Service when one answers, else memory for this run (never a file). Its
// calls block (the keyring may ask to be unlocked), so they run on a
// worker thread of the store's own, one at a time in the order they were
// made, and complete on the GUI thread.
#pragma once

#include <functional>
#include <memory>

#include "app_core/services/credential_store.hpp"
#include "platform/credential_store/secret_store.hpp"

namespace app_core::services {

class WorkerCredentialStore final : public CredentialStore {
 public:
  // Called once, on the worker, before the first call is served.
  using Opener = std::function<std::unique_ptr<platform::credential_store::SecretStore>()>;

  explicit WorkerCredentialStore(Opener open);
  // Serves the calls already made, then ends the worker.
  ~WorkerCredentialStore() override;
  WorkerCredentialStore(const WorkerCredentialStore&) = delete;
  WorkerCredentialStore& operator=(const WorkerCredentialStore&) = delete;

  Task<std::optional<base::SecretString>> read(const std::string& name) override;
  Task<void> write(const std::string& name, const base::SecretString& value) override;
  Task<void> remove(const std::string& name) override;

  struct Worker;

 private:
  std::unique_ptr<Worker> worker_;
};

// The Secret Service, else memory (platform::credential_store::open_session_store).
std::shared_ptr<CredentialStore> make_session_credential_store();

}  // namespace app_core::services
