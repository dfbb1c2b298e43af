// Copies of earlier versions written as given, labelled copies, and the
// version history the user sees.
#include <algorithm>

#include "vault_core/history/labels.hpp"
#include "vault_core/manager/manager_internal.hpp"
#include "vault_core/store/item_files.hpp"

namespace vault_core::manager {

namespace {

// The label becomes part of a file name, so it is checked before a path is built from it.
// Hexadecimal digits alone also keep out the tilde and the slash, and a copy under another kind of
// label would never be listed or pruned by the code that reads the names back.
VaultResult<void> check_label(std::string_view label) {
  if (!is_valid_history_label(label))
    return std::unexpected(VaultError::invalid_argument("history label must be 1 to 16 hexadecimal digits"));
  return {};
}

// The data file first: a signature never stands beside a file it was not made for.
VaultResult<void> write_copy(const Path& item_file, const Path& sig_file, std::span<const std::uint8_t> bytes,
                             const Signature& signature) {
  if (auto written = write_file_atomic(item_file, bytes); !written) return written;
  return write_file_atomic(sig_file, std::span<const std::uint8_t>(signature));
}

// Takes the outcome of a read as it comes, so a failed read passes straight through and nothing is
// decrypted.
VaultResult<DecryptedItem> opened(VaultResult<ItemRecord> record, const VaultKeys& keys) {
  if (!record) return std::unexpected(record.error());
  auto payload = decrypt_item_record(*record, keys);
  if (!payload) return std::unexpected(payload.error());
  // The record is moved only here, after decrypt_item_record has used it.
  return DecryptedItem{std::move(*record), std::move(*payload)};
}

}  // namespace

// The bytes are stored untouched: they are not parsed, nor compared with the id, the version or
// the signature, so the caller must pass a matching set. write_history_record, in contrast,
// serializes a record and leaves the signature to a second call.
VaultResult<void> ItemHistory::write_history_version(const base::Uuid& id, std::uint32_t version,
                                                     std::span<const std::uint8_t> bytes,
                                                     const Signature& signature) const {
  return write_copy(history_version_path(root_, id, version), history_sig_path(root_, id, version), bytes, signature);
}

VaultResult<void> ItemHistory::write_history_entry(const base::Uuid& id, std::uint32_t version, std::string_view label,
                                                   std::span<const std::uint8_t> bytes,
                                                   const Signature& signature) const {
  // A refused label returns before either file is written.
  if (auto valid = check_label(label); !valid) return valid;
  return write_copy(history_entry_path(root_, id, version, label), history_entry_sig_path(root_, id, version, label),
                    bytes, signature);
}

VaultResult<ItemRecord> ItemHistory::read_history_entry(const VaultKeys& keys, const base::Uuid& id,
                                                        std::uint32_t version, std::string_view label) const {
  if (auto valid = check_label(label); !valid) return std::unexpected(valid.error());
  return vault_.read_record_file(keys, history_entry_path(root_, id, version, label),
                                 history_entry_sig_path(root_, id, version, label), id);
}

VaultResult<DecryptedItem> ItemHistory::open_history_version(const VaultKeys& keys, const base::Uuid& id,
                                                             std::uint32_t version) const {
  return opened(read_history_version(keys, id, version), keys);
}

VaultResult<DecryptedItem> ItemHistory::open_history_entry(const VaultKeys& keys, const base::Uuid& id,
                                                           std::uint32_t version, std::string_view label) const {
  return opened(read_history_entry(keys, id, version, label), keys);
}

// Merges numbered and labelled copies into one list. Each copy's record is read for its time of
// change, so the cost grows with the number of copies, but no payload is decrypted. One copy that
// cannot be read fails the whole list instead of being left out.
VaultResult<std::vector<HistoryEntry>> ItemHistory::list_item_history(const VaultKeys& keys,
                                                                      const base::Uuid& id) const {
  // Staged changes of the item are absorbed before the folder is listed, so that any copy this
  // adds is in the result.
  if (auto absorbed = vault_.sync_staging().absorb_item_staging(keys, id); !absorbed)
    return std::unexpected(absorbed.error());
  std::vector<HistoryEntry> entries;

  auto numbered = list_history_versions(id);
  if (!numbered) return std::unexpected(numbered.error());
  for (std::uint32_t n : *numbered) {
    auto record = read_history_version(keys, id, n);
    if (!record) return std::unexpected(record.error());
    // No label marks a numbered copy, which is opened with open_history_version; one with a label
    // needs open_history_entry. The version is taken from the file's name, not from the record.
    entries.push_back(HistoryEntry{std::nullopt, id, record->updated_at, n});
  }

  auto labelled = list_history_entries(id);
  if (!labelled) return std::unexpected(labelled.error());
  for (const auto& [n, label] : *labelled) {
    auto record = read_history_entry(keys, id, n, label);
    if (!record) return std::unexpected(record.error());
    entries.push_back(HistoryEntry{label, id, record->updated_at, n});
  }

  // Ordered by version, then by time of change: version 3 changed at 50, label "ab" of version 3
  // changed at 40, and version 2 come out as 2, 3 "ab", 3. The sort is stable, so on a full tie
  // the numbered copy, added first, stays ahead of the labelled ones.
  std::stable_sort(entries.begin(), entries.end(), [](const HistoryEntry& a, const HistoryEntry& b) {
    if (a.version != b.version) return a.version < b.version;
    return a.updated_at < b.updated_at;
  });
  return entries;
}

}  // namespace vault_core::manager
