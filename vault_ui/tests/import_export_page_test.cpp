// The import and export page offscreen: its rows, the busy state, the
// dialogs the flows open, and screenshots of each at light and dark.
#include "vault_ui/settings/import_export_page.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTest>

#include <chrono>
#include <fstream>
#include <map>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/services/watchtower.hpp"
#include "app_core/tests/memory_clipboard.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "app_core/time/timers.hpp"
#include "base/tests/temp_dir.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/text/balanced_text.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/settings/settings_dialogs.hpp"
#include "vault_ui/tests/auth_pages_support.hpp"
#include "vault_ui/tests/project_fakes.hpp"

namespace import_export_page_test {

namespace ds = design_system;
namespace svc = app_core::services;
namespace st = vault_ui::settings;
using vault_ui::auth_pages_support::Held;
using OptionalPath = std::optional<std::filesystem::path>;
using project_fakes::TextToasts;

// Runs the real ImportExportPage in a shown window, with its services replaced by fakes.
// PageWindow builds the scope with the overridden providers, then the window, theme and page, and
// owns them together with the timers and recorded toasts. A test usually sets the picker's answer,
// starts a flow by a row or through page->flow(), and calls settle() so that dialogs open. It then
// reads the open dialog, answers the importer or presses a button, and settles again. No import
// ends before the test answers it, so the busy state and progress dialog can be examined for as
// long as needed.
struct FakePicker final : st::FilePicker {
  Held<Path, svc::ServiceError> files;
  svc::Task<Path> open_file(QWidget*, const std::optional<vault_ui::utils::FileTypeGroup>&) override {
    return files.call();
  }
  svc::Task<Path> choose_folder(QWidget*) override { return svc::Task<Path>::ready(std::nullopt); }
};

// Each import waits in outcomes until the test answers it. That is what keeps the progress dialog
// open between the start of a flow and the call to answer().
struct HeldImporter final : svc::ImportService {
  Held<svc::ImportOutcome, svc::ServiceError> outcomes;
  svc::Task<svc::ImportOutcome> import_kdbx(const std::vector<std::uint8_t>&, const std::optional<base::SecretBytes>&,
                                            const base::SecretString&) override {
    return outcomes.call();
  }
  svc::Task<svc::ImportOutcome> import_last_pass_csv(const base::SecretString&) override { return outcomes.call(); }
  svc::Task<svc::ImportOutcome> import_bitwarden_json(const base::SecretString&) override { return outcomes.call(); }
  svc::Task<svc::ImportOutcome> import_cxf_json(const base::SecretString& text) override {
    cxf_texts.emplace_back(text.view());
    return outcomes.call();
  }
  // The text of each exchange file the importer was given, kept so that a test can compare it with
  // what was written to disk.
  std::vector<std::string> cxf_texts;
  svc::Task<svc::ImportOutcome> import_1pif(const base::SecretString&) override { return outcomes.call(); }
  svc::Task<svc::ImportOutcome> import_1pux(const base::SecretBytes&) override { return outcomes.call(); }
  // Read afresh on each poll, so a test can move the count while the import is still waiting.
  svc::ImportProgress count{};
  svc::Task<svc::ImportProgress> progress() override { return svc::Task<svc::ImportProgress>::ready(count); }
};

// Lets queued work finish: handling one event may post another, such as a dialog that opens when a
// task ends. Six rounds are a fixed number, not a check that nothing is left.
void settle() {
  for (int i = 0; i < 6; ++i) {
    QApplication::processEvents();
    // Qt does not deliver deleteLater() requests through processEvents() when no event loop is
    // running. Without this line a closed dialog would live on and could still be found among the
    // children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// One complete page with its own scope, fakes and temporary folder. Locale and brightness are
// fixed in the constructor, so a test that compares languages or themes makes a new window for
// each.
struct PageWindow {
  explicit PageWindow(ds::Brightness brightness = ds::Brightness::light, svc::AppLocale locale = svc::AppLocale::En,
                      QSize size = {720, 900}) {
    // Has to come before the first QWidget, which Qt cannot construct without an application
    // object.
    ds::testing::ensure_widget_application();
    using app_core::state::override_value;
    // The fakes are passed under their interface types, which the providers hold, while importer
    // and picker keep the concrete types so that tests can reach their outcomes and files.
    std::vector<app_core::state::Override> overrides{
        override_value(svc::import_service_provider, std::shared_ptr<svc::ImportService>(importer)),
        override_value(svc::vault_service_provider,
                       std::shared_ptr<svc::VaultService>(
                           std::make_shared<app_core::testing::MemoryVaultService>(base::system_clock()))),
        override_value(st::file_picker_provider, std::shared_ptr<st::FilePicker>(picker)),
        override_value(svc::clipboard_security_service_provider, app_core::testing::memory_clipboard_service(timers)),
        app_core::state::override_build(svc::watchtower_auto_rescan_provider,
                                        [this](app_core::state::Watch&) {
                                          // Built by a function because it needs *scope, which is
                                          // still null while this list is put together. The other
                                          // overrides are finished values.
                                          return std::make_shared<svc::WatchtowerAutoRescan>(*scope, timers,
                                                                                             [this] { ++rescans; });
                                        }),
    };
    scope = std::make_unique<app_core::state::Scope>(std::move(overrides));
    // Locale and unlocked state are set before the page is made, so the page is built with them
    // from the start.
    scope->set(svc::locale_provider, locale);
    scope->set(svc::is_unlocked_provider, true);
    window = std::make_unique<QWidget>();
    window->resize(size);
    ds::install_theme(*window, ds::ZelviTheme::of(brightness));
    // The window is the parent and deletes the page, so the member pointer owns nothing. The page
    // also holds a plain pointer to the scope, which must outlive it.
    page = new st::ImportExportPage({scope.get(), &toasts, ds::Scale(), {}}, window.get());
    // The window has no layout, so the page has to be stretched over it by hand.
    page->setGeometry(window->rect());
    window->show();
    settle();
  }

  // at() throws on a row that does not exist, so a changed row list ends the test instead of
  // reading past the end.
  st::ImportActionRow& row(std::size_t at) { return *page->rows().at(at); }
  // A real mouse click in the middle of the row, so it goes through the widget's own event
  // handling, unlike starting a flow through page->flow().
  void tap(std::size_t at) {
    QTest::mouseClick(&row(at), Qt::LeftButton, {}, row(at).rect().center());
    settle();
  }
  void shoot(const std::string& name, ds::Brightness brightness) {
    // The theme ends the file name: "page_idle" in light gives import_export_page_idle_light. The
    // check is only that the picture could be written, not what it looks like.
    const std::string theme = brightness == ds::Brightness::light ? "_light" : "_dark";
    ASSERT_TRUE(ds::testing::grab_to_png(*window, "import_export_" + name + theme));
  }
  template <class W>
  std::vector<W*> in_dialog() {
    // Not every widget has its own meta-object: find them by their C++ type.
    std::vector<W*> found;
    // With no dialog open the result is empty rather than an error, so callers check the size
    // before they index. The pointers hold only while the dialog is open.
    if (auto* dialog = page->open_dialog())
      for (auto* widget : dialog->findChildren<QWidget*>())
        if (auto* typed = dynamic_cast<W*>(widget)) found.push_back(typed);
    return found;
  }
  void press_button(std::string_view label) {
    for (auto* button : in_dialog<ds::ZelviButton>())
      if (button->options().label.toStdString() == label) {
        // Calls the button's action directly, without a mouse event. The action may close the
        // dialog and settle() then deletes it, so the loop must return here and not look at the
        // next button.
        button->options().on_pressed();
        settle();
        return;
      }
    // A label that is not found fails the test; otherwise a reworded button would look like a
    // press without effect.
    ADD_FAILURE() << "no button " << label;
  }

  base::testing::TestClock clock;
  // Time stands still here until a test calls advance(), so a delayed rescan happens exactly when
  // the test wants it.
  app_core::time::testing::VirtualTimers timers{clock};
  int rescans = 0;
  std::shared_ptr<HeldImporter> importer = std::make_shared<HeldImporter>();
  std::shared_ptr<FakePicker> picker = std::make_shared<FakePicker>();
  TextToasts toasts;
  std::unique_ptr<app_core::state::Scope> scope;
  // Declared after the scope and toasts and so destroyed before them. The page goes with the
  // window while the things it points to still exist.
  std::unique_ptr<QWidget> window;
  st::ImportExportPage* page = nullptr;
  base::testing::TempDir dir{"orbalen-import-page"};
};

TEST(ImportExportPage, RowsStartFlowsAndGreyOutWhileOneRuns) {
  PageWindow w;
  ASSERT_EQ(w.page->rows().size(), 12u);
  EXPECT_EQ(w.row(0).title().toStdString(), "Restore from encrypted backup (.obvault)");
  EXPECT_EQ(w.row(10).accessibleName().toStdString(),
            "Plain CSV (dangerous), Requires confirmation — the file is not encrypted");
  for (auto* row : w.page->rows()) EXPECT_TRUE(row->has_action());

  std::ofstream(w.dir.path() / "v.1pux") << "zip";
  // The picker answers at once but the importer does not, so the flow stops inside the import with
  // its progress dialog open.
  w.picker->files.ready = OptionalPath(w.dir.path() / "v.1pux");
  w.page->flow().import_1pux();
  settle();
  EXPECT_TRUE(w.page->flow().busy());
  for (auto* row : w.page->rows()) {
    EXPECT_FALSE(row->has_action());
    auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(row->graphicsEffect());
    // A row without the effect would give a null pointer, so the test has to stop before it reads
    // the opacity.
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.5);
  }
  w.tap(0);  // a second tap does nothing
  // Row 0 starts a restore, which would open the picker too. The count staying at 1 shows that the
  // tap started nothing.
  EXPECT_EQ(w.picker->files.calls, 1);
  ASSERT_NE(w.page->open_dialog(), nullptr);
  EXPECT_EQ(w.page->open_dialog()->objectName(), "import_progress");

  w.importer->outcomes.answer(svc::ImportOutcome{2, 0, {}});
  settle();
  EXPECT_FALSE(w.page->flow().busy());
  EXPECT_EQ(w.toasts.shown, std::vector<std::string>{"1Password: 2 imported / 0 skipped"});
  for (auto* row : w.page->rows()) {
    EXPECT_TRUE(row->has_action());
    // The cast needs no check here, since the first loop has already proved the type for each row.
    EXPECT_DOUBLE_EQ(static_cast<QGraphicsOpacityEffect*>(row->graphicsEffect())->opacity(), 1.0);
  }
}

// The progress dialog of a long import shows the importer's count once it
// counts, and moves with it.
TEST(ImportExportPage, TheProgressDialogShowsHowFarTheImportHasCome) {
  PageWindow w;
  std::ofstream(w.dir.path() / "v.1pux") << "zip";
  w.picker->files.ready = OptionalPath(w.dir.path() / "v.1pux");
  w.page->flow().import_1pux();
  settle();
  ASSERT_NE(w.page->open_dialog(), nullptr);
  // Looks the label up again at each use instead of keeping a pointer, so a dialog that is gone
  // gives nullptr and not a stale pointer.
  auto count_label = [&]() -> QLabel* {
    for (auto* label : w.in_dialog<QLabel>())
      if (label->objectName() == "import_progress_count") return label;
    return nullptr;
  };
  ASSERT_NE(count_label(), nullptr);
  EXPECT_FALSE(count_label()->isVisible()) << "nothing counted yet";

  // Two values, so the test shows that the label follows the importer and is not filled just once.
  for (const auto& [done, shown] :
       {std::pair{7, "7 of 1001 entries and files stored"}, std::pair{640, "640 of 1001 entries and files stored"}}) {
    w.importer->count = svc::ImportProgress{done, 1001};
    // These polls run in real time, not on the virtual timers. The loop leaves as soon as the text
    // fits; twenty seconds only bound the wait on a slow machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (count_label()->text().toStdString() != shown && std::chrono::steady_clock::now() < deadline)
      QTest::qWait(20);
    EXPECT_EQ(count_label()->text().toStdString(), shown);
    EXPECT_TRUE(count_label()->isVisible());
  }

  w.importer->outcomes.answer(svc::ImportOutcome{1, 0, {}});
  settle();
  EXPECT_FALSE(w.page->flow().busy());
}

TEST(ImportExportPage, TheCredentialExchangeRowImportsThePickedFile) {
  PageWindow w;
  ASSERT_EQ(w.row(5).title().toStdString(), "Credential Exchange (.json)");
  std::ofstream(w.dir.path() / "export.json") << "{\"items\":[]}";
  w.picker->files.ready = OptionalPath(w.dir.path() / "export.json");
  // Goes the whole way from the click through the picker and the file to the importer.
  w.tap(5);
  EXPECT_EQ(w.importer->cxf_texts, std::vector<std::string>{"{\"items\":[]}"});
  w.importer->outcomes.answer(svc::ImportOutcome{3, 1, {}});
  settle();
  EXPECT_EQ(w.toasts.shown, std::vector<std::string>{"Credential Exchange: 3 imported / 1 skipped"});
  // The security report counts the new items without a manual rescan.
  EXPECT_EQ(w.rescans, 0);
  w.timers.advance(svc::WatchtowerAutoRescan::default_delay);
  EXPECT_EQ(w.rescans, 1);
}

TEST(ImportExportPage, ExportPasswordDialogHoldsItsRule) {
  PageWindow w;
  // Two layers: the outer optional stays empty while the dialog is open, and the inner one is
  // empty if the dialog was cancelled.
  std::optional<std::optional<base::SecretString>> answer;
  w.page->ask_export_password().then(nullptr, [&](auto result) { answer = *result; });
  settle();
  auto inputs = w.in_dialog<ds::ZelviInput>();
  ASSERT_EQ(inputs.size(), 2u);
  // Both fields hold the same seven characters, so the length is refused and not a mismatch.
  inputs[0]->set_text("1234567");
  inputs[1]->set_text("1234567");
  w.press_button("OK");
  auto errors = w.in_dialog<QLabel>();
  const auto error =
      std::find_if(errors.begin(), errors.end(), [](QLabel* l) { return l->objectName() == "export_password_error"; });
  ASSERT_NE(error, errors.end());
  EXPECT_EQ((*error)->text().toStdString(), "Export password must be at least 8 characters");
  // The refused OK gave no answer and left the dialog open. The same two input fields are used
  // again below, so it was not rebuilt either.
  EXPECT_FALSE(answer);
  inputs[0]->set_text("12345678");
  inputs[1]->set_text("12345678");
  w.press_button("OK");
  // Checks both layers: the dialog has answered, and the answer is a password and not a cancel.
  ASSERT_TRUE(answer && *answer);
  EXPECT_EQ((*answer)->view(), "12345678");
}

// Asked again after a wrong key, the KeePass dialog holds what was typed and
// picked and says the password or the key file is wrong; unlocking as it
// stands answers the same.
TEST(ImportExportPage, TheKeePassDialogOpensAgainWithWhatWasTyped) {
  PageWindow w;
  // The key file is never created on disk. The dialog only carries its path, so nothing needs to
  // be read.
  const st::KeePassUnlock earlier{base::SecretString("typed pw"), w.dir.path() / "db.key"};
  std::optional<std::optional<st::KeePassUnlock>> answer;
  w.page->ask_keepass_unlock(earlier).then(nullptr, [&](auto result) { answer = *result; });
  settle();
  auto inputs = w.in_dialog<ds::ZelviInput>();
  // Only the password is typed; the key file appears as a label, which is why it is read from the
  // labels below.
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0]->text().toStdString(), "typed pw");
  // Labels are collected by object name. Those without a name share one empty key and overwrite
  // each other, which does no harm because only named ones are read.
  std::map<std::string, std::string> labels;
  for (auto* label : w.in_dialog<QLabel>()) labels[label->objectName().toStdString()] = label->text().toStdString();
  EXPECT_EQ(labels["keepass_wrong_key"],
            "The password or the key file is wrong. A database that also needs a YubiKey (challenge-response) can’t "
            "be imported: remove that key from the database first");
  // Compared with the text for no selection, so the test does not depend on how the picked path is
  // written.
  EXPECT_NE(labels["keepass_key_file"], "Optional: no Key File selected");
  w.press_button("Unlock and import");
  settle();
  ASSERT_TRUE(answer && *answer);
  EXPECT_EQ((*answer)->password.view(), "typed pw");
  EXPECT_EQ((*answer)->key_file, earlier.key_file);
}

