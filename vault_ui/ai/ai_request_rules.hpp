// What the AI request dialogs show and send back, apart from their widgets:
// the request views the callers fill, the picks and decisions, the kind
// table of candidate tiles, the titles, warnings, explanations and buttons.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/models/item_kind.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::ai {

struct AiOpenCandidateView {
  std::string item_id;
  std::string title;
  std::string kind;      // the item kind's wire name
  std::string subtitle;  // parts joined by " · "; may be empty
  friend bool operator==(const AiOpenCandidateView&, const AiOpenCandidateView&) = default;
};

struct AiOpenNeedView {
  std::string query;
  std::optional<std::string> reason;
  std::vector<AiOpenCandidateView> candidates;
  friend bool operator==(const AiOpenNeedView&, const AiOpenNeedView&) = default;
};

struct AiOpenRequestView {
  std::string client;
  bool verified = false;
  std::vector<AiOpenNeedView> needs;
  std::optional<std::string> link_to;
  bool on_paired_device = false;
};

enum class AiOpenChoice { AllowUnlock, AllowAlways, Deny };
std::string_view decision_word(AiOpenChoice choice) noexcept;

struct AiOpenDecision {
  AiOpenChoice choice = AiOpenChoice::Deny;
  std::vector<std::string> picks;  // one per need: an item id, or empty for none
  bool show_secret = false;
  friend bool operator==(const AiOpenDecision&, const AiOpenDecision&) = default;
};

enum class ButtonKind { Primary, Ghost };

// One entry of the candidate kind table: the resolved kind (none for an
// unknown wire name) and the icon key of its tile.
struct AiKindInfo {
  std::optional<app_core::models::ItemKind> kind;
  std::string_view icon_key;
};
AiKindInfo ai_kind_info(std::string_view wire_name) noexcept;

// The tile's second text: the subtitle's parts as lines, else the kind's
// display name, else nothing.
std::string candidate_second_line(const AiOpenCandidateView& candidate, const app_core::l10n::AppLocalizations& texts);

// A dialog title; for a program the core cannot identify, the span of the
// name that is drawn in the warning colour.
struct ClientTitle {
  std::string text;
  std::optional<std::size_t> warning_at;
  std::size_t warning_length = 0;
};
enum class TitleMessage { Open, Duplicate };
ClientTitle client_title(bool verified, std::string_view client, TitleMessage message,
                         const app_core::l10n::AppLocalizations& texts);

// The open-request dialog's picks: one per need, the first candidate for a
// verified program, none until the user picks for an unidentified one.
class AiOpenPicks {
 public:
  explicit AiOpenPicks(const AiOpenRequestView& view);
  const std::optional<std::string>& pick(std::size_t need) const { return picks_.at(need); }
  void choose(std::size_t need, std::string item_id) { picks_.at(need) = std::move(item_id); }
  void clear(std::size_t need) { picks_.at(need).reset(); }
  AiOpenDecision decision(AiOpenChoice choice, bool show_secret) const;

 private:
  std::vector<std::optional<std::string>> picks_;
};

inline bool need_shown(const AiOpenNeedView& need) noexcept { return !need.candidates.empty(); }
inline bool reason_shown(const std::optional<std::string>& reason) noexcept { return reason && !reason->empty(); }

struct AiOpenButton {
  AiOpenChoice choice;
  ButtonKind kind;
  std::string label;
  bool confirm_first = false;  // asks a danger confirmation before answering
};
std::vector<AiOpenButton> ai_open_buttons(bool verified, const app_core::l10n::AppLocalizations& texts);

std::optional<std::string> ai_open_explanation(const AiOpenRequestView& view,
                                               const app_core::l10n::AppLocalizations& texts);
std::string ai_looking_for(std::string_view query, const app_core::l10n::AppLocalizations& texts);
std::string ai_none_of_these(const app_core::l10n::AppLocalizations& texts);
std::string ai_also_add_to(std::string_view project, const app_core::l10n::AppLocalizations& texts);
std::string ai_unverified_warning(const app_core::l10n::AppLocalizations& texts);
std::string ai_reason_heading(const app_core::l10n::AppLocalizations& texts);
std::string ai_show_secret_line(const app_core::l10n::AppLocalizations& texts);
std::string ai_show_secret_hint(const app_core::l10n::AppLocalizations& texts);
std::string ai_allow_label(const app_core::l10n::AppLocalizations& texts);

// The duplicate dialog.
struct AiDuplicateRequestView {
  std::string client;
  bool verified = false;
  bool project_capture = false;
  std::string new_title;
  AiOpenCandidateView existing;
  std::vector<std::string> same;
  std::optional<std::string> project;
  bool stashed = false;
  bool on_paired_device = false;
};

enum class AiDuplicateChoice { UseExisting, SaveNew, Cancel };
std::string_view decision_word(AiDuplicateChoice choice) noexcept;

struct AiDuplicateDecision {
  AiDuplicateChoice choice = AiDuplicateChoice::Cancel;
  bool show_secret = false;
  friend bool operator==(const AiDuplicateDecision&, const AiDuplicateDecision&) = default;
};

struct AiDuplicateButton {
  AiDuplicateChoice choice;
  ButtonKind kind;
  std::string label;
};
std::vector<AiDuplicateButton> ai_duplicate_buttons(const app_core::l10n::AppLocalizations& texts);

std::string ai_dup_same_label(const app_core::l10n::AppLocalizations& texts, std::string_view code);
std::string ai_dup_quoted_title(std::string_view title, const app_core::l10n::AppLocalizations& texts);
std::string ai_dup_stashed_note(const app_core::l10n::AppLocalizations& texts);
std::string ai_dup_heading(const app_core::l10n::AppLocalizations& texts);
std::string ai_dup_explanation(const AiDuplicateRequestView& view, const app_core::l10n::AppLocalizations& texts);
inline bool ai_dup_shows_checkbox(const AiDuplicateRequestView& view) noexcept { return !view.project_capture; }
// The coordinator's duplicate request as the core's record gives it.
struct AiDuplicateRecordFields {
  std::string client;
  bool verified = false;
  std::optional<std::string> operation;
  std::optional<std::string> new_title;
  std::optional<AiOpenCandidateView> existing;
  std::vector<std::string> same;
  std::optional<std::string> project;
  bool stashed = false;
};
// The dialog's view; none (the dialog never opens) without an existing item.
std::optional<AiDuplicateRequestView> ai_duplicate_view_of_record(const AiDuplicateRecordFields& record);

// A project capture has no checkbox, so it never lets the AI see the secret.
AiDuplicateDecision ai_dup_decision(const AiDuplicateRequestView& view, AiDuplicateChoice choice, bool show_secret);

}  // namespace vault_ui::ai
