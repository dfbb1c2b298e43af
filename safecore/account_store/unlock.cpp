#include "safecore/account_store/unlock.hpp"

#include <algorithm>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/split_work.hpp"
#include "crypto_core/account.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/account_store/vault_folders.hpp"
#include "vault_core/manager/manifest_io.hpp"
#include "vault_core/records/manifest_payload.hpp"

namespace safecore::account_store {

namespace {

const crypto_core::AccountVaultEntry* entry_for(std::span<const crypto_core::AccountVaultEntry> entries,
                                                const crypto_core::RawId& vault_uuid) {
  auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.vault_id == vault_uuid; });
  return found == entries.end() ? nullptr : &*found;
}

bool is_schema_error(const FfiError& error) {
  return error.is<FfiError::UnsupportedSchema>() || error.is<FfiError::SchemaTooOld>();
}

// The account key has already opened, so only the folder's own files can be
// at fault: an authentication failure there is damage, not a wrong password.
FfiError key_slot_failure(const std::string& vault_id, crypto_core::CryptoError error) {
  FfiError converted = FfiError::from_crypto_error(error);
  if (converted.is<FfiError::InvalidCredentials>())
    return FfiError::Corrupted{fmt::format("vault {}: key slot does not authenticate", vault_id)};
  return converted;
}

FfiError slot_read_failure(const std::string& vault_id, FfiError error) {
  if (auto* corrupted = error.get_if<FfiError::Corrupted>())
    return FfiError::Corrupted{fmt::format("vault {}: key slot: {}", vault_id, corrupted->text)};
  return error;
}

using Surveys = std::map<std::string, vault_core::VaultResult<vault_core::manager::ItemFileSurvey>>;

// An upkeep run by the unlock itself starts from a look at every item file
// of every vault. That look needs no keys, so it is taken while the key is
// derived; on few threads, since the derivation uses several of its own.
Surveys survey_vaults(const std::vector<VaultFolder>& folders) {
  constexpr std::size_t threads_per_vault = 2;
  Surveys surveys;
  for (const auto& folder : folders)
    surveys.emplace(folder.name, vault_core::manager::survey_item_files(folder.path, threads_per_vault));
  return surveys;
}

// Each vault's manifest is read, its signature checked and its record parsed
// while the key is derived too, one vault a thread: what is left for the
// keys is to open it.
ManifestPrereads preread_vaults(const std::vector<VaultFolder>& folders, const std::stop_token& stop) {
  std::vector<std::optional<vault_core::manager::ManifestPreread>> read(folders.size());
  base::split_work(folders.size(), folders.size(), [&](std::size_t, base::WorkRange range) {
    for (std::size_t i = range.from; i < range.to; ++i)
      if (!stop.stop_requested()) read[i] = vault_core::manager::preread_manifest(folders[i].path);
  });
  ManifestPrereads prereads;
  for (std::size_t i = 0; i < folders.size(); ++i) prereads.emplace(folders[i].name, std::move(read[i]));
  return prereads;
}

void hand_over_looks(UnlockedAccount& unlocked, Surveys surveys, ManifestPrereads prereads) {
  for (auto& vault : unlocked.vaults)
    if (auto found = surveys.find(vault.vault_id); found != surveys.end()) vault.survey = std::move(found->second);
  adopt_prereads(unlocked, std::move(prereads));
}

}  // namespace

void adopt_prereads(UnlockedAccount& unlocked, ManifestPrereads prereads) {
  for (auto& vault : unlocked.vaults)
    if (auto found = prereads.find(vault.vault_id); found != prereads.end() && found->second)
      vault.manager.adopt_manifest_preread(std::move(*found->second));
}

ManifestPrereads preread_vault_manifests(const std::filesystem::path& data_dir, std::stop_token stop) {
  auto folders = list_vault_folders(data_dir);
  if (!folders) return {};
  return preread_vaults(*folders, stop);
}

std::expected<UnlockedAccount, FfiError> unlock_account(const std::filesystem::path& data_dir,
                                                        std::string_view master_password, const base::Clock& clock,
                                                        FileSurvey survey, const EarlierPrereads& earlier) {
  return unlock_account_with(
      data_dir,
      [master_password](const crypto_core::AccountKeySet& key_set) {
        return crypto_core::account::unlock_account(master_password, key_set);
      },
      clock, survey, earlier);
}

