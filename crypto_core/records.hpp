// The key and envelope records that the key hierarchy fills and reads. Their
// text forms on disk belong to the record layer; here they are plain values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace crypto_core {

// Identifiers enter keys and associated data as their raw 16 bytes.
using RawId = std::array<std::uint8_t, 16>;

struct KdfParams {
  std::string algorithm = "argon2id";
  std::uint32_t memory_kib = 0;   // KiB
  std::uint32_t time_cost = 0;    // passes
  std::uint32_t parallelism = 0;  // lanes
  std::array<std::uint8_t, 32> salt{};

  friend bool operator==(const KdfParams&, const KdfParams&) = default;
};

struct WrappedKey {
  std::array<std::uint8_t, 12> nonce{};
  std::vector<std::uint8_t> ciphertext;  // 48 bytes for a wrapped key: 32 encrypted, 16 tag

  friend bool operator==(const WrappedKey&, const WrappedKey&) = default;
};

struct SealedBlob {
  std::array<std::uint8_t, 24> nonce{};
  std::vector<std::uint8_t> ciphertext;  // encrypted bytes, then the 16-byte tag

  friend bool operator==(const SealedBlob&, const SealedBlob&) = default;
};

struct EncryptedItemBlob {
  static constexpr std::uint16_t current_version = 3;
  std::uint16_t version = current_version;
  WrappedKey wrapped_item_key;  // the item key under the vault's IKEK
  SealedBlob blob;              // the payload under the item key

  friend bool operator==(const EncryptedItemBlob&, const EncryptedItemBlob&) = default;
};

struct AccountVaultEntry {
  RawId vault_id{};
  WrappedKey wrapped_kek;  // the vault's KEK under the account root key

  friend bool operator==(const AccountVaultEntry&, const AccountVaultEntry&) = default;
};

// The content of account.json.
struct AccountKeySet {
  static constexpr std::uint16_t current_version = 2;
  std::uint16_t version = current_version;
  RawId account_id{};
  std::int64_t created_at = 0;  // Unix milliseconds; stamped by the account store
  KdfParams kdf;
  WrappedKey wrapped_ark;                          // under the password key
  std::optional<WrappedKey> wrapped_ark_recovery;  // under the recovery wrapping key
  std::vector<AccountVaultEntry> vaults;

  friend bool operator==(const AccountKeySet&, const AccountKeySet&) = default;
};

// One entry of keyslot.json.
struct VaultKeySlot {
  static constexpr std::uint16_t current_version = 2;
  std::uint16_t version = current_version;
  RawId account_id{};
  RawId vault_id{};
  WrappedKey wrapped_vmk;   // the VMK under the KEK
  WrappedKey wrapped_ikek;  // the IKEK under the VMK

  friend bool operator==(const VaultKeySlot&, const VaultKeySlot&) = default;
};

// The content of account.biometric.json.
struct AccountBiometricEnvelope {
  static constexpr std::uint16_t current_version = 2;
  std::uint16_t version = current_version;
  RawId account_id{};
  WrappedKey wrapped_ark;  // the account root key under the biometric key

  friend bool operator==(const AccountBiometricEnvelope&, const AccountBiometricEnvelope&) = default;
};

// The content of a sharing identity's secret file.
struct WrappedIdentity {
  static constexpr std::uint16_t current_version = 2;
  std::uint16_t schema_version = current_version;
  SealedBlob envelope;  // the 64-byte identity secret: 24-byte nonce, 80-byte ciphertext

  friend bool operator==(const WrappedIdentity&, const WrappedIdentity&) = default;
};

// The header record of an encrypted backup file.
struct EncryptedBundle {
  std::string magic;
  KdfParams kdf;
  SealedBlob blob;  // the sealed backup header

  friend bool operator==(const EncryptedBundle&, const EncryptedBundle&) = default;
};

// One sealed part of an encrypted backup file, in its stored text form. The
// backup writer and reader convert between the item's text id and the raw
// 16 bytes that the part's associated data binds, and between the texts and
// the SealedBlob fields.
struct BackupPart {
  std::string id;
  std::string nonce;
  std::string data;

  friend bool operator==(const BackupPart&, const BackupPart&) = default;
};

}  // namespace crypto_core
