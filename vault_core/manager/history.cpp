// Numbered and labelled copies of earlier item versions below "history" / id.
#include <algorithm>
#include <charconv>

#include "vault_core/history/labels.hpp"
#include "vault_core/manager/manager_internal.hpp"
#include "vault_core/store/file_changes.hpp"

namespace vault_core::manager {

namespace fs = std::filesystem;

namespace {

// "<n>~<label>.item" with n a 32-bit decimal (optional "+") and a label of 1
// to 16 hexadecimal digits; names with other labels are never read or pruned.
std::optional<HistoryLabel> labelled_name(std::string_view name) {
  // A name without the item suffix, such as the signature file beside a copy, is passed over here,
  // so each pair is listed once.
  if (!name.ends_with(item_suffix)) return std::nullopt;
  name.remove_suffix(item_suffix.size());
  // The split is at the first tilde, so a second one falls into the label and fails its check:
  // "7~ab~1.item" gives the label "ab~1" and is passed over.
  const auto tilde = name.find('~');
  if (tilde == std::string_view::npos) return std::nullopt;
  std::string_view number = name.substr(0, tilde);
  const std::string_view label = name.substr(tilde + 1);
  if (!is_valid_history_label(label)) return std::nullopt;
  // std::from_chars takes no plus sign itself, so one is removed first; "++7" still fails because
  // the second plus stays.
  if (number.starts_with('+')) number.remove_prefix(1);
  std::uint32_t n = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n, 10);
  // The whole text before the tilde must be digits that fit 32 bits: "7x" stops short of the end,
  // and "4294967296" is out of range. Both are passed over rather than read as some other version.
  if (number.empty() || ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return HistoryLabel{n, std::string(label)};
}

}  // namespace

// Writes the data file alone and returns the very bytes stored, so a caller can sign those without
// serializing the record again. The signature goes in afterwards through write_history_signature,
// with the same id and version.
VaultResult<std::string> ItemHistory::write_history_record(const ItemRecord& record) const {
  std::string bytes = record.serialize();
  if (auto written = write_file_atomic(history_version_path(root_, record.id, record.version), bytes); !written)
    return std::unexpected(written.error());
  return bytes;
}

VaultResult<void> ItemHistory::write_history_signature(const base::Uuid& id, std::uint32_t version,
                                                       const Signature& signature) const {
  return write_file_atomic(history_sig_path(root_, id, version), std::span<const std::uint8_t>(signature));
}

VaultResult<std::vector<std::uint32_t>> ItemHistory::list_history_versions(const base::Uuid& id) const {
  return list_version_numbers(item_history_dir(root_, id));
}

// Gives the labelled copies only; numbered ones come from list_history_versions. Files whose names
// do not parse are skipped without an error.
VaultResult<std::vector<HistoryLabel>> ItemHistory::list_history_entries(const base::Uuid& id) const {
  std::vector<HistoryLabel> entries;
  const Path folder = item_history_dir(root_, id);
  std::error_code ec;
  // An item without a history folder has no copies yet, which is an empty list and not a failure.
  if (!fs::exists(folder, ec) || ec) return entries;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    if (auto entry = labelled_name(it->path().filename().string())) entries.push_back(std::move(*entry));
  // Both opening the folder and stepping through it report through ec and end the loop, so the
  // check stands after it: a listing broken off half way is an error, never a shorter list.
  if (ec) return std::unexpected(VaultError::io("list folder " + folder.string() + ": " + ec.message(), ec.value()));
  // A directory is listed in no particular order, and prune_history removes from the front, so
  // this sort decides which labelled copies go.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Opens a change scope of its own for callers that have none, then does the work in the overload
// below. The scope is kept whatever the outcome, and the caller gets the pruning's own result.
VaultResult<void> ItemHistory::prune_history(const base::Uuid& id) const {
  VaultManager::ChangeScope scope(vault_);
  FileChanges& changes = scope.changes();
  auto pruned = prune_history(id, changes);
  scope.keep();
  return pruned;
}

// Labelled and numbered copies are each held to the limit separately. With a limit of 10, 12
// labelled and 11 numbered copies lose two and one, and 20 remain. Only a failed listing is
// returned as an error; a file that could not be removed is still listed, and so counted, at the
// next pruning.
VaultResult<void> ItemHistory::prune_history(const base::Uuid& id, FileChanges& changes) const {
  // Copies beyond the limit are only clutter: their removal needs no flush of the folder.
  auto remove_file = [&](const Path& path) { return changes.drop(path); };
  auto labelled = list_history_entries(id);
  if (!labelled) return std::unexpected(labelled.error());
  // The comparison must come before the subtraction: the sizes are unsigned, so 3 copies under a
  // limit of 10 would wrap round to a huge count and the loop would run past the end of the list.
  if (labelled->size() > history_limit_)
    for (std::size_t i = 0; i < labelled->size() - history_limit_; ++i) {
      const auto& [n, label] = (*labelled)[i];
      (void)remove_file(history_entry_path(root_, id, n, label));
      (void)remove_file(history_entry_sig_path(root_, id, n, label));
    }
  auto numbered = list_history_versions(id);
  if (!numbered) return std::unexpected(numbered.error());
  // The front of the list goes first, so this relies on list_version_numbers giving the lowest
  // versions first.
  if (numbered->size() > history_limit_)
    for (std::size_t i = 0; i < numbered->size() - history_limit_; ++i) {
      (void)remove_file(history_version_path(root_, id, (*numbered)[i]));
      (void)remove_file(history_sig_path(root_, id, (*numbered)[i]));
    }
  return {};
}

// The stored bytes as they are, with no parsing and no keys; read_history_version is the one that
// makes a record of them.
VaultResult<Bytes> ItemHistory::read_history_version_bytes(const base::Uuid& id, std::uint32_t version) const {
  return read_file(history_version_path(root_, id, version));
}

VaultResult<std::optional<Signature>> ItemHistory::read_history_signature(const base::Uuid& id,
                                                                          std::uint32_t version) const {
  return read_signature_file(history_sig_path(root_, id, version));
}

VaultResult<ItemRecord> ItemHistory::read_history_version(const VaultKeys& keys, const base::Uuid& id,
                                                          std::uint32_t version) const {
  return vault_.read_record_file(keys, history_version_path(root_, id, version), history_sig_path(root_, id, version),
                                 id);
}

}  // namespace vault_core::manager
