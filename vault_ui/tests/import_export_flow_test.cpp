// The import and export flows on fake services and views: one flow at a
// time, the toasts and dialogs that end them, and the order of questions.
#include "vault_ui/settings/import_export_flow.hpp"
#include "vault_ui/settings/import_export_rules.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/tests/temp_dir.hpp"
#include "base/time.hpp"
#include "vault_ui/tests/auth_pages_support.hpp"
#include "vault_ui/tests/stored_saved_logins.hpp"

namespace import_export_flow_test {

namespace svc = app_core::services;
namespace settings = vault_ui::settings;
using app_core::l10n::AppLocalizations;
using settings::FlowQuestion;
using settings::FlowToast;
using settings::ToastTone;
using vault_ui::auth_pages_support::FakeVaultInfo;
using vault_ui::auth_pages_support::Held;
using OptionalPath = std::optional<std::filesystem::path>;

// Runs ImportExportFlow and its rule functions against in-memory fakes. FakeViews answers each
// question from fields a test presets and records what the flow shows; the fake importer, vault
// and save dialog answer in the same way. The fixture owns the fakes and flow() builds a new flow
// over them, so recorded state carries over until a test resets it. A test sets the answers,
// starts a flow, then reads the toasts, notices and counters. A preset answer is ready at once,
// while a Held without one stops the flow midway until the test calls answer(). The
// ImportExportRules tests call the text and limit functions directly.
struct FakeViews final : settings::ImportExportViews {
  std::vector<bool> busy_changes;
  std::vector<std::string> progress;
  int progress_closed = 0;
  std::vector<FlowToast> toasts;
  std::vector<std::pair<std::string, settings::DetailsCut>> details;
  std::vector<std::pair<std::string, std::string>> notices;
  std::vector<FlowQuestion> asked;
  // Yes by default, so a flow that asks for confirmation goes on unless a test sets this to false.
  bool confirm_answer = true;
  // An answer left empty here or in the next fields reaches the flow as nullopt, which is what a
  // closed dialog gives.
  std::optional<settings::OnePasswordFormat> format;
  std::optional<base::SecretString> import_password;
  std::optional<base::SecretString> export_password;
  std::optional<settings::KeePassUnlock> keepass;
  std::optional<settings::KeePassUnlock> keepass_again;  // the answer when asked again
  // One entry for each time the dialog was asked for: nullopt on the first asking, the earlier
  // answer on a repeat.
  std::vector<std::optional<settings::KeePassUnlock>> keepass_asked;
  // With files.ready set the picker answers at once. Without it the flow stays at the file
  // question, busy, until files.answer() is called.
  Held<OptionalPath, svc::ServiceError> files;
  OptionalPath folder;
  OptionalPath save_to;
  std::vector<std::string> shown_keys;

