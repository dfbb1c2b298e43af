/*
 * Turns stored project data into editable drafts and back, and detects edits by comparing the two.
 * bind fills the drafts and keeps the stored data in original_; snapshot rebuilds project data
 * from what the drafts hold now, and dirty compares that with original_. Structural operations
 * change the drafts first and then emit changed, so a listener reads the new lists. Drafts are
 * held by unique_ptr, so a reference to one survives growth of its list but dies when it is
 * removed or load binds again.
 */
#include "vault_ui/vault/project_editor_controller.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

#include "app_core/text/ui_space.hpp"

namespace vault_ui::vault {

namespace {

namespace models = app_core::models;
using design_system::TextController;

// The order decides what next_preset_stage offers first. The names must be in lower case because
// they are looked up among names passed through lower_text.
constexpr std::array<std::string_view, 4> preset_stages = {"development", "test", "staging", "production"};

QString editor_qtext(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string editor_utf8(const TextController& controller) { return controller.text().toStdString(); }

std::string editor_trimmed(const TextController& controller) {
  return std::string(app_core::text::trim_ui_space(editor_utf8(controller)));
}

std::unique_ptr<EnvDraft> env_draft_of(const models::ProjectEnvironment& environment) {
  auto draft = std::make_unique<EnvDraft>();
  draft->name.set_text(editor_qtext(environment.stage));
  draft->base_url.set_text(editor_qtext(environment.base_url));
  for (const auto& link : environment.links) {
    auto link_draft = std::make_unique<LinkDraft>();
    link_draft->item_id = link.item_id;
    link_draft->label.set_text(editor_qtext(link.label));
    draft->links.push_back(std::move(link_draft));
  }
  draft->is_protected = environment.is_protected;
  return draft;
}

std::unique_ptr<VarDraft> var_draft_of(const models::ProjectVariable& variable) {
  auto draft = std::make_unique<VarDraft>();
  draft->key.set_text(editor_qtext(variable.key));
  draft->description.set_text(editor_qtext(variable.description));
  draft->secret = variable.secret;
  for (const auto& value : variable.values) {
    auto& value_draft = draft->add_value(value.stage);
    // A reference is kept whole and the text stays empty, because stored_value_of lets any text
    // win over a reference.
    if (value.ref_item_id)
      value_draft.reference = value;
    else
      value_draft.text.set_text(editor_qtext(value.value.view()));
  }
  return draft;
}

// Typed text wins, then the stored reference; a draft with neither gives nothing, so snapshot
// leaves it out. The text is not trimmed, since spaces can belong to a value. Clearing typed text
// brings the reference back, under the draft's own stage.
std::optional<models::VariableValue> stored_value_of(const ValueDraft& draft) {
  if (!draft.text.text().isEmpty()) {
    const auto utf8 = draft.text.text().toUtf8();
    return models::VariableValue{.stage = draft.stage,
                                 .value = base::SecretString(std::string_view(utf8.constData(), utf8.size()))};
  }
  if (draft.reference)
    return models::VariableValue{
        .stage = draft.stage, .ref_item_id = draft.reference->ref_item_id, .ref_field = draft.reference->ref_field};
  return std::nullopt;
}

// Matches by address, so a null or unknown pointer removes nothing. A match destroys the draft,
// and the caller's pointer must not be used afterwards.
template <class Draft>
void erase_draft(std::vector<std::unique_ptr<Draft>>& drafts, const Draft* draft) {
  std::erase_if(drafts, [draft](const std::unique_ptr<Draft>& held) { return held.get() == draft; });
}

}  // namespace

ValueDraft& VarDraft::add_value(std::optional<std::string> stage) {
  auto value = std::make_unique<ValueDraft>();
  value->stage = std::move(stage);
  values.push_back(std::move(value));
  return *values.back();
}

void VarDraft::remove_value(const ValueDraft* value) { erase_draft(values, value); }

bool same_stage(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return models::lower_text(a.value_or("")) == models::lower_text(b.value_or(""));
}

ProjectEditorController::ProjectEditorController(models::ProjectData data, QObject* parent) : QObject(parent) {
  bind(data);
}

ProjectEditorController::~ProjectEditorController() = default;

models::ProjectData ProjectEditorController::default_project_data() {
  models::ProjectData data;
  for (const char* stage : {"development", "staging", "production"})
    data.environments.push_back(models::ProjectEnvironment{.stage = stage});
  return data;
}

void ProjectEditorController::bind(const models::ProjectData& data) {
  original_ = data;
  repository_.set_text(editor_qtext(data.repo));
  environments_.clear();
  variables_.clear();
  for (const auto& environment : data.environments) environments_.push_back(env_draft_of(environment));
  for (const auto& variable : data.variables) variables_.push_back(var_draft_of(variable));
}

void ProjectEditorController::load(const models::ProjectData& data) {
  // With edits present original_ is left alone too, so dirty goes on measuring against the data
  // the user began from. Rows that snapshot leaves out, such as a variable with a blank key, do
  // not count as edits and are lost in the rebind.
  if (dirty()) return;
  bind(data);
  emit changed();
}

// A blank name or key drops its whole row, links or values included, so a half-filled row neither
// reaches the result nor makes the editor dirty.
models::ProjectData ProjectEditorController::snapshot() const {
  models::ProjectData data;
  data.repo = editor_trimmed(repository_);
  for (const auto& draft : environments_) {
    auto name = editor_trimmed(draft->name);
    if (name.empty()) continue;
    models::ProjectEnvironment environment{
        .stage = std::move(name), .base_url = editor_trimmed(draft->base_url), .is_protected = draft->is_protected};
    for (const auto& link : draft->links)
      environment.links.push_back(models::ProjectLink{link->item_id, editor_trimmed(link->label)});
    data.environments.push_back(std::move(environment));
  }
  for (const auto& draft : variables_) {
    auto key = editor_trimmed(draft->key);
    if (key.empty()) continue;
    models::ProjectVariable variable{
        .key = std::move(key), .secret = draft->secret, .description = editor_trimmed(draft->description)};
    for (const auto& value : draft->values)
      if (auto stored = stored_value_of(*value)) variable.values.push_back(std::move(*stored));
    data.variables.push_back(std::move(variable));
  }
  return data;
}

bool ProjectEditorController::dirty() const { return !(snapshot() == original_); }

std::vector<std::string> ProjectEditorController::stage_names() const {
  std::vector<std::string> names;
  for (const auto& draft : environments_) {
    auto name = editor_trimmed(draft->name);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

// With the default project this gives "test", the one preset missing there. A stage typed as
// "Production" counts as used.
std::string ProjectEditorController::next_preset_stage() const {
  std::set<std::string> used;
  for (const auto& name : stage_names()) used.insert(models::lower_text(name));
  for (const auto preset : preset_stages)
    if (!used.contains(std::string(preset))) return std::string(preset);
  return {};
}

void ProjectEditorController::add_environment() {
  auto draft = std::make_unique<EnvDraft>();
  // Once all presets are in use the name is blank, and snapshot skips the environment until one is
  // typed.
  draft->name.set_text(editor_qtext(next_preset_stage()));
  environments_.push_back(std::move(draft));
  emit changed();
}

void ProjectEditorController::remove_environment(const EnvDraft* environment) {
  erase_draft(environments_, environment);
  emit changed();
}

VarDraft& ProjectEditorController::add_variable_at_top(std::optional<std::string> stage) {
  auto draft = std::make_unique<VarDraft>();
  draft->add_value(std::move(stage));
  variables_.insert(variables_.begin(), std::move(draft));
  emit changed();
  return *variables_.front();
}

VarDraft& ProjectEditorController::add_variable_at_end(std::optional<std::string> stage) {
  auto draft = std::make_unique<VarDraft>();
  draft->add_value(std::move(stage));
  variables_.push_back(std::move(draft));
  emit changed();
  return *variables_.back();
}

// Each entry finds or appends its variable, then writes to the value already under the stage, else
// to an unused blank one, else to a new one. Variables appended earlier in the loop are searched
// too: if KEY=a and KEY=b are both parsed, one variable ends up holding b, while the returned
// count is still 2. changed is emitted once, after the last entry.
int ProjectEditorController::add_variables_from_env(const std::vector<app_core::services::SmartPasteEnvVar>& parsed,
                                                    const std::optional<std::string>& stage) {
  for (const auto& entry : parsed) {
    // Only the draft's side is trimmed and case matters here, unlike in stage names.
    auto found = std::find_if(variables_.begin(), variables_.end(), [&](const std::unique_ptr<VarDraft>& draft) {
      return editor_trimmed(draft->key) == entry.key;
    });
    VarDraft* variable = found != variables_.end() ? found->get() : nullptr;
    if (!variable) {
      auto draft = std::make_unique<VarDraft>();
      draft->key.set_text(editor_qtext(entry.key));
      draft->secret = entry.secret;
      variables_.push_back(std::move(draft));
      variable = variables_.back().get();
    }
    const QString text = editor_qtext(entry.value.view());
    auto same = std::find_if(variable->values.begin(), variable->values.end(),
                             [&](const std::unique_ptr<ValueDraft>& value) { return same_stage(value->stage, stage); });
    if (same != variable->values.end()) {
      (*same)->text.set_text(text);
      continue;
    }
    // A row from add_variable_at_end starts with one blank value. If that was made for
    // "development" and the paste is for "staging", the blank is moved to "staging" instead of
    // staying beside a second value. A value with a reference does not count as blank.
    auto blank = std::find_if(
        variable->values.begin(), variable->values.end(),
        [](const std::unique_ptr<ValueDraft>& value) { return value->text.text().isEmpty() && !value->reference; });
    ValueDraft& target = blank != variable->values.end() ? **blank : variable->add_value(stage);
    target.stage = stage;
    target.text.set_text(text);
  }
  emit changed();
  return static_cast<int>(parsed.size());
}

void ProjectEditorController::remove_variable(const VarDraft* variable) {
  erase_draft(variables_, variable);
  emit changed();
}

}  // namespace vault_ui::vault

namespace vault_ui::vault {

const app_core::state::StateProvider<std::optional<ProjectViewStage>> project_view_stage_provider(
    "projectViewStageProvider", [](app_core::state::Watch&) { return std::optional<ProjectViewStage>(); });

}  // namespace vault_ui::vault
