// The emergency kit: its document in both languages with every value
// escaped, the data folder it names, and the page: a download only with a
// real key, retrying a failed key, saving, finishing, and the restore path
// that keeps the old kit working until the user agrees to replace it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <QApplication>
#include <QLabel>

#include "design_system/testing/screenshot.hpp"
#include "design_system/widgets/zelvi_text_link.hpp"
#include "vault_ui/auth/emergency_kit_html.hpp"
#include "vault_ui/auth/emergency_kit_page.hpp"
#include "vault_ui/auth/onboarding_widgets.hpp"
#include "vault_ui/tests/auth_pages_support.hpp"

namespace emergency_kit_test {

namespace core = app_core::services;
namespace auth = vault_ui::auth;
using vault_ui::auth_pages_support::Harness;
using namespace std::chrono_literals;

const app_core::l10n::AppLocalizations& en() { return vault_ui::l10n::localizations_for(core::AppLocale::En); }
const app_core::l10n::AppLocalizations& zh() { return vault_ui::l10n::localizations_for(core::AppLocale::Zh); }

// Month and day have one digit each, so the document shows whether dates are padded with zeros.
auth::EmergencyKitContent sample(std::string fingerprint = "A1B2-C3D4") {
  return {"Orbalen",
          std::move(fingerprint),
          {2025, 3, 7},
          base::SecretString("RK-1111-2222-3333"),
          "~/.local/share/orbalen/"};
}

// Restores an environment variable when the test ends.
struct EnvVar {
  EnvVar(const char* name, const char* value) : name_(name) {
    // The old value is copied, because the pointer from getenv may no longer hold after setenv. An
    // empty optional records that the variable was not set, which differs from being set to an
    // empty text.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Puts back the old value, or removes the variable if it did not exist before.
  ~EnvVar() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // Only the pointer is kept, so the name must outlive this object; string literals do.
  const char* name_;
  std::optional<std::string> old_;
};

// A file that cannot be opened reads as empty text, so a missing kit fails the searches that
// follow.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(KitDocument, StructureAndOrderInBothLanguages) {
  struct Case {
    const app_core::l10n::AppLocalizations* table;
    const char* product;
    const char* lang;
    const char* title;
  };
  for (const auto& c :
       {Case{&en(), "Orbalen", "en", "Orbalen Emergency Kit"}, Case{&zh(), "奥柏伦", "zh", "奥柏伦 应急套件"}}) {
    auto content = sample();
    content.product_name = c.product;
    // The text is copied out, because the document is a temporary and its view would dangle after
    // this line.
    const std::string html(auth::build_emergency_kit_html(content, *c.table).view());
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n")) << c.lang;
    EXPECT_NE(html.find(std::string("<html lang=\"") + c.lang + "\">"), std::string::npos);
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(html.find(std::string("<title>") + c.title + "</title>"), std::string::npos);
    // In order: the heading, the lead, the meta line and the five cards.
    const auto& t = *c.table;
    const auto e = [](std::string_view text) { return auth::html_escape(text); };
    std::vector<std::string> marks{std::string("<h1>") + c.title + "</h1>",
                                   "<div class=\"sub\">",
                                   "<div class=\"meta\"><span>" + t.kit_doc_generated("2025-03-07") + "</span><span>" +
                                       t.kit_doc_fingerprint("A1B2-C3D4") + "</span></div>",
                                   "<div class=\"card warn\">\n<h2>" + e(t.kit_doc_key_heading()),
                                   "RK-1111-2222-3333",
                                   "<div class=\"card warn\">\n<h2>" + e(t.kit_doc_master_heading()),
                                   e(t.kit_doc_master_hint(c.product)),
                                   "<div class=\"card\">\n<h2>" + e(t.kit_doc_backup_heading()),
                                   "<div class=\"card\">\n<h2>" + e(t.kit_doc_where_heading()),
                                   e(t.kit_doc_where_device("~/.local/share/orbalen/")),
                                   "<div class=\"card\">\n<h2>" + e(t.kit_doc_recover_heading()),
                                   "</body>\n</html>"};
    // Each search begins where the last match ended, so a mark that exists but stands too early is
    // not found. The recovery key, for example, must come after the heading of its own card and
    // before the next one.
    std::size_t at = 0;
    for (const auto& mark : marks) {
      const auto found = html.find(mark, at);
      ASSERT_NE(found, std::string::npos) << c.lang << ": " << mark;
      at = found + mark.size();
    }
    std::size_t blanks = 0;
    // Moving one character past the start of a match is enough to find the next one.
    for (std::size_t p = 0; (p = html.find("class=\"blank\"", p)) != std::string::npos; ++p) ++blanks;
    EXPECT_EQ(blanks, 4u);
    EXPECT_NE(html.find("@media print { body { margin: 12px auto; } }"), std::string::npos);
    // This device's folder instead of other systems' paths, and the unlock
    // page's real link text, which shows after two wrong passwords.
    EXPECT_EQ(html.find("%APPDATA%"), std::string::npos);
    EXPECT_EQ(html.find("Library/Application Support"), std::string::npos);
    EXPECT_NE(html.find(e(t.unlock_forgot_link())), std::string::npos);
    EXPECT_NE(html.find(e(t.welcome_join())), std::string::npos);
  }
}

TEST(KitDocument, DatesFileNamesAndEscaping) {
  EXPECT_EQ(auth::kit_date_text({2025, 3, 7}), "2025-03-07");
  // The year is padded to four digits, the month and day to two.
  EXPECT_EQ(auth::kit_date_text({987, 12, 31}), "0987-12-31");
  EXPECT_EQ(auth::kit_file_name(en()), "Orbalen-Emergency-Kit.html");
  EXPECT_EQ(auth::kit_file_name(zh()), "奥柏伦应急套件.html");
  // Holds all five characters that need escaping; the expected text below shows each one replaced.
  auto content = sample("<b>&\"'");
  content.product_name = "O<r>";
  content.recovery_key = base::SecretString("K&<1>");
  const std::string html(auth::build_emergency_kit_html(content, en()).view());
  EXPECT_NE(html.find("&lt;b&gt;&amp;&quot;&#39;"), std::string::npos);
  // Also requires that the document's own markup has no bare b tag, so adding one to the template
  // would break this check.
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_NE(html.find("K&amp;&lt;1&gt;"), std::string::npos);
  EXPECT_NE(html.find("<title>O&lt;r&gt; Emergency Kit</title>"), std::string::npos);
  EXPECT_EQ(html.find("O<r>"), std::string::npos);
}

// The folder is taken from the override if it is set and not empty, then from XDG_DATA_HOME, then
// from the usual place below the home folder. "orbalen/" is added to each, and a leading home path
// is shortened to "~", as in the last case: home + "/own" becomes "~/own/orbalen/".
TEST(KitDocument, NamesThisDevicesDataFolder) {
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "/root";
  struct Case {
    std::optional<std::string> override_dir;
    std::string data_home;
    std::string shown;
  };
  for (const auto& c :
       {Case{"/srv/vaults", home + "/.data", "/srv/vaults/orbalen/"}, Case{"", home + "/.data", "~/.data/orbalen/"},
        Case{std::nullopt, "", "~/.local/share/orbalen/"}, Case{home + "/own", "", "~/own/orbalen/"}}) {
    // Both guards end with each round, so no case sees the variables of the one before.
    EnvVar dir("ORBALEN_DATA_DIR", c.override_dir ? c.override_dir->c_str() : nullptr);
    EnvVar data("XDG_DATA_HOME", c.data_home.empty() ? nullptr : c.data_home.c_str());
    EXPECT_EQ(auth::kit_data_folder_label(), c.shown) << c.override_dir.value_or("(unset)");
  }
}

// Shows the kit page in the harness's window and bundles the steps a user would take. The harness
// is held by reference and must outlive this object.
struct KitPage {
  explicit KitPage(Harness& h, std::optional<std::string> extra = std::nullopt) : harness(h) {
    page = new auth::EmergencyKitPage(h.context(std::move(extra)), h.window.get());
    page->resize(620, 720);
    h.window->show();
    page->show();
    // Lets the page finish what it starts on opening, such as asking for a key.
    Harness::settle();
  }
  bool download_enabled() const {
    const auto& o = page->download_button()->options();
    return !o.disabled && !o.loading;
  }
  QString finish_label() const { return page->finish_button()->options().label; }
  void click(design_system::ZelviButton* button) {
    button->click();
    Harness::settle();
  }
  // A window may hold several buttons of the same name, for example from an earlier question, so
  // only the visible one is clicked. The timers are then advanced and events handled once more, so
  // that work waiting for the question to close can run.
  void answer_confirm(bool yes) {
    for (auto* button :
         harness.window->findChildren<design_system::ZelviButton*>(yes ? "confirm_button" : "cancel_button"))
      if (button->isVisible()) {
        button->click();
        break;
      }
    Harness::settle();
    harness.timers.advance(400ms);
    Harness::settle();
  }
  bool confirm_open() const {
    for (auto* button : harness.window->findChildren<design_system::ZelviButton*>("confirm_button"))
      if (button->isVisible()) return true;
    return false;
  }