  void busy_changed(bool busy) override { busy_changes.push_back(busy); }
  void open_progress(const std::string& label) override { progress.push_back(label); }
  void show_progress(const svc::ImportProgress& shown) override { counts.push_back(shown); }
  void close_progress() override { ++progress_closed; }
  std::vector<svc::ImportProgress> counts;
  void show_toast(const FlowToast& toast) override { toasts.push_back(toast); }
  Task<void> show_details(const std::string& title, const settings::DetailsCut& cut) override {
    details.emplace_back(title, cut);
    return svc::done_task();
  }
  Task<void> show_notice(const std::string& title, const std::string& body) override {
    notices.emplace_back(title, body);
    return svc::done_task();
  }
  Task<bool> confirm(FlowQuestion question) override {
    // Recorded before the answer is given, so a test can see the question whichever way it is
    // answered.
    asked.push_back(question);
    return Task<bool>::ready(confirm_answer);
  }
  Task<std::optional<settings::OnePasswordFormat>> choose_one_password_format() override {
    return Task<std::optional<settings::OnePasswordFormat>>::ready(format);
  }
  Task<std::optional<base::SecretString>> ask_import_password() override {
    return Task<std::optional<base::SecretString>>::ready(import_password);
  }
  Task<std::optional<base::SecretString>> ask_export_password() override {
    return Task<std::optional<base::SecretString>>::ready(export_password);
  }
  Task<std::optional<settings::KeePassUnlock>> ask_keepass_unlock(
      const std::optional<settings::KeePassUnlock>& earlier) override {
    // The earlier answer is copied into the list because the parameter is only a reference to
    // something the flow holds.
    keepass_asked.push_back(earlier);
    // The exchange hands out keepass_again once and empties it, so a third asking gets nullopt and
    // the flow ends. Without that, an importer that refuses every key would make the flow ask for
    // ever.
    return Task<std::optional<settings::KeePassUnlock>>::ready(earlier ? std::exchange(keepass_again, std::nullopt)
                                                                       : keepass);
  }
  Task<OptionalPath> pick_file(const std::optional<vault_ui::utils::FileTypeGroup>&) override { return files.call(); }
  Task<OptionalPath> pick_folder() override { return Task<OptionalPath>::ready(folder); }
  Task<OptionalPath> pick_save(const std::string&, const vault_ui::utils::FileTypeGroup&) override {
    return Task<OptionalPath>::ready(save_to);
  }
  Task<void> show_recovery_key(const base::SecretString& key) override {
    shown_keys.emplace_back(key.view());
    return svc::done_task();
  }
};

struct FakeImporter final : svc::ImportService {
  template <class T>
  using Task = svc::Task<T>;
  // The import methods share this one source of outcomes, so it decides how an import ends but not
  // which format was called; the label in the toast shows that.
  Held<svc::ImportOutcome, svc::ServiceError> outcomes;
  std::string kdbx_password;
  bool kdbx_key_file = false;
  Task<svc::ImportOutcome> import_kdbx(const std::vector<std::uint8_t>&, const std::optional<base::SecretBytes>& key,
                                       const base::SecretString& password) override {
    // Only the last call is kept. After a retry this holds the second password, which is how a
    // test sees that the new answer was used.
    kdbx_password = std::string(password.view());
    kdbx_key_file = key.has_value();
    return outcomes.call();
  }
  Task<svc::ImportOutcome> import_last_pass_csv(const base::SecretString&) override { return outcomes.call(); }
  Task<svc::ImportOutcome> import_bitwarden_json(const base::SecretString&) override { return outcomes.call(); }
  Task<svc::ImportOutcome> import_cxf_json(const base::SecretString&) override { return outcomes.call(); }
  Task<svc::ImportOutcome> import_1pif(const base::SecretString&) override { return outcomes.call(); }
  Task<svc::ImportOutcome> import_1pux(const base::SecretBytes&) override { return outcomes.call(); }
  // What each progress poll answers, the last one again once they run out.
  std::vector<svc::ImportProgress> counts{svc::ImportProgress{}};
  int progress_asks = 0;
  Task<svc::ImportProgress> progress() override {
    // The index is the number of earlier asks, held at the last entry: with three counts, asks one
    // to five read entries 0, 1, 2, 2, 2. The list must hold at least one entry, since size() - 1
    // would wrap round on an empty one.
    const auto at = std::min<std::size_t>(static_cast<std::size_t>(progress_asks++), counts.size() - 1);
    return Task<svc::ImportProgress>::ready(counts[at]);
  }
};

// An in-memory vault whose restore result is scripted and whose refreshes are counted, so a
// restore can be tested without a real backup file.
struct BackupVault final : app_core::testing::MemoryVaultService {
  using app_core::testing::MemoryVaultService::MemoryVaultService;
  // The outer optional says whether a test has set a result, the inner expected whether it is
  // statistics or an error. It must be set before a flow gets as far as the restore, which reads
  // it without a check.
  std::optional<std::expected<svc::BackupStats, svc::ServiceError>> restore;
  std::string restored_password;
  svc::Task<svc::BackupStats> import_encrypted_backup(const std::string&, const base::SecretString& pw) override {
    restored_password = std::string(pw.view());
    return svc::Task<svc::BackupStats>::ready(*restore);
  }
  int refreshes = 0;
  svc::Task<void> refresh() override {
    // The override only counts and does not run the base class's refresh.
    ++refreshes;
    return svc::done_task();
  }
};

struct FixedDialog final : vault_ui::utils::SaveDialog {
  OptionalPath answer;
  // Counted so that a test can show that the dialog was never opened, or opened just once.
  int asked = 0;
  svc::Task<OptionalPath> choose(const std::string&, const std::vector<vault_ui::utils::FileTypeGroup>&) override {
    ++asked;
    return svc::Task<OptionalPath>::ready(answer);
  }
};

class ImportExportFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    app_core::testing::ensure_application();
    // The key a kit flow receives when it asks for a new recovery key. Tests look for this text
    // among the shown keys when the kit could not be written.
    info_.recovery_keys.ready = base::SecretString("NEW-KEY-1234");
  }

  // Builds a new flow in flow_ and destroys the one before, so a returned reference holds only
  // until the next call. Tests that mean to go on with the same flow use flow_ directly. The fakes
  // are not reset here.
  settings::ImportExportFlow& flow(const AppLocalizations& texts = AppLocalizations::en()) {
    settings::ImportExportServices services{vault_, importer_, info_, nullptr, save_dialog_, clock_};
    // This and the kit builder read their flags through this when they are called, so presence_
    // and kit_fails_ may change after the flow is built. timers_ is copied below and must be set
    // before flow() is called.
    services.confirm_presence = [this](const std::string&) { return svc::Task<bool>::ready(presence_); };
    services.build_kit = [this](const base::SecretString& key) {
      // The failure comes when the key has already been made and passed in, which is the case
      // where the flow holds a new key that no file contains.
      if (kit_fails_) return svc::Task<base::SecretString>::failed(svc::ServiceError{"no fingerprint"});
      return svc::Task<base::SecretString>::ready(base::SecretString("<html>" + std::string(key.view())));
    };
    services.ask_enjoy = [this] { ++enjoy_asks_; };
    services.timers = timers_;
    flow_.emplace(texts, std::move(services), views_);
    return *flow_;
  }

  // Writes a file into the test's own folder and returns its path. A subfolder in the name must
  // exist already, or the stream does not open and nothing is written.
  std::filesystem::path file(std::string name, std::string_view content) {
    const auto path = dir_.path() / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a flow can read the path.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  void settle() {
    // The condition is never true, so events are processed for the whole 20 ms rather than until
    // something happens.
    app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(20));
  }

  // Members are built in the order they stand: the clock comes before vault_, which takes it in
  // its constructor.
  base::testing::TestClock clock_;
  app_core::time::TimerScheduler* timers_ = nullptr;  // none: the dialog asks for no progress
  BackupVault vault_{clock_};
  FakeImporter importer_;
  FakeVaultInfo info_;
  FixedDialog save_dialog_;
  FakeViews views_;
  bool presence_ = true;
  bool kit_fails_ = false;
  int enjoy_asks_ = 0;
  base::testing::TempDir dir_{"orbalen-import-export"};
  // Declared last and so destroyed first, while the views, services and clock it refers to still
  // exist.
  std::optional<settings::ImportExportFlow> flow_;
};

