// The cells of the editor's "Reminder" section over a ReminderDraft: the
// explanation and the Off / Before it expires / Every so often control,
// the due-date or frequency picker field (with the next occurrence or the
// day-count hint below it) and the note. The pickers' answers are applied
// only while the cells are still shown.
#pragma once

#include <optional>

#include <QWidget>

#include "app_core/state/scope.hpp"
#include "base/time.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/shell/layout_mode.hpp"
#include "vault_ui/vault/reminder_draft.hpp"

namespace vault_ui::vault {

struct ReminderCellsContext {
  app_core::state::Scope* scope = nullptr;
  const app_core::l10n::AppLocalizations* table = nullptr;
  const base::Clock* clock = nullptr;
  design_system::Scale scale{};
  std::optional<shell::LayoutMode> layout{};  // none: the window's own
};

class ReminderCells : public QWidget {
 public:
  ReminderCells(ReminderDraft& draft, ReminderCellsContext context, QWidget* parent = nullptr);

  // Rebuilds the cells from the draft (after any change of it).
  void rebuild();
  void pick_due();
  void pick_frequency();
  int cell_count() const noexcept { return cell_count_; }

 private:
  QWidget* kind_cell();
  QWidget* expiry_cell();
  QWidget* recurring_cell();
  QWidget* note_cell();

  ReminderDraft& draft_;
  ReminderCellsContext context_;
  QWidget* group_ = nullptr;
  int cell_count_ = 0;
};

}  // namespace vault_ui::vault
