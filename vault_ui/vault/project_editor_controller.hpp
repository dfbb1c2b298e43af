// The project editor's working copy of a project's data while the item
// editor is open: one text controller per editable text, drafts for the
// environments, links, variables and values, and the operations the
// project section offers. `snapshot` turns it back into project data,
// `dirty` says whether it differs from what it was bound to, and `load`
// takes in newer stored data only while nothing was edited. Plain logic;
// `changed` is emitted after each structural change (typing does not emit).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/dot_env.hpp"
#include "app_core/state/providers.hpp"
#include "design_system/widgets/text_controller.hpp"

namespace vault_ui::vault {

// The stage last viewed in a project's detail section, which the editor of
// the same item opens on.
struct ProjectViewStage {
  std::string item_id{};
  std::string stage{};
  friend bool operator==(const ProjectViewStage&, const ProjectViewStage&) = default;
};

extern const app_core::state::StateProvider<std::optional<ProjectViewStage>> project_view_stage_provider;

struct LinkDraft {
  std::string item_id{};
  design_system::TextController label{};
};

struct ValueDraft {
  std::optional<std::string> stage{};  // none: the shared value
  design_system::TextController text{};
  // A stored reference to another item's field; it stands while the text is empty.
  std::optional<app_core::models::VariableValue> reference{};
};

struct EnvDraft {
  design_system::TextController name{};
  design_system::TextController base_url{};
  std::vector<std::unique_ptr<LinkDraft>> links{};
  bool is_protected = false;
};

struct VarDraft {
  design_system::TextController key{};
  design_system::TextController description{};
  bool secret = true;
  std::vector<std::unique_ptr<ValueDraft>> values{};

  // Appends an empty value for `stage`.
  ValueDraft& add_value(std::optional<std::string> stage);
  void remove_value(const ValueDraft* value);
};

// Stage names compare without regard to case; none reads as the empty name.
bool same_stage(const std::optional<std::string>& a, const std::optional<std::string>& b);

class ProjectEditorController : public QObject {
  Q_OBJECT

 public:
  explicit ProjectEditorController(app_core::models::ProjectData data, QObject* parent = nullptr);
  ~ProjectEditorController() override;

  // A new project: "development", "staging" and "production", no variables.
  static app_core::models::ProjectData default_project_data();

  // Rebinds to `data` and emits, unless the user has edited (then nothing).
  void load(const app_core::models::ProjectData& data);
  app_core::models::ProjectData snapshot() const;
  bool dirty() const;
  // The trimmed environment names in order, blank ones left out.
  std::vector<std::string> stage_names() const;
  // The first preset stage not yet used (case ignored), empty when all are.
  std::string next_preset_stage() const;

  design_system::TextController& repository() noexcept { return repository_; }
  const std::vector<std::unique_ptr<EnvDraft>>& environments() const noexcept { return environments_; }
  const std::vector<std::unique_ptr<VarDraft>>& variables() const noexcept { return variables_; }

  void add_environment();
  void remove_environment(const EnvDraft* environment);
  // A secret variable with a blank key and one empty value for `stage`, first in the list.
  VarDraft& add_variable_at_top(std::optional<std::string> stage);
  // The same draft after the others: where the editor's Add puts it, so the
  // list reads in the order it was typed.
  VarDraft& add_variable_at_end(std::optional<std::string> stage);
  // Merges parsed variables into the values of `stage` (none: the shared
  // values); an existing variable keeps its secret flag and description.
  // Gives the number of parsed entries.
  int add_variables_from_env(const std::vector<app_core::services::SmartPasteEnvVar>& parsed,
                             const std::optional<std::string>& stage = std::nullopt);
  void remove_variable(const VarDraft* variable);

 signals:
  void changed();

 private:
  void bind(const app_core::models::ProjectData& data);

  app_core::models::ProjectData original_;
  design_system::TextController repository_;
  std::vector<std::unique_ptr<EnvDraft>> environments_;
  std::vector<std::unique_ptr<VarDraft>> variables_;
};

}  // namespace vault_ui::vault