TEST_F(ImportExportFlow, ASecondTapDuringAFlowDoesNothing) {
  auto& f = flow();
  // The password is preset but the file is not, so the first flow stops at the file question and
  // is still busy when the other two start.
  views_.import_password = base::SecretString("pw");
  f.import_obvault();
  EXPECT_TRUE(f.busy());
  f.import_obvault();
  f.import_1pux();
  // One call in all: the second and third starts returned before they reached the picker. The
  // single true below shows that they did not report busy again either.
  EXPECT_EQ(views_.files.calls, 1);
  EXPECT_EQ(views_.busy_changes, std::vector<bool>{true});
  // An empty path is a cancelled picker. The rest of the flow runs inside this call, so the busy
  // state can be checked on the next line without processing events.
  views_.files.answer(OptionalPath{});
  EXPECT_FALSE(f.busy());
  EXPECT_EQ(views_.busy_changes, (std::vector<bool>{true, false}));
  EXPECT_TRUE(views_.toasts.empty());
}

TEST_F(ImportExportFlow, ImportToastTonesAndDetails) {
  struct Case {
    svc::ImportOutcome outcome;
    ToastTone tone;
    bool details;
    int enjoy;
  };
  // The number imported decides the tone, however many rows were skipped: {1, 3} is a success and
  // asks for a rating, {0, 3} is neither. Details depend on the messages and not on the skipped
  // count, so {0, 3, {}} opens none while {0, 0} with one message does.
  const Case cases[] = {{{3, 0, {}}, ToastTone::Success, false, 1},
                        {{0, 3, {}}, ToastTone::Danger, false, 0},
                        {{1, 3, {}}, ToastTone::Success, false, 1},
                        {{3, 1, {}}, ToastTone::Success, false, 1},
                        // Nothing imported is never shown as a success.
                        {{0, 0, {"odd row"}}, ToastTone::Danger, true, 0}};
  const auto path = file("a.1pux", "zip");
  for (const Case& c : cases) {
    // Toasts, details and progress would pile up from case to case, since flow() replaces only the
    // flow. The picker's answer is part of the views, so it has to be set again after this.
    views_ = FakeViews{};
    enjoy_asks_ = 0;
    views_.files.ready = OptionalPath(path);
    importer_.outcomes.ready = c.outcome;
    flow().import_1pux();
    ASSERT_EQ(views_.toasts.size(), 1u);
    EXPECT_EQ(views_.toasts[0].tone, c.tone);
    EXPECT_EQ(views_.toasts[0].text,
              fmt::format("1Password: {} imported / {} skipped", c.outcome.imported, c.outcome.skipped));
    EXPECT_EQ(views_.details.size(), c.details ? 1u : 0u);
    EXPECT_EQ(enjoy_asks_, c.enjoy);
    EXPECT_EQ(views_.progress, std::vector<std::string>{"1Password"});
    EXPECT_EQ(views_.progress_closed, 1);
  }
  // Reads what the last case left behind, the only one with a message, and so has to stand before
  // the next reset.
  EXPECT_EQ(views_.details[0].first, "1Password skipped details");
  // A file that gave nothing at all says so rather than "0 imported / 0 skipped".
  views_ = FakeViews{};
  views_.files.ready = OptionalPath(path);
  // Differs from the last case of the table only in having no message. That alone changes the text
  // from the two counts to the sentence about nothing imported.
  importer_.outcomes.ready = svc::ImportOutcome{0, 0, {}};
  flow().import_1pux();
  ASSERT_EQ(views_.toasts.size(), 1u);
  EXPECT_EQ(views_.toasts[0], (FlowToast{"1Password: nothing was imported; the file holds no items that could be read",
                                         ToastTone::Danger}));
}

