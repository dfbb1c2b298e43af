// The AI access log of a vault: what AI clients asked for and read, one
// sealed file ("ai_access.enc") in the vault folder. Here it is read and
// cleared; entries are written by the AI access subsystem.
//
// The file holds an EncryptedItemBlob sealed under the vault's keys with
// ai_access_log_seal_id in place of an item id, so it never opens as an item
// nor in another vault. Its plaintext is the compact JSON of AiAccessLog.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/descriptors.hpp"
#include "base/uuid.hpp"
#include "crypto_core/keys.hpp"
#include "crypto_core/records.hpp"
#include "vault_core/error.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_core {

inline constexpr std::string_view ai_access_log_file_name = "ai_access.enc";

// Version nibble 0 and variant bits 111: no UUID can equal it. Part of the
// file format: never change it.
inline constexpr crypto_core::RawId ai_access_log_seal_id = {0x4f, 0x42, 0x4c, 0x4e, 0x00, 0x00, 0x00, 0x03,
                                                             0xe0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03};

// The newest log format this system reads; a log of a later one is unreadable.
inline constexpr std::uint32_t ai_access_log_schema_version = 1;

struct AiAccessEntry {
  std::int64_t at = 0;  // Unix ms
  std::string client;   // the AI client's name as it gave it
  base::Uuid item_id{};
  std::string action;  // "ask", "get", "fill", "deny", ...
  std::optional<std::string> field{};
  std::optional<std::string> stage{};
  std::optional<std::string> via{};  // "desktop" or "phone"
  bool unverified = false;           // the client's name was only claimed
  friend bool operator==(const AiAccessEntry&, const AiAccessEntry&) = default;
};

struct AiAccessLog {
  std::uint32_t schema_version = 0;    // 0: the empty log of a missing or unreadable file
  std::vector<AiAccessEntry> entries;  // oldest first

  // None when the bytes are no sealed blob, do not open with the keys, are
  // not one whole log, or carry a later schema.
  static std::optional<AiAccessLog> deserialize(std::span<const std::uint8_t> file_bytes,
                                                const crypto_core::VaultKeys& keys);

  friend bool operator==(const AiAccessLog&, const AiAccessLog&) = default;
};

}  // namespace vault_core

namespace vault_core::ai_access_log {

Path log_path(const Path& vault_folder);

// The vault's log, entries in the order written. Never fails: a missing,
// unreadable or undecryptable log reads as the empty log.
AiAccessLog read(const Path& vault_folder, const crypto_core::VaultKeys& keys);

// Deletes the log file; a missing file counts as deleted, another failure is Io.
VaultResult<void> clear(const Path& vault_folder);

}  // namespace vault_core::ai_access_log

template <>
struct base::json::Record<vault_core::AiAccessEntry> {
  using T = vault_core::AiAccessEntry;
  static constexpr std::string_view name = "AiAccessEntry";
  static constexpr auto fields =
      std::make_tuple(required("at", &T::at), required("client", &T::client), required("item_id", &T::item_id),
                      required("action", &T::action), optional("field", &T::field).omitted_when_empty(),
                      optional("stage", &T::stage).omitted_when_empty(), optional("via", &T::via).omitted_when_empty(),
                      defaulted("unverified", &T::unverified));
};

template <>
struct base::json::Record<vault_core::AiAccessLog> {
  using T = vault_core::AiAccessLog;
  static constexpr std::string_view name = "AiAccessLog";
  static constexpr auto fields =
      std::make_tuple(required("schema_version", &T::schema_version), required("entries", &T::entries));
};
