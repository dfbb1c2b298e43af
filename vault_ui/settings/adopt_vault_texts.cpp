#include "vault_ui/settings/adopt_vault_texts.hpp"

#include "vault_ui/settings/bilingual.hpp"

namespace vault_ui::settings {

AdoptDialogTexts adopt_dialog_texts(const l10n::AppLocalizations& t, bool rejoin) {
  AdoptDialogTexts out;
  out.note = pick(t, {"This device's data is fully backed up first; if any step fails, everything is restored as it "
                      "was.",
                      "合并前会先完整备份这台设备的数据,任何一步失败都会原样恢复。"});
  if (rejoin) {
    out.title = pick(t, {"Reconnect this device", "需要重新接入"});
    out.explanation = pick(t, {"You changed the master password and encryption keys on another device. Enter the new "
                               "master password to reconnect this one — any changes it hasn't synced yet come along.",
                               "你在另一台设备上更换了主密码和加密密钥。输入新的主密码,这台设备会重新接入;"
                               "它上面还没同步出去的修改会一并带过去。"});
    out.field_label = pick(t, {"New master password", "新的主密码"});
    out.submit = pick(t, {"Reconnect", "重新接入"});
    out.submit_busy = pick(t, {"Reconnecting…", "正在重新接入…"});
  } else {
    out.title = pick(t, {"The other device already has a vault", "对方已有保险库"});
    out.explanation = pick(t, {"Enter its master password. The items on this device will be merged in, and both "
                               "devices stay in sync from then on.",
                               "输入它的主密码,这台设备上现有的条目会合并进去,之后两边保持同步。"});
    out.field_label = pick(t, {"Master password of the other vault", "对方保险库的主密码"});
    out.submit = pick(t, {"Merge", "合并"});
    out.submit_busy = pick(t, {"Merging…", "正在合并…"});
  }
  return out;
}

std::string adopt_done_title(const l10n::AppLocalizations& t, bool rejoin) {
  return rejoin ? pick(t, {"Reconnected", "已重新接入"}) : pick(t, {"Merged", "已经合并好了"});
}

namespace {

std::string adopt_count_paragraph(const l10n::AppLocalizations& t, bool rejoin, std::int64_t n) {
  const auto count = std::to_string(n);
  if (rejoin) {
    if (n == 0) return pick(t, {"This device now uses the new keys.", "这台设备已经用上新的密钥。"});
    if (is_chinese(t)) return "这台设备已经用上新的密钥," + count + " 条之前没同步出去的修改也已带过去。";
    if (n == 1) return "This device now uses the new keys, and 1 change it hadn't synced was brought along.";
    return "This device now uses the new keys, and " + count + " changes it hadn't synced were brought along.";
  }
  if (is_chinese(t)) return "已把这台设备上的 " + count + " 条合并进去,两边现在是同一个保险库。";
  const std::string merged =
      n == 1 ? "Merged 1 item from this device." : "Merged " + count + " items from this device.";
  return merged + " Both devices now share one vault.";
}

}  // namespace

std::vector<std::string> adopt_done_paragraphs(const l10n::AppLocalizations& t, bool rejoin,
                                               const app_core::services::AdoptVaultResult& result,
                                               const std::string& biometric_name) {
  std::vector<std::string> paragraphs{adopt_count_paragraph(t, rejoin, result.item_count)};
  if (result.push_error)
    paragraphs.push_back(pick(t, {"Sending the merge to the other device didn't go through this time — it will catch "
                                  "up on the next sync.",
                                  "推给对方这一次没成功,稍后同步时会自动补上。"}));
  paragraphs.push_back(t.adopt_vault_done_biometric(biometric_name));
  return paragraphs;
}

}  // namespace vault_ui::settings
