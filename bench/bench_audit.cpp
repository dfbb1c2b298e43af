// The offline security scan of a vault of 10,000 items (9,900 logins, a third
// of them reusing another login's password, and 100 projects holding 500
// secret values), through the core as the UI calls it, beside node running
// npm's zxcvbn over the same passwords. The strength estimate is most of a
// scan's work, so the line of our own estimator (zxcvbn-c) over the same
// passwords sits between the two. One figure a line; the yardstick is skipped
// when node or the package is missing (scripts/setup installs both).
#include <unistd.h>

#include <fmt/core.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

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

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The scan as function 208 runs it, with the breach pass off.
double timed_scan(bench::SessionVault& vault, std::size_t& findings) {
  safecore::api::watchtower::AuditState audit;
  const auto start = Clock::now();
  auto report = safecore::api::watchtower::security_scan(vault.state, audit, {std::nullopt, false, 0},
                                                         &safecore::api::watchtower::estimated_score);
  const double ms = ms_since(start);
  if (!report) {
    std::fprintf(stderr, "scan failed: %s\n", report.error().describe().c_str());
    std::exit(1);
  }
  findings = report->findings.size();
  return ms;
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

  std::size_t findings = 0;
  const double cold = timed_scan(vault, findings);
  double warm = cold;
  for (int run = 0; run < 3; ++run) warm = std::min(warm, timed_scan(vault, findings));
  fmt::print("items {}\nscan_entries {}\nfindings {}\n", item_count, login_count + project_count * secrets_per_project,
             findings);
  fmt::print("scan_cold_ms {:.1f}\nscan_warm_ms {:.1f}\n", cold, warm);

  const std::vector<std::string> passwords = every_password();
  const auto start = Clock::now();
  unsigned sum = 0;
  for (const auto& password : passwords)
    sum += safecore::api::watchtower::estimated_score(base::SecretString(password));
  fmt::print("zxcvbn_c_all_passwords_ms {:.1f} (score sum {})\n", ms_since(start), sum);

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
