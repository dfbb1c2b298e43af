// From the new-item menu's choice to an open editor: a kind as it is, the
// clipboard through the smart-paste recognisers, or a label photo. The
// menu, clipboard, editor question, review dialog, scanner, toasts and
// navigation sit behind NewItemHost; every wait is followed by the
// view-still-shown test.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app_core/models/item_kind.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/scope.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/shell/layout_mode.hpp"
#include "vault_ui/vault/smart_paste_flow.hpp"

namespace vault_ui::vault::home {

struct SmartPasteChoice {
  friend bool operator==(const SmartPasteChoice&, const SmartPasteChoice&) = default;
};
struct PhotoScanChoice {
  friend bool operator==(const PhotoScanChoice&, const PhotoScanChoice&) = default;
};
using NewItemChoice = std::variant<app_core::models::ItemKind, SmartPasteChoice, PhotoScanChoice>;

// What a label photo gave: a kind and its prefill.
using LabelScanResult = SmartPasteOpen;
using AccountGroups = std::vector<app_core::services::SmartPastePrefill>;

class NewItemHost {
 public:
  virtual ~NewItemHost() = default;
  virtual bool mounted() const = 0;
  virtual shell::LayoutMode layout_mode() const = 0;
  // A sheet on a narrow window, else a dialog; the scan chip only when offered.
  virtual app_core::services::Task<std::optional<NewItemChoice>> show_menu(bool sheet, bool offer_scan) = 0;
  virtual bool can_scan_label() const = 0;
  // The clipboard's plain text, "" when it holds none.
  virtual std::string clipboard_text() = 0;
  // True when the open editor (if any) may be left.
  virtual app_core::services::Task<bool> confirm_editor_exit() = 0;
  // The review of several accounts: how many were saved, none when cancelled.
  virtual app_core::services::Task<std::optional<int>> review_groups(AccountGroups groups) = 0;
  // Hands several accounts to `on_groups` (and awaits it) instead of answering.
  using OnGroups = std::function<app_core::services::Task<void>(AccountGroups)>;
  virtual app_core::services::Task<std::optional<LabelScanResult>> scan_label(OnGroups on_groups) = 0;
  virtual void toast(const std::string& message) = 0;
  virtual void push(const std::string& location) = 0;
};

using SmartPasteRecognisers = std::function<SmartPasteAction(std::string_view text, bool chinese)>;

struct NewItemFlow {
  app_core::state::Scope* scope = nullptr;
  std::shared_ptr<NewItemHost> host;
  const app_core::l10n::AppLocalizations* table = nullptr;
  SmartPasteRecognisers recognise = smart_paste_order;
};

app_core::services::Task<void> open_new_item_menu(NewItemFlow flow);

}  // namespace vault_ui::vault::home
