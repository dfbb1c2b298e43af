#include "vault_ui/ai/ai_texts.hpp"

#include <algorithm>
#include <memory>
#include <span>

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QString>

#include <fmt/format.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include "app_core/services/mcp_setup_service.hpp"
#include "design_system/fonts.hpp"
#include "vault_ui/settings/bilingual.hpp"

namespace vault_ui::ai {
namespace {

using l10n::AppLocalizations;
using settings::Bi;
using settings::is_chinese;
using settings::pick;

std::string en_zh(const AppLocalizations& texts, std::string en, std::string zh) {
  return is_chinese(texts) ? std::move(zh) : std::move(en);
}

constexpr TimeMs minute_ms = 60'000;
constexpr TimeMs hour_ms = 60 * minute_ms;
constexpr TimeMs day_ms = 24 * hour_ms;
// A received request counts as waiting on this phone for this long.
constexpr TimeMs received_pending_ms = 10 * minute_ms;

struct ActionText {
  std::string_view action;
  Bi text;
};
constexpr ActionText action_texts[] = {
    {"ask", {"Asked to use", "请求使用"}},
    {"grant_unlock", {"Asked to use · Allowed (until locked)", "请求使用 · 已允许(本次解锁期间)"}},
    {"grant_always", {"Asked to use · Allowed (don’t ask again)", "请求使用 · 已允许(以后不用再问)"}},
    {"deny", {"Asked to use · Not allowed", "请求使用 · 未允许"}},
    {"expire", {"Asked to use · No answer", "请求使用 · 没有回应"}},
    {"dup_use_existing", {"Wanted a copy · Used the existing one", "想另存一份 · 用了已有的这条"}},
    {"dup_save_new", {"Saved as a new item", "另存为新条目"}},
};

struct FieldText {
  std::string_view key;
  Bi text;
};
constexpr FieldText field_texts[] = {
    {"password", {"Password", "密码"}},
    {"username", {"Username", "用户名"}},
    {"totp", {"One-Time Password", "一次性密码"}},
};

std::string read_base_text(const AppLocalizations& texts, const AiAccessEntry& entry) {
  if (!entry.field) {
    if (entry.action == "project_get") return pick(texts, {"Project variables", "项目变量"});
    return pick(texts, {"Whole item", "整个条目"});
  }
  for (const auto& known : field_texts)
    if (known.key == *entry.field) return pick(texts, known.text);
  return *entry.field;
}

struct StatusText {
  std::string_view code;
  Bi text;
};
constexpr StatusText status_texts[] = {
    {"pending", {"Waiting", "待确认"}},
    {"answered", {"Phone sent this item", "手机交出了这一条"}},
    {"revoked", {"Withdrawn (unlocked on computer)", "已撤回(电脑上已解锁)"}},
    {"denied", {"Denied on phone", "手机上拒绝了"}},
    {"unlocked_here", {"Unlocked on this computer", "在电脑上解锁了"}},
    {"no_peers", {"No phone to approve", "没有可确认的手机"}},
    {"failed", {"Couldn't reach your phone", "没能发到手机"}},
    {"expired", {"Nobody approved — expired", "没人确认,已过期"}},
    {"granted:0", {"Phone allowed once", "手机放行了这一次"}},
};
constexpr StatusText mine_status_texts[] = {
    {"mine:received", {"Received, not handled on this phone", "收到,未在这台手机处理"}},
    {"mine:answered", {"You handed over this item", "你交出了这一条"}},
    {"mine:denied", {"You denied", "你拒绝了"}},
    {"mine:granted:0", {"You allowed it once", "你放行了这一次"}},
};

std::optional<std::string> table_status(const AppLocalizations& texts, std::string_view code,
                                        std::span<const StatusText> table) {
  for (const auto& row : table)
    if (row.code == code) return pick(texts, row.text);
  return std::nullopt;
}

std::string status_of_code(const AppLocalizations& texts, const std::string& code) {
  if (auto text = table_status(texts, code, status_texts)) return *text;
  constexpr std::string_view granted = "granted:";
  if (code.starts_with(granted)) {
    const auto n = code.substr(granted.size());
    return en_zh(texts, "Phone allowed " + n + " min", "手机放行了 " + n + " 分钟");
  }
  if (auto text = table_status(texts, code, mine_status_texts)) return *text;
  constexpr std::string_view mine_granted = "mine:granted:";
  if (code.starts_with(mine_granted)) {
    const auto n = code.substr(mine_granted.size());
    return en_zh(texts, "You allowed " + n + " min", "你放行了 " + n + " 分钟");
  }
  return code;
}

bool has_ascii_letter(std::string_view word) {
  return std::any_of(word.begin(), word.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && is_space(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !is_space(text[end])) ++end;
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

std::string icu_pattern_text(const icu::Locale& locale, const char* skeleton, UDate when) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return {};
  const auto pattern = generator->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
  icu::SimpleDateFormat format(pattern, locale, status);
  if (U_FAILURE(status)) return {};
  icu::UnicodeString text;
  format.format(when, text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string ai_access_relative_time(const AppLocalizations& texts, TimeMs at, TimeMs now) {
  const TimeMs elapsed = now - at;
  const TimeMs minutes = elapsed / minute_ms;
  const TimeMs hours = elapsed / hour_ms;
  const TimeMs days = elapsed / day_ms;
  if (minutes < 1) return pick(texts, {"just now", "刚刚"});
  if (hours < 1) return en_zh(texts, fmt::format("{} min ago", minutes), fmt::format("{} 分钟前", minutes));
  if (days >= 1) return en_zh(texts, fmt::format("{} d ago", days), fmt::format("{} 天前", days));
  return en_zh(texts, fmt::format("{} h ago", hours), fmt::format("{} 小时前", hours));
}

std::string ai_access_absolute_time(const AppLocalizations& texts, TimeMs at) {
  // ICU formats in the process's default zone, the local time.
  const icu::Locale locale(is_chinese(texts) ? "zh" : "en");
  const auto when = static_cast<UDate>(at);
  return icu_pattern_text(locale, "MMMd", when) + " " + icu_pattern_text(locale, "Hm", when);
}

std::string ai_access_what(const AppLocalizations& texts, const AiAccessEntry& entry) {
  for (const auto& known : action_texts)
    if (known.action == entry.action) return pick(texts, known.text);
  auto text = read_base_text(texts, entry);
  // The entry's via carries the project stage the read was for.
  if (entry.via) text += " · " + *entry.via;
  return text;
}

std::string entry_client(const AppLocalizations& texts, const AiAccessEntry& entry) {
  if (entry.unverified) return pick(texts, {"Unrecognized program", "未识别的程序"});
  if (auto label = app_core::services::ai_client_label_from_wire(entry.client)) return *label;
  return pick(texts, {"AI client", "AI 客户端"});
}

std::string deleted_item_title(const AppLocalizations& texts) { return pick(texts, {"Deleted item", "已删除的条目"}); }

std::string count_phrase(const AppLocalizations& texts, std::size_t count) {
  if (is_chinese(texts)) return std::to_string(count);
  return texts.count_items(static_cast<std::int64_t>(count));
}

std::string all_entries_label(const AppLocalizations& texts, std::size_t count) {
  return en_zh(texts, fmt::format("All {}", count), fmt::format("全部 {} 条", count));
}

std::string remote_status_text(const AppLocalizations& texts, const RemoteApprovalRecord& record) {
  auto text = status_of_code(texts, record.result);
  if (!record.delivered) text += " · " + pick(texts, {"notification not delivered", "通知没送到"});
  return text;
}

RemoteTone remote_tone(const RemoteApprovalRecord& record, TimeMs now) {
  const auto& code = record.result;
  if (code == "denied" || code == "mine:denied") return RemoteTone::Danger;
  if (code == "expired" || code == "no_peers") return RemoteTone::Warning;
  if (code == "failed" || !record.delivered) return RemoteTone::Warning;
  if (code == "pending") return RemoteTone::Pending;
  if (code == "mine:received")
    return now - record.at_ms < received_pending_ms ? RemoteTone::Pending : RemoteTone::Neutral;
  if (code == "answered") return RemoteTone::Success;
  if (code.starts_with("granted:") || code.starts_with("mine:")) return RemoteTone::Success;
  return RemoteTone::Neutral;
}

std::optional<std::string> remote_reads_text(const AppLocalizations& texts, const RemoteApprovalRecord& record) {
  if (!record.summary) return std::nullopt;
  const auto count = record.summary->reads.size();
  return en_zh(texts, fmt::format("read {}", count), fmt::format("读取了 {} 条", count));
}

bool remote_row_expandable(const RemoteApprovalRecord& record) noexcept {
  return record.summary && !record.summary->reads.empty();
}

std::string remote_row_time(TimeMs at) {
  const auto local = QDateTime::fromMSecsSinceEpoch(at).toLocalTime();
  return local.toString(QStringLiteral("M/d H:mm")).toStdString();
}

std::vector<RemoteApprovalRecord> visible_remote_records(
    const std::optional<std::vector<RemoteApprovalRecord>>& records) {
  std::vector<RemoteApprovalRecord> shown;
  if (!records) return shown;
  for (const auto& record : *records)
    if (!(record.summary && record.summary->ended == "merged")) shown.push_back(record);
  return shown;
}

double stat_label_width(std::string_view text, double text_scale) {
  QFont font = design_system::text_font();
  font.setPixelSize(12);
  font.setWeight(QFont::Medium);
  const QFontMetricsF metrics(font);
  return metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))) * text_scale;
}

bool latin_words_fit(const std::vector<std::string>& labels, double row_width, double text_scale, TextWidth measure) {
  // Three cards 12 apart, each with its padding (32) and icon (14).
  const double available = (row_width - 24) / 3 - 32 - 14;
  const double scale = text_scale > 0 ? text_scale : 1.0;
  for (const auto& label : labels)
    for (auto word : words_of(label))
      if (has_ascii_letter(word) && measure(word, scale) > available) return false;
  return true;
}

}  // namespace vault_ui::ai
