// Per-call time of the core's item operations on a vault of 10,000 items:
// listing, plain search, deep search and items for a URL, each with its goal
// printed beside it (goal_ms), beside the time to decrypt every item of the
// vault once (on a handle that knows nothing, and after an unlock's upkeep,
// one item after another and through the bulk read of the scan, the
// exports and sync) and raw XChaCha20-Poly1305 of one payload. Deep search and the
// URL lookup are measured cold (a fresh session, which decrypts what it
// needs once), as the first call after an unlock (the session's index
// warmed in the background as an unlock does, its time as warm_ms; and a
// call made at once, while the warming runs, beside the warming and the
// warm and cold call of the same run) and warm; the warming after a lock
// and unlock beside the one after a start; the resident size of the
// process with the vault's index filled is printed last.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/session_vault.hpp"
#include "crypto_core/item.hpp"
#include "crypto_core/random.hpp"
#include "crypto_core/xchacha.hpp"
#include "safecore/items/listing.hpp"
#include "safecore/items/url_lookup.hpp"
#include "safecore/session/state.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/time/now.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vault_core;
using manager::VaultManager;

constexpr std::size_t item_count = 10'000;

// Three in four items are logins on one of 500 sites; the others are notes.
ItemPayload sample_payload(std::size_t i) {
  ItemPayload payload;
  payload.title = Text("Account " + std::to_string(i));
  payload.tags = {Text(i % 3 ? "personal" : "work")};
  if (i % 4 == 3) {
    payload.body = SecureNoteBody{Text("Notes about the house, number " + std::to_string(i))};
    return payload;
  }
  LoginBody body;
  body.username = Text("user" + std::to_string(i) + "@example.com");
  body.password = Text("correct horse battery staple " + std::to_string(i));
  body.urls.push_back(
      LoginUrl{Text("https://login.site" + std::to_string(i % 500) + ".example/"), UrlMatchMode::BaseDomain});
  body.notes = Text("Security questions are in the other item.");
  payload.body = std::move(body);
  payload.custom_fields.push_back(CustomField{*base::generate_uuid_v7(), Text("recovery"), CustomFieldType::Concealed,
                                              Text("r-" + std::to_string(i)), 0});
  return payload;
}

using BenchVault = bench::SessionVault;

BenchVault& bench_vault() {
  static BenchVault vault("items", item_count, &sample_payload);
  return vault;
}

void report(benchmark::State& s, std::size_t results, double goal_ms = 0) {
  s.counters["items"] = static_cast<double>(item_count);
  s.counters["results"] = static_cast<double>(results);
  if (goal_ms > 0) s.counters["goal_ms"] = goal_ms;
}

std::size_t deep_search(BenchVault& v) {
  return safecore::items::search_items(v.state, "user4242@", safecore::items::SearchDepth::content)->size();
}

std::size_t items_for_url(BenchVault& v) {
  return safecore::items::find_items_for_url(v.state, "https://www.site42.example/login")->size();
}

// VmRSS of /proc/self/status, in MiB.
double resident_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// Every item read one after another on a handle just opened, by the session.
std::size_t read_every_item(BenchVault& v) {
  std::size_t read = 0;
  (void)v.state.with_session_or_active(std::nullopt, [&](safecore::session::Session& session) {
    for (const auto& id : v.ids) read += session.manager.get_item(session.keys, id).has_value() ? 1 : 0;
    return VaultResult<bool>(true);
  });
  return read;
}

// The call on a new handle each time (as an unlock opens it, or bare), the
// opening not timed.
enum class Opened { bare, as_unlock };
template <class Call>
void on_new_handles(benchmark::State& s, Opened opened, Call&& call) {
  auto& v = bench_vault();
  std::size_t n = 0;
  for (auto _ : s) {
    s.PauseTiming();
    if (opened == Opened::as_unlock)
      v.open_session_as_unlock();
    else
      v.open_session();
    s.ResumeTiming();
    n = call(v);
  }
  report(s, n);
}

// On a handle that knows nothing: each file's signature is checked in full.
void BM_DecryptEveryItemFreshHandle(benchmark::State& s) { on_new_handles(s, Opened::bare, read_every_item); }

// After an unlock's upkeep, one item after another.
void BM_DecryptEveryItemAfterUnlock(benchmark::State& s) { on_new_handles(s, Opened::as_unlock, read_every_item); }