  Harness& harness;
  auth::EmergencyKitPage* page = nullptr;
};

TEST(KitPage, DownloadWaitsForARealKeyAndAFailedKeyOffersARetry) {
  Harness h;
  h.info->fingerprint = "AB12-CD34";
  KitPage p(h);
  // The page asks for a key as soon as it opens. The answer stays open until the test gives it,
  // which makes the waiting state visible.
  EXPECT_EQ(h.info->recovery_keys.calls, 1);
  EXPECT_EQ(p.page->fingerprint_value()->text(), "AB12-CD34");
  EXPECT_EQ(p.page->key_value()->text(), "…");
  EXPECT_FALSE(p.download_enabled());
  h.info->recovery_keys.answer(std::unexpected(core::ServiceError{"FfiError.Io(disk full)"}));
  Harness::settle();
  EXPECT_EQ(p.page->key_value()->text(), QString::fromUtf8(en().kit_key_failed()));
  EXPECT_TRUE(p.page->key_retry()->isVisible());
  EXPECT_FALSE(p.download_enabled());
  // Clicks in spite of the disabled state, to show that no save dialog opens.
  p.click(p.page->download_button());  // refused: no kit without a key
  EXPECT_TRUE(h.save_dialog->suggested.empty());
  QTest::mouseClick(p.page->key_retry(), Qt::LeftButton);
  Harness::settle();
  EXPECT_EQ(h.info->recovery_keys.calls, 2);
  // The number selects the request being answered, counted from 0; 1 is the retry.
  h.info->recovery_keys.answer(base::SecretString("RK-9999"), 1);
  Harness::settle();
  EXPECT_EQ(p.page->key_value()->text(), "RK-9999");
  EXPECT_FALSE(p.page->key_retry()->isVisible());
  EXPECT_TRUE(p.download_enabled());
}

TEST(KitPage, ACancelledSaveKeepsSkipAndASaveShowsContinueAndTheToast) {
  Harness h;
  h.info->fingerprint = std::nullopt;  // no account: "—"
  // A prepared key is delivered without a separate answer, so the page has it once shown.
  h.info->recovery_keys.ready = base::SecretString("RK-4242-4242");
  KitPage p(h);
  EXPECT_EQ(p.page->fingerprint_value()->text(), "—");
  ASSERT_TRUE(p.download_enabled());
  p.click(p.page->download_button());
  ASSERT_EQ(h.save_dialog->suggested, std::vector<std::string>{"Orbalen-Emergency-Kit.html"});
  ASSERT_EQ(h.save_dialog->groups.front().size(), 1u);
  EXPECT_EQ(h.save_dialog->groups.front()[0].label, "HTML");
  EXPECT_EQ(h.save_dialog->groups.front()[0].extensions, std::vector<std::string>{"html"});
  // While the save dialog is open, neither a second download nor leaving the page is possible.
  EXPECT_TRUE(p.page->download_button()->options().loading);
  EXPECT_TRUE(p.page->finish_button()->options().disabled);
  // An empty path means that the user cancelled. Nothing was saved, so the page must go on
  // offering to skip and must not claim success.
  h.save_dialog->choices.answer(std::optional<std::filesystem::path>());
  Harness::settle();
  EXPECT_EQ(p.finish_label(), "Skip for now");
  EXPECT_TRUE(h.toast_text().isEmpty());
  EXPECT_TRUE(p.download_enabled());

  const auto target = h.folder.path() / "kit.html";
  p.click(p.page->download_button());
  // Answers the second save dialog; the first was the cancelled one.
  h.save_dialog->choices.answer(std::optional<std::filesystem::path>(target), 1);
  Harness::settle();
  EXPECT_EQ(p.finish_label(), "Continue");
  EXPECT_EQ(h.toast_text(), "Emergency Kit saved");
  const auto written = read_file(target);
  EXPECT_NE(written.find("RK-4242-4242"), std::string::npos);
  EXPECT_NE(written.find("Account fingerprint: —"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // The mask drops the file type bits. 0600 lets only the owner read and write the file, which
  // matters because it holds the key in plain text.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(h.info->recovery_keys.calls, 1);  // saving again reuses the key
}

TEST(KitPage, AFailedSaveShowsTheErrorAndKeepsSkip) {
  Harness h;
  h.info->recovery_keys.ready = base::SecretString("RK-1");
  KitPage p(h);
  p.click(p.page->download_button());
  // The folder "missing" was never created, so writing the file fails.
  h.save_dialog->choices.answer(std::optional<std::filesystem::path>(h.folder.path() / "missing" / "kit.html"));
  Harness::settle();
  EXPECT_FALSE(h.toast_text().isEmpty());
  EXPECT_NE(h.toast_text(), "Emergency Kit saved");
  EXPECT_EQ(p.finish_label(), "Skip for now");
  EXPECT_TRUE(p.download_enabled());
}

TEST(KitPage, FinishMarksOnboardedAndGoesHome) {
  Harness h;
  // The key request is still unanswered here, so finishing does not depend on having a key.
  KitPage p(h);
  EXPECT_FALSE(h.scope->read(core::has_onboarded_provider));
  p.click(p.page->finish_button());
  EXPECT_TRUE(h.scope->read(core::has_onboarded_provider));
  EXPECT_EQ(h.navigator->events, std::vector<std::string>{"go /"});
}

// The answers are given by request number, so a page that showed the other page's key would be
// caught.
TEST(KitPage, EachOpeningDrawsItsOwnKey) {
  Harness h;
  KitPage first(h);
  KitPage second(h);
  EXPECT_EQ(h.info->recovery_keys.calls, 2);
  h.info->recovery_keys.answer(base::SecretString("RK-A"), 0);
  h.info->recovery_keys.answer(base::SecretString("RK-B"), 1);
  Harness::settle();
  EXPECT_EQ(first.page->key_value()->text(), "RK-A");
  EXPECT_EQ(second.page->key_value()->text(), "RK-B");
}

// Here a new key would replace the one in use, so none is requested on opening. Download is
// enabled without a key, unlike on the normal path, because clicking it leads to the question
// first.
TEST(KitPage, TheRestorePathDrawsNoKeyUntilTheUserAgreesOnDownload) {
  Harness h;
  KitPage p(h, std::string(auth::kit_replaces_old_key_extra));
  EXPECT_EQ(h.info->recovery_keys.calls, 0);
  EXPECT_EQ(p.page->key_value()->text(), QString::fromUtf8(en().kit_key_on_download()));
  ASSERT_TRUE(p.download_enabled());
  // Declining keeps the old key: nothing drawn, nothing saved.
  p.click(p.page->download_button());
  ASSERT_TRUE(p.confirm_open());
  p.answer_confirm(false);
  EXPECT_EQ(h.info->recovery_keys.calls, 0);
  EXPECT_TRUE(h.save_dialog->suggested.empty());
  // Agreeing draws the key, then saves.
  p.click(p.page->download_button());
  p.answer_confirm(true);
  ASSERT_EQ(h.info->recovery_keys.calls, 1);
  // The save dialog has to wait: the key was requested but has not arrived, and there is no kit to
  // save yet.
  EXPECT_TRUE(h.save_dialog->suggested.empty());
  h.info->recovery_keys.answer(base::SecretString("RK-NEW"));
  Harness::settle();
  EXPECT_EQ(p.page->key_value()->text(), "RK-NEW");
  ASSERT_EQ(h.save_dialog->suggested.size(), 1u);
  h.save_dialog->choices.answer(std::optional<std::filesystem::path>());
  Harness::settle();
  // Skipping on this path leaves the old key as it was.
  Harness skipper;
  KitPage other(skipper, std::string(auth::kit_replaces_old_key_extra));
  other.click(other.page->finish_button());
  EXPECT_EQ(skipper.info->recovery_keys.calls, 0);
  EXPECT_EQ(skipper.navigator->events, std::vector<std::string>{"go /"});
}

TEST(KitPage, ChineseSuggestsTheChineseFileName) {
  Harness h(core::AppLocale::Zh);
  h.info->recovery_keys.ready = base::SecretString("RK-1");
  KitPage p(h);
  p.click(p.page->download_button());
  EXPECT_EQ(h.save_dialog->suggested, std::vector<std::string>{"奥柏伦应急套件.html"});
  EXPECT_EQ(p.finish_label(), "暂时跳过");
}

TEST(KitPage, LayoutAndScreenshots) {
  for (const auto brightness : {design_system::Brightness::light, design_system::Brightness::dark}) {
    Harness h(core::AppLocale::En, brightness);
    h.info->fingerprint = "7F3A-91C2-04DE";
    h.info->recovery_keys.ready = base::SecretString("ORB-7K2M-QX4P-9WZD-3HTN-V6RB");
    // Wider than the column's limit, so the width of 560 comes from that limit and not from the
    // window.
    h.window->resize(760, 800);
    KitPage p(h);
    p.page->resize(760, 800);
    Harness::settle();
    EXPECT_LE(p.page->column()->width(), 560);
    EXPECT_EQ(p.page->column()->width(), 560);
    // The cast is unchecked, so the page's card must really be a Panel.
    auto* card = static_cast<auth::Panel*>(p.page->card());
    EXPECT_EQ(card->radius(), 12);
    EXPECT_EQ(card->layout()->contentsMargins(), QMargins(24, 24, 24, 24));
    for (auto* label : card->findChildren<QLabel*>("kit_label")) EXPECT_EQ(label->width(), 108);
    // Ten characters is the length of a date written like 2025-03-07; the text itself depends on
    // the day of the run.
    EXPECT_EQ(p.page->date_value()->text().size(), 10);
    const char* name = brightness == design_system::Brightness::light ? "kit_page_light" : "kit_page_dark";
    ASSERT_TRUE(design_system::testing::grab_to_png(*h.window, name).has_value());
  }
}

}  // namespace emergency_kit_test
