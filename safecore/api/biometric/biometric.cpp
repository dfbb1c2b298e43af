/*
 * Turns biometric unlock on and off and opens the vaults with it. Enabling wraps the unlocked
 * account's root key, writes the envelope to the data folder and returns the wrapper key as hex;
 * unlocking decodes that hex, unwraps the account from the envelope and the stored key set, then
 * opens the vault keys and sessions. The envelope file is the only state kept here, and its
 * presence is what "enabled" means. The bridge functions at the end pass the process's core state
 * to the functions above them and convert their results.
 */
#include "safecore/api/biometric/biometric.hpp"

#include <system_error>
#include <utility>

#include "base/io_error.hpp"
#include "crypto_core/recovery.hpp"
#include "generated/safecore/api/biometric/functions.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/account_store/unlock.hpp"
#include "safecore/api/vault/before_account_read.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/json_files.hpp"
#include "safecore/lifecycle/path_text.hpp"
#include "safecore/session/unlock.hpp"
#include "vault_core/records/key_records.hpp"

namespace safecore::api::biometric {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view hex_digits = "0123456789abcdef";

// Gives 0 to 15, or -1 for anything else, so callers must test the sign before combining digits.
// 'F' gives 15.
int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

base::SecretString to_hex(const base::SecretKey32& key) {
  base::SecretString out;
  // Room for both digits of each byte, 64 in all, so the appends need not grow a buffer that holds
  // key text.
  out.reserve(2 * key.size());
  for (std::uint8_t byte : key.bytes()) {
    out.push_back(hex_digits[byte >> 4]);
    out.push_back(hex_digits[byte & 0x0F]);
  }
  return out;
}

// Any failure to read the status counts as absent, so callers get a plain yes or no instead of an
// error.
bool has_metadata(const fs::path& path) {
  std::error_code error;
  (void)fs::status(path, error);
  return !error;
}

// A given id wins, even an empty one; the state is asked only when none was given, and its error
// is passed on.
CoreResult<std::string> chosen_vault_id(session::CoreState& state, std::optional<std::string> vault_id) {
  if (vault_id) return std::move(*vault_id);
  auto current = state.current_vault_id();
  if (!current) return std::unexpected(std::move(current.error()));
  return std::move(*current);
}

}  // namespace

