// Unlock with the master password at the account's key-derivation cost, for
// one vault of 1,000 items and for three vaults of 5,000 items each, beside
// the yardstick the ratio is taken against: the project's own derivation
// (crypto_core::derive_password_key, the code the unlock runs, with its
// memory on huge pages) called in this process between the unlocks. Beside
// it, labelled, libargon2's argon2id_hash_raw at the same parameters (its
// memory on ordinary pages, which makes it slower than ours) and Debian's
// argon2 command (with its process start). Every side is given as the
// median of the same number of interleaved runs, the unlock also as its
// best. --with-100000 adds one vault of 100,000 items (about 1.7 GB of
// disk and minutes to write).
#include <argon2.h>
#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/vault_fixture.hpp"
#include "crypto_core/item.hpp"
#include "crypto_core/kdf.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/lifecycle/shutdown.hpp"
#include "safecore/session/state.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/time/now.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vault_core;

constexpr std::string_view bench_password = "correct horse battery staple";

// Signed item files and one manifest, written straight into the vault.
vault_core::VaultResult<void> fill(const manager::VaultManager& vault, const crypto_core::VaultKeys& keys,
                                   std::size_t items) {
  auto ids = bench::fill_vault(
      vault, keys, items, [](std::size_t i) { return bench::sample_login(i, false); }, time::now_ms());
  if (!ids) return std::unexpected(ids.error());
  return {};
}

// An account at the account's own cost with `vaults` vaults of `items` items.
struct BenchAccount {
  fs::path base;
  safecore::session::CoreState state;
  bool ready = false;

  BenchAccount(int vaults, std::size_t items) {
    base = fs::temp_directory_path() / fmt::format("orbalen-bench-unlock-{}-{}x{}", ::getpid(), vaults, items);
    fs::remove_all(base);
    use();
    for (int v = 0; v < vaults; ++v) {
      const std::string id = v == 0 ? "default" : fmt::format("v_{:032x}", v);
      auto created = safecore::api::vault::create_vault(state, base::SecretString(bench_password), id);
      if (!created) return;
      auto filled =
          state.with_session(id, [&](safecore::session::Session& s) { return fill(s.manager, s.keys, items); });
      if (!filled) return;
    }
    if (!safecore::api::vault::lock_vault(state)) return;
    // Unlocked once before, as every account in use has been: the upkeep
    // then finds what it checked last time unchanged.
    if (!safecore::api::vault::unlock(state, base::SecretString(bench_password), std::nullopt)) return;
    ready = static_cast<bool>(safecore::api::vault::lock_vault(state));
  }
  ~BenchAccount() {
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }
  void use() const { ::setenv("ORBALEN_DATA_DIR", base.c_str(), 1); }
};

BenchAccount& account_of(int vaults, std::size_t items) {
  static std::map<std::pair<int, std::size_t>, std::unique_ptr<BenchAccount>> accounts;
  auto& slot = accounts[{vaults, items}];
  if (!slot) slot = std::make_unique<BenchAccount>(vaults, items);
  return *slot;
}

// upkeep 0: the whole unlock; 1: without the signature repair; 2: without
// any per-vault upkeep (what the account and its keys alone cost).
safecore::session::VaultUpkeep upkeep_of(std::int64_t which) {
  safecore::session::VaultUpkeep upkeep = safecore::session::default_vault_upkeep();
  if (which >= 1) upkeep.repair_signatures = nullptr;
  if (which >= 2) upkeep.inline_project_refs = nullptr;
  return upkeep;
}

using Clock = std::chrono::steady_clock;

