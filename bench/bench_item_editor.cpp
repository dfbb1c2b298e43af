// The item editor's generator: a 56-step length slider burst (8 to 64, one
// request per step, no debounce) until the panel shows the last value,
// beside the yardstick of 56 direct core generations of the same lengths.
// The panel's service calls the core's generator in the same process, so
// the difference is what the panel adds (requests, counter, repaints).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <QApplication>
#include <QCoreApplication>

#include "app_core/services/account_tools.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "generated/safecore/api/crypto/functions.hpp"
#include "safecore/api/crypto/helpers.hpp"
#include "vault_ui/generator/password_generator_panel.hpp"
#include "vault_ui/l10n/labels.hpp"

namespace {

namespace svc = app_core::services;
namespace gen = vault_ui::generator;
using safecore::api::crypto::PasswordGeneratorOptions;

constexpr int burst_steps = 56;

PasswordGeneratorOptions core_options(std::int64_t length) {
  return {.length = static_cast<std::uint32_t>(length),
          .lowercase = true,
          .uppercase = true,
          .digits = true,
          .symbols = true,
          .exclude_ambiguous = false,
          .custom_charset = std::nullopt};
}

// The core's generator behind the app's service, answering at once.
class CoreGenerator final : public svc::PasswordGeneratorService {
 public:
  svc::Task<svc::GeneratedPassword> generate(const svc::PasswordGenOptions& options) override {
    auto wire = core_options(options.length);
    wire.lowercase = options.lowercase;
    wire.uppercase = options.uppercase;
    wire.digits = options.digits;
    wire.symbols = options.symbols;
    wire.exclude_ambiguous = options.avoid_ambiguous;
    wire.custom_charset = options.custom_charset;
    auto made = safecore::api::crypto::generate_password(wire);
    if (!made) return svc::refused_task<svc::GeneratedPassword>("generation failed");
    return svc::Task<svc::GeneratedPassword>::ready(
        svc::GeneratedPassword{std::move(made->password), static_cast<int>(made->score)});
  }
  svc::Task<svc::GeneratedPassword> generate_passphrase(const svc::PassphraseGenOptions&) override {
    return svc::refused_task<svc::GeneratedPassword>("unused");
  }
  svc::Task<int> evaluate_score(const base::SecretString& password) override {
    return svc::Task<int>::ready(safecore::api::crypto::strength_score(password));
  }
};

QApplication& application() {
  static int argc = 1;
  static char name[] = "bench_item_editor";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

void SliderBurstToTheLastShownValue(benchmark::State& state) {
  application();
  base::testing::TestClock clock;
  app_core::time::testing::VirtualTimers timers(clock);
  app_core::state::Scope scope({app_core::state::override_value(
      svc::password_generator_service_provider,
      std::static_pointer_cast<svc::PasswordGeneratorService>(std::make_shared<CoreGenerator>()))});
  QWidget window;
  window.resize(600, 700);
  auto* panel = new gen::PasswordGeneratorPanel(
      {&scope, &timers, &app_core::l10n::AppLocalizations::en(), design_system::Scale()}, {}, &window);
  panel->setGeometry(0, 0, 380, panel->sizeHint().height());
  window.show();
  timers.advance(std::chrono::milliseconds(0));
  std::size_t shown_length = 0;
  for (auto _ : state) {
    // 8 → 64, then back to 8 out of the timing so every round starts alike.
    for (int length = gen::password_length_min + 1; length <= gen::password_length_max; ++length)
      panel->slide(gen::GeneratorMode::random, length);
    QCoreApplication::processEvents();
    shown_length = panel->model().shown_value().size();
    state.PauseTiming();
    panel->slide(gen::GeneratorMode::random, gen::password_length_min);
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  if (shown_length != static_cast<std::size_t>(gen::password_length_max)) state.SkipWithError("last value not shown");
  state.counters["steps"] = burst_steps;
}
BENCHMARK(SliderBurstToTheLastShownValue)->Unit(benchmark::kMicrosecond);

// The yardstick: the same 56 generations straight from the core.
void DirectCoreGenerations(benchmark::State& state) {
  std::size_t last = 0;
  for (auto _ : state) {
    for (int length = gen::password_length_min + 1; length <= gen::password_length_max; ++length) {
      auto made = safecore::api::crypto::generate_password(core_options(length));
      if (!made) {
        state.SkipWithError("generation failed");
        return;
      }
      last = made->password.size();
    }
  }
  benchmark::DoNotOptimize(last);
  state.counters["steps"] = burst_steps;
}
BENCHMARK(DirectCoreGenerations)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
