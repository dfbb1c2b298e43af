// Creating a vault at a vault id, and the account with it when there is none.
#include <fmt/format.h>

#include <system_error>
#include <utility>

#include "base/io_error.hpp"
#include "base/log.hpp"
#include "base/uuid.hpp"
#include "crypto_core/account.hpp"
#include "generated/safecore/api/vault/functions.hpp"
#include "safecore/account_store/account_lock.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/ai_inbox/inbox.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/lifecycle/path_text.hpp"
#include "safecore/session/unlock.hpp"
#include "safecore/vaults/meta.hpp"
#include "safecore/vaults/names.hpp"
#include "vault_core/records/vault_doc.hpp"
#include "vault_core/time/now.hpp"
#include "vault_core/types/text.hpp"

namespace safecore::api::vault {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view default_display_name = "默认保险库";

bool entry_exists(const fs::path& path) {
  std::error_code error;
  (void)fs::symlink_status(path, error);
  return !error;
}

CoreResult<std::string> chosen_vault_id(CoreState& state, std::optional<std::string> vault_id) {
  if (vault_id) return std::move(*vault_id);
  auto current = state.current_vault_id();
  if (!current) return std::unexpected(std::move(current.error()));
  return std::move(*current);
}

// Blank or with a slash: the creation's own text. Then the id rule of every
// vault id, so that no id names a folder set aside or reaches outside.
std::expected<void, FfiError> check_vault_id(std::string_view id) {
  if (vault_core::is_blank(id) || id.find_first_of("/\\") != std::string_view::npos)
    return std::unexpected(FfiError::InvalidInput{"vault_name must be non-empty and contain no slashes"});
  return safecore::vaults::validate_vault_id(id);
}

// A whole vault of this account at the folder. Any read failure: no.
bool complete_vault_of_account(const fs::path& data_dir, const fs::path& folder) {
  auto slot = account_store::load_key_slot(folder);
  if (!slot) return false;
  auto account = account_store::load_account(data_dir);
  if (!account || account->account_id != slot->account_id) return false;
  auto doc = vault_core::load_vault_doc(folder);
  return doc && doc->vault_id.bytes == slot->vault_id;
}

// What an interrupted creation left at the folder moves aside, out of the
// live vaults.
std::expected<void, FfiError> set_aside_leftovers(const fs::path& data_dir, const fs::path& folder,
                                                  std::string_view vault_id) {
  if (!entry_exists(folder / "vault.json") && !entry_exists(folder / account_store::key_slot_file_name)) return {};
  const fs::path aside = data_dir / fmt::format("{}.stale.{}", vault_id, vault_core::time::now_ms());
  std::error_code error;
  fs::rename(folder, aside, error);
  if (error)
    return std::unexpected(FfiError::from_io_error(
        base::IoError::from_error_code(error, fmt::format("rename {} to {}", folder.string(), aside.string()))));
  return {};
}

// A new account, written only while no account file exists: a creation
// racing another never replaces the account it wrote (and with it the only
// wrap of that account's vault keys). Nothing when one appeared meanwhile.
CoreResult<std::optional<crypto_core::UnlockedAccount>> create_account_file(const fs::path& data_dir,
                                                                            std::string_view password,
                                                                            const crypto_core::KdfCost& cost) {
  auto created = crypto_core::account::create_account(password, cost);
  if (!created) return std::unexpected(FfiError::from_crypto_error(created.error()));
  created->account.created_at = vault_core::time::now_ms();
  auto lock = account_store::AccountFileLock::acquire(data_dir);
  if (!lock) return std::unexpected(std::move(lock.error()));
  if (entry_exists(data_dir / account_store::account_file_name)) return std::optional<crypto_core::UnlockedAccount>();
  if (auto saved = account_store::detail::write_account(data_dir, created->account); !saved)
    return std::unexpected(std::move(saved.error()));
  return std::optional<crypto_core::UnlockedAccount>(std::move(created->unlocked));
}

CoreResult<void> unlock_existing_account(CoreState& state, const fs::path& data_dir, std::string_view password) {
  auto key_set = account_store::load_account(data_dir);
  if (!key_set) return std::unexpected(std::move(key_set.error()));
  auto unlocked = crypto_core::account::unlock_account(password, *key_set);
  if (!unlocked) return std::unexpected(FfiError::from_crypto_error(unlocked.error()));
  if (auto installed = state.set_account(std::move(*unlocked)); !installed)
    return std::unexpected(std::move(installed.error()));
  return {};
}

CoreResult<void> make_account_unlocked(CoreState& state, const fs::path& data_dir, std::string_view password,
                                       const crypto_core::KdfCost& cost) {
  if (!entry_exists(data_dir / account_store::account_file_name)) {
    auto created = create_account_file(data_dir, password, cost);
    if (!created) return std::unexpected(std::move(created.error()));
    if (*created) {
      if (auto installed = state.set_account(std::move(**created)); !installed)
        return std::unexpected(std::move(installed.error()));
      return {};
    }
  }
  auto allowed = state.gate().access_allowed();
  if (!allowed) return std::unexpected(std::move(allowed.error()));
  if (*allowed) {
    auto unlocked = state.account_unlocked();
    if (!unlocked) return std::unexpected(std::move(unlocked.error()));
    if (*unlocked) return {};
  }
  return unlock_existing_account(state, data_dir, password);
}

std::string meta_display_name(std::string_view vault_id) {
  return vault_id == safecore::vaults::default_vault_id ? std::string(default_display_name) : std::string(vault_id);
}

// Later subsystems publish derived keys of a new account here (the AI inbox
// key). A failure is logged and the creation goes on.
struct AfterCreateStep {
  std::string_view what;
  std::expected<void, FfiError> (*run)(CoreState& state);  // nullptr: not in this build
  std::string_view failure_line;
};

// AI clients may queue writes while locked from the first lock on.
std::expected<void, FfiError> publish_inbox_key(CoreState& state) {
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  return ai_inbox::publish_pubkey(state, ai_inbox_folder(*data));
}

constexpr AfterCreateStep after_create_steps[] = {
    {"publish the AI inbox key", publish_inbox_key, "ai-inbox: publish pubkey after create failed"},
};

// Under the data folder's lock: the account may become unlocked here.
CoreResult<CreateVaultOutput> create_vault_in(CoreState& state, const fs::path& data, const fs::path& folder,
                                              const std::string& id, std::string_view master_password,
                                              const crypto_core::KdfCost& cost) {
  if (complete_vault_of_account(data, folder)) return std::unexpected(FfiError::AlreadyExists{});
  if (auto aside = set_aside_leftovers(data, folder, id); !aside) return std::unexpected(std::move(aside.error()));
  if (auto ready = make_account_unlocked(state, data, master_password, cost); !ready)
    return std::unexpected(std::move(ready.error()));

  auto material = state.generate_vault_keys();
  if (!material) return std::unexpected(std::move(material.error()));
  auto manager = vault_core::manager::VaultManager::create(folder, material->keys, id, state.clock());
  if (!manager) return std::unexpected(FfiError::from_core_error(std::move(manager.error())));
  if (auto saved = account_store::save_key_slot(folder, material->slot); !saved)
    return std::unexpected(std::move(saved.error()));
  if (auto added = account_store::add_vault_entry(data, material->entry); !added)
    return std::unexpected(std::move(added.error()));
  (void)safecore::vaults::write_vault_meta(
      folder, safecore::vaults::VaultMeta{id, meta_display_name(id), vault_core::time::now_ms(state.clock())});

  const base::Uuid vault_uuid{material->slot.vault_id};
  if (auto active = state.set_active_vault_id(id); !active) return std::unexpected(std::move(active.error()));
  auto inserted = state.insert_session(id, session::Session{std::move(*manager), std::move(material->keys)});
  if (!inserted) return std::unexpected(std::move(inserted.error()));

  for (const AfterCreateStep& step : after_create_steps) {
    if (step.run == nullptr) continue;
    if (auto done = step.run(state); !done)
      base::log_line(fmt::format("[Orbalen] {}: {}", step.failure_line, done.error().display()));
  }
  return CreateVaultOutput{lifecycle::path_text(folder), vault_uuid.to_string()};
}

}  // namespace

