// The sharing dialogs' own rules and steps, over a scripted share service:
// validity seconds, the suggested file name, the preview read from the
// decrypted item, the mended password mask, the decrypt checks in order,
// the trimmed key, a failed import keeping the preview, and the file read.
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QObject>
#include <QTemporaryDir>

#include "app_core/services/clipboard_security_service.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/time/timers.hpp"
#include "vault_ui/utils/save_file.hpp"
#include "vault_ui/vault/share/share_controllers.hpp"
#include "vault_ui/vault/share/share_rules.hpp"

namespace share_rules_test {

namespace svc = app_core::services;
namespace share = vault_ui::vault::share;
using app_core::l10n::AppLocalizations;
using base::SecretString;

const AppLocalizations& en = AppLocalizations::en();
const AppLocalizations& zh = AppLocalizations::zh();

TEST(ShareRules, ValiditySecondsAndLabels) {
  std::vector<std::uint64_t> seconds;
  std::vector<std::string> labels;
  for (const auto ttl : share::share_ttls) {
    seconds.push_back(share::ttl_seconds(ttl));
    labels.push_back(share::ttl_label(en, ttl));
  }
  EXPECT_EQ(seconds, (std::vector<std::uint64_t>{900, 3600, 86400, 604800}));
  EXPECT_EQ(labels, (std::vector<std::string>{"15 minutes", "1 hour", "24 hours", "7 days"}));
  EXPECT_EQ(share::ttl_label(zh, share::ShareTtl::d7), "7 天");
  EXPECT_EQ(share::default_share_ttl, share::ShareTtl::h1);
}

TEST(ShareRules, FileNamesKeepOnlySafeCharacters) {
  EXPECT_EQ(share::share_file_name("My bank/login 2", 1700000000123), "My_bank_login_2-1700000000123.obshare");
  EXPECT_EQ(share::share_file_name("招商银行", 42), "_-42.obshare");
  EXPECT_EQ(share::share_file_name("a--b__c", 1), "a--b__c-1.obshare");
  EXPECT_EQ(share::share_file_name("", 1), "-1.obshare");
  EXPECT_EQ(share::path_basename("/home/ann/x.obshare"), "x.obshare");
  EXPECT_EQ(share::path_basename("x.obshare"), "x.obshare");
}

TEST(ShareRules, TheMaskNeverTellsTheLength) {
  const std::string twelve = "••••••••••••";
  for (const char* password : {"abc", "abcdefghijkl", "abcdefghijklmnopqrstuvwxyz0123"})
    EXPECT_EQ(share::masked_share_password(SecretString(password)), twelve) << password;
}

TEST(ShareRules, PreviewReadsTheLoginBody) {
  struct Case {
    const char* json;
    std::optional<std::string> title;
    bool login;
    std::optional<std::string> website;
    std::optional<std::string> username;
    std::optional<std::string> password;
  };
  const std::vector<Case> cases = {
      {R"({"title":"Mail","body":{"Login":{"urls":[{"url":"https://m.example"}],"username":"ann","password":"pw"}}})",
       "Mail", true, "https://m.example", "ann", "pw"},
      {R"({"title":"Mail","body":{"login":{"urls":[],"username":"ann"}}})", "Mail", true, std::nullopt, "ann",
       std::nullopt},
      {R"({"title":"Mail","body":{"login":{"urls":["x"],"password":"p"}}})", "Mail", true, std::nullopt, std::nullopt,
       "p"},
      {R"({"title":"Mail","body":{"type":"login","urls":[{"url":"https://m.example"}],"username":"ann"}})", "Mail",
       true, "https://m.example", "ann", std::nullopt},
      {R"({"title":"Note","body":{"SecureNote":{"text":"hi"}}})", "Note", false, {}, {}, {}},
      {R"({"title":"Note","body":{"type":"secure_note","text":"hi"}})", "Note", false, {}, {}, {}},
      {R"({"title":"Odd","body":"text"})", "Odd", false, {}, {}, {}},
      {R"({"body":{"Login":{"username":7}}})", std::nullopt, true, {}, {}, {}},
  };
  for (const auto& c : cases) {
    auto preview = share::read_share_preview(en, SecretString(c.json));
    ASSERT_TRUE(preview.has_value()) << c.json;
    EXPECT_EQ(preview->title, c.title) << c.json;
    ASSERT_EQ(preview->login.has_value(), c.login) << c.json;
    if (!c.login) continue;
    EXPECT_EQ(preview->login->website, c.website) << c.json;
    EXPECT_EQ(preview->login->username, c.username) << c.json;
    EXPECT_EQ(preview->login->password ? std::optional<std::string>(preview->login->password->view()) : std::nullopt,
              c.password)
        << c.json;
  }
  const auto not_object = share::read_share_preview(en, SecretString("[1,2]"));
  ASSERT_FALSE(not_object.has_value());
  EXPECT_EQ(vault_ui::utils::friendly_error(not_object.error(), {.context = "share-open", .table = &en}),
            "This share is malformed — it may have been truncated or edited. Ask the sender to generate a new one");
  EXPECT_FALSE(share::read_share_preview(en, SecretString("{not json")).has_value());
}

// A share service that records its calls and answers as told.
class ScriptedShares final : public svc::ItemShareService {
 public:
  svc::Task<svc::ShareEnvelopeOutcome> create_envelope(const std::string& id, std::uint64_t seconds) override {
    created.push_back(id + "/" + std::to_string(seconds));
    if (create_error) return svc::refused_task<svc::ShareEnvelopeOutcome>(*create_error);
    return svc::Task<svc::ShareEnvelopeOutcome>::ready(
        svc::ShareEnvelopeOutcome{"ENVELOPE", SecretString("OBS1-AAAAA-BBBBB")});
  }
  svc::Task<SecretString> open_envelope(const std::string& envelope, const SecretString& key) override {
    opened.push_back(envelope + "|" + std::string(key.view()));
    if (open_error) return svc::refused_task<SecretString>(*open_error);
    return svc::Task<SecretString>::ready(SecretString(item_json));
  }
  svc::Task<std::string> import_to_vault(const std::string& envelope, const SecretString& key) override {
    imported.push_back(envelope + "|" + std::string(key.view()));
    if (import_error) return svc::refused_task<std::string>(*import_error);
    return svc::Task<std::string>::ready(std::string("new-id"));
  }
  std::vector<std::string> created, opened, imported;
  std::optional<std::string> create_error, open_error, import_error;
  std::string item_json = R"({"title":"Mail","body":{"Login":{"username":"ann","password":"secret-pw"}}})";
};

class Toasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string& message, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {
    shown.push_back(message);
  }
  void show_error(const std::string& message) override { shown.push_back("error: " + message); }
  std::vector<std::string> shown;
};

