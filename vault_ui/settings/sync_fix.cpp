#include "vault_ui/settings/sync_fix.hpp"

#include <algorithm>
#include <array>
#include <chrono>

#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/settings/bilingual.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;

namespace {

bool fix_holds(std::string_view text, std::string_view part) noexcept {
  return text.find(part) != std::string_view::npos;
}

template <std::size_t N>
bool fix_holds_any(std::string_view text, const std::array<std::string_view, N>& parts) noexcept {
  return std::any_of(parts.begin(), parts.end(), [text](std::string_view p) { return fix_holds(text, p); });
}

std::string health_trim_end(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

bool health_closes(std::string_view text) noexcept {
  static constexpr std::array<std::string_view, 6> marks{"。", ".", "!", "?", "！", "？"};
  return std::any_of(marks.begin(), marks.end(), [text](std::string_view m) { return text.ends_with(m); });
}

std::string health_error_text(const core::SyncStatus& status, const l10n::AppLocalizations& texts) {
  if (!status.last_error) return pick(texts, {"Hasn't synced successfully yet.", "还没成功同步过一次。"});
  if (is_sync_auth_failure(*status.last_error, status.provider))
    return pick(texts, {"Your sync account rejected the sign-in — the password may have changed or the sign-in "
                        "expired. Reconnect to continue. Nothing on this device is affected.",
                        "同步账号的密码不对或登录已失效,重新连接一次即可。本机数据不受影响"});
  return utils::friendly_error(utils::Failure{*status.last_error, false}, {.context = "sync", .table = &texts});
}

std::string health_attention_title(const SyncHealthCardModel& model, bool peer_offline,
                                   const l10n::AppLocalizations& t) {
  if (model.rekeyed) return pick(t, {"Needs reconnecting", "需要重新接入"});
  if (model.foreign) return pick(t, {"Needs merge", "需要合并"});
  if (peer_offline) return pick(t, {"Waiting for device", "等待另一台设备"});
  return pick(t, {"Needs attention", "需要处理"});
}

std::string health_attention_text(const core::SyncStatus& status, const SyncHealthCardModel& model, bool peer_offline,
                                  const l10n::AppLocalizations& t) {
  if (model.rekeyed)
    return pick(t, {"Encryption keys were changed on another device. Reconnect this one with the new master password.",
                    "另一台设备更换了加密密钥,这台设备需要用新的主密码重新接入"});
  if (model.foreign)
    return pick(t, {"The other device already has a vault — enter its master password to merge and start syncing",
                    "对方已有保险库,输入它的主密码合并后即可同步"});
  if (peer_offline)
    return pick(t, {"The device you sync with is offline. Put both on the same Wi-Fi and open and unlock Orbalen "
                    "there — syncing resumes automatically. Your local data is safe.",
                    "你同步的另一台设备现在不在线。把它和本机连到同一个 WiFi、打开并解锁奥柏伦,就会自动接着同步 — "
                    "本机数据不受影响。"});
  if (status.pending_conflicts < 1)
    return pick(t, {"Part of the last sync didn't finish; it will retry automatically.",
                    "上一轮同步有没做完的部分,下次会自动重试。"});
  const auto count = std::to_string(status.pending_conflicts);
  return is_chinese(t) ? count + " 项需要你决定该保留哪一版。"
                       : count + " item(s) need you to pick which version to keep.";
}

SyncHealthButton health_fix_button(std::optional<SyncFix> fix, const SyncHealthCardModel& model, bool busy,
                                   const l10n::AppLocalizations& t) {
  SyncHealthButton button;
  button.fix = fix;
  button.primary = model.foreign;
  button.under_text = model.foreign;
  auto set = [&](Bi label, std::string icon) {
    button.label = pick(t, label);
    button.icon = std::move(icon);
  };
  if (!fix) {
    set({"Sync now", "立即同步"}, "sync");
  } else {
    switch (*fix) {
      case SyncFix::Adopt:
        set(model.rekeyed ? Bi{"Reconnect", "重新接入"} : Bi{"Merge into the other vault", "合并到对方的保险库"},
            "sync");
        break;
      case SyncFix::Reindex: set({"Republish index", "重新发布索引"}, "cloud"); break;
      case SyncFix::Upgrade: set({"Check for updates", "检查更新"}, "refresh"); break;
      case SyncFix::Reconnect: set({"Reconnect", "重新连接"}, "cloud"); break;
      case SyncFix::Contact: set({"Contact us", "联系我们"}, "mail"); break;
      case SyncFix::Retry: set({"Retry", "重试"}, "sync"); break;
    }
  }
  if (busy) button.label = pick(t, {"Syncing…", "同步中…"});
  return button;
}

}  // namespace

bool is_sync_auth_failure(std::optional<std::string_view> error, std::optional<std::string_view> provider) noexcept {
  static constexpr std::array<std::string_view, 4> with_accounts{"webdav", "s3", "dropbox", "onedrive"};
  if (!error) return false;
  // The core's own word for a login the sync server refused, whatever the provider.
  if (fix_holds(*error, "sync_auth_failed")) return true;
  if (!provider) return false;
  if (std::find(with_accounts.begin(), with_accounts.end(), *provider) == with_accounts.end()) return false;
  return fix_holds(*error, "invalid master password or secret key") || fix_holds(*error, "invalidCredentials");
}

SyncFix sync_fix_for(std::optional<std::string_view> error, std::optional<std::string_view> provider) noexcept {
  static constexpr std::array<std::string_view, 2> too_new{"unsupportedSchema", "newer than this client supports"};
  static constexpr std::array<std::string_view, 5> damaged{"corrupted", "integrity check failed",
                                                           "vault signature invalid", "SignatureInvalid",
                                                           "version tag does not match"};
  if (!error) return SyncFix::Retry;
  if (core::is_foreign_vault_error(error) || core::is_vault_rekeyed_error(error)) return SyncFix::Adopt;
  if (is_sync_auth_failure(error, provider)) return SyncFix::Reconnect;
  if (fix_holds(*error, "remote index is gone")) return SyncFix::Reindex;
  if (fix_holds_any(*error, too_new)) return SyncFix::Upgrade;
  if (fix_holds(*error, "sync_credentials_missing")) return SyncFix::Reconnect;
  if (fix_holds(*error, "lost its version tag")) return SyncFix::Retry;
  if (fix_holds_any(*error, damaged)) return SyncFix::Contact;
  return SyncFix::Retry;
}

std::string append_last_succeeded(std::string text, std::string_view label, const l10n::AppLocalizations& texts) {
  text = health_trim_end(std::move(text));
  std::string separator;
  if (health_closes(text))
    separator = " ";
  else
    separator = texts.locale_name().starts_with("zh") ? "。" : ". ";
  const std::string tail =
      is_chinese(texts) ? "上次成功 " + std::string(label) + "。" : "Last succeeded " + std::string(label) + ".";
  return text + separator + tail;
}

SyncHealthCardModel sync_health_card_model(const core::SyncStatus* status, bool busy,
                                           const l10n::AppLocalizations& texts, const QDateTime& now) {
  SyncHealthCardModel model;
  model.state = core::sync_state_of(status, busy);
  const std::optional<std::string_view> last_error =
      status && status->last_error ? std::optional<std::string_view>(*status->last_error) : std::nullopt;
  const std::optional<std::string_view> provider =
      status && status->provider ? std::optional<std::string_view>(*status->provider) : std::nullopt;
  model.rekeyed = core::is_vault_rekeyed_error(last_error);
  model.foreign = core::is_foreign_vault_error(last_error) || model.rekeyed;
  std::optional<std::string> label;
  if (const auto since = core::since_last_success(status, now))
    label = l10n::sync_ago_label(texts, std::chrono::duration_cast<std::chrono::microseconds>(*since));

  switch (model.state) {
    case core::SyncState::LocalOnly:
      model.tone = HealthTone::Muted;
      model.title = pick(texts, {"This device only", "仅本机"});
      model.text = pick(texts, {"Your data lives only on this device. Pick a sync location so it survives a device "
                                "change.",
                                "数据只存在这台设备上。选一个同步位置,换设备时就不会丢。"});
      break;
    case core::SyncState::Syncing:
      model.tone = HealthTone::Accent;
      model.title = pick(texts, {"Syncing", "正在同步"});
      break;
    case core::SyncState::Error:
      model.tone = HealthTone::Danger;
      model.title = pick(texts, {"Sync failed", "同步失败"});
      model.text = health_error_text(*status, texts);
      if (label) model.text = append_last_succeeded(std::move(model.text), *label, texts);
      break;
    case core::SyncState::Attention: {
      const bool peer_offline = core::lan_peer_offline(status);
      model.tone = HealthTone::Warning;
      model.title = health_attention_title(model, peer_offline, texts);
      model.text = health_attention_text(*status, model, peer_offline, texts);
      break;
    }
    case core::SyncState::Synced:
    case core::SyncState::Offline:
      model.tone = HealthTone::Success;
      model.title = pick(texts, {"Synced", "已同步"});
      if (label) model.text = is_chinese(texts) ? "上次成功 " + *label + "。" : "Last succeeded " + *label + ".";
      break;
  }

  if (status == nullptr || !status->enabled) return model;
  std::optional<SyncFix> fix;
  if (model.state == core::SyncState::Error || model.foreign) fix = sync_fix_for(last_error, provider);
  model.button = health_fix_button(fix, model, busy, texts);
  model.retry_link = fix == SyncFix::Contact && !busy;
  return model;
}

std::vector<std::string> last_run_warning_rows(const std::vector<std::string>& warnings,
                                               const l10n::AppLocalizations& texts) {
  std::vector<core::SyncWarningKind> kinds;
  for (const auto& warning : warnings) {
    const auto kind = core::sync_warning_kind(warning);
    if (kind && std::find(kinds.begin(), kinds.end(), *kind) == kinds.end()) kinds.push_back(*kind);
  }
  std::vector<std::string> rows;
  for (const auto kind : kinds) {
    switch (kind) {
      case core::SyncWarningKind::NotUploaded:
        rows.push_back(pick(texts, {"Some changes didn't upload this time — they'll retry on the next sync",
                                    "有些改动这次没传上去,下次同步会自动重试"}));
        break;
      case core::SyncWarningKind::NotDownloaded:
        rows.push_back(pick(texts, {"Some changes from your other devices didn't come through this time — they'll "
                                    "retry on the next sync",
                                    "其他设备的部分改动这次没拉下来,下次同步会自动重试"}));
        break;
      case core::SyncWarningKind::Deferred:
        rows.push_back(pick(texts, {"Another device was syncing at the same moment — your changes will go up on the "
                                    "next sync",
                                    "另一台设备正好也在同步,你的改动下次同步时再传"}));
        break;
      case core::SyncWarningKind::RemoteFolderMissing:
        rows.push_back(pick(texts, {"The WebDAV sync folder doesn't exist and couldn't be created. Check the address "
                                    "and that this account can write there.",
                                    "WebDAV 上的同步目录不存在,也没法自动创建:请检查地址,以及这个账号有没有写权限"}));
        break;
    }
  }
  return rows;
}

std::vector<LastRunStat> last_run_stats(const core::SyncRunResult& run, const l10n::AppLocalizations& texts) {
  return {
      {pick(texts, {"Uploaded", "上传"}), run.uploaded},
      {pick(texts, {"Downloaded", "下载"}), run.downloaded},
      {pick(texts, {"Remote trashed", "远端删除"}), run.remote_trashed},
      {pick(texts, {"Local trashed", "本地删除"}), run.local_trashed},
      {pick(texts, {"Auto-resolved", "冲突自动解决"}), run.conflicts_resolved},
      {pick(texts, {"Pending conflicts", "冲突待处理"}), run.pending_conflicts, run.pending_conflicts >= 1},
  };
}

}  // namespace vault_ui::settings