CoreResult<CreateVaultOutput> create_vault(CoreState& state, const base::SecretString& master_password,
                                           std::optional<std::string> vault_id, const crypto_core::KdfCost& cost) {
  auto id = chosen_vault_id(state, std::move(vault_id));
  if (!id) return std::unexpected(std::move(id.error()));
  if (auto checked = check_vault_id(*id); !checked) return std::unexpected(std::move(checked.error()));
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  auto folder = vault_dir(*id);
  if (!folder) return std::unexpected(std::move(folder.error()));

  return session::unlock_holding_data_folder(state, *data, [&]() -> CoreResult<CreateVaultOutput> {
    return create_vault_in(state, *data, *folder, *id, master_password.view(), cost);
  });
}

bool vault_exists(CoreState& state, std::optional<std::string> vault_id) {
  auto id = chosen_vault_id(state, std::move(vault_id));
  if (!id) return false;
  auto folder = vault_dir(*id);
  return folder && account_store::has_key_slot(*folder);
}

// ---- The bridge's functions.

std::expected<CreateVaultOutput, FfiError> create_vault(base::SecretString master_password,
                                                        std::optional<std::string> vault_id) {
  return ffi_result(create_vault(session::core_state(), master_password, std::move(vault_id)));
}

bool account_exists() {
  auto data = data_dir();
  if (!data) return false;
  std::error_code error;
  (void)fs::status(*data / account_store::account_file_name, error);
  return !error;
}

bool vault_exists(std::optional<std::string> vault_id) {
  return vault_exists(session::core_state(), std::move(vault_id));
}

}  // namespace safecore::api::vault
