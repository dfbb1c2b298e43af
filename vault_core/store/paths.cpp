#include "vault_core/store/paths.hpp"

#include <string>

namespace vault_core {

namespace {

std::string named(const base::Uuid& id, std::string_view suffix) { return id.to_string() + std::string(suffix); }

std::string numbered(std::uint32_t n, std::string_view suffix) { return std::to_string(n) + std::string(suffix); }

std::string labelled(std::uint32_t n, std::string_view label, std::string_view suffix) {
  return std::to_string(n) + "~" + std::string(label) + std::string(suffix);
}

}  // namespace

Path vault_doc_path(const Path& folder) { return folder / vault_doc_file_name; }
Path manifest_path(const Path& folder) { return folder / manifest_file_name; }
Path manifest_sig_path(const Path& folder) { return folder / manifest_sig_file_name; }

Path items_dir(const Path& folder) { return folder / "items"; }
Path trash_dir(const Path& folder) { return folder / "trash"; }
Path history_dir(const Path& folder) { return folder / "history"; }
Path item_path(const Path& folder, const base::Uuid& id) { return items_dir(folder) / named(id, item_suffix); }
Path item_sig_path(const Path& folder, const base::Uuid& id) { return items_dir(folder) / named(id, signature_suffix); }
Path trash_item_path(const Path& folder, const base::Uuid& id) { return trash_dir(folder) / named(id, item_suffix); }
Path trash_sig_path(const Path& folder, const base::Uuid& id) {
  return trash_dir(folder) / named(id, signature_suffix);
}
Path item_history_dir(const Path& folder, const base::Uuid& id) { return history_dir(folder) / id.to_string(); }
Path history_version_path(const Path& folder, const base::Uuid& id, std::uint32_t version) {
  return item_history_dir(folder, id) / numbered(version, item_suffix);
}
Path history_sig_path(const Path& folder, const base::Uuid& id, std::uint32_t version) {
  return item_history_dir(folder, id) / numbered(version, signature_suffix);
}
Path history_entry_path(const Path& folder, const base::Uuid& id, std::uint32_t version, std::string_view label) {
  return item_history_dir(folder, id) / labelled(version, label, item_suffix);
}
Path history_entry_sig_path(const Path& folder, const base::Uuid& id, std::uint32_t version, std::string_view label) {
  return item_history_dir(folder, id) / labelled(version, label, signature_suffix);
}
Path item_conflicts_dir(const Path& folder, const base::Uuid& id) { return folder / "conflicts" / id.to_string(); }
Path conflict_copy_path(const Path& folder, const base::Uuid& id, std::uint32_t number) {
  return item_conflicts_dir(folder, id) / numbered(number, item_suffix);
}
Path item_superseded_dir(const Path& folder, const base::Uuid& id) { return folder / "superseded" / id.to_string(); }
Path superseded_copy_path(const Path& folder, const base::Uuid& id, std::uint32_t number) {
  return item_superseded_dir(folder, id) / numbered(number, item_suffix);
}
Path sync_base_dir(const Path& folder) { return folder / "sync-base"; }
Path sync_base_item_path(const Path& folder, const base::Uuid& id) {
  return sync_base_dir(folder) / named(id, item_suffix);
}
Path attachments_dir(const Path& folder) { return folder / "attachments"; }
Path attachment_blob_path(const Path& folder, const base::Uuid& attachment_id) {
  return attachments_dir(folder) / named(attachment_id, ".blob");
}

}  // namespace vault_core
