// A shared-vault service and the three direct calls in one fake: each call
// is logged, answers at once with the configured value or error, or waits
// while `hold` is set until the test lets it through.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_core/services/shared_vault_service.hpp"

namespace shared_vault_fakes {

namespace core = app_core::services;

// Each override first stores or logs what it was given, then passes a short call name and the
// configured value to answer or answer_void, which decide between an immediate result, a failure
// and a held one. One object can stand behind both interfaces, so a single log shows the order of
// calls across the two. The fields are public because tests set the answers before a call and read
// the traces after it.
class FakeShared final : public core::SharedVaultService, public core::SharedVaultBridgeCalls {
 public:
  // An empty optional here and in identity means that nothing is set up yet, which is an ordinary
  // successful answer. To get an error instead, put an entry in fail.
  std::optional<core::SharedStorage> storage;
  std::optional<core::SharedIdentity> identity;
  std::vector<core::SharedVaultSummary> vaults;
  std::vector<core::SharedInvite> invites;
  std::vector<core::SharedMember> members;
  // Answers of fetch_remote_identity, in turn (the last one repeats).
  std::vector<core::SharedIdentity> remotes;
  core::SharedIdentity made;  // what enable and rotate give
  // The template for create_shared_vault, which replaces the name and keeps the rest: creating
  // "Trip" gives sv9 called "Trip" with the role "owner".
  core::SharedVaultSummary created{"sv9", "Home", "owner", 1, std::string("lv9")};
  // The keys are the short names passed to answer and answer_void, not the log text:
  // fail["members"] makes list_shared_members fail, though that call logs "members sv1". An entry
  // stays in force for each later call until the test erases it.
  std::map<std::string, core::ServiceError> fail;  // call name -> the error
  bool hold = false;
  std::vector<std::string> log;
  // One closure for each call made while hold is set. Clearing hold does not run them; that takes
  // release.
  std::vector<std::function<void()>> held;
  std::optional<core::SharedStorageConnection> connection;
  // The plain text of the latest password given to a call that records it, so a test can check
  // that it arrived exactly as typed.
  std::string password_seen;

  // Lets the held calls through, oldest first.
  void release() {
    // The list is moved out before anything runs, because completing a call may lead the code
    // under test to make another one. With hold still set, that call adds to held, which would
    // upset a loop running over it. Such new calls wait for the next release.
    auto waiting = std::move(held);
    held.clear();
    for (auto& go : waiting) go();
  }