std::expected<UnlockedAccount, FfiError> unlock_account_with(const std::filesystem::path& data_dir,
                                                             const AccountOpener& open, const base::Clock& clock,
                                                             FileSurvey survey, const EarlierPrereads& earlier) {
  std::error_code error;
  if (!std::filesystem::exists(data_dir / account_file_name, error)) return std::unexpected(FfiError::NotFound{});
  auto key_set = load_account(data_dir);
  if (!key_set) return std::unexpected(std::move(key_set.error()));
  // Listed once for both looks; unlisted, the upkeep and the first load look for themselves.
  const std::vector<VaultFolder> folders = list_vault_folders(data_dir).value_or(std::vector<VaultFolder>{});
  std::future<Surveys> surveying;
  std::future<ManifestPrereads> prereading;
  auto preread = [&] {
    std::optional<ManifestPrereads> taken = earlier ? earlier() : std::nullopt;
    ManifestPrereads prereads = taken ? std::move(*taken) : preread_vaults(folders, {});
    std::size_t largest = 0;
    for (auto& [vault, read] : prereads)
      if (read) {
        vault_core::manager::make_read_room(*read);
        largest = std::max(largest, read->plaintext_room.size());
      }
    vault_core::ManifestPayload::ready_to_read(largest);
    return prereads;
  };
  try {
    if (survey == FileSurvey::taken) surveying = std::async(std::launch::async, survey_vaults, std::cref(folders));
    prereading = std::async(std::launch::async, preread);
  } catch (const std::system_error&) {
    // No thread to be had: the upkeep looks at the files itself.
  }
  auto account = open(*key_set);
  Surveys surveys = surveying.valid() ? surveying.get() : Surveys{};
  ManifestPrereads prereads = prereading.valid() ? prereading.get() : ManifestPrereads{};
  if (!account) return std::unexpected(FfiError::from_crypto_error(account.error()));
  // There is no migration between account formats.
  if (key_set->version != crypto_core::AccountKeySet::current_version)
    return std::unexpected(
        FfiError::Internal{fmt::format("no migration path from account format v{}", key_set->version)});
  auto unlocked = open_vault_keys_from_slots(data_dir, std::move(*account), key_set->vaults, clock);
  if (unlocked) hand_over_looks(*unlocked, std::move(surveys), std::move(prereads));
  return unlocked;
}

std::expected<UnlockedAccount, FfiError> open_vault_keys_from_slots(
    const std::filesystem::path& data_dir, crypto_core::UnlockedAccount account,
    std::span<const crypto_core::AccountVaultEntry> entries, const base::Clock& clock) {
  auto folders = list_vault_folders(data_dir);
  if (!folders) return std::unexpected(std::move(folders.error()));
  std::vector<OpenedVault> opened;
  std::vector<SkippedVault> skipped;
  std::optional<FfiError> schema_error;
  for (auto& folder : *folders) {
    auto slot = load_key_slot(folder.path);
    if (!slot) {
      skipped.push_back({folder.name, slot_read_failure(folder.name, std::move(slot.error()))});
      continue;
    }
    const auto* entry = entry_for(entries, slot->vault_id);
    if (entry == nullptr) {
      skipped.push_back({folder.name, FfiError::Corrupted{fmt::format("vault {}: no account entry", folder.name)}});
      continue;
    }
    auto keys = crypto_core::account::open_vault_keys(account, *entry, *slot);
    if (!keys) {
      FfiError converted = key_slot_failure(folder.name, keys.error());
      if (!schema_error && is_schema_error(converted)) schema_error = converted;
      skipped.push_back({folder.name, std::move(converted)});
      continue;
    }
    // Without "vault.json" the keys are dropped (and wiped) here.
    auto manager = vault_core::manager::VaultManager::open(folder.path, clock);
    if (!manager) {
      skipped.push_back({folder.name, FfiError::from_core_error(std::move(manager.error()))});
      continue;
    }
    opened.push_back(OpenedVault{std::move(folder.name), std::move(*manager), std::move(*keys)});
  }
  if (opened.empty()) {
    if (schema_error) return std::unexpected(std::move(*schema_error));
    return std::unexpected(FfiError::Internal{"account unlocked but no vault could be opened"});
  }
  return UnlockedAccount{std::move(opened), std::move(account), std::move(skipped)};
}

}  // namespace safecore::account_store
