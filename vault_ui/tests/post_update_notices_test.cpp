// The three notices after an unlock on fake preferences, a fake dialog
// presenter and a fake AI-client setup: what each records, when it shows
// its dialog, and the texts it shows; and the what's-new table as this
// platform sees it.
#include "vault_ui/settings/post_update_notices.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vault_ui/settings/ai_rules.hpp"
#include "vault_ui/settings/whats_new.hpp"

namespace post_update_notices_test {

namespace settings = vault_ui::settings;
namespace core = app_core::services;
using app_core::l10n::AppLocalizations;
using core::AiClient;

// Keeps each preference in a plain public field, so a test seeds the state before a call and reads
// it back afterwards. The setters write at once and return a finished task, so nothing is pending
// when the code under test returns.
class Prefs final : public settings::NoticePreferences {
 public:
  std::optional<std::string> whats_new_seen_version() const override { return seen; }
  core::Task<void> set_whats_new_seen_version(const std::string& version) override {
    seen = version;
    // Counted apart from the value, because writing the same version again would leave seen
    // unchanged and could not be told from no write at all.
    ++seen_writes;
    return core::done_task();
  }
  bool hotkey_change_notice_shown() const override { return hotkey_shown; }
  core::Task<void> set_hotkey_change_notice_shown() override {
    hotkey_shown = true;
    return core::done_task();
  }
  std::optional<std::string> hotkey_choice_raw() const override { return choice; }
  std::optional<std::string> ai_rules_prompt_dismissed() const override { return dismissed; }
  core::Task<void> set_ai_rules_prompt_dismissed(const std::string& fingerprint) override {
    dismissed = fingerprint;
    return core::done_task();
  }
  std::optional<std::string> seen;
  int seen_writes = 0;
  bool hotkey_shown = false;
  // The interface only reads this one, so tests set it directly. An empty optional means no choice
  // was stored, which the hotkey table below expects to act like "auto".
  std::optional<std::string> choice;
  std::optional<std::string> dismissed;
};

// Records each dialog instead of drawing it and answers straight away with the value preset in
// rules_answer or open_settings. Set the answer before the call, since the ready task is built
// while the dialog is being asked for.
class Presenter final : public settings::NoticePresenter {
 public:
  // Tests set shown to false to act as a view that has gone away; the fake still records any
  // dialog requested in that state, so an empty list proves that none was.
  bool mounted() const override { return shown; }
  core::Task<void> show_whats_new(const settings::WhatsNewEntry& entry) override {
    whats_new.push_back(std::string(entry.version));
    return core::done_task();
  }
  core::Task<std::optional<bool>> ask_rules_update(const std::vector<AiClient>& outdated) override {
    asked.push_back(outdated);
    return core::Task<std::optional<bool>>::ready(rules_answer);
  }
  core::Task<bool> show_hotkey_change(const std::string& message) override {
    hotkey_messages.push_back(message);
    return core::Task<bool>::ready(open_settings);
  }
  bool shown = true;
  std::vector<std::string> whats_new;
  std::vector<std::vector<AiClient>> asked;
  // Three states: true updates the clients, false declines, and the default empty value is a
  // dialog closed without a choice.
  std::optional<bool> rules_answer;
  std::vector<std::string> hotkey_messages;
  bool open_settings = false;
};

// A small model of the installed rules rather than a fixed stub: outdated decides who is listed,
// and a successful connect takes the client off it. That lets a second prompt in the same test see
// the result of the first.
class Setup final : public settings::McpSetupPort {
 public:
  std::vector<core::AiClientState> detect_clients() override { return {}; }
  std::optional<std::filesystem::path> locate_cli() override { return std::nullopt; }
  std::optional<std::filesystem::path> rules_file_path(AiClient) override { return std::nullopt; }
  bool rules_installed(AiClient) override { return false; }
  bool rules_outdated(AiClient client, std::string_view) override { return outdated.contains(client); }
  core::McpSetupResult connect(AiClient client, std::string_view rules, bool zh) override {
    // Recorded before the failure check, so connected counts attempts, failed ones included.
    connected.push_back({client, std::string(rules), zh});
    if (failing.contains(client)) return {core::McpSetupStatus::Failed, "no"};
    // Reached only on success. A client in failing stays in outdated and is therefore listed again
    // by the next prompt.
    outdated.erase(client);
    return {};
  }
  core::McpSetupResult disconnect(AiClient) override { return {}; }
  core::McpSetupResult install_host() override { return {}; }
  std::vector<AiClient> outdated_rule_clients(std::string_view) override {
    std::vector<AiClient> out;
    // Walks the application's own client list and uses the set only as a filter, so the result
    // follows all_ai_clients() and not the set's ordering by enum value. The update-all test
    // checks the order of the connect calls.
    for (const auto client : core::all_ai_clients())
      if (outdated.contains(client)) out.push_back(client);
    return out;
  }
  // Uses the real fingerprint function, so the value that ends up in the preferences can be
  // compared with one the test computes from the rules text.
  std::string rules_fingerprint(std::string_view rules) override {
    return core::McpSetupService::rules_fingerprint(rules);
  }
  struct Call {
    AiClient client;
    std::string rules;
    bool zh;
  };
  // Seeded by the test and shrunk by connect(); an empty set means there is nothing to ask about.
  std::set<AiClient> outdated;
  std::set<AiClient> failing;
  std::vector<Call> connected;
};

// Plain toasts and toasts with an action land in the same list, with the duration, label and
// callback dropped; errors are kept apart, so a test can tell a success text from a failure text.
class Toasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string& message, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {
    shown.push_back(message);
  }
  void show_error(const std::string& message) override { errors.push_back(message); }
  std::vector<std::string> shown;
  std::vector<std::string> errors;
};

