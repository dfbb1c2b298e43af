// The removal log "attachments/.removed.json": ids of attachments whose blobs
// were removed here and whose removal attachment sync has not handled yet.
#pragma once

#include <span>
#include <vector>

#include "base/uuid.hpp"
#include "vault_core/error.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_core {

// Where the log lies in a vault folder.
Path removal_log_path(const Path& folder);
// The ids in recorded order; a missing, unreadable or malformed log is empty.
std::vector<base::Uuid> read_attachment_removals(const Path& folder);
// Replaces the log with these ids (compact JSON array of id texts).
VaultResult<void> write_attachment_removals(const Path& folder, std::span<const base::Uuid> ids);
// Appends the id unless it is listed already (then nothing is written).
VaultResult<void> record_attachment_removal(const Path& folder, const base::Uuid& id);
// Drops these ids; writes only when one was listed.
VaultResult<void> clear_attachment_removals(const Path& folder, std::span<const base::Uuid> ids);

}  // namespace vault_core
