// The typed preferences over the store: every key absent, stored and of
// the wrong type; the enumerations and hotkey codes; the language rule;
// the master-password check-in boundary; the setters that remove; and the
// auto-persist binding.
#include "app_core/services/preferences_service.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "base/tests/temp_dir.hpp"

namespace app_core::services {
namespace preferences_service_test {

using namespace std::chrono_literals;

// The shown overloads turn each getter's result into text, so one table can hold keys of different
// types. A char pointer would land in this overload and print "true", because pointer to bool is
// preferred over building a std::string.
std::string shown(bool value) { return value ? "true" : "false"; }
std::string shown(std::int64_t value) { return fmt::format("{}", value); }
// The zoom row relies on this format: 1.0 prints as "1" and 1.25 as "1.25".
std::string shown(double value) { return fmt::format("{}", value); }
std::string shown(const std::string& value) { return value; }
// An empty optional prints as "null", which keeps it apart from an empty string, printed as
// nothing.
std::string shown(const std::optional<std::string>& value) { return value ? *value : "null"; }
std::string shown(const std::optional<bool>& value) { return value ? shown(*value) : "null"; }
// Prints milliseconds since the epoch, the unit in which the key is stored. The cast picks the
// 64-bit overload by exact type.
std::string shown(const std::optional<base::WallTime>& value) {
  if (!value) return "null";
  return shown(static_cast<std::int64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(value->time_since_epoch()).count()));
}

// The store and service are made by the first call of service(), so a test must call it before
// store() or settle(). The members are destroyed in reverse order: the service first, then this
// reference to the store, then the folder.
class Preferences : public ::testing::Test {
 protected:
  void SetUp() override { testing::ensure_application(); }

  // The language list counts only on the call that creates the service; later calls return the
  // same object and ignore their argument.
  PreferencesService& service(std::vector<std::string> languages = {}) {
    if (!service_) {
      store_ = PreferencesStore::open(folder_ / "orbalen" / "preferences.json");
      service_.emplace(store_, [languages] { return languages; });
    }
    return *service_;
  }
  PreferencesStore& store() { return *store_; }
  // Waits until pending writes are done and fails the test if the flush reports an error. Tests
  // that drop the results of their setters end with it.
  void settle() { ASSERT_TRUE(testing::wait_for(store_->flush()).value().has_value()); }

