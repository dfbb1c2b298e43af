// The account's files: "account.json", "account.hint" and
// "account.password.json" in the data directory, and "keyslot.json" in each
// vault folder. Every operation goes to disk; nothing is kept in memory.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "crypto_core/records.hpp"
#include "safecore/ffi_error.hpp"

namespace safecore::account_store {

using std::filesystem::path;

inline constexpr std::string_view account_file_name = "account.json";
inline constexpr std::string_view key_slot_file_name = "keyslot.json";
inline constexpr std::string_view password_hint_file_name = "account.hint";
inline constexpr std::string_view password_meta_file_name = "account.password.json";

// The last master-password change known on this computer.
struct PasswordMeta {
  std::int64_t changed_at = 0;  // Unix milliseconds
};

// A missing file is NotFound; a file that is not one record of its form
// (trailing data, repeated keys, wrong types) is Corrupted.
std::expected<crypto_core::AccountKeySet, FfiError> load_account(const path& data_dir);
// Pretty JSON, replaced atomically. Serialised with every change of the file
// (safecore::account_store::update_account).
std::expected<void, FfiError> save_account(const path& data_dir, const crypto_core::AccountKeySet& account);

bool has_key_slot(const path& folder) noexcept;
std::expected<crypto_core::VaultKeySlot, FfiError> load_key_slot(const path& vault_folder);
std::expected<void, FfiError> save_key_slot(const path& vault_folder, const crypto_core::VaultKeySlot& slot);

// Stores the hint trimmed of white space; no hint, or one of white space
// only, removes the file (a missing file is fine).
std::expected<void, FfiError> save_password_hint(const path& data_dir, std::optional<std::string_view> hint);

// 0 when the file is missing, unreadable or malformed.
std::int64_t load_password_meta(const path& data_dir) noexcept;
// {"changed_at":N}, replaced atomically.
std::expected<void, FfiError> save_password_meta(const path& data_dir, std::int64_t changed_at);

}  // namespace safecore::account_store
