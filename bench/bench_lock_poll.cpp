// The UI's lock-state poll (`is_unlocked`, every 500 ms in the desktop
// program) while a 1,000-item LastPass CSV import writes into the active
// vault through the core's import entry point. The poll runs on its own
// thread every 2 ms throughout the import; its slowest and 99th-percentile
// answers are printed beside the same poll on an idle core (the yardstick)
// and the goal of 100 ms. Prints one figure a line.
#include <fmt/core.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/api/vault/import.hpp"
#include "safecore/lifecycle/shutdown.hpp"
#include "safecore/session/state.hpp"

namespace bench_lock_poll {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int item_count = 1000;
constexpr std::string_view password = "correct horse battery staple";

std::string lastpass_csv(int items) {
  std::string csv = "url,username,password,totp,extra,name,grouping,fav\n";
  for (int i = 0; i < items; ++i)
    csv += fmt::format(
        "https://site{}.example/login,user{}@example.com,correct horse battery {},,,Account {},Bench,0\n", i, i, i, i);
  return csv;
}

struct Waits {
  std::vector<double> ms;
  bool all_unlocked = true;
  double worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
  double percentile(double p) const {
    if (ms.empty()) return 0;
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * static_cast<double>(sorted.size())))];
  }
};

// Polls until `stop`, at least `minimum` times.
Waits poll(safecore::session::CoreState& state, const std::atomic<bool>& stop, int minimum) {
  Waits waits;
  for (int n = 0; !stop.load() || n < minimum; ++n) {
    const auto start = Clock::now();
    auto unlocked = state.is_unlocked();
    waits.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!unlocked || !*unlocked) waits.all_unlocked = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return waits;
}

void print_waits(std::string_view what, const Waits& waits) {
  fmt::print("is_unlocked {}: {} polls, slowest {:.3f} ms, 99th percentile {:.3f} ms{}\n", what, waits.ms.size(),
             waits.worst(), waits.percentile(0.99), waits.all_unlocked ? "" : " (some answered locked or failed)");
}

}  // namespace bench_lock_poll

static int bench_main() {
  namespace b = bench_lock_poll;
  const b::fs::path base = b::fs::temp_directory_path() / fmt::format("orbalen-bench-lock-poll-{}", ::getpid());
  b::fs::remove_all(base);
  ::setenv("ORBALEN_DATA_DIR", base.c_str(), 1);
  safecore::session::CoreState state;
  if (!safecore::api::vault::create_vault(state, base::SecretString(b::password), std::string("default"))) {
    fmt::print("creating the vault failed\n");
    return 1;
  }
  const base::SecretString csv(b::lastpass_csv(b::item_count));

  std::atomic<bool> stop{true};
  const b::Waits idle = b::poll(state, stop, 200);

  stop = false;
  double import_ms = 0;
  std::uint32_t imported = 0;
  std::thread importer([&] {
    const auto start = b::Clock::now();
    auto result = safecore::api::vault::import_lastpass_csv(state, csv);
    import_ms = std::chrono::duration<double, std::milli>(b::Clock::now() - start).count();
    if (result) imported = result->imported;
    stop = true;
  });
  const b::Waits busy = b::poll(state, stop, 1);
  importer.join();

  fmt::print("import of {} LastPass rows through the core: {:.1f} ms, {} imported\n", b::item_count, import_ms,
             imported);
  b::print_waits("during the import", busy);
  b::print_waits("on an idle core (yardstick)", idle);
  fmt::print("goal: slowest answer during the import under 100 ms\n");
  (void)safecore::api::vault::lock_vault(state);
  std::error_code ignored;
  b::fs::remove_all(base, ignored);
  return imported == b::item_count ? 0 : 1;
}

// The core's threads end before exit() does, as in the desktop program.
int main() {
  const int code = bench_main();
  safecore::lifecycle::shut_down_core();
  return code;
}
