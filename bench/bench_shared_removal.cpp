// Removing a member from a shared vault of 1,000 and 10,000 items with
// attachments over a local-folder store, beside `cp -a` of the vault folder
// (the lower bound of the re-encrypted copy), and the member-side rebuild
// beside `rclone copy` of the remote vault folder. A probe thread takes the
// sessions lock briefly over and over during each and prints its longest
// wait: vault operations must not stall behind the re-encryption.
//
// Usage: bench_shared_removal [ITEMS...] (default 1000 10000). The
// attachments total 200 MB (about two minutes for both sizes);
// ORBALEN_BENCH_ATTACHMENT_MB sets a smaller total for a quick run.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/vault_fixture.hpp"
#include "crypto_core/account.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/api/shared_vault/identity.hpp"
#include "safecore/api/shared_vault/invites.hpp"
#include "safecore/api/shared_vault/members.hpp"
#include "safecore/api/shared_vault/refresh.hpp"
#include "safecore/api/shared_vault/removal.hpp"
#include "safecore/api/shared_vault/storage.hpp"
#include "safecore/api/shared_vault/vaults.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/lifecycle/shutdown.hpp"
#include "safecore/session/state.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/time/now.hpp"

// Sets up three people in one process, each with a data folder and core state of their own, around
// one shared vault. For each item count, run() fills and syncs the vault, lets two members join,
// then times the owner removing one of them and the other catching up, with a plain file copy
// timed beside each. The steps depend on each other: the catch-up has work to do only because the
// removal came first. The data folder is chosen by a process-wide environment variable, so the
// people take turns and state() switches between them. Any failed step ends the program.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace api = safecore::api::shared_vault;
using Clock = std::chrono::steady_clock;

constexpr crypto_core::KdfCost bench_kdf{19456, 2, 1};
constexpr std::string_view password = "bench password";
constexpr std::size_t attachment_count = 10;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Leaves through std::exit, which does not unwind the stack, so run() never reaches its own
// cleanup; the next run at the same count clears the folder instead.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_shared_removal: %s\n", what.c_str());
  std::exit(1);
}

template <class Error>
std::string describe_error(const Error& error) {
  // The choice is made at compile time, because the core's error types differ: describe() is
  // preferred, then display(), and a type with neither gives a fixed word.
  if constexpr (requires { error.describe(); })
    return error.describe();
  else if constexpr (requires { error.display(); })
    return error.display();
  else
    return "failed";
}

// Takes the result by value so that the content can be moved out, move-only types included. For a
// result without a value the function returns void and serves only as the check.
template <class Result>
auto value_or_fail(Result result, const char* what) {
  if (!result) fail(std::string(what) + ": " + describe_error(result.error()));
  if constexpr (!std::is_void_v<typename Result::value_type>) return std::move(*result);
}

// Runs the program with its arguments, no shell in between; its exit code,
// or -1 when it could not start.
int run_program(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers borrow from argv, which outlives the call, and the list must end in a null
  // pointer. The cast only satisfies the signature of posix_spawnp.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A child ended by a signal has no exit code and also gives -1, so callers need only compare
  // with 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool program_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  while (!dirs.empty()) {
    const auto end = dirs.find(':');
    // Without a colon, end is npos and substr takes the rest. An empty leading entry, as in
    // ":/bin", leaves the bare name, which is looked up in the current folder.
    const fs::path candidate = fs::path(dirs.substr(0, end)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    dirs = end == std::string_view::npos ? std::string_view{} : dirs.substr(end + 1);
  }
  return false;
}

