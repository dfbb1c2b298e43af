// The main window's poll tick (every 500 ms while unlocked) against the real
// core, unlocked and idle: a change mark, the popup's copy and lock marks, a
// pending confirmation and a pending AI request, each asked for and none
// there. Beside it the floor of one bridge call, a `ping` round trip. Both
// as mean and 99th percentile over 1,000 runs, one figure a line.
#include <dlfcn.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

#include "app_core/services/auth_service.hpp"
#include "app_core/time/timers.hpp"
#include "apps/orbalen/bridge/bridge_client.hpp"
#include "apps/orbalen/main/request_polling.hpp"
#include "bench/core_bench_support.hpp"
#include "generated/apps/orbalen/bridge/generated/content_hash.hpp"
#include "generated/apps/orbalen/bridge/records/native.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"

namespace {

using bench::wait_for;

namespace bridge = apps::orbalen::bridge;
using Clock = std::chrono::steady_clock;

constexpr int runs = 1000;

// The tick shows nothing while idle; any dialog would be a fault here.
struct NoPresenter final : apps::orbalen::RequestPresenter {
  QWidget* root_context() override { return nullptr; }
  apps::orbalen::ShownConfirm confirm(QWidget&, design_system::ConfirmOptions) override {
    return apps::orbalen::ShownConfirm::failed("unexpected");
  }
  void toast(QWidget&, const QString&) override {}
  void notice(QWidget&, const QString&) override {}
  apps::orbalen::ShownAiDialog<apps::orbalen::AiOpenDecision> handle_ai_open_request(
      QWidget&, const apps::orbalen::AiOpenRequestView&, apps::orbalen::AiOpenResolver) override {
    return apps::orbalen::ShownAiDialog<apps::orbalen::AiOpenDecision>::ready(std::nullopt);
  }
  apps::orbalen::ShownAiDialog<apps::orbalen::AiDuplicateDecision> handle_ai_duplicate_request(
      QWidget&, const apps::orbalen::AiDuplicateRequestView&, apps::orbalen::AiDuplicateResolver) override {
    return apps::orbalen::ShownAiDialog<apps::orbalen::AiDuplicateDecision>::ready(std::nullopt);
  }
};

void print(const char* what, std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  const double mean = std::accumulate(micros.begin(), micros.end(), 0.0) / static_cast<double>(micros.size());
  std::printf("%s: mean %.1f us, 99th percentile %.1f us over %zu runs\n", what, mean, micros[micros.size() * 99 / 100],
              micros.size());
}

double us_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

}  // namespace

static int bench_main(int argc, char** argv) {
  QTemporaryDir data;
  qputenv("ORBALEN_DATA_DIR", data.path().toUtf8());
  QCoreApplication app(argc, argv);
  bridge::BridgeClient client;
  if (!bench::load_core(client, SAFECORE_LIBRARY_PATH, SAFECORE_LIBRARY_NAME)) return 1;
  bridge::ZelviBridgeApiImpl api(client);
  if (!wait_for(api.create_vault(base::SecretString("benchmark master password")))) return 1;
  if (!wait_for(api.unlock(base::SecretString("benchmark master password")))) return 1;
  // Unlocked and idle: each of the five asks answers "nothing".
  if (auto polled = wait_for(api.poll_pending_ai_open_request()); !polled || *polled) return 1;

  base::testing::TestClock clock;
  app_core::time::testing::VirtualTimers timers(clock);
  app_core::state::Scope scope;
  scope.set(app_core::services::is_unlocked_provider, true);
  QObject view;
  apps::orbalen::RequestPoller poller(api, scope, std::make_shared<NoPresenter>(), timers,
                                      apps::orbalen::PollEffects{[] {}, [] {}, [] {}});
  poller.set_view(&view);

  std::vector<double> ticks;
  for (int i = 0; i < runs; ++i) {
    const auto ended = poller.ticks_ended();
    const auto start = Clock::now();
    poller.tick();
    while (poller.ticks_ended() == ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ticks.push_back(us_since(start));
  }
  std::vector<double> pings;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    if (!wait_for(api.ping())) return 1;
    pings.push_back(us_since(start));
  }
  print("poll tick, unlocked and idle (5 core calls)", ticks);
  print("bridge ping round trip (the yardstick)", pings);
  return 0;
}

// The core's threads end before exit() does, as in the desktop program.
int main(int argc, char** argv) {
  const int code = bench_main(argc, argv);
  bench::shut_down_core_library(SAFECORE_LIBRARY_PATH);
  return code;
}
