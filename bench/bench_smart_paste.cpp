// Smart paste over texts of growing size: the account parser, the typed
// detection, the .env reader and the whole recogniser order, on 1 KB of
// labelled lines, a 100-row table (20 KB), and 200 KB and 1 MB of prose.
// Beside each size, node running the per-line patterns of the parsers over
// the same text as ECMAScript (the yardstick; skipped without node). Then
// the review's save of 200 pasted accounts into a vault of 10,000 logins
// over the real core, beside 200 direct core creates of the same accounts
// one after another. One figure a line, in milliseconds.
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <fmt/core.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app_core/services/dot_env.hpp"
#include "app_core/services/smart_paste.hpp"
#include "app_core/services/smart_paste_typed.hpp"
#include "apps/orbalen/services/ffi_vault_service.hpp"
#include "bench/core_bench_support.hpp"
#include "vault_ui/vault/smart_paste_flow.hpp"
#include "vault_ui/vault/smart_paste_review.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

std::string labelled_lines(std::size_t size) {
  std::string out;
  for (int i = 0; out.size() < size; ++i)
    out += fmt::format(
        "Site {0}\nhttps://site{0}.example.com/login\nuser: person{0}@example.com\npassword: "
        "Pw-{0}-x9!\n\n",
        i);
  return out;
}

std::string table_rows(int rows) {
  std::string out = "Site\tUsername\tPassword\tNotes\n";
  for (int i = 0; i < rows; ++i)
    out += fmt::format(
        "https://service{0}.example.org/account/login\tmember{0}@example.org\tS3cret-{0}-"
        "abcdefgh\tshared with the team since {0}, renew yearly, ask the admin first, keep the recovery codes in the "
        "safe\n",
        i);
  return out;
}

std::string prose(std::size_t size) {
  const std::string sentence =
      "The committee met on Tuesday to discuss the budget for next year and agreed to postpone the vote. ";
  std::string out;
  for (int i = 0; out.size() < size; ++i) {
    out += sentence;
    if (i % 6 == 5) out += "\n";
  }
  return out;
}

double millis(const std::function<void()>& run) {
  const auto start = Clock::now();
  run();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

constexpr const char* node_script = R"(
const fs = require('fs');
const text = fs.readFileSync(process.argv[2], 'utf8');
const res = [/^[^@\s]+@[^@\s]+\.[^@\s]+$/, /^(https?:\/\/|www\.)\S+$/i, /^[a-z0-9][a-z0-9.\-]*\.[a-z]{2,}(\/\S*)?$/i,
  /(?:https?:\/\/|www\.)[^\s,;]+/i, /^[\x21-\x7E]{4,128}$/, /^([^:：=]{1,24})[:：=]\s*(.+)$/];
const start = process.hrtime.bigint();
let hits = 0;
for (const line of text.split(/\r?\n/)) { const t = line.trim(); for (const re of res) if (re.test(t)) hits++; }
const whole = [/(?<![\d])(?:\d[ -]?){12,18}\d(?![\d])/g, /\bgh[pousr]_[A-Za-z0-9]{30,}/g];
for (const re of whole) hits += (text.match(re) || []).length;
process.stdout.write(String(Number(process.hrtime.bigint() - start) / 1e6));
)";

std::string node_millis(const std::string& text) {
  const auto dir = fs::temp_directory_path();
  const auto text_path = dir / ("orbalen-bench-paste-" + std::to_string(::getpid()) + ".txt");
  const auto script_path = dir / ("orbalen-bench-paste-" + std::to_string(::getpid()) + ".js");
  std::ofstream(text_path) << text;
  std::ofstream(script_path) << node_script;
  const std::string command = "node '" + script_path.string() + "' '" + text_path.string() + "' 2>/dev/null";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[64];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  fs::remove(text_path);
  fs::remove(script_path);
  return out.empty() ? "skipped" : out;
}

constexpr int vault_size = 10'000;
constexpr int review_size = 200;