// Takes the sessions lock briefly, over and over, and keeps the longest wait.
class LockProbe {
 public:
  // The thread starts in the constructor, so the members it uses must be declared before thread_
  // and be initialised by then. The CoreState must outlive the probe.
  explicit LockProbe(safecore::session::CoreState& state)
      : thread_([this, &state] {
          while (!stop_) {
            const auto start = Clock::now();
            (void)state.with_session("lock-probe", [](safecore::session::Session&) {
              return std::expected<void, vault_core::VaultError>{};
            });
            // A separate load and store are enough because only this thread writes the value.
            longest_ = std::max(longest_.load(), ms_since(start));
            std::this_thread::sleep_for(std::chrono::microseconds(500));
          }
        }) {}
  // Must be called once before the probe is destroyed, since destroying a joinable std::thread
  // terminates the program. The value is read after the join, so the last sample counts too.
  double stop() {
    stop_ = true;
    thread_.join();
    return longest_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<double> longest_{0};
  std::thread thread_;
};

// One person on one computer: a data folder, an account with its home
// vault, sharing enabled on the common store.
class Person {
 public:
  // Builds the account from its parts in a fixed order: the vault's entry joins the account before
  // the account is saved, and the home vault is created before its key slot is saved beside it.
  // The unlocked account and the keys are moved into state_ only once nothing else here needs
  // them, and the sharing calls then work on that state.
  Person(std::string user_id, const fs::path& root, const fs::path& storage) : id(std::move(user_id)), root_(root) {
    use();
    auto account = value_or_fail(crypto_core::account::create_account(password, bench_kdf), "account");
    auto material = value_or_fail(crypto_core::account::create_vault_keys(account.unlocked), "vault keys");
    account.account.vaults.push_back(material.entry);
    value_or_fail(safecore::account_store::save_account(data(), account.account), "save account");
    auto manager =
        value_or_fail(vault_core::manager::VaultManager::create(data() / "default", material.keys, std::string("Home")),
                      "home vault");
    value_or_fail(safecore::account_store::save_key_slot(data() / "default", material.slot), "key slot");
    (void)state_.set_account(std::move(account.unlocked));
    (void)state_.insert_session("default", {std::move(manager), std::move(material.keys)});
    api::StorageArguments arguments;
    arguments.folder_path = storage.string();
    value_or_fail(api::connect_shared_storage(state_, "local_folder", std::move(arguments)), "connect");
    value_or_fail(api::enable_sharing(state_, id, password, id, std::nullopt), "enable sharing");
  }

  // The variable belongs to the whole process, so the last person to call this wins.
  void use() const { ::setenv("ORBALEN_DATA_DIR", root_.c_str(), 1); }
  // Switches the data folder on every call, so a statement that passes owner.state() or
  // member.state() runs against the right folder. A kept reference does not switch it back after
  // another person's turn.
  safecore::session::CoreState& state() {
    use();
    return state_;
  }
  fs::path data() const { return root_ / "orbalen"; }

  std::string id;
  // The local id of the shared vault, which names its session and its folder under data(). It
  // stays empty until run() or join() sets it, and it is kept apart from the shared id that names
  // the folder in the store.
  std::string vault_id;

