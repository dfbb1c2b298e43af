// The AI access log of a vault: what AI clients asked for and read, one
// sealed file ("ai_access.enc") in the vault folder, bounded to 90 days and
// 2000 entries and rewritten whole on every append.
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

inline constexpr std::int64_t ai_access_log_max_age_ms = 90LL * 24 * 60 * 60 * 1000;
inline constexpr std::size_t ai_access_log_max_entries = 2000;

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
  // The file's bytes: Serialization when the JSON cannot be written, Crypto
  // when sealing fails.
  VaultResult<std::vector<std::uint8_t>> serialize(const crypto_core::VaultKeys& keys) const;

  // Version 1, ascending `at` (stable), runs of the same event dropped,
  // nothing older than 90 days before now_ms, the newest 2000 kept.
  void trim(std::int64_t now_ms);

  friend bool operator==(const AiAccessLog&, const AiAccessLog&) = default;
};

}  // namespace vault_core

namespace vault_core::ai_access_log {

Path log_path(const Path& vault_folder);

// The vault's log, entries in the order written. Never fails: a missing,
// unreadable or undecryptable log reads as the empty log.
AiAccessLog read(const Path& vault_folder, const crypto_core::VaultKeys& keys);

// The log to change: a missing file is the empty log, but one that exists
// and cannot be read (damaged, foreign keys, a later schema) is an error, so
// that an append never replaces it with a log of one entry.
VaultResult<AiAccessLog> read_for_update(const Path& vault_folder, const crypto_core::VaultKeys& keys);

// Writes the log as given (no trim), atomically.
VaultResult<void> save(const Path& vault_folder, const crypto_core::VaultKeys& keys, const AiAccessLog& log);
VaultResult<void> save_trimmed(const Path& vault_folder, const crypto_core::VaultKeys& keys, AiAccessLog log,
                               std::int64_t now_ms);

// Adds the entry and trims at now_ms. An existing log that cannot be read is
// left alone and its read error returned.
VaultResult<void> append(const Path& vault_folder, const crypto_core::VaultKeys& keys, AiAccessEntry entry,
                         std::int64_t now_ms);

struct MergedAiAccessLog {
  AiAccessLog log;
  bool local_changed = false;   // the trimmed local log differs from `log`
  bool remote_changed = false;  // the trimmed remote log differs from `log`
};
MergedAiAccessLog merge(const AiAccessLog& local, const AiAccessLog& remote, std::int64_t now_ms);

// Deletes the log file; a missing file counts as deleted, another failure is Io.
VaultResult<void> clear(const Path& vault_folder);

}  // namespace vault_core::ai_access_log

namespace vault_core {

// Seconds an AI access request waits for the user's decision: assistants
// that give up on a tool call sooner get a shorter wait.
unsigned ai_client_wait_secs(std::string_view client);

}  // namespace vault_core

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