class ScriptedSave final : public vault_ui::utils::SaveDialog {
 public:
  svc::Task<std::optional<std::filesystem::path>> choose(
      const std::string& name, const std::vector<vault_ui::utils::FileTypeGroup>& groups) override {
    names.push_back(name);
    if (!groups.empty()) types.push_back(groups[0].label + " " + groups[0].extensions.at(0));
    return svc::Task<std::optional<std::filesystem::path>>::ready(answer);
  }
  std::optional<std::filesystem::path> answer;
  std::vector<std::string> names, types;
};

struct Dialogs {
  Dialogs() { app_core::testing::ensure_application(); }
  base::testing::TestClock clock;
  std::shared_ptr<ScriptedShares> shares = std::make_shared<ScriptedShares>();
  std::shared_ptr<ScriptedSave> save = std::make_shared<ScriptedSave>();
  app_core::state::Scope scope{{
      app_core::state::override_value(svc::item_share_service_provider,
                                      std::static_pointer_cast<svc::ItemShareService>(shares)),
      app_core::state::override_value(vault_ui::utils::save_dialog_provider,
                                      std::static_pointer_cast<vault_ui::utils::SaveDialog>(save)),
  }};
  QObject dialog;
  Toasts toasts;
  int changes = 0;
  vault_ui::utils::ActionView view{&dialog, &en, &toasts, &scope};
};

