// The texts and rules of the AI access log and the remote-approval log,
// apart from their rows: relative and absolute times, what an entry did and
// who did it, a remote record's status, tone and reads, which records are
// listed, the count phrases, and whether the AI centre's statistic labels
// fit beside their icons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/remote_approval.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::ai {

using app_core::models::AiAccessEntry;
using app_core::services::RemoteApprovalRecord;
using TimeMs = std::int64_t;

// The AI centre lists this many rows of each log; the full logs this many.
inline constexpr std::size_t ai_center_row_limit = 20;
inline constexpr std::size_t remote_log_row_limit = 1000;

// "just now", "5 min ago", "3 h ago", "2 d ago" (a time ahead of `now` is "just now").
std::string ai_access_relative_time(const app_core::l10n::AppLocalizations& texts, TimeMs at, TimeMs now);
// The log's absolute form: the UI locale's short month and day and its
// 24-hour time of day, in local time.
std::string ai_access_absolute_time(const app_core::l10n::AppLocalizations& texts, TimeMs at);
std::string ai_access_what(const app_core::l10n::AppLocalizations& texts, const AiAccessEntry& entry);
std::string entry_client(const app_core::l10n::AppLocalizations& texts, const AiAccessEntry& entry);
std::string deleted_item_title(const app_core::l10n::AppLocalizations& texts);

// "1 item", "3 items" / "3".
std::string count_phrase(const app_core::l10n::AppLocalizations& texts, std::size_t count);
// "All 21".
std::string all_entries_label(const app_core::l10n::AppLocalizations& texts, std::size_t count);

enum class RemoteTone { Success, Danger, Warning, Neutral, Pending };

std::string remote_status_text(const app_core::l10n::AppLocalizations& texts, const RemoteApprovalRecord& record);
RemoteTone remote_tone(const RemoteApprovalRecord& record, TimeMs now);
// "read 2"; none without a summary.
std::optional<std::string> remote_reads_text(const app_core::l10n::AppLocalizations& texts,
                                             const RemoteApprovalRecord& record);
// Only a summary with something read opens under the row.
bool remote_row_expandable(const RemoteApprovalRecord& record) noexcept;
// The row's own time form, "M/d H:mm" in local time.
std::string remote_row_time(TimeMs at);
// The records without those folded into a later approval.
std::vector<RemoteApprovalRecord> visible_remote_records(
    const std::optional<std::vector<RemoteApprovalRecord>>& records);

// Measures a one-line text's width in logical pixels.
using TextWidth = double (*)(std::string_view text, double text_scale);
// QFontMetricsF at 12 px, weight 500, the pinned UI fonts, times the scale.
double stat_label_width(std::string_view text, double text_scale);
// Whether every Latin word of the labels fits the width one statistic card
// leaves for its label; words without ASCII letters are not measured.
bool latin_words_fit(const std::vector<std::string>& labels, double row_width, double text_scale,
                     TextWidth measure = stat_label_width);

}  // namespace vault_ui::ai
