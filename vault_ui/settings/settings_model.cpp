/*
 * Turns a snapshot of settings values into the rows, labels and picker options of the settings
 * pages, as plain data with no widgets. settings_groups is the way in for the list: it runs four
 * group builders, which make their rows through the small row helpers and take changing texts from
 * the label functions further down. The picker builders reuse those label functions, so a row and
 * its picker name the same choice alike, apart from the zero clipboard delay. No function keeps
 * state between calls, so a changed input shows up only when the caller builds the rows or texts
 * again.
 */
#include "vault_ui/settings/settings_model.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "app_core/services/sync_health.hpp"
#include "vault_ui/l10n/labels.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;
using design_system::ZelviIcons;

namespace {

// The row is filled by position, and SettingsRow takes the subtitle before the value while this
// helper takes the value first. Both can be built from a string, so swapping them would still
// compile and show the texts in each other's place. The same goes for the two flags at the end.
SettingsRow value_row(RowId id, ZelviIcons icon, std::string title, std::string value,
                      std::optional<std::string> sub = std::nullopt, bool highlight = false) {
  return SettingsRow{id, icon, std::move(title), std::move(sub), std::move(value), std::nullopt, true, highlight};
}

// Leaves both the value and the switch state empty, so subtitle_under_row is false for such a row
// even when it has a subtitle.
SettingsRow chevron_row(RowId id, ZelviIcons icon, std::string title, std::optional<std::string> sub = std::nullopt) {
  return SettingsRow{id, icon, std::move(title), std::move(sub), std::nullopt, std::nullopt, true, false};
}

// The switch state is an optional that is always set here: an off switch holds false, which is
// different from the empty optional of a row that has no switch.
SettingsRow toggle_row(RowId id, ZelviIcons icon, std::string title, bool on,
                       std::optional<std::string> sub = std::nullopt) {
  return SettingsRow{id, icon, std::move(title), std::move(sub), std::nullopt, on, false, false};
}

// A row with neither value nor switch that does something in place, so the flag that value and
// chevron rows set stays false. The icon is fixed to the trash can and, unlike in the other
// helpers, a subtitle is required.
SettingsRow action_row(RowId id, std::string title, std::string sub) {
  return SettingsRow{id, ZelviIcons::trash, std::move(title), std::move(sub), std::nullopt, std::nullopt, false, false};
}

// Like the other group builders, it dereferences in.texts without a check, so the caller must set
// that pointer before asking for rows.
SettingsGroup device_group(const SettingsInputs& in) {
  const auto& t = *in.texts;
  SettingsGroup group{std::string(t.settings_group_this_device()), {}};
  group.rows.push_back(
      chevron_row(RowId::change_master_password, ZelviIcons::lock, std::string(t.settings_change_master_password())));
  // A capability that is not known yet counts as off here, while biometric_row_title treats it as
  // available. Until it arrives, the row therefore shows the normal title with the switch off.
  const bool enabled = in.capability && in.capability->enabled;
  group.rows.push_back(toggle_row(RowId::biometric, ZelviIcons::biometric,
                                  biometric_row_title(t, in.method, in.capability), enabled,
                                  biometric_row_sub(t, in.method)));
  group.rows.push_back(value_row(RowId::master_check_in, ZelviIcons::password,
                                 std::string(t.settings_master_password_check_in()),
                                 std::string(l10n::master_password_interval_label(t, in.interval)),
                                 std::string(t.settings_master_password_check_in_sub())));
  group.rows.push_back(value_row(RowId::auto_lock, ZelviIcons::expire, std::string(t.settings_auto_lock()),
                                 std::string(l10n::auto_lock_timeout_label(t, in.auto_lock))));
  group.rows.push_back(chevron_row(RowId::lock_now, ZelviIcons::lock, std::string(t.settings_lock_now()),
                                   std::string(t.settings_lock_now_sub())));
  return group;
}

SettingsGroup sync_group(const SettingsInputs& in) {
  const auto& t = *in.texts;
  SettingsGroup group{std::string(t.settings_group_sync_devices()), {}};
  // The subtitle comes ready-made in the inputs, because a text such as the one sync_row_sub
  // builds needs the sync status and the current time, which this builder is not given.
  group.rows.push_back(
      chevron_row(RowId::sync, ZelviIcons::cloud, std::string(t.settings_sync_settings()), in.sync_sub));
  group.rows.push_back(
      chevron_row(RowId::import_export, ZelviIcons::import_icon, std::string(t.settings_import_export())));
  // The trash texts send people to "Settings → Trash": the narrow layout,
  // which has no sidebar, reaches trash and archive from here.
  if (in.narrow) {
    group.rows.push_back(chevron_row(RowId::trash, ZelviIcons::trash, std::string(t.settings_trash())));
    group.rows.push_back(chevron_row(RowId::archived, ZelviIcons::folder, std::string(t.settings_archived())));
  }
  group.rows.push_back(chevron_row(RowId::shared_vaults, ZelviIcons::people, std::string(t.settings_shared_vaults()),
                                   std::string(t.settings_shared_vaults_sub())));
  return group;
}

SettingsGroup security_group(const SettingsInputs& in) {
  const auto& t = *in.texts;
  SettingsGroup group{std::string(t.settings_group_security()), {}};
  group.rows.push_back(value_row(RowId::auto_clear, ZelviIcons::copy, std::string(t.settings_auto_clear_clipboard()),
                                 clipboard_value(t, in.clipboard_seconds)));
  // The row exists only while the inputs report sensitive clipboard content, so the number of rows
  // in this group changes. Find rows by their RowId, not by their position.
  if (in.sensitive_clipboard)
    group.rows.push_back(action_row(RowId::clear_clipboard, std::string(t.settings_clear_clipboard_now()),
                                    std::string(t.settings_clear_clipboard_now_sub())));
  group.rows.push_back(chevron_row(RowId::cli, ZelviIcons::text, std::string(t.settings_cli_tool()),
                                   std::string(t.settings_cli_tool_sub())));
  group.rows.push_back(chevron_row(RowId::ai, ZelviIcons::ai, std::string(t.settings_ai_assistants()),
                                   std::string(t.settings_ai_assistants_sub())));
  group.rows.push_back(chevron_row(RowId::browser_extensions, ZelviIcons::browser,
                                   std::string(t.settings_browser_extensions()),
                                   std::string(t.settings_browser_extensions_sub())));
  // Tests whether the optional is set, not what it holds. An empty optional leaves the row out,
  // while a set false still shows the row with its switch off.
  if (in.launch_at_login)
    group.rows.push_back(toggle_row(RowId::launch_at_login, ZelviIcons::external,
                                    std::string(t.settings_launch_at_login()), *in.launch_at_login));
  // The value names the chosen option and the subtitle tells what came of it, so a choice whose
  // shortcut could not be registered still shows as chosen, with the reason below it.
  group.rows.push_back(value_row(RowId::hotkey, ZelviIcons::search, std::string(t.settings_quick_panel_shortcut()),
                                 l10n::hotkey_choice_glyph(t, in.hotkey),
                                 hotkey_effective_sub(t, in.hotkey, in.hotkey_labels)));
  group.rows.push_back(chevron_row(RowId::shortcuts, ZelviIcons::text, std::string(t.settings_keyboard_shortcuts()),
                                   std::string(t.settings_keyboard_shortcuts_sub())));
  return group;
}

SettingsGroup appearance_group(const SettingsInputs& in) {
  const auto& t = *in.texts;
  SettingsGroup group{std::string(t.settings_group_appearance()), {}};
  group.rows.push_back(
      value_row(RowId::theme, ZelviIcons::moon, std::string(t.settings_theme()), theme_label(t, in.theme)));
  group.rows.push_back(value_row(RowId::language, ZelviIcons::language, std::string(t.settings_language()),
                                 std::string(locale_label(in.locale))));
  // The highlight and the value both depend on whether pending_update is set, so the row stands
  // out exactly when it announces a new version instead of showing the running one.
  group.rows.push_back(value_row(RowId::about, ZelviIcons::info, std::string(t.settings_about()),
                                 about_value(t, in.pending_update, in.version), std::nullopt,
                                 in.pending_update.has_value()));
  group.rows.push_back(chevron_row(RowId::feedback, ZelviIcons::mail, std::string(t.settings_send_feedback()),
                                   std::string(t.settings_send_feedback_sub())));
  // The subtitle appears only when there is no report service. The switch keeps showing the stored
  // choice either way, so a missing service does not look like a refusal.
  std::optional<std::string> reports_sub;
  if (!in.report_service) reports_sub = std::string(t.settings_crash_reports_no_service());
  group.rows.push_back(toggle_row(RowId::error_reports, ZelviIcons::shield, std::string(t.settings_crash_reports()),
                                  in.crash_reports, std::move(reports_sub)));
  // Only the narrow layout gets the tour row here, so the wide list has one row fewer in this
  // group.
  if (in.narrow)
    group.rows.push_back(chevron_row(RowId::tour, ZelviIcons::refresh, std::string(t.settings_replay_tour()),
                                     std::string(t.settings_replay_tour_sub())));
  group.rows.push_back(chevron_row(RowId::recommend, ZelviIcons::reward, std::string(t.settings_recommend()),
                                   std::string(t.settings_recommend_sub())));
  return group;
}

}  // namespace