 private:
  fs::path root_;
  safecore::session::CoreState state_;
};

// `count` logins and the attachments, written into the shared vault.
void fill_shared_vault(Person& owner, std::size_t count, std::size_t attachment_bytes) {
  value_or_fail(owner.state().with_session(
                    owner.vault_id,
                    [&](safecore::session::Session& s) -> std::expected<void, vault_core::VaultError> {
                      auto ids = bench::fill_vault(
                          s.manager, s.keys, count, [](std::size_t i) { return bench::sample_login(i, false); },
                          vault_core::time::now_ms());
                      if (!ids) return std::unexpected(ids.error());
                      // The total is split evenly: 200 MB is 209,715,200 bytes, so each of the 10
                      // attachments gets 20,971,520. One buffer is refilled for each.
                      std::vector<std::uint8_t> bytes(attachment_bytes / attachment_count);
                      for (std::size_t n = 0; n < attachment_count; ++n) {
                        // Cheap repeatable filler: byte 0 is 0 and byte 1 is 187. n is added below
                        // the shift, so it changes a byte only where it carries out of the low 13
                        // bits.
                        for (std::size_t i = 0; i < bytes.size(); ++i)
                          bytes[i] = static_cast<std::uint8_t>((i * 2654435761u + n) >> 13);
                        // Attachments go to the first items in turn and wrap round: with 4 items,
                        // attachment 5 lands on item 1.
                        auto added = s.manager.attachments().add_attachment(s.keys, (*ids)[n % ids->size()],
                                                                            "scan-" + std::to_string(n) + ".bin",
                                                                            "application/octet-stream", bytes);
                        if (!added) return std::unexpected(added.error());
                      }
                      return {};
                    }),
                "fill");
}

// Plays both sides of an invitation. The owner looks up the member's public keys and adds them,
// then the member lists the invites and accepts. Both must already have sharing enabled on the
// same store, as the Person constructor does.
void join(Person& owner, Person& member, const std::string& shared_id) {
  auto who = value_or_fail(api::fetch_remote_identity(owner.state(), member.id, std::nullopt), "fetch identity");
  value_or_fail(api::add_shared_member(owner.state(), password, shared_id,
                                       {who.user_id, who.x25519_public_key, who.ed25519_public_key, "member", true}),
                "add member");
  (void)value_or_fail(api::list_shared_invites(member.state()), "invites");
  auto joined = value_or_fail(api::accept_shared_invite(member.state(), password, shared_id, "", true), "join");
  member.vault_id = joined.local_vault_id.value_or("");
}

void run(std::size_t count, std::size_t attachment_bytes) {
  const fs::path root = fs::temp_directory_path() / ("orbalen-bench-shared-removal-" + std::to_string(count));
  // Clears what an earlier run that failed midway left behind, so each run starts from an empty
  // tree.
  fs::remove_all(root);
  const fs::path storage = root / "shared";
  Person owner("ann@example.com", root / "ann", storage);
  Person kept("bob@example.com", root / "bob", storage);
  Person removed("carl@example.com", root / "carl", storage);

  auto created = value_or_fail(api::create_shared_vault(owner.state(), password, "Family"), "create");
  const std::string shared_id = created.shared_vault_id;
  owner.vault_id = created.local_vault_id.value_or("");
  fill_shared_vault(owner, count, attachment_bytes);
  // The filled vault is synced before anyone joins, so both members join a vault that already has
  // its items and attachments.
  value_or_fail(safecore::api::sync::sync_now_with_decisions(owner.state(), owner.vault_id, {}), "first sync");
  join(owner, kept, shared_id);
  join(owner, removed, shared_id);

  const std::string label = std::to_string(count) + " items, " + std::to_string(attachment_bytes >> 20) + " MB";
  const fs::path copy = root / "cp-copy";
  auto start = Clock::now();
  // The target must not exist yet, or cp would put the folder inside it. The copy is deleted only
  // after its time is printed.
  if (run_program({"cp", "-a", (owner.data() / owner.vault_id).string(), copy.string()}) != 0) fail("cp -a");
  std::printf("%-28s cp -a of the vault folder          %9.1f ms\n", label.c_str(), ms_since(start));
  fs::remove_all(copy);

  {
    // Taken once, before the probe starts, so the environment variable is not being changed while
    // the probe thread runs.
    auto& state = owner.state();
    LockProbe probe(state);
    start = Clock::now();
    value_or_fail(api::remove_shared_member(state, password, shared_id, removed.id), "removal");
    // Read before the probe is stopped, because joining it can wait out its pause and would add to
    // the figure.
    const double took = ms_since(start);
    const double held = probe.stop();
    std::printf("%-28s remove_shared_member              %9.1f ms\n", label.c_str(), took);
    std::printf("%-28s   longest sessions-lock wait      %9.1f ms\n", label.c_str(), held);
  }

  // Unlike cp, rclone is optional, so its row is skipped when it is absent. It copies the store's
  // folder as the removal left it, the same state the member's refresh meets next.
  if (program_on_path("rclone")) {
    const fs::path pulled = root / "rclone-copy";
    start = Clock::now();
    if (run_program({"rclone", "copy", "--quiet", (storage / shared_id).string(), pulled.string()}) != 0)
      fail("rclone copy");
    std::printf("%-28s rclone copy of the remote folder  %9.1f ms\n", label.c_str(), ms_since(start));
    fs::remove_all(pulled);
  } else {
    std::printf("%-28s rclone copy: skipped, rclone is not installed\n", label.c_str());
  }

  {
    auto& state = kept.state();
    LockProbe probe(state);
    start = Clock::now();
    // This member has done nothing since joining, so the refresh meets the removal for the first
    // time. It can be timed only once per setup, since a second call would find the work done.
    value_or_fail(api::refresh_memberships(state, kept.vault_id, {}), "member rebuild");
    const double took = ms_since(start);
    const double held = probe.stop();
    std::printf("%-28s member-side rebuild (refresh)     %9.1f ms\n", label.c_str(), took);
    std::printf("%-28s   longest sessions-lock wait      %9.1f ms\n", label.c_str(), held);
  }
  fs::remove_all(root);
}

}  // namespace

static int bench_main(int argc, char** argv) {
  std::vector<std::size_t> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::stoul(argv[i]));
  if (counts.empty()) counts = {1'000, 10'000};
  const char* megabytes = std::getenv("ORBALEN_BENCH_ATTACHMENT_MB");
  const std::size_t attachment_mb = megabytes ? std::stoul(megabytes) : 200;
  // Only a smaller total is announced; a larger one is accepted without a message and shows in the
  // row labels.
  if (attachment_mb < 200)
    std::printf("attachments scaled down from 200 MB to %zu MB (%zu files) to keep the run short\n", attachment_mb,
                attachment_count);
  for (const std::size_t count : counts) run(count, attachment_mb << 20);
  return 0;
}

// The core's threads end before exit() does, as in the desktop program.
int main(int argc, char** argv) {
  const int code = bench_main(argc, argv);
  // By now run() has returned for every count, so the people and their core states are already
  // destroyed.
  safecore::lifecycle::shut_down_core();
  return code;
}