  base::testing::TempDir folder_{"orbalen-prefs"};
  std::shared_ptr<PreferencesStore> store_;
  std::optional<PreferencesService> service_;
};

// One row per preference key: what its getter shows when the key is absent, after the stored value
// is set, and after a value of another type is set. The last must show the absent text again.
struct KeyCase {
  std::string_view key;
  std::function<std::string(PreferencesService&)> read;
  std::string absent;
  PrefValue stored;
  std::string stored_reads;
  PrefValue wrong_type;
};

PrefValue text(const char* value) { return PrefValue{std::string(value)}; }
PrefValue number(std::int64_t value) { return PrefValue{value}; }
PrefValue flag(bool value) { return PrefValue{value}; }

// Wraps a getter in a lambda so that the overload of shown is chosen by the getter's own return
// type.
#define ORBALEN_READ(getter) [](PreferencesService& p) { return shown(p.getter()); }

// The wrong value is the text "true", so a getter that parsed text as a flag would be caught.
KeyCase bool_key(std::string_view key, std::function<std::string(PreferencesService&)> read) {
  return {key, std::move(read), "false", flag(true), "true", text("true")};
}
// The stored number does not fit in 32 bits, so a getter that narrowed it would show something
// else. The text "12" checks that digits in a string are not parsed.
KeyCase int_key(std::string_view key, std::function<std::string(PreferencesService&)> read, std::string absent) {
  return {key, std::move(read), std::move(absent), number(1'700'000'000'123), "1700000000123", text("12")};
}
KeyCase text_key(std::string_view key, std::function<std::string(PreferencesService&)> read, std::string absent) {
  return {key, std::move(read), std::move(absent), text("v9"), "v9", number(9)};
}

// A new preference key needs a row here, or the comparison with preference_keys fails. Rows
// written out in full belong to getters that return enumerations, have a default or range of their
// own, or show two getters at once.
std::vector<KeyCase> key_cases() {
  return {
      text_key("pref.active_vault_id", ORBALEN_READ(active_vault_id), "default"),
      bool_key("pref.intro_seen", ORBALEN_READ(intro_seen)),
      int_key("pref.unlock_count", ORBALEN_READ(unlock_count), "0"),
      int_key("pref.master_unlock_count", ORBALEN_READ(master_unlock_count), "0"),
      {"pref.locale", [](PreferencesService& p) { return std::string(p.locale() == AppLocale::En ? "en" : "zh"); },
       "en", text("zh"), "zh", number(1)},
      {"pref.theme_mode", [](PreferencesService& p) { return std::string(name_of(p.theme_mode())); }, "system",
       text("dark"), "dark", flag(true)},
      {"pref.auto_lock_timeout", [](PreferencesService& p) { return std::string(name_of(p.auto_lock_timeout())); },
       "fiveMinutes", text("oneHour"), "oneHour", number(5)},
      {"pref.clipboard_clear_seconds", ORBALEN_READ(clipboard_clear_seconds), "30", number(45), "45", text("45")},
      {"pref.master_password_interval",
       [](PreferencesService& p) { return std::string(name_of(p.master_password_interval())); }, "never", text("month"),
       "month", number(2)},
      int_key("pref.last_master_password_at", ORBALEN_READ(last_master_password_at), "null"),
      bool_key("pref.master_password_changed_elsewhere", ORBALEN_READ(master_password_changed_elsewhere)),
      {"pref.hotkey_choice",
       [](PreferencesService& p) {
         // Shows the parsed choice and the raw stored text together. With nothing stored the
         // choice is still "auto" while the raw text is "null", so the two getters cannot be mixed
         // up unnoticed.
         return std::string(hotkey_code(p.hotkey_choice())) + "/" + shown(p.hotkey_choice_raw());
       },
       "auto/null", text("ctrl-opt-cmd-o"), "ctrl-opt-cmd-o/ctrl-opt-cmd-o", flag(true)},
      bool_key("pref.hotkey_change_notice_shown", ORBALEN_READ(hotkey_change_notice_shown)),
      text_key("pref.hotkey_notice_shown_for", ORBALEN_READ(hotkey_notice_shown_for), "null"),
      bool_key("pref.hibp_enabled", ORBALEN_READ(hibp_enabled)),
      bool_key("pref.hibp_explainer_shown", ORBALEN_READ(hibp_explainer_shown)),
      bool_key("pref.ai_entry_seen", ORBALEN_READ(ai_entry_seen)),
      bool_key("pref.ai_intro_dismissed", ORBALEN_READ(ai_intro_dismissed)),
      bool_key("pref.ai_hint_dismissed", ORBALEN_READ(ai_hint_dismissed)),
      bool_key("pref.get_started_dismissed", ORBALEN_READ(get_started_dismissed)),
      bool_key("pref.tour_home_seen", ORBALEN_READ(tour_home_seen)),
      bool_key("pref.tour_ai_seen", ORBALEN_READ(tour_ai_seen)),
      bool_key("pref.notify_nudge_dismissed", ORBALEN_READ(notify_nudge_dismissed)),
      int_key("pref.biometric_nudge_at", ORBALEN_READ(biometric_nudge_at), "0"),
      bool_key("pref.biometric_nudge_never", ORBALEN_READ(biometric_nudge_never)),
      text_key("pref.enjoy_asked_major", ORBALEN_READ(enjoy_asked_major), "null"),
      int_key("pref.enjoy_asked_at", ORBALEN_READ(enjoy_asked_at), "0"),
      bool_key("pref.enjoy_never", ORBALEN_READ(enjoy_never)),
      int_key("pref.first_launch_at", ORBALEN_READ(first_launch_at), "0"),
      text_key("pref.whats_new_seen_version", ORBALEN_READ(whats_new_seen_version), "null"),
      text_key("pref.ai_rules_prompt_dismissed", ORBALEN_READ(ai_rules_prompt_dismissed), "null"),
      text_key("pref.skipped_update_version", ORBALEN_READ(skipped_update_version), ""),
      text_key("pref.app_config_json", ORBALEN_READ(app_config_json), "null"),
      int_key("pref.app_config_fetched_at", ORBALEN_READ(app_config_fetched_at), "0"),
      text_key("pref.announcement_dismissed_id", ORBALEN_READ(announcement_dismissed_id), "null"),
      {"pref.crash_reports_enabled",
       [](PreferencesService& p) { return shown(p.crash_reports_choice()) + "/" + shown(p.crash_reports_enabled()); },
       "null/false", flag(true), "true/true", text("yes")},
      text_key("pref.crash_queue", ORBALEN_READ(crash_queue), "null"),
      bool_key("pref.lan_share_on", ORBALEN_READ(lan_share_on)),
      {"pref.remote_grant_minutes", ORBALEN_READ(remote_grant_minutes), "10", number(20), "20", text("20")},
      {"pref.ui_zoom", ORBALEN_READ(ui_zoom), "1", PrefValue{1.25}, "1.25", text("big")},
      bool_key("pref.launch_at_login_defaulted", ORBALEN_READ(launch_at_login_defaulted)),
  };
}

#undef ORBALEN_READ

// Takes each key through absent, stored and wrong type on one shared service. Values are changed
// in the store behind the service's back, so a getter that remembered an earlier answer would
// fail.
TEST_F(Preferences, EveryKeyReadsItsDefaultWhenAbsentOrOfAnotherTypeAndItsValueWhenStored) {
  auto& prefs = service();
  const auto cases = key_cases();
  std::set<std::string_view> covered;
  // Each row removes its key at the end, and the locale row depends on that: a leftover intro_seen
  // or unlock_count marks an older install and would turn the expected "en" into "zh".
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.key));
    covered.insert(row.key);
    EXPECT_EQ(row.read(prefs), row.absent);
    (void)store().remove(row.key);  // the language rule's first read stores a value
    (void)store().set(row.key, row.stored);
    EXPECT_EQ(row.read(prefs), row.stored_reads);
    (void)store().set(row.key, row.wrong_type);
    EXPECT_EQ(row.read(prefs), row.absent);
    (void)store().remove(row.key);
  }
  // Comparing the sets finds both a key without a row and a row whose key is not listed. The fixed
  // count also makes a change to the key list itself show up here.
  EXPECT_EQ(covered, std::set<std::string_view>(preference_keys.begin(), preference_keys.end()));
  EXPECT_EQ(covered.size(), 41u);
  settle();
}

