// Our unlock plus deep search beside Debian's keepassxc-cli on the same
// 10,000 logins, each end to end as a process of its own: ours unlocks the
// account and searches every item's content; keepassxc-cli opens a KDBX 4
// file that pykeepass wrote from the same logins with Argon2id at our
// account's cost (memory, passes, lanes), and searches it. Each is also run on an
// empty store, so the time after the key derivation (and process start) is
// the difference. Prints one figure a line, with each process's peak
// resident size. Needs bench/setup-keepassxc.
#include <fmt/core.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/encoding.hpp"
#include "bench/keepass_xml.hpp"
#include "bench/vault_fixture.hpp"
#include "crypto_core/item.hpp"
#include "crypto_core/kdf.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/items/listing.hpp"
#include "safecore/lifecycle/shutdown.hpp"
#include "safecore/session/state.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/time/now.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vault_core;
using Clock = std::chrono::steady_clock;

constexpr std::size_t item_count = 10'000;
constexpr std::string_view password = "correct horse battery staple";
constexpr std::string_view query = "user4242@";

struct Login {
  std::string title, username, secret, url, notes;
};

Login login(std::size_t i) {
  return {fmt::format("Account {}", i), fmt::format("user{}@example.com", i),
          fmt::format("correct horse battery staple {}", i), fmt::format("https://login.site{}.example/", i % 500),
          "Security questions are in the other item."};
}

ItemPayload payload_of(const Login& l) {
  ItemPayload payload;
  payload.title = Text(l.title);
  LoginBody body;
  body.username = Text(l.username);
  body.password = Text(l.secret);
  body.urls.push_back(LoginUrl{Text(l.url), UrlMatchMode::BaseDomain});
  body.notes = Text(l.notes);
  payload.body = std::move(body);
  return payload;
}

// Signed item files and one manifest, written straight into the vault.
bool fill(const manager::VaultManager& vault, const crypto_core::VaultKeys& keys, std::size_t items) {
  return bench::fill_vault(
             vault, keys, items, [](std::size_t i) { return payload_of(login(i)); }, time::now_ms())
      .has_value();
}

// An account with one vault of `items` logins, unlocked once (as any account in use has been).
bool make_account(const fs::path& dir, std::size_t items) {
  ::setenv("ORBALEN_DATA_DIR", dir.c_str(), 1);
  safecore::session::CoreState state;
  if (!safecore::api::vault::create_vault(state, base::SecretString(password), std::string("default"))) return false;
  auto filled = state.with_session("default", [&](safecore::session::Session& s) -> vault_core::VaultResult<bool> {
    return fill(s.manager, s.keys, items);
  });
  if (!filled || !*filled || !safecore::api::vault::lock_vault(state)) return false;
  if (!safecore::api::vault::unlock(state, base::SecretString(password), std::nullopt)) return false;
  return static_cast<bool>(safecore::api::vault::lock_vault(state));
}

// This process's resident size now (VmRSS), in KiB; 0 when unknown.
long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// The child side of our run: unlock, deep search, print the number found;
// its resident size then, with the items unlocked and searched (the key
// derivation's memory given back), goes into `resident_file`.
int run_ours(const char* dir, const char* resident_file) {
  ::setenv("ORBALEN_DATA_DIR", dir, 1);
  safecore::session::CoreState state;
  if (!safecore::api::vault::unlock(state, base::SecretString(password), std::nullopt)) return 2;
  auto found = safecore::items::search_items(state, query, safecore::items::SearchDepth::content);
  if (!found) return 3;
  std::printf("%zu\n", found->size());
  std::ofstream(resident_file) << resident_kib() << "\n";
  return 0;
}

double resident_mib_of(const fs::path& file) {
  long kib = 0;
  std::ifstream(file) >> kib;
  return static_cast<double>(kib) / 1024.0;
}

std::string uuid_base64() {
  const auto id = *base::generate_uuid_v7();
  return base::base64_encode(id.bytes, base::Base64Form::standard_padded);
}

// A KeePass 2 XML export holding the same logins.
void write_keepass_xml(const fs::path& file, std::size_t items) {
  std::ofstream out(file);
  out << R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      << "\n"
      << "<KeePassFile><Meta><Generator>orbalen bench</Generator></Meta><Root><Group><UUID>" << uuid_base64()
      << "</UUID><Name>Root</Name>\n";
  auto field = [&](std::string_view key, std::string_view value) {
    out << "<String><Key>" << key << "</Key><Value>" << bench::xml_text(value) << "</Value></String>";
  };
  for (std::size_t i = 0; i < items; ++i) {
    const Login l = login(i);
    out << "<Entry><UUID>" << uuid_base64() << "</UUID>";
    field("Title", l.title);
    field("UserName", l.username);
    field("Password", l.secret);
    field("URL", l.url);
    field("Notes", l.notes);
    out << "</Entry>\n";
  }
  out << "</Group></Root></KeePassFile>\n";
}

struct Run {
  double ms = 0;
  double peak_mib = 0;
  bool ok = false;
};

// Runs the command with `input` on its standard input; wall time and peak resident size.
Run run_process(const std::vector<std::string>& argv, const std::string& input) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  // What this process printed must not be printed again by the child's stdio.
  std::fflush(stdout);
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return {};
  if (pid == 0) {
    ::dup2(pipe_fds[0], 0);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipe_fds[0]);
  (void)!::write(pipe_fds[1], input.data(), input.size());
  ::close(pipe_fds[1]);
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  Run run;
  run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// Best time of three; the peak of the fastest run.