// Joins the parts with bare commas, the value before the subtitle, and skips what is empty: title
// "Theme" with value "Dark" and no subtitle gives "Theme,Dark". The switch state is not part of
// the text.
std::string row_accessible_label(const SettingsRow& row) {
  std::string label = row.title;
  if (row.value) label += "," + *row.value;
  if (row.sub) label += "," + *row.sub;
  return label;
}

// True only when a narrow row has both texts to place. A row with just a subtitle or just a value
// gives false, and so does every row in the wide layout.
bool subtitle_under_row(const SettingsRow& row, bool narrow) noexcept {
  return narrow && row.sub.has_value() && row.value.has_value();
}

// The order in the braces is the order of the groups in the result.
std::vector<SettingsGroup> settings_groups(const SettingsInputs& in) {
  return {device_group(in), sync_group(in), security_group(in), appearance_group(in)};
}

// Hands bio_text a function that returns its argument unchanged, which yields the bare name
// instead of a sentence built around it. with_biometric_name needs that bare name to find it again
// inside a finished message.
std::string biometric_name(const app_core::l10n::AppLocalizations& texts, auth::BiometricMethod method) {
  return auth::bio_text(texts, method, [](std::string name) { return name; });
}

// Expects a message into which the name has already been inserted. One Latin letter in the name is
// enough to return the message untouched. The letters are tested as unsigned char because
// std::isalpha is undefined for negative values, which the bytes of a UTF-8 name can be where char
// is signed.
std::string with_biometric_name(std::string message, const std::string& name) {
  // A name without Latin letters (the Chinese "fingerprint") stands without the spaces around it.
  if (std::any_of(name.begin(), name.end(), [](unsigned char c) { return std::isalpha(c) != 0; })) return message;
  // The first pass removes spaces before the name, the second those after it: "用 指纹 解锁" becomes
  // "用指纹 解锁" and then "用指纹解锁". Each search starts again from the beginning, so two spaces in a row
  // both go, one per round. Every replacement shortens the message by one byte, which is why the
  // loop ends.
  for (const std::string& spaced : {" " + name, name + " "})
    for (auto at = message.find(spaced); at != std::string::npos; at = message.find(spaced))
      message.replace(at, spaced.size(), name);
  return message;
}

