/*
 * Simulates separate devices for sync tests, each with its own data directory, clock and session
 * state. A device either starts with a new vault or copies another device's data without its sync
 * state, so that two devices hold the same vault and keys but sync independently. Items are
 * created, edited and read through the open session of the "default" vault, so these calls need it
 * unlocked. A copy of that vault's keys is kept outside the session, which lets a test lock the
 * device and unlock it again without a password.
 */
#include "safecore/tests/sync_device_support.hpp"

#include <cstdlib>
#include <system_error>

#include "safecore/account_store/files.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/session/lock.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/records/vault_doc.hpp"
#include "vault_core/types/login_bodies.hpp"

namespace sync_device_support {

namespace fs = std::filesystem;

Device::Device(safecore::test::TestAccount& account) {
  state_ = std::make_unique<safecore::session::CoreState>(clock_);
  state_->set_store_retry_first_pause(safecore::test::store_retry_pause);
  auto made = safecore::test::add_vault(data(), "default", account);
  EXPECT_TRUE(safecore::account_store::save_account(data(), account.key_set));
  // Cloned before the move below, because the session takes the original keys. unlock_default()
  // and the copying constructor depend on this copy.
  keys_ = made.keys.clone();
  open_session("default", std::move(made.keys));
}

Device::Device(const Device& other, safecore::test::TestAccount&) {
  state_ = std::make_unique<safecore::session::CoreState>(clock_);
  state_->set_store_retry_first_pause(safecore::test::store_retry_pause);
  // Everything is copied first and the sync state removed afterwards, before the session opens.
  // Files at the top level, such as the account data, stay as they are.
  fs::copy(other.data(), data(), fs::copy_options::recursive);
  for (const auto& entry : fs::directory_iterator(data())) {
    if (!entry.is_directory()) continue;
    for (const auto& file : fs::directory_iterator(entry.path())) {
      const std::string name = file.path().filename().string();
      // These entries belong to one device's sync history. If they were kept, the copy would pass
      // for the device it came from, with the same device id and the same record of past syncs.
      if (name == "device_id" || name.starts_with("sync.") || name == "sync-base" || name == "conflicts")
        fs::remove_all(file.path());
    }
  }
  keys_ = other.keys_.clone();
  open_session("default", other.keys_.clone());
}

// A destructor has no way to report a failed lock, so the result is dropped on purpose.
Device::~Device() { (void)safecore::session::lock_all(*state_); }

// Needs no keys, so it also works while the device is locked.
base::Uuid Device::vault_uuid() const { return vault_core::load_vault_doc(vault()).value().vault_id; }

// The variable belongs to the whole process, so the device that called this last is the one in
// effect. Call it again whenever a test switches devices.
void Device::use() const { ::setenv("ORBALEN_DATA_DIR", dir_.path().c_str(), 1); }

void Device::open_session(std::string_view id, crypto_core::VaultKeys keys) {
  auto manager = vault_core::manager::VaultManager::open(vault(id), clock_);
  // A failed ASSERT returns from this helper only. The caller carries on without a session, and
  // its later calls fail too.
  ASSERT_TRUE(manager);
  ASSERT_TRUE(state_->insert_session(std::string(id), {std::move(*manager), std::move(keys)}));
}

void Device::add_vault(std::string_view id, safecore::test::TestAccount& account) {
  // Loaded from disk again so that the new entry is added to the vaults already listed there.
  auto stored = safecore::account_store::load_account(data());
  ASSERT_TRUE(stored);
  auto made = safecore::test::add_vault(data(), id, account);
  stored->vaults.push_back(made.entry);
  ASSERT_TRUE(safecore::account_store::save_account(data(), *stored));
  open_session(id, std::move(made.keys));
}

void Device::lock() { ASSERT_TRUE(safecore::session::lock_all(*state_)); }

// Clones again, so locking and unlocking can be repeated. Vaults added by add_vault() are not
// reopened, as their keys were moved into the session.
void Device::unlock_default() { open_session("default", keys_.clone()); }

std::string Device::create(std::string title, std::string username, std::string password) {
  // Moves this device's clock on first, so each create or edit happens at a later time than the
  // one before.
  clock_.advance(std::chrono::seconds(1));
  auto created = state().with_session("default", [&](safecore::session::Session& s) {
    return s.manager.edits().create_item(s.keys, login(title, username, password));
  });
  EXPECT_TRUE(created) << (created ? "" : created.error().describe());
  // After a failure the id is an empty string, and the failure itself is already recorded above.
  return created ? created->id.to_string() : std::string();
}

void Device::edit(const std::string& id, const std::function<void(vault_core::ItemPayload&)>& change) {
  clock_.advance(std::chrono::seconds(1));
  const auto uuid = base::parse_uuid(id).value();
  auto edited = state().with_session("default", [&](safecore::session::Session& s) -> safecore::CoreResult<void> {
    auto payload = s.manager.get_item(s.keys, uuid);
    if (!payload) return std::unexpected(safecore::FfiError::from_core_error(payload.error()));
    // The payload does not carry the item's version, so it is looked up in a listing of
    // everything. update_item() takes that version along with the changed payload.
    auto listed = s.manager.listing().list_items(s.keys, vault_core::manager::ItemListFilter::everything());
    if (!listed) return std::unexpected(safecore::FfiError::from_core_error(listed.error()));
    std::uint32_t version = 1;
    for (const auto& entry : *listed)
      if (entry.id == uuid) version = entry.version;
    change(*payload);
    auto updated = s.manager.edits().update_item(s.keys, uuid, std::move(*payload), version);
    if (!updated) return std::unexpected(safecore::FfiError::from_core_error(updated.error()));
    return {};
  });
  EXPECT_TRUE(edited) << (edited ? "" : edited.error().describe());
}

vault_core::ItemPayload Device::item(const std::string& id) {
  const auto uuid = base::parse_uuid(id).value();
  auto payload =
      state().with_session("default", [&](safecore::session::Session& s) { return s.manager.get_item(s.keys, uuid); });
  EXPECT_TRUE(payload) << (payload ? "" : payload.error().describe());
  // On failure the test is marked failed and an empty payload returned, so the caller can still
  // read its fields.
  return payload ? std::move(*payload) : vault_core::ItemPayload{};
}

// Counts live and archived items only. A failed listing also gives 0.
std::size_t Device::item_count() {
  auto listed = state().with_session("default", [&](safecore::session::Session& s) {
    return s.manager.listing().list_items(s.keys, vault_core::manager::ItemListFilter::live_and_archived());
  });
  return listed ? listed->size() : 0;
}

vault_core::ItemPayload login(std::string title, std::string username, std::string password) {
  vault_core::LoginBody body;
  body.username = base::SecretString(username);
  body.password = base::SecretString(password);
  vault_core::ItemPayload payload;
  payload.title = title;
  payload.body = std::move(body);
  return payload;
}

// Gives an empty string for a body that is not a login and for a login without a username, so the
// result cannot tell these apart from an empty username.
std::string username_of(const vault_core::ItemPayload& payload) {
  const auto* body = std::get_if<vault_core::LoginBody>(&payload.body.value);
  return body && body->username ? std::string(body->username->view()) : std::string();
}

std::string password_of(const vault_core::ItemPayload& payload) {
  const auto* body = std::get_if<vault_core::LoginBody>(&payload.body.value);
  return body && body->password ? std::string(body->password->view()) : std::string();
}

}  // namespace sync_device_support
