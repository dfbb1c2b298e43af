// Per-call time of the vault store's item operations on vaults of 1,000 and
// 10,000 items: create, update, list, search and a whole-manifest load from
// disk into a fresh handle's index (nothing in memory before), beside raw
// XChaCha20-Poly1305 over the same bytes (the sealed item payload, and the
// manifest plaintext that every change reseals; raw_ms on the load's own
// line) and beside each goal (goal_ms). The Ed25519 check of the manifest
// file's bytes alone (verify_ms) and their one-pass signature (sign_ms, as
// a write signs; SHA-512 over every byte of the file, which holds the
// sealed bytes as decimal numbers) are printed beside the load and the
// writes, the least either can cost; two_pass_sign_ms is a plain Ed25519
// signature of the same bytes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "bench/vault_fixture.hpp"
#include "crypto_core/item.hpp"
#include "crypto_core/random.hpp"
#include "crypto_core/signing.hpp"
#include "crypto_core/xchacha.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/store/item_files.hpp"
#include "vault_core/time/now.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vault_core;
using manager::VaultManager;

// A vault of n items, filled by writing item files and one manifest (the
// item operations would reseal the manifest on every item).
struct BenchVault {
  fs::path dir;
  crypto_core::VaultKeys keys = bench::random_vault_keys();
  std::unique_ptr<VaultManager> vault;
  base::Uuid some_item{};

  explicit BenchVault(std::size_t n) {
    dir = fs::temp_directory_path() / ("orbalen-bench-" + std::to_string(::getpid()) + "-" + std::to_string(n));
    fs::remove_all(dir);
    vault = std::make_unique<VaultManager>(std::move(*VaultManager::create(dir, keys, std::string("Bench"))));
    const auto ids = *bench::fill_vault(
        *vault, keys, n, [](std::size_t i) { return bench::sample_login(i, true); }, time::now_ms());
    some_item = ids[n / 2];
  }
  ~BenchVault() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

BenchVault& vault_of(std::size_t n) {
  static std::map<std::size_t, std::unique_ptr<BenchVault>> vaults;
  auto& slot = vaults[n];
  if (!slot) slot = std::make_unique<BenchVault>(n);
  return *slot;
}

std::size_t items(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)); }

using Clock = std::chrono::steady_clock;