// Wires all the fakes into one NoticeContext and gives each notice a short call. The context holds
// the addresses of the members and a callback that captures this, so an instance has to stay where
// it was built: a copy would still point into the first object. The texts are kept by address too
// and must outlive it.
struct Notices {
  explicit Notices(const AppLocalizations& texts = AppLocalizations::en()) {
    context = {
        &prefs, &presenter, &texts, &toasts, std::string(texts.locale_name()), [this](std::string_view location) {
          locations.emplace_back(location);
        }};
  }
  void whats_new(const std::string& version, bool on_welcome = false) {
    // Every fake returns a finished task, so the notice has to run to its end within this call.
    // The is_ready() check guards that: without it, the checks that follow in a test could read a
    // half-finished state.
    EXPECT_TRUE(settings::maybe_show_whats_new(context, version, on_welcome).is_ready());
  }
  // wanted is the label of the key the app would like to use and registered the label of the one
  // actually held; the default leaves the second out, as most cases need only the first.
  void hotkey(std::optional<std::string> wanted, std::optional<std::string> registered = std::nullopt,
              bool on_welcome = false) {
    EXPECT_TRUE(settings::maybe_show_hotkey_change(context, wanted, registered, on_welcome).is_ready());
  }
  void rules() {
    // Counts calls of the refresh callback, so tests can check both that it ran and that it ran
    // once for a whole batch.
    EXPECT_TRUE(settings::maybe_prompt_ai_rules_update(context, setup, [this] { ++refreshed; }).is_ready());
  }
  Prefs prefs;
  Presenter presenter;
  Toasts toasts;
  Setup setup;
  int refreshed = 0;
  std::vector<std::string> locations;
  // Filled in the constructor body, when all the members it points to already exist.
  settings::NoticeContext context;
};

// Two reasons to stay silent while still recording: no earlier version at all, and a run that is
// still on the welcome pages.
TEST(WhatsNewNotice, FirstInstallAndOnboardingRecordTheVersionAndShowNothing) {
  Notices first;
  // Patch and build number are cut off before storing: "1.12.3+40" becomes "1.12".
  first.whats_new("1.12.3+40");
  EXPECT_EQ(first.prefs.seen, "1.12");
  EXPECT_TRUE(first.presenter.whats_new.empty());
  Notices welcome;
  welcome.prefs.seen = "1.11";
  // The step from 1.11 to 1.12 does show a dialog in the next test, so here the on_welcome flag
  // alone holds it back. The version is stored all the same, so the notice does not turn up later.
  welcome.whats_new("1.12.0", true);
  EXPECT_EQ(welcome.prefs.seen, "1.12");
  EXPECT_TRUE(welcome.presenter.whats_new.empty());
}