TEST_F(Preferences, StoredEnumerationsParseByNameAndHotkeysByCode) {
  // A name that is not known falls back to the default rather than failing, and "tenMinutes" is
  // not one of the timeouts.
  EXPECT_EQ(parse_auto_lock_timeout("tenMinutes"), AutoLockTimeout::FiveMinutes);
  EXPECT_EQ(parse_auto_lock_timeout("immediate"), AutoLockTimeout::Immediate);
  EXPECT_EQ(parse_master_password_interval(""), MasterPasswordInterval::Never);
  EXPECT_EQ(parse_master_password_interval("twoWeeks"), MasterPasswordInterval::TwoWeeks);
  // Names are matched by exact case: "Dark" is unknown and gives System.
  EXPECT_EQ(parse_theme_mode("Dark"), ThemeMode::System);
  // The plain code, an empty one, an unknown one and none at all must each give Auto.
  for (std::optional<std::string_view> code :
       {std::optional<std::string_view>("auto"), std::optional<std::string_view>(""),
        std::optional<std::string_view>("cmd-opt-x"), std::optional<std::string_view>()})
    EXPECT_EQ(hotkey_from_code(code), HotkeyChoice::Auto);
  // Each choice offered on Linux must survive being stored as a code and read back.
  for (auto choice : hotkey_options_for(HostPlatform::Linux)) EXPECT_EQ(hotkey_from_code(hotkey_code(choice)), choice);

  auto& prefs = service();
  ASSERT_TRUE(testing::wait_for(prefs.set_hotkey_choice(HotkeyChoice::CtrlOptCmdBackslash)).value().has_value());
  EXPECT_EQ(store().get_string("pref.hotkey_choice"), "ctrl-opt-cmd-bsl");
  EXPECT_EQ(hotkey_glyph(HotkeyChoice::CtrlOptCmdBackslash), "Ctrl+Alt+Shift+\\");
  // These two choices are different values but look the same to the user. The Windows list checked
  // below leaves OptCmdBackslash out.
  EXPECT_EQ(hotkey_glyph(HotkeyChoice::OptCmdBackslash), hotkey_glyph(HotkeyChoice::CtrlOptBackslash));

  const auto windows = hotkey_options_for(HostPlatform::Windows);
  ASSERT_EQ(windows.size(), 7u);
  EXPECT_EQ(windows.front(), HotkeyChoice::Auto);
  EXPECT_EQ(std::count(windows.begin(), windows.end(), HotkeyChoice::OptCmdBackslash), 0);
  EXPECT_EQ(hotkey_options_for(HostPlatform::MacOs).size(), 8u);
  // Without a platform argument the list on this host equals the Windows one, order included.
  EXPECT_EQ(hotkey_options(), windows);
}

