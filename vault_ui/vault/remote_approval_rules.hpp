// What the remote approval and summary sheets show and offer, apart from
// their widgets: who asks and what for, the subject, the warnings, the
// answer buttons, the detail of AI requests as dialog views, what a failed
// answer does, and the summary's sentence and icons.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/models/item_kind.hpp"
#include "app_core/services/remote_approval.hpp"
#include "app_core/services/service_error.hpp"
#include "base/json/value.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/ai/ai_request_rules.hpp"

namespace vault_ui::vault {

using app_core::services::RemoteApprovalPreview;
using app_core::services::RemoteApprovalRequest;
using app_core::services::RemoteApprovalSummary;

// Version 2 or more, and the computer could not identify the program.
inline bool remote_unrecognized(const RemoteApprovalRequest& request) noexcept {
  return !request.verified && request.version >= 2;
}
// Only version 2 or more takes timed or single-use grants.
inline bool remote_can_grant(const RemoteApprovalRequest& request) noexcept { return request.version >= 2; }

bool looks_like_id(std::string_view text);

std::string remote_who(const app_core::l10n::AppLocalizations& texts, const RemoteApprovalRequest& request);
std::string remote_what(const app_core::l10n::AppLocalizations& texts, const RemoteApprovalRequest& request);

// The preview of a "get" request as the sheet sees it.
struct PreviewState {
  std::optional<RemoteApprovalPreview> preview;
  bool failed = false;
};
bool preview_loading(const RemoteApprovalRequest& request, const PreviewState& state) noexcept;

// The item the request names, as this device knows it.
struct RemoteTarget {
  std::string title;
  app_core::models::ItemKind kind = app_core::models::ItemKind::Login;
};

std::string remote_field_name(const app_core::l10n::AppLocalizations& texts, std::string_view key,
                              const std::optional<RemoteTarget>& target);
std::string remote_headline(const app_core::l10n::AppLocalizations& texts, const RemoteApprovalRequest& request,
                            const std::optional<RemoteTarget>& target);
std::optional<std::string> remote_project_line(const app_core::l10n::AppLocalizations& texts,
                                               const RemoteApprovalRequest& request);
bool remote_subject_shown(const RemoteApprovalRequest& request) noexcept;
std::string remote_subject(const app_core::l10n::AppLocalizations& texts, const RemoteApprovalRequest& request,
                           const std::optional<RemoteTarget>& target, const PreviewState& state);
std::vector<std::string> remote_warnings(const app_core::l10n::AppLocalizations& texts,
                                         const RemoteApprovalRequest& request, const PreviewState& state,
                                         std::int64_t now_ms);

enum class RemoteAnswer { Item, Once, Grant, Deny };
enum class RemoteButtonKind { Primary, Soft, Secondary };

struct RemoteButton {
  RemoteAnswer answer;
  RemoteButtonKind kind;
  std::string label;
  bool enabled = true;
  bool spinner = false;
};
std::vector<RemoteButton> remote_buttons(const app_core::l10n::AppLocalizations& texts,
                                         const RemoteApprovalRequest& request, const PreviewState& state, bool busy,
                                         std::int64_t grant_minutes, std::int64_t now_ms);
bool remote_grant_offered(const RemoteApprovalRequest& request) noexcept;
std::string remote_success_toast(const app_core::l10n::AppLocalizations& texts, const RemoteApprovalRequest& request,
                                 RemoteAnswer answer, std::int64_t grant_minutes);

// A failed answer either closes the sheet with a warning toast (someone or
// something answered first) or keeps it for another try.
std::optional<std::string> remote_settled_toast(const app_core::l10n::AppLocalizations& texts,
                                                const app_core::services::ServiceError& error);
std::string remote_expired_text(const app_core::l10n::AppLocalizations& texts);
std::string remote_answered_elsewhere_text(const app_core::l10n::AppLocalizations& texts);

// The request-access lines: the AI's notes, the project to link to, and
// what happens after a grant.
struct RequestAccessLines {
  std::vector<std::string> reasons;
  std::optional<std::string> link_line;
  std::optional<std::string> after_allow;
};
RequestAccessLines request_access_lines(const app_core::l10n::AppLocalizations& texts,
                                        const RemoteApprovalRequest& request);

std::string details_toggle(const app_core::l10n::AppLocalizations& texts, bool open);
std::vector<std::string> details_lines(const app_core::l10n::AppLocalizations& texts,
                                       const RemoteApprovalRequest& request);

// A relayed detail: anything that is not a JSON object reads as an empty one.
base::json::Object remote_detail(const RemoteApprovalRequest& request);
ai::AiOpenRequestView ai_open_view_of(const RemoteApprovalRequest& request);
ai::AiDuplicateRequestView ai_duplicate_view_of(const RemoteApprovalRequest& request);
std::string remote_ai_toast(const app_core::l10n::AppLocalizations& texts, std::string_view word);

// The summary sheet.
inline bool summary_sheet_shown(const RemoteApprovalSummary& summary) noexcept { return summary.ended != "merged"; }
std::string summary_title(const app_core::l10n::AppLocalizations& texts);
std::string summary_lead(const app_core::l10n::AppLocalizations& texts, const RemoteApprovalSummary& summary);
std::string summary_closing(const app_core::l10n::AppLocalizations& texts, std::string_view ended);
std::string summary_done(const app_core::l10n::AppLocalizations& texts);
enum class ReadIcon { Search, Password };
ReadIcon summary_read_icon(std::string_view entry) noexcept;

}  // namespace vault_ui::vault
