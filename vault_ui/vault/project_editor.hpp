// The project section of the item editor: the repository, the
// environments (chips, and the name and base URL of the selected one) and
// the variables with their values for the selected environment, values of
// that environment apart from values shared by all. Everything it edits
// lives in the controller's drafts; "Paste .env" turns clipboard text into
// variables. In read-only mode (an existing item whose detail has not
// arrived yet) it shows the same without editing.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "design_system/widgets/zelvi_input.hpp"
#include "design_system/widgets/zelvi_menu.hpp"
#include "vault_ui/vault/project_detail_section.hpp"
#include "vault_ui/vault/project_editor_controller.hpp"

class QVBoxLayout;

namespace vault_ui::vault {

// Which value a variable's row shows for a stage: its own value for that
// stage (inherited false), else the shared value (inherited while a stage
// is selected), else none.
struct ShownValue {
  bool inherited = false;
  ValueDraft* value = nullptr;
};
std::optional<ShownValue> shown_value(const VarDraft& variable, const std::optional<std::string>& stage);

// The entries of a variable's "More" menu for the selected stage.
std::vector<design_system::ZelviMenuItem> variable_menu_entries(const app_core::l10n::AppLocalizations& table,
                                                                const VarDraft& variable,
                                                                const std::optional<std::string>& stage);

class ProjectEditor final : public QWidget {
 public:
  ProjectEditor(ProjectScreenServices services, ProjectEditorController* controller,
                std::optional<std::string> initial_stage, QWidget* parent = nullptr);

  // Moves the listener to another controller.
  void set_controller(ProjectEditorController* controller);
  void set_read_only(bool read_only);
  bool read_only() const noexcept { return read_only_; }

  // Derived state, as the section shows it.
  int selected_index();
  EnvDraft* selected_environment();
  std::optional<std::string> stage();
  bool values_shown() const noexcept { return show_values_; }
  // The key input of a variable's row, while it is shown.
  design_system::ZelviInput* key_input(const VarDraft* variable) const;

  // The actions, as the controls run them.
  void select_environment(int index);
  void add_environment();
  void delete_environment();
  void toggle_values();
  void add_variable();
  void paste_env();
  void set_value(VarDraft& variable);
  void choose(VarDraft& variable, const QString& entry);
  void edit_description(VarDraft& variable);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void apply_initial_stage();
  void rebuild();
  void rebuild_dependents();
  void build_repository(QVBoxLayout& column);
  void build_chips(QVBoxLayout& column);
  void build_environment(QVBoxLayout& column);
  void build_header(QVBoxLayout& column);
  void build_rows(QVBoxLayout& column);
  QWidget* variable_row(VarDraft& variable);
  QWidget* value_cell(VarDraft& variable);
  void open_menu(VarDraft& variable, QWidget& anchor);

  ProjectScreenServices services_;
  QPointer<ProjectEditorController> controller_;
  QMetaObject::Connection listening_;
  std::optional<std::string> initial_stage_;
  bool initial_stage_applied_ = false;
  int selected_ = 0;
  bool show_values_ = false;
  bool narrow_ = false;
  bool read_only_ = false;
  QWidget* repository_host_ = nullptr;
  QWidget* chips_host_ = nullptr;
  QWidget* environment_host_ = nullptr;
  QWidget* header_host_ = nullptr;
  QWidget* rows_host_ = nullptr;
  QPointer<QWidget> repository_body_;
  QPointer<QWidget> chips_body_;
  QPointer<QWidget> environment_body_;
  QPointer<QWidget> header_body_;
  QPointer<QWidget> rows_body_;
  std::map<const VarDraft*, QPointer<design_system::ZelviInput>> key_inputs_;
  QPointer<QDialog> description_dialog_;
};

}  // namespace vault_ui::vault
