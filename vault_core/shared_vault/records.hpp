// The records of shared vaults: the signed member list and the published
// identity that travel through shared storage, and what this device keeps
// about them (pins, its note about each shared vault, the marker of a local
// copy). Key fields ending in "_b64" are URL-safe Base64 without padding and
// are kept as read; the operations that use a key decode it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json/descriptors.hpp"
#include "base/json/error.hpp"
#include "base/uuid.hpp"

namespace vault_core::shared_vault {

enum class MemberRole : std::uint8_t { Owner, Admin, Member };

struct MemberEntry {
  std::string user_id;
  std::string x25519_pk_b64;
  std::string ed25519_pk_b64;
  std::string wrapped_vault_key_b64;
  MemberRole role = MemberRole::Member;
  std::int64_t granted_at = 0;
  std::string granted_by;
  friend bool operator==(const MemberEntry&, const MemberEntry&) = default;
};

struct MemberList {
  std::uint16_t schema_version = 1;
  base::Uuid shared_vault_id{};
  std::uint64_t members_version = 1;
  std::int64_t updated_at = 0;
  std::string updated_by;
  std::uint16_t cipher_suite_version = 1;
  std::vector<MemberEntry> entries;
  friend bool operator==(const MemberList&, const MemberList&) = default;
};

// Note the key order: the Ed25519 key comes first here and in pins.
struct IdentityDoc {
  std::uint16_t schema_version = 1;
  std::string user_id;
  std::optional<std::string> display_name;
  std::string ed25519_pk_b64;
  std::string x25519_pk_b64;
  std::int64_t created_at = 0;
  std::optional<std::string> device_hint;
  friend bool operator==(const IdentityDoc&, const IdentityDoc&) = default;
};

// Another user's keys as first seen on this device.
struct PinnedIdentity {
  std::string user_id;
  std::string ed25519_pk_b64;
  std::string x25519_pk_b64;
  std::string fingerprint;
  std::int64_t first_seen_at = 0;
  friend bool operator==(const PinnedIdentity&, const PinnedIdentity&) = default;
};

// This user's note about one shared vault ("shared.config.json").
struct SharedVaultConfig {
  base::Uuid shared_vault_id{};
  std::string name;
  std::string my_role;
  friend bool operator==(const SharedVaultConfig&, const SharedVaultConfig&) = default;
};

// "shared_vault.json": the folder is the local copy of a shared vault built
// with the key whose check this is.
struct Marker {
  base::Uuid shared_vault_id{};
  std::string key_check;
  friend bool operator==(const Marker&, const Marker&) = default;
};

std::string_view role_text(MemberRole role) noexcept;

// The two layouts every file of these records is written in.
std::string compact_text(const MemberList& list);
std::string pretty_text(const MemberList& list);
std::string pretty_text(const IdentityDoc& doc);
std::string pretty_text(const std::vector<PinnedIdentity>& pins);
std::string pretty_text(const SharedVaultConfig& config);
std::string pretty_text(const Marker& marker);

// Whole texts: white space may surround the value, nothing else may follow;
// unknown members are skipped, a repeated one is refused.
std::expected<MemberList, base::json::JsonError> read_member_list(std::string_view text);
std::expected<IdentityDoc, base::json::JsonError> read_identity_doc(std::string_view text);
std::expected<std::vector<PinnedIdentity>, base::json::JsonError> read_identity_pins(std::string_view text);
std::expected<SharedVaultConfig, base::json::JsonError> read_shared_config(std::string_view text);
std::expected<Marker, base::json::JsonError> read_marker(std::string_view text);

}  // namespace vault_core::shared_vault

template <>
struct base::json::Enum<vault_core::shared_vault::MemberRole> {
  static constexpr std::string_view name = "MemberRole";
  static constexpr std::array<std::string_view, 3> members = {"owner", "admin", "member"};
  static constexpr bool accepts_empty_object = false;
};

template <>
struct base::json::Record<vault_core::shared_vault::MemberEntry> {
  using T = vault_core::shared_vault::MemberEntry;
  static constexpr std::string_view name = "MemberEntry";
  static constexpr auto fields = std::make_tuple(
      required("user_id", &T::user_id), required("x25519_pk_b64", &T::x25519_pk_b64),
      required("ed25519_pk_b64", &T::ed25519_pk_b64), required("wrapped_vault_key_b64", &T::wrapped_vault_key_b64),
      required("role", &T::role), required("granted_at", &T::granted_at), required("granted_by", &T::granted_by));
};

template <>
struct base::json::Record<vault_core::shared_vault::MemberList> {
  using T = vault_core::shared_vault::MemberList;
  static constexpr std::string_view name = "MemberList";
  static constexpr auto fields =
      std::make_tuple(required("schema_version", &T::schema_version), required("shared_vault_id", &T::shared_vault_id),
                      required("members_version", &T::members_version), required("updated_at", &T::updated_at),
                      required("updated_by", &T::updated_by),
                      required("cipher_suite_version", &T::cipher_suite_version), required("entries", &T::entries));
};

template <>
struct base::json::Record<vault_core::shared_vault::IdentityDoc> {
  using T = vault_core::shared_vault::IdentityDoc;
  static constexpr std::string_view name = "IdentityDoc";
  static constexpr auto fields =
      std::make_tuple(required("schema_version", &T::schema_version), required("user_id", &T::user_id),
                      optional("display_name", &T::display_name), required("ed25519_pk_b64", &T::ed25519_pk_b64),
                      required("x25519_pk_b64", &T::x25519_pk_b64), required("created_at", &T::created_at),
                      optional("device_hint", &T::device_hint));
};

template <>
struct base::json::Record<vault_core::shared_vault::PinnedIdentity> {
  using T = vault_core::shared_vault::PinnedIdentity;
  static constexpr std::string_view name = "PinnedIdentity";
  static constexpr auto fields =
      std::make_tuple(required("user_id", &T::user_id), required("ed25519_pk_b64", &T::ed25519_pk_b64),
                      required("x25519_pk_b64", &T::x25519_pk_b64), required("fingerprint", &T::fingerprint),
                      required("first_seen_at", &T::first_seen_at));
};

template <>
struct base::json::Record<vault_core::shared_vault::SharedVaultConfig> {
  using T = vault_core::shared_vault::SharedVaultConfig;
  static constexpr std::string_view name = "SharedVaultConfig";
  static constexpr auto fields = std::make_tuple(required("shared_vault_id", &T::shared_vault_id),
                                                 required("name", &T::name), required("my_role", &T::my_role));
};

template <>
struct base::json::Record<vault_core::shared_vault::Marker> {
  using T = vault_core::shared_vault::Marker;
  static constexpr std::string_view name = "Marker";
  static constexpr auto fields =
      std::make_tuple(required("shared_vault_id", &T::shared_vault_id), required("key_check", &T::key_check));
};