// Only a capability that is known and not available gives the "unavailable" title. An empty one
// gets the normal title, so the row does not claim a missing feature while the answer is still
// pending.
std::string biometric_row_title(const app_core::l10n::AppLocalizations& texts, auth::BiometricMethod method,
                                const std::optional<core::BiometricCapability>& capability) {
  const auto name = biometric_name(texts, method);
  if (capability && !capability->available)
    return with_biometric_name(texts.settings_biometric_unlock_unavailable(name), name);
  return with_biometric_name(texts.settings_biometric_unlock(name), name);
}

// SystemAuthentication has its own text, and every other method gets the fingerprint text,
// including one added to the enum later.
std::string biometric_row_sub(const app_core::l10n::AppLocalizations& texts, auth::BiometricMethod method) {
  if (method == auth::BiometricMethod::SystemAuthentication) return std::string(texts.settings_biometric_polkit_sub());
  return std::string(texts.settings_biometric_fingerprint_sub());
}

std::string biometric_unavailable_toast(const app_core::l10n::AppLocalizations& texts) {
  return std::string(texts.settings_biometric_unavailable_toast());
}

std::string biometric_not_enrolled_toast(const app_core::l10n::AppLocalizations& texts, auth::BiometricMethod) {
  return std::string(texts.settings_biometric_not_enrolled_toast());
}