// One run of the argon2 command at the account's parameters (-m 17 is 2^17 KiB).
std::optional<double> argon2_command_once_ms() {
  constexpr std::string_view salt = "orbalen-bench-salt-0123456789abc";
  const std::string command =
      fmt::format("printf %s '{}' | argon2 {} -id -m 17 -t 3 -p 4 -l 32 -r >/dev/null 2>&1", bench_password, salt);
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) return std::nullopt;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One Argon2id derivation by libargon2 in this process, at the account's
// cost, of a 32-byte key from the password and a fixed salt.
std::optional<double> argon2_in_process_once_ms() {
  const auto& cost = crypto_core::account_kdf_cost;
  constexpr std::string_view salt = "orbalen-bench-salt-0123456789abc";
  std::array<std::uint8_t, 32> key{};
  const auto start = Clock::now();
  const int status = argon2id_hash_raw(cost.time_cost, cost.memory_kib, cost.parallelism, bench_password.data(),
                                       bench_password.size(), salt.data(), salt.size(), key.data(), key.size());
  if (status != ARGON2_OK) return std::nullopt;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One derivation as the unlock makes it: the password normalised, then
// Argon2id at the account's cost on huge pages, with a fresh salt.
std::optional<double> own_derivation_once_ms() {
  const auto params = crypto_core::new_kdf_params(crypto_core::account_kdf_cost);
  if (!params) return std::nullopt;
  const auto start = Clock::now();
  if (!crypto_core::derive_password_key(bench_password, *params)) return std::nullopt;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs of each side, one after another between the unlocks, so that a
// change of the machine's load falls on all of them alike.
struct Sides {
  std::vector<double> unlock, own, libargon2, command;
};

void keep(std::vector<double>& side, std::optional<double> ms) {
  if (ms) side.push_back(*ms);
}

// The unlock's median and best, and the medians of the yardsticks run
// between the unlocks; the goal (1.1x our own derivation for one vault,
// 1.3x for three, 2x for 100,000 items) is printed on the unlock's line.
void BM_UnlockWithPassword(benchmark::State& state) {
  auto& account = account_of(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  const auto upkeep = upkeep_of(state.range(2));
  if (!account.ready) {
    state.SkipWithError("setting up the account failed");
    return;
  }
  account.use();
  Sides sides;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto unlocked =
        safecore::api::vault::unlock(account.state, base::SecretString(bench_password), std::nullopt, upkeep);
    sides.unlock.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    state.PauseTiming();
    if (!unlocked) {
      state.SkipWithError(unlocked.error().describe().c_str());
      return;
    }
    (void)safecore::api::vault::lock_vault(account.state);
    keep(sides.own, own_derivation_once_ms());
    keep(sides.libargon2, argon2_in_process_once_ms());
    keep(sides.command, argon2_command_once_ms());
    state.ResumeTiming();
  }
  const double unlock_ms = median_of(sides.unlock);
  state.counters["median_ms"] = unlock_ms;
  state.counters["best_ms"] = *std::min_element(sides.unlock.begin(), sides.unlock.end());
  if (!sides.own.empty()) {
    const double own_ms = median_of(sides.own);
    const double goal = state.range(1) >= 100'000 ? 2.0 : state.range(0) == 1 ? 1.1 : 1.3;
    state.counters["derive_ms"] = own_ms;
    state.counters["goal_ms"] = goal * own_ms;
    state.counters["ratio"] = unlock_ms / own_ms;
  }
  if (!sides.libargon2.empty()) state.counters["libargon2_small_pages_ms"] = median_of(sides.libargon2);
  if (!sides.command.empty()) state.counters["argon2_cmd_ms"] = median_of(sides.command);
}
BENCHMARK(BM_UnlockWithPassword)
    ->ArgNames({"vaults", "items", "upkeep"})
    ->ArgsProduct({{1}, {1000}, {0, 1, 2}})
    ->ArgsProduct({{3}, {5000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// The median of three runs of one side; none when one failed.
template <class Once>
std::optional<double> median_of_three(Once once) {
  std::vector<double> runs;
  for (int i = 0; i < 3; ++i) {
    auto ms = once();
    if (!ms) return std::nullopt;
    runs.push_back(*ms);
  }
  return median_of(std::move(runs));
}

}  // namespace

static int bench_main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  const auto large =
      std::find_if(args.begin(), args.end(), [](const char* arg) { return std::string_view(arg) == "--with-100000"; });
  if (large != args.end()) {
    args.erase(large);
    benchmark::RegisterBenchmark("BM_UnlockWithPassword/vaults:1/items:100000/upkeep:0", BM_UnlockWithPassword)
        ->Args({1, 100'000, 0})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5)
        ->UseRealTime();
  }
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto cost = crypto_core::account_kdf_cost;
  const std::string at = fmt::format("argon2id {} KiB, t={}, p={}", cost.memory_kib, cost.time_cost, cost.parallelism);
  if (auto ms = median_of_three(own_derivation_once_ms))
    fmt::print("our derivation in process (the unlock's, huge pages), {}: {:.1f} ms (median of 3)\n", at, *ms);
  if (auto ms = median_of_three(argon2_in_process_once_ms))
    fmt::print("libargon2 in process (ordinary pages), {}: {:.1f} ms (median of 3)\n", at, *ms);
  if (auto ms = median_of_three(argon2_command_once_ms))
    fmt::print("argon2 command, {}: {:.1f} ms (median of 3, with process start)\n", at, *ms);
  else
    fmt::print("argon2 command not available (scripts/setup installs it): no comparison with it\n");
  return 0;
}

// The core's threads end before exit() does, as in the desktop program.
int main(int argc, char** argv) {
  const int code = bench_main(argc, argv);
  safecore::lifecycle::shut_down_core();
  return code;
}
