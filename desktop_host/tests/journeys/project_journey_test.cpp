// A project: three variables typed with Tab from each name to its value.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "desktop_host/tests/journeys/journeys.hpp"
#include "vault_ui/vault/stage_chip.hpp"

namespace journeys::project_journey_test {

// Walks the making of a project through its editor, then checks the result in the saved item and
// again after a restart. The helpers at the top read the editor's stage chips for the step
// conditions, while project_saved compares an item from the core with the constants here. The
// steps run in one editor session: title, three variables, removal of one stage, a value for
// another, then save. Focus carries state between steps, since text is typed into whichever field
// has the keyboard, so each such step first checks where the focus is. The second journey needs
// the project that the first one saved.
const QString project_title = QStringLiteral("Web shop");
// The order counts: the variables are typed in this order, and project_saved compares them by
// index. The second stage's steps expect exactly three rows, so a change in the number of entries
// must be matched there.
const std::vector<std::pair<QString, QString>> project_variables{
    {QStringLiteral("DB_HOST"), QStringLiteral("db1.internal")},
    {QStringLiteral("DB_PORT"), QStringLiteral("5432")},
    {QStringLiteral("API_URL"), QStringLiteral("https://api.example.com")}};
// Differs from the first variable's db1.internal, so a staging value that merely repeated the
// development one would fail the check.
const QString staging_host = QStringLiteral("db2.internal");

// The editor's stage chips (not its add chip), in their order.
std::vector<vault_ui::vault::StageChip*> stage_chips() {
  // The pointers belong to the editor's widgets, not to the caller. The list is empty when no
  // project editor is showing.
  std::vector<vault_ui::vault::StageChip*> chips;
  QWidget* editor = shown(QStringLiteral("item_edit_project"));
  if (editor == nullptr) return chips;
  // The add button is a StageChip too and is told apart by its object name. If it were let in,
  // stage_names would return one entry too many and the comparison with two names would fail.
  for (auto* chip : editor->findChildren<vault_ui::vault::StageChip*>())
    if (chip->isVisible() && chip->objectName() != QStringLiteral("project_add_environment")) chips.push_back(chip);
  return chips;
}

// Looks the chip up afresh on each call, so no pointer is carried from one step to the next. It
// returns nullptr when no visible chip has that label, and callers test for that before they
// click.
vault_ui::vault::StageChip* stage_chip(const QString& name) {
  for (auto* chip : stage_chips())
    if (chip->options().label == name) return chip;
  return nullptr;
}

// Keeps the order of the chips, so one comparison with a list checks the number of stages, their
// names and their order.
QStringList stage_names() {
  QStringList names;
  for (auto* chip : stage_chips()) names << chip->options().label;
  return names;
}

// False both for a chip that is missing and for one that is not selected.
bool stage_selected(const QString& name) {
  auto* chip = stage_chip(name);
  return chip != nullptr && chip->options().selected;
}

// The value a variable holds for that stage (none: the value of every stage).
std::optional<QString> variable_value(const app_core::models::ProjectVariable& variable,
                                      const std::optional<std::string>& stage) {
  // The first entry with an equal stage wins, and an empty optional matches only an entry that has
  // no stage. A result of nullopt means that no entry exists, which is different from an entry
  // holding an empty string.
  for (const auto& value : variable.values)
    if (value.stage == stage) return secret_text(value.value);
  return std::nullopt;
}

// The project as the journey saved it: two stages, the three variables in
// order with their development values, the first with its own for staging.
bool project_saved(const app_core::models::VaultItem& item) {
  // The sizes must agree before the loop runs, because it uses one index for both lists.
  if (!item.project || item.project->variables.size() != project_variables.size()) return false;
  const auto& environments = item.project->environments;
  // The size is tested first, so that indexes 0 and 1 exist when the names are read.
  if (environments.size() != 2 || environments[0].stage != "development" || environments[1].stage != "staging")
    return false;
  for (std::size_t at = 0; at < project_variables.size(); ++at) {
    const auto& variable = item.project->variables[at];
    // Comparing optionals makes a missing value count as a mismatch. At index 1, for example, the
    // key must be DB_PORT and its development value 5432.
    if (QString::fromStdString(variable.key) != project_variables[at].first ||
        variable_value(variable, "development") != std::optional<QString>(project_variables[at].second))
      return false;
  }
  // Only the first variable is asked for a staging value, db2.internal; what the other two hold
  // for staging is not checked.
  return variable_value(item.project->variables[0], "staging") == std::optional<QString>(staging_host);
}

// The third stage goes; the second gets its own value for the first
// variable, typed after Tab from its name.
std::vector<Step> second_stage_steps() {
  // Starts in the open editor with three filled rows. The counts trace the progress: three values
  // at first, three unset ones after production is deleted and staging is selected, then two unset
  // and one value field once the first is set. The last step saves.
  return {
      {"the three rows hold their values; the production stage is picked",
       [] {
         return shown_count(QStringLiteral("project_variable_value")) == 3 &&
                stage_chip(QStringLiteral("production")) != nullptr;
       },
       [] { click(stage_chip(QStringLiteral("production"))); }},
      {"production is selected; it is deleted",
       [] {
         // The delete button's object name carries no stage, so the selection is checked first to
         // be sure that production is the one showing.
         return stage_selected(QStringLiteral("production")) &&
                shown(QStringLiteral("project_delete_environment")) != nullptr;
       },
       [] { click_named(QStringLiteral("project_delete_environment")); }},
      {"two stages are left and staging shows its variables not set; the first one is set",
       [] {
         return stage_names() == QStringList{QStringLiteral("development"), QStringLiteral("staging")} &&
                stage_selected(QStringLiteral("staging")) && shown_count(QStringLiteral("project_not_set")) == 3;
       },
       [] { click_named(QStringLiteral("project_not_set")); }},
      {"the first variable has a staging value; Tab from its name",
       [] {
         // The three rows now split into two unset and one with a value field, which shows that
         // the click on the unset mark reached exactly one variable.
         return shown_count(QStringLiteral("project_not_set")) == 2 &&
                shown_count(QStringLiteral("project_variable_value")) == 1 &&
                editor_in(QStringLiteral("project_variable_key")) != nullptr;
       },
       [] {
         QLineEdit* key = editor_in(QStringLiteral("project_variable_key"));
         // The keyboard is put on the name explicitly, so that Tab starts from there; the next
         // step checks that it arrived at the value.
         key->setFocus(Qt::MouseFocusReason);
         QTest::keyClick(key, Qt::Key_Tab);
       }},
      {"Tab went to the staging value; it is typed and the project saved",
       [] { return focus_in(QStringLiteral("project_variable_value")); },
       [] {
         // The condition has already found the focus in the value field, so focusWidget() is not
         // null here.
         QTest::keyClicks(QApplication::focusWidget(), staging_host);
         click_named(QStringLiteral("item_edit_save"));
       }},
  };
}

// The stage steps must follow the variables and come before the check on the saved item, because
// their last action is the one that saves the project.
std::vector<Step> project_steps() {
  std::vector<Step> steps = vault_creation_steps();
  append(steps, new_item_of(QStringLiteral("new_item_tile_project")));
  append(steps, {{"the project editor takes a title; a variable is added",
                  [] { return editor_ready() && shown(QStringLiteral("project_add_variable")) != nullptr; },
                  [] {
                    // The title is typed before the variable is added, since the next step expects
                    // the keyboard in the new row's name field and typing a title later would take
                    // it away.
                    type_into(QStringLiteral("item_edit_title"), project_title);
                    click_named(QStringLiteral("project_add_variable"));
                  }}});
  // Adds two steps for each variable, six in all. The loop only builds them; they run later, so
  // key, value, rows and last are captured by value.
  for (std::size_t at = 0; at < project_variables.size(); ++at) {
    const QString key = project_variables[at].first;
    const QString value = project_variables[at].second;
    // Counts the rows expected once this variable's row exists: 1 for the first variable and 3 for
    // the last.
    const int rows = static_cast<int>(at) + 1;
    append(steps, {
                      {"the new name has the keyboard; " + key + " and Tab",
                       [rows] {
                         return shown_count(QStringLiteral("project_variable_row")) == rows &&
                                focus_in(QStringLiteral("project_variable_key"));
                       },
                       [key] {
                         // The focused widget is asked for again for each call, and Tab is sent
                         // only after the whole name has been typed.
                         QTest::keyClicks(QApplication::focusWidget(), key);
                         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                       }},
                      {"Tab went to its value; " + value + " is typed",
                       [] { return focus_in(QStringLiteral("project_variable_value")); },
                       [value, last = at + 1 == project_variables.size()] {
                         QTest::keyClicks(QApplication::focusWidget(), value);
                         // The title step added the first row, so the button is pressed here only
                         // after the first and second values. Pressing it after the third would
                         // leave an empty fourth row and upset the later counts.
                         if (!last) click_named(QStringLiteral("project_add_variable"));
                       }},
                  });
  }
  append(steps, second_stage_steps());
  append(steps, {{"the saved project, fetched from the core, has both stages and the variables in order; Ctrl+Q",
                  [] {
                    const auto item = saved_item_titled(project_title);
                    return item && project_saved(*item);
                  },
                  [] { quit_by_keys(); }}});
  return steps;
}

// The journeys this file walks, by the names its tests start them with.
const Registered registered{{QStringLiteral("project"), project_steps},
                            {QStringLiteral("reopen_project"), [] {
                               // Uses the same check as the first journey, so the reopened project
                               // is held to every detail that the saved one was.
                               return reopened_steps({{project_title, project_saved}});
                             }}};

// ---------------------------------------------------------------------------
// The test's side.

// A project's three variables, each typed with Tab from its name to its
// value; the third stage deleted, the second gets its own value for the
// first variable, typed after Tab. Saved, and the same after a restart.
TEST_F(DesktopJourneys, AProjectWithTwoStagesTakesItsVariablesTypedWithTab) {
  walk_and_quit(QStringLiteral("project"));
  // The second walk needs the project saved by the first, so after a failure it would only report
  // a consequence of it.
  if (HasFailure()) return;
  walk_and_quit(QStringLiteral("reopen_project"));
}

}  // namespace journeys::project_journey_test
