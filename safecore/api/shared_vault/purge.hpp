// The remote copy of a shared vault emptied before the re-encrypted copy is
// uploaded: everything under the vault's folder goes but its member list and
// the list's signature; nothing outside that folder is touched.
#pragma once

#include <expected>

#include "base/uuid.hpp"
#include "safecore/ffi_error.hpp"
#include "sync_core/remote_store.hpp"

namespace safecore::api::shared_vault {

// The first failing delete ends the purge; what went before stays deleted.
std::expected<void, FfiError> purge_remote_vault_files(const sync_core::RemoteStore& store,
                                                       const base::Uuid& shared_vault_id);

}  // namespace safecore::api::shared_vault