std::vector<app_core::services::SmartPastePrefill> pasted_accounts(const std::string& prefix) {
  std::vector<app_core::services::SmartPastePrefill> groups;
  for (int i = 0; i < review_size; ++i) {
    app_core::services::SmartPastePrefill group;
    group.title = prefix + " " + std::to_string(i);
    group.url = "https://" + prefix + std::to_string(i) + ".example.net";
    group.username = "member" + std::to_string(i);
    group.password = base::SecretString("Pw-" + std::to_string(i) + "-x9!");
    groups.push_back(std::move(group));
  }
  return groups;
}

// The review's sequential save and its yardstick; false when the core failed.
bool review_saves(int argc, char** argv) {
  namespace bridge = apps::orbalen::bridge;
  QTemporaryDir data;
  qputenv("ORBALEN_DATA_DIR", data.path().toUtf8());
  QCoreApplication app(argc, argv);
  bridge::BridgeClient client;
  if (!bench::load_core(client, SAFECORE_LIBRARY_PATH, SAFECORE_LIBRARY_NAME)) return false;
  bridge::ZelviBridgeApiImpl api(client);
  if (!bench::wait_for(api.create_vault(base::SecretString("benchmark master password")))) return false;
  if (!bench::create_logins(api, vault_size, [](int i) { return "password-" + std::to_string(i); })) return false;
  apps::orbalen::services::FfiVaultService store(api, base::system_clock(), false, {});
  while (store.generation() < 1) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

  auto start = Clock::now();
  for (const auto& group : pasted_accounts("direct")) {
    bridge::ItemInput input;
    input.title = *group.title;
    input.body = bridge::ItemBodyDto_Login{
        *group.username, *group.password, {{*group.url, bridge::UrlMatchModeDto::base_domain}}, {}, std::nullopt};
    if (!bench::wait_for(api.create_item(input, std::nullopt))) return false;
  }
  const double direct_ms = bench::ms_since(start);
  bench::wait_for(store.refresh());

  start = Clock::now();
  vault_ui::vault::SmartPasteReviewModel review(pasted_accounts("review"), store.items());
  const auto outcome = bench::wait_for(review.save(store));
  const double review_ms = bench::ms_since(start);
  if (!outcome || outcome->total_saved != review_size) return false;
  fmt::print("{} direct core creates into {} logins, one after another (yardstick): {:.0f} ms, {:.2f} ms each\n",
             review_size, vault_size, direct_ms, direct_ms / review_size);
  fmt::print("the review's save of {} pasted accounts into {} logins: {:.0f} ms, {:.2f} ms each\n", review_size,
             vault_size + review_size, review_ms, review_ms / review_size);
  return true;
}

}  // namespace

static int bench_main(int argc, char** argv) {
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"1 KB labelled lines", labelled_lines(1024)},
      {"100-row table", table_rows(100)},
      {"200 KB prose", prose(200 * 1024)},
      {"1 MB prose", prose(1024 * 1024)},
  };
  for (const auto& [name, text] : inputs) {
    fmt::print("{} ({} bytes): parse_smart_paste_groups {:.1f} ms\n", name, text.size(),
               millis([&] { (void)app_core::services::parse_smart_paste_groups(text); }));
    fmt::print("{}: detect_typed_item {:.1f} ms\n", name,
               millis([&] { (void)app_core::services::detect_typed_item(text, false); }));
    fmt::print("{}: parse_dot_env {:.1f} ms\n", name, millis([&] { (void)app_core::services::parse_dot_env(text); }));
    fmt::print("{}: whole order {:.1f} ms\n", name,
               millis([&] { (void)vault_ui::vault::smart_paste_order(text, false); }));
    fmt::print("{}: node, the parsers' patterns per line (yardstick) {} ms\n", name, node_millis(text));
  }
  std::fflush(stdout);  // the parsers' figures before the long vault set-up
  return review_saves(argc, argv) ? 0 : 1;
}

// The core's threads end before exit() does, as in the desktop program.
int main(int argc, char** argv) {
  const int code = bench_main(argc, argv);
  bench::shut_down_core_library(SAFECORE_LIBRARY_PATH);
  return code;
}