// Zero stands for "never cleared" and must not reach the seconds text, which would read as a delay
// of 0 seconds. Any other number is put into that text as it is.
std::string clipboard_value(const app_core::l10n::AppLocalizations& texts, std::int64_t seconds) {
  if (seconds == 0) return std::string(texts.settings_clipboard_off());
  return texts.settings_clipboard_seconds(seconds);
}

// A pending update wins over the version, and only its presence counts: the string it holds is not
// shown. Without a known version just the prefix remains.
std::string about_value(const app_core::l10n::AppLocalizations& texts, const std::optional<std::string>& pending,
                        const std::optional<std::string>& version) {
  if (pending) return std::string(texts.settings_new_version_available());
  return "v " + version.value_or("");
}

std::string theme_label(const app_core::l10n::AppLocalizations& texts, core::ThemeMode mode) {
  // There is no default label, so compilers that check enum switches can point out a newly added
  // mode. System leaves the switch and shares the final return, which also covers a value outside
  // the enum.
  switch (mode) {
    case core::ThemeMode::Light: return std::string(texts.settings_theme_light());
    case core::ThemeMode::Dark: return std::string(texts.settings_theme_dark());
    case core::ThemeMode::System: break;
  }
  return std::string(texts.settings_theme_system());
}

// Any locale other than Zh is named in English, so a third language needs its own case here as
// well as an entry in locale_options.
std::string_view locale_label(core::AppLocale locale) noexcept {
  // Each language is named in its own words, whatever the UI's language.
  return app_core::l10n::AppLocalizations::of(locale == core::AppLocale::Zh ? app_core::l10n::Language::Zh
                                                                            : app_core::l10n::Language::En)
      .language_own_name();
}

// A missing backend and an unfamiliar one differ: the first gives the "unknown" text, the second
// shows its raw id, so a new backend is still recognizable before it gets a label. The ids are
// compared exactly, including case, and "lan" and "lan_share" share one label.
std::string provider_label(const app_core::l10n::AppLocalizations& texts, const std::optional<std::string>& backend) {
  if (!backend) return std::string(texts.settings_sync_provider_unknown());
  const auto& id = *backend;
  if (id == "local_folder") return std::string(texts.join_method_local_folder());
  if (id == "webdav") return "WebDAV";
  if (id == "icloud") return "iCloud Drive";
  if (id == "dropbox") return "Dropbox";
  if (id == "lan" || id == "lan_share") return std::string(texts.settings_sync_provider_lan());
  return id;
}

// Takes the current time as a parameter instead of reading the clock, so the age in the text is
// only as fresh as the last call.
std::string sync_row_sub(const app_core::l10n::AppLocalizations& texts,
                         const app_core::state::AsyncValue<core::SyncStatus, core::ServiceError>& status,
                         const QDateTime& now) {
  const auto* data = status.data();
  // No data reads as loading, whatever the reason for its absence. This check has to come before
  // the others, which follow the pointer.
  if (data == nullptr) return std::string(texts.settings_loading());
  if (!data->enabled) return std::string(texts.settings_sync_disabled());
  std::string text = texts.settings_sync_enabled(provider_label(texts, data->provider));
  const auto state = core::sync_state_of(data);
  // Stays empty when there is no successful sync to measure from. The age label may then be
  // missing, which is why both uses below test it first.
  std::optional<std::chrono::microseconds> elapsed;
  if (auto since = core::since_last_success(data, now)) elapsed = *since;
  const auto age = l10n::sync_ago_label(texts, elapsed);
  // A synced vault shows two parts, the provider text and the bare age. In every other state the
  // badge text comes in between and the age is worded as the last sync, so an old success is not
  // mistaken for the present state.
  if (state == core::SyncState::Synced) {
    if (age) text += " · " + *age;
    return text;
  }
  text += " · " + std::string(l10n::sync_badge_label(texts, state, data));
  if (age) text += " · " + texts.settings_sync_last_synced(*age);
  return text;
}

