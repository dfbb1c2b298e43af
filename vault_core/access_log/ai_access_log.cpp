#include "vault_core/access_log/ai_access_log.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>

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

base::SecretString plaintext_of(const AiAccessLog& log) {
  base::SecretString out;
  base::json::Writer w(out, base::json::Layout::compact);
  w.begin_object();
  w.key("schema_version");
  w.unsigned_integer(log.schema_version);
  w.key("entries");
  w.begin_array();
  for (const auto& entry : log.entries) write_entry(w, entry);
  w.end_array();
  w.end_object();
  w.flush();
  return out;
}

bool same_event(const AiAccessEntry& a, const AiAccessEntry& b) {
  return a.at == b.at && a.client == b.client && a.action == b.action && a.item_id == b.item_id;
}

}  // namespace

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

AiAccessLog read(const Path& vault_folder, const crypto_core::VaultKeys& keys) {
  auto log = read_for_update(vault_folder, keys);
  return log ? std::move(*log) : AiAccessLog{};
}

VaultResult<AiAccessLog> read_for_update(const Path& vault_folder, const crypto_core::VaultKeys& keys) {
  auto bytes = read_file(log_path(vault_folder));
  if (!bytes) {
    if (bytes.error().kind() == VaultError::Kind::NotFound) return AiAccessLog{};
    return std::unexpected(bytes.error());
  }
  auto log = AiAccessLog::deserialize(*bytes, keys);
  if (!log) return std::unexpected(VaultError::corrupted());
  return std::move(*log);
}

VaultResult<void> save(const Path& vault_folder, const crypto_core::VaultKeys& keys, const AiAccessLog& log) {
  auto bytes = log.serialize(keys);
  if (!bytes) return std::unexpected(bytes.error());
  return write_file_atomic(log_path(vault_folder), *bytes);
}

VaultResult<void> save_trimmed(const Path& vault_folder, const crypto_core::VaultKeys& keys, AiAccessLog log,
                               std::int64_t now_ms) {
  log.trim(now_ms);
  return save(vault_folder, keys, log);
}

VaultResult<void> append(const Path& vault_folder, const crypto_core::VaultKeys& keys, AiAccessEntry entry,
                         std::int64_t now_ms) {
  auto log = read_for_update(vault_folder, keys);
  if (!log) return std::unexpected(log.error());
  log->entries.push_back(std::move(entry));
  return save_trimmed(vault_folder, keys, std::move(*log), now_ms);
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
  const Path path = log_path(vault_folder);
  std::error_code ec;
  if (std::filesystem::remove(path, ec) || !ec) return {};
  return std::unexpected(VaultError::io("remove " + path.string() + ": " + ec.message(), ec.value()));
}

}  // namespace vault_core::ai_access_log
