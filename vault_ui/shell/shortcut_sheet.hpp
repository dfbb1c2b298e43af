// The keyboard shortcut sheet: every key of the main window, the quick
// panel and the browser extension in four groups, in the UI language. It
// documents keys other parts bind; it binds none.
#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "app_core/services/preferences_service.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/scope.hpp"
#include "design_system/scale.hpp"

namespace vault_ui::shell {

struct ShortcutRow {
  QString keys;
  QString description;
};
struct ShortcutGroup {
  QString heading;
  std::vector<ShortcutRow> rows;
};

inline constexpr double sheet_max_width = 420;
inline constexpr double sheet_key_column = 168;
inline constexpr double sheet_column_gap = 12;
inline constexpr double sheet_group_gap = 14;
inline constexpr double sheet_heading_gap = 4;
inline constexpr double sheet_row_padding = 5;

// The four groups; the first row's keys are the quick panel's hotkey label.
std::vector<ShortcutGroup> shortcut_groups(app_core::services::AppLocale locale, const QString& quick_panel_keys);
// The hotkey the desktop host registered, else the label of the chosen one.
QString quick_panel_keys(app_core::state::Scope& scope);
QString shortcut_sheet_title(app_core::services::AppLocale locale);

// The groups as the sheet lays them out (the part that scrolls).
class ShortcutSheetContent final : public QWidget {
 public:
  ShortcutSheetContent(const std::vector<ShortcutGroup>& groups, const design_system::Scale& scale,
                       QWidget* parent = nullptr);
};

// Opens the sheet over `context`'s window; completes when it is closed
// (its "Done" button, Escape or a click outside).
app_core::services::Task<void> show_keyboard_shortcuts(QWidget& context, app_core::state::Scope& scope,
                                                       const design_system::Scale& scale = design_system::Scale());

}  // namespace vault_ui::shell