TEST_F(ImportExportFlow, KeePassGoesAheadWithAnEmptyPasswordAndAKeyFile) {
  views_.files.ready = OptionalPath(file("db.kdbx", "kdbx"));
  // An empty password is still an answer, because the optional holds a value. Only nullopt counts
  // as closing the dialog, so the import has to run with the key file alone.
  views_.keepass = settings::KeePassUnlock{base::SecretString(""), file("key.keyx", "key")};
  // The same refusal answers each import in this test. The first flow asks, imports, is refused,
  // asks again with the earlier answer, gets nullopt since keepass_again is unset, and ends.
  importer_.outcomes.ready = std::unexpected(svc::ServiceError{"x", svc::ErrorKind::InvalidCredentials});
  flow().import_kdbx();
  EXPECT_EQ(importer_.kdbx_password, "");
  EXPECT_TRUE(importer_.kdbx_key_file);
  // A wrong password or key file opens the dialog again with what was typed
  // and picked (the dialog says which may be wrong); closing it ends the flow.
  ASSERT_EQ(views_.keepass_asked.size(), 2u);
  EXPECT_FALSE(views_.keepass_asked[0]);
  ASSERT_TRUE(views_.keepass_asked[1]);
  EXPECT_EQ(views_.keepass_asked[1]->password.view(), "");
  EXPECT_EQ(views_.keepass_asked[1]->key_file, views_.keepass->key_file);
  EXPECT_TRUE(views_.toasts.empty());
  // One import was tried, so one progress dialog was closed; ending at the second question adds no
  // further close.
  EXPECT_EQ(views_.progress_closed, 1);
  // Read through flow_, because flow() would build a new flow that is not busy in any case.
  EXPECT_FALSE(flow_->busy());

  // Answered again, the import runs again with the new answer.
  views_ = FakeViews{};
  views_.files.ready = OptionalPath(file("db.kdbx", "kdbx"));
  views_.keepass = settings::KeePassUnlock{base::SecretString("typo"), std::nullopt};
  views_.keepass_again = settings::KeePassUnlock{base::SecretString("right"), std::nullopt};
  flow().import_kdbx();
  EXPECT_EQ(importer_.kdbx_password, "right");
  // The askings are: nullopt, answered with "typo"; "typo", answered with "right"; "right",
  // answered with nullopt because the exchange has emptied keepass_again.
  EXPECT_EQ(views_.keepass_asked.size(), 3u) << "the fake importer refuses every key";
}

// A long KeePass import (a thousand attachments) shows how far it has come
// while it runs; nothing counted yet leaves the dialog as it opened, and the
// polls end with the dialog.
TEST_F(ImportExportFlow, TheProgressDialogShowsTheImportersCountWhileItRuns) {
  app_core::time::testing::VirtualTimers timers(clock_);
  // Has to be set before flow(), which copies the pointer into the services.
  timers_ = &timers;
  views_.files.ready = OptionalPath(file("db.kdbx", "kdbx"));
  views_.keepass = settings::KeePassUnlock{base::SecretString("pw"), std::nullopt};
  // The first poll finds nothing counted, the second and third find 1 and then 420 of 1001.
  importer_.counts = {{0, 0}, {1, 1001}, {420, 1001}};
  flow().import_kdbx();
  ASSERT_EQ(views_.progress, std::vector<std::string>{"KeePass"});
  // No outcome is preset, so the import is left waiting and the progress dialog stays open while
  // the timers move.
  ASSERT_EQ(importer_.outcomes.waiting.size(), 1u);

  // The first 250 ms bring one poll, which answers {0, 0} and is not passed on to the view. The
  // next 500 ms bring two more, and each of those is shown.
  timers.advance(std::chrono::milliseconds(250));
  EXPECT_EQ(importer_.progress_asks, 1);
  EXPECT_TRUE(views_.counts.empty());
  timers.advance(std::chrono::milliseconds(500));
  EXPECT_EQ(views_.counts, (std::vector<svc::ImportProgress>{{1, 1001}, {420, 1001}}));

  importer_.outcomes.answer(svc::ImportOutcome{1, 0, {}});
  settle();
  EXPECT_EQ(views_.progress_closed, 1);
  // Five more seconds would hold twenty polls at that pace, so an unchanged number shows that the
  // polling stopped with the import and was not merely slow.
  const int asked = importer_.progress_asks;
  timers.advance(std::chrono::seconds(5));
  EXPECT_EQ(importer_.progress_asks, asked);
  // A timer left over would also outlive its scheduler: timers is a local and is destroyed before
  // the fixture's flow_.
  EXPECT_EQ(timers.pending(), 0u);
  EXPECT_EQ(views_.counts.size(), 2u);
}

