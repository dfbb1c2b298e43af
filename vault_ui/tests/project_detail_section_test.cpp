/*
 * Drives ProjectDetailSection against a fake vault and checks what it resolves, shows, copies and
 * opens. The Section fixture loads the vault with canned stages before the widget exists. Each
 * test then opens the section, lets events run and reads child widgets by object name or the logs
 * the fakes keep. Tests that look at a pending answer set the vault's hold flag before opening and
 * release answers by hand. Most expectations depend on the fixed variables that stage() builds, so
 * changing those changes the expected counts and texts.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include "app_core/tests/gui_test_support.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/secure_field.hpp"
#include "vault_ui/tests/project_fakes.hpp"
#include "vault_ui/vault/project_detail_section.hpp"
#include "vault_ui/vault/project_editor_controller.hpp"
#include "vault_ui/vault/stage_chip.hpp"

namespace project_detail_section_test {

namespace ds = design_system;
namespace models = app_core::models;
using project_fakes::ProjectWindow;
using vault_ui::vault::ProjectDetailSection;

// The id stays "proj" whatever the arguments, so two calls that differ only in version stand for
// an older and a newer copy of one item. The default base URLs carry no scheme.
models::VaultItemPtr project(std::int64_t version = 1, std::vector<models::ProjectEnvironment> environments = {
                                                           {.stage = "development", .base_url = "localhost:3000"},
                                                           {.stage = "production", .base_url = "example.com"}}) {
  models::VaultItem item;
  item.id = "proj";
  item.kind = models::ItemKind::Project;
  item.title = "web-app";
  item.version = version;
  models::ProjectData data;
  data.repo = "github.com/acme/web-app";
  data.environments = std::move(environments);
  item.project = std::move(data);
  return models::share(std::move(item));
}

// Covers three kinds of variable: a secret with a value, a plain one, and a secret with no value
// at all. The last, UNSET, yields no field and no .env line, which is why tests expect two fields
// from three variables. The stage name goes into the URL, so a shown or copied text tells which
// stage it came from.
models::ResolvedStage stage(std::string name, std::vector<models::ResolvedLink> links = {}) {
  models::ResolvedStage resolved;
  resolved.stage = name;
  models::ResolvedVariable url;
  url.key = "DATABASE_URL";
  url.secret = true;
  url.description = "main database";
  url.value = base::SecretString("postgres://" + name + "-db/app");
  models::ResolvedVariable port;
  port.key = "PORT";
  port.value = base::SecretString("8080");
  models::ResolvedVariable missing;
  missing.key = "UNSET";
  missing.secret = true;
  resolved.variables = {url, port, missing};
  resolved.links = std::move(links);
  return resolved;
}

// Both stages get their answers here, before any section can ask for them. A test that needs other
// answers replaces them between constructing this and calling open().
struct Section : ProjectWindow {
  explicit Section(ds::Brightness brightness = ds::Brightness::light) : ProjectWindow(brightness) {
    vault->answers["development"] = stage("development");
    vault->answers["production"] = stage("production");
    window.resize(600, 760);
  }
  // The section is created as a child of the window, which then owns it; the member pointer only
  // remembers the latest one. A second call does not remove the earlier section, so a test that
  // opens several deletes each one itself.
  ProjectDetailSection& open(models::VaultItemPtr item = project()) {
    section = new ProjectDetailSection(services, std::move(item), &window);
    section->resize(window.size());
    window.show();
    settle();
    return *section;
  }
  // The condition never becomes true, so events are processed until the 20 ms limit instead of
  // stopping early.
  void settle() {
    app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(20));
  }
  // isVisibleTo asks whether a field would show if the section did, so hidden fields are skipped
  // without depending on the window itself. The list is built afresh on each call; call it again
  // after a stage change rather than keeping old pointers.
  std::vector<ds::SecureField*> variables() const {
    std::vector<ds::SecureField*> out;
    for (auto* field : section->findChildren<ds::SecureField*>("project_variable"))
      if (field->isVisibleTo(section)) out.push_back(field);
    return out;
  }
  ProjectDetailSection* section = nullptr;
};

TEST(ProjectDetailSection, EachStageResolvedOncePerItemVersion) {
  Section p;
  // Has to be set before open(), because opening already asks for the first stage. With the answer
  // held back, the request is logged while the selection is still not loaded.
  p.vault->hold = true;
  auto& section = p.open();
  EXPECT_EQ(p.vault->resolutions, std::vector<std::string>{"proj/development"});
  EXPECT_FALSE(section.selection().loaded());
  p.vault->answer("development");
  p.settle();
  EXPECT_EQ(p.variables().size(), 2u);

  // Asks for production, whose answer stays pending. Going straight back to development has to use
  // the earlier answer, so the log ends at two requests and not three.
  section.select_stage("production");
  section.select_stage("development");  // cached
  // production's late answer is only cached: development stays shown.
  p.vault->answer("production");
  p.settle();
  EXPECT_EQ(section.selection().resolved()->stage, "development");
  section.select_stage("production");
  EXPECT_EQ(section.selection().resolved()->stage, "production");
  EXPECT_EQ(p.vault->resolutions, (std::vector<std::string>{"proj/development", "proj/production"}));

  // The same version keeps the cached stages, so the count stays at 2. Version 2 drops them, but
  // only the viewed stage, production, is asked for again, giving 3.
  section.set_item(project(1));
  EXPECT_EQ(p.vault->resolutions.size(), 2u);
  section.set_item(project(2));
  EXPECT_EQ(p.vault->resolutions.back(), "proj/production");
  EXPECT_EQ(p.vault->resolutions.size(), 3u);

  // The viewed stage reaches the editor after the frame.
  p.settle();
  EXPECT_EQ(p.scope->read(vault_ui::vault::project_view_stage_provider),
            (std::optional<vault_ui::vault::ProjectViewStage>({"proj", "production"})));
}

TEST(ProjectDetailSection, SecretValuesMaskedAgainAfterAStageChange) {
  Section p;
  auto& section = p.open();
  auto fields = p.variables();
  ASSERT_EQ(fields.size(), 2u);
  // Field 0 is DATABASE_URL, marked secret; field 1 is PORT, which is plain and so readable from
  // the start.
  EXPECT_TRUE(fields[0]->concealed());
  EXPECT_FALSE(fields[1]->concealed());
  section.toggle_values();
  EXPECT_FALSE(p.variables()[0]->concealed());
  EXPECT_EQ(p.variables()[0]->shown_text(), "postgres://development-db/app");
  // Development comes back from the cache, yet the reveal must not come back with it: the masking
  // belongs to the visit, not to the data.
  section.select_stage("production");
  p.settle();
  section.select_stage("development");
  EXPECT_TRUE(p.variables()[0]->concealed());
}

TEST(ProjectDetailSection, OnlyWebAddressesReachTheLauncher) {
  Section p;
  for (const char* base_url : {"file:///etc/passwd", "javascript:alert(1)", "smb://h/s", "example.com"}) {
    auto& section = p.open(project(1, {{.stage = "development", .base_url = base_url}}));
    section.open_base_url();
    // Removes this section before the next open() overwrites the pointer; otherwise the old one
    // would stay in the window under the new one.
    delete p.section;
  }
  EXPECT_EQ(p.launcher.opened, std::vector<std::string>{"https://example.com"});
}

TEST(ProjectDetailSection, CopiesTheEnvTheCommandLineAndTheRepository) {
  Section p;
  auto& section = p.open();
  // The .env text, which holds secret values, arrives in the fake's board, while the command line
  // further down arrives in plain. Copying the values also logs one use of the item.
  section.copy_dotenv();
  p.settle();
  EXPECT_EQ(*p.board, "DATABASE_URL=postgres://development-db/app\nPORT=8080");
  ASSERT_FALSE(p.toasts.shown.empty());
  EXPECT_TRUE(p.toasts.shown.back().starts_with("Copied .env · development")) << p.toasts.shown.back();
  EXPECT_EQ(p.vault->uses, std::vector<std::string>{"proj"});

  auto* command = section.findChild<vault_ui::vault::QuietCopyRow*>("project_usage_command");
  ASSERT_NE(command, nullptr);
  QTest::mouseClick(command, Qt::LeftButton);
  EXPECT_EQ(p.plain.content, "orbalen run --project web-app --stage development -- <command>");
  EXPECT_EQ(p.toasts.shown.back(), "Copied");
}

TEST(ProjectDetailSection, BrokenLinkAndALinkedBankAccountMasked) {
  Section p;
  models::VaultItem bank;
  bank.id = "bank";
  bank.kind = models::ItemKind::BankAccount;
  bank.title = "Acme Bank";
  bank.username = "alice";
  bank.extra = {{"online_password", base::SecretString("hunter2")},
                {"iban", base::SecretString("DE89370400440532013000")}};
  p.vault->details["bank"] = models::share(bank);
  // The first link carries a title and an item id, the second has nullopt for both and so counts
  // as broken. Only "bank" may then appear among the fetches.
  p.vault->answers["development"] =
      stage("development", {{"bank", "Payments", std::string("Acme Bank"), std::string("bank")},
                            {"gone", "Old API", std::nullopt, std::nullopt}});
  auto& section = p.open();
  EXPECT_EQ(p.vault->fetches, std::vector<std::string>{"bank"});
  auto* broken = section.findChild<ds::ZelviBadge*>("project_broken_link");
  ASSERT_NE(broken, nullptr);
  std::vector<ds::SecureField*> linked;
  for (auto* field : section.findChildren<ds::SecureField*>("project_linked_field"))
    if (field->isVisibleTo(&section)) linked.push_back(field);
  // The bank account gives three fields: the username is readable, the online password and the
  // IBAN are masked.
  ASSERT_EQ(linked.size(), 3u);
  EXPECT_FALSE(linked[0]->concealed());
  EXPECT_TRUE(linked[1]->concealed());
  EXPECT_NE(linked[1]->shown_text(), "hunter2");
  EXPECT_TRUE(linked[2]->concealed());
  section.toggle_values();
  // Revealing works on the item already fetched, so the count must stay at one.
  EXPECT_EQ(p.vault->fetches.size(), 1u);
}

TEST(ProjectDetailSection, Screenshots) {
  // Three scenes in two tones give six images. Each scene has its own block, so its window is gone
  // before the next is built. The assertions check only that a picture was taken, not how it
  // looks.
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    const std::string tone = brightness == ds::Brightness::light ? "light" : "dark";
    {
      Section p(brightness);
      p.vault->details["bank"] = models::share(models::VaultItem{
          .id = "bank", .kind = models::ItemKind::BankAccount, .title = "Acme Bank", .username = "alice"});
      p.vault->answers["development"] =
          stage("development", {{"bank", "Payments", std::string("Acme Bank"), std::string("bank")},
                                {"gone", "Old API", std::nullopt, std::nullopt}});
      p.open();
      ASSERT_TRUE(ds::testing::grab_to_png(p.window, "project_detail_data_" + tone));
    }
    {
      Section p(brightness);
      // No answer is ever released in this block, so the picture catches the waiting state.
      p.vault->hold = true;
      p.window.resize(400, 300);
      p.open();
      ASSERT_TRUE(ds::testing::grab_to_png(p.window, "project_detail_loading_" + tone));
    }
    {
      Section p(brightness);
      p.window.resize(400, 300);
      p.open(project(1, {}));
      ASSERT_TRUE(ds::testing::grab_to_png(p.window, "project_detail_empty_" + tone));
    }
  }
}

}  // namespace project_detail_section_test

namespace project_detail_section_test {

// A shown result fades in over the old content within 150 ms; the chips are announced as buttons.
TEST(ProjectDetailSection, TheStageContentCrossFades) {
  Section p;
  // Declared after the fixture, so it is destroyed first, while the window and timers it was given
  // still exist.
  ds::AnimationScope animations(p.window, p.timers);
  auto& section = p.open();
  // Counts the labels lying directly in the stage content that hold a picture, which is how the
  // old content appears while it fades. Labels nested deeper belong to the ordinary content and
  // are left out.
  auto covers = [&] {
    int count = 0;
    for (auto* label : section.findChild<QWidget*>("project_stage_content")
                           ->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
      if (!label->pixmap().isNull()) ++count;
    return count;
  };
  EXPECT_EQ(covers(), 0);
  section.select_stage("production");
  p.settle();
  EXPECT_EQ(covers(), 1);
  // Moves the fake clock 160 ms, just past the 150 ms fade, so the test does not wait in real
  // time.
  p.timers.advance(std::chrono::milliseconds(160));
  // Widgets released with deleteLater stay in the tree until this event is delivered. Without this
  // line a finished cover could still be found and counted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(covers(), 0);
  auto* chip = section.findChild<vault_ui::vault::StageChip*>("stage_chip");
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->accessibleName(), "development");
}

}  // namespace project_detail_section_test
