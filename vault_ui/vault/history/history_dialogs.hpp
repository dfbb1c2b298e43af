// The two history dialogs: one stored version against now (restore a field
// or the whole version), and the value runs of one field (restore a run).
// A restore closes the dialogs first and reports through the page below.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/settings/settings_dialogs.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/history/history_model.hpp"
#include "vault_ui/vault/history/item_history_section.hpp"

namespace vault_ui::vault::history {

inline constexpr int version_dialog_width = 440;
inline constexpr int field_history_dialog_width = 420;

struct HistoryDialogContext {
  QWidget* host = nullptr;  // the window the dialog covers
  utils::ActionView page;   // the page below: restores and toasts report here
  design_system::Scale scale{};
};

// `close_around`: closes the dialog that holds the section, if any.
settings::DialogFrame* show_version_dialog(const HistoryDialogContext& context, const Timeline& timeline,
                                           std::size_t node, const std::optional<std::vector<HistoryChange>>& this_save,
                                           std::function<void()> close_around = {});

// The section's open-version callback over `show_version_dialog`.
OpenVersion version_dialog_opener(HistoryDialogContext context, std::function<void()> close_around = {});

struct FieldHistoryRequest {
  std::string key;
  std::string label;
  bool monospace = false;
  bool secret = false;
};

// Loads the item's timeline afresh and shows the field's runs, newest first.
settings::DialogFrame* show_field_history(const HistoryDialogContext& context, const FieldHistoryRequest& request,
                                          app_core::models::VaultItemPtr item);

}  // namespace vault_ui::vault::history
