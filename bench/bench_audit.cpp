// The offline security scan of a vault of 10,000 items (9,900 logins, a third
// of them reusing another login's password, and 100 projects holding 500
// secret values), through the core as the UI calls it, beside zxcvbn-c (our
// own estimator, most of a cold scan's work) and node running npm's zxcvbn
// over the same passwords. Printed: the first scan of a process, a scan with
// nothing changed, one from nothing kept (what every scan cost before scans
// kept their entries), rescans after one and after twenty edited items (the
// reused-password facts change with them), and decrypting every item alone
// (the store's share), one item after another and through the scan's bulk
// read on the process's cores. The scans and the bulk read run on several
// threads and the yardsticks on one: each of them is given in wall time and
// beside it in processor time (all its threads), each against zxcvbn-c.
// One figure a line; the node yardstick is skipped when node or the
// package is missing (scripts/setup installs both).
#include <time.h>
#include <unistd.h>

#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/cores.hpp"
#include "bench/session_vault.hpp"
#include "safecore/api/watchtower/audit_state.hpp"
#include "safecore/api/watchtower/scan.hpp"
#include "safecore/session/state.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vault_core::Text;

constexpr std::size_t item_count = 10'000;
constexpr std::size_t project_count = 100;
constexpr std::size_t secrets_per_project = 5;
constexpr std::size_t login_count = item_count - project_count;

constexpr const char* words[] = {"river",  "castle", "orange", "piano",  "winter", "garden", "rocket", "silver",
                                 "monkey", "dragon", "summer", "coffee", "purple", "tiger",  "shadow", "butter"};

std::string random_text(std::mt19937_64& random, std::size_t length, std::string_view alphabet) {
  std::string out(length, ' ');
  for (char& c : out) c = alphabet[random() % alphabet.size()];
  return out;
}

// Passwords of the kinds people have: random ones from a generator, words
// with digits, short weak ones and passphrases.
std::string own_password(std::size_t i) {
  std::mt19937_64 random(i);
  const auto word = [&] { return std::string(words[random() % std::size(words)]); };
  switch (i % 4) {
    case 0: return random_text(random, 16, "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!@#$%");
    case 1: return word() + word() + std::to_string(random() % 10'000);
    case 2: return word() + std::to_string(1950 + random() % 75) + "!";
    default: return word() + "-" + word() + "-" + word() + "-" + word();
  }
}

// Every third login reuses the password of an earlier one.
std::string login_password(std::size_t i) { return own_password(i % 3 == 2 ? i / 3 : i); }

std::string project_secret(std::size_t project, std::size_t n) {
  std::mt19937_64 random(1'000'000 + project * secrets_per_project + n);
  return "sk_live_" + random_text(random, 32, "abcdefghijklmnopqrstuvwxyz0123456789");
}

vault_core::ItemPayload login(std::size_t i) {
  vault_core::ItemPayload payload;
  payload.title = Text("Account " + std::to_string(i));
  vault_core::LoginBody body;
  body.username = Text("user" + std::to_string(i) + "@example.com");
  body.password = Text(login_password(i));
  const std::string scheme = i % 50 == 0 ? "http" : "https";
  body.urls.push_back(vault_core::LoginUrl{Text(scheme + "://login.site" + std::to_string(i % 500) + ".example/"),
                                           vault_core::UrlMatchMode::BaseDomain});
  payload.body = std::move(body);
  return payload;
}

vault_core::ItemPayload project(std::size_t p) {
  vault_core::ItemPayload payload;
  payload.title = Text("Service " + std::to_string(p));
  vault_core::ProjectBody body;
  for (std::size_t n = 0; n < secrets_per_project; ++n) {
    vault_core::ProjectVariable variable;
    variable.key = Text("API_KEY_" + std::to_string(n));
    variable.secret = true;
    variable.values.push_back(
        vault_core::VariableValue{std::nullopt, vault_core::LiteralSource{Text(project_secret(p, n))}});
    body.variables.push_back(std::move(variable));
  }
  payload.body = std::move(body);
  return payload;
}

vault_core::ItemPayload sample_item(std::size_t i) { return i < login_count ? login(i) : project(i - login_count); }

std::vector<std::string> every_password() {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < login_count; ++i) out.push_back(login_password(i));
  for (std::size_t p = 0; p < project_count; ++p)
    for (std::size_t n = 0; n < secrets_per_project; ++n) out.push_back(project_secret(p, n));
  return out;
}