// Follows one user over three starts: a new feature version with an entry, a patch of the same
// version, and a new version the table does not know.
TEST(WhatsNewNotice, ShowsOncePerFeatureVersionAndOnlyWithAnEntry) {
  Notices run;
  run.prefs.seen = "1.11";
  run.whats_new("1.12.0");
  // "1.11" is stored and "1.12" is running, so the version is written and its entry shown, one
  // write and one dialog.
  EXPECT_EQ(run.presenter.whats_new, std::vector<std::string>{"1.12"});
  run.whats_new("1.12.3");  // within the feature version: nothing, nothing written
  EXPECT_EQ(run.presenter.whats_new.size(), 1u);
  // Still one write after two calls: 1.12.3 shortens to the stored "1.12", so the second call ends
  // before it writes.
  EXPECT_EQ(run.prefs.seen_writes, 1);
  run.whats_new("1.13.0");  // no entry: recorded, nothing shown
  EXPECT_EQ(run.prefs.seen, "1.13");
  EXPECT_EQ(run.presenter.whats_new.size(), 1u);
  // A closed view shows nothing, the version stays recorded.
  Notices closed;
  closed.prefs.seen = "1.9";
  // 1.10 has an entry in the table, so the closed view is the only reason left for the empty list
  // below.
  closed.presenter.shown = false;
  closed.whats_new("1.10.1");
  EXPECT_EQ(closed.prefs.seen, "1.10");
  EXPECT_TRUE(closed.presenter.whats_new.empty());
}

// Read as numbers, 1.1 and 1.10 would be the same version; as texts they find two different
// entries. A bare "1" finds nothing, so a prefix is not enough either.
TEST(WhatsNewNotice, VersionsMatchAsTextsAndTitlesFollowTheLanguage) {
  // Pins the table's size. A new entry needs this number raised and its lines added to linux_lines
  // below.
  ASSERT_EQ(settings::whats_new_entries().size(), 18u);
  EXPECT_EQ(settings::whats_new_for("1.1")->version, "1.1");
  EXPECT_EQ(settings::whats_new_for("1.10")->version, "1.10");
  EXPECT_FALSE(settings::whats_new_for("1.13"));
  EXPECT_FALSE(settings::whats_new_for("1"));
  EXPECT_EQ(settings::whats_new_title(AppLocalizations::en(), "1.12"), "What’s new in 1.12");
  EXPECT_EQ(settings::whats_new_title(AppLocalizations::zh(), "1.12"), "1.12 版有什么新变化");
}

// Covers how an entry's items become lines: the language picks the text, items for other platforms
// drop out, and a heading goes when nothing is left under it, unless it is the lead.
TEST(WhatsNewNotice, LeadHeadingStaysAndLanguageCodesChooseTheText) {
  const auto entry = *settings::whats_new_for("1.0");
  const auto lines = entry.lines("en");
  ASSERT_FALSE(lines.empty());
  // The lead line carries both flags, so code that tells the two apart has to test lead before
  // heading.
  EXPECT_TRUE(lines[0].lead);
  EXPECT_TRUE(lines[0].heading);
  EXPECT_EQ(lines[0].text,
            "Orbalen 1.0. We rebuilt the security foundation and verified it on Mac, iPhone and Android.");
  // Only the lead when no line is left under it.
  const settings::WhatsNewItem lone[] = {{true, true, "只有开头", "Lead only", 0},
                                         {true, false, "新增", "New", 0},
                                         {false, false, "苹果", "Apple", settings::whats_new_ios}};
  const settings::WhatsNewEntry bare{"9.9", lone};
  // The Apple item is limited to iOS and drops out here. "New" then has no line under it and goes
  // as well, while the lead stays although it is flagged as a heading too: three items become one
  // line.
  EXPECT_EQ(bare.lines("en"), (std::vector<settings::WhatsNewLine>{{"Lead only", true, true}}));
  EXPECT_EQ(entry.lines("zh")[0].text, "奥柏伦 1.0 正式版。安全底座从头梳理了一遍，并在电脑、iPhone、安卓上逐项验证。");
  // Only the exact code "zh" picks Chinese. "zh-Hans", an unknown language and an empty code all
  // give the English lines.
  for (const char* code : {"en", "de", "zh-Hans", ""}) EXPECT_EQ(entry.lines(code), lines) << code;
}

