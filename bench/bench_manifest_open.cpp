// Reading a vault's decrypted manifest, the step after the key derivation
// that every first list after an unlock waits for: 10,000, 50,000 and 100,000
// entries shaped as logins have them (title, user name, host, a tag for one
// in four), with malloc held to the desktop program's arenas, so its
// threads share them as they do there. Beside it, the same text parsed by
// nlohmann/json (one thread, into its own tree) as the yardstick, and the
// reader's CPU time (it reads the entries on several threads). Then each
// read once in a fresh process, as an unlock reads it: readied beside a key
// derivation at the account's cost, after which every block the entries
// take is memory touched for the first time or swept from the caches; and
// again with forty threads that have allocated first and hold the arenas,
// as the program's other threads do when it reads a manifest.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fmt/core.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <future>
#include <optional>
#include <string>
#include <string_view>

#include "base/free_memory.hpp"
#include "base/tests/arena_holders.hpp"
#include "base/uuid.hpp"
#include "crypto_core/kdf.hpp"
#include "vault_core/records/manifest_payload.hpp"
#include "vault_core/store/files.hpp"

namespace {

namespace records = vault_core::records;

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

// What a fresh process is told to read its manifest with.
constexpr std::string_view read_once_flag = "--read-once-in-this-process";
constexpr std::string_view ours = "ours", nlohmann_json = "nlohmann";

// Run as this program's child: maps the text from descriptor 3 (the
// decrypted manifest's buffer), reads it once beside `holders` threads
// holding arenas and writes the read's nanoseconds to standard output.
int read_once_in_this_process(std::string_view reader, int holders) {
  base::limit_malloc_arenas(base::desktop_malloc_arenas());
  base::map_large_blocks_alone(base::desktop_mapped_block_bytes);
  // Present before the clock starts, as the decryption leaves the text.
  struct stat given {};
  if (::fstat(3, &given) != 0 || given.st_size <= 0) return 1;
  const auto bytes = static_cast<std::size_t>(given.st_size);
  void* mapped = ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_POPULATE, 3, 0);
  if (mapped == MAP_FAILED) return 1;
  const std::string_view text(static_cast<const char*>(mapped), bytes);
  const base::testing::ArenaHolders held(holders);
  // As the unlock readies the read beside the key derivation, at the
  // account's cost, which sweeps the caches of what the readying touched.
  auto readying = std::async(std::launch::async, [bytes] {
    records::ManifestPayload::ready_to_read(bytes);
    return records::ManifestPayload::entries_room(bytes);
  });
  const auto params = crypto_core::new_kdf_params();
  if (!params || !crypto_core::derive_password_key("correct horse battery staple", *params)) return 1;
  auto room = readying.get();
  // Each result outlives the clock: the unlock waits for the read, not for
  // the drop at the lock (16 ms of a read at 100,000 entries).
  std::optional<std::expected<records::ManifestPayload, base::json::JsonError>> manifest;
  std::optional<nlohmann::json> parsed;
  const auto start = std::chrono::steady_clock::now();
  bool read = false;
  if (reader == ours) {
    manifest = records::ManifestPayload::deserialize(vault_core::as_bytes(text), std::move(room));
    read = manifest->has_value();
    benchmark::DoNotOptimize(manifest);
  } else {
    parsed = nlohmann::json::parse(text, nullptr, false);
    read = !parsed->is_discarded();
    benchmark::DoNotOptimize(parsed);
  }
  const auto took = std::chrono::steady_clock::now() - start;
  if (!read) return 1;
  std::printf("%lld\n", static_cast<long long>(std::chrono::nanoseconds(took).count()));
  return 0;
}

// The seconds one read of `text` took in a fresh process; none when it failed.
std::optional<double> read_in_a_fresh_process(std::string_view text, std::string_view reader, int holders) {
  const int given = ::memfd_create("manifest", MFD_CLOEXEC);
  if (given < 0) return std::nullopt;
  for (std::size_t at = 0; at < text.size();) {
    const ssize_t wrote = ::write(given, text.data() + at, text.size() - at);
    if (wrote <= 0) {
      ::close(given);
      return std::nullopt;
    }
    at += static_cast<std::size_t>(wrote);
  }
  int answer[2];
  if (::pipe2(answer, O_CLOEXEC) != 0) {
    ::close(given);
    return std::nullopt;
  }
  ::lseek(given, 0, SEEK_SET);
  const std::string flag(read_once_flag), how(reader), holding = std::to_string(holders);
  const pid_t child = ::fork();
  if (child == 0) {
    // dup2 of a descriptor onto itself keeps its close-on-exec.
    if (given == 3)
      ::fcntl(3, F_SETFD, 0);
    else
      ::dup2(given, 3);
    ::dup2(answer[1], 1);
    ::execl("/proc/self/exe", "bench_manifest_open", flag.c_str(), how.c_str(), holding.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(given);
  ::close(answer[1]);
  std::string out;
  char chunk[64];
  for (ssize_t got; (got = ::read(answer[0], chunk, sizeof chunk)) > 0;)
    out.append(chunk, static_cast<std::size_t>(got));
  ::close(answer[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return std::stod(out) / 1e9;
}

void BM_ReadInAFreshProcess(benchmark::State& state, std::string_view reader) {
  const auto& text = manifest_text(state.range(0));
  for (auto _ : state) {
    const auto seconds = read_in_a_fresh_process(text.view(), reader, static_cast<int>(state.range(1)));
    if (!seconds) {
      state.SkipWithError("the fresh process's read failed");
      return;
    }
    state.SetIterationTime(*seconds);
  }
}

void BM_ManifestRead(benchmark::State& state) {
  base::limit_malloc_arenas(base::desktop_malloc_arenas());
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
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_NlohmannParse)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each size read once in each of seven fresh processes, alone and beside
// forty threads holding arenas.
void fresh_processes(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"entries", "holders"})
      ->ArgsProduct({{10'000, 50'000, 100'000}, {0, 40}})
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(7);
}
BENCHMARK_CAPTURE(BM_ReadInAFreshProcess, ours, ours)->Apply(fresh_processes);
BENCHMARK_CAPTURE(BM_ReadInAFreshProcess, nlohmann_json, nlohmann_json)->Apply(fresh_processes);

int main(int argc, char** argv) {
  if (argc == 4 && argv[1] == read_once_flag) return read_once_in_this_process(argv[2], std::atoi(argv[3]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