// The processor time of every thread of the process so far.
double process_cpu_ms() {
  struct timespec now {};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Wall time and processor time of all the process's threads, in ms.
struct Timed {
  double wall_ms = 0, cpu_ms = 0;
};

template <class Work>
Timed timed(Work&& work) {
  const double cpu = process_cpu_ms();
  const auto start = Clock::now();
  work();
  return {ms_since(start), process_cpu_ms() - cpu};
}

// The faster of two runs, with its own processor time.
Timed faster(const Timed& a, const Timed& b) { return b.wall_ms < a.wall_ms ? b : a; }

// The scan as function 208 runs it, with the breach pass off.
Timed timed_scan(bench::SessionVault& vault, safecore::api::watchtower::AuditState& audit, std::size_t& findings) {
  return timed([&] {
    auto report = safecore::api::watchtower::security_scan(vault.state, audit, {std::nullopt, false, 0},
                                                           &safecore::api::watchtower::estimated_score,
                                                           safecore::api::watchtower::estimated_score_rules);
    if (!report) {
      std::fprintf(stderr, "scan failed: %s\n", report.error().describe().c_str());
      std::exit(1);
    }
    findings = report->findings.size();
  });
}

// Gives login `i` the password of login `source` (a reuse appears or moves).
void edit_login(bench::SessionVault& vault, std::size_t i, std::size_t source) {
  auto written = vault.state.with_session_or_active(std::nullopt, [&](safecore::session::Session& session) {
    auto payload = login(i);
    payload.body.get_if<vault_core::LoginBody>()->password = Text(own_password(source));
    auto stored = session.manager.listing().find_entry(session.keys, vault.ids[i]);
    if (!stored || !*stored) return vault_core::VaultResult<bool>(false);
    auto updated =
        session.manager.edits().update_item(session.keys, vault.ids[i], std::move(payload), (*stored)->version);
    if (!updated) return vault_core::VaultResult<bool>(std::unexpected(std::move(updated.error())));
    return vault_core::VaultResult<bool>(true);
  });
  if (!written || !*written) {
    std::fprintf(stderr, "edit failed\n");
    std::exit(1);
  }
}

Timed decrypt_all(bench::SessionVault& vault) {
  std::size_t read = 0;
  const Timed took = timed([&] {
    (void)vault.state.with_session_or_active(std::nullopt, [&](safecore::session::Session& session) {
      for (const auto& id : vault.ids) read += session.manager.get_item(session.keys, id).has_value() ? 1 : 0;
      return vault_core::VaultResult<bool>(true);
    });
  });
  if (read != vault.ids.size()) std::exit(1);
  return took;
}

// The same through the bulk read the scan uses, on the cores the process may use.
Timed read_all_at_once(bench::SessionVault& vault) {
  std::atomic<std::size_t> read{0};
  const Timed took = timed([&] {
    (void)vault.state.with_session_or_active(std::nullopt, [&](safecore::session::Session& session) {
      session.manager.read_items(session.keys, vault.ids,
                                 [&](std::size_t, vault_core::VaultResult<vault_core::ItemPayload> item) {
                                   if (item) ++read;
                                 });
      return vault_core::VaultResult<bool>(true);
    });
  });
  if (read != vault.ids.size()) std::exit(1);
  return took;
}

// "<ms> <count> <sum>" from the node script, or nothing.
std::optional<double> node_zxcvbn_ms(const fs::path& passwords) {
  const fs::path script = fs::path(ORBALEN_TESTDATA_DIR).parent_path() / "bench" / "zxcvbn" / "zxcvbn_time.js";
  if (!fs::exists(script.parent_path() / "node_modules" / "zxcvbn")) return std::nullopt;
  const std::string command = fmt::format("node '{}' '{}'", script.string(), passwords.string());
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  double ms = 0;
  const int read = std::fscanf(pipe, "%lf", &ms);
  if (::pclose(pipe) != 0 || read != 1) return std::nullopt;
  return ms;
}

}  // namespace

