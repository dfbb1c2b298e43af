// JSON forms of the key and sealed-blob records of the key hierarchy: keys in
// table order, byte strings as arrays of numbers, the one optional value
// (wrapped_ark_recovery) written as null. Where each record is written pretty
// or compact is its container's choice.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/json/codec.hpp"
#include "crypto_core/records.hpp"
#include "vault_core/records/byte_strings.hpp"

template <>
struct base::json::Record<crypto_core::WrappedKey> {
  using T = crypto_core::WrappedKey;
  static constexpr std::string_view name = "WrappedKey";
  static constexpr auto fields = std::make_tuple(required("nonce", &T::nonce), required("ciphertext", &T::ciphertext));
};

// Has the same two keys as a wrapped key, so only the nonce length tells them apart: 12 bytes for
// wrapping, 24 for sealing. A wrapped key read as a sealed blob fails with "expected 24 bytes, got
// 12".
template <>
struct base::json::Record<crypto_core::SealedBlob> {
  using T = crypto_core::SealedBlob;
  static constexpr std::string_view name = "SealedBlob";
  static constexpr auto fields = std::make_tuple(required("nonce", &T::nonce), required("ciphertext", &T::ciphertext));
};

template <>
struct base::json::Record<crypto_core::EncryptedItemBlob> {
  using T = crypto_core::EncryptedItemBlob;
  static constexpr std::string_view name = "EncryptedItemBlob";
  static constexpr auto fields = std::make_tuple(
      required("version", &T::version), required("wrapped_item_key", &T::wrapped_item_key), required("blob", &T::blob));
};

template <>
struct base::json::Record<crypto_core::KdfParams> {
  using T = crypto_core::KdfParams;
  static constexpr std::string_view name = "KdfParams";
  // The order matters for reading too: the array form carries no keys, so its elements can only be
  // told apart by position, algorithm first and salt last. Moving a field here would change what
  // such an array means.
  static constexpr auto fields = std::make_tuple(
      required("algorithm", &T::algorithm), required("memory_kib", &T::memory_kib),
      required("time_cost", &T::time_cost), required("parallelism", &T::parallelism), required("salt", &T::salt));
};

// The record form, then the one algorithm this system derives with.
template <>
struct base::json::Codec<crypto_core::KdfParams> {
  using T = crypto_core::KdfParams;
  // Declared as a full specialisation ahead of the records that hold these parameters, since it
  // must be seen before anything uses the codec for this type. It in turn needs the field table
  // above it.
  static std::expected<void, JsonError> read(Source& s, T& out);
  // Gives the object form only, though reading also takes an array, so an array that is read and
  // saved again comes back as an object. The algorithm is checked on reading, not here.
  static void write(Writer& w, const T& v) {
    w.begin_object();
    detail::write_fields(w, v);
    w.end_object();
  }
  static Value to_value(const T& v) {
    Object o;
    detail::fields_to_value(o, v);
    return Value(std::move(o));
  }
  static std::string expected() { return detail::struct_expected(Record<T>::name); }
};

template <>
struct base::json::Record<crypto_core::AccountVaultEntry> {
  using T = crypto_core::AccountVaultEntry;
  static constexpr std::string_view name = "AccountVaultEntry";
  // The id is a byte array, not the text form of a UUID: 15 numbers in it are refused with "id
  // must be 16 bytes".
  static constexpr auto fields =
      std::make_tuple(required("vault_id", &T::vault_id), required("wrapped_kek", &T::wrapped_kek));
};

template <>
struct base::json::Record<crypto_core::AccountKeySet> {
  using T = crypto_core::AccountKeySet;
  static constexpr std::string_view name = "AccountKeySet";
  // A set without created_at still reads and keeps the member's default. The kdf member goes
  // through the codec above, so an unknown algorithm fails the whole set.
  static constexpr auto fields = std::make_tuple(
      required("version", &T::version), required("account_id", &T::account_id), defaulted("created_at", &T::created_at),
      required("kdf", &T::kdf), required("wrapped_ark", &T::wrapped_ark),
      optional("wrapped_ark_recovery", &T::wrapped_ark_recovery), required("vaults", &T::vaults));
};

template <>
struct base::json::Record<crypto_core::VaultKeySlot> {
  using T = crypto_core::VaultKeySlot;
  static constexpr std::string_view name = "VaultKeySlot";
  // Reading checks the length of both ids, not that they name the account and vault the caller is
  // opening.
  static constexpr auto fields = std::make_tuple(
      required("version", &T::version), required("account_id", &T::account_id), required("vault_id", &T::vault_id),
      required("wrapped_vmk", &T::wrapped_vmk), required("wrapped_ikek", &T::wrapped_ikek));
};

template <>
struct base::json::Record<crypto_core::AccountBiometricEnvelope> {
  using T = crypto_core::AccountBiometricEnvelope;
  static constexpr std::string_view name = "AccountBiometricEnvelope";
  static constexpr auto fields =
      std::make_tuple(required("version", &T::version), required("account_id", &T::account_id),
                      required("wrapped_ark", &T::wrapped_ark));
};

template <>
struct base::json::Record<crypto_core::WrappedIdentity> {
  using T = crypto_core::WrappedIdentity;
  static constexpr std::string_view name = "WrappedIdentity";
  // The version key here is "schema_version", where the other key records use "version". These
  // strings are the stored format, so renaming one would leave existing records unreadable.
  static constexpr auto fields =
      std::make_tuple(required("schema_version", &T::schema_version), required("envelope", &T::envelope));
};

namespace vault_core {
// Being inline, the namespace lets code in vault_core and the namespaces nested in it, such as the
// purge log, call these functions unqualified.
inline namespace records {

// The three operations every record offers. Reading takes a whole text:
// white space may surround the value, nothing else may follow it.
template <class T>
std::string record_to_pretty(const T& record) {
  std::string out;
  base::json::Writer w(out, base::json::Layout::pretty);
  base::json::write(w, record);
  return out;
}
template <class T>
std::string record_to_compact(const T& record) {
  std::string out;
  base::json::Writer w(out, base::json::Layout::compact);
  base::json::write(w, record);
  return out;
}
// Checks form only: a schema version newer than the caller knows is read like any other number, so
// the caller compares it afterwards, as the purge log does.
template <class T>
std::expected<T, base::json::JsonError> read_record(std::string_view text) {
  return base::json::read<T>(text);
}

}  // namespace records
}  // namespace vault_core