// Enter in the export password's first field goes on to the second, and
// Enter there is OK, as in the page's other password dialogs.
TEST(ImportExportPage, ExportPasswordDialogTakesEnter) {
  PageWindow w;
  std::optional<std::optional<base::SecretString>> answer;
  w.page->ask_export_password().then(nullptr, [&](auto result) { answer = *result; });
  settle();
  auto inputs = w.in_dialog<ds::ZelviInput>();
  ASSERT_EQ(inputs.size(), 2u);
  // Qt gives keyboard focus only within the active window. Without this and the wait,
  // focusWidget() below could be null whatever the dialog does.
  w.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get()));
  inputs[0]->set_text("12345678");
  // The key is sent to the inner editor, the widget that holds the focus, not to the input around
  // it.
  QTest::keyClick(inputs[0]->editor(), Qt::Key_Return);
  settle();
  EXPECT_EQ(QApplication::focusWidget(), inputs[1]->editor());
  // Eight characters, so the length rule is met and only the mismatch in the last one can hold the
  // dialog open.
  inputs[1]->set_text("1234567x");
  QTest::keyClick(inputs[1]->editor(), Qt::Key_Return);
  settle();
  EXPECT_FALSE(answer) << "a mismatch stays in the dialog";
  w.shoot("export_password_enter_mismatch", ds::Brightness::light);
  inputs[1]->set_text("12345678");
  QTest::keyClick(inputs[1]->editor(), Qt::Key_Return);
  settle();
  ASSERT_TRUE(answer && *answer);
  EXPECT_EQ((*answer)->view(), "12345678");
}