int main() {
  bench::SessionVault vault("audit", item_count, &sample_item);
  safecore::api::watchtower::AuditState audit;

  std::size_t findings = 0;
  const Timed cold = timed_scan(vault, audit, findings);
  Timed warm = cold;
  for (int run = 0; run < 3; ++run) warm = faster(warm, timed_scan(vault, audit, findings));
  safecore::api::watchtower::AuditState nothing_kept;
  const Timed uncached = timed_scan(vault, nothing_kept, findings);
  Timed one;
  for (std::size_t run = 0; run < 3; ++run) {
    edit_login(vault, 3 + run * 4, 7 + run);
    const Timed took = timed_scan(vault, audit, findings);
    one = run == 0 ? took : faster(one, took);
  }
  for (std::size_t n = 0; n < 20; ++n) edit_login(vault, 100 + n * 37, n);
  const Timed twenty = timed_scan(vault, audit, findings);
  const std::size_t entries = login_count + project_count * secrets_per_project;

  const std::vector<std::string> passwords = every_password();
  unsigned sum = 0;
  const Timed zxcvbn_run = timed([&] {
    for (const auto& password : passwords)
      sum += safecore::api::watchtower::estimated_score(base::SecretString(password));
  });
  const double zxcvbn = zxcvbn_run.wall_ms;
  vault.open_session_as_unlock();
  const Timed decrypt = decrypt_all(vault);
  vault.open_session_as_unlock();
  const Timed at_once = read_all_at_once(vault);

  // "<name>_ms <wall> (<wall>x zxcvbn-c<, goal>)" and "<name>_cpu_ms <cpu> (<cpu>x zxcvbn-c)".
  const auto both = [&](std::string_view name, const Timed& t, std::string_view goal = {}) {
    fmt::print("{}_ms {:.1f} ({:.2f}x zxcvbn-c{})\n", name, t.wall_ms, t.wall_ms / zxcvbn, goal);
    fmt::print("{}_cpu_ms {:.1f} (processor time of all its threads, {:.2f}x zxcvbn-c)\n", name, t.cpu_ms,
               t.cpu_ms / zxcvbn);
  };
  fmt::print("items {}\nscan_entries {}\nfindings {}\n", item_count, entries, findings);
  fmt::print("zxcvbn_c_all_passwords_ms {:.1f} (score sum {}; one thread, processor time {:.1f} ms)\n", zxcvbn, sum,
             zxcvbn_run.cpu_ms);
  both("scan_cold", cold, ", goal 1.5x");
  both("scan_warm", warm);
  both("scan_nothing_kept", uncached);
  both("rescan_one_edited", one, ", goal 20 ms");
  both("rescan_twenty_edited", twenty);
  both("decrypt_every_item", decrypt, ", one thread");
  both("read_items_every_item", at_once, fmt::format(", {} threads", std::min(base::usable_cores(), item_count / 32)));

  const fs::path list = fs::temp_directory_path() / fmt::format("orbalen-bench-audit-{}.txt", ::getpid());
  {
    std::ofstream out(list);
    for (const auto& password : passwords) out << password << '\n';
  }
  if (const auto node = node_zxcvbn_ms(list))
    fmt::print("node_zxcvbn_all_passwords_ms {:.1f}\n", *node);
  else
    fmt::print("node_zxcvbn_all_passwords_ms unavailable\n");
  fs::remove(list);
  return 0;
}