// What this platform shows of each entry, in English: "# " marks a heading,
// "> " the lead; written out by hand from the release notes.
const std::map<std::string, std::vector<std::string>> linux_lines{
    {"1.12",
     {
         "# New",
         "Encrypted backups now include attachments",
         "# Improved",
         "With fingerprint or Face ID on, no more periodic master password prompts",
         "# Fixed",
         "Tapping the sync status repeatedly opened Sync settings several times",
         "Auto-lock set to Immediately didn't lock when switching apps",
         "Could occasionally reopen without verifying after locking",
         "The extension couldn't list or fill logins in password fields with a show-password icon",
         "The extension's login list was cut off in short sign-in boxes",
     }},
    {"1.11",
     {
         "# New",
         "Search all your logins from the browser extension",
         "Smart Paste recognizes bank cards, servers and more",
         "AI can sign in to apps for you, with your OK each time",
         "# Improved",
         "Rename a login, or update an existing one, when saving",
         "New extension settings; frequent logins come first",
         "Pasted text that isn't recognized is still kept",
         "Site icons now show for more websites",
         "Search shows title and username matches first",
         "Sync errors now tell you how to fix them",
         "Reconnect right away when a sync sign-in expires",
         "Various refinements for stability and polish",
         "# Fixed",
         "The AI fill confirmation could hide behind other windows",
         "Passkeys made on websites no longer pile up; Orbalen asks before saving",
         "Signing in with a passkey failed on some websites",
         "Sync kept failing after edits on several devices",
         "Recent edits reverting to older content after sync",
     }},
    {"1.10",
     {
         "# New",
         "Sync now shows progress and item counts",
         "Change the type of many items at once",
         "Security check now finds secrets in Dockerfiles",
         "Optionally stop command-line tasks when the vault locks",
         "# Improved",
         "Setting up a new device is much faster",
         "Trash now syncs to your other devices",
         "Various refinements for stability and polish",
         "# Fixed",
         "Sync failed when the folder path had Chinese characters",
     }},
    {"1.9",
     {
         "# New",
         "Keyboard shortcuts now match 1Password",
         "Add Website fields to autofill on more sites",
         "# Improved",
         "Opens at login once your vault is set up",
         "Fills on every address of the same site",
         "Change your master password once, other devices follow",
         "Site icons now line up at the same size",
         "Various refinements for stability and polish",
         "# Fixed",
         "Quick Access sometimes missing the current site's accounts",
         "Error when leaving sync settings mid-sync",
         "Some light site icons were hard to see",
     }},
    {"1.8",
     {
         "# New",
         "Shared vaults: family members can view and edit",
         "# Improved",
         "Change an item's type from the More menu",
         "Faster first sync that resumes if interrupted",
         "Sync folders on network drives update on their own",
         "Security check recognizes more encoded passwords",
         "Various refinements for stability and polish",
         "# Fixed",
         "Nutstore sync failing, or new devices missing the vault",
         "Login fields not restored after changing the type back",
     }},
    {"1.7",
     {
         "# New",
         "Security check now reads terminal history too",
         "Save passwords via the CLI without typing them in commands",
         "# Improved",
         "Security check finds encoded passwords too",
         "AI rules now say never to put passwords in commands",
         "Access log marks programs Orbalen can't identify",
         "Various refinements for stability and polish",
         "# Fixed",
         "Chinese text showing in the English interface",
     }},
    {"1.6",
     {
         "# New",
         "Change an item's type right in the editor",
         "Security check finds passwords in AI chat logs",
         "# Improved",
         "More accurate security check; leak checks finish everywhere",
         "Secrets in notes and URLs stay hidden from AI",
         "Various refinements for stability and polish",
         "# Fixed",
         "Card numbers, keys or codes missing after some imports",
         "Passkey details displayed incorrectly",
     }},
    {"1.5",
     {
         "# Improved",
         "AI tools keep working after Orbalen updates",
         "Various refinements for stability and polish",
     }},
    {"1.4",
     {
         "# New",
         "Prompts show when one AI works through another",
         "Update Orbalen rules in your AI tools in one click",
         "# Improved",
         "Better matches when AI asks you to share an item",
         "Sharper site icons, shown for more websites",
         "Various refinements for stability and polish",
         "# Fixed",
         "Some AI tools could not connect or were denied",
     }},
    {"1.3",
     {
         "# New",
         "Pick an item for AI when it can't find one",
         "AI asks you before saving a near-duplicate",
         "Photo and paste import read several accounts at once",
         "# Improved",
         "Edits from several devices merge on their own",
         "Answer AI requests from your phone while locked",
         "Various refinements for stability and polish",
         "# Fixed",
         "Attachments or passkeys could be lost after editing",
         "A new password could be overwritten by an old one",
         "Tapping Allow on the phone sometimes did nothing",
     }},
    {"1.2",
     {
         "# New",
         "Pairing code and QR code on one screen; renews on its own",
         "Bitwarden and LastPass imports start with export steps",
         "# Improved",
         "Joining an existing vault now asks for one method only",
         "The list scrolls to a newly created item",
         "Various refinements for stability and polish",
         "# Fixed",
         "1Password imports added junk fields; joining failed with several vaults in one folder",
         "Items created by AI did not sync right away",
     }},
    {"1.1",
     {
         "# New",
         "AI searches and form fills also go to your phone while locked",
         "Allow AI for a set time from your phone; it ends on its own",
         "Approval history stays on your own devices",
         "# Improved",
         "The approval page says who is asking, for what, and how far",
         "Back-to-back approvals for one AI show as a single entry",
         "Various refinements for stability and polish",
     }},
    {"1.0",
     {
         "> Orbalen 1.0. We rebuilt the security foundation and verified it on Mac, iPhone and Android.",
         "# New",
         "Rotate encryption keys when changing your master password",
         "Approve AI requests on your phone while the computer is locked",
         "See and remove paired phones from your computer",
         "# Improved",
         "Error reports are off by default; turn on in Settings",
         "Update all devices together for pairing and phone approval",
         "# Fixed",
         "Various fixes for stability and security",
     }},
    {"0.17",
     {
         "Two devices that each started their own vault can now be merged: enter the other vault's master password "
         "when connecting.",
         "Recurring reminders can follow a fixed date: a weekday, a day of the month, or a date each year.",
         "The AI Assistant page can now revoke AI access for every item at once.",
     }},
    {"0.10",
     {
         "Moving browser passwords is easier: Orbalen now shows the export steps for Chrome, Edge, Firefox and Safari.",
         "The share poster is redesigned — five versions, each answering one question people actually ask.",
     }},
    {"0.9",
     {
         "When a password is at risk, jump straight to the website’s change-password page.",
     }},
    {"0.7",
     {
         "New AI Access center: see which items AI can read and exactly when an assistant read each one, and revoke "
         "everything in one tap.",
         "Every read by an AI assistant on your computer is logged, and shows up on your phone after sync.",
     }},
    {"0.5",
     {
         "New \"Project\" item type: keep every environment’s variables together, reference other items, rotate once "
         "and it applies everywhere.",
         "AI coding assistants: items you open to AI can be read directly from Claude Code and similar tools, no more "
         "copy-pasting keys.",
         "Password generator redesigned, with three modes one tap apart.",
         "Undo a delete right from the toast, within 5 seconds.",
         "Support email in About; on iOS, long-press the icon to generate, search or add.",
     }},
};