std::expected<base::SecretKey32, FfiError> decode_wrapper_key(std::string_view hex) {
  // This check comes first because the loop reads up to index 2 * 31 + 1 = 63 without testing the
  // length again.
  if (hex.size() != 2 * base::SecretKey32::size())
    return std::unexpected(FfiError::InvalidInput{"wrapper_key_hex must be 64 hex chars (32 bytes)"});
  base::SecretKey32 key;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int high = hex_value(hex[2 * i]);
    const int low = hex_value(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::unexpected(FfiError::InvalidInput{"invalid hex char"});
    // The first digit is the high half: "3F" gives 3 << 4 | 15 = 63.
    key.mutable_bytes()[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return key;
}

// Looks only for the file, so it works while locked and does not tell whether the envelope can be
// opened.
CoreResult<bool> is_biometric_enabled() {
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  return has_metadata(*data / envelope_file_name);
}

CoreResult<BiometricEnableOutput> enable_biometric_unlock(session::CoreState& state) {
  auto allowed = state.gate().access_allowed();
  if (!allowed) return std::unexpected(std::move(allowed.error()));
  if (!*allowed) return std::unexpected(FfiError::NotUnlocked{});

  // The callback returns nothing, so its result travels out through this optional. It is
  // dereferenced only after *used has been found true.
  std::optional<std::expected<crypto_core::account::BiometricWrap, crypto_core::CryptoError>> wrapped;
  auto used = state.use_account([&](const crypto_core::UnlockedAccount& account) {
    wrapped.emplace(crypto_core::account::wrap_ark_biometric(account));
  });
  if (!used) return std::unexpected(std::move(used.error()));
  // The gate's answer does not guarantee an account at this point, so a false result here is
  // reported as not unlocked too.
  if (!*used) return std::unexpected(FfiError::NotUnlocked{});
  if (!*wrapped) return std::unexpected(FfiError::from_crypto_error((*wrapped).error()));

  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  const fs::path envelope_path = *data / envelope_file_name;
  // The key is handed out only after the envelope is written: a failed write returns the error and
  // no key.
  if (auto written = write_json_file(envelope_path, (*wrapped)->envelope, base::json::Layout::pretty); !written)
    return std::unexpected(std::move(written.error()));
  return BiometricEnableOutput{to_hex((*wrapped)->key), lifecycle::path_text(envelope_path)};
}

// Needs no unlocked account. Turning it off when there is no envelope succeeds, and so does a file
// that vanishes after the check, since fs::remove reports that as false without an error.
CoreResult<void> disable_biometric_unlock() {
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  const fs::path envelope_path = *data / envelope_file_name;
  if (!has_metadata(envelope_path)) return {};
  std::error_code error;
  fs::remove(envelope_path, error);
  if (error)
    return std::unexpected(
        FfiError::from_io_error(base::IoError::from_error_code(error, "remove " + envelope_path.string())));
  return {};
}

// The key text, the vault id and the data folder are settled before the unlock begins, so
// malformed hex fails without touching a file.
CoreResult<void> unlock_with_biometric(session::CoreState& state, std::string_view wrapper_key_hex,
                                       std::optional<std::string> vault_id, const session::VaultUpkeep& upkeep) {
  auto wrapper_key = decode_wrapper_key(wrapper_key_hex);
  if (!wrapper_key) return std::unexpected(std::move(wrapper_key.error()));
  auto preferred = chosen_vault_id(state, std::move(vault_id));
  if (!preferred) return std::unexpected(std::move(preferred.error()));
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  return session::unlock_holding_data_folder(state, *data, [&]() -> CoreResult<void> {
    // Must come before the reads below, so that the envelope and the key set are loaded after any
    // interrupted change has been dealt with.
    vault::settle_interrupted_changes(state, *data);

    auto envelope = read_json_file<crypto_core::AccountBiometricEnvelope>(*data / envelope_file_name);
    if (!envelope) return std::unexpected(std::move(envelope.error()));
    auto key_set = account_store::load_account(*data);
    if (!key_set) return std::unexpected(std::move(key_set.error()));
    auto account = crypto_core::account::unwrap_ark_biometric(*wrapper_key, *envelope, *key_set);
    if (!account) return std::unexpected(FfiError::from_crypto_error(account.error()));

    auto unlocked =
        account_store::open_vault_keys_from_slots(*data, std::move(*account), key_set->vaults, state.clock());
    if (!unlocked) return std::unexpected(std::move(unlocked.error()));
    // Prereads are optional: with none to take, the unlock goes on with the keys just opened.
    if (auto read = state.manifest_prereader().take(*data)) account_store::adopt_prereads(*unlocked, std::move(*read));
    // Moves the account and the vault id out of the enclosing function, so this lambda must not
    // run a second time.
    return session::open_vaults_after_unlock(state, std::move(*unlocked), std::move(*preferred), upkeep);
  });
}

// ---- The bridge's functions. The optional vault id of the first three is
// not used: biometric unlock belongs to the account, not to one vault.

std::expected<bool, FfiError> is_biometric_enabled(std::optional<std::string>) {
  // The empty argument list selects the overload above that returns a CoreResult, not this
  // function again.
  return ffi_result(is_biometric_enabled());
}

std::expected<BiometricEnableOutput, FfiError> enable_biometric_unlock(std::optional<std::string>) {
  return ffi_result(enable_biometric_unlock(session::core_state()));
}

std::expected<void, FfiError> disable_biometric_unlock(std::optional<std::string>) {
  return ffi_result(disable_biometric_unlock());
}

std::expected<void, FfiError> unlock_with_biometric(base::SecretString wrapper_key_hex,
                                                    std::optional<std::string> vault_id) {
  // The view borrows from the parameter, which lives until the call returns. The upkeep is the
  // default from the header.
  return ffi_result(unlock_with_biometric(session::core_state(), wrapper_key_hex.view(), std::move(vault_id)));
}

}  // namespace safecore::api::biometric
