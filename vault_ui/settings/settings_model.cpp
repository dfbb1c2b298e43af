#include "vault_ui/settings/settings_model.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "app_core/services/sync_health.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/settings/bilingual.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;
using design_system::ZelviIcons;

namespace {

SettingsRow value_row(RowId id, ZelviIcons icon, std::string title, std::string value,
                      std::optional<std::string> sub = std::nullopt, bool highlight = false) {
  return SettingsRow{id, icon, std::move(title), std::move(sub), std::move(value), std::nullopt, true, highlight};
}

SettingsRow chevron_row(RowId id, ZelviIcons icon, std::string title, std::optional<std::string> sub = std::nullopt) {
  return SettingsRow{id, icon, std::move(title), std::move(sub), std::nullopt, std::nullopt, true, false};
}

SettingsRow toggle_row(RowId id, ZelviIcons icon, std::string title, bool on,
                       std::optional<std::string> sub = std::nullopt) {
  return SettingsRow{id, icon, std::move(title), std::move(sub), std::nullopt, on, false, false};
}

SettingsRow action_row(RowId id, std::string title, std::string sub) {
  return SettingsRow{id, ZelviIcons::trash, std::move(title), std::move(sub), std::nullopt, std::nullopt, false, false};
}

SettingsGroup device_group(const SettingsInputs& in) {
  const auto& t = *in.texts;
  SettingsGroup group{pick(t, {"This device", "本机"}), {}};
  group.rows.push_back(
      chevron_row(RowId::change_master_password, ZelviIcons::lock, pick(t, {"Change master password", "修改主密码"})));
  const bool enabled = in.capability && in.capability->enabled;
  group.rows.push_back(toggle_row(RowId::biometric, ZelviIcons::biometric,
                                  biometric_row_title(t, in.method, in.capability), enabled,
                                  biometric_row_sub(t, in.method)));
  group.rows.push_back(value_row(RowId::master_check_in, ZelviIcons::password,
                                 pick(t, {"Master password check-in", "主密码复习"}),
                                 std::string(l10n::master_password_interval_label(t, in.interval)),
                                 pick(t, {"Retype it now and then", "定期手输一次,以免忘记"})));
  group.rows.push_back(value_row(RowId::auto_lock, ZelviIcons::expire, pick(t, {"Auto-lock", "自动锁定"}),
                                 std::string(l10n::auto_lock_timeout_label(t, in.auto_lock))));
  group.rows.push_back(chevron_row(RowId::lock_now, ZelviIcons::lock, pick(t, {"Lock vault now", "立即锁定保险库"}),
                                   pick(t, {"Needs master password to reopen", "锁定后需主密码解锁"})));
  return group;
}

SettingsGroup sync_group(const SettingsInputs& in) {
  const auto& t = *in.texts;
  SettingsGroup group{pick(t, {"Sync & Devices", "同步与设备"}), {}};
  group.rows.push_back(
      chevron_row(RowId::sync, ZelviIcons::cloud, pick(t, {"Sync settings", "同步设置"}), in.sync_sub));
  group.rows.push_back(
      chevron_row(RowId::import_export, ZelviIcons::import_icon, pick(t, {"Import & Export", "导入与导出"})));
  // The trash texts send people to "Settings → Trash": the narrow layout,
  // which has no sidebar, reaches trash and archive from here.
  if (in.narrow) {
    group.rows.push_back(chevron_row(RowId::trash, ZelviIcons::trash, pick(t, {"Trash", "回收站"})));
    group.rows.push_back(chevron_row(RowId::archived, ZelviIcons::folder, pick(t, {"Archived", "已归档"})));
  }
  group.rows.push_back(chevron_row(RowId::shared_vaults, ZelviIcons::people, pick(t, {"Shared vaults", "共享保险库"}),
                                   pick(t, {"Encrypted sharing with others", "与他人加密共享条目"})));
  return group;
}

SettingsGroup security_group(const SettingsInputs& in) {
  const auto& t = *in.texts;
  SettingsGroup group{pick(t, {"Security", "安全"}), {}};
  group.rows.push_back(value_row(RowId::auto_clear, ZelviIcons::copy,
                                 pick(t, {"Auto-clear clipboard", "剪贴板自动清除"}),
                                 clipboard_value(t, in.clipboard_seconds)));
  if (in.sensitive_clipboard)
    group.rows.push_back(action_row(RowId::clear_clipboard, pick(t, {"Clear clipboard now", "立即清除剪贴板"}),
                                    pick(t, {"Sensitive data on the clipboard", "剪贴板里还有敏感内容"})));
  group.rows.push_back(chevron_row(RowId::cli, ZelviIcons::text,
                                   pick(t, {"Command-line tool (orbalen)", "命令行工具(orbalen)"}),
                                   pick(t, {"For terminal, scripts and CI", "在终端和脚本里取用密码"})));
  group.rows.push_back(chevron_row(RowId::ai, ZelviIcons::ai, pick(t, {"AI assistants", "AI 助手"}),
                                   pick(t, {"AI reads only what you allow", "按你划定的范围读取"})));
  group.rows.push_back(chevron_row(RowId::browser_extensions, ZelviIcons::browser,
                                   std::string(t.settings_browser_extensions()),
                                   std::string(t.settings_browser_extensions_sub())));
  if (in.launch_at_login)
    group.rows.push_back(toggle_row(RowId::launch_at_login, ZelviIcons::external,
                                    pick(t, {"Launch at login", "登录时启动"}), *in.launch_at_login));
  group.rows.push_back(value_row(RowId::hotkey, ZelviIcons::search, pick(t, {"Quick panel shortcut", "快捷面板快捷键"}),
                                 l10n::hotkey_choice_glyph(t, in.hotkey),
                                 hotkey_effective_sub(t, in.hotkey, in.hotkey_labels)));
  group.rows.push_back(chevron_row(RowId::shortcuts, ZelviIcons::text, pick(t, {"Keyboard shortcuts", "键盘快捷键"}),
                                   pick(t, {"See every shortcut", "查看全部快捷键"})));
  return group;
}

SettingsGroup appearance_group(const SettingsInputs& in) {
  const auto& t = *in.texts;
  SettingsGroup group{pick(t, {"Appearance", "外观"}), {}};
  group.rows.push_back(
      value_row(RowId::theme, ZelviIcons::moon, pick(t, {"Theme", "主题模式"}), theme_label(t, in.theme)));
  group.rows.push_back(value_row(RowId::language, ZelviIcons::language, pick(t, {"Language", "语言"}),
                                 std::string(locale_label(in.locale))));
  group.rows.push_back(value_row(RowId::about, ZelviIcons::info, pick(t, {"About Orbalen", "关于奥柏伦"}),
                                 about_value(t, in.pending_update, in.version), std::nullopt,
                                 in.pending_update.has_value()));
  group.rows.push_back(chevron_row(RowId::feedback, ZelviIcons::mail, pick(t, {"Send feedback", "反馈问题"}),
                                   pick(t, {"Tell us what to improve", "哪里不好用,告诉我们"})));
  std::optional<std::string> reports_sub;
  if (!in.report_service)
    reports_sub =
        pick(t, {"This build has no report service: nothing is kept or sent", "这个版本没有报告服务,不会保存或发送"});
  group.rows.push_back(toggle_row(RowId::error_reports, ZelviIcons::shield,
                                  pick(t, {"Send error reports automatically", "自动发送错误报告"}), in.crash_reports,
                                  std::move(reports_sub)));
  if (in.narrow)
    group.rows.push_back(
        chevron_row(RowId::tour, ZelviIcons::refresh, pick(t, {"Replay feature tour", "重新查看功能导览"}),
                    pick(t, {"See the Home and AI Access walkthrough again", "再看一遍首页和 AI 授权中心的介绍"})));
  group.rows.push_back(chevron_row(RowId::recommend, ZelviIcons::reward,
                                   pick(t, {"Recommend to a friend", "推荐给朋友"}),
                                   pick(t, {"Make a poster to share", "生成海报,分享给朋友"})));
  return group;
}

}  // namespace

