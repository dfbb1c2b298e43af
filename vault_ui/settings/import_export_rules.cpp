#include "vault_ui/settings/import_export_rules.hpp"

#include <fmt/format.h>

#include <system_error>

#include "base/utf8.hpp"
#include "vault_ui/settings/bilingual.hpp"

namespace vault_ui::settings {

namespace {

constexpr std::size_t failure_text_limit = 120;
// A refusal's reason often ends with what to do instead: room for it whole.
constexpr std::size_t reason_text_limit = 240;

bool is_core_error_kind(std::string_view text, std::string_view kind) {
  return text.starts_with(fmt::format("FfiError.{}(", kind));
}

// The first `limit` characters (never splitting one) and "…" when longer.
std::string cut_to_characters(std::string_view text, std::size_t limit) {
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < limit; ++count)
    at += std::max<std::size_t>(1, base::utf8_sequence_length(text.substr(at)));
  if (at >= text.size()) return std::string(text);
  return std::string(text.substr(0, at)) + "…";
}

std::string wrong_password_of_flow(const l10n::AppLocalizations& texts, FlowContext context) {
  switch (context) {
    // A database that also needs a challenge-response key (a YubiKey) looks
    // exactly like a wrong key: nothing in the file says it needs one.
    case FlowContext::KeePass:
      return pick(texts, {"KeePass master password is incorrect. A database that also needs a YubiKey "
                          "(challenge-response) can't be imported: remove that key from the database first",
                          "KeePass 主密码错误。还需要 YubiKey(挑战-响应)的数据库无法导入:请先从数据库中移除该密钥"});
    case FlowContext::BackupRestore: return pick(texts, {"Backup password is incorrect", "备份密码错误"});
    case FlowContext::Other: break;
  }
  return pick(texts, {"Password is incorrect", "密码错误"});
}

// The core's own reason inside "FfiError.<kind>(field0: <reason>)", when it gives one.
std::optional<std::string_view> core_reason(std::string_view text) {
  constexpr std::string_view field = "(field0: ";
  const std::size_t at = text.find(field);
  if (at == std::string_view::npos || !text.ends_with(')')) return std::nullopt;
  const std::string_view reason =
      base::trim_white_space(text.substr(at + field.size(), text.size() - at - field.size() - 1));
  if (reason.empty()) return std::nullopt;
  return reason;
}

bool is_file_at(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::string humanize(const l10n::AppLocalizations& texts, FlowContext context,
                     const app_core::services::ServiceError& failure) {
  const std::string_view text = failure.message;
  if (is_core_error_kind(text, "invalidCredentials")) return wrong_password_of_flow(texts, context);
  if (is_core_error_kind(text, "notUnlocked")) return pick(texts, {"Vault is not unlocked", "保险库未解锁"});
  // A refused file says why in the core's words (".kdb files are not
  // supported", "this export is password-protected"); the kind alone only
  // where the core gave no reason.
  for (const auto& [kind, words] :
       {std::pair{std::string_view("invalidInput"), Bi{"Invalid file format", "文件格式不正确"}},
        std::pair{std::string_view("corrupted"), Bi{"File is corrupted", "文件已损坏"}}})
    if (is_core_error_kind(text, kind)) {
      if (const auto reason = core_reason(text)) return cut_to_characters(*reason, reason_text_limit);
      return pick(texts, words);
    }
  return cut_to_characters(text, failure_text_limit);
}

FlowToast failure_toast(const l10n::AppLocalizations& texts, FlowContext context,
                        const app_core::services::ServiceError& failure) {
  return {pick(texts, {"Operation failed: ", "操作失败:"}) + humanize(texts, context, failure), ToastTone::Danger};
}

FlowToast authentication_cancelled_toast(const l10n::AppLocalizations& texts) {
  return {pick(texts, {"Authentication cancelled — action not performed", "已取消身份验证 — 操作未执行"}),
          ToastTone::Neutral};
}

FlowToast import_result_toast(const l10n::AppLocalizations& texts, std::string_view label,
                              const app_core::services::ImportOutcome& outcome) {
  // Nothing brought in is never a success, whatever else the file held.
  const ToastTone tone = outcome.imported == 0 ? ToastTone::Danger : ToastTone::Success;
  if (outcome.imported == 0 && outcome.skipped == 0 && outcome.skipped_details.empty()) {
    if (is_chinese(texts)) return {fmt::format("{}:文件里没有可导入的项目,未导入任何内容", label), tone};
    return {fmt::format("{}: nothing was imported; the file holds no items that could be read", label), tone};
  }
  if (is_chinese(texts))
    return {fmt::format("{} 已导入 {} 条 / 跳过 {} 条", label, outcome.imported, outcome.skipped), tone};
  return {fmt::format("{}: {} imported / {} skipped", label, outcome.imported, outcome.skipped), tone};
}

DetailsCut cut_details(const l10n::AppLocalizations& texts, const std::vector<std::string>& messages) {
  DetailsCut cut;
  for (std::size_t at = 0; at < messages.size() && at < shown_details_limit; ++at)
    cut.bullets.push_back("• " + messages[at]);
  if (messages.size() > shown_details_limit) {
    const std::size_t rest = messages.size() - shown_details_limit;
    cut.caption = is_chinese(texts) ? fmt::format("… 余下 {} 条已省略", rest) : fmt::format("… {} more omitted", rest);
  }
  return cut;
}

std::string details_title(const l10n::AppLocalizations& texts, std::string_view label) {
  return fmt::format("{}{}", label, pick(texts, {" skipped details", " 导入跳过明细"}));
}

std::optional<std::string> export_password_error(const l10n::AppLocalizations& texts,
                                                 const base::SecretString& password,
                                                 const base::SecretString& confirmation) {
  if (base::utf8_char_count(password.view()) < 8)
    return pick(texts, {"Export password must be at least 8 characters", "导出密码至少 8 位"});
  if (password.view() != confirmation.view()) return pick(texts, {"Passwords do not match", "两次输入不一致"});
  return std::nullopt;
}

std::expected<std::filesystem::path, std::string> find_1pif_data_file(const l10n::AppLocalizations& texts,
                                                                      const std::filesystem::path& chosen) {
  for (const auto& candidate : {chosen / "data.1pif", chosen})
    if (is_file_at(candidate)) return candidate;
  std::vector<std::filesystem::path> exports;
  std::error_code error;
  for (std::filesystem::directory_iterator at(chosen, error), end; !error && at != end; at.increment(error))
    if (at->is_directory(error) && at->path().string().ends_with(".1pif")) exports.push_back(at->path());
  if (exports.size() == 1 && is_file_at(exports.front() / "data.1pif")) return exports.front() / "data.1pif";
  return std::unexpected(pick(texts, {"No data.1pif in the selected folder — pick the .1pif exported by 1Password",
                                      "所选文件夹里没有 data.1pif —— 请直接选中 1Password 导出的 .1pif"}));
}

std::string items_phrase(std::int64_t count) {
  return count == 1 ? std::string("1 item") : fmt::format("{} items", count);
}
std::string attachments_phrase(std::int64_t count) {
  return count == 1 ? std::string("1 attachment") : fmt::format("{} attachments", count);
}

std::string backup_restored_text(const l10n::AppLocalizations& texts, const app_core::services::BackupStats& stats) {
  if (stats.attachments == 0)
    return is_chinese(texts) ? fmt::format("已从备份导入 {} 条", stats.items)
                             : fmt::format("Restored {} item(s) from backup", stats.items);
  return is_chinese(texts) ? fmt::format("已从备份导入 {} 条、{} 个附件", stats.items, stats.attachments)
                           : fmt::format("Restored {} and {} from backup", items_phrase(stats.items),
                                         attachments_phrase(stats.attachments));
}

std::string backup_not_restored_title(const l10n::AppLocalizations& texts, std::int64_t count) {
  return is_chinese(texts) ? fmt::format("有 {} 个附件没能恢复", count)
                           : attachments_phrase(count) + " couldn't be restored";
}

std::string backup_not_restored_body(const l10n::AppLocalizations& texts) {
  return pick(texts,
              {"They aren't in this backup: backups made by older versions don't include attachments, or the "
               "files weren't on that device when it was exported. The items themselves were imported.",
               "这份备份里没有它们:旧版本导出的备份不含附件,也可能导出时文件就不在那台设备上。条目本身已经导入。"});
}

std::string backup_exported_text(const l10n::AppLocalizations& texts, const app_core::services::BackupStats& stats,
                                 const std::string& path) {
  if (stats.attachments < 1) return is_chinese(texts) ? "已加密导出到 " + path : "Encrypted export saved to " + path;
  return is_chinese(texts) ? fmt::format("已加密导出 {} 条、{} 个附件到 {}", stats.items, stats.attachments, path)
                           : fmt::format("Encrypted backup saved to {} — {}, {}", path, items_phrase(stats.items),
                                         attachments_phrase(stats.attachments));
}

std::string backup_left_out_title(const l10n::AppLocalizations& texts, std::int64_t count) {
  if (is_chinese(texts)) return fmt::format("有 {} 个附件没进备份", count);
  return (count == 1 ? std::string("1 attachment was") : fmt::format("{} attachments were", count)) +
         " left out of the backup";
}

std::string backup_left_out_body(const l10n::AppLocalizations& texts) {
  return pick(texts,
              {"These attachments haven't reached this device yet, so their files aren't here to back up. "
               "Sync the device that added them, then export again.",
               "这些附件还没同步到这台设备,文件不在本机,所以带不走。等添加它们的那台设备同步一次,再重新导出一份。"});
}

std::string plain_csv_saved_text(const l10n::AppLocalizations& texts, std::int64_t count,
                                 const std::optional<std::filesystem::path>& path) {
  if (path)
    return is_chinese(texts) ? fmt::format("已导出 {} 条到 {}", count, path->string())
                             : fmt::format("Exported {} to {}", items_phrase(count), path->string());
  return is_chinese(texts) ? fmt::format("已导出 {} 条 — 请在分享面板里选择保存位置", count)
                           : fmt::format("Exported {} — choose where to save in the share sheet", items_phrase(count));
}

std::string timestamped_file_name(std::int64_t now_ms, std::string_view extension) {
  return fmt::format("Orbalen-{}{}", now_ms, extension);
}

}  // namespace vault_ui::settings