TEST_F(ImportExportFlow, AWrongBackupPasswordNamesTheBackup) {
  views_.files.ready = OptionalPath(file("b.obvault", "x"));
  views_.import_password = base::SecretString("secret");
  // The message "x" must not appear in the toast: the kind and the restore context choose the
  // words, and "操作失败：" is put in front.
  vault_.restore = std::unexpected(svc::ServiceError{"x", svc::ErrorKind::InvalidCredentials});
  flow(AppLocalizations::zh()).import_obvault();
  ASSERT_EQ(views_.toasts.size(), 1u);
  EXPECT_EQ(views_.toasts[0].text, "操作失败：备份密码错误");
}

TEST_F(ImportExportFlow, ABackupRestoreReportsAttachmentsLeftOut) {
  views_.files.ready = OptionalPath(file("b.obvault", "x"));
  views_.import_password = base::SecretString("secret");
  // Five items and one attachment restored, two attachments left out. The toast takes the first
  // two numbers, and the third gets a notice of its own, so a partial restore is not hidden behind
  // a success.
  vault_.restore = svc::BackupStats{5, 1, 2};
  flow().import_obvault();
  ASSERT_EQ(views_.toasts.size(), 1u);
  EXPECT_EQ(views_.toasts[0].text, "Restored 5 items and 1 attachment from backup");
  ASSERT_EQ(views_.notices.size(), 1u);
  EXPECT_EQ(views_.notices[0].first, "2 attachments couldn't be restored");
  // A restore refreshes the vault, and does so once.
  EXPECT_EQ(vault_.refreshes, 1);
  EXPECT_EQ(views_.progress_closed, 1);
}

// A backup names the vault it holds: the restore says which one it came
// from and how many of its items were here already; the export which vault
// it wrote. Both languages alike.
TEST_F(ImportExportFlow, ABackupNamesItsVaultAndTheItemsAlreadyHere) {
  views_.files.ready = OptionalPath(file("b.obvault", "x"));
  views_.import_password = base::SecretString("secret");
  svc::BackupStats stats{3, 1, 0};
  // A vault name changes the sentence. Without one, as in the test above, the toast has the plain
  // "Restored 5 items and 1 attachment from backup" form.
  stats.vault_name = "My Vault";
  stats.already_here = 12;
  // Stored as a copy, so the second restore below still reports 12 items already here, and the
  // later change to stats does not reach the fake.
  vault_.restore = stats;
  flow().import_obvault();
  ASSERT_EQ(views_.toasts.size(), 1u);
  EXPECT_EQ(views_.toasts[0].text,
            "Restored from the backup of the vault My Vault: 3 items, 1 attachment; 12 already here");

  views_ = FakeViews{};
  views_.files.ready = OptionalPath(file("b.obvault", "x"));
  views_.import_password = base::SecretString("secret");
  flow(AppLocalizations::zh()).import_obvault();
  ASSERT_EQ(views_.toasts.size(), 1u);
  EXPECT_EQ(views_.toasts[0].text, "已从保险库「My Vault」的备份导入 3 条、1 个附件；12 条已在这里");

  // Only the argument of the export texts changes here. With nothing already here the sentence
  // ends after the attachments.
  stats.already_here = 0;
  EXPECT_EQ(settings::backup_exported_text(AppLocalizations::en(), stats, "/tmp/b.obvault"),
            "Encrypted backup saved to /tmp/b.obvault — the vault My Vault: 3 items, 1 attachment");
  EXPECT_EQ(settings::backup_exported_text(AppLocalizations::zh(), stats, "/tmp/b.obvault"),
            "已加密导出到 /tmp/b.obvault —— 保险库「My Vault」：3 条、1 个附件");
}

// An import or restore that first took back an earlier one a stop had cut
// short says so in a notice beside its own result, in either language.
TEST_F(ImportExportFlow, AnImportOrRestoreThatTookBackAnUnfinishedOneSaysSo) {
  views_.files.ready = OptionalPath(file("a.1pux", "zip"));
  svc::ImportOutcome outcome{4, 1, {"odd row"}};
  // This count is separate from the 4 imported and 1 skipped: it belongs to the earlier run and
  // appears only in the notice.
  outcome.earlier_import_taken_back = 128;
  importer_.outcomes.ready = outcome;
  flow().import_1pux();
  ASSERT_EQ(views_.toasts.size(), 1u);
  ASSERT_EQ(views_.notices.size(), 1u);
  EXPECT_EQ(views_.notices[0].first, "An unfinished import was taken back");
  EXPECT_EQ(views_.notices[0].second,
            "An earlier import or restore that did not finish was taken back first (128 items), so this one saves "
            "each item once.");
  EXPECT_EQ(views_.details.size(), 1u) << "the rows left out are still listed";

  views_ = FakeViews{};
  views_.files.ready = OptionalPath(file("b.obvault", "x"));
  views_.import_password = base::SecretString("secret");
  svc::BackupStats stats{5, 1, 2};
  stats.earlier_import_taken_back = 1;
  vault_.restore = stats;
  flow(AppLocalizations::zh()).import_obvault();
  // Two things have to be told apart here, so there are two notices: first the import that was
  // taken back, then the two attachments that were not restored.
  ASSERT_EQ(views_.notices.size(), 2u);
  EXPECT_EQ(views_.notices[0].first, "一次未完成的导入已撤回");
  EXPECT_EQ(views_.notices[0].second, "之前一次未完成的导入或恢复已先撤回（1 项），本次的每一项只保存一次。");
  EXPECT_EQ(views_.notices[1].first, std::string(AppLocalizations::zh().import_export_not_restored_title(2)));
}

