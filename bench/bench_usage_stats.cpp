// recordUse with 5,000 stored entries: decay, prune, serialise the whole
// preferences file and replace it atomically (the task completes once the
// snapshot is on disk), beside jq rewriting the same file compactly
// followed by sync. One figure a line, medians of 25 runs.
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app_core/services/usage_stats_service.hpp"
#include "base/tests/temp_dir.hpp"

namespace {

namespace core = app_core::services;
using Clock = std::chrono::steady_clock;

constexpr int entry_count = 5'000;
constexpr int runs = 25;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes a copy, so the caller's order stays. With 25 runs this is index 12 of the sorted values;
// the list must not be empty.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs the Qt event loop on this thread until the task's callback has set ok. The callback writes
// to a local by reference, which holds because the function does not return before then.
bool wait_for(core::Task<void> task) {
  std::optional<bool> ok;
  task.then(nullptr, [&](core::Task<void>::Result result) { ok = result.has_value(); });
  while (!ok) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return *ok;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  base::testing::TempDir folder("orbalen-bench-usage");
  const auto file = folder / "preferences.json";
  base::testing::TestClock clock;
  auto store = core::PreferencesStore::open(file);
  // Entry i lies i minutes before the clock's time, with a value from 1 to 40: entry 45 gets 45
  // minutes and 6.0 (1 + 45 % 40). The added number has twelve digits, the length of a UUID's last
  // group.
  core::UsageScores seeded;
  for (int i = 0; i < entry_count; ++i)
    seeded.put("0190a1b2-c3d4-7e5f-8a9b-" + std::to_string(100000000000 + i),
               core::UsageEntry{clock.unix_ms() - i * 60'000, 1.0 + i % 40});
  if (!wait_for(store->set(core::usage_stats_key, core::usage_record(seeded)))) return 1;
  core::UsageStatsService service(store, clock);

  std::vector<double> ours;
  for (int run = 0; run < runs; ++run) {
    clock.advance(std::chrono::seconds(1));
    const auto start = Clock::now();
    // Runs 0 to 24 use ids that were seeded above, so no run brings in a new one.
    if (!wait_for(service.record_use("0190a1b2-c3d4-7e5f-8a9b-" + std::to_string(100000000000 + run)))) return 1;
    ours.push_back(ms_since(start));
  }
  // jq writes to a file of its own, so every run reads the same preferences file. With && a
  // failure of jq also ends the benchmark.
  const std::string jq = "jq -c . '" + file.string() + "' > '" + (folder / "jq.json").string() + "' && sync";
  std::vector<double> yardstick;
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    if (std::system(jq.c_str()) != 0) return 1;
    yardstick.push_back(ms_since(start));
  }
  std::printf("record_use_5000_entries_ms %.3f\n", median(ours));
  std::printf("jq_rewrite_and_sync_ms %.3f\n", median(yardstick));
  return 0;
}