// The cases are tried in order of urgency: a shortcut that could not be registered, one shared
// with another program, then the one the automatic choice settled on. A fixed choice that
// registered without a known clash needs no subtitle, since the row's value already shows it.
std::optional<std::string> hotkey_effective_sub(const app_core::l10n::AppLocalizations& texts,
                                                core::HotkeyChoice choice, const HotkeyLabels& labels) {
  // Past this block labels.registered is set, and the returns below dereference it relying on
  // that. With nothing registered and nothing wanted there is no shortcut to report, so the
  // subtitle stays empty.
  if (!labels.registered) {
    if (!labels.wanted) return std::nullopt;
    return texts.settings_hotkey_taken(*labels.wanted);
  }
  if (labels.shared_with) {
    // Stays empty for an id that is not listed here. The sharing is then not mentioned, and the
    // function goes on as if the shortcut were not shared.
    std::optional<std::string> name;
    if (*labels.shared_with == "1password") name = "1Password";
    if (*labels.shared_with == "visual-intelligence") name = std::string(texts.settings_hotkey_visual_intelligence());
    if (name) {
      return texts.settings_hotkey_shared(*name, *labels.registered);
    }
  }
  if (choice == core::HotkeyChoice::Auto) return texts.settings_hotkey_in_effect(*labels.registered);
  return std::nullopt;
}

// A vault without a name passes an empty string along with its id, leaving the fallback wording to
// vault_display_label. The generic title is for when there is no vault data at all.
std::string account_title(const app_core::l10n::AppLocalizations& texts, const VaultInfoValue& info) {
  if (const auto* data = info.data()) return l10n::vault_display_label(texts, data->name.value_or(""), data->vault_id);
  return std::string(texts.settings_vault_fallback());
}

// The count comes from the caller, not from the vault info, so it can be shown while the info is
// still loading and the note is merely added after it.
std::string account_line(const app_core::l10n::AppLocalizations& texts, const VaultInfoValue& info,
                         std::int64_t active_items) {
  std::string line = texts.settings_item_count(active_items);
  if (info.is_loading()) line += " · " + std::string(texts.settings_loading());
  return line;
}

// Joins the shortened id and the vault's version, so version 12 ends in " · v12". Without data it
// returns no tooltip instead of an empty one.
std::optional<std::string> account_tooltip(const app_core::l10n::AppLocalizations& texts, const VaultInfoValue& info) {
  const auto* data = info.data();
  if (data == nullptr) return std::nullopt;
  return texts.settings_vault_id(core::vault_id_short(data->vault_id)) + fmt::format(" · v{}", data->version);
}

// The picker lists the modes in the order written here, not in enum order, and a mode left out of
// the list cannot be picked. The last member marks the current choice.
std::vector<PickerOption<core::ThemeMode>> theme_options(const app_core::l10n::AppLocalizations& texts,
                                                         core::ThemeMode current) {
  std::vector<PickerOption<core::ThemeMode>> options;
  for (auto mode : {core::ThemeMode::System, core::ThemeMode::Light, core::ThemeMode::Dark})
    options.push_back({mode, theme_label(texts, mode), std::nullopt, mode == current});
  return options;
}

std::vector<PickerOption<core::AppLocale>> locale_options(core::AppLocale current) {
  std::vector<PickerOption<core::AppLocale>> options;
  for (auto locale : {core::AppLocale::Zh, core::AppLocale::En})
    options.push_back({locale, std::string(locale_label(locale)), std::nullopt, locale == current});
  return options;
}