// Compares the real table with the hand-written one, entry by entry and in line order, so a
// changed text, a moved line or a wrong platform flag shows up under its version.
TEST(WhatsNewNotice, EveryEntryShowsItsLinuxLines) {
  // Equal sizes together with the lookup below catch a missing entry on either side.
  ASSERT_EQ(linux_lines.size(), settings::whats_new_entries().size());
  for (const auto& entry : settings::whats_new_entries()) {
    SCOPED_TRACE(std::string(entry.version));
    std::vector<std::string> shown;
    // Rebuilds the notation of linux_lines. Lead is tested first because a lead is also a heading
    // and would otherwise get "# " in place of "> ".
    for (const auto& line : entry.lines("en"))
      shown.push_back((line.lead ? "> " : line.heading ? "# " : "") + line.text);
    // Stops before at(), which throws for a missing key and would end the test without a clear
    // message.
    ASSERT_TRUE(linux_lines.contains(std::string(entry.version)));
    EXPECT_EQ(shown, linux_lines.at(std::string(entry.version)));
    // The Chinese lines pair with the English ones.
    EXPECT_EQ(entry.lines("zh").size(), shown.size());
  }
}

// Runs each stored choice through a fresh set of fakes and checks the old key named in the
// message, the recorded flag and that a second call stays silent.
TEST(HotkeyNotice, ShownOnceToAnEarlierUserWithADefaultChoice) {
  struct Case {
    std::optional<std::string> choice;
    std::optional<std::string> message;  // none: no dialog
  };
  const Case cases[] = {
      {"auto", "Ctrl+Alt+\\ has been replaced by Ctrl+Shift+Space, same as 1Password."},
      {std::nullopt, "Ctrl+Alt+\\ has been replaced by Ctrl+Shift+Space, same as 1Password."},
      {"cmd-backslash", "Ctrl+\\ has been replaced by Ctrl+Shift+Space, same as 1Password."},
      {"ctrl-opt-space", "Ctrl+Alt+Space has been replaced by Ctrl+Shift+Space, same as 1Password."},
      {"ctrl-shift-space", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice.value_or("(absent)"));
    Notices run;
    // An earlier seen version is what marks an existing user; without it the dialog stays away, as
    // the next test shows.
    run.prefs.seen = "1.8";
    run.prefs.choice = c.choice;
    run.hotkey("Ctrl+Shift+Space");
    // Checked before the cases part, because the flag is set for the silent choice as well; the
    // question is settled for good either way.
    EXPECT_TRUE(run.prefs.hotkey_shown);
    if (!c.message) {
      EXPECT_TRUE(run.presenter.hotkey_messages.empty());
      continue;
    }
    // An ASSERT because element 0 is read next; going on with an empty list would read out of
    // bounds.
    ASSERT_EQ(run.presenter.hotkey_messages.size(), 1u);
    EXPECT_EQ(run.presenter.hotkey_messages[0], *c.message + "\nYou can pick another key in Settings.");
    run.hotkey("Ctrl+Shift+Space");  // never again
    EXPECT_EQ(run.presenter.hotkey_messages.size(), 1u);
  }
}

