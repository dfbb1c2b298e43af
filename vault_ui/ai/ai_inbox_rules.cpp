#include "vault_ui/ai/ai_inbox_rules.hpp"

#include <algorithm>

#include "vault_ui/settings/bilingual.hpp"

namespace vault_ui::ai {

using settings::pick;

std::string ai_intro_text(const l10n::AppLocalizations& texts) {
  return pick(texts, {"Connect an AI assistant to work with your passwords within the scope you allow, with a log of "
                      "everything it reads.",
                      "接入 AI 助手,让它在你划定的范围内读写密码,读了什么都有记录。"});
}
std::string ai_intro_connect(const l10n::AppLocalizations& texts) { return pick(texts, {"Connect", "去接入"}) + " ›"; }
std::string ai_intro_dismiss_label(const l10n::AppLocalizations& texts) { return pick(texts, {"Dismiss", "关闭提示"}); }

InboxLine inbox_line(const AiInboxNoticeEntry& entry, const l10n::AppLocalizations& texts) {
  if (entry.pending) {
    return {InboxIcon::Clock, InboxTone::Secondary, entry.summary, pick(texts, {"Waiting for you", "等你决定"}),
            InboxTone::Secondary};
  }
  if (entry.ok) return {InboxIcon::Check, InboxTone::Success, entry.summary, entry.detail, InboxTone::Secondary};
  return {InboxIcon::Alert, InboxTone::Danger, entry.summary, entry.detail, InboxTone::Danger};
}

std::string inbox_title(const std::vector<AiInboxNoticeEntry>& entries, const l10n::AppLocalizations& texts) {
  const auto saved = std::ranges::count_if(entries, [](const AiInboxNoticeEntry& entry) { return entry.ok; });
  const auto count = std::to_string(saved);
  return settings::is_chinese(texts) ? "AI 在锁定期间存入了 " + count + " 条"
                                     : "AI saved " + count + " items while locked";
}

std::string inbox_lead(const l10n::AppLocalizations& texts) {
  return pick(texts, {"These were queued by AI while Orbalen was locked and were added when you unlocked. Please look "
                      "them over.",
                      "这些是 Orbalen 锁着时 AI 排队的写入,解锁后已自动入库,请过目。"});
}
std::string inbox_done(const l10n::AppLocalizations& texts) { return pick(texts, {"Done", "完成"}); }

}  // namespace vault_ui::ai