// Best of five runs of `step`, in milliseconds.
template <class Step>
double best_ms(Step&& step) {
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    step();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

// Signing and checking the manifest file's bytes as they are, with a key of their own.
double manifest_sign_ms(const BenchVault& v) {
  const auto bytes = *read_file(manifest_path(v.dir));
  const auto key = *crypto_core::generate_signing_seed();
  return best_ms([&] {
    auto signer = *crypto_core::OnePassSigner::begin(key, {});
    (void)signer.update(bytes);
    benchmark::DoNotOptimize(signer.finish());
  });
}

double manifest_two_pass_sign_ms(const BenchVault& v) {
  const auto bytes = *read_file(manifest_path(v.dir));
  const auto key = *crypto_core::generate_signing_seed();
  return best_ms([&] { benchmark::DoNotOptimize(crypto_core::sign(key, bytes)); });
}

void print_write_yardsticks(benchmark::State& state, const BenchVault& v) {
  state.counters["goal_ms"] = 30;
  state.counters["sign_ms"] = manifest_sign_ms(v);
  state.counters["two_pass_sign_ms"] = manifest_two_pass_sign_ms(v);
}

double manifest_verify_ms(const BenchVault& v) {
  const auto bytes = *read_file(manifest_path(v.dir));
  const auto key = *crypto_core::generate_signing_seed();
  const auto signature = crypto_core::sign(key, bytes);
  return best_ms(
      [&] { benchmark::DoNotOptimize(crypto_core::verify_signature(key.verifying_key(), bytes, signature)); });
}

void BM_CreateItem(benchmark::State& state) {
  auto& v = vault_of(items(state));
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(v.vault->edits().create_item(v.keys, bench::sample_login(i++, true)));
  print_write_yardsticks(state, v);
}

void BM_UpdateItem(benchmark::State& state) {
  auto& v = vault_of(items(state));
  std::uint32_t version = v.vault->read_item_record(v.keys, v.some_item)->version;
  for (auto _ : state) {
    auto updated = v.vault->edits().update_item(v.keys, v.some_item, bench::sample_login(version, true), version);
    if (!updated) {
      state.SkipWithError(updated.error().describe().c_str());
      break;
    }
    version = updated->version;
  }
  print_write_yardsticks(state, v);
}

void BM_ListItems(benchmark::State& state) {
  auto& v = vault_of(items(state));
  (void)v.vault->listing().list_items(v.keys, {});  // served from the handle's index from here on
  for (auto _ : state) benchmark::DoNotOptimize(v.vault->listing().list_items(v.keys, {}));
  state.counters["goal_ms"] = 5;
}

void BM_SearchItems(benchmark::State& state) {
  auto& v = vault_of(items(state));
  (void)v.vault->listing().search_items(v.keys, "Account 12");
  for (auto _ : state) benchmark::DoNotOptimize(v.vault->listing().search_items(v.keys, "Account 12"));
  state.counters["goal_ms"] = 5;
}

// Best of seven seals and opens of the bytes, in milliseconds.
double raw_xchacha_ms(const base::SecretString& plaintext) {
  const auto key = *crypto_core::random_key32();
  const auto nonce = *crypto_core::random_array<24>();
  double best = 1e9;
  for (int i = 0; i < 7; ++i) {
    const auto start = Clock::now();
    auto sealed = crypto_core::xchacha_seal(key, nonce, plaintext.as_bytes(), {});
    benchmark::DoNotOptimize(crypto_core::xchacha_open(key, nonce, *sealed, {}));
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

// From the files into the handle's index (read, signature check, open,
// parse), beside raw XChaCha20-Poly1305 over the same plaintext in the same
// run; the goal is five times that.
void BM_LoadManifest(benchmark::State& state) {
  auto& v = vault_of(items(state));
  const double raw_ms = raw_xchacha_ms(v.vault->load_manifest(v.keys)->serialize());
  // The handle of each round is dropped (its index wiped) before the next
  // round's clock starts: dropping is no part of the load.
  std::optional<VaultManager> fresh;
  for (auto _ : state) {
    state.PauseTiming();
    fresh.reset();
    fresh.emplace(std::move(*VaultManager::open(v.dir)));
    (void)fresh->signing_key(v.keys);  // the key unwrap is no part of the load
    state.ResumeTiming();
    benchmark::DoNotOptimize(fresh->check_manifest(v.keys));
  }
  fresh.reset();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(fs::file_size(manifest_path(v.dir))));
  state.counters["raw_ms"] = raw_ms;
  state.counters["goal_ms"] = 5 * raw_ms;
  state.counters["verify_ms"] = manifest_verify_ms(v);
}

// Seal and open of the bytes an operation encrypts, without any of the store around it.
void raw_xchacha(benchmark::State& state, const base::SecretString& plaintext) {
  const auto key = *crypto_core::random_key32();
  const auto nonce = *crypto_core::random_array<24>();
  for (auto _ : state) {
    auto sealed = crypto_core::xchacha_seal(key, nonce, plaintext.as_bytes(), {});
    benchmark::DoNotOptimize(crypto_core::xchacha_open(key, nonce, *sealed, {}));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(plaintext.size()));
}

void BM_RawXChaChaManifest(benchmark::State& state) {
  auto& v = vault_of(items(state));
  raw_xchacha(state, v.vault->load_manifest(v.keys)->serialize());
}

void BM_RawXChaChaItemPayload(benchmark::State& state) { raw_xchacha(state, bench::sample_login(1, true).serialize()); }

}  // namespace

BENCHMARK(BM_LoadManifest)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawXChaChaManifest)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListItems)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchItems)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateItem)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateItem)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawXChaChaItemPayload)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
