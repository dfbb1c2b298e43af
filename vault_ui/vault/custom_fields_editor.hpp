// The editor's custom fields: one row per field (name, type switcher,
// delete, drag handle, and the value under them with the type's prompt,
// keyboard and trailing controls), reordered by dragging the handle. It
// edits the model's list in place and says when it did.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "app_core/state/scope.hpp"
#include "design_system/scale.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/vault/item_edit_model.hpp"
#include "vault_ui/vault/item_edit_services.hpp"

class QVBoxLayout;

namespace design_system {
class ZelviInput;
}

namespace vault_ui::vault {

struct CustomFieldsContext {
  const app_core::l10n::AppLocalizations* table = nullptr;
  app_core::state::Scope* scope = nullptr;
  design_system::Scale scale{};
  const ItemEditServices* services = nullptr;
};

// The value's prompt for a type.
QString custom_field_placeholder(const app_core::l10n::AppLocalizations& table, app_core::models::CustomFieldType type);

class CustomFieldsEditor final : public QWidget {
 public:
  // `on_changed` runs after every edit of the list or of a field's text.
  CustomFieldsEditor(ItemEditModel& model, CustomFieldsContext context, std::function<void()> on_changed,
                     QWidget* parent = nullptr);

  // Rebuilds the rows from the model (after the list changed elsewhere).
  void rebuild();
  int row_count() const noexcept { return static_cast<int>(rows_.size()); }
  QWidget* row(int index) const;

  // Adds an empty field at the end, its name ready to be typed.
  void add_field();
  // The rows' actions.
  void move_field(std::size_t from, std::size_t to);
  void remove_field(std::size_t index);
  void set_type(std::size_t index, app_core::models::CustomFieldType type);
  void toggle_obscured(std::size_t index);
  void open_type_menu(std::size_t index, QWidget* anchor);
  // The row index a drag released at `y` (in this widget) drops before.
  std::size_t drop_index_at(int y) const;

 private:
  QWidget* make_row(std::size_t index);
  void changed();

  ItemEditModel& model_;
  CustomFieldsContext context_;
  std::function<void()> on_changed_;
  QVBoxLayout* column_ = nullptr;
  std::vector<QPointer<QWidget>> rows_;
  // The row whose name takes the focus when it is built.
  std::optional<std::size_t> focus_name_of_{};
};

}  // namespace vault_ui::vault
