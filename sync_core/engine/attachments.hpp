// Attachment blobs made equal by id on both sides; a removal travels as a
// sealed deletion marker that only a holder of the vault's keys can make.
// Best effort: every failure is a warning in the report.
#pragma once

#include <string>

#include "sync_core/engine/context.hpp"

namespace sync_core::engine {

// The plain text a deletion marker seals: label, vault id, attachment id.
std::string attachment_marker_text(const base::Uuid& vault_id, const base::Uuid& attachment_id);

// Returns how many changes it made to the store (uploads and deletion marks).
std::uint32_t sync_attachments(const SyncContext& context, SyncReport& report);

}  // namespace sync_core::engine
