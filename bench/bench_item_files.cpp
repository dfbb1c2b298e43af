// The item files of a vault of 10,000 small logins: reading and decrypting
// every item (as the security scan, the export and sync do) through a fresh
// handle, whose first read of each file checks its signature in full (with
// the Ed25519 checks of the same files alone beside it, verify_us), and
// again through the same handle, as every read after the unlock's warming
// has read the vault (with its steps: stat_us for the identities of both
// files, open_us for unwrapping and opening the payload, parse_us). Each is
// beside raw XChaCha20-Poly1305 opening of the same payloads in the same
// run (raw_us), with the ratio and its goal of at most 10, in wall time and
// in this thread's processor time (cpu_ratio: the machine's other load left
// out). Then the same two reads through read_items, the bulk read of the
// scan, the exports and sync, on every core the process may use (cpu_us:
// all its threads' processor time an item). Last, the disk use of the
// vault folder (allocated blocks and bytes) by kind of file.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/cores.hpp"
#include "base/file_identity.hpp"
#include "bench/vault_fixture.hpp"
#include "crypto_core/item.hpp"
#include "crypto_core/random.hpp"
#include "crypto_core/signing.hpp"
#include "crypto_core/xchacha.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/store/paths.hpp"
#include "vault_core/time/now.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vault_core;
using manager::VaultManager;

constexpr std::size_t item_count = 10'000;
constexpr double goal_ratio = 10;

// Wall and this thread's processor time, in microseconds.
struct Spent {
  double wall = 0, cpu = 0;
  Spent& operator+=(const Spent& other) {
    wall += other.wall;
    cpu += other.cpu;
    return *this;
  }
};

double thread_cpu_us() {
  struct timespec now {};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Time an item of `count` items spent in `work`.
template <class Work>
Spent per_item(std::size_t count, Work&& work) {
  const auto wall = std::chrono::steady_clock::now();
  const double cpu = thread_cpu_us();
  work();
  const double n = static_cast<double>(count);
  return Spent{std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - wall).count() / n,
               (thread_cpu_us() - cpu) / n};
}

struct BenchVault {
  fs::path dir = fs::temp_directory_path() / ("orbalen-bench-item-files-" + std::to_string(::getpid()));
  crypto_core::VaultKeys keys = bench::random_vault_keys();
  std::vector<base::Uuid> ids;

  BenchVault() {
    fs::remove_all(dir);
    auto vault = std::move(*VaultManager::create(dir, keys, std::string("Bench")));
    ids = *bench::fill_vault(
        vault, keys, item_count, [](std::size_t i) { return bench::sample_login(i, false); }, time::now_ms());
  }
  ~BenchVault() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

BenchVault& bench_vault() {
  static BenchVault vault;
  return vault;
}

// The same payloads sealed under one key with raw XChaCha20-Poly1305.
struct RawSeals {
  base::SecretKey32 key = *crypto_core::random_key32();
  std::vector<crypto_core::XChaChaNonce> nonces;
  std::vector<std::vector<std::uint8_t>> sealed;

  explicit RawSeals(BenchVault& v) {
    auto vault = std::move(*VaultManager::open(v.dir));
    for (const auto& id : v.ids) {
      const base::SecretString text = vault.get_item(v.keys, id)->serialize();
      nonces.push_back(*crypto_core::random_array<24>());
      sealed.push_back(*crypto_core::xchacha_seal(key, nonces.back(), text.as_bytes(), {}));
    }
  }

  Spent open_all() const {
    return per_item(sealed.size(), [&] {
      for (std::size_t i = 0; i < sealed.size(); ++i)
        benchmark::DoNotOptimize(crypto_core::xchacha_open(key, nonces[i], sealed[i], {}));
    });
  }
};

RawSeals& raw_seals() {
  static RawSeals seals(bench_vault());
  return seals;
}

// The files' bytes and signatures in memory, to time their Ed25519 checks alone.
struct SignedFiles {
  crypto_core::VerifyingKey key;
  std::vector<Bytes> files;
  std::vector<crypto_core::Ed25519Signature> signatures;

