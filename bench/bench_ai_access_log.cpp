// AI access-log appends to a full log (2000 entries): one entry, and the 50
// of one request, each a sealed record after the log file (a fold, one
// whole trimmed write, once the records pass their bound), without and with
// the cursor that a vault's session keeps (the log file read once, not at
// every append), beside base::write_file_atomic of the whole sealed log,
// what every append cost when it rewrote the file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/file_identity.hpp"
#include "bench/vault_fixture.hpp"
#include "vault_core/access_log/ai_access_log.hpp"
#include "vault_core/store/files.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vault_core;

constexpr std::int64_t start_ms = 1'800'000'000'000;

AiAccessEntry entry_at(std::int64_t at) {
  AiAccessEntry e;
  e.at = at;
  e.client = "Claude Desktop";
  e.item_id.bytes[6] = 0x70;
  e.item_id.bytes[15] = static_cast<std::uint8_t>(at);
  e.action = "get";
  e.field = "password";
  return e;
}

struct FullLog {
  fs::path dir = fs::temp_directory_path() / ("orbalen-bench-ai-log-" + std::to_string(::getpid()));
  crypto_core::VaultKeys keys = bench::random_vault_keys();
  std::int64_t now = start_ms;

  FullLog() {
    fs::remove_all(dir);
    fs::create_directories(dir);
    AiAccessLog log{1, {}};
    for (std::size_t i = 0; i < ai_access_log_max_entries; ++i) log.entries.push_back(entry_at(now++));
    (void)ai_access_log::save(dir, keys, log);
  }
  ~FullLog() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void BM_AiAccessLogAppendFull(benchmark::State& state) {
  FullLog log;
  for (auto _ : state) {
    auto appended = ai_access_log::append(log.dir, log.keys, entry_at(log.now), log.now);
    ++log.now;
    if (!appended) state.SkipWithError("append failed");
  }
}
BENCHMARK(BM_AiAccessLogAppendFull)->Unit(benchmark::kMillisecond);

// The 50 entries of one inject of 50 references, as one request.
void BM_AiAccessLogAppendRequestOf50(benchmark::State& state) {
  FullLog log;
  std::vector<AiAccessEntry> entries(50);
  for (auto _ : state) {
    for (auto& entry : entries) entry = entry_at(log.now++);
    auto appended = ai_access_log::append_all(log.dir, log.keys, entries, log.now);
    if (!appended) state.SkipWithError("append failed");
  }
}
BENCHMARK(BM_AiAccessLogAppendRequestOf50)->Unit(benchmark::kMillisecond);

// The same through a session's cursor, as the desktop appends.
void BM_AiAccessLogAppendRequestOf50WithCursor(benchmark::State& state) {
  FullLog log;
  // An appender remembers only a log file whose identity has settled.
  const fs::path file = ai_access_log::log_path(log.dir);
  while (!base::identity_settled(*base::file_identity(file), base::file_clock_now_ns()))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ai_access_log::AppendCursor cursor;
  std::vector<AiAccessEntry> entries(50);
  for (auto _ : state) {
    for (auto& entry : entries) entry = entry_at(log.now++);
    auto appended = ai_access_log::append_all(log.dir, log.keys, entries, log.now, cursor);
    if (!appended) state.SkipWithError("append failed");
  }
}
BENCHMARK(BM_AiAccessLogAppendRequestOf50WithCursor)->Unit(benchmark::kMillisecond);

void BM_WriteFileAtomicSameBytes(benchmark::State& state) {
  FullLog log;
  const auto bytes = *read_file(ai_access_log::log_path(log.dir));
  const fs::path target = log.dir / "yardstick.enc";
  for (auto _ : state) {
    if (!base::write_file_atomic(target, bytes)) state.SkipWithError("write failed");
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_WriteFileAtomicSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