// A refusal whose remedy stands at the end of a long reason: the toast has
// two lines, the dialog after it the whole reason, in either language.
TEST(ImportExportPage, ARefusalShowsItsWholeReasonAtTheDefaultWindowSize) {
  const std::string reason =
      "Bitwarden export: invalid type: a boolean, expected struct BwExport at line 1 column 1. This file is not a "
      "Bitwarden JSON export. Export again from Bitwarden with the file format \"JSON\" (not \"CSV\"), then "
      "import that file here";
  // A longer reason would be cut with an ellipsis, and the exact comparison below could not hold.
  // The text is plain ASCII, so its bytes equal its characters.
  ASSERT_LE(reason.size(), 240u);
  for (const auto locale : {svc::AppLocale::En, svc::AppLocale::Zh}) {
    const bool english = locale == svc::AppLocale::En;
    SCOPED_TRACE(english ? "en" : "zh");
    PageWindow w(ds::Brightness::light, locale, {940, 600});
    std::ofstream(w.dir.path() / "v.1pux") << "zip";
    w.picker->files.ready = OptionalPath(w.dir.path() / "v.1pux");
    w.page->flow().import_1pux();
    settle();
    // The message wraps the reason in other words while the last field carries it bare. The dialog
    // has to show the bare one, which is what the comparison looks for.
    w.importer->outcomes.answer(std::unexpected(svc::ServiceError{
        "FfiError.corrupted(field0: " + reason + ")", svc::ErrorKind::Corrupted, svc::ErrorCause::None, reason}));
    settle();
    auto* dialog = w.page->open_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName().toStdString(), "import_notice");
    QLabel* whole = nullptr;
    // Compares the full text, so a shortened or prefixed reason does not count as found.
    for (auto* label : dialog->findChildren<QLabel*>())
      if (label->text().toStdString() == reason) whole = label;
    ASSERT_NE(whole, nullptr) << "the dialog does not hold the whole reason";
    EXPECT_TRUE(whole->wordWrap());
    // A label's position is relative to its parent, so it is mapped to window coordinates first.
    // Only then does the check against the window's rectangle tell whether a part is cut off.
    const QRect in_window(whole->mapTo(w.window.get(), QPoint(0, 0)), whole->size());
    EXPECT_TRUE(w.window->rect().contains(in_window)) << "the reason leaves the window";
    w.shoot(english ? "refusal_reason_en" : "refusal_reason_zh", ds::Brightness::light);
    w.press_button(english ? "Got it" : "知道了");
    EXPECT_EQ(w.page->open_dialog(), nullptr);
  }
}

