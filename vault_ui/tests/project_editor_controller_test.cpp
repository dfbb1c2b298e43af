/*
 * Tests ProjectEditorController without any editor widget: drafts are built from ProjectData,
 * edited through their text fields, and turned back into data by snapshot(). Two results are
 * checked again and again: what the snapshot contains, and whether dirty() sees a difference from
 * the stored data. Stage names are matched without regard to case, while variable keys are matched
 * exactly. A QSignalSpy counts the changed signal where the number of notifications matters.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QSignalSpy>

#include "app_core/tests/gui_test_support.hpp"
#include "vault_ui/vault/project_editor_controller.hpp"

namespace project_editor_controller_test {

namespace models = app_core::models;
using app_core::services::SmartPasteEnvVar;
using vault_ui::vault::ProjectEditorController;

// A value without a stage is the one shared by all environments.
models::VariableValue literal(std::optional<std::string> stage, std::string value) {
  return models::VariableValue{.stage = std::move(stage), .value = base::SecretString(value)};
}

// Takes its content from a field of another item, so the value itself stays empty.
models::VariableValue reference(std::optional<std::string> stage, std::string item, std::string field) {
  return models::VariableValue{
      .stage = std::move(stage), .ref_item_id = std::move(item), .ref_field = std::move(field)};
}

// Already in the form a snapshot writes: names trimmed, no blank entries. The tests rely on that
// and on the order: DATABASE_URL is first, with its shared value before the production one, and
// STRIPE_KEY is second, with nothing but a reference.
models::ProjectData sample_project() {
  models::ProjectData data;
  data.repo = "github.com/acme/api";
  data.environments = {
      {.stage = "development", .base_url = "http://localhost:3000"},
      {.stage = "production",
       .base_url = "https://api.acme.example",
       .links = {{"item-1", "Stripe"}},
       .is_protected = true},
  };
  data.variables = {
      {.key = "DATABASE_URL",
       .secret = true,
       .description = "main db",
       .values = {literal(std::nullopt, "postgres://local"), literal("production", "postgres://prod")}},
      {.key = "STRIPE_KEY", .secret = true, .values = {reference("production", "item-1", "password")}},
  };
  return data;
}

// Makes sure the Qt application object exists before a test constructs a controller.
class ProjectEditorControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { app_core::testing::ensure_application(); }
};

TEST_F(ProjectEditorControllerTest, PresetsAndTheEmptyNameEnvironment) {
  ProjectEditorController controller(ProjectEditorController::default_project_data());
  EXPECT_EQ(controller.stage_names(), (std::vector<std::string>{"development", "staging", "production"}));
  EXPECT_FALSE(controller.dirty());
  QSignalSpy changed(&controller, &ProjectEditorController::changed);
  // The default project has three of the four preset names, so the first added environment takes
  // the remaining one, "test". The next finds no preset left and starts with an empty name. Each
  // call notifies once, which gives the count of 2.
  controller.add_environment();
  EXPECT_EQ(controller.stage_names().back(), "test");
  EXPECT_TRUE(controller.dirty());
  controller.add_environment();
  EXPECT_EQ(controller.environments().size(), 5u);
  EXPECT_TRUE(controller.environments().back()->name.text().isEmpty());
  EXPECT_EQ(changed.count(), 2);

  // A blank environment or a variable with a blank key is not saved, so it changes nothing.
  ProjectEditorController fresh(ProjectEditorController::default_project_data());
  // This environment starts out as "test" and counts as a change until its name is cleared.
  fresh.add_environment();
  fresh.environments().back()->name.clear();
  fresh.add_variable_at_top(std::nullopt);
  EXPECT_FALSE(fresh.dirty());
}

TEST_F(ProjectEditorControllerTest, NextPresetIgnoresCase) {
  models::ProjectData data;
  // "Development" and "TEST" use up two presets despite their case, which leaves "staging" as the
  // next one offered. With all four taken the result is an empty string.
  data.environments = {{.stage = "Development"}, {.stage = "TEST"}};
  ProjectEditorController controller(data);
  EXPECT_EQ(controller.next_preset_stage(), "staging");
  data.environments = {{.stage = "development"}, {.stage = "test"}, {.stage = "staging"}, {.stage = "production"}};
  ProjectEditorController full(data);
  EXPECT_EQ(full.next_preset_stage(), "");
}

TEST_F(ProjectEditorControllerTest, BindingAndSnapshotWithoutEditsAreEqual) {
  ProjectEditorController controller(sample_project());
  EXPECT_EQ(controller.snapshot(), sample_project());
  EXPECT_FALSE(controller.dirty());
}

// Nothing is edited here. Each case stores something the snapshot would write differently or drop,
// so the controller is dirty from the moment it is built.
TEST_F(ProjectEditorControllerTest, StoredDataTheSnapshotNormalisesCountsAsChanged) {
  struct Case {
    const char* name;
    models::ProjectData data;
  };
  std::vector<Case> cases;
  auto base = sample_project();
  // Every case starts from its own copy of the clean sample and changes one thing, so a failure
  // points to that one rule.
  cases.push_back({"untrimmed name", base});
  cases.back().data.environments[0].stage = " development ";
  cases.push_back({"untrimmed label", base});
  cases.back().data.environments[1].links[0].label = "Stripe ";
  cases.push_back({"blank base URL", base});
  cases.back().data.environments[0].base_url = "   ";
  cases.push_back({"empty literal value", base});
  cases.back().data.variables[0].values.push_back(literal("staging", ""));
  cases.push_back({"blank key", base});
  cases.back().data.variables[1].key = "  ";
  cases.push_back({"blank environment name", base});
  cases.back().data.environments[0].stage = "";
  for (const auto& c : cases) {
    ProjectEditorController controller(c.data);
    EXPECT_TRUE(controller.dirty()) << c.name;
  }
}

TEST_F(ProjectEditorControllerTest, SnapshotTrimsNamesKeepsValueSpacesAndDropsBlanks) {
  ProjectEditorController controller(models::ProjectData{});
  controller.add_environment();
  controller.environments()[0]->name.set_text("  qa  ");
  controller.environments()[0]->base_url.set_text("   ");
  // The new variable comes with one value already in place, scoped to the stage passed in; that is
  // why values[0] can be filled straight away.
  auto& variable = controller.add_variable_at_top("qa");
  variable.key.set_text(" API_URL ");
  variable.values[0]->text.set_text("  spaced  ");
  variable.add_value(std::nullopt);  // left empty: dropped
  auto& blank = controller.add_variable_at_top(std::nullopt);
  blank.values[0]->text.set_text("orphan");  // a blank key drops its values too
  const auto data = controller.snapshot();
  ASSERT_EQ(data.environments.size(), 1u);
  EXPECT_EQ(data.environments[0].stage, "qa");
  EXPECT_EQ(data.environments[0].base_url, "");
  ASSERT_EQ(data.variables.size(), 1u);
  EXPECT_EQ(data.variables[0].key, "API_URL");
  // Never set in this test: a newly added variable is secret by default.
  EXPECT_TRUE(data.variables[0].secret);
  ASSERT_EQ(data.variables[0].values.size(), 1u);
  // Keys and stage names are trimmed, but a value may need its outer spaces, so it is kept as
  // typed.
  EXPECT_EQ(data.variables[0].values[0].value.view(), "  spaced  ");
  EXPECT_EQ(data.variables[0].values[0].stage, std::optional<std::string>("qa"));
}

TEST_F(ProjectEditorControllerTest, AReferenceShowsEmptyTurnsLiteralAndComesBack) {
  ProjectEditorController controller(sample_project());
  // The only value of STRIPE_KEY, a reference to a field of "item-1". Its text is empty because
  // there is no literal to show.
  auto& value = *controller.variables()[1]->values[0];
  EXPECT_TRUE(value.text.text().isEmpty());
  value.text.set_text("sk_live_typed");
  auto typed = controller.snapshot().variables[1].values[0];
  EXPECT_EQ(typed.value.view(), "sk_live_typed");
  EXPECT_FALSE(typed.ref_item_id.has_value());
  // Clearing the typed text brings the reference back instead of saving an empty literal. The data
  // then equals the stored data again, so the controller is no longer dirty.
  value.text.clear();
  EXPECT_EQ(controller.snapshot().variables[1].values[0], reference("production", "item-1", "password"));
  EXPECT_FALSE(controller.dirty());
}

// The one secret flag applies to every pair; a test that needs mixed flags makes separate calls.
std::vector<SmartPasteEnvVar> parsed(std::vector<std::pair<std::string, std::string>> pairs, bool secret = false) {
  std::vector<SmartPasteEnvVar> out;
  for (auto& [key, value] : pairs) out.push_back({key, base::SecretString(value), secret});
  return out;
}

TEST_F(ProjectEditorControllerTest, MergingParsedVariablesPerStage) {
  ProjectEditorController controller(sample_project());
  QSignalSpy changed(&controller, &ProjectEditorController::changed);
  // Production matches the value recorded under production, case ignored.
  EXPECT_EQ(controller.add_variables_from_env(parsed({{"DATABASE_URL", "postgres://new-prod"}}), "Production"), 1);
  // No stage: the shared value.
  EXPECT_EQ(
      controller.add_variables_from_env(parsed({{"DATABASE_URL", "postgres://new-local"}, {"NEW_ONE", "x"}}, true)), 2);
  // A key that exists only in another case is a variable of its own.
  controller.add_variables_from_env(parsed({{"database_url", "lower"}}));
  // One signal per call, not per variable: the second call touched two variables and still added
  // only one.
  EXPECT_EQ(changed.count(), 3);
  const auto data = controller.snapshot();
  // The two stored variables keep their places and new ones go to the end, so NEW_ONE is at 2 and
  // database_url at 3. The merge replaces values only; the description of DATABASE_URL survives.
  ASSERT_EQ(data.variables.size(), 4u);
  EXPECT_EQ(data.variables[0].values[0].value.view(), "postgres://new-local");
  EXPECT_EQ(data.variables[0].values[1].value.view(), "postgres://new-prod");
  EXPECT_EQ(data.variables[0].description, "main db");
  EXPECT_EQ(data.variables[2].key, "NEW_ONE");
  EXPECT_TRUE(data.variables[2].secret);
  EXPECT_EQ(data.variables[2].values[0].stage, std::nullopt);
  EXPECT_EQ(data.variables[3].key, "database_url");
  EXPECT_FALSE(data.variables[3].secret);
}

TEST_F(ProjectEditorControllerTest, MergingTakesAnEmptyValueOverAndKeepsTheSecretFlag) {
  ProjectEditorController controller(models::ProjectData{});
  // This reference is still used after the merge below, which works because the merge updates the
  // existing draft in place.
  auto& variable = controller.add_variable_at_top(std::nullopt);
  variable.key.set_text("PLAIN");
  variable.secret = false;
  // The variable has one empty shared value. The merge fills that one and moves it to staging,
  // where adding a second would leave an empty value behind. The pasted flag says secret, but the
  // existing variable keeps its own setting.
  controller.add_variables_from_env(parsed({{"PLAIN", "value"}}, true), "staging");
  ASSERT_EQ(variable.values.size(), 1u);
  EXPECT_EQ(variable.values[0]->stage, std::optional<std::string>("staging"));
  EXPECT_EQ(variable.values[0]->text.text(), "value");
  EXPECT_FALSE(variable.secret);
}

TEST_F(ProjectEditorControllerTest, LoadWhileDirtyKeepsTheEdits) {
  ProjectEditorController controller(models::ProjectData{});
  QSignalSpy changed(&controller, &ProjectEditorController::changed);
  // Accepted because nothing has been edited yet, and announced with one signal.
  controller.load(sample_project());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(controller.environments().size(), 2u);
  controller.repository().set_text("github.com/acme/api2");
  // The changed repository makes the controller dirty, so this load is ignored and sends no
  // signal. Typing in the repository field did not send one either, hence the count stays at 1.
  controller.load(models::ProjectData{});
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(controller.environments().size(), 2u);
  EXPECT_EQ(controller.snapshot().repo, "github.com/acme/api2");
}

TEST_F(ProjectEditorControllerTest, ARemovedEnvironmentsValuesStay) {
  models::ProjectData data;
  data.environments = {{.stage = "development"}, {.stage = "staging"}};
  data.variables = {{.key = "A", .values = {literal("staging", "s")}}};
  ProjectEditorController controller(data);
  // Removes only the environment. The value recorded for staging remains in the variable and in
  // the snapshot, although no environment of that name is left.
  controller.remove_environment(controller.environments()[1].get());
  EXPECT_EQ(controller.stage_names(), std::vector<std::string>{"development"});
  EXPECT_EQ(controller.snapshot().variables[0].values, (std::vector<models::VariableValue>{literal("staging", "s")}));
  // The new environment gets a preset name first, which the next line replaces. "Staging" then
  // matches the value kept under "staging", so restoring an environment by name also restores its
  // values.
  controller.add_environment();
  controller.environments().back()->name.set_text("Staging");
  EXPECT_TRUE(vault_ui::vault::same_stage(controller.variables()[0]->values[0]->stage, std::string("Staging")));
  controller.remove_variable(controller.variables()[0].get());
  EXPECT_TRUE(controller.snapshot().variables.empty());
}

}  // namespace project_editor_controller_test
