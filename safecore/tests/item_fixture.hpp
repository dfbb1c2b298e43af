// Vaults with items for the item-operation tests: a core state with open
// sessions, a second handle on each vault (with a copy of its keys) to
// arrange the manifest, and builders for item input records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "generated/safecore/api/vault/records.hpp"
#include "safecore/core_result.hpp"
#include "safecore/session/state.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/result_support.hpp"
#include "safecore/tests/session_test_support.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace safecore::test {

namespace dto = ::safecore::api::vault;

// ---- Input builders

dto::ItemInput input_of(std::string title, dto::ItemBodyDto body);
dto::ItemBodyDto login_body(std::vector<std::pair<std::string, dto::UrlMatchModeDto>> urls,
                            std::string username = "user", std::string password = "pw");
dto::ItemBodyDto login_at(std::string url, dto::UrlMatchModeDto mode = dto::UrlMatchModeDto::base_domain);
dto::ItemBodyDto note_body(std::string content = "note");
dto::CustomFieldDto field(std::string label, std::string value, std::string type, std::uint32_t order = 0);
// One input of every kind but login, keyed by kind name.
std::vector<dto::ItemInput> one_input_of_each_kind();

// ---- Results

template <class T>
T value_of(CoreResult<T> result) {
  if (!result) {
    ADD_FAILURE() << "unexpected failure: " << result.error().describe();
    throw std::runtime_error("unexpected failure");
  }
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

std::vector<std::string> ids_of(const std::vector<dto::ItemSummary>& summaries);

// ---- Vaults

// The vaults, their sessions and handles, without the test harness (the
// standard vault is built once in one of these and copied for each test).
class ItemVaultsBase {
 public:
  struct Handle {
    vault_core::manager::VaultManager manager;
    crypto_core::VaultKeys keys;
  };

  // A vault folder under the data directory with its session open.
  void open_vault(const std::string& vault_id);
  // The folder stays; only the session goes.
  void lock_vault(const std::string& vault_id);
  Handle& handle(const std::string& vault_id = "default");
  std::filesystem::path folder(const std::string& vault_id = "default") const { return data_root() / vault_id; }
  // ORBALEN_DATA_DIR points at `dir`, so the data directory is dir/"orbalen".
  std::filesystem::path data_root() const { return dir / "orbalen"; }

  // Creates through the core operation; the new item's id.
  std::string create(dto::ItemInput input, const std::string& vault_id = "default");
  dto::ItemSummary summary(const std::string& item_id, const std::string& vault_id = "default");
  std::uint32_t version(const std::string& item_id, const std::string& vault_id = "default");
  vault_core::ItemPayload stored_payload(const std::string& item_id, const std::string& vault_id = "default");

  // Rewrites manifest fields of one entry, so listings see chosen times.
  template <class Change>
  void patch_entry(const std::string& item_id, Change&& change, const std::string& vault_id = "default");
  void set_updated_at(const std::string& item_id, std::int64_t at, const std::string& vault_id = "default");

  // Replaces the item's file with bytes that are no item record.
  void damage_item_file(const std::string& item_id, const std::string& vault_id = "default");
  // A copy of the item's current file as conflict copy `number`.
  void keep_conflict_copy(const std::string& item_id, std::uint32_t number, const std::string& vault_id = "default");

  // The standard vault "default": one item of every kind, archived, trashed
  // and damaged ones, mixed-case tags, history, a conflict copy and URL
  // custom fields, with chosen change times. `ids` names them. Built once
  // per process and copied in.
  void build_standard_vault();
  void fill_standard_vault();

  TempDir dir;
  TestAccount account = shared_account();
  FakeClock clock;
  session::CoreState state{clock};
  std::map<std::string, Handle> handles;
  std::map<std::string, std::string> ids;  // by item title in the standard vault
};

class ItemVaults : public ::testing::Test, public ItemVaultsBase {
 protected:
  ScopedEnv data_dir_env{"ORBALEN_DATA_DIR", dir.path().c_str()};
};

template <class Change>
void ItemVaultsBase::patch_entry(const std::string& item_id, Change&& change, const std::string& vault_id) {
  auto& h = handle(vault_id);
  auto manifest = h.manager.load_manifest(h.keys);
  ASSERT_TRUE(manifest);
  auto id = base::parse_uuid(item_id);
  ASSERT_TRUE(id);
  auto* entry = manifest->find(*id);
  ASSERT_NE(entry, nullptr);
  change(*entry);
  ASSERT_TRUE(h.manager.write_manifest(h.keys, *manifest));
}

// Standard change times: T0 plus whole seconds.
inline constexpr std::int64_t t0 = 1'700'000'000'000;

}  // namespace safecore::test
