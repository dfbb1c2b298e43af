// The security report page's texts and rules apart from its widgets: a
// finding's title in the UI language, when the last scan ran, the score's
// colour, summary and detail, the top findings, the statistics grid, the
// finding rows' tone and action, and the AI history scan card's lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app_core/services/watchtower.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/widgets/cards.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/shell/sidebar_selection.hpp"

namespace vault_ui::watchtower {

using app_core::services::AiChatScanProgress;
using app_core::services::AiChatScanResult;
using app_core::services::DockerfileHit;
using app_core::services::DockerfileHitKind;
using app_core::services::WatchtowerFinding;
using app_core::services::WatchtowerFindingKind;
using app_core::services::WatchtowerReport;
using app_core::services::WatchtowerSeverity;
using TimeMs = std::int64_t;

inline constexpr std::size_t top_findings_limit = 8;
inline constexpr std::size_t dockerfile_rows_limit = 8;
inline constexpr double report_body_max_width = 1024;

std::string watchtower_finding_text(const app_core::l10n::AppLocalizations& texts, const WatchtowerFinding& finding);
std::string format_last_scan(const app_core::l10n::AppLocalizations& texts, TimeMs scanned_at, TimeMs now);
bool is_placeholder(const WatchtowerReport& report);

enum class ScoreColor { Accent, Warning, Danger };
ScoreColor score_color(std::int64_t score) noexcept;
// The share of the full turn the ring's arc covers (0 draws no arc).
double score_arc_fraction(std::int64_t score) noexcept;
std::string score_summary(const app_core::l10n::AppLocalizations& texts, const WatchtowerReport& report);
std::string score_detail(const app_core::l10n::AppLocalizations& texts, const WatchtowerReport& report,
                         std::size_t item_count);

// Severity first, then the kind's urgency; at most eight.
std::vector<WatchtowerFinding> top_findings(const WatchtowerReport& report);
int finding_urgency(WatchtowerFindingKind kind) noexcept;
std::string open_issues_label(const app_core::l10n::AppLocalizations& texts, std::int64_t count);

struct StatSpec {
  std::string label;
  std::string caption;
  bool caption_danger = false;
  design_system::ZelviIcons icon = design_system::ZelviIcons::shield;
  design_system::StatTone tone = design_system::StatTone::neutral;
  std::int64_t value = 0;
};
std::vector<StatSpec> stat_specs(const app_core::l10n::AppLocalizations& texts, const WatchtowerReport& report);
int stat_grid_columns(double width) noexcept;

enum class FindingTone { Danger, Warning, Primary, Neutral };
FindingTone finding_tone(const WatchtowerFinding& finding) noexcept;
design_system::ZelviIcons finding_icon(WatchtowerFindingKind kind) noexcept;
std::string finding_action_label(const app_core::l10n::AppLocalizations& texts, WatchtowerFindingKind kind,
                                 bool has_reminder);
shell::SidebarSection finding_section(WatchtowerFindingKind kind) noexcept;

// The header's status text and the rescan button.
std::string header_status(const app_core::l10n::AppLocalizations& texts, const WatchtowerReport* report,
                          bool breach_running, TimeMs now);
std::string rescan_label(const app_core::l10n::AppLocalizations& texts, bool busy);
// What the scan's breach check did: the toast counts breaches only when it ran to the end.
enum class BreachCheck { done, off, unfinished };
std::string scan_result_toast(const app_core::l10n::AppLocalizations& texts, std::size_t item_count,
                              std::int64_t leaked, BreachCheck breaches = BreachCheck::done);

// ---- the AI history scan card

std::string size_text(std::int64_t bytes);
// The report's exposed-in-AI-history count while a report is there, else the result's.
std::int64_t ai_found_count(const WatchtowerReport* report, const std::optional<AiChatScanResult>& result);
struct StatusLine {
  std::string text;
  bool danger = false;
};
std::optional<StatusLine> scan_status_line(const app_core::l10n::AppLocalizations& texts,
                                           const std::optional<AiChatScanResult>& result, std::int64_t found);
std::string scan_button_label(const app_core::l10n::AppLocalizations& texts, bool running, AiChatScanProgress progress,
                              bool has_result);
std::string tool_hit_text(const app_core::l10n::AppLocalizations& texts,
                          const app_core::services::AiChatClientHits& hit);
std::string dockerfile_heading(const app_core::l10n::AppLocalizations& texts, std::size_t count);
std::string dockerfile_place(const app_core::l10n::AppLocalizations& texts, const DockerfileHit& hit);
std::string dockerfile_kind_text(const app_core::l10n::AppLocalizations& texts, DockerfileHitKind kind);
// "1 more" past the eighth row; none up to eight.
std::optional<std::string> dockerfile_more(const app_core::l10n::AppLocalizations& texts, std::size_t count);

}  // namespace vault_ui::watchtower
