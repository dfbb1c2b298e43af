// What the vault home panes share: the scope they read, the texts, the
// zoom, the toasts, where a tap goes, and the pieces of other screens they
// show (the AI setup prompt and its card), given by the shell.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QWidget>

#include "app_core/state/scope.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/scale.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/plain_clipboard.hpp"

namespace vault_ui::vault::panes {

struct PaneParts {
  app_core::state::Scope* scope = nullptr;
  const app_core::l10n::AppLocalizations* table = nullptr;
  design_system::Scale scale{};
  utils::ToastPresenter* toasts = nullptr;
  // Puts a page over the current one; the scope's navigator when not given.
  std::function<void(const std::string& location)> push{};
  // The setup prompt an AI assistant follows to connect itself.
  std::function<std::string()> ai_install_text{};
  // The compact setup-prompt card; nothing is shown without it.
  std::function<QWidget*(QWidget* parent)> ai_rules_card{};
  std::shared_ptr<PlainClipboard> clipboard = std::make_shared<SystemPlainClipboard>();
  // Toasts with their own icon and tone; the presenter's plain ones when absent.
  design_system::ToastManager* toast_manager = nullptr;
};

// Pushes through the parts' callback, else the scope's navigator.
void push_location(const PaneParts& parts, const std::string& location);

QString pane_text(std::string_view text);

// A square tile with one icon in its middle (the deleted vaults' shield,
// the AI setup panel's).
class PaneIconTile final : public QWidget {
 public:
  PaneIconTile(design_system::ZelviIcons icon, double side, double glyph, bool accent,
               const design_system::Scale& scale, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  design_system::ZelviIcons icon_;
  double glyph_;
  bool accent_;
  design_system::Scale scale_;
};

// Hides `view`, or shows it once it has a parent: a view made before its
// parent must not open as a window of its own.
void show_when_placed(QWidget& view, bool shown);

}  // namespace vault_ui::vault::panes
