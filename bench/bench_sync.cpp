// The sync planner at 10,000 and 100,000 entries beside building a std::map
// of the same ids (the planner builds three hash indexes and the plan), and
// the decode of a 20,000-item manifest beside Python's json.load of the same
// file (which builds plain dictionaries and checks nothing).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "bench/python_yardstick.hpp"
#include "sync_core/engine/planner.hpp"
#include "sync_core/manifest/manifest.hpp"

namespace {

using sync_core::manifest::SyncManifest;
using sync_core::manifest::SyncManifestItem;

base::Uuid id_of(std::uint64_t n) {
  base::Uuid id{};
  for (int i = 0; i < 8; ++i) id.bytes[15 - i] = static_cast<std::uint8_t>(n >> (8 * i));
  id.bytes[0] = 0x01;
  id.bytes[6] = 0x70;
  return id;
}

SyncManifestItem entry(std::uint64_t n, std::uint8_t state) {
  SyncManifestItem item;
  item.id = id_of(n);
  item.version = 1;
  item.blob_hash.bytes.fill(state);
  item.updated_at = 1'700'000'000'000 + static_cast<std::int64_t>(n);
  item.last_modifier = id_of(7);
  return item;
}

// Base, local and remote of one vault: most items equal, one in ten edited
// here, one in ten edited elsewhere, one in fifty deleted here.
struct Triple {
  SyncManifest base, local, remote;
};

Triple triple(std::size_t count) {
  Triple t;
  for (std::uint64_t n = 0; n < count; ++n) {
    t.base.items.push_back(entry(n, 1));
    SyncManifestItem local = entry(n, n % 10 == 3 ? 2 : 1);
    if (n % 50 == 7) local.deleted_at = 5;
    t.local.items.push_back(local);
    t.remote.items.push_back(entry(n, n % 10 == 5 ? 3 : 1));
  }
  return t;
}

void BM_PlanSync(benchmark::State& state) {
  const Triple t = triple(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto plan = sync_core::engine::plan_sync(t.base, t.local, t.remote);
    benchmark::DoNotOptimize(plan);
  }
}
BENCHMARK(BM_PlanSync)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The yardstick: one ordered map of the same ids.
void BM_StdMapOfIds(benchmark::State& state) {
  const Triple t = triple(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::map<base::Uuid, const SyncManifestItem*> index;
    for (const auto& item : t.local.items) index.emplace(item.id, &item);
    benchmark::DoNotOptimize(index);
  }
}
BENCHMARK(BM_StdMapOfIds)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

constexpr std::size_t manifest_items = 20'000;

const std::string& manifest_text() {
  static const std::string text = [] {
    SyncManifest m = triple(manifest_items).local;
    m.vault_id = id_of(1);
    m.last_writer = id_of(7);
    m.manifest_version = 42;
    return sync_core::manifest::encode_manifest_compact(m);
  }();
  return text;
}

void BM_DecodeManifest(benchmark::State& state) {
  for (auto _ : state) {
    auto m = sync_core::manifest::decode_sync_manifest(manifest_text());
    if (!m) state.SkipWithError("the generated manifest does not read");
    benchmark::DoNotOptimize(m);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * manifest_text().size()));
}
BENCHMARK(BM_DecodeManifest)->Unit(benchmark::kMillisecond);

double best_decode_ms() {
  double best = 1e300;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto m = sync_core::manifest::decode_sync_manifest(manifest_text());
    benchmark::DoNotOptimize(m);
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void compare_with_python() {
  const std::string path = "/tmp/orbalen_bench_sync_manifest.json";
  std::ofstream(path, std::ios::binary) << manifest_text();
  const double python = bench::python_json_load_ms(path);
  std::remove(path.c_str());
  fmt::print("sync manifest ({} items, {:.1f} MiB): decode {:.1f} ms, Python json.load {:.1f} ms\n", manifest_items,
             static_cast<double>(manifest_text().size()) / (1 << 20), best_decode_ms(), python);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  compare_with_python();
  return 0;
}
