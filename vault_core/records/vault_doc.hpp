// The vault document ("vault.json"): the vault's identity, its name and the
// public half and wrapped seed of its signing key.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json/codec.hpp"
#include "base/uuid.hpp"
#include "crypto_core/records.hpp"
#include "crypto_core/signing.hpp"
#include "vault_core/error.hpp"
#include "vault_core/records/key_records.hpp"

namespace vault_core {
inline namespace records {

struct VaultDoc {
  std::uint16_t schema_version = 4;
  base::Uuid vault_id{};
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  std::optional<std::string> display_name{};
  std::optional<crypto_core::VerifyingKey> signing_pubkey{};
  std::optional<crypto_core::WrappedKey> wrapped_signing_seed{};

  static std::expected<VaultDoc, base::json::JsonError> deserialize(std::string_view text);
  // Pretty layout, as "vault.json" holds it.
  std::string serialize() const;

  // null gives absent; otherwise 32 numbers that decode to an Ed25519 point.
  static std::expected<std::optional<crypto_core::VerifyingKey>, base::json::JsonError> deserialize_signing_pubkey(
      base::json::Source& source);

  // Writes "vault.json" in the folder atomically.
  static VaultResult<void> write(const VaultDoc& doc, const std::filesystem::path& folder);

  friend bool operator==(const VaultDoc&, const VaultDoc&) = default;
};

}  // namespace records

// Reads and parses "vault.json" of the folder (NotFound when missing); no
// field is checked here.
VaultResult<VaultDoc> load_vault_doc(const std::filesystem::path& folder);

}  // namespace vault_core

template <>
struct base::json::Codec<std::optional<crypto_core::VerifyingKey>> {
  using T = std::optional<crypto_core::VerifyingKey>;
  static std::expected<void, JsonError> read(Source& s, T& out) {
    auto key = vault_core::VaultDoc::deserialize_signing_pubkey(s);
    if (!key) return std::unexpected(std::move(key.error()));
    out = *key;
    return {};
  }
  static void write(Writer& w, const T& v) {
    if (!v) return w.null();
    w.begin_array();
    for (auto b : v->bytes()) w.unsigned_integer(b);
    w.end_array();
  }
  static Value to_value(const T& v) {
    if (!v) return Value();
    Array a;
    for (auto b : v->bytes()) a.push_back(Value(b));
    return Value(std::move(a));
  }
  static std::string expected() { return "a sequence"; }
};

template <>
struct base::json::Record<vault_core::VaultDoc> {
  using T = vault_core::VaultDoc;
  static constexpr std::string_view name = "VaultDoc";
  static constexpr auto fields =
      std::make_tuple(required("schema_version", &T::schema_version), required("vault_id", &T::vault_id),
                      required("created_at", &T::created_at), required("updated_at", &T::updated_at),
                      optional("display_name", &T::display_name), optional("signing_pubkey", &T::signing_pubkey),
                      optional("wrapped_signing_seed", &T::wrapped_signing_seed));
};