TEST_F(ImportExportFlow, AnEmptyBackupPasswordEndsSilently) {
  views_.files.ready = OptionalPath(file("b.obvault", "x"));
  // The dialog was answered, but with nothing typed. Unlike KeePass, where a key file may be
  // enough, a backup flow stops here before any progress dialog; vault_.restore is left unset
  // because it must not be reached.
  views_.import_password = base::SecretString("");
  flow().import_obvault();
  EXPECT_TRUE(views_.toasts.empty());
  EXPECT_TRUE(views_.progress.empty());
}

TEST_F(ImportExportFlow, OnePasswordSevenFindsTheOneExportFolder) {
  // One export in "one" and two in "two". A .1pif is a folder here, with the data file inside it.
  std::filesystem::create_directories(dir_.path() / "one" / "x.1pif");
  file("one/x.1pif/data.1pif", "{}");
  std::filesystem::create_directories(dir_.path() / "two" / "a.1pif");
  std::filesystem::create_directories(dir_.path() / "two" / "b.1pif");
  file("two/a.1pif/data.1pif", "{}");
  file("two/b.1pif/data.1pif", "{}");
  const auto& texts = AppLocalizations::en();
  // Both the folder that holds the export and the .1pif folder itself lead to the same data file,
  // so the user may pick either.
  EXPECT_EQ(settings::find_1pif_data_file(texts, dir_.path() / "one"), dir_.path() / "one" / "x.1pif" / "data.1pif");
  EXPECT_EQ(settings::find_1pif_data_file(texts, dir_.path() / "one" / "x.1pif").value(),
            dir_.path() / "one" / "x.1pif" / "data.1pif");
  // With two exports side by side the search gives an error rather than choosing one of them.
  EXPECT_FALSE(settings::find_1pif_data_file(texts, dir_.path() / "two"));

  views_.format = settings::OnePasswordFormat::Pif;
  // The user sees the same text for two candidates as the words say for none: pick the .1pif
  // itself.
  views_.folder = dir_.path() / "two";
  flow().pick_one_password_format();
  ASSERT_EQ(views_.toasts.size(), 1u);
  EXPECT_EQ(views_.toasts[0].text,
            "Operation failed: No data.1pif in the selected folder — pick the .1pif exported by 1Password");
}

TEST_F(ImportExportFlow, ACancelledKitSaveKeepsTheOldKey) {
  save_dialog_.answer = std::nullopt;
  flow().save_emergency_kit();
  EXPECT_EQ(save_dialog_.asked, 1);
  // The file is chosen before the new key is asked for. In the other order a cancelled dialog
  // would leave the user with a new key that was never saved.
  EXPECT_EQ(info_.recovery_keys.calls, 0);
  EXPECT_TRUE(views_.toasts.empty());
}

TEST_F(ImportExportFlow, AKitIsWrittenPrivatelyOrItsKeyShown) {
  save_dialog_.answer = dir_.path() / "kit.html";
  flow().save_emergency_kit();
  EXPECT_EQ(info_.recovery_keys.calls, 1);
  ASSERT_EQ(views_.toasts.size(), 1u);
  EXPECT_EQ(views_.toasts[0], (FlowToast{"Emergency Kit saved", ToastTone::Success}));
  struct stat status {};
  ASSERT_EQ(::stat((dir_.path() / "kit.html").c_str(), &status), 0);
  // 0777 drops the file type bits from the mode. What remains must be 0600: read and write for the
  // owner and nothing for group or others, because the file holds the recovery key.
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  views_ = FakeViews{};
  // The parent folder does not exist, so the write fails after the new key was made. The key must
  // then be shown on screen, as no file holds it.
  save_dialog_.answer = dir_.path() / "missing-folder" / "kit.html";
  flow().save_emergency_kit();
  EXPECT_EQ(views_.shown_keys, std::vector<std::string>{"NEW-KEY-1234"});
  ASSERT_EQ(views_.toasts.size(), 1u);
  EXPECT_EQ(views_.toasts[0].tone, ToastTone::Danger);

  views_ = FakeViews{};
  // Here the kit cannot even be built from the key. The key exists by then all the same, so it is
  // shown just as after a failed write.
  kit_fails_ = true;
  save_dialog_.answer = dir_.path() / "kit2.html";
  flow().save_emergency_kit();
  EXPECT_EQ(views_.shown_keys, std::vector<std::string>{"NEW-KEY-1234"});
}