// Raw XChaCha20-Poly1305 opening of one payload, the microseconds it takes.
class RawPayload {
 public:
  RawPayload()
      : key_(*crypto_core::random_key32()),
        nonce_(*crypto_core::random_array<24>()),
        sealed_(*crypto_core::xchacha_seal(key_, nonce_, sample_payload(1).serialize().as_bytes(), {})) {}
  void open() const { benchmark::DoNotOptimize(crypto_core::xchacha_open(key_, nonce_, sealed_, {})); }
  double open_us(std::size_t times) const {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < times; ++i) open();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
           static_cast<double>(times);
  }

 private:
  base::SecretKey32 key_;
  crypto_core::XChaChaNonce nonce_;
  std::vector<std::uint8_t> sealed_;
};

// After an unlock's upkeep, every item at once through the bulk read on the
// process's cores, as the scan, an export or a sync meets it: wall time an
// item beside the raw cipher on one thread, timed in the same iteration.
void BM_DecryptEveryItemBulkAfterUnlock(benchmark::State& s) {
  auto& v = bench_vault();
  const RawPayload raw;
  double ours_us = 0, raw_us = 0;
  for (auto _ : s) {
    s.PauseTiming();
    v.open_session_as_unlock();
    s.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    std::atomic<std::size_t> failed{0};
    (void)v.state.with_session_or_active(std::nullopt, [&](safecore::session::Session& session) {
      session.manager.read_items(session.keys, v.ids, [&](std::size_t, VaultResult<ItemPayload> read) {
        if (!read) ++failed;
      });
      return VaultResult<bool>(true);
    });
    if (failed > 0) std::abort();
    ours_us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
               static_cast<double>(item_count);
    raw_us += raw.open_us(item_count);
  }
  const double n = static_cast<double>(s.iterations());
  report(s, item_count);
  s.counters["us_per_item"] = ours_us / n;
  s.counters["raw_us"] = raw_us / n;
  s.counters["ratio"] = ours_us / raw_us;
  s.counters["goal_ratio"] = 10;
}

void BM_RawXChaChaPayload(benchmark::State& s) {
  const RawPayload raw;
  for (auto _ : s) raw.open();
}

void BM_ListItems(benchmark::State& s) {
  auto& v = bench_vault();
  // The session's first call loads its index; every later one is served from it.
  std::size_t n = safecore::items::list_items(v.state, {false, true, true, std::nullopt, std::nullopt})->size();
  for (auto _ : s) n = safecore::items::list_items(v.state, {false, true, true, std::nullopt, std::nullopt})->size();
  report(s, n, 5);
}

void BM_SearchPlain(benchmark::State& s) {
  auto& v = bench_vault();
  std::size_t n = safecore::items::search_items(v.state, "account 12", safecore::items::SearchDepth::manifest)->size();
  for (auto _ : s)
    n = safecore::items::search_items(v.state, "account 12", safecore::items::SearchDepth::manifest)->size();
  report(s, n, 5);
}

// A query that no title matches: every item outside the trash is looked in.
void BM_SearchDeepCold(benchmark::State& s) { on_new_handles(s, Opened::bare, deep_search); }