std::string row_accessible_label(const SettingsRow& row) {
  std::string label = row.title;
  if (row.value) label += "," + *row.value;
  if (row.sub) label += "," + *row.sub;
  return label;
}

bool subtitle_under_row(const SettingsRow& row, bool narrow) noexcept {
  return narrow && row.sub.has_value() && row.value.has_value();
}

std::vector<SettingsGroup> settings_groups(const SettingsInputs& in) {
  return {device_group(in), sync_group(in), security_group(in), appearance_group(in)};
}

std::string biometric_name(const l10n::AppLocalizations& texts, auth::BiometricMethod method) {
  return auth::bio_text(texts, method, [](std::string name) { return name; });
}

std::string with_biometric_name(std::string message, const std::string& name) {
  // A name without Latin letters ("指纹") stands without the spaces around it.
  if (std::any_of(name.begin(), name.end(), [](unsigned char c) { return std::isalpha(c) != 0; })) return message;
  for (const std::string& spaced : {" " + name, name + " "})
    for (auto at = message.find(spaced); at != std::string::npos; at = message.find(spaced))
      message.replace(at, spaced.size(), name);
  return message;
}

std::string biometric_row_title(const l10n::AppLocalizations& texts, auth::BiometricMethod method,
                                const std::optional<core::BiometricCapability>& capability) {
  const auto name = biometric_name(texts, method);
  if (capability && !capability->available)
    return with_biometric_name(name + pick(texts, {" unlock (not available on this system)", " 解锁(本机不可用)"}),
                               name);
  return with_biometric_name(texts.settings_biometric_unlock(name), name);
}

