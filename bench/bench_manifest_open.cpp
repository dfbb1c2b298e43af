// Reading a vault's decrypted manifest, the step after the key derivation
// that every first list after an unlock waits for: 10,000 and 50,000
// entries shaped as logins have them (title, user name, host, a tag for one
// in four), with malloc held to the desktop program's arenas, so its
// threads share them as they do there. Beside it, the same text parsed by
// nlohmann/json (one thread, into its own tree) as the yardstick, and the
// reader's CPU time (it reads the entries on several threads).
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fmt/core.h>

#include <cstdint>
#include <string>

#include "base/free_memory.hpp"
#include "base/uuid.hpp"
#include "vault_core/records/manifest_payload.hpp"

namespace {

namespace records = vault_core::records;

// The desktop program's malloc arenas.
constexpr int desktop_arenas = 4;

records::ManifestPayload logins(std::int64_t count) {
  records::ManifestPayload manifest;
  manifest.vault_id = *base::generate_uuid_v4();
  manifest.items.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    records::ItemMetadata entry;
    entry.id = *base::generate_uuid_v4();
    entry.title = base::SecretString(fmt::format("Site {} account", i));
    entry.subtitle = base::SecretString(fmt::format("user{}@example.com", i));
    entry.host = base::SecretString(fmt::format("login.site{}.example", i));
    if (i % 4 == 0) entry.tags.push_back(base::SecretString("work"));
    entry.created_at = 1'700'000'000'000 + i;
    entry.updated_at = entry.created_at + 1000;
    if (i % 3 == 0) entry.last_used_at = entry.updated_at + 5000;
    manifest.items.push_back(std::move(entry));
  }
  return manifest;
}

const base::SecretString& manifest_text(std::int64_t count) {
  static std::int64_t made_for = -1;
  static base::SecretString text;
  if (made_for != count) {
    text = logins(count).serialize();
    made_for = count;
  }
  return text;
}

void BM_ManifestRead(benchmark::State& state) {
  base::limit_malloc_arenas(desktop_arenas);
  const auto& text = manifest_text(state.range(0));
  for (auto _ : state) {
    auto read = records::ManifestPayload::deserialize(text.view());
    if (!read || read->items.size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(read);
    // The unlock waits for the read, not for the manifest's drop at the lock.
    state.PauseTiming();
    read = {};
    state.ResumeTiming();
  }
  state.counters["entries"] = static_cast<double>(state.range(0));
}

void BM_NlohmannParse(benchmark::State& state) {
  const auto& text = manifest_text(state.range(0));
  for (auto _ : state) {
    auto parsed = nlohmann::json::parse(text.view());
    benchmark::DoNotOptimize(parsed);
  }
}

}  // namespace

BENCHMARK(BM_ManifestRead)
    ->Arg(10'000)
    ->Arg(50'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_NlohmannParse)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
