// Where each file of a vault folder lives. Pure path arithmetic: nothing here
// touches the disk. Ids are always written in their 36-character form.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/uuid.hpp"

namespace vault_core {

using Path = std::filesystem::path;

inline constexpr std::string_view vault_doc_file_name = "vault.json";
inline constexpr std::string_view manifest_file_name = "manifest.enc";
inline constexpr std::string_view manifest_sig_file_name = "manifest.sig";
inline constexpr std::string_view purge_log_file_name = "sync.purged.json";
inline constexpr std::string_view item_suffix = ".item";
inline constexpr std::string_view signature_suffix = ".sig";

Path vault_doc_path(const Path& folder);
Path manifest_path(const Path& folder);
Path manifest_sig_path(const Path& folder);

Path items_dir(const Path& folder);
Path trash_dir(const Path& folder);
Path history_dir(const Path& folder);
Path item_path(const Path& folder, const base::Uuid& id);
Path item_sig_path(const Path& folder, const base::Uuid& id);
Path trash_item_path(const Path& folder, const base::Uuid& id);
Path trash_sig_path(const Path& folder, const base::Uuid& id);
Path item_history_dir(const Path& folder, const base::Uuid& id);
Path history_version_path(const Path& folder, const base::Uuid& id, std::uint32_t version);
Path history_sig_path(const Path& folder, const base::Uuid& id, std::uint32_t version);
Path history_entry_path(const Path& folder, const base::Uuid& id, std::uint32_t version, std::string_view label);
Path history_entry_sig_path(const Path& folder, const base::Uuid& id, std::uint32_t version, std::string_view label);
Path item_conflicts_dir(const Path& folder, const base::Uuid& id);
Path conflict_copy_path(const Path& folder, const base::Uuid& id, std::uint32_t number);
Path item_superseded_dir(const Path& folder, const base::Uuid& id);
Path superseded_copy_path(const Path& folder, const base::Uuid& id, std::uint32_t number);
Path sync_base_dir(const Path& folder);
Path sync_base_item_path(const Path& folder, const base::Uuid& id);
Path attachments_dir(const Path& folder);
Path attachment_blob_path(const Path& folder, const base::Uuid& attachment_id);

}  // namespace vault_core
