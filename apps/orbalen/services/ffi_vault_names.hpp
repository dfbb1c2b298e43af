// The names the item store's sources (ffi_vault_*.cpp) use unqualified, in
// one list for all of them. Internal to those sources.
#pragma once

#include "app_core/models/vault_item.hpp"
#include "app_core/services/service_error.hpp"
#include "app_core/services/vault_service.hpp"
#include "apps/orbalen/bridge/call_error.hpp"
#include "apps/orbalen/services/ffi_vault_calls.hpp"

namespace apps::orbalen::services {

namespace models = app_core::models;
using app_core::services::BackupStats;
using app_core::services::EditSaveResult;
using app_core::services::ServiceError;
using bridge::CallError;
using ffi_vault_calls::is_ffi;
using ffi_vault_calls::service_error;
using ffi_vault_calls::TaskPromise;
using models::ItemList;
using models::VaultItem;
using models::VaultItemPtr;

}  // namespace apps::orbalen::services
