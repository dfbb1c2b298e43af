#include "vault_core/access_log/ai_access_log.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/encoding.hpp"
#include "base/io_fault.hpp"
#include "base/json/writer.hpp"
#include "base/secret.hpp"
#include "crypto_core/item.hpp"
#include "vault_core/records/key_records.hpp"
#include "vault_core/store/files.hpp"

namespace vault_core {

namespace {

// Written by hand: "unverified" appears only when true, which the record
// descriptor cannot say for a plain flag.
void write_entry(base::json::Writer& w, const AiAccessEntry& entry) {
  w.begin_object();
  w.key("at");
  w.integer(entry.at);
  w.key("client");
  w.string(entry.client);
  w.key("item_id");
  w.string(entry.item_id.to_string());
  w.key("action");
  w.string(entry.action);
  const std::array<std::pair<std::string_view, const std::optional<std::string>*>, 3> texts{
      {{"field", &entry.field}, {"stage", &entry.stage}, {"via", &entry.via}}};
  for (const auto& [key, value] : texts) {
    if (!value->has_value()) continue;
    w.key(key);
    w.string(**value);
  }
  if (entry.unverified) {
    w.key("unverified");
    w.boolean(true);
  }
  w.end_object();
}

void write_entries(base::json::Writer& w, std::span<const AiAccessEntry> entries) {
  w.key("entries");
  w.begin_array();
  for (const auto& entry : entries) write_entry(w, entry);
  w.end_array();
}

base::SecretString plaintext_of(const AiAccessLog& log) {
  base::SecretString out;
  base::json::Writer w(out, base::json::Layout::compact);
  w.begin_object();
  w.key("schema_version");
  w.unsigned_integer(log.schema_version);
  write_entries(w, log.entries);
  w.end_object();
  w.flush();
  return out;
}

// One appended record: the entries of one request and the log file they
// extend, named by the digest of its bytes.
struct AiAccessRecord {
  std::string base;
  std::vector<AiAccessEntry> entries;
};

base::SecretString record_plaintext(std::string_view base_digest, std::span<const AiAccessEntry> entries) {
  base::SecretString out;
  base::json::Writer w(out, base::json::Layout::compact);
  w.begin_object();
  w.key("base");
  w.string(base_digest);
  write_entries(w, entries);
  w.end_object();
  w.flush();
  return out;
}

bool same_event(const AiAccessEntry& a, const AiAccessEntry& b) {
  return a.at == b.at && a.client == b.client && a.action == b.action && a.item_id == b.item_id;
}

}  // namespace

}  // namespace vault_core

template <>
struct base::json::Record<vault_core::AiAccessRecord> {
  using T = vault_core::AiAccessRecord;
  static constexpr std::string_view name = "AiAccessRecord";
  static constexpr auto fields = std::make_tuple(required("base", &T::base), required("entries", &T::entries));
};