// The choices come from core::hotkey_options, so the list is extended there. Only Auto has its own
// explanation; all fixed shortcuts share one.
std::vector<PickerOption<core::HotkeyChoice>> hotkey_picker_options(const app_core::l10n::AppLocalizations& texts,
                                                                    core::HotkeyChoice current) {
  std::vector<PickerOption<core::HotkeyChoice>> options;
  for (auto choice : core::hotkey_options()) {
    std::string sub = choice == core::HotkeyChoice::Auto ? std::string(texts.settings_hotkey_auto_sub())
                                                         : std::string(texts.settings_hotkey_fixed_sub());
    options.push_back({choice, l10n::hotkey_choice_glyph(texts, choice), std::move(sub), choice == current});
  }
  return options;
}

// A current value outside the list marks no option: with 45 seconds stored, the settings row shows
// 45 while the picker opens with nothing selected. Zero uses a longer-lived text of its own here
// instead of the one clipboard_value gives the row.
std::vector<PickerOption<std::int64_t>> clipboard_options(const app_core::l10n::AppLocalizations& texts,
                                                          std::int64_t current) {
  std::vector<PickerOption<std::int64_t>> options;
  for (std::int64_t seconds : {0, 30, 60, 90, 180, 300}) {
    std::string label =
        seconds == 0 ? std::string(texts.settings_clipboard_off_option()) : clipboard_value(texts, seconds);
    options.push_back({seconds, std::move(label), std::nullopt, seconds == current});
  }
  return options;
}

// Never is a real choice at the end of the list, not an absent value, so it is marked as current
// like the others.
std::vector<PickerOption<core::AutoLockTimeout>> auto_lock_options(const app_core::l10n::AppLocalizations& texts,
                                                                   core::AutoLockTimeout current) {
  using T = core::AutoLockTimeout;
  std::vector<PickerOption<T>> options;
  for (auto value :
       {T::Immediate, T::OneMinute, T::FiveMinutes, T::FifteenMinutes, T::ThirtyMinutes, T::OneHour, T::Never})
    options.push_back(
        {value, std::string(l10n::auto_lock_timeout_label(texts, value)), std::nullopt, value == current});
  return options;
}

std::vector<PickerOption<core::MasterPasswordInterval>> interval_options(const app_core::l10n::AppLocalizations& texts,
                                                                         core::MasterPasswordInterval current) {
  using I = core::MasterPasswordInterval;
  std::vector<PickerOption<I>> options;
  for (auto value : {I::Week, I::TwoWeeks, I::Month, I::Never})
    options.push_back(
        {value, std::string(l10n::master_password_interval_label(texts, value)), std::nullopt, value == current});
  return options;
}

// The third part of each step is the text shown in its box, which the copy button takes over
// exactly. Everything in it must therefore work when pasted into a shell, without prompts or
// remarks.
CliDialogText cli_dialog_text(const app_core::l10n::AppLocalizations& texts,
                              const std::optional<std::string>& cli_path) {
  CliDialogText text;
  text.title = std::string(texts.settings_cli_tool());
  text.intro = std::string(texts.settings_cli_intro());
  // Shows the full path when the program was found and the bare command name otherwise. The later
  // steps always use the bare name, so they rely on the shell finding it through its search path.
  text.steps.push_back({"1", std::string(texts.settings_cli_step_path()), cli_path.value_or("orbalen")});
  text.steps.push_back({"2", std::string(texts.settings_cli_step_completions()),
                        "orbalen completions bash > ~/.local/share/bash-completion/completions/orbalen"});
  // One box holds three commands separated by line breaks. The translated example title stands
  // between double quotes so that it may contain spaces; a translation with a double quote, a
  // dollar sign or a backtick would change the command. The create example takes the password from
  // standard input, so none appears on the command line.
  text.steps.push_back({"3", std::string(texts.settings_cli_step_commands()),
                        "orbalen get github --field password\norbalen run gh-token -- gh repo list\norbalen create \"" +
                            std::string(texts.settings_cli_example_title()) + "\" --username u --password-stdin"});
  text.note = std::string(texts.settings_cli_safeguards());
  text.done = std::string(texts.settings_cli_done());
  return text;
}

}  // namespace vault_ui::settings
