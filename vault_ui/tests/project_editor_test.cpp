/*
 * Tests the ProjectEditor widget together with a real ProjectEditorController, in a window with
 * fake services. Tests call the editor's own methods or change the controller, let events run so
 * the widgets catch up, and then read the visible chips, labels and inputs by object name. The
 * selected environment decides which values are shown and where new or pasted ones go; with no
 * named environment selected, the shared values are edited. Most tests use staged_project(), whose
 * three variables each stand for a different state.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include "app_core/tests/gui_test_support.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/tests/project_fakes.hpp"
#include "vault_ui/vault/project_editor.hpp"
#include "vault_ui/vault/stage_chip.hpp"

namespace project_editor_test {

namespace ds = design_system;
namespace models = app_core::models;
using project_fakes::ProjectWindow;
using vault_ui::vault::ProjectEditor;
using vault_ui::vault::ProjectEditorController;

models::VariableValue literal(std::optional<std::string> stage, std::string value) {
  return models::VariableValue{.stage = std::move(stage), .value = base::SecretString(value)};
}

// The defaults open the preset project without an initial stage in a light window 600 wide. The
// controller is a member, so a test can change the data behind the open editor and see how it
// follows.
struct Editor : ProjectWindow {
  explicit Editor(models::ProjectData data = ProjectEditorController::default_project_data(),
                  std::optional<std::string> initial = std::nullopt, ds::Brightness brightness = ds::Brightness::light,
                  int width = 600)
      : ProjectWindow(brightness), controller(std::move(data)) {
    window.resize(width, 640);
    // The editor gets a pointer to the controller, not a copy, and becomes a child of the window.
    editor = new ProjectEditor(services, &controller, std::move(initial), &window);
    editor->resize(window.size());
    window.show();
    settle();
  }
  // Changes made through the controller or the editor are read only after this call. The condition
  // never holds, so events are processed for the full 20 ms.
  void settle() {
    app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(20));
  }
  // Returns only widgets that would show if the editor did, so hidden ones do not count.
  // ZelviInput has no meta-object of its own, so for it the object name alone does the selecting,
  // and that name must not be given to another kind of widget.
  template <class W>
  std::vector<W*> shown(const char* name) const {
    std::vector<W*> out;
    for (auto* widget : editor->findChildren<W*>(name))
      if (widget->isVisibleTo(editor)) out.push_back(widget);
    return out;
  }
  // Marks the selected chip with a trailing star, so one comparison checks names, order and
  // selection: "development*", "staging".
  std::vector<std::string> chip_labels() const {
    std::vector<std::string> labels;
    for (auto* chip : shown<vault_ui::vault::StageChip>("stage_chip"))
      labels.push_back(chip->options().label.toStdString() + (chip->options().selected ? "*" : ""));
    return labels;
  }
  // Gives an empty string when no such label is visible, so a missing label fails as a text
  // mismatch and not as a crash.
  std::string label_text(const char* name) const {
    const auto labels = shown<QLabel>(name);
    return labels.empty() ? std::string() : labels.front()->text().toStdString();
  }
  std::vector<std::string> headings() const {
    std::vector<std::string> out;
    for (auto* label : shown<QLabel>("project_group_heading")) out.push_back(label->text().toStdString());
    return out;
  }

  ProjectEditorController controller;
  ProjectEditor* editor = nullptr;
};

TEST(ProjectEditor, ANewProjectOpensOnDevelopment) {
  Editor p;
  EXPECT_EQ(p.chip_labels(), (std::vector<std::string>{"development*", "staging", "production"}));
  EXPECT_EQ(p.shown<vault_ui::vault::StageChip>("project_add_environment").size(), 1u);
  EXPECT_EQ(p.label_text("project_variables_title"), "Variables · development");
  // Adding an environment also selects it, which is why the star moves to "test".
  p.editor->add_environment();
  p.settle();
  EXPECT_EQ(p.chip_labels().back(), "test*");
}

// Seen from staging, SHARED_ONLY uses the shared value, BOTH has a value of its own as well, and
// NONE has nothing. The value of NONE is recorded under "production" while the environment is
// called "Production", so tests that look at that stage also check that case is ignored.
models::ProjectData staged_project() {
  models::ProjectData data;
  data.environments = {{.stage = "development"}, {.stage = "staging"}, {.stage = "Production"}};
  data.variables = {{.key = "SHARED_ONLY", .values = {literal(std::nullopt, "base")}},
                    {.key = "BOTH", .secret = true, .values = {literal(std::nullopt, "s"), literal("staging", "st")}},
                    {.key = "NONE", .values = {literal("production", "p")}}};
  return data;
}

TEST(ProjectEditor, TheInitialStageAppliesOnceAlsoWhenEnvironmentsArriveLater) {
  // Spaces and case differ from the stored "Production" on purpose. There are no environments yet,
  // so the wish has to wait, and until then the shared values are edited.
  Editor p(models::ProjectData{}, std::string("  production "));
  EXPECT_EQ(p.label_text("project_variables_title"), "Variables · shared by all environments");
  p.controller.load(staged_project());
  p.settle();
  EXPECT_EQ(p.editor->selected_index(), 2);
  // A choice made by hand. The change to the controller right after it must not apply the initial
  // stage a second time and jump back to index 2.
  p.editor->select_environment(0);
  p.controller.add_variable_at_top(std::nullopt);
  p.settle();
  EXPECT_EQ(p.editor->selected_index(), 0);
}

TEST(ProjectEditor, MenuEntriesPerState) {
  ProjectEditorController controller(staged_project());
  const auto& table = app_core::l10n::AppLocalizations::en();
  auto values = [&](std::size_t variable, std::optional<std::string> stage) {
    std::vector<std::string> out;
    for (const auto& entry : vault_ui::vault::variable_menu_entries(table, *controller.variables()[variable], stage))
      out.push_back(entry.value.toStdString());
    return out;
  };
  using Entries = std::vector<std::string>;
  // "own" is offered where staging falls back on a shared value. A value of its own brings "share"
  // and "clear"; in the shared view there is only "clear". With neither kind of value, as for NONE
  // in staging, none of the three appears.
  EXPECT_EQ(values(0, "staging"), (Entries{"secret", "desc", "own", "delete"}));
  EXPECT_EQ(values(1, "staging"), (Entries{"secret", "desc", "share", "clear", "delete"}));
  EXPECT_EQ(values(0, std::nullopt), (Entries{"secret", "desc", "clear", "delete"}));
  EXPECT_EQ(values(2, "staging"), (Entries{"secret", "desc", "delete"}));
  EXPECT_EQ(values(2, "PRODUCTION"), (Entries{"secret", "desc", "share", "clear", "delete"}));
}

TEST(ProjectEditor, MenuChoicesAndTheGrouping) {
  Editor p(staged_project());
  p.editor->select_environment(1);  // staging
  p.settle();
  EXPECT_EQ(p.headings(), (std::vector<std::string>{"This environment", "Shared by all environments"}));
  // These references stay usable while values are added and removed, since the drafts themselves
  // remain in the controller until one is deleted.
  auto& shared_only = *p.controller.variables()[0];
  auto& both = *p.controller.variables()[1];
  auto& none = *p.controller.variables()[2];
  // Only NONE lacks both a staging and a shared value.
  EXPECT_EQ(p.shown<QWidget>("project_not_set").size(), 1u);

  // Copies the shared text "base" into a new staging value and leaves the shared one in place,
  // hence two values.
  p.editor->choose(shared_only, "own");
  ASSERT_EQ(shared_only.values.size(), 2u);
  EXPECT_EQ(shared_only.values[1]->stage, std::optional<std::string>("staging"));
  EXPECT_EQ(shared_only.values[1]->text.text(), "base");
  p.settle();
  EXPECT_TRUE(p.headings().empty());  // every variable is in the environment group now

  // The staging value "st" replaces the shared "s" and its own entry goes away, so a single value
  // without a stage is left.
  p.editor->choose(both, "share");
  ASSERT_EQ(both.values.size(), 1u);
  EXPECT_FALSE(both.values[0]->stage.has_value());
  EXPECT_EQ(both.values[0]->text.text(), "st");

  // Adds a value for the selected stage, and "clear" takes it away again. The production value is
  // untouched, which leaves one.
  p.editor->set_value(none);
  EXPECT_EQ(none.values.back()->stage, std::optional<std::string>("staging"));
  p.editor->choose(none, "clear");
  EXPECT_EQ(none.values.size(), 1u);

  p.editor->choose(none, "secret");
  EXPECT_TRUE(none.secret);
  // Comes last because it removes the draft that none refers to.
  p.editor->choose(none, "delete");
  EXPECT_EQ(p.controller.variables().size(), 2u);
}

TEST(ProjectEditor, ClearingTheSelectedNameEditsSharedValues) {
  Editor p(staged_project());
  p.editor->select_environment(1);
  p.settle();
  // A blank name leaves no stage to attach values to, so the editor turns to the shared values and
  // drops the grouping. The chip falls back on its position, counted from one: index 1 reads
  // "Environment 2".
  p.controller.environments()[1]->name.set_text(" ");
  p.editor->select_environment(1);
  p.settle();
  EXPECT_EQ(p.chip_labels()[1], "Environment 2*");
  EXPECT_EQ(p.label_text("project_variables_title"), "Variables · shared by all environments");
  EXPECT_TRUE(p.headings().empty());
  // Deleting the selected first environment keeps the first index selected.
  p.editor->select_environment(0);
  p.editor->delete_environment();
  p.settle();
  EXPECT_EQ(p.editor->selected_index(), 0);
  // The nameless environment has moved from index 1 to index 0, so its label now counts it as the
  // first.
  EXPECT_EQ(p.chip_labels()[0], "Environment 1*");
}

TEST(ProjectEditor, PasteEnvWithItsToasts) {
  Editor p;
  // Text without a KEY=value line adds nothing and gets a message of its own.
  p.plain.content = "not env text";
  p.editor->paste_env();
  EXPECT_EQ(p.toasts.shown.back(), "No KEY=value variables in the clipboard");
  p.plain.content = "API_TOKEN=abc\nPORT=8080";
  p.editor->paste_env();
  EXPECT_EQ(p.toasts.shown.back(), "2 variables recognized, placed in development");
  // The preset project starts with no variables, so these two are the pasted ones. They go to
  // development, the selected stage, and API_TOKEN is recognised as secret from its text.
  ASSERT_EQ(p.controller.variables().size(), 2u);
  EXPECT_TRUE(p.controller.variables()[0]->secret);
  EXPECT_EQ(p.controller.variables()[0]->values[0]->stage, std::optional<std::string>("development"));

  // Without environments there is no stage to paste into. The values become shared, and the
  // message also says how to scope them.
  Editor shared(models::ProjectData{});
  shared.plain.content = "A=1\nB=2";
  shared.editor->paste_env();
  EXPECT_EQ(shared.toasts.shown.back(),
            "2 variables recognized, placed in \"shared by all environments\"; switch environment above to scope them");
}

TEST(ProjectEditor, AddFocusesTheNewKeyAndShowValuesReveals) {
  Editor p;
  p.window.activateWindow();
  p.editor->add_variable();
  p.settle();
  // New variables go to the top, so the added one is at the front. Its key input has to hold the
  // window's focus, which lets the user type the name at once.
  const auto* added = p.controller.variables().front().get();
  auto* key = p.editor->key_input(added);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(p.window.focusWidget(), key->editor());
  const auto values = p.shown<ds::ZelviInput>("project_variable_value");
  ASSERT_EQ(values.size(), 1u);
  // The new variable is secret by default, so its empty value field is obscured already.
  EXPECT_TRUE(values[0]->options().obscure);
  p.editor->toggle_values();
  p.settle();
  // Looked up again after the toggle instead of reusing the earlier pointer, which might belong to
  // a row that has been replaced.
  EXPECT_FALSE(p.shown<ds::ZelviInput>("project_variable_value")[0]->options().obscure);
}

// In read-only mode the controls that add, paste or open a row's menu are gone, and key inputs
// remain but refuse edits. Switching back has to restore the controls, so the mode can be turned
// on and off in an open editor.
TEST(ProjectEditor, ReadOnlyShowsWithoutEditing) {
  Editor p(staged_project());
  p.editor->set_read_only(true);
  p.settle();
  EXPECT_TRUE(p.shown<ds::ZelviButton>("project_add_variable").empty());
  EXPECT_TRUE(p.shown<ds::ZelviButton>("project_paste_env").empty());
  EXPECT_TRUE(p.shown<vault_ui::vault::StageChip>("project_add_environment").empty());
  EXPECT_TRUE(p.shown<ds::ZelviIconButton>("project_variable_more").empty());
  for (auto* input : p.shown<ds::ZelviInput>("project_variable_key")) EXPECT_TRUE(input->options().read_only);
  p.editor->set_read_only(false);
  p.settle();
  EXPECT_EQ(p.shown<ds::ZelviButton>("project_add_variable").size(), 1u);
}

TEST(ProjectEditor, Screenshots) {
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    // Two widths in two tones give four images, named like project_editor_600_light. Only the
    // success of the capture is asserted.
    for (const int width : {600, 400}) {
      auto data = staged_project();
      data.repo = "github.com/acme/web-app";
      data.environments[1].base_url = "https://staging.acme.example";
      Editor p(data, std::string("staging"), brightness, width);
      const std::string name = std::string("project_editor_") + std::to_string(width) + "_" +
                               (brightness == ds::Brightness::light ? "light" : "dark");
      ASSERT_TRUE(ds::testing::grab_to_png(p.window, name));
    }
  }
}

}  // namespace project_editor_test

namespace project_editor_test {

TEST(ProjectEditor, TheDescriptionDialogEditsLive) {
  Editor p(staged_project());
  auto& variable = *p.controller.variables()[0];
  // The dialog is looked up under the window afterwards, since the editor opens it itself and
  // returns no pointer to it.
  p.editor->choose(variable, "desc");
  p.settle();
  auto* dialog = p.window.findChild<QDialog*>("project_description_dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  // ZelviInput has no meta-object of its own, so findChild cannot tell it apart.
  ds::ZelviInput* input = nullptr;
  for (auto* child : dialog->findChildren<QWidget*>())
    if (auto* cast = dynamic_cast<ds::ZelviInput*>(child)) input = cast;
  ASSERT_NE(input, nullptr);
  // The text reaches the draft while the dialog is still open. Rejecting the dialog below
  // therefore undoes nothing: there is no separate accept step, and the snapshot and the key's
  // tooltip both show the new description.
  input->set_text("The shared base URL");
  EXPECT_EQ(variable.description.text(), "The shared base URL");
  dialog->reject();
  p.settle();
  EXPECT_EQ(p.controller.snapshot().variables[0].description, "The shared base URL");
  EXPECT_EQ(p.editor->key_input(&variable)->toolTip(), "The shared base URL");
}

}  // namespace project_editor_test

namespace project_editor_test {

// Newer stored data replacing the drafts closes a description dialog on a draft that is gone.
TEST(ProjectEditor, ALoadClosesTheDescriptionDialog) {
  Editor p(staged_project());
  p.editor->choose(*p.controller.variables()[0], "desc");
  p.settle();
  // QPointer becomes null when the dialog is deleted. A plain pointer would dangle at the last
  // check, because the load may destroy the dialog.
  QPointer<QDialog> dialog = p.window.findChild<QDialog*>("project_description_dialog");
  ASSERT_TRUE(dialog);
  // Opening the dialog edits nothing, so the controller is still clean and accepts the load. Had a
  // description been typed first, the load would be ignored and the draft would stay.
  p.controller.load(models::ProjectData{});
  p.settle();
  // Delivers pending deleteLater requests now, so the check sees the final state. It accepts a
  // dialog that is deleted as well as one that is only hidden.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(!dialog || !dialog->isVisible());
}

}  // namespace project_editor_test