// Three ways to get no dialog, each with the flag still set, and then the fallback between the two
// labels. In every silent case just one condition differs from a run that would show the notice.
TEST(HotkeyNotice, NothingWithoutAnEarlierVersionALabelOrDuringOnboarding) {
  Notices fresh;
  // No seen version, so this is a new user who never knew the old key and has nothing to be told.
  fresh.hotkey("Ctrl+Shift+Space");
  EXPECT_TRUE(fresh.prefs.hotkey_shown);
  EXPECT_TRUE(fresh.presenter.hotkey_messages.empty());
  Notices unlabelled;
  unlabelled.prefs.seen = "1.8";
  // Neither label is known, so there is no new key the message could name.
  unlabelled.hotkey(std::nullopt, std::nullopt);
  EXPECT_TRUE(unlabelled.prefs.hotkey_shown);
  EXPECT_TRUE(unlabelled.presenter.hotkey_messages.empty());
  Notices welcome;
  welcome.prefs.seen = "1.8";
  welcome.hotkey("Ctrl+Shift+Space", std::nullopt, true);
  EXPECT_TRUE(welcome.prefs.hotkey_shown);
  EXPECT_TRUE(welcome.presenter.hotkey_messages.empty());
  // The registered key stands in for a missing wanted label.
  Notices registered;
  registered.prefs.seen = "1.8";
  registered.hotkey(std::nullopt, "Ctrl+Alt+O");
  ASSERT_EQ(registered.presenter.hotkey_messages.size(), 1u);
  // rfind with position 0 can match only at the very start, so this is a prefix check that leaves
  // the rest of the sentence and the settings hint open.
  EXPECT_EQ(registered.presenter.hotkey_messages[0].rfind("Ctrl+Alt+\\ has been replaced by Ctrl+Alt+O", 0), 0u);
}