std::string biometric_row_sub(const l10n::AppLocalizations& texts, auth::BiometricMethod method) {
  if (method == auth::BiometricMethod::SystemAuthentication)
    return pick(texts,
                {"Uses your login password — anyone who knows it can unlock", "使用本机登录密码,知道它的人都能解锁"});
  return pick(texts, {"Uses a fingerprint enrolled on this computer", "使用本机已录入的指纹"});
}

std::string biometric_unavailable_toast(const l10n::AppLocalizations& texts) {
  return pick(texts, {"Quick unlock needs an enrolled fingerprint or a polkit authentication agent",
                      "快速解锁需要已录入的指纹,或 polkit 身份验证代理"});
}

std::string biometric_not_enrolled_toast(const l10n::AppLocalizations& texts, auth::BiometricMethod) {
  return pick(texts, {"Enroll a fingerprint in your system settings first, then come back to enable.",
                      "请先在系统设置里录入指纹,再回来启用。"});
}

std::string clipboard_value(const l10n::AppLocalizations& texts, std::int64_t seconds) {
  if (seconds == 0) return pick(texts, {"Off", "关闭"});
  return fmt::format("{}{}", seconds, pick(texts, {" sec", " 秒"}));
}

std::string about_value(const l10n::AppLocalizations& texts, const std::optional<std::string>& pending,
                        const std::optional<std::string>& version) {
  if (pending) return pick(texts, {"New version available", "发现新版本"});
  return "v " + version.value_or("");
}

std::string theme_label(const l10n::AppLocalizations& texts, core::ThemeMode mode) {
  switch (mode) {
    case core::ThemeMode::Light: return pick(texts, {"Light", "浅色"});
    case core::ThemeMode::Dark: return pick(texts, {"Dark", "深色"});
    case core::ThemeMode::System: break;
  }
  return pick(texts, {"Follow system", "跟随系统"});
}

std::string_view locale_label(core::AppLocale locale) noexcept {
  return locale == core::AppLocale::Zh ? "简体中文" : "English";
}

std::string provider_label(const l10n::AppLocalizations& texts, const std::optional<std::string>& backend) {
  if (!backend) return pick(texts, {"Unknown", "未知"});
  const auto& id = *backend;
  if (id == "local_folder") return pick(texts, {"Local folder", "本地文件夹"});
  if (id == "webdav") return "WebDAV";
  if (id == "icloud") return "iCloud Drive";
  if (id == "dropbox") return "Dropbox";
  if (id == "lan" || id == "lan_share") return pick(texts, {"Sync with my other devices", "和我的其他设备同步"});
  return id;
}

