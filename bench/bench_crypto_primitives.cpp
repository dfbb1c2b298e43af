// Throughput of the two primitives written in-house: AES-256-GCM-SIV and
// BLAKE3, with the BLAKE3 figure set beside b3sum's on the same 16 MiB.
#include <benchmark/benchmark.h>
#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/encoding.hpp"
#include "crypto_core/aes_gcm_siv.hpp"
#include "crypto_core/blake3.hpp"

namespace {

namespace siv = crypto_core::aes_gcm_siv;
namespace b3 = crypto_core::blake3;

// Repeatable test bytes: the index times 31 plus 7, cut to eight bits, so 7, 38, 69 and, at index
// 9, 286 - 256 = 30. Each call with the same size gives the same data.
std::vector<std::uint8_t> filler(std::size_t size) {
  std::vector<std::uint8_t> out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return out;
}

// Bytes past the listed ones are zero, here and in the nonce and associated data; all 24 bytes of
// the latter go into each seal and open, not just the five letters.
constexpr std::array<std::uint8_t, siv::key_size> bench_key = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr std::array<std::uint8_t, siv::nonce_size> bench_nonce = {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
constexpr std::array<std::uint8_t, 24> bench_aad = {'b', 'e', 'n', 'c', 'h'};

void BM_GcmSivSeal(benchmark::State& state) {
  const auto plaintext = filler(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto sealed = siv::seal(bench_key, bench_nonce, plaintext, bench_aad);
    benchmark::DoNotOptimize(sealed);
  }
  // Counts plaintext bytes only, leaving out the associated data and whatever sealing adds; the
  // open benchmark counts the same way, so the two rates compare directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_GcmSivSeal)->Arg(48)->Arg(4 << 10)->Arg(1 << 20);

void BM_GcmSivOpen(benchmark::State& state) {
  // Sealed once, outside the timed loop, with the key, nonce and associated data that open gets
  // below; a mismatch in one of them would time the rejection path instead.
  const auto sealed = siv::seal(bench_key, bench_nonce, filler(static_cast<std::size_t>(state.range(0))), bench_aad);
  // SkipWithError doesn't leave the function, so the return is what keeps an empty result from
  // being dereferenced.
  if (!sealed) {
    state.SkipWithError("seal failed");
    return;
  }
  for (auto _ : state) {
    auto opened = siv::open(bench_key, bench_nonce, *sealed, bench_aad);
    benchmark::DoNotOptimize(opened);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_GcmSivOpen)->Arg(48)->Arg(4 << 10)->Arg(1 << 20);

void BM_Blake3Hash(benchmark::State& state) {
  const auto input = filler(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto digest = b3::hash(input);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Blake3Hash)->Arg(1 << 10)->Arg(64 << 10)->Arg(16 << 20);

using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs b3sum once over the file; its hex digest, or nothing when it is missing.
std::optional<std::string> run_b3sum(const std::string& path) {
  const std::string command = "b3sum --num-threads 1 --no-names '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  // This catches only a failed pipe or fork. With b3sum missing the shell still starts and exits
  // non-zero, which the pclose check turns into nothing.
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) output += buffer.data();
  if (pclose(pipe) != 0) return std::nullopt;
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

// Best of a few runs, to keep start-up noise out of both figures.
void compare_with_b3sum() {
  constexpr std::size_t size = 16 << 20;
  constexpr int runs = 3;
  const auto input = filler(size);
  // A writable array, since mkstemp replaces the X's in place.
  char path[] = "/tmp/orbalen_bench_blake3_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return;
  // A short write skips the b3sum runs, leaving their digest empty, so only our own figure is
  // printed.
  const bool written = write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
  close(fd);

  double ours = 1e300;
  std::string our_digest;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    const auto digest = b3::hash(input);
    // Time is taken before the hex encoding, which stays out of the figure.
    ours = std::min(ours, milliseconds_since(start));
    our_digest = base::hex_encode(digest);
  }

  double theirs = 1e300;
  std::optional<std::string> their_digest;
  for (int i = 0; written && i < runs; ++i) {
    const auto start = Clock::now();
    their_digest = run_b3sum(path);
    // A failed run also clears the digest of an earlier good one, so the comparison is dropped.
    if (!their_digest) break;
    theirs = std::min(theirs, milliseconds_since(start));
  }
  unlink(path);

  if (!their_digest) {
    // 16 MiB over milliseconds, times 1000: 8 ms gives 2000 MiB/s.
    fmt::print("blake3 16 MiB: {:.2f} ms ({:.0f} MiB/s); b3sum not available, no comparison\n", ours, 16e3 / ours);
    return;
  }
  // A ratio below 1 means our hash took less time. Differing digests are only printed; the exit
  // code stays 0.
  fmt::print(
      "blake3 16 MiB: ours {:.2f} ms ({:.0f} MiB/s), b3sum --num-threads 1 {:.2f} ms ({:.0f} MiB/s, "
      "with process start and file read), ratio {:.2f}, digests {}\n",
      ours, 16e3 / ours, theirs, 16e3 / theirs, ours / theirs, *their_digest == our_digest ? "equal" : "DIFFER");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows, so a leftover argument ends the run before anything
  // is timed.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Outside the benchmark library, so its filter flags don't switch this off.
  compare_with_b3sum();
  return 0;
}