// A refused file as the core words it: the sentence of what to do on the
// first line, the reader's own words after it. The page keeps that order in
// the toast and in the dialog, in either language.
TEST(ImportExportPage, ARefusalShowsWhatToDoFirst) {
  struct Words {
    svc::AppLocale locale;
    std::string sentence;
    std::string reader;
    std::string got_it;
  };
  const Words languages[] = {
      {svc::AppLocale::En,
       "The archive's export.data is inside a folder: the .1pux was unpacked and zipped again. Choose the .1pux "
       "exactly as 1Password wrote it.",
       "1pux: export.data is missing", "Got it"},
      {svc::AppLocale::Zh,
       "压缩包里的 export.data 在一个文件夹中：这个 .1pux 被解压后又重新打包过。请选择 1Password 原样导出的 .1pux。",
       "1pux: 缺少 export.data", "知道了"},
  };
  for (const Words& words : languages) {
    const bool english = words.locale == svc::AppLocale::En;
    SCOPED_TRACE(english ? "en" : "zh");
    PageWindow w(ds::Brightness::light, words.locale, {940, 600});
    std::ofstream(w.dir.path() / "v.1pux") << "zip";
    w.picker->files.ready = OptionalPath(w.dir.path() / "v.1pux");
    w.page->flow().import_1pux();
    settle();
    // The line break is part of the reason: first what to do, then the reader's words. The page
    // has to keep it, which the split into exactly two lines checks further down.
    const std::string reason = words.sentence + "\n" + words.reader;
    w.importer->outcomes.answer(std::unexpected(svc::ServiceError{
        "FfiError.corrupted(field0: " + reason + ")", svc::ErrorKind::Corrupted, svc::ErrorCause::None, reason}));
    settle();
    ASSERT_FALSE(w.toasts.shown.empty());
    const std::string failed = english ? "error: Operation failed: " : "error: 操作失败：";
    // Only the start is compared, because the toast may go on with the reader's words. The remedy
    // has to come straight after the general "failed" prefix.
    EXPECT_TRUE(w.toasts.shown.back().starts_with(failed + words.sentence)) << w.toasts.shown.back();
    auto* dialog = w.page->open_dialog();
    ASSERT_NE(dialog, nullptr);
    QLabel* shown = nullptr;
    // Searched by a part of the text, because the label holds the sentence and the reader's words
    // together.
    for (auto* label : dialog->findChildren<QLabel*>())
      if (label->text().toStdString().find(words.reader) != std::string::npos) shown = label;
    ASSERT_NE(shown, nullptr) << "the dialog does not hold the reader's words";
    const QStringList lines = shown->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].toStdString(), words.sentence);
    EXPECT_EQ(lines[1].toStdString(), words.reader);
    const QRect in_window(shown->mapTo(w.window.get(), QPoint(0, 0)), shown->size());
    EXPECT_TRUE(w.window->rect().contains(in_window)) << "the reason leaves the window";
    w.shoot(english ? "refusal_remedy_en" : "refusal_remedy_zh", ds::Brightness::light);
    w.press_button(words.got_it);
  }
}

