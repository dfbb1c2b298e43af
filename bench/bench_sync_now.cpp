// sync_now of a vault with nothing to do, at 1,000 and 10,000 items, beside
// the engine's own no-change round of the same vault and store. What
// sync_now adds (the keyset checks before and after the round, the AI
// access log merge, the health record) must not grow with the item count:
// compare the two rows' difference at both sizes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/vault_fixture.hpp"
#include "crypto_core/account.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/api/sync/configure.hpp"
#include "safecore/api/sync/provider_state.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/lifecycle/shutdown.hpp"
#include "safecore/session/manifest_ciphers.hpp"
#include "safecore/session/state.hpp"
#include "sync_core/engine/hash_cache.hpp"
#include "sync_core/engine/round.hpp"
#include "sync_core/local_folder_store.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/records/vault_doc.hpp"
#include "vault_core/time/now.hpp"

namespace {

namespace fs = std::filesystem;

constexpr crypto_core::KdfCost bench_kdf{19456, 2, 1};

// A data folder with an account and its vault "default" of `count` items,
// set up to sync to a local folder and synced once.
class SyncedVault {
 public:
  explicit SyncedVault(std::size_t count)
      : root_(fs::temp_directory_path() / ("orbalen-bench-sync-now-" + std::to_string(count))) {
    fs::remove_all(root_);
    ::setenv("ORBALEN_DATA_DIR", root_.c_str(), 1);
    auto account = crypto_core::account::create_account("bench password", bench_kdf);
    auto material = crypto_core::account::create_vault_keys(account->unlocked);
    account->account.vaults.push_back(material->entry);
    (void)safecore::account_store::save_account(data(), account->account);
    auto manager = vault_core::manager::VaultManager::create(vault(), material->keys, std::string("Bench"));
    (void)safecore::account_store::save_key_slot(vault(), material->slot);
    (void)bench::fill_vault(
        *manager, material->keys, count, [](std::size_t i) { return bench::sample_login(i, false); },
        vault_core::time::now_ms());
    (void)state.insert_session(
        "default", {std::move(*vault_core::manager::VaultManager::open(vault())), std::move(material->keys)});
    (void)safecore::api::sync::configure_local_folder(state, remote().string(), {});
    (void)safecore::api::sync::sync_now_with_decisions(state, std::nullopt, {});
  }
  ~SyncedVault() {
    std::error_code error;
    fs::remove_all(root_, error);
  }

  fs::path data() const { return root_ / "orbalen"; }
  fs::path vault() const { return data() / "default"; }
  fs::path remote() const { return root_ / "remote"; }

  safecore::session::CoreState state;

 private:
  fs::path root_;
};

SyncedVault& synced_vault(std::size_t count) {
  static std::map<std::size_t, std::unique_ptr<SyncedVault>> vaults;
  auto& vault = vaults[count];
  if (!vault) vault = std::make_unique<SyncedVault>(count);
  ::setenv("ORBALEN_DATA_DIR", (vault->data().parent_path()).c_str(), 1);
  return *vault;
}

void BM_SyncNowNothingToDo(benchmark::State& state) {
  auto& vault = synced_vault(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto log = safecore::api::sync::sync_now_with_decisions(vault.state, std::nullopt, {});
    if (!log || !log->no_changes) state.SkipWithError("the round was not empty");
  }
}
BENCHMARK(BM_SyncNowNothingToDo)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

// The yardstick: the engine's round alone, with its own warm hash cache.
void BM_EngineRoundNothingToDo(benchmark::State& state) {
  auto& vault = synced_vault(static_cast<std::size_t>(state.range(0)));
  const sync_core::LocalFolderStore store(vault.remote());
  safecore::session::SessionManifestCipher sealer(vault.state, "default");
  sync_core::engine::FileHashCache cache;
  const auto device = safecore::api::sync::vault_device_id(vault.vault()).value();
  const auto uuid = vault_core::load_vault_doc(vault.vault()).value().vault_id;
  sync_core::engine::SyncContext context{vault.vault(),        store, sealer, device, uuid, false,
                                         base::system_clock(), &cache};
  (void)sync_core::engine::sync_vault(context);  // fills the cache, as sync_now's first round did
  for (auto _ : state) {
    auto report = sync_core::engine::sync_vault(context);
    if (!report || report->items_uploaded + report->items_downloaded != 0)
      state.SkipWithError("the round was not empty");
  }
}
BENCHMARK(BM_EngineRoundNothingToDo)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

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