// One start-up situation for the language rule. An empty stored_locale or older_key means that key
// is absent, and stored_after is what the store must hold once the language has been read.
struct LanguageCase {
  const char* name;
  std::optional<PrefValue> stored_locale;
  std::optional<std::pair<const char*, PrefValue>> older_key;
  std::vector<std::string> system;
  AppLocale expected;
  std::optional<std::string> stored_after;
};

// A stored value wins, and only the exact text "en" means English. Next, the mere presence of an
// older key means Chinese, even when it holds false or 0. Last comes the system list, where the
// first entry decides in these rows and an empty list gives English.
TEST_F(Preferences, TheLanguageFollowsTheStoredValueThenAnOlderInstallThenTheSystem) {
  const std::vector<LanguageCase> cases = {
      {"upper-case EN reads as Chinese", text("EN"), {}, {"en-US"}, AppLocale::Zh, "EN"},
      {"another language reads as Chinese", text("fr"), {}, {"en-US"}, AppLocale::Zh, "fr"},
      {"stored en", text("en"), {}, {"zh-CN"}, AppLocale::En, "en"},
      {"intro seen stored as false", {}, std::pair{"pref.intro_seen", flag(false)}, {"en-US"}, AppLocale::Zh, "zh"},
      {"an unlock count", {}, std::pair{"pref.unlock_count", number(0)}, {"en-US"}, AppLocale::Zh, "zh"},
      {"Traditional Chinese for Taiwan", {}, {}, {"zh-TW", "en-US"}, AppLocale::Zh, "zh"},
      {"English for the United Kingdom", {}, {}, {"en-GB", "zh-CN"}, AppLocale::En, "en"},
      {"no system languages", {}, {}, {}, AppLocale::En, "en"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // A new folder for each row, because reading the language stores the answer and the next row
    // would find it.
    base::testing::TempDir folder("orbalen-lang");
    auto store = PreferencesStore::open(folder / "preferences.json");
    if (row.stored_locale) (void)store->set("pref.locale", *row.stored_locale);
    if (row.older_key) (void)store->set(row.older_key->first, row.older_key->second);
    PreferencesService prefs(store, [&row] { return row.system; });
    EXPECT_EQ(prefs.locale(), row.expected);
    // Must follow the read above, which does the storing. A chosen language is written as "zh" or
    // "en", while a value already stored stays as it was: "EN" reads as Chinese but is still "EN"
    // afterwards.
    EXPECT_EQ(store->get_string("pref.locale"), row.stored_after);
    ASSERT_TRUE(testing::wait_for(store->flush()).value().has_value());
  }
}

TEST_F(Preferences, TheMasterPasswordIsDueFromTheIntervalsLastDayOn) {
  const base::WallTime last{std::chrono::milliseconds(1'700'000'000'000)};
  const auto day = std::chrono::hours(24);
  // The boundary belongs to the due side. A week is 604,800,000 ms, so with last at
  // 1,700,000,000,000 the password is due from 1,700,604,800,000 and not one millisecond earlier.
  EXPECT_TRUE(master_password_due(MasterPasswordInterval::Week, last, last + 7 * day));
  EXPECT_FALSE(master_password_due(MasterPasswordInterval::Week, last, last + 7 * day - 1ms));
  EXPECT_TRUE(master_password_due(MasterPasswordInterval::TwoWeeks, last, last + 14 * day));
  EXPECT_FALSE(master_password_due(MasterPasswordInterval::Month, last, last + 30 * day - 1ms));
  // A month is a fixed 30 days, not a calendar month.
  EXPECT_TRUE(master_password_due(MasterPasswordInterval::Month, last, last + 30 * day));
  EXPECT_FALSE(master_password_due(MasterPasswordInterval::Never, last, last + 3650 * day));
}

// The numbers go straight into the store, past any setter, so it is the getter that must bring
// them into range: 0 reads as 1 and 45 as 30. An absent key reads as 10.
TEST_F(Preferences, GrantMinutesStayWithinOneToThirty) {
  auto& prefs = service();
  EXPECT_EQ(prefs.remote_grant_minutes(), 10);
  (void)store().set("pref.remote_grant_minutes", number(0));
  EXPECT_EQ(prefs.remote_grant_minutes(), 1);
  (void)store().set("pref.remote_grant_minutes", number(45));
  EXPECT_EQ(prefs.remote_grant_minutes(), 30);
  settle();
}

TEST_F(Preferences, SettersThatClearRemoveTheirKeyRatherThanStoreFalseOrEmpty) {
  auto& prefs = service();
  (void)prefs.set_master_password_changed_elsewhere(true);
  // The value must be readable right after the call, without waiting for the result the setter
  // returned.
  EXPECT_EQ(store().get_bool("pref.master_password_changed_elsewhere"), true);
  (void)prefs.set_master_password_changed_elsewhere(false);
  EXPECT_FALSE(store().contains("pref.master_password_changed_elsewhere"));

  (void)prefs.set_crash_queue("[1]");
  (void)prefs.set_crash_queue("");
  EXPECT_FALSE(store().contains("pref.crash_queue"));
  (void)prefs.set_crash_queue("[2]");
  (void)prefs.set_crash_reports_enabled(true);
  // Turning the reports on leaves a queue that is already stored alone.
  EXPECT_EQ(prefs.crash_queue(), "[2]");
  // Turning them off drops the queue as well. The choice itself is kept as false rather than
  // removed, since an absent choice reads as null, meaning none was made.
  ASSERT_TRUE(testing::wait_for(prefs.set_crash_reports_enabled(false)).value().has_value());
  EXPECT_FALSE(store().contains("pref.crash_queue"));
  EXPECT_EQ(prefs.crash_reports_choice(), false);
}

TEST_F(Preferences, CountersTimesAndTheFirstLaunchAreKeptAsTheirSettersSay) {
  auto& prefs = service();
  (void)prefs.bump_unlock_count();
  (void)prefs.bump_unlock_count();
  EXPECT_EQ(prefs.unlock_count(), 2);
  (void)prefs.note_first_launch(1000);
  (void)prefs.note_first_launch(2000);
  // Only the first call counts; the later 2000 must not replace 1000.
  EXPECT_EQ(prefs.first_launch_at(), 1000);
  (void)prefs.set_enjoy_asked("1.4", 5000);
  // One setter call fills two keys, the version and the time.
  EXPECT_EQ(prefs.enjoy_asked_major(), "1.4");
  EXPECT_EQ(prefs.enjoy_asked_at(), 5000);
  // Microseconds are cut to whole milliseconds.
  (void)prefs.set_last_master_password_at(base::WallTime(std::chrono::microseconds(1'700'000'000'123'999)));
  // Rounding would give 124 at the end, as 999 microseconds are left over; cutting gives 123.
  EXPECT_EQ(store().get_int("pref.last_master_password_at"), 1'700'000'000'123);
  EXPECT_EQ(prefs.last_master_password_at(), base::WallTime(std::chrono::milliseconds(1'700'000'000'123)));
  settle();
}

// The binding writes changes only. Values set before it, such as Dark here, count as the starting
// point and reach the store only if they change later.
TEST_F(Preferences, AutoPersistWritesEachLaterChangeButNotTheValuesPresentWhenBound) {
  auto prefs = std::make_shared<PreferencesService>(PreferencesStore::open(folder_ / "preferences.json"),
                                                    [] { return std::vector<std::string>{}; });
  state::Scope scope;
  scope.set(locale_provider, AppLocale::Zh);
  scope.set(theme_mode_provider, ThemeMode::Dark);
  // Must come after the two sets above, or they would be written as changes. The returned handle
  // keeps the binding alive, and being declared after the scope it is destroyed before it.
  auto bound = bind_auto_persist(scope, prefs);
  // Asks the store rather than the getters, because reading the locale through the service would
  // itself store a value.
  for (auto key :
       {"pref.theme_mode", "pref.auto_lock_timeout", "pref.clipboard_clear_seconds", "pref.locale", "pref.hibp_enabled",
        "pref.hibp_explainer_shown", "pref.hotkey_choice", "pref.master_password_interval"})
    EXPECT_FALSE(prefs->store().contains(key)) << key;

  scope.set(locale_provider, AppLocale::En);
  scope.set(clipboard_clear_seconds_provider, std::int64_t{15});
  scope.set(hotkey_choice_provider, HotkeyChoice::OptShiftSpace);
  scope.set(master_password_interval_provider, MasterPasswordInterval::Week);
  EXPECT_EQ(prefs->store().get_string("pref.locale"), "en");
  EXPECT_EQ(prefs->store().get_int("pref.clipboard_clear_seconds"), 15);
  EXPECT_EQ(prefs->store().get_string("pref.hotkey_choice"), "opt-shift-space");
  EXPECT_EQ(prefs->store().get_string("pref.master_password_interval"), "week");
  // Other providers changed, but the theme did not, so its key must still be absent: a change
  // writes its own key and not the whole set.
  EXPECT_FALSE(prefs->store().contains("pref.theme_mode"));

  // Clearing the handle ends the binding. The switch from Dark to Light that follows is a real
  // change and must still leave the store untouched.
  bound.clear();
  scope.set(theme_mode_provider, ThemeMode::Light);
  EXPECT_FALSE(prefs->store().contains("pref.theme_mode"));
  ASSERT_TRUE(testing::wait_for(prefs->store().flush()).value().has_value());
}

// The providers' own defaults differ from what the service reads from an empty store: 90 seconds
// against 30, and Chinese against English when no system language is given. Code that reads a
// provider before it is seeded therefore gets other values than the preferences would give.
TEST_F(Preferences, AnUnseededClipboardSecondsProviderHoldsNinety) {
  state::Scope scope;
  EXPECT_EQ(scope.read(clipboard_clear_seconds_provider), 90);
  EXPECT_EQ(scope.read(locale_provider), AppLocale::Zh);
  EXPECT_EQ(scope.read(auto_lock_timeout_provider), AutoLockTimeout::FiveMinutes);
}

}  // namespace preferences_service_test
}  // namespace app_core::services