Run best_of_three(const std::vector<std::string>& argv, const std::string& input) {
  Run best;
  for (int i = 0; i < 3; ++i) {
    const Run run = run_process(argv, input);
    if (!run.ok) return run;
    if (!best.ok || run.ms < best.ms) best = run;
  }
  return best;
}

// Best of three derivations at the account's cost (with a salt, as the account has one); none on failure.
std::optional<double> our_kdf_ms() {
  auto params = crypto_core::new_kdf_params(crypto_core::account_kdf_cost);
  if (!params) return std::nullopt;
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    if (!crypto_core::derive_password_key(password, *params)) return std::nullopt;
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

void print_pair(std::string_view who, const Run& full, const Run& empty) {
  fmt::print(
      "{}: {:.1f} ms for {} items, {:.1f} ms empty, {:.1f} ms after key derivation; peak {:.1f} MiB "
      "({:.1f} MiB empty)\n",
      who, full.ms, item_count, empty.ms, full.ms - empty.ms, full.peak_mib, empty.peak_mib);
}

}  // namespace

static int bench_main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--ours") return run_ours(argv[2], argv[3]);
  if (std::system("command -v keepassxc-cli >/dev/null 2>&1") != 0) {
    fmt::print("keepassxc-cli not available (run bench/setup-keepassxc): no comparison\n");
    return 0;
  }
  const fs::path base = fs::temp_directory_path() / fmt::format("orbalen-bench-keepassxc-{}", ::getpid());
  fs::remove_all(base);
  fs::create_directories(base);
  const fs::path ours_full = base / "ours-full", ours_empty = base / "ours-empty";
  if (!make_account(ours_full, item_count) || !make_account(ours_empty, 0)) {
    fmt::print("setting up our account failed\n");
    return 1;
  }
  const auto derived_ms = our_kdf_ms();
  if (!derived_ms) {
    fmt::print("our key derivation failed\n");
    return 1;
  }
  const double kdf_ms = *derived_ms;
  fmt::print("our key derivation (argon2id {} KiB, t={}, p={}): {:.1f} ms\n", crypto_core::account_kdf_cost.memory_kib,
             crypto_core::account_kdf_cost.time_cost, crypto_core::account_kdf_cost.parallelism, kdf_ms);

  const fs::path xml = base / "logins.xml", kdbx = base / "logins.kdbx", empty_kdbx = base / "empty.kdbx";
  const fs::path empty_xml = base / "empty.xml";
  write_keepass_xml(xml, item_count);
  write_keepass_xml(empty_xml, 0);
  // KDBX 4 with Argon2id at our account's cost, written by pykeepass: both
  // sides derive their key alike, so the time and the peak size after it
  // compare the stores themselves.
  const auto& cost = crypto_core::account_kdf_cost;
  auto make_kdbx = [&](const fs::path& from, const fs::path& to) {
    return run_process({"/usr/bin/python3", ORBALEN_SOURCE_DIR "/bench/kdbx/argon2id_kdbx4.py", from.string(),
                        to.string(), std::string(password), std::to_string(cost.memory_kib),
                        std::to_string(cost.time_cost), std::to_string(cost.parallelism)},
                       "")
        .ok;
  };
  if (!make_kdbx(xml, kdbx) || !make_kdbx(empty_xml, empty_kdbx)) {
    fmt::print("pykeepass could not make the KDBX 4 files (python3-pykeepass)\n");
    return 1;
  }
  fmt::print("keepassxc-cli reads KDBX 4 files made by pykeepass, argon2id at the same cost\n");

  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string once = std::string(password) + "\n";
  const fs::path resident_full = base / "resident-full", resident_empty = base / "resident-empty";
  const Run ours = best_of_three({self, "--ours", ours_full.string(), resident_full.string()}, "");
  const Run ours_base = best_of_three({self, "--ours", ours_empty.string(), resident_empty.string()}, "");
  const Run theirs = best_of_three({"keepassxc-cli", "search", "-q", kdbx.string(), std::string(query)}, once);
  const Run theirs_base = best_of_three({"keepassxc-cli", "search", "-q", empty_kdbx.string(), "x"}, once);
  if (!ours.ok || !ours_base.ok || !theirs.ok) {
    fmt::print("a run failed\n");
    return 1;
  }
  // keepassxc-cli search exits non-zero when nothing is found, as on the empty file.
  print_pair("orbalen unlock + deep search", ours, ours_base);
  print_pair("keepassxc-cli search", theirs, theirs_base);
  fmt::print("orbalen resident size with {} items unlocked and searched: {:.1f} MiB ({:.1f} MiB empty)\n", item_count,
             resident_mib_of(resident_full), resident_mib_of(resident_empty));
  const double ours_after = ours.ms - ours_base.ms, theirs_after = theirs.ms - theirs_base.ms;
  fmt::print("after key derivation: keepassxc-cli / orbalen = {:.1f}x; peak size keepassxc-cli / orbalen = {:.2f}x\n",
             theirs_after / std::max(ours_after, 0.1), theirs.peak_mib / std::max(ours.peak_mib, 0.1));
  std::error_code ignored;
  fs::remove_all(base, ignored);
  return 0;
}

// The core's threads end before exit() does, as in the desktop program.
int main(int argc, char** argv) {
  const int code = bench_main(argc, argv);
  safecore::lifecycle::shut_down_core();
  return code;
}
