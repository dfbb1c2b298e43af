#include "vault_core/store/attachment_removals.hpp"

#include <algorithm>
#include <string>

#include "base/json/codec.hpp"
#include "vault_core/store/files.hpp"

namespace vault_core {

Path removal_log_path(const Path& folder) { return attachments_dir(folder) / ".removed.json"; }

namespace {

bool listed(std::span<const base::Uuid> ids, const base::Uuid& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

std::vector<base::Uuid> read_attachment_removals(const Path& folder) {
  auto bytes = read_file(removal_log_path(folder));
  if (!bytes) return {};
  auto ids = base::json::read<std::vector<base::Uuid>>(as_text(*bytes));
  if (!ids) return {};
  return std::move(*ids);
}

VaultResult<void> write_attachment_removals(const Path& folder, std::span<const base::Uuid> ids) {
  std::string text = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) text += ',';
    text += '"';
    text += ids[i].to_string();
    text += '"';
  }
  text += ']';
  return write_file_atomic(removal_log_path(folder), text);
}

VaultResult<void> record_attachment_removal(const Path& folder, const base::Uuid& id) {
  std::vector<base::Uuid> ids = read_attachment_removals(folder);
  if (listed(ids, id)) return {};
  ids.push_back(id);
  return write_attachment_removals(folder, ids);
}

VaultResult<void> clear_attachment_removals(const Path& folder, std::span<const base::Uuid> ids) {
  if (ids.empty()) return {};
  std::vector<base::Uuid> kept = read_attachment_removals(folder);
  const std::size_t before = kept.size();
  std::erase_if(kept, [&](const base::Uuid& id) { return listed(ids, id); });
  if (kept.size() == before) return {};
  return write_attachment_removals(folder, kept);
}

}  // namespace vault_core
