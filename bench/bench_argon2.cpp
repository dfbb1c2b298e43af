// Argon2id at the parameters accounts and backups write (131072 KiB, 3
// passes, 4 lanes), set beside Debian's argon2 command on the same input.
#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/encoding.hpp"
#include "crypto_core/kdf.hpp"

namespace {

constexpr std::string_view bench_password = "correct horse battery staple";
// The argon2 command takes its salt as text: 32 ASCII bytes serve as ours.
constexpr std::string_view bench_salt = "orbalen-bench-salt-0123456789abc";
static_assert(bench_salt.size() == 32);

crypto_core::KdfParams account_params() {
  crypto_core::KdfParams params;
  params.memory_kib = crypto_core::account_kdf_cost.memory_kib;
  params.time_cost = crypto_core::account_kdf_cost.time_cost;
  params.parallelism = crypto_core::account_kdf_cost.parallelism;
  std::copy(bench_salt.begin(), bench_salt.end(), params.salt.begin());
  return params;
}

void BM_Argon2idAccountParameters(benchmark::State& state) {
  const auto params = account_params();
  for (auto _ : state) {
    auto key = crypto_core::derive_password_key(bench_password, params);
    if (!key) {
      state.SkipWithError("derivation failed");
      return;
    }
    benchmark::DoNotOptimize(key->data());
  }
}
BENCHMARK(BM_Argon2idAccountParameters)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One run of the argon2 command (-m 17 is 2^17 KiB); its hex output, or nothing.
std::optional<std::string> run_argon2_command() {
  const std::string command =
      fmt::format("printf %s '{}' | argon2 {} -id -m 17 -t 3 -p 4 -l 32 -r 2>/dev/null", bench_password, bench_salt);
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) output += buffer.data();
  if (pclose(pipe) != 0) return std::nullopt;
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

// Best of a few runs of each, to keep start-up noise out of both figures.
void compare_with_argon2_command() {
  constexpr int runs = 3;
  const auto params = account_params();
  double ours = 1e300;
  std::string our_hex;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    auto key = crypto_core::derive_password_key(bench_password, params);
    ours = std::min(ours, milliseconds_since(start));
    if (!key) {
      fmt::print("argon2id 131072 KiB, t=3, p=4: derivation failed: {}\n", key.error().describe());
      return;
    }
    our_hex = base::hex_encode(key->bytes());
  }
  double theirs = 1e300;
  std::optional<std::string> their_hex;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    their_hex = run_argon2_command();
    if (!their_hex) break;
    theirs = std::min(theirs, milliseconds_since(start));
  }
  if (!their_hex) {
    fmt::print("argon2id 131072 KiB, t=3, p=4: ours {:.1f} ms; argon2 command not available, no comparison\n", ours);
    return;
  }
  fmt::print(
      "argon2id 131072 KiB, t=3, p=4: ours {:.1f} ms, argon2 command {:.1f} ms (with process start), "
      "ratio {:.2f}, keys {}\n",
      ours, theirs, ours / theirs, *their_hex == our_hex ? "equal" : "DIFFER");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  compare_with_argon2_command();
  return 0;
}