TEST(ShareCreate, PassesTheChosenSecondsAndKeepsTheShare) {
  Dialogs d;
  share::ShareCreateController untouched(d.view, d.clock, "i1", "Mail", [&] { ++d.changes; });
  ASSERT_TRUE(app_core::testing::wait_for(untouched.generate()));
  share::ShareCreateController quick(d.view, d.clock, "i2", "Mail", {});
  quick.choose_ttl(share::ShareTtl::min15);
  ASSERT_TRUE(app_core::testing::wait_for(quick.generate()));
  EXPECT_EQ(d.shares->created, (std::vector<std::string>{"i1/3600", "i2/900"}));
  EXPECT_TRUE(untouched.created());
  EXPECT_EQ(untouched.envelope(), std::optional<std::string>("ENVELOPE"));
  EXPECT_EQ(untouched.key()->view(), "OBS1-AAAAA-BBBBB");
  EXPECT_FALSE(untouched.busy());
  EXPECT_GE(d.changes, 2);
  // Another period afterwards creates nothing again.
  untouched.choose_ttl(share::ShareTtl::d7);
  EXPECT_EQ(d.shares->created.size(), 2u);
}

TEST(ShareCreate, AFailureShowsTheErrorLineAndAllowsAnotherTry) {
  Dialogs d;
  d.shares->create_error = "Item not found";
  share::ShareCreateController create(d.view, d.clock, "gone", "Mail", {});
  ASSERT_TRUE(app_core::testing::wait_for(create.generate()));
  EXPECT_FALSE(create.created());
  EXPECT_EQ(create.error(), std::optional<std::string>("Item not found"));
  d.shares->create_error.reset();
  ASSERT_TRUE(app_core::testing::wait_for(create.generate()));
  EXPECT_TRUE(create.created());
  EXPECT_EQ(create.error(), std::nullopt);
}