// The plain CSV's warning says, before the user agrees, what the file
// leaves out: the kinds' own fields and archived items.
TEST(ImportExportPage, ThePlainCsvWarningNamesWhatTheFileLeavesOut) {
  struct Words {
    svc::AppLocale locale;
    const char* left_out;
    const char* risk;
    const char* cancel;
  };
  for (const auto& words :
       {Words{svc::AppLocale::En, "Card details, one-time-code secrets, SSH keys", "Prefer encrypted .obvault",
              "Cancel"},
        Words{svc::AppLocale::Zh, "卡片信息、一次性密码密钥、SSH 密钥", "建议优先用加密 .obvault", "取消"}}) {
    PageWindow w(ds::Brightness::light, words.locale, {720, 640});
    // confirm is the first step, so the flow now waits at the warning with nothing written.
    auto done = w.page->flow().export_plain_csv();
    settle();
    std::vector<ds::ZelviBalancedText*> paragraphs;
    // Looked up by object name in the whole window and limited to the visible ones. findChildren
    // returns siblings in child order, so index 0 is what is left out and index 1 the risk.
    for (auto* paragraph : w.window->findChildren<ds::ZelviBalancedText*>(QStringLiteral("confirm_paragraph")))
      if (paragraph->isVisible()) paragraphs.push_back(paragraph);
    ASSERT_EQ(paragraphs.size(), 2u) << "what is left out, then the risk";
    const QString left_out = paragraphs[0]->text();
    EXPECT_TRUE(left_out.contains(QString::fromUtf8(words.left_out))) << left_out.toStdString();
    EXPECT_TRUE(left_out.contains(words.locale == svc::AppLocale::En ? QStringLiteral("archived items")
                                                                     : QStringLiteral("已归档的条目")));
    EXPECT_TRUE(paragraphs[1]->text().contains(QString::fromUtf8(words.risk)));
    for (auto* paragraph : paragraphs) {
      const QRect in_window(paragraph->mapTo(w.window.get(), QPoint(0, 0)), paragraph->size());
      EXPECT_TRUE(w.window->rect().contains(in_window)) << "the warning leaves the window";
    }
    if (words.locale == svc::AppLocale::En) w.shoot("plain_csv_warning", ds::Brightness::light);
    // Cancel ends the flow without an export. The loop stops after the click, since the buttons in
    // the list may go away with the dialog.
    for (auto* button : w.window->findChildren<ds::ZelviButton*>())
      if (button->isVisible() && button->options().label == QString::fromUtf8(words.cancel)) {
        button->click();
        break;
      }
    settle();
  }
}

