// The core-backed item store over the real core with 10,000 items: a reload
// (list, decode, convert, publish) and a derived refresh (20 batches of 500
// details, decoded, hashed and dropped), beside the same listItems and
// getItems calls made without any conversion. The longest stretch the GUI
// thread was held during the refresh is what one batch costs the UI; it is
// read from a zero-interval timer's largest gap between two ticks.
//
// One figure a line; the first run creates the items (a few minutes).
#include <dlfcn.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/orbalen/bridge/bridge_client.hpp"
#include "apps/orbalen/services/ffi_vault_service.hpp"
#include "bench/core_bench_support.hpp"
#include "generated/apps/orbalen/bridge/generated/content_hash.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"

namespace {

using bench::ms_since;
using bench::wait_for;

namespace bridge = apps::orbalen::bridge;
using apps::orbalen::services::FfiVaultService;
using Clock = std::chrono::steady_clock;

constexpr int item_count = 10'000;
constexpr std::size_t batch = 500;

// The largest gap between two ticks of a zero-interval timer while it runs.
class StallProbe {
 public:
  StallProbe() {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const auto now = Clock::now();
      if (last_) longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - *last_).count());
      last_ = now;
    });
  }
  void start() {
    last_.reset();
    longest_ = 0;
    timer_.start();
  }
  double stop() {
    timer_.stop();
    return longest_;
  }

 private:
  QTimer timer_;
  std::optional<Clock::time_point> last_;
  double longest_ = 0;
};

}  // namespace

static int bench_main(int argc, char** argv) {
  QTemporaryDir data;
  qputenv("ORBALEN_DATA_DIR", data.path().toUtf8());
  QCoreApplication app(argc, argv);
  // Loaded as the desktop host loads it; the bridge binds it by name.
  bridge::BridgeClient client;
  if (!bench::load_core(client, SAFECORE_LIBRARY_PATH, SAFECORE_LIBRARY_NAME)) return 1;
  bridge::ZelviBridgeApiImpl api(client);
  if (!wait_for(api.create_vault(base::SecretString("benchmark master password")))) return 1;
  if (!bench::create_logins(api, item_count, [](int i) { return "password-" + std::to_string(i % 3000); }))
    std::fprintf(stderr, "create failed\n");

  // The yardsticks: the same calls without conversion.
  auto start = Clock::now();
  const auto listed = wait_for(api.list_items());
  const double list_ms = ms_since(start);
  if (!listed || listed->size() != static_cast<std::size_t>(item_count)) return 1;
  std::vector<std::string> ids;
  for (const auto& summary : *listed) ids.push_back(summary.id);
  start = Clock::now();
  for (std::size_t at = 0; at < ids.size(); at += batch) {
    std::vector<std::string> slice(ids.begin() + static_cast<long>(at),
                                   ids.begin() + static_cast<long>(std::min(at + batch, ids.size())));
    if (!wait_for(api.get_items(slice, std::nullopt))) return 1;
  }
  const double get_items_ms = ms_since(start);

  FfiVaultService store(api, base::system_clock(), false, {});
  // The constructor's own load and refresh first, so that they are not timed.
  while (store.generation() < 1) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  StallProbe probe;
  start = Clock::now();
  wait_for(store.refresh());
  const double reload_ms = ms_since(start);
  probe.start();
  wait_for(store.derived_settled());
  const double refresh_ms = ms_since(start) - reload_ms;
  const double longest_ms = probe.stop();

  std::printf("listItems of %d summaries, no conversion: %.1f ms\n", item_count, list_ms);
  std::printf("store reload of %d summaries (decode and convert): %.1f ms\n", item_count, reload_ms);
  std::printf("20 getItems calls of %zu details, no conversion: %.1f ms\n", batch, get_items_ms);
  std::printf("derived refresh of %zu details in 20 batches: %.1f ms\n", store.derived().size(), refresh_ms);
  std::printf("longest GUI-thread stretch during the refresh: %.1f ms\n", longest_ms);
  return 0;
}

// The core's threads end before exit() does, as in the desktop program.
int main(int argc, char** argv) {
  const int code = bench_main(argc, argv);
  bench::shut_down_core_library(SAFECORE_LIBRARY_PATH);
  return code;
}