namespace vault_core {

std::optional<AiAccessLog> AiAccessLog::deserialize(std::span<const std::uint8_t> file_bytes,
                                                    const crypto_core::VaultKeys& keys) {
  auto blob = read_record<crypto_core::EncryptedItemBlob>(as_text(file_bytes));
  if (!blob) return std::nullopt;
  auto plaintext = crypto_core::open_item(*blob, ai_access_log_seal_id, keys);
  if (!plaintext) return std::nullopt;
  auto log = base::json::read<AiAccessLog>(as_text(*plaintext));
  if (!log || log->schema_version > ai_access_log_schema_version) return std::nullopt;
  return std::move(*log);
}

VaultResult<std::vector<std::uint8_t>> AiAccessLog::serialize(const crypto_core::VaultKeys& keys) const {
  const base::SecretString plaintext = plaintext_of(*this);
  auto blob = crypto_core::seal_item(as_bytes(plaintext.view()), ai_access_log_seal_id, keys);
  if (!blob) return std::unexpected(VaultError::crypto(blob.error()));
  const std::string text = record_to_compact(*blob);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

void AiAccessLog::trim(std::int64_t now_ms) {
  schema_version = ai_access_log_schema_version;
  std::ranges::stable_sort(entries, {}, &AiAccessEntry::at);
  const auto repeats = std::ranges::unique(entries, same_event);
  entries.erase(repeats.begin(), repeats.end());
  const std::int64_t oldest_kept = now_ms - ai_access_log_max_age_ms;
  std::erase_if(entries, [oldest_kept](const AiAccessEntry& e) { return e.at < oldest_kept; });
  keep_newest();
}

void AiAccessLog::bound() {
  schema_version = ai_access_log_schema_version;
  std::ranges::stable_sort(entries, {}, &AiAccessEntry::at);
  const auto repeats = std::ranges::unique(entries, same_event);
  entries.erase(repeats.begin(), repeats.end());
  keep_newest();
}

void AiAccessLog::keep_newest() {
  if (entries.size() > ai_access_log_max_entries) {
    entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(ai_access_log_max_entries));
  }
}

unsigned ai_client_wait_secs(std::string_view client) {
  std::string lower(client);
  std::ranges::transform(lower, lower.begin(), [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
  if (lower.find("claude") != std::string::npos) return 90;
  for (std::string_view name : {"cursor", "codex", "windsurf"}) {
    if (lower.find(name) != std::string::npos) return 30;
  }
  return 45;
}

}  // namespace vault_core

namespace vault_core::ai_access_log {

Path log_path(const Path& vault_folder) { return vault_folder / ai_access_log_file_name; }
Path added_path(const Path& vault_folder) { return vault_folder / ai_access_added_file_name; }

namespace {

VaultError added_io_error(std::string_view what, const Path& path, int error) {
  return VaultError::io(std::string(what) + " " + path.string() + ": " + std::strerror(error), error);
}

struct AddedFd {
  int fd = -1;
  AddedFd(const AddedFd&) = delete;
  AddedFd& operator=(const AddedFd&) = delete;
  explicit AddedFd(int f) : fd(f) {}
  ~AddedFd() {
    if (fd >= 0) ::close(fd);
  }
};

// The digest that names a log file's bytes in the records that extend it
// (BLAKE2b-256: every append takes it over the whole file).
std::string base_digest_of(std::span<const std::uint8_t> log_bytes) {
  std::array<std::uint8_t, crypto_generichash_BYTES> digest{};
  crypto_generichash(digest.data(), digest.size(), log_bytes.data(), log_bytes.size(), nullptr, 0);
  return base::hex_encode(digest);
}

// The entries of the added records that extend the log whose digest is
// `base_digest`, up to the first when `first_only`. A record that does not
// open (the torn end of a stop in the middle of an append) or extends
// another log (a whole write came after it) adds nothing.
void add_records(std::span<const std::uint8_t> added, std::string_view base_digest, const crypto_core::VaultKeys& keys,
                 std::vector<AiAccessEntry>& out, bool first_only = false) {
  const std::string_view text = as_text(added);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    auto blob = read_record<crypto_core::EncryptedItemBlob>(line);
    if (!blob) continue;
    auto plaintext = crypto_core::open_item(*blob, ai_access_record_seal_id, keys);
    if (!plaintext) continue;
    auto record = base::json::read<AiAccessRecord>(as_text(*plaintext));
    if (!record || record->base != base_digest) continue;
    out.insert(out.end(), std::make_move_iterator(record->entries.begin()),
               std::make_move_iterator(record->entries.end()));
    if (first_only) return;
  }
}

// Whether new entries can go as a record after the log file of these
// bytes: it reads whole and a trim at now_ms would leave it as it is.
// A record that extends it already says so, since the first record of a
// log file is written only after that check: then the file need not be
// opened and parsed again. Otherwise the append folds, and so trims, or
// finds the file unreadable.
VaultResult<bool> records_may_extend(const Path& vault_folder, std::span<const std::uint8_t> log_bytes,
                                     std::string_view base_digest, const crypto_core::VaultKeys& keys,
                                     std::int64_t now_ms) {
  auto added = read_file(added_path(vault_folder));
  if (!added && added.error().kind() != VaultError::Kind::NotFound) return std::unexpected(added.error());
  if (added) {
    std::vector<AiAccessEntry> first;
    add_records(*added, base_digest, keys, first, true);
    if (!first.empty()) return true;
  }
  auto log = AiAccessLog::deserialize(log_bytes, keys);
  if (!log) return false;
  AiAccessLog trimmed = *log;
  trimmed.trim(now_ms);
  return trimmed == *log;
}

// The log file's bytes with the identity of the file they came from, or
// none when there is no log file.
VaultResult<std::optional<IdentifiedBytes>> log_file_read(const Path& vault_folder) {
  auto read = read_file_identified(log_path(vault_folder));
  if (read) return std::optional(std::move(*read));
  if (read.error().kind() == VaultError::Kind::NotFound) return std::optional<IdentifiedBytes>{};
  return std::unexpected(read.error());
}

VaultResult<std::optional<Bytes>> log_file_bytes(const Path& vault_folder) {
  auto read = log_file_read(vault_folder);
  if (!read) return std::unexpected(read.error());
  if (!*read) return std::optional<Bytes>{};
  return std::optional(std::move((*read)->bytes));
}

VaultResult<AiAccessLog> read_whole(const Path& vault_folder, const crypto_core::VaultKeys& keys,
                                    const std::optional<Bytes>& log_bytes) {
  AiAccessLog log;
  if (log_bytes) {
    auto opened = AiAccessLog::deserialize(*log_bytes, keys);
    if (!opened) return std::unexpected(VaultError::corrupted());
    log = std::move(*opened);
  }
  auto added = read_file(added_path(vault_folder));
  if (!added) {
    if (added.error().kind() == VaultError::Kind::NotFound) return log;
    return std::unexpected(added.error());
  }
  // Records only ever extend a log file: the first append writes it whole.
  if (!log_bytes) return log;
  const std::size_t own = log.entries.size();
  add_records(*added, base_digest_of(*log_bytes), keys, log.entries);
  // With its records the log is what a fold would write, but for age.
  if (log.entries.size() != own) log.bound();
  return log;
}

// Best effort: a file of records left behind extends a log that is gone
// and adds nothing; the next fold tries again.
void drop_added(const Path& vault_folder) { (void)remove_file(added_path(vault_folder)); }

VaultResult<void> append_record(const Path& vault_folder, const crypto_core::VaultKeys& keys,
                                std::string_view base_digest, std::span<const AiAccessEntry> entries) {
  const base::SecretString plaintext = record_plaintext(base_digest, entries);
  auto blob = crypto_core::seal_item(as_bytes(plaintext.view()), ai_access_record_seal_id, keys);
  if (!blob) return std::unexpected(VaultError::crypto(blob.error()));
  // A newline before as well as after: a record torn by a stop stays a line of its own.
  const std::string line = "\n" + record_to_compact(*blob) + "\n";
  const Path path = added_path(vault_folder);
  if (!path_exists(path)) return write_file_atomic(path, line);
  if (base::io_fault::should_fail())
    return std::unexpected(added_io_error("append to", path, base::io_fault::injected_errno()));
  AddedFd file{::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW)};
  if (file.fd < 0) return std::unexpected(added_io_error("open", path, errno));
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(file.fd, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(added_io_error("append to", path, n < 0 ? errno : EIO));
    written += static_cast<std::size_t>(n);
  }
  if (::fdatasync(file.fd) != 0) return std::unexpected(added_io_error("flush", path, errno));
  return {};
}

// A whole write of the log file, in place of it and its records.
VaultResult<base::FileIdentity> write_log_file(const Path& vault_folder, std::span<const std::uint8_t> bytes) {
  auto written = write_file_atomic_identified(log_path(vault_folder), bytes);
  if (!written) return std::unexpected(written.error());
  // The new file's digest is no record's base any more: they are folded in or gone.
  drop_added(vault_folder);
  return *written;
}

// Records fold into the log file once they pass their bound or the log
// file's own size, whichever is more: a fold rewrites the whole file, so
// each request's share of it stays the same at any log size.
bool fold_due(std::uint64_t added_bytes, std::uint64_t log_bytes) {
  return added_bytes >= std::max(ai_access_added_fold_bytes, log_bytes);
}

std::uint64_t added_size(const Path& vault_folder) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(added_path(vault_folder), ec);
  return ec ? 0 : size;
}

// Whether a record can follow the log file that the cursor names without
// reading it: its identity stands for the bytes and no fold is due.
bool cursor_stands(const AppendCursor& cursor, std::uint64_t added_bytes) {
  return cursor.settled && cursor.log && !fold_due(added_bytes, cursor.log->size) &&
         base::file_identity(log_path(cursor.folder)) == cursor.log;
}

// Whether records may extend the log file as read; when they may, the
// cursor names it.
VaultResult<bool> extendable(const Path& vault_folder, const crypto_core::VaultKeys& keys, const IdentifiedBytes& file,
                             std::int64_t seen_at, std::int64_t now_ms, AppendCursor& cursor) {
  std::string base_digest = base_digest_of(file.bytes);
  // Bytes the cursor already knows records may extend need no second look.
  if (cursor.base_digest.empty() || base_digest != cursor.base_digest) {
    auto may = records_may_extend(vault_folder, file.bytes, base_digest, keys, now_ms);
    if (!may || !*may) return may;
  }
  cursor =
      AppendCursor{vault_folder, file.identity, std::move(base_digest), base::identity_settled(file.identity, seen_at)};
  return true;
}

// The log, its records and the new entries as one whole, trimmed log file.
VaultResult<void> fold(const Path& vault_folder, const crypto_core::VaultKeys& keys,
                       const std::optional<Bytes>& log_bytes, std::span<const AiAccessEntry> entries,
                       std::int64_t now_ms, AppendCursor& cursor) {
  cursor = AppendCursor{vault_folder};
  auto log = read_whole(vault_folder, keys, log_bytes);
  if (!log) return std::unexpected(log.error());
  log->entries.insert(log->entries.end(), entries.begin(), entries.end());
  log->trim(now_ms);
  auto bytes = log->serialize(keys);
  if (!bytes) return std::unexpected(bytes.error());
  auto written = write_log_file(vault_folder, *bytes);
  if (!written) return std::unexpected(written.error());
  // Trimmed as written, so records may extend it; its identity is too new to stand for it yet.
  cursor = AppendCursor{vault_folder, *written, base_digest_of(*bytes), false};
  return {};
}

}  // namespace