  explicit SignedFiles(BenchVault& v) : key(**VaultManager::open(v.dir)->vault_verifying_key(v.keys)) {
    for (const auto& id : v.ids) {
      files.push_back(*read_file(item_path(v.dir, id)));
      signatures.push_back(**read_signature_file(item_sig_path(v.dir, id)));
    }
  }
  Spent verify_all() const {
    return per_item(files.size(), [&] {
      for (std::size_t i = 0; i < files.size(); ++i)
        if (!crypto_core::verify_signature(key, files[i], signatures[i])) std::abort();
    });
  }
};

SignedFiles& signed_files() {
  static SignedFiles files(bench_vault());
  return files;
}

Spent decrypt_all(const VaultManager& vault, const BenchVault& v) {
  return per_item(v.ids.size(), [&] {
    for (const auto& id : v.ids)
      if (!vault.get_item(v.keys, id)) std::abort();
  });
}

void report(benchmark::State& s, const Spent& ours, const Spent& raw) {
  const double iterations = static_cast<double>(s.iterations());
  s.counters["items"] = static_cast<double>(item_count);
  s.counters["us_per_item"] = ours.wall / iterations;
  s.counters["raw_us"] = raw.wall / iterations;
  s.counters["ratio"] = ours.wall / raw.wall;
  s.counters["cpu_ratio"] = ours.cpu / raw.cpu;
  s.counters["goal_ratio"] = goal_ratio;
}

// A fresh handle each time: every signature is checked in full.
void BM_DecryptEveryItemFirstRead(benchmark::State& s) {
  auto& v = bench_vault();
  const auto& raw = raw_seals();
  const auto& checks = signed_files();
  Spent ours, yardstick, verify;
  for (auto _ : s) {
    auto vault = std::move(*VaultManager::open(v.dir));
    ours += decrypt_all(vault, v);
    yardstick += raw.open_all();
    verify += checks.verify_all();
  }
  report(s, ours, yardstick);
  s.counters["verify_us"] = verify.wall / static_cast<double>(s.iterations());
}

// Where a read through a handle that knows the files goes: the look at
// both files' identities, opening the sealed payload, parsing it.
struct Steps {
  Spent stat, open, parse;
};

Steps time_steps(const VaultManager& vault, const BenchVault& v) {
  std::vector<ItemRecord> records;
  for (const auto& id : v.ids) records.push_back(*vault.read_item_record(v.keys, id));
  std::vector<base::SecretBytes> plaintexts;
  Steps steps;
  steps.stat = per_item(v.ids.size(), [&] {
    for (const auto& id : v.ids) {
      benchmark::DoNotOptimize(base::file_identity(item_path(v.dir, id)));
      benchmark::DoNotOptimize(base::file_identity(item_sig_path(v.dir, id)));
    }
  });

  steps.open = per_item(records.size(), [&] {
    for (const auto& record : records)
      plaintexts.push_back(*crypto_core::open_item(record.encrypted_blob, record.id.bytes, v.keys));
  });
  steps.parse = per_item(plaintexts.size(), [&] {
    for (const auto& text : plaintexts)
      benchmark::DoNotOptimize(ItemPayload::deserialize(std::span<const std::uint8_t>(text.data(), text.size())));
  });
  return steps;
}

// The same handle again, as a rescan or a second export reads the vault.
void BM_DecryptEveryItemAgain(benchmark::State& s) {
  auto& v = bench_vault();
  const auto& raw = raw_seals();
  auto vault = std::move(*VaultManager::open(v.dir));
  (void)decrypt_all(vault, v);
  Spent ours, yardstick;
  for (auto _ : s) {
    ours += decrypt_all(vault, v);
    yardstick += raw.open_all();
  }
  report(s, ours, yardstick);
  const Steps steps = time_steps(vault, v);
  s.counters["stat_us"] = steps.stat.wall;
  s.counters["open_us"] = steps.open.wall;
  s.counters["parse_us"] = steps.parse.wall;
}

// Wall time and the whole process's processor time (every reading thread's).
double process_cpu_us() {
  struct timespec now {};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

Spent read_all_at_once(const VaultManager& vault, const BenchVault& v) {
  const auto wall = std::chrono::steady_clock::now();
  const double cpu = process_cpu_us();
  std::atomic<std::size_t> failed{0};
  vault.read_items(v.keys, v.ids, [&](std::size_t, VaultResult<ItemPayload> read) {
    if (!read) ++failed;
  });
  if (failed > 0) std::abort();
  const double n = static_cast<double>(v.ids.size());
  return Spent{std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - wall).count() / n,
               (process_cpu_us() - cpu) / n};
}

// The bulk read (the scan's, the exports' and sync's) on the cores the
// process may use: wall time an item beside the raw cipher on one thread,
// and the processor time of all reading threads an item (cpu_us).
void report_bulk(benchmark::State& s, const Spent& ours, const Spent& raw) {
  const double iterations = static_cast<double>(s.iterations());
  s.counters["items"] = static_cast<double>(item_count);
  s.counters["threads"] = static_cast<double>(std::min(base::usable_cores(), item_count / 32));
  s.counters["us_per_item"] = ours.wall / iterations;
  s.counters["cpu_us"] = ours.cpu / iterations;
  s.counters["raw_us"] = raw.wall / iterations;
  s.counters["ratio"] = ours.wall / raw.wall;
  s.counters["goal_ratio"] = goal_ratio;
}

void BM_ReadItemsFirstRead(benchmark::State& s) {
  auto& v = bench_vault();
  const auto& raw = raw_seals();
  Spent ours, yardstick;
  for (auto _ : s) {
    auto vault = std::move(*VaultManager::open(v.dir));
    ours += read_all_at_once(vault, v);
    yardstick += raw.open_all();
  }
  report_bulk(s, ours, yardstick);
}

void BM_ReadItemsAgain(benchmark::State& s) {
  auto& v = bench_vault();
  const auto& raw = raw_seals();
  auto vault = std::move(*VaultManager::open(v.dir));
  (void)read_all_at_once(vault, v);
  Spent ours, yardstick;
  for (auto _ : s) {
    ours += read_all_at_once(vault, v);
    yardstick += raw.open_all();
  }
  report_bulk(s, ours, yardstick);
}

struct Use {
  double files = 0, bytes = 0, allocated = 0;
  void add(const struct stat& st) {
    files += 1;
    bytes += static_cast<double>(st.st_size);
    allocated += static_cast<double>(st.st_blocks) * 512;
  }
};

// Not a timing: what the folder holds, in MB (10^6 bytes) of allocated
// blocks and of file bytes, and the average item file.
void BM_DiskUse(benchmark::State& s) {
  auto& v = bench_vault();
  Use all, items, signatures, manifest;
  for (auto _ : s) {
    all = items = signatures = manifest = Use{};
    for (const auto& entry : fs::recursive_directory_iterator(v.dir)) {
      struct stat st {};
      if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      all.add(st);
      const auto name = entry.path().filename().string();
      if (entry.path().extension() == ".item") items.add(st);
      if (entry.path().extension() == ".sig") signatures.add(st);
      if (name == "manifest.enc") manifest.add(st);
    }
  }
  s.counters["items"] = static_cast<double>(item_count);
  s.counters["disk_mb"] = all.allocated / 1e6;
  s.counters["bytes_mb"] = all.bytes / 1e6;
  s.counters["item_files_disk_mb"] = items.allocated / 1e6;
  s.counters["sig_files_disk_mb"] = signatures.allocated / 1e6;
  s.counters["manifest_mb"] = manifest.bytes / 1e6;
  s.counters["item_file_bytes"] = items.files > 0 ? items.bytes / items.files : 0;
}

BENCHMARK(BM_DecryptEveryItemFirstRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecryptEveryItemAgain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadItemsFirstRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadItemsAgain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DiskUse)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