TEST_F(ImportExportFlow, ARefusedPresenceCheckCancelsExports) {
  presence_ = false;
  flow().export_plain_csv();
  // The same flow goes on after each refusal. If one left it busy, the next start would do nothing
  // and there would be fewer than three toasts.
  flow_->save_emergency_kit();
  flow_->export_obvault();
  ASSERT_EQ(views_.toasts.size(), 3u);
  for (const auto& toast : views_.toasts)
    EXPECT_EQ(toast, (FlowToast{"Authentication cancelled — action not performed", ToastTone::Neutral}));
  // The presence check comes before the save dialog and before the key request, so a refusal
  // changes nothing.
  EXPECT_EQ(save_dialog_.asked, 0);
  EXPECT_EQ(info_.recovery_keys.calls, 0);
}

TEST_F(ImportExportFlow, APlainCsvExportIsPrivate) {
  save_dialog_.answer = dir_.path() / "out.csv";
  flow().export_plain_csv();
  // One question and no more: the warning about the plain file.
  EXPECT_EQ(views_.asked, std::vector<FlowQuestion>{FlowQuestion::PlainCsvRisk});
  ASSERT_EQ(views_.toasts.size(), 1u);
  // The vault in this test is empty. That is not an error: the file is still written and the toast
  // says 0 items.
  EXPECT_EQ(views_.toasts[0].text, "Exported 0 items to " + (dir_.path() / "out.csv").string());
  struct stat status {};
  ASSERT_EQ(::stat((dir_.path() / "out.csv").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(ImportExportFlow, BrowserImportSkipsTheFailedRowAndAsksNoRating) {
  // A vault that fails on the second item it is asked to store and stores the others, so one bad
  // row stands between two good ones.
  struct FailingVault final : app_core::testing::MemoryVaultService {
    using app_core::testing::MemoryVaultService::MemoryVaultService;
    int calls = 0;
    svc::Task<std::string> create_and_wait(app_core::models::VaultItemPtr item) override {
      if (++calls == 2) return svc::Task<std::string>::failed(svc::ServiceError{"disk full"});
      return svc::Task<std::string>::ready(create(item)->id);
    }
  } failing(clock_);
  stored_saved_logins::StoringImporter storing(failing);
  // Built by hand because flow() is tied to the fixture's own vault and importer. confirm_presence
  // and build_kit stay empty, as this import uses neither.
  settings::ImportExportServices services{failing, storing, info_, nullptr, save_dialog_, clock_};
  services.ask_enjoy = [this] { ++enjoy_asks_; };
  settings::ImportExportFlow browser(AppLocalizations::en(), std::move(services), views_);
  // A header and three rows. B meets the failure, and C shows that the import goes on after it.
  views_.files.ready = OptionalPath(file("p.csv", "name,password\nA,1\nB,2\nC,3\n"));
  browser.import_browser_csv();
  settle();
  ASSERT_EQ(views_.toasts.size(), 1u);
  EXPECT_EQ(views_.toasts[0].text, "Passwords saved in your browser: 2 imported / 1 skipped");
  ASSERT_EQ(views_.details.size(), 1u);
  // Rows are counted from 1 without the header: B is row 2 though it stands on the third line of
  // the file.
  EXPECT_EQ(views_.details[0].second.bullets, std::vector<std::string>{"• Row 2: disk full"});
  // Two items came in, which would bring the rating question after a 1Password import; the browser
  // import leaves it out.
  EXPECT_EQ(enjoy_asks_, 0);
}

TEST(ImportExportRules, DetailsCutAt50) {
  const auto& en = AppLocalizations::en();
  // Parentheses make fifty copies of "m". Fifty is the most that is listed in full, so there is no
  // caption yet.
  std::vector<std::string> messages(50, "m");
  EXPECT_EQ(settings::cut_details(en, messages).bullets.size(), 50u);
  EXPECT_FALSE(settings::cut_details(en, messages).caption);
  messages.push_back("m");
  // With 51 messages one falls outside the list, and the caption gives the number left out, not
  // the total.
  EXPECT_EQ(settings::cut_details(en, messages).caption, "… 1 more omitted");
  EXPECT_EQ(settings::cut_details(AppLocalizations::zh(), messages).caption, "… 余下 1 条已省略");
}

TEST(ImportExportRules, HumanizeCutsAt120Characters) {
  const auto& en = AppLocalizations::en();
  // Exactly at the limit the text stays as it is. One character more is cut back to 120 and gets
  // the ellipsis, so the result is 121 characters long.
  const std::string exact(120, 'x');
  EXPECT_EQ(settings::humanize(en, settings::FlowContext::Other, {exact}), exact);
  EXPECT_EQ(settings::humanize(en, settings::FlowContext::Other, {exact + "y"}), exact + "…");
  // The limit counts characters, not bytes: 119 letters and two three-byte characters are 121
  // characters in 125 bytes. One 名 is kept whole; a cut by bytes could split it.
  const std::string wide = std::string(119, 'x') + "名名";
  EXPECT_EQ(settings::humanize(en, settings::FlowContext::Other, {wide}), std::string(119, 'x') + "名…");
  using svc::ErrorKind;
  // The kind decides; the message beside it is reworded on purpose.
  const auto core = [](ErrorKind kind, std::string detail = {}) {
    return svc::ServiceError{"reworded", kind, {}, std::move(detail)};
  };
  struct Case {
    svc::ServiceError error;
    settings::FlowContext context;
    std::string text;
  };
  const Case cases[] = {
      {core(ErrorKind::InvalidCredentials), settings::FlowContext::Other, "Password is incorrect"},
      {core(ErrorKind::InvalidCredentials), settings::FlowContext::KeePass,
       "KeePass master password is incorrect. A database that also needs a YubiKey (challenge-response) can't be "
       "imported: remove that key from the database first"},
      {core(ErrorKind::InvalidCredentials), settings::FlowContext::BackupRestore, "Backup password is incorrect"},
      {core(ErrorKind::NotUnlocked), settings::FlowContext::Other, "Vault is not unlocked"},
      // The core's own reason where it gives one, the kind's words where it gives none.
      {core(ErrorKind::InvalidInput, "x"), settings::FlowContext::Other, "x"},
      {core(ErrorKind::Corrupted, "x"), settings::FlowContext::Other, "x"},
      {core(ErrorKind::InvalidInput), settings::FlowContext::Other, "Invalid file format"},
      {core(ErrorKind::Corrupted), settings::FlowContext::Other, "File is corrupted"},
      {core(ErrorKind::Corrupted,
            "KeePass 1 databases (.kdb) are not supported: open it in KeePassXC or KeePass 2, "
            "save it as a .kdbx database and import that file"),
       settings::FlowContext::KeePass,
       "KeePass 1 databases (.kdb) are not supported: open it in KeePassXC or KeePass 2, save it as a .kdbx database "
       "and import that file"},
      {core(ErrorKind::InvalidInput, "This Bitwarden export is password-protected. Export again"),
       settings::FlowContext::Other, "This Bitwarden export is password-protected. Export again"},
      {core(ErrorKind::Corrupted, "1pux: couldn't unzip it: export.data is larger than 256 MiB"),
       settings::FlowContext::Other, "1pux: couldn't unzip it: export.data is larger than 256 MiB"},
  };
  for (const Case& c : cases) EXPECT_EQ(settings::humanize(en, c.context, c.error), c.text);
  // A reason from the core may run to 240 characters, twice the limit for a plain message, so 250
  // are cut to 240 and the ellipsis.
  const std::string long_reason(250, 'r');
  EXPECT_EQ(settings::humanize(en, settings::FlowContext::Other, core(ErrorKind::Corrupted, long_reason)),
            std::string(240, 'r') + "…");
  EXPECT_EQ(
      settings::humanize(AppLocalizations::zh(), settings::FlowContext::Other, core(ErrorKind::InvalidCredentials)),
      "密码错误");
  // A text naming a kind is only a text.
  EXPECT_EQ(settings::humanize(en, settings::FlowContext::Other, {"FfiError.invalidCredentials()"}),
            "FfiError.invalidCredentials()");
}

TEST(ImportExportRules, ExportPasswordsAndPlurals) {
  const auto& en = AppLocalizations::en();
  // The two entries agree, so only the length can be refused: seven characters are one short of
  // the minimum.
  EXPECT_EQ(settings::export_password_error(en, base::SecretString("1234567"), base::SecretString("1234567")),
            "Export password must be at least 8 characters");
  // Long enough but different in the last character, which leaves the mismatch as the only reason.
  EXPECT_EQ(settings::export_password_error(en, base::SecretString("12345678"), base::SecretString("12345679")),
            "Passwords do not match");
  EXPECT_FALSE(settings::export_password_error(en, base::SecretString("12345678"), base::SecretString("12345678")));
  EXPECT_EQ(settings::items_phrase(1), "1 item");
  // Only exactly one takes the singular; zero is plural.
  EXPECT_EQ(settings::items_phrase(0), "0 items");
  EXPECT_EQ(settings::attachments_phrase(2), "2 attachments");
  EXPECT_EQ(settings::backup_left_out_title(en, 1), "1 attachment was left out of the backup");
  // The milliseconds go into the name as they are, with no date formatting.
  EXPECT_EQ(settings::timestamped_file_name(1700000000123, ".csv"), "Orbalen-1700000000123.csv");
}

}  // namespace import_export_flow_test
