// A vault for the benchmarks of core calls: items written as files with one
// manifest (faster than creating them one by one), and its session open in a
// core state of its own. A benchmark that includes this also includes
// "safecore/session/state.hpp" itself, so that it links the core.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/vault_fixture.hpp"
#include "safecore/session/state.hpp"
#include "safecore/session/unlock.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/time/now.hpp"

namespace bench {

class SessionVault {
 public:
  using MakePayload = std::function<vault_core::ItemPayload(std::size_t)>;

  SessionVault(std::string_view name, std::size_t count, const MakePayload& make)
      : dir_(std::filesystem::temp_directory_path() /
             ("orbalen-bench-" + std::string(name) + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir_);
    vault = std::make_unique<vault_core::manager::VaultManager>(
        std::move(*vault_core::manager::VaultManager::create(dir_, keys, std::string("Bench"))));
    ids = std::move(*fill_vault(*vault, keys, count, make, vault_core::time::now_ms()));
    open_session_as_unlock();
  }
  ~SessionVault() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  SessionVault(const SessionVault&) = delete;
  SessionVault& operator=(const SessionVault&) = delete;

  const std::filesystem::path& folder() const noexcept { return dir_; }

  // A new handle: nothing of this vault in memory yet, and none of the
  // upkeep an unlock runs, so every item file read is checked in full.
  void open_session() {
    (void)state.close_session("default");
    (void)state.insert_session("default", {std::move(*vault_core::manager::VaultManager::open(dir_)), keys.clone()});
  }
  // A new handle as an unlock opens it: the vault kept up first, so the
  // handle knows which files' checks passed and are unchanged since.
  void open_session_as_unlock() {
    (void)state.close_session("default");
    safecore::account_store::OpenedVault opened{"default", std::move(*vault_core::manager::VaultManager::open(dir_)),
                                                keys.clone()};
    (void)safecore::session::keep_up_vault(safecore::session::default_vault_upkeep(), opened);
    (void)state.insert_session("default", {std::move(opened.manager), std::move(opened.keys)});
  }

 private:
  std::filesystem::path dir_;

 public:
  crypto_core::VaultKeys keys = random_vault_keys();
  std::unique_ptr<vault_core::manager::VaultManager> vault;
  std::vector<base::Uuid> ids;
  safecore::session::CoreState state;
};

}  // namespace bench