std::string sync_row_sub(const l10n::AppLocalizations& texts,
                         const app_core::state::AsyncValue<core::SyncStatus, core::ServiceError>& status,
                         const QDateTime& now) {
  const auto* data = status.data();
  if (data == nullptr) return pick(texts, {"Loading…", "加载中…"});
  if (!data->enabled) return pick(texts, {"Disabled · This device only", "未启用 · 仅本机"});
  std::string text = pick(texts, {"Enabled · ", "已启用 · "}) + provider_label(texts, data->provider);
  const auto state = core::sync_state_of(data);
  std::optional<std::chrono::microseconds> elapsed;
  if (auto since = core::since_last_success(data, now)) elapsed = *since;
  const auto age = l10n::sync_ago_label(texts, elapsed);
  if (state == core::SyncState::Synced) {
    if (age) text += " · " + *age;
    return text;
  }
  text += " · " + std::string(l10n::sync_badge_label(texts, state, data));
  if (age) text += " · " + pick(texts, {"last synced ", "上次成功 "}) + *age;
  return text;
}

std::optional<std::string> hotkey_effective_sub(const l10n::AppLocalizations& texts, core::HotkeyChoice choice,
                                                const HotkeyLabels& labels) {
  if (!labels.registered) {
    if (!labels.wanted) return std::nullopt;
    return *labels.wanted + pick(texts, {" is in use by another app — Orbalen will take it back once that app quits",
                                         " 被别的程序占用了,它退出后会自动恢复"});
  }
  if (labels.shared_with) {
    std::optional<std::string> name;
    if (*labels.shared_with == "1password") name = "1Password";
    if (*labels.shared_with == "visual-intelligence")
      name = pick(texts, {"macOS Visual Intelligence", "系统的「视觉智能」"});
    if (name) {
      if (is_chinese(texts)) return *name + " 也在用 " + *labels.registered + ",按下去两边都会响应";
      return *name + " also uses " + *labels.registered + " — pressing it opens both";
    }
  }
  if (choice == core::HotkeyChoice::Auto) return pick(texts, {"In effect: ", "当前生效:"}) + *labels.registered;
  return std::nullopt;
}

std::string account_title(const l10n::AppLocalizations& texts, const VaultInfoValue& info) {
  if (const auto* data = info.data()) return l10n::vault_display_label(texts, data->name.value_or(""), data->vault_id);
  return pick(texts, {"Vault", "保险库"});
}

std::string account_line(const l10n::AppLocalizations& texts, const VaultInfoValue& info, std::int64_t active_items) {
  std::string line;
  if (is_chinese(texts))
    line = fmt::format("{} 个条目", active_items);
  else
    line = active_items == 1 ? std::string("1 item") : fmt::format("{} items", active_items);
  if (info.is_loading()) line += " · " + pick(texts, {"Loading…", "加载中…"});
  return line;
}

std::optional<std::string> account_tooltip(const l10n::AppLocalizations& texts, const VaultInfoValue& info) {
  const auto* data = info.data();
  if (data == nullptr) return std::nullopt;
  return pick(texts, {"ID: ", "ID:"}) + core::vault_id_short(data->vault_id) + fmt::format(" · v{}", data->version);
}