// Covers the second wording and the way to the settings page, then the Chinese text with the
// dialog simply closed.
TEST(HotkeyNotice, SameKeyAsBeforeSaysPressAndOpenSettingsReplacesTheLocation) {
  Notices run(AppLocalizations::en());
  run.prefs.seen = "1.8";
  run.prefs.choice = "ctrl-opt-space";
  run.presenter.open_settings = true;
  // "ctrl-opt-space" stands for Ctrl+Alt+Space, the same key that is wanted now. Saying it was
  // replaced by itself would make no sense, so the message tells the user to press it.
  run.hotkey("Ctrl+Alt+Space");
  ASSERT_EQ(run.presenter.hotkey_messages.size(), 1u);
  EXPECT_EQ(run.presenter.hotkey_messages[0],
            "Press Ctrl+Alt+Space to open the quick panel, same as 1Password.\nYou can pick another key in Settings.");
  // The dialog answered true, so the context's callback gets the settings location, exactly once.
  EXPECT_EQ(run.locations, std::vector<std::string>{"/settings"});
  Notices zh(AppLocalizations::zh());
  zh.prefs.seen = "1.8";
  // No stored choice here, so the old key is Ctrl+Alt+\; open_settings keeps its default of false,
  // which is why no location is recorded at the end.
  zh.hotkey("Ctrl+Shift+Space");
  ASSERT_EQ(zh.presenter.hotkey_messages.size(), 1u);
  EXPECT_EQ(zh.presenter.hotkey_messages[0],
            "原来的 Ctrl+Alt+\\ 已换成 Ctrl+Shift+Space，和 1Password 一样。\n想用别的键，可以在设置里换。");
  EXPECT_TRUE(zh.locations.empty());
}

// With no outdated client the prompt ends early: no dialog, and no refresh, as nothing has
// changed.
TEST(RulesUpdatePrompt, NothingOutdatedAsksNothing) {
  Notices run;
  run.rules();
  EXPECT_TRUE(run.presenter.asked.empty());
  EXPECT_EQ(run.refreshed, 0);
}

// What is remembered is the fingerprint of the declined rules text, not the clients it was offered
// for. The prompt therefore stays away for that text whichever clients are outdated, and returns
// once the text differs.
TEST(RulesUpdatePrompt, DeclinedFingerprintStaysAwayUntilTheRulesChange) {
  Notices run;
  run.setup.outdated = {AiClient::Codex};
  run.presenter.rules_answer = false;
  run.rules();
  ASSERT_EQ(run.presenter.asked.size(), 1u);
  // false selects the English rules, matching the UI language of this run; the fingerprint of the
  // other text would not match.
  const auto fingerprint = core::McpSetupService::rules_fingerprint(settings::ai_rules_text(false));
  EXPECT_EQ(run.prefs.dismissed, fingerprint);
  run.setup.outdated.insert(AiClient::Cursor);  // others outdated meanwhile: still away
  run.rules();
  EXPECT_EQ(run.presenter.asked.size(), 1u);
  run.prefs.dismissed = "0123456789abcdef";   // another rules text was declined
  run.presenter.rules_answer = std::nullopt;  // dismissed outside counts as Later
  // The stored fingerprint no longer equals the current one, so the dialog opens a second time.
  // Closing it without an answer stores the current fingerprint, just as declining did.
  run.rules();
  EXPECT_EQ(run.presenter.asked.size(), 2u);
  EXPECT_EQ(run.prefs.dismissed, fingerprint);
  // Neither declining nor closing the dialog may touch a client's setup.
  EXPECT_TRUE(run.setup.connected.empty());
}

