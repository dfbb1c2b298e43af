#include "vault_ui/settings/sync_page_rules.hpp"

#include <array>
#include <cstdlib>
#include <utility>

#include "app_core/services/sync_health.hpp"
#include "app_core/text/ui_space.hpp"
#include "vault_ui/settings/bilingual.hpp"
#include "vault_ui/utils/friendly_error.hpp"

#ifndef ORBALEN_HAS_DROPBOX_APP_KEY
#define ORBALEN_HAS_DROPBOX_APP_KEY 0
#endif

namespace vault_ui::settings {

namespace core = app_core::services;

bool dropbox_sign_in_available(const char* environment_key, bool built_in_key) noexcept {
  if (environment_key != nullptr) return *environment_key != '\0';
  return built_in_key;
}

bool dropbox_sign_in_available() {
  return dropbox_sign_in_available(std::getenv("DROPBOX_APP_KEY"), ORBALEN_HAS_DROPBOX_APP_KEY != 0);
}

namespace {

std::string page_trimmed(std::string_view text) { return std::string(app_core::text::trim_ui_space(text)); }
bool page_holds(std::string_view text, std::string_view part) noexcept {
  return text.find(part) != std::string_view::npos;
}

std::string straight_quoted(std::string_view label) { return "\"" + std::string(label) + "\""; }

}  // namespace

bool is_form_capable(std::string_view provider) noexcept {
  static constexpr std::array<std::string_view, 5> ids{"local_folder", "webdav", "icloud", "dropbox", "lan"};
  return std::find(ids.begin(), ids.end(), provider) != ids.end();
}

std::string retired_provider_name(std::string_view provider) {
  if (provider == "s3") return "S3";
  if (provider == "onedrive") return "OneDrive";
  return std::string(provider);
}

std::string target_label(const l10n::AppLocalizations& texts, std::string_view provider) {
  if (provider == "local_folder") return pick(texts, {"Local folder", "本地文件夹"});
  if (provider == "webdav") return "WebDAV";
  if (provider == "icloud") return "iCloud Drive";
  if (provider == "dropbox") return "Dropbox";
  if (provider == "lan" || provider == "lan_share")
    return pick(texts, {"Sync with my other devices", "和我的其他设备同步"});
  if (provider.empty()) return pick(texts, {"Don't sync (this device only)", "不同步(仅本机)"});
  return retired_provider_name(provider);
}

std::string retired_provider_title(const l10n::AppLocalizations& texts, std::string_view provider) {
  return pick(texts, {"Currently using ", "当前使用的是 "}) + retired_provider_name(provider);
}

std::string retired_provider_text(const l10n::AppLocalizations& texts) {
  return pick(texts, {"Syncing still works and your data is unaffected. This method is no longer offered for new "
                      "setups — pick one below whenever you want to switch.",
                      "同步仍在正常运行,数据不受影响。这个方式已不再作为新选项提供 —— "
                      "你想换的时候,从下面挑一个保存即可。"});
}

void SyncPageForm::drop_secrets() noexcept {
  dropbox_token.reset();
  dropbox_refresh_token.reset();
  webdav_password = base::SecretString();
}

SyncPageBody sync_page_body(bool configured, const SyncPageForm& form) noexcept {
  const bool picking = !configured || form.changing_method;
  if (!picking) return {SyncPageMode::Configured, false};
  const bool form_shown = is_form_capable(form.target);
  if (form_shown) return {SyncPageMode::Form, false};
  return {SyncPageMode::Picker, configured && form.changing_method};
}

void keep_current_method(SyncPageForm& form, const core::SyncStatus* status) {
  form.changing_method = false;
  form.target = status && status->provider ? *status->provider : std::string();
}

void start_change_method(SyncPageForm& form) noexcept {
  form.changing_method = true;
  form.target.clear();
  form.error.reset();
}

void prefill_from_status(SyncPageForm& form, const core::SyncStatus& status) {
  if (form.prefilled) return;
  form.prefilled = true;
  if (form.local_path.empty() && status.folder_path) form.local_path = *status.folder_path;
  if (form.webdav_url.empty() && status.webdav_url) form.webdav_url = *status.webdav_url;
  if (form.webdav_user.empty() && status.webdav_username) form.webdav_user = *status.webdav_username;
  if (status.conflict_policy) form.conflict_policy = *status.conflict_policy;
  const std::string provider = status.provider.value_or("");
  if (is_form_capable(provider) || provider == "lan_share")
    form.target = provider;
  else if (!provider.empty())
    form.retired_provider = provider;
}

void reset_for_vault_switch(SyncPageForm& form) {
  form.prefilled = false;
  form.last_run.reset();
  form.retired_provider.reset();
  form.target.clear();
  form.changing_method = false;
  form.conflict_policy = "lww";
  form.local_path.clear();
  form.webdav_url.clear();
  form.webdav_user.clear();
  form.webdav_password = base::SecretString();
  form.webdav_cert.clear();
}

std::string lan_off_notice(const l10n::AppLocalizations& texts, std::int64_t devices) {
  if (is_chinese(texts)) {
    if (devices == 0) return "这台电脑的「让手机或另一台电脑连过来」会一起关闭。";
    return "这台电脑的「让手机或另一台电脑连过来」会一起关闭,已连到这台的 " + std::to_string(devices) +
           " 台设备将断开。";
  }
  const std::string head = "“Let a phone or another computer connect here” will be turned off as well";
  if (devices == 0) return head + ".";
  if (devices == 1) return head + "; the 1 device connected to this computer will be disconnected.";
  return head + "; the " + std::to_string(devices) + " devices connected to this computer will be disconnected.";
}

std::string confirm_switch_message(const l10n::AppLocalizations& texts, std::string_view old_id,
                                   std::string_view new_label, bool lan_running, std::int64_t devices) {
  if (lan_running && old_id == "lan_share") {
    if (is_chinese(texts)) {
      if (devices == 0)
        return "这台电脑会停止「让手机或另一台电脑连过来」;之后这台只和「" + std::string(new_label) + "」同步。";
      return "这台电脑会停止「让手机或另一台电脑连过来」,已连到这台的 " + std::to_string(devices) +
             " 台设备将断开;之后这台只和「" + std::string(new_label) + "」同步。";
    }
    const std::string tail = " It will then sync only with “" + std::string(new_label) + "”.";
    if (devices == 0) return "This computer will stop letting other devices connect here." + tail;
    if (devices == 1)
      return "This computer will stop letting other devices connect here; the 1 device connected to it will be "
             "disconnected." +
             tail;
    return "This computer will stop letting other devices connect here; the " + std::to_string(devices) +
           " devices connected to it will be disconnected." + tail;
  }
  const std::string old_label = target_label(texts, old_id);
  std::string message = is_chinese(texts)
                            ? "改成「" + std::string(new_label) + "」之后,这台设备只和新位置同步。\n\n旧位置「" +
                                  old_label + "」上那份加密副本会留在原处,需要的话请自己去删。"
                            : "After switching to " + straight_quoted(new_label) +
                                  ", this device syncs only with the new location.\n\nThe " + "encrypted copy on " +
                                  straight_quoted(old_label) +
                                  " stays where it is — remove it yourself if you want it gone.";
  if (lan_running) message += "\n\n" + lan_off_notice(texts, devices);
  return message;
}

std::string turn_off_message(const l10n::AppLocalizations& texts, std::string_view current_label, bool lan_running,
                             std::int64_t devices) {
  std::string message =
      is_chinese(texts)
          ? "这台设备将不再和任何地方同步,本机数据完好无损。\n\n已经传到「" + std::string(current_label) +
                "」的那份加密副本会留在原处 —— 我们不会替你删掉别人云盘上的东西。需要的话请自己去那里删。"
          : "This device will stop syncing anywhere. Your local data is untouched.\n\nThe encrypted copy already on " +
                straight_quoted(current_label) +
                " stays where it is — we don't delete things from your cloud storage. Remove it yourself if you want "
                "it gone.";
  if (lan_running) message += "\n\n" + lan_off_notice(texts, devices);
  return message;
}

ConfirmRequest confirm_switch_request(const l10n::AppLocalizations& texts, std::string_view old_id,
                                      std::string_view new_label, bool lan_running, std::int64_t devices) {
  return {pick(texts, {"Change sync location?", "换一个同步位置?"}),
          confirm_switch_message(texts, old_id, new_label, lan_running, devices), pick(texts, {"Switch", "换过去"}),
          false};
}

PickPlan plan_pick_target(const l10n::AppLocalizations& texts, const SyncPageForm& form, std::string_view id,
                          const PickInputs& in) {
  PickPlan plan;
  if (id == form.target) return plan;
  if (!id.empty()) {
    if (in.configured && (!form.target.empty() || in.lan_running)) {
      const std::string old_id = form.target.empty() ? in.status_provider.value_or("") : form.target;
      plan.confirm = confirm_switch_request(texts, old_id, target_label(texts, id), in.lan_running, in.lan_devices);
    }
    plan.stop_lan_server = in.lan_running;
    plan.outcome = PickOutcome::SetTarget;
    return plan;
  }
  if (in.configured)
    plan.confirm =
        ConfirmRequest{pick(texts, {"Turn off sync?", "关闭同步?"}),
                       turn_off_message(texts, target_label(texts, form.target), in.lan_running, in.lan_devices),
                       pick(texts, {"Turn off sync", "关闭同步"}), true};
  if (form.target == "lan_share") {
    plan.outcome = PickOutcome::StopSharingOnly;
    plan.stop_lan_server = true;
    return plan;
  }
  plan.outcome = PickOutcome::Disable;
  plan.stop_lan_server = in.lan_running;
  return plan;
}

std::string save_label(const l10n::AppLocalizations& texts, const SyncPageForm& form) {
  if (form.busy) return pick(texts, {"Working…", "处理中…"});
  if (form.target == "webdav") return pick(texts, {"Connect", "连接"});
  return pick(texts, {"Save configuration", "保存配置"});
}

bool cannot_save(const SyncPageForm& form) noexcept {
  if (form.target.empty() || form.target == "icloud") return true;
  return form.target == "dropbox" && !form.holds_dropbox_token();
}

bool hide_save(const SyncPageForm& form) noexcept {
  return form.target == "icloud" || (form.target == "dropbox" && !form.dropbox_token);
}

bool webdav_advanced_open(const SyncPageForm& form) noexcept {
  return form.webdav_advanced || !form.webdav_cert.empty();
}

bool dropbox_advanced_open(const SyncPageForm& form) noexcept {
  return form.dropbox_advanced || app_core::text::trim_ui_space(form.dropbox_folder) != default_dropbox_folder;
}

std::variant<SaveRequest, std::string> save_request(const l10n::AppLocalizations& texts, const SyncPageForm& form) {
  const auto& target = form.target;
  if (target.empty()) return pick(texts, {"Pick a sync method above first", "请先在上面选一种同步方式"});
  if (target == "local_folder") {
    auto path = page_trimmed(form.local_path);
    if (path.empty()) return pick(texts, {"Please enter the local sync folder path", "请填写本地同步文件夹路径"});
    return SaveRequest(SaveLocalFolder{std::move(path)});
  }
  if (target == "webdav") {
    auto url = page_trimmed(form.webdav_url);
    auto user = page_trimmed(form.webdav_user);
    if (url.empty() || user.empty())
      return pick(texts, {"WebDAV address and username are both required", "WebDAV 地址和用户名都要填"});
    return SaveRequest(
        SaveWebDav{std::move(url), std::move(user), form.webdav_password, page_trimmed(form.webdav_cert)});
  }
  if (target == "icloud")
    return pick(texts, {"iCloud Drive is unavailable — sign in and enable iCloud Drive in System Settings",
                        "iCloud Drive 不可用 — 请先在系统设置启用 iCloud Drive 并登录账户"});
  if (target == "dropbox") {
    if (!form.holds_dropbox_token())
      return pick(texts, {"Click \"Connect Dropbox account\" to finish authorization",
                          "请先点击「连接 Dropbox 账户」完成授权"});
    auto folder = page_trimmed(form.dropbox_folder);
    return SaveRequest(SaveDropbox{*form.dropbox_token, form.dropbox_refresh_token,
                                   folder.empty() ? std::nullopt : std::optional<std::string>(std::move(folder))});
  }
  return SaveRequest(SaveNothing{});
}

WebDavErrorMessage web_dav_error(const l10n::AppLocalizations& texts, std::string_view error) {
  if (page_holds(error, "invalidCredentials") || page_holds(error, "sync_auth_failed"))
    return {pick(texts, {"Wrong username or password. Services like Jianguoyun need an app password, not your login "
                         "password.",
                         "用户名或密码不对。坚果云这类网盘要填「应用密码」,不是登录密码"})};
  if (page_holds(error, "无法自动创建"))
    return {pick(texts, {"The WebDAV sync folder doesn't exist and couldn't be created. Check the address and that "
                         "this account can write there.",
                         "WebDAV 上的同步目录不存在,也没法自动创建:请检查地址,以及这个账号有没有写权限"})};
  // The core sends passwords over plain http only to this computer.
  if (page_holds(error, "must use https://"))
    return {pick(texts, {"WebDAV needs an https:// address", "WebDAV 需要 https:// 地址"})};
  if (page_holds(error, "rate_limited"))
    return {pick(texts, {"The sync server is turning requests away for now because there were too many in a short "
                         "time. Try again later — free Jianguoyun (Nutstore) accounts usually need a few hours. Your "
                         "local data is unaffected.",
                         "同步服务器暂时拒绝访问:短时间内访问太频繁。过一段时间再试 —— "
                         "坚果云免费账号通常要等几个小时。本机数据不受影响"}),
            true};
  if (page_holds(error, "unavailable") || page_holds(error, "Unavailable"))
    return {pick(texts, {"Can't reach this WebDAV server — check the address and your network, then try again",
                         "连不上这个 WebDAV 服务器 —— 检查地址和网络后再试"}),
            true};
  return {utils::friendly_error(utils::Failure{std::string(error), false},
                                {.context = is_chinese(texts) ? "同步" : "Sync", .table = &texts}),
          true};
}

OauthCallbackAction oauth_callback_action(const core::OauthCallback& callback,
                                          const std::optional<core::OauthCallback>& previous) {
  if (previous && previous->received_at == callback.received_at) return OauthCallbackAction::Repeat;
  if (callback.error || !callback.code || callback.code->empty()) return OauthCallbackAction::Cancelled;
  if (callback.provider != "dropbox") return OauthCallbackAction::OtherProvider;
  if (!callback.state || callback.state->empty()) return OauthCallbackAction::MissingState;
  return OauthCallbackAction::Submit;
}

std::string oauth_missing_state_text(const l10n::AppLocalizations& texts) {
  return pick(texts, {"The authorization callback is missing its verification parameter; aborted. Click \"Connect "
                      "Dropbox\" again.",
                      "授权回调缺少校验参数,已中止 —— 请重新点「连接 Dropbox 账户」"});
}

SyncErrorRoute route_sync_error(std::string_view error) noexcept {
  if (page_holds(error, "shared_vault_removed")) return SyncErrorRoute::SharedVaultRemoved;
  if (core::is_vault_rekeyed_error(error)) return SyncErrorRoute::Rejoin;
  if (core::is_foreign_vault_error(error)) return SyncErrorRoute::Adopt;
  return SyncErrorRoute::Show;
}

std::optional<std::string> sync_complete_toast(const l10n::AppLocalizations& texts, const core::SyncRunResult& result,
                                               bool master_password_changed) {
  if (master_password_changed) return std::nullopt;
  if (result.no_changes) return pick(texts, {"Sync complete: no new changes", "同步完成:无新变更"});
  return pick(texts, {"Sync complete: ↑", "同步完成:↑"}) + std::to_string(result.uploaded) + " ↓" +
         std::to_string(result.downloaded);
}

bool run_changes_local_items(const core::SyncRunResult& result) noexcept {
  return result.downloaded >= 1 || result.local_trashed >= 1;
}

}  // namespace vault_ui::settings
