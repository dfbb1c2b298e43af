// The AI access log of a vault: what AI clients asked for and read, one
// sealed file ("ai_access.enc") in the vault folder, bounded to 90 days and
// 2000 entries.
//
// The file holds an EncryptedItemBlob sealed under the vault's keys with
// ai_access_log_seal_id in place of an item id, so it never opens as an item
// nor in another vault. Its plaintext is the compact JSON of AiAccessLog.
//
// Appends do not rewrite it: each request's entries go as one sealed record
// (a line: an EncryptedItemBlob under ai_access_record_seal_id of
// {"base": <hex BLAKE2b-256 of the log file's bytes>, "entries": [...]}) at the
// end of "ai_access.added", flushed. Reading takes the log file, then the
// records whose base is the log file as it is now. Once the records pass
// their bound the next append folds them in: one whole, trimmed, atomic
// write of the log file, after which no record's base matches any more (a
// stop before the records file is removed leaves it adding nothing). So a
// stop at any step loses no entry and counts none twice; a torn last record
// does not open and adds nothing. The log file itself, what sync uploads
// and a rekey re-seals, keeps its form.
//
// An appender that keeps an ai_access_log::AppendCursor reads and digests
// the log file once per version of it: later appends check its identity
// (one stat) and only seal and write their own record, whatever the log's
// size. Records fold once they pass their bound or the log file's own size,
// so a fold's share of each request stays the same at any log size too.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_identity.hpp"
#include "base/json/descriptors.hpp"
#include "base/uuid.hpp"
#include "crypto_core/keys.hpp"
#include "crypto_core/records.hpp"
#include "vault_core/error.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_core {

inline constexpr std::string_view ai_access_log_file_name = "ai_access.enc";
inline constexpr std::string_view ai_access_added_file_name = "ai_access.added";
// Records past this size, and past the log file's own, are folded into the
// log file at the next append.
inline constexpr std::uint64_t ai_access_added_fold_bytes = 256 * 1024;

// Version nibble 0 and variant bits 111: no UUID can equal it. Part of the
// file format: never change it.
inline constexpr crypto_core::RawId ai_access_log_seal_id = {0x4f, 0x42, 0x4c, 0x4e, 0x00, 0x00, 0x00, 0x03,
                                                             0xe0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03};

// The appended records' seal id, beside the log file's: a record never
// opens as a whole log nor the other way round.
inline constexpr crypto_core::RawId ai_access_record_seal_id = {0x4f, 0x42, 0x4c, 0x4e, 0x00, 0x00, 0x00, 0x04,
                                                                0xe0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04};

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
  // The trim but for age: what reading a log file with its records gives.
  void bound();

  friend bool operator==(const AiAccessLog&, const AiAccessLog&) = default;

 private:
  void keep_newest();
};

}  // namespace vault_core

namespace vault_core::ai_access_log {

// What an appender remembers of the log file that its records extend: its
// digest, and the file's identity when those bytes were read or written.
// Once that identity had settled when the bytes were read (no later file
// can then share it), an unchanged identity stands for them and the file is
// not read again; before that, bytes of the same digest need no other
// check. The vault's session holds it, under the sessions lock; any other
// write of the log file changes the identity.
struct AppendCursor {
  Path folder;
  std::optional<base::FileIdentity> log{};  // none: nothing remembered
  std::string base_digest{};                // bytes that records may extend
  bool settled = false;                     // `log` alone stands for them
};

Path log_path(const Path& vault_folder);
Path added_path(const Path& vault_folder);

// The vault's log (the log file and the records that extend it), entries in
// the order written. Never fails: a missing,
// unreadable or undecryptable log reads as the empty log.
AiAccessLog read(const Path& vault_folder, const crypto_core::VaultKeys& keys);

// The log to change: a missing file is the empty log, but one that exists
// and cannot be read (damaged, foreign keys, a later schema) is an error, so
// that an append never replaces it with a log of one entry.
VaultResult<AiAccessLog> read_for_update(const Path& vault_folder, const crypto_core::VaultKeys& keys);

// Writes the log as given (no trim), atomically, in place of the log file
// and its records.
VaultResult<void> save(const Path& vault_folder, const crypto_core::VaultKeys& keys, const AiAccessLog& log);
VaultResult<void> save_trimmed(const Path& vault_folder, const crypto_core::VaultKeys& keys, AiAccessLog log,
                               std::int64_t now_ms);

// Adds the entry; a fold or the first write trims at now_ms. An existing
// log that cannot be read is left alone and its read error returned.
VaultResult<void> append(const Path& vault_folder, const crypto_core::VaultKeys& keys, AiAccessEntry entry,
                         std::int64_t now_ms);
// The entries of one request, as one record.
VaultResult<void> append_all(const Path& vault_folder, const crypto_core::VaultKeys& keys,
                             std::span<const AiAccessEntry> entries, std::int64_t now_ms);
// The same, taking what `cursor` remembers in place of reading the log file
// and leaving there what the next append may take.
VaultResult<void> append_all(const Path& vault_folder, const crypto_core::VaultKeys& keys,
                             std::span<const AiAccessEntry> entries, std::int64_t now_ms, AppendCursor& cursor);

struct MergedAiAccessLog {
  AiAccessLog log;
  bool local_changed = false;   // the trimmed local log differs from `log`
  bool remote_changed = false;  // the trimmed remote log differs from `log`
};
MergedAiAccessLog merge(const AiAccessLog& local, const AiAccessLog& remote, std::int64_t now_ms);

// Deletes the log file and its records; a missing file counts as deleted,
// another failure is Io.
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
