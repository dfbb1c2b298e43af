// The shared storage the members of shared vaults meet on, as far as this
// device's identity needs it: its settings in the identity folder's
// "shared_storage.json", opened as a remote store.
#pragma once

#include <expected>
#include <string_view>

#include "safecore/api/shared_vault/identity.hpp"
#include "safecore/api/sync/remote_store_factory.hpp"
#include "safecore/ffi_error.hpp"

namespace safecore::api::shared_vault {

inline constexpr std::string_view shared_storage_file_name = "shared_storage.json";
inline constexpr std::string_view storage_missing_text = "shared_storage_missing";

// InvalidInput "shared_storage_missing" when none is connected. Only the
// settings file is read: providers that need a password are not opened yet.
std::expected<api::sync::RemoteStorePtr, FfiError> shared_storage_store(session::CoreState& state,
                                                                        const IdentityVault& identity);

}  // namespace safecore::api::shared_vault