// A new session, as an unlock opens it, and its warming started; waited
// for unless `wait` is false. Gives the warming's time in ms when waited.
double unlock_and_warm(BenchVault& v, bool wait) {
  v.open_session_as_unlock();
  v.state.index_warmer().set_enabled(true);
  const auto start = std::chrono::steady_clock::now();
  v.state.index_warmer().start(v.state, {"default"});
  if (!wait) return 0;
  v.state.index_warmer().wait_until_done();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

template <class Call>
void first_call_after_unlock(benchmark::State& s, Call&& call, double goal_ms) {
  auto& v = bench_vault();
  std::size_t n = 0;
  double warm_ms = 0;
  for (auto _ : s) {
    s.PauseTiming();
    warm_ms += unlock_and_warm(v, true);
    s.ResumeTiming();
    n = call(v);
  }
  s.counters["warm_ms"] = warm_ms / static_cast<double>(s.iterations());
  report(s, n, goal_ms);
}

template <class Call>
double call_ms(BenchVault& v, Call&& call) {
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(call(v));
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The call made at once after an unlock, while the warming runs, beside the
// same run's yardsticks, each on a new session as an unlock opens it: the
// warming alone (warm_ms), the call after it (warm_call_ms) and the call on
// a handle nothing warms (cold_call_ms). Its goal: no longer than the call
// alone, the cold call.
template <class Call>
void call_at_once_after_unlock(benchmark::State& s, Call&& call) {
  auto& v = bench_vault();
  std::size_t n = 0;
  double warm_ms = 0, warm_call_ms = 0, cold_call_ms = 0;
  for (auto _ : s) {
    s.PauseTiming();
    warm_ms += unlock_and_warm(v, true);
    warm_call_ms += call_ms(v, call);
    v.open_session_as_unlock();
    cold_call_ms += call_ms(v, call);
    (void)unlock_and_warm(v, false);
    s.ResumeTiming();
    n = call(v);
    s.PauseTiming();
    v.state.index_warmer().wait_until_done();
    s.ResumeTiming();
  }
  const double runs = static_cast<double>(s.iterations());
  s.counters["warm_ms"] = warm_ms / runs;
  s.counters["warm_call_ms"] = warm_call_ms / runs;
  s.counters["cold_call_ms"] = cold_call_ms / runs;
  report(s, n, cold_call_ms / runs);
}

// The warming after a lock and unlock with nothing changed (the lock's step
// drops the session, keeping its index sealed), beside the warming after a
// start (a new session, nothing kept: start_warm_ms), with the time the lock
// took to seal the index (seal_ms) and the item files the warming read
// (texts_read). Goal: a fifth of the warming after a start, as the
// program's CPU after a lock and unlock against that after a start.
void BM_WarmAfterLockAndUnlock(benchmark::State& s) {
  auto& v = bench_vault();
  double start_warm_ms = 0, seal_ms = 0;
  std::uint64_t read = 0;
  for (auto _ : s) {
    s.PauseTiming();
    v.open_session_as_unlock();
    (void)v.state.take_kept_index("default");
    start_warm_ms += unlock_and_warm(v, true);
    const auto sealing = std::chrono::steady_clock::now();
    (void)v.state.drop_sessions();
    seal_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sealing).count();
    v.open_session_as_unlock();
    s.ResumeTiming();
    v.state.index_warmer().start(v.state, {"default"});
    v.state.index_warmer().wait_until_done();
    s.PauseTiming();
    read = *v.state.with_session("default", [](safecore::session::Session& session) {
      return session.manager.listing().index_texts_read(session.keys);
    });
    s.ResumeTiming();
  }
  const double runs = static_cast<double>(s.iterations());
  s.counters["start_warm_ms"] = start_warm_ms / runs;
  s.counters["seal_ms"] = seal_ms / runs;
  s.counters["texts_read"] = static_cast<double>(read);
  report(s, item_count, start_warm_ms / runs / 5);
}

void BM_SearchDeepFirstAfterUnlock(benchmark::State& s) { first_call_after_unlock(s, deep_search, 25); }
void BM_SearchDeepAtOnceAfterUnlock(benchmark::State& s) { call_at_once_after_unlock(s, deep_search); }
void BM_FindItemsForUrlFirstAfterUnlock(benchmark::State& s) { first_call_after_unlock(s, items_for_url, 2); }
void BM_FindItemsForUrlAtOnceAfterUnlock(benchmark::State& s) { call_at_once_after_unlock(s, items_for_url); }

void BM_SearchDeep(benchmark::State& s) {
  auto& v = bench_vault();
  std::size_t n = deep_search(v);
  for (auto _ : s) n = deep_search(v);
  report(s, n, 20);
}

void BM_FindItemsForUrlCold(benchmark::State& s) { on_new_handles(s, Opened::bare, items_for_url); }

void BM_FindItemsForUrl(benchmark::State& s) {
  auto& v = bench_vault();
  std::size_t n = items_for_url(v);
  for (auto _ : s) n = items_for_url(v);
  report(s, n, 2);
}

// Not a timing: the process's resident size with 10,000 items unlocked and
// every index filled (listing, deep search texts, host index).
void BM_ResidentMemory(benchmark::State& s) {
  auto& v = bench_vault();
  (void)deep_search(v);
  (void)items_for_url(v);
  for (auto _ : s) benchmark::DoNotOptimize(resident_mib());
  s.counters["rss_mib"] = resident_mib();
  report(s, item_count);
}

BENCHMARK(BM_DecryptEveryItemFreshHandle)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecryptEveryItemAfterUnlock)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecryptEveryItemBulkAfterUnlock)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawXChaChaPayload)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchDeepCold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchDeepFirstAfterUnlock)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchDeepAtOnceAfterUnlock)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WarmAfterLockAndUnlock)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchDeep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindItemsForUrlCold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindItemsForUrlFirstAfterUnlock)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindItemsForUrlAtOnceAfterUnlock)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindItemsForUrl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResidentMemory)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