std::vector<PickerOption<core::ThemeMode>> theme_options(const l10n::AppLocalizations& texts, core::ThemeMode current) {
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

std::vector<PickerOption<core::HotkeyChoice>> hotkey_picker_options(const l10n::AppLocalizations& texts,
                                                                    core::HotkeyChoice current) {
  std::vector<PickerOption<core::HotkeyChoice>> options;
  for (auto choice : core::hotkey_options()) {
    std::string sub =
        choice == core::HotkeyChoice::Auto
            ? pick(texts, {"Use the default key (same as 1Password); if another app takes it, wait for "
                           "it instead of switching",
                           "用默认键(和 1Password 一样);被占用时不换键,等它让出来"})
            : pick(texts, {"Always use this one; if another app takes it, wait for it instead of switching",
                           "固定用这一个;被占用时不换键,等它让出来"});
    options.push_back({choice, l10n::hotkey_choice_glyph(texts, choice), std::move(sub), choice == current});
  }
  return options;
}

std::vector<PickerOption<std::int64_t>> clipboard_options(const l10n::AppLocalizations& texts, std::int64_t current) {
  std::vector<PickerOption<std::int64_t>> options;
  for (std::int64_t seconds : {0, 30, 60, 90, 180, 300}) {
    std::string label =
        seconds == 0 ? pick(texts, {"Off (don't auto-clear)", "关闭(不自动清除)"}) : clipboard_value(texts, seconds);
    options.push_back({seconds, std::move(label), std::nullopt, seconds == current});
  }
  return options;
}

std::vector<PickerOption<core::AutoLockTimeout>> auto_lock_options(const l10n::AppLocalizations& texts,
                                                                   core::AutoLockTimeout current) {
  using T = core::AutoLockTimeout;
  std::vector<PickerOption<T>> options;
  for (auto value :
       {T::Immediate, T::OneMinute, T::FiveMinutes, T::FifteenMinutes, T::ThirtyMinutes, T::OneHour, T::Never})
    options.push_back(
        {value, std::string(l10n::auto_lock_timeout_label(texts, value)), std::nullopt, value == current});
  return options;
}

std::vector<PickerOption<core::MasterPasswordInterval>> interval_options(const l10n::AppLocalizations& texts,
                                                                         core::MasterPasswordInterval current) {
  using I = core::MasterPasswordInterval;
  std::vector<PickerOption<I>> options;
  for (auto value : {I::Week, I::TwoWeeks, I::Month, I::Never})
    options.push_back(
        {value, std::string(l10n::master_password_interval_label(texts, value)), std::nullopt, value == current});
  return options;
}

CliDialogText cli_dialog_text(const l10n::AppLocalizations& texts, const std::optional<std::string>& cli_path) {
  CliDialogText text;
  text.title = pick(texts, {"Command-line tool (orbalen)", "命令行工具(orbalen)"});
  text.intro =
      pick(texts, {"Let the terminal, scripts, direnv, or CI pull passwords, inject secrets, and run commands "
                   "straight from your unlocked desktop vault — no extra master password prompt, and nothing "
                   "from the vault is written to disk. The Orbalen desktop app must be running and unlocked.",
                   "让终端 / 脚本 / direnv / CI 从「已解锁」的桌面库直接取密码、注入 secret、跑命令,不额外输主密码、"
                   "不在本机落地任何库数据。需 Orbalen 桌面 App 在跑且已解锁。"});
  text.steps.push_back({"1",
                        pick(texts, {"The package puts orbalen on your PATH — open a terminal and use it. If it isn't "
                                     "found, use the full path:",
                                     "安装包已把 orbalen 放进 PATH,打开终端就能直接用。找不到的话用完整路径:"}),
                        cli_path.value_or("orbalen")});
  text.steps.push_back({"2", pick(texts, {"Install shell completions (optional):", "装 shell 补全(可选):"}),
                        "orbalen completions bash > ~/.local/share/bash-completion/completions/orbalen"});
  text.steps.push_back({"3", pick(texts, {"Common commands:", "常用命令:"}),
                        "orbalen get github --field password\norbalen run gh-token -- gh repo list\norbalen create \"" +
                            pick(texts, {"Title", "标题"}) + "\" --username u --password-stdin"});
  text.note = pick(texts, {"Safeguards: reads require an unlocked vault plus a per-session token that only your own "
                           "account can read. Writes (create / edit / delete) always pop up a confirmation in the "
                           "Orbalen desktop app before anything is saved. Locking the vault cuts the CLI off.",
                           "安全门禁:读操作需库已解锁 + 每会话令牌(仅同用户可读);写操作(create / edit / delete)"
                           "每次都会在 Orbalen 桌面弹框让你确认后才落库。锁定库即断开 CLI。"});
  text.done = pick(texts, {"Done", "完成"});
  return text;
}

}  // namespace vault_ui::settings
