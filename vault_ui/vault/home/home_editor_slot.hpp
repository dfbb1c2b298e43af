// The editor the vault home embeds in its detail pane (or full screen on a
// narrow window): what it opens for, and the editor the shell's factory
// makes for it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app_core/models/item_kind.hpp"
#include "app_core/services/vault_service.hpp"

class QWidget;

namespace vault_ui::vault::home {

// What an editor opens for: a new item of a kind, or an existing item.
struct EditorTarget {
  std::optional<app_core::models::ItemKind> kind{};
  std::optional<std::string> id{};
  friend bool operator==(const EditorTarget&, const EditorTarget&) = default;
};

struct EditorPane {
  QWidget* widget = nullptr;
  // The editor's "Save your changes?": true when it may be left.
  std::function<app_core::services::Task<bool>()> confirm_exit{};
};

// Makes the editor for `target` as a child of `parent`; the home keeps it
// while the target stays and moves it between the pane and the full
// screen. An empty factory, or one giving no widget, shows a stand-in.
using EditorFactory = std::function<EditorPane(const EditorTarget& target, QWidget* parent)>;

}  // namespace vault_ui::vault::home