AiAccessLog read(const Path& vault_folder, const crypto_core::VaultKeys& keys) {
  auto log = read_for_update(vault_folder, keys);
  return log ? std::move(*log) : AiAccessLog{};
}

VaultResult<AiAccessLog> read_for_update(const Path& vault_folder, const crypto_core::VaultKeys& keys) {
  auto bytes = log_file_bytes(vault_folder);
  if (!bytes) return std::unexpected(bytes.error());
  return read_whole(vault_folder, keys, *bytes);
}

VaultResult<void> save(const Path& vault_folder, const crypto_core::VaultKeys& keys, const AiAccessLog& log) {
  auto bytes = log.serialize(keys);
  if (!bytes) return std::unexpected(bytes.error());
  auto written = write_log_file(vault_folder, *bytes);
  if (!written) return std::unexpected(written.error());
  return {};
}

VaultResult<void> save_trimmed(const Path& vault_folder, const crypto_core::VaultKeys& keys, AiAccessLog log,
                               std::int64_t now_ms) {
  log.trim(now_ms);
  return save(vault_folder, keys, log);
}

VaultResult<void> append(const Path& vault_folder, const crypto_core::VaultKeys& keys, AiAccessEntry entry,
                         std::int64_t now_ms) {
  return append_all(vault_folder, keys, std::span<const AiAccessEntry>(&entry, 1), now_ms);
}