TEST(ShareCreate, SavesTheShareTextUnderTheSuggestedName) {
  Dialogs d;
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  share::ShareCreateController create(d.view, d.clock, "i1", "My bank/login 2", {});
  ASSERT_TRUE(app_core::testing::wait_for(create.save_envelope_file()));  // nothing to save yet
  EXPECT_TRUE(d.save->names.empty());
  ASSERT_TRUE(app_core::testing::wait_for(create.generate()));
  ASSERT_TRUE(app_core::testing::wait_for(create.save_envelope_file()));  // cancelled
  EXPECT_TRUE(d.toasts.shown.empty());
  const auto target = std::filesystem::path(folder.path().toStdString()) / "mine.obshare";
  d.save->answer = target;
  ASSERT_TRUE(app_core::testing::wait_for(create.save_envelope_file()));
  EXPECT_EQ(d.save->names.at(0), "My_bank_login_2-1700000000000.obshare");
  EXPECT_EQ(d.save->types.at(0), "Orbalen Share obshare");
  std::ifstream written(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "ENVELOPE");
  EXPECT_EQ((std::filesystem::status(target).permissions() & std::filesystem::perms::all),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(d.toasts.shown, (std::vector<std::string>{"Saved to " + target.string()}));
  // A folder that cannot be written to: the error line, no toast.
  d.save->answer = std::filesystem::path(folder.path().toStdString()) / "missing" / "x.obshare";
  ASSERT_TRUE(app_core::testing::wait_for(create.save_envelope_file()));
  ASSERT_TRUE(create.error().has_value());
  EXPECT_EQ(d.toasts.shown.size(), 1u);
}

TEST(ShareOpen, DecryptChecksComeInOrder) {
  Dialogs d;
  share::ShareOpenController open(d.view, {});
  EXPECT_EQ(open.file_button_text(), "Choose file");
  ASSERT_TRUE(app_core::testing::wait_for(open.decrypt("OBS1-KEY")));
  EXPECT_EQ(open.error(), std::optional<std::string>("Pick a .obshare file first"));
  open.set_file("/tmp/a/empty.obshare", SecretString(""));
  EXPECT_EQ(open.error(), std::nullopt);
  ASSERT_TRUE(app_core::testing::wait_for(open.decrypt("OBS1-KEY")));
  EXPECT_EQ(open.error(), std::optional<std::string>("Pick a .obshare file first"));
  open.set_file("/tmp/a/share.obshare", SecretString("ENVELOPE"));
  EXPECT_EQ(open.file_button_text(), "share.obshare");
  ASSERT_TRUE(app_core::testing::wait_for(open.decrypt("   ")));
  EXPECT_EQ(open.error(), std::optional<std::string>("Paste the OBS1- key"));
  EXPECT_TRUE(d.shares->opened.empty());
  ASSERT_TRUE(app_core::testing::wait_for(open.decrypt("  OBS1-KEY \n")));
  EXPECT_EQ(d.shares->opened, (std::vector<std::string>{"ENVELOPE|OBS1-KEY"}));
  ASSERT_TRUE(open.preview().has_value());
  EXPECT_EQ(open.shown_password(), std::optional<std::string>("••••••••••••"));
  open.toggle_password_revealed();
  EXPECT_EQ(open.shown_password(), std::optional<std::string>("secret-pw"));
  EXPECT_TRUE(open.can_copy_password());
  // A second file replaces the first and clears the preview.
  open.set_file("/tmp/b.obshare", SecretString("OTHER"));
  EXPECT_FALSE(open.preview().has_value());
  EXPECT_FALSE(open.password_revealed());
}

TEST(ShareOpen, CoreRefusalsAndNonObjectsShowTheirMessages) {
  Dialogs d;
  share::ShareOpenController open(d.view, {});
  open.set_file("s.obshare", SecretString("ENVELOPE"));
  d.shares->item_json = "[]";
  ASSERT_TRUE(app_core::testing::wait_for(open.decrypt("OBS1-KEY")));
  EXPECT_EQ(
      open.error(),
      std::optional<std::string>(
          "This share is malformed — it may have been truncated or edited. Ask the sender to generate a new one"));
  EXPECT_FALSE(open.preview().has_value());
  EXPECT_FALSE(open.busy());
  d.shares->item_json = R"({"title":"Wi-Fi","body":{"Wifi":{"ssid":"home"}}})";
  ASSERT_TRUE(app_core::testing::wait_for(open.decrypt("OBS1-KEY")));
  ASSERT_TRUE(open.preview().has_value());
  EXPECT_EQ(open.preview()->title, std::optional<std::string>("Wi-Fi"));
  EXPECT_FALSE(open.preview()->login.has_value());
  EXPECT_FALSE(open.can_copy_password());
  EXPECT_EQ(open.shown_password(), std::nullopt);
}

TEST(ShareOpen, AFailedImportKeepsThePreviewAndCanBeRetried) {
  Dialogs d;
  share::ShareOpenController open(d.view, {});
  open.set_file("s.obshare", SecretString("ENVELOPE"));
  ASSERT_TRUE(app_core::testing::wait_for(open.decrypt("OBS1-KEY")));
  d.shares->import_error = "Vault is locked";
  auto first = app_core::testing::wait_for(open.import_to_vault(" OBS1-KEY "));
  ASSERT_TRUE(first && *first);
  EXPECT_FALSE(**first);
  EXPECT_TRUE(open.preview().has_value());
  EXPECT_EQ(open.error(), std::optional<std::string>("Vault is locked"));
  EXPECT_FALSE(open.busy());
  d.shares->import_error.reset();
  auto second = app_core::testing::wait_for(open.import_to_vault("OBS1-KEY"));
  ASSERT_TRUE(second && *second);
  EXPECT_TRUE(**second);
  EXPECT_EQ(d.shares->imported, (std::vector<std::string>{"ENVELOPE|OBS1-KEY", "ENVELOPE|OBS1-KEY"}));
  EXPECT_EQ(d.toasts.shown, (std::vector<std::string>{"Imported into vault"}));
}

TEST(ShareOpen, ReadsTheChosenFileAndRefusesAnOversizedOneUnread) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::filesystem::path dir = folder.path().toStdString();
  std::ofstream(dir / "ok.obshare") << "ENVELOPE";
  EXPECT_EQ(share::read_share_file(en, dir / "ok.obshare")->view(), "ENVELOPE");
  std::ofstream(dir / "big.obshare") << "x";
  std::filesystem::resize_file(dir / "big.obshare", static_cast<std::uintmax_t>(share::max_share_file_bytes) + 1);
  EXPECT_EQ(share::read_share_file(en, dir / "big.obshare").error(),
            "This share is malformed — it may have been truncated or edited. Ask the sender to generate a new one");
  EXPECT_FALSE(share::read_share_file(en, dir / "missing.obshare").has_value());
}

}  // namespace share_rules_test
