// The label photo scan: the platform's camera-and-text-recognition function
// (none on this desktop build) reads one label, and its text goes through
// the same recognisers as a paste. Several accounts go to the review
// instead of an editor.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app_core/async/future.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"
#include "vault_ui/vault/home/new_item_flow.hpp"

namespace app_core::services {
class AutoLockService;
}

namespace vault_ui::vault {

// No argument; the recognised text, nothing when the user gave up, or a failure.
using LabelPhotoScanner = std::function<app_core::services::Task<std::optional<std::string>>()>;

// Nothing by default: the menus then offer no photo entry.
extern const app_core::state::StateProvider<std::optional<LabelPhotoScanner>> label_photo_scanner_provider;

struct LabelScanContext {
  app_core::state::Scope* scope = nullptr;
  const app_core::l10n::AppLocalizations* table = nullptr;
  // Whether the screen that started the scan is still there.
  std::function<bool()> shown;
  // The camera permission; none: granted.
  std::function<app_core::services::Task<bool>()> ensure_permission;
  std::function<void(const std::string&)> toast;
  // Holds the auto-lock while the scanner runs, when there is one.
  app_core::services::AutoLockService* auto_lock = nullptr;
};

// The kind and prefill to open, or nothing (no scanner, no permission, a
// failure, no text, nothing recognised, or several accounts handed to
// `review` and awaited).
app_core::services::Task<std::optional<home::LabelScanResult>> scan_label_for_new_item(
    const LabelScanContext& context, home::NewItemHost::OnGroups review);

}  // namespace vault_ui::vault