VaultResult<void> append_all(const Path& vault_folder, const crypto_core::VaultKeys& keys,
                             std::span<const AiAccessEntry> entries, std::int64_t now_ms) {
  AppendCursor cursor;
  return append_all(vault_folder, keys, entries, now_ms, cursor);
}

VaultResult<void> append_all(const Path& vault_folder, const crypto_core::VaultKeys& keys,
                             std::span<const AiAccessEntry> entries, std::int64_t now_ms, AppendCursor& cursor) {
  if (entries.empty()) return {};
  if (cursor.folder != vault_folder) cursor = AppendCursor{vault_folder};
  const std::uint64_t added_bytes = added_size(vault_folder);
  if (cursor_stands(cursor, added_bytes)) return append_record(vault_folder, keys, cursor.base_digest, entries);
  // Taken before the read: an identity settled by then names these bytes alone.
  const std::int64_t seen_at = base::file_clock_now_ns();
  auto log_file = log_file_read(vault_folder);
  if (!log_file) return std::unexpected(log_file.error());
  if (*log_file && !fold_due(added_bytes, (*log_file)->bytes.size())) {
    auto extends = extendable(vault_folder, keys, **log_file, seen_at, now_ms, cursor);
    if (!extends) return std::unexpected(extends.error());
    if (*extends) return append_record(vault_folder, keys, cursor.base_digest, entries);
  }
  // The first entries, or a file of records past its bound: fold it all into one whole log.
  std::optional<Bytes> log_bytes;
  if (*log_file) log_bytes = std::move((*log_file)->bytes);
  return fold(vault_folder, keys, log_bytes, entries, now_ms, cursor);
}

MergedAiAccessLog merge(const AiAccessLog& local, const AiAccessLog& remote, std::int64_t now_ms) {
  MergedAiAccessLog merged;
  merged.log.entries = local.entries;
  merged.log.entries.insert(merged.log.entries.end(), remote.entries.begin(), remote.entries.end());
  merged.log.trim(now_ms);
  const auto differs = [&](AiAccessLog side) {
    side.trim(now_ms);
    return side.entries != merged.log.entries;
  };
  merged.local_changed = differs(local);
  merged.remote_changed = differs(remote);
  return merged;
}

VaultResult<void> clear(const Path& vault_folder) {
  // The log file first: the records left by a stop before the second
  // removal extend a file that is gone, so they add nothing.
  for (const Path& path : {log_path(vault_folder), added_path(vault_folder)}) {
    std::error_code ec;
    if (std::filesystem::remove(path, ec) || !ec) continue;
    return std::unexpected(VaultError::io("remove " + path.string() + ": " + ec.message(), ec.value()));
  }
  return {};
}

}  // namespace vault_core::ai_access_log
