// Key rotation with a master-password change at the account's key-derivation
// cost, for one vault of 5,000 items that each carry two history copies,
// beside `cp -r` of the same data folder: the rotation copies the vault,
// re-encrypts and checks every record, so the copy is the least it costs.
#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/atomic_file.hpp"
#include "bench/vault_fixture.hpp"
#include "crypto_core/item.hpp"
#include "safecore/api/rekey/rotation.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/lifecycle/shutdown.hpp"
#include "safecore/session/state.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/time/now.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vault_core;

constexpr std::size_t vault_items = 5000;
constexpr std::size_t history_copies = 2;
constexpr std::string_view bench_password = "correct horse battery staple";
constexpr std::string_view next_password = "a rotated password for the bench";

fs::path scratch(std::string_view name) {
  return fs::temp_directory_path() / fmt::format("orbalen-bench-rotation-{}-{}", ::getpid(), name);
}

// The guard holds the signing key's lock, so it lives for one signature only.
VaultResult<manager::Signature> sign(const manager::VaultManager& vault, const crypto_core::VaultKeys& keys,
                                     std::string_view bytes) {
  auto guard = vault.signing_key(keys);
  if (!guard) return std::unexpected(guard.error());
  return guard->sign(as_bytes(bytes));
}

// Each item at version 3 with its two earlier versions as numbered history
// copies, written file by file (item operations would reseal the manifest
// after every item).
VaultResult<void> fill(const manager::VaultManager& vault, const crypto_core::VaultKeys& keys) {
  auto manifest = vault.load_manifest(keys);
  if (!manifest) return std::unexpected(manifest.error());
  const std::int64_t now = time::now_ms();
  for (std::size_t i = 0; i < vault_items; ++i) {
    ItemRecord record;
    record.id = *base::generate_uuid_v7();
    record.vault_id = base::Uuid{keys.vault_id};
    record.created_at = record.updated_at = now;
    for (std::size_t revision = 0; revision <= history_copies; ++revision) {
      ItemPayload payload = bench::sample_login(i * 10 + revision, true);
      const base::SecretString text = payload.serialize();
      record.version = static_cast<std::uint32_t>(revision + 1);
      auto blob = crypto_core::seal_item(text.as_bytes(), record.id.bytes, keys);
      if (!blob) return std::unexpected(VaultError::crypto(blob.error()));
      record.encrypted_blob = std::move(*blob);
      if (revision < history_copies) {
        const std::string bytes = record.serialize();
        auto signature = sign(vault, keys, bytes);
        if (!signature) return std::unexpected(signature.error());
        if (auto written =
                vault.history().write_history_version(record.id, record.version, as_bytes(bytes), *signature);
            !written)
          return written;
        continue;
      }
      if (auto written = vault.write_item_signed(keys, record); !written) return written;
      manifest->items.push_back(ItemMetadata::from_record(record, payload));
    }
  }
  return vault.write_manifest(keys, *manifest);
}

// The account and its vault, made once at the account's own cost and kept
// locked; every run works on a fresh copy of its data folder.
struct TemplateData {
  fs::path base = scratch("template");
  fs::path data = base / "orbalen";
  bool ready = false;

  TemplateData() {
    fs::remove_all(base);
    use(base);
    safecore::session::CoreState state;
    if (!safecore::api::vault::create_vault(state, base::SecretString(bench_password), std::string("default"))) return;
    auto filled = state.with_session("default", [](safecore::session::Session& s) { return fill(s.manager, s.keys); });
    ready = filled && safecore::api::vault::lock_vault(state);
  }
  ~TemplateData() {
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }
  static void use(const fs::path& base) { ::setenv("ORBALEN_DATA_DIR", base.c_str(), 1); }
};

TemplateData& template_data() {
  static TemplateData made;
  return made;
}

void BM_CopyDataFolder(benchmark::State& state) {
  auto& made = template_data();
  if (!made.ready) {
    state.SkipWithError("setting up the account failed");
    return;
  }
  const fs::path copy = scratch("copy");
  for (auto _ : state) {
    bench::copy_folder(made.data, copy);
    state.PauseTiming();
    fs::remove_all(copy);
    state.ResumeTiming();
  }
  state.counters["files"] = static_cast<double>(std::distance(fs::recursive_directory_iterator(made.data), {}));
}
BENCHMARK(BM_CopyDataFolder)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_RotateKeys(benchmark::State& state) {
  auto& made = template_data();
  if (!made.ready) {
    state.SkipWithError("setting up the account failed");
    return;
  }
  const fs::path base = scratch("rotate");
  fs::create_directories(base);
  TemplateData::use(base);
  safecore::api::rekey::RotateKeysResult result;
  // Each run starts from a `cp -r` of the data folder: that copy, timed, is
  // the yardstick printed beside the rotation (cp_ms; goal_ms is three times it).
  double copy_ms = 1e9;
  for (auto _ : state) {
    state.PauseTiming();
    const auto copy_start = std::chrono::steady_clock::now();
    bench::copy_folder(made.data, base / "orbalen");
    copy_ms = std::min(
        copy_ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - copy_start).count());
    // A user's data is on the disk before a rotation: the copy's own
    // writeback is not the rotation's to pay.
    (void)base::sync_file_system(base);
    safecore::session::CoreState core;
    state.ResumeTiming();
    auto rotated = safecore::api::rekey::change_master_password_and_rotate_keys(
        core, base::SecretString(bench_password), base::SecretString(next_password));
    if (!rotated) {
      state.SkipWithError(rotated.error().describe().c_str());
      break;
    }
    result = *rotated;
    state.PauseTiming();
    (void)safecore::api::vault::lock_vault(core);
    state.ResumeTiming();
  }
  state.counters["records"] = static_cast<double>(result.rewrapped_items);
  state.counters["cp_ms"] = copy_ms;
  state.counters["goal_ms"] = 3 * copy_ms;
  fs::remove_all(base);
}
BENCHMARK(BM_RotateKeys)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

// As BENCHMARK_MAIN, and the core's threads end before exit() does, as in
// the desktop program.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  safecore::lifecycle::shut_down_core();
  return 0;
}
