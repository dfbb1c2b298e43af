/*
 * Turns AI access log entries and remote approval records into display texts, tones and filtered
 * lists, and checks whether statistic labels fit their cards. Wire codes are looked up in constant
 * tables of localization getters; a status or field code without a row is shown as it is. Remote
 * rows take their words from status_of_code and their colour from remote_tone, which test the same
 * codes separately, so a new code has to be considered in both. No state is kept, and functions
 * that depend on the current time receive it as an argument.
 */
#include "vault_ui/ai/ai_texts.hpp"

#include <algorithm>
#include <memory>
#include <span>

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QString>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include "app_core/services/mcp_setup_service.hpp"
#include "design_system/fonts.hpp"

namespace vault_ui::ai {
namespace {

using app_core::l10n::AppLocalizations;
using Text = std::string_view (AppLocalizations::*)() const noexcept;

// Times are whole milliseconds. A day here is a fixed 86,400,000 ms, not a calendar day, so "days
// ago" does not turn over at midnight.
constexpr TimeMs minute_ms = 60'000;
constexpr TimeMs hour_ms = 60 * minute_ms;
constexpr TimeMs day_ms = 24 * hour_ms;
// A received request counts as waiting on this phone for this long.
constexpr TimeMs received_pending_ms = 10 * minute_ms;

// Pairs a code with a getter instead of a text, so the tables can be constants and the language is
// chosen at the call.
struct ActionText {
  std::string_view action;
  Text text;
};
// An action missing from this table is treated by ai_access_what as a read, so a new action that
// is not a read needs a row here.
constexpr ActionText action_texts[] = {
    {"ask", &AppLocalizations::ai_log_action_ask},
    {"grant_unlock", &AppLocalizations::ai_log_action_grant_unlock},
    {"grant_always", &AppLocalizations::ai_log_action_grant_always},
    {"deny", &AppLocalizations::ai_log_action_deny},
    {"expire", &AppLocalizations::ai_log_action_expire},
    {"dup_use_existing", &AppLocalizations::ai_log_action_dup_use_existing},
    {"dup_save_new", &AppLocalizations::ai_log_action_dup_save_new},
};

struct FieldText {
  std::string_view key;
  Text text;
};
constexpr FieldText field_texts[] = {
    {"password", &AppLocalizations::copy_field_password},
    {"username", &AppLocalizations::copy_field_username},
    {"totp", &AppLocalizations::custom_field_type_otp},
};

// Names what was read. Without a field it is the project's variables for "project_get" and the
// whole item for other actions. With a field, "totp" gets its label, while a key such as "pin" is
// returned as it stands.
std::string read_base_text(const AppLocalizations& texts, const AiAccessEntry& entry) {
  if (!entry.field) {
    if (entry.action == "project_get") return std::string(texts.ai_log_project_variables());
    return std::string(texts.ai_log_whole_item());
  }
  for (const auto& known : field_texts)
    if (known.key == *entry.field) return std::string((texts.*known.text)());
  return *entry.field;
}

struct StatusText {
  std::string_view code;
  Text text;
};
// These rows are matched as whole codes. "granted:0" has its own row because its wording differs
// from the one with minutes.
constexpr StatusText status_texts[] = {
    {"pending", &AppLocalizations::ai_log_status_pending},
    {"answered", &AppLocalizations::ai_log_status_answered},
    {"revoked", &AppLocalizations::ai_log_status_revoked},
    {"denied", &AppLocalizations::ai_log_status_denied},
    {"unlocked_here", &AppLocalizations::ai_log_status_unlocked_here},
    {"no_peers", &AppLocalizations::ai_log_status_no_peers},
    {"failed", &AppLocalizations::ai_log_status_failed},
    {"expired", &AppLocalizations::ai_log_status_expired},
    {"granted:0", &AppLocalizations::ai_log_status_granted_once},
};
constexpr StatusText mine_status_texts[] = {
    {"mine:received", &AppLocalizations::ai_log_status_mine_received},
    {"mine:answered", &AppLocalizations::ai_log_status_mine_answered},
    {"mine:denied", &AppLocalizations::ai_log_status_mine_denied},
    {"mine:granted:0", &AppLocalizations::ai_log_status_mine_granted_once},
};

// Takes the table as a span so that both status tables share one lookup. An empty result means no
// row matched, and the caller goes on to its next rule.
std::optional<std::string> table_status(const AppLocalizations& texts, std::string_view code,
                                        std::span<const StatusText> table) {
  for (const auto& row : table)
    if (row.code == code) return std::string((texts.*row.text)());
  return std::nullopt;
}

// Exact rows must be tried before the prefixes, or "granted:0" would be shown as a grant of 0
// minutes. "granted:15" has no row, so its prefix is cut and "15" goes into the minutes text. The
// remainder is not parsed as a number, and an unknown code is returned unchanged.
std::string status_of_code(const AppLocalizations& texts, const std::string& code) {
  if (auto text = table_status(texts, code, status_texts)) return *text;
  constexpr std::string_view granted = "granted:";
  if (code.starts_with(granted)) {
    const auto n = code.substr(granted.size());
    return texts.ai_log_status_granted_minutes(n);
  }
  if (auto text = table_status(texts, code, mine_status_texts)) return *text;
  constexpr std::string_view mine_granted = "mine:granted:";
  if (code.starts_with(mine_granted)) {
    const auto n = code.substr(mine_granted.size());
    return texts.ai_log_status_mine_granted_minutes(n);
  }
  return code;
}

// Bytes of multi-byte UTF-8 characters lie outside both ranges, so a purely Chinese word gives
// false.
bool has_ascii_letter(std::string_view word) {
  return std::any_of(word.begin(), word.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// Compares plain bytes, so the result depends on no locale and bytes above 127 need no cast.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The words are views into the given text, which must outlive them. Runs of spaces give no empty
// words: "  a  b " yields "a" and "b".
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && is_space(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !is_space(text[end])) ++end;
    // After trailing spaces the start and end meet at the end of the text, and this test keeps
    // that empty word out.
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

// Asks ICU for the locale's own pattern for a skeleton and formats the time with it. A failure at
// any checked step gives an empty string.
std::string icu_pattern_text(const icu::Locale& locale, const char* skeleton, UDate when) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return {};
  // ICU calls return at once when the status already holds an error, so the one check after the
  // formatter is built covers this call as well.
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

// Whole-number division rounds down: 90 minutes give 90 minutes, 1 hour and 0 days, shown as 1
// hour. A time later than now gives a value below one minute and reads as just now.
std::string ai_access_relative_time(const AppLocalizations& texts, TimeMs at, TimeMs now) {
  const TimeMs elapsed = now - at;
  const TimeMs minutes = elapsed / minute_ms;
  const TimeMs hours = elapsed / hour_ms;
  const TimeMs days = elapsed / day_ms;
  if (minutes < 1) return std::string(texts.sync_ago_just_now());
  if (hours < 1) return texts.sync_ago_minutes(minutes);
  if (days >= 1) return texts.sync_ago_days(days);
  return texts.sync_ago_hours(hours);
}

std::string ai_access_absolute_time(const AppLocalizations& texts, TimeMs at) {
  // ICU formats in the process's default zone, the local time.
  const icu::Locale locale(texts.language() == app_core::l10n::Language::Zh ? "zh" : "en");
  // UDate also counts milliseconds since the Unix epoch, so the value needs no scaling.
  const auto when = static_cast<UDate>(at);
  // Date and time are formatted apart and joined, which puts the date first in both languages. The
  // "Hm" skeleton asks for the 24-hour clock.
  return icu_pattern_text(locale, "MMMd", when) + " " + icu_pattern_text(locale, "Hm", when);
}

// Table actions return early, so their field and via are not shown. For other actions a via is
// appended: the field "pin" with the via "prod" gives "pin · prod".
std::string ai_access_what(const AppLocalizations& texts, const AiAccessEntry& entry) {
  for (const auto& known : action_texts)
    if (known.action == entry.action) return std::string((texts.*known.text)());
  auto text = read_base_text(texts, entry);
  // The entry's via carries the project stage the read was for.
  if (entry.via) text += " · " + *entry.via;
  return text;
}

// The unverified test comes first, so a client name recorded for such a program is not displayed.
// A verified client without a known label gets the generic text.
std::string entry_client(const AppLocalizations& texts, const AiAccessEntry& entry) {
  if (entry.unverified) return std::string(texts.ai_log_unrecognized_program());
  if (auto label = app_core::services::ai_client_label_from_wire(entry.client)) return *label;
  return std::string(texts.ai_log_ai_client());
}

std::string deleted_item_title(const AppLocalizations& texts) { return std::string(texts.ai_log_deleted_item()); }

// The Chinese form of the count row is the bare number.
std::string count_phrase(const AppLocalizations& texts, std::size_t count) {
  return texts.count_items(static_cast<std::int64_t>(count));
}

std::string all_entries_label(const AppLocalizations& texts, std::size_t count) {
  return texts.ai_log_all_entries(static_cast<std::int64_t>(count));
}

// The delivery note is added to whatever status the code gives, so a failed delivery does not hide
// the result.
std::string remote_status_text(const AppLocalizations& texts, const RemoteApprovalRecord& record) {
  auto text = status_of_code(texts, record.result);
  if (!record.delivered) text += " · " + std::string(texts.ai_log_notification_not_delivered());
  return text;
}

// The first match wins, so the order is part of the result. A refusal stays Danger even when it
// was not delivered, while an undelivered "pending" becomes Warning. Codes without a rule, such as
// "revoked", end as Neutral.
RemoteTone remote_tone(const RemoteApprovalRecord& record, TimeMs now) {
  const auto& code = record.result;
  if (code == "denied" || code == "mine:denied") return RemoteTone::Danger;
  if (code == "expired" || code == "no_peers") return RemoteTone::Warning;
  if (code == "failed" || !record.delivered) return RemoteTone::Warning;
  if (code == "pending") return RemoteTone::Pending;
  // The comparison is strict: at 599,999 ms the request is still Pending, at 600,000 ms it is
  // Neutral.
  if (code == "mine:received")
    return now - record.at_ms < received_pending_ms ? RemoteTone::Pending : RemoteTone::Neutral;
  if (code == "answered") return RemoteTone::Success;
  // The broad "mine:" test relies on "mine:denied" and "mine:received" having been handled above;
  // moved up, it would show a refusal as a success.
  if (code.starts_with("granted:") || code.starts_with("mine:")) return RemoteTone::Success;
  return RemoteTone::Neutral;
}

// A summary with no reads still gives a text with the count 0, although remote_row_expandable does
// not let that row open.
std::optional<std::string> remote_reads_text(const AppLocalizations& texts, const RemoteApprovalRecord& record) {
  if (!record.summary) return std::nullopt;
  const auto count = record.summary->reads.size();
  return texts.ai_log_remote_reads(static_cast<std::int64_t>(count));
}

bool remote_row_expandable(const RemoteApprovalRecord& record) noexcept {
  return record.summary && !record.summary->reads.empty();
}

// The pattern is fixed for both languages, giving for example "3/7 9:05" in local time.
std::string remote_row_time(TimeMs at) {
  const auto local = QDateTime::fromMSecsSinceEpoch(at).toLocalTime();
  return local.toString(QStringLiteral("M/d H:mm")).toStdString();
}

// Leaves out records whose summary ended as "merged" and keeps the rest in their order. A record
// without a summary stays, and a missing list gives the same empty result as an empty one.
std::vector<RemoteApprovalRecord> visible_remote_records(
    const std::optional<std::vector<RemoteApprovalRecord>>& records) {
  std::vector<RemoteApprovalRecord> shown;
  if (!records) return shown;
  for (const auto& record : *records)
    if (!(record.summary && record.summary->ended == "merged")) shown.push_back(record);
  return shown;
}

// Measures at 12 pixels and multiplies by the text scale, so the width is taken to grow in
// proportion. Qt font metrics need a running QGuiApplication.
double stat_label_width(std::string_view text, double text_scale) {
  QFont font = design_system::text_font();
  font.setPixelSize(12);
  font.setWeight(QFont::Medium);
  const QFontMetricsF metrics(font);
  return metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))) * text_scale;
}

// Checks single words, not whole labels, since a label can wrap between words but not inside one.
// Words without an ASCII letter are skipped. A row width of 360 leaves (360 - 24) / 3 - 32 - 14 =
// 66 per card, and a word of exactly 66 still fits.
bool latin_words_fit(const std::vector<std::string>& labels, double row_width, double text_scale, TextWidth measure) {
  // Three cards 12 apart, each with its padding (32) and icon (14).
  const double available = (row_width - 24) / 3 - 32 - 14;
  // A scale of zero or below is replaced by 1, because it would otherwise make the measured widths
  // meaningless.
  const double scale = text_scale > 0 ? text_scale : 1.0;
  for (const auto& label : labels)
    for (auto word : words_of(label))
      if (has_ascii_letter(word) && measure(word, scale) > available) return false;
  return true;
}

}  // namespace vault_ui::ai