  // This read, like get_self_identity and list_my_shared_vaults, writes nothing to the log, so
  // tests that look at the log's first or last entry are not disturbed by it.
  core::Task<std::optional<core::SharedStorage>> get_shared_storage() override { return answer("storage", storage); }
  core::Task<core::SharedStorage> connect_shared_storage(const core::SharedStorageConnection& c) override {
    connection = c;
    log.push_back("connect " + c.kind);
    // The location is the folder path if there is one, else the WebDAV address, else empty. The
    // storage field is left alone, so a later get_shared_storage still gives what the test
    // configured.
    return answer("connect", core::SharedStorage{c.kind, c.folder_path.value_or(c.webdav_url.value_or(""))});
  }
  core::Task<std::optional<core::SharedIdentity>> get_self_identity() override { return answer("identity", identity); }
  core::Task<core::SharedIdentity> enable_sharing(const std::optional<std::string>& display_name,
                                                  const base::SecretString& password,
                                                  const std::string& email) override {
    password_seen = std::string(password.view());
    log.push_back("enable " + email + " " + display_name.value_or("<none>"));
    return answer("enable", made);
  }
  core::Task<core::SharedIdentity> rotate_self_identity(const base::SecretString& password) override {
    password_seen = std::string(password.view());
    log.push_back("rotate");
    return answer("rotate", made);
  }
  core::Task<core::SharedIdentity> fetch_remote_identity(const std::string& shared_vault_id,
                                                         const std::string& email) override {
    log.push_back("fetch " + shared_vault_id + " " + email);
    core::SharedIdentity next;
    // With two entries A and B, three calls give A, B and B. An empty list gives a default
    // identity. The entry is used up when the call is made, even if the call is held or set to
    // fail.
    if (!remotes.empty()) {
      next = remotes.front();
      if (remotes.size() > 1) remotes.erase(remotes.begin());
    }
    return answer("fetch", next);
  }
  core::Task<core::SharedVaultSummary> create_shared_vault(const base::SecretString& password,
                                                           const std::string& name) override {
    password_seen = std::string(password.view());
    log.push_back("create " + name);
    // Works on a copy, so the configured vault keeps its own name for the next call.
    auto vault = created;
    vault.name = name;
    return answer("create", vault);
  }
  core::Task<std::vector<core::SharedVaultSummary>> list_my_shared_vaults() override {
    return answer("vaults", vaults);
  }
  core::Task<std::vector<core::SharedInvite>> list_shared_invites() override {
    log.push_back("invites");
    return answer("invites", invites);
  }
  core::Task<core::SharedVaultSummary> accept_shared_invite(bool confirmed, const base::SecretString& password,
                                                            const std::string& vault_name,
                                                            const std::string& shared_vault_id) override {
    password_seen = std::string(password.view());
    // The brackets make an empty vault name visible in the log, as "accept sv3 [] confirmed".
    log.push_back("accept " + shared_vault_id + " [" + vault_name + "] " + (confirmed ? "confirmed" : "unconfirmed"));
    return answer("accept", core::SharedVaultSummary{shared_vault_id, vault_name.empty() ? "Shared" : vault_name,
                                                     "member", 2, std::string("lv1")});
  }
  // The two keys sit at opposite ends of the parameter list, key_b first and key_a last, while the
  // log writes key_a before key_b. Since both are plain strings, a swapped pair would compile, and
  // the log is where a test can notice it.
  core::Task<core::SharedMember> add_shared_member(const std::string& key_b, const base::SecretString& password,
                                                   const std::string& email, const std::string& role,
                                                   const std::string& shared_vault_id,
                                                   const std::string& key_a) override {
    password_seen = std::string(password.view());
    log.push_back("add " + shared_vault_id + " " + email + " " + role + " " + key_a + " " + key_b);
    return answer("add", core::SharedMember{email, role, "FP"});
  }
  core::Task<std::vector<core::SharedMember>> list_shared_members(const std::string& shared_vault_id) override {
    log.push_back("members " + shared_vault_id);
    return answer("members", members);
  }
  // Unlike the other calls that take a password, this one leaves password_seen as it was.
  core::Task<void> publish_self_identity(const base::SecretString&) override {
    log.push_back("publish");
    return answer_void("publish");
  }
  core::Task<void> clear_identity_pin(const std::string& user_id) override {
    log.push_back("clear " + user_id);
    return answer_void("clear");
  }
  core::Task<void> remove_shared_member(const base::SecretString& password, const std::string& shared_vault_id,
                                        const std::string& user_id) override {
    password_seen = std::string(password.view());
    log.push_back("remove " + shared_vault_id + " " + user_id);
    return answer_void("remove");
  }

 private:
  // Both the value and the failure are settled at the time of the call. Changing fail or a
  // configured field while a call is held does not alter what that call will answer.
  template <class T>
  core::Task<T> answer(const std::string& name, T value) {
    const auto failure = fail.find(name);
    if (!hold) {
      if (failure != fail.end()) return core::Task<T>::failed(failure->second);
      return core::Task<T>::ready(std::move(value));
    }
    // The promise is shared because the closure must outlive this function, and std::function
    // accepts only callables that can be copied.
    auto promise = std::make_shared<app_core::async::Promise<T, core::ServiceError>>();
    std::optional<core::ServiceError> error;
    // Copies the error out of the map, as the iterator would dangle if the test cleared fail
    // before release.
    if (failure != fail.end()) error = failure->second;
    held.push_back([promise, value, error] {
      if (error)
        promise->complete(std::unexpected(*error));
      else
        promise->complete(value);
    });
    return promise->future();
  }
  // The counterpart of answer for calls without a result. It needs its own body because there is
  // no value to pass in, capture or move.
  core::Task<void> answer_void(const std::string& name) {
    const auto failure = fail.find(name);
    if (!hold) {
      if (failure != fail.end()) return core::Task<void>::failed(failure->second);
      return core::done_task();
    }
    auto promise = std::make_shared<app_core::async::Promise<void, core::ServiceError>>();
    std::optional<core::ServiceError> error;
    if (failure != fail.end()) error = failure->second;
    held.push_back([promise, error] {
      if (error)
        promise->complete(std::unexpected(*error));
      else
        promise->complete({});
    });
    return promise->future();
  }
};

}  // namespace shared_vault_fakes