// One client of three fails, which must neither stop the others nor count as a refusal.
TEST(RulesUpdatePrompt, UpdateAllNamesTheFailedClientAndAsksAgain) {
  Notices run;
  run.setup.outdated = {AiClient::ClaudeCode, AiClient::Qoder, AiClient::Cursor};
  run.setup.failing = {AiClient::Qoder};
  run.presenter.rules_answer = true;
  run.rules();
  // Three attempts although the second fails: the loop carries on to Cursor after Qoder.
  ASSERT_EQ(run.setup.connected.size(), 3u);
  EXPECT_EQ(run.setup.connected[0].client, AiClient::ClaudeCode);
  EXPECT_EQ(run.setup.connected[1].client, AiClient::Qoder);
  EXPECT_EQ(run.setup.connected[2].client, AiClient::Cursor);
  EXPECT_EQ(run.setup.connected[0].rules, settings::ai_rules_text(false));
  EXPECT_FALSE(run.setup.connected[0].zh);
  // One refresh for the whole batch, even with a failure in it, since the other two clients did
  // change.
  EXPECT_EQ(run.refreshed, 1);
  EXPECT_EQ(run.toasts.errors, std::vector<std::string>{"Couldn't update Qoder - try again from AI Assistants"});
  // Nothing is stored after an accepted prompt. A fingerprint written here would silence the next
  // prompt and leave the failed client on its old rules.
  EXPECT_FALSE(run.prefs.dismissed);
  run.rules();  // the next unlock lists only the failed one
  ASSERT_EQ(run.presenter.asked.size(), 2u);
  // connect() took ClaudeCode and Cursor off the outdated set, so only Qoder is left to list.
  EXPECT_EQ(run.presenter.asked[1], std::vector<AiClient>{AiClient::Qoder});
}

// Checks that the UI language reaches both the toast and the rules that get written, and how the
// toast differs between full success and full failure.
TEST(RulesUpdatePrompt, SuccessCountsTheClientsInTheUiLanguage) {
  Notices run(AppLocalizations::zh());
  run.setup.outdated = {AiClient::Codex, AiClient::Vscode};
  run.presenter.rules_answer = true;
  run.rules();
  EXPECT_EQ(run.toasts.shown, std::vector<std::string>{"已更新 2 个 AI 工具的规则"});
  // The Chinese UI passes the Chinese rules text together with zh set to true; the two have to
  // agree.
  EXPECT_EQ(run.setup.connected[0].rules, settings::ai_rules_text(true));
  EXPECT_TRUE(run.setup.connected[0].zh);
  Notices en;
  en.setup.outdated = {AiClient::Codex, AiClient::Vscode};
  // Every client fails, so a single error toast names them both.
  en.setup.failing = {AiClient::Codex, AiClient::Vscode};
  en.presenter.rules_answer = true;
  en.rules();
  EXPECT_EQ(en.toasts.errors,
            std::vector<std::string>{"Couldn't update Codex、VS Code - try again from AI Assistants"});
  Notices ok;
  ok.setup.outdated = {AiClient::Codex};
  ok.presenter.rules_answer = true;
  ok.rules();
  EXPECT_EQ(ok.toasts.shown, std::vector<std::string>{"Updated the rules in 1 AI tools"});
}

}  // namespace post_update_notices_test