TEST(ImportExportPage, Screenshots) {
  for (auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    PageWindow w(brightness);
    w.shoot("page_idle", brightness);

    std::ofstream(w.dir.path() / "v.1pux") << "zip";
    w.picker->files.ready = OptionalPath(w.dir.path() / "v.1pux");
    w.page->flow().import_1pux();
    settle();
    w.shoot("progress", brightness);
    // Closes only the dialog; the import itself is still waiting. The next picture therefore shows
    // the greyed rows with nothing in front of them.
    w.page->close_progress();
    settle();
    w.shoot("page_busy", brightness);
    std::vector<std::string> messages;
    // One message more than the fifty that are listed, so the picture also holds the line about
    // the omitted rest.
    for (int i = 1; i <= 51; ++i) messages.push_back("Row " + std::to_string(i) + ": missing password");
    w.importer->outcomes.answer(svc::ImportOutcome{0, 51, messages});
    settle();
    w.shoot("skipped_details", brightness);
    // Each dialog is closed before the next is opened, so that one picture shows one dialog.
    w.press_button("Got it");

    w.page->ask_keepass_unlock();
    settle();
    w.shoot("keepass", brightness);
    w.press_button("Cancel");

    w.page->ask_export_password();
    settle();
    // Five characters are below the minimum of eight, so OK brings up the error text that the
    // picture is meant to hold.
    w.in_dialog<ds::ZelviInput>()[0]->set_text("short");
    w.press_button("OK");
    w.shoot("export_password_error", brightness);
    w.press_button("Cancel");

    // Left open at the end of the round: it is destroyed together with the window.
    w.page->choose_one_password_format();
    settle();
    w.shoot("format_choice", brightness);
  }
}

}  // namespace import_export_page_test
