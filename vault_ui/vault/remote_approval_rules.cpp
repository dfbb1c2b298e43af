/*
 * Turns a remote approval request and its preview state into what the sheet, the AI dialogs and
 * the closing summary show: texts, warnings, buttons and dialog views. The functions keep no state
 * between calls; time, the busy flag and the preview come in as arguments, so calling them again
 * after a change gives the current picture. Wording branches on the request's kind string, with
 * reading an item as the fallback. Structured data comes from the request's detail string, parsed
 * as JSON when needed and read through helpers that tolerate missing or wrongly typed members.
 */
#include "vault_ui/vault/remote_approval_rules.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "vault_ui/vault/logic/item_detail_logic.hpp"

namespace vault_ui::vault {
namespace {

using app_core::l10n::AppLocalizations;

// Copies a fixed text into an owned string. Texts with parameters are returned directly, without
// this step.
std::string remote_text(std::string_view text) { return std::string(text); }

bool wants_values(const RemoteApprovalRequest& request) { return request.detail && *request.detail == "values"; }
std::string field_or_empty(const RemoteApprovalRequest& request) { return request.field.value_or(std::string()); }

// Gives an empty string for a member that is missing or not a string, so use it where the two
// cases need not be told apart from an empty text.
std::string text_member(const base::json::Object& object, std::string_view key) {
  const auto* value = object.find(key);
  const auto* text = value ? value->if_string() : nullptr;
  return text ? std::string(text->view()) : std::string();
}

// Keeps absent and empty apart: a missing or non-string member gives none, while "" gives a
// present, empty string.
std::optional<std::string> optional_text_member(const base::json::Object& object, std::string_view key) {
  const auto* value = object.find(key);
  const auto* text = value ? value->if_string() : nullptr;
  return text ? std::optional<std::string>(std::string(text->view())) : std::nullopt;
}

// The pointer refers into the given object, so that object must stay alive while the array is
// walked. Callers therefore keep the result of remote_detail in a local.
const base::json::Array* array_member(const base::json::Object& object, std::string_view key) {
  const auto* value = object.find(key);
  return value ? value->if_array() : nullptr;
}

// Accepts null and non-object values by reading from a shared empty object instead, which yields a
// candidate with four empty texts rather than an error.
ai::AiOpenCandidateView candidate_of(const base::json::Value* value) {
  static const base::json::Object empty;
  const auto* object = value ? value->if_object() : nullptr;
  const auto& fields = object ? *object : empty;
  return {text_member(fields, "item_id"), text_member(fields, "title"), text_member(fields, "kind"),
          text_member(fields, "subtitle")};
}

bool expired(const RemoteApprovalRequest& request, std::int64_t now_ms) { return request.expired(now_ms); }

}  // namespace

// The 8-4-4-4-12 hexadecimal form of an item id.
bool looks_like_id(std::string_view text) {
  // Offsets of the dashes, counted from zero: 8 digits put the first at 8, then each group of 4
  // plus its dash adds 5, giving 13, 18 and 23. The last 12 digits fill 24 to 35, hence the length
  // of 36.
  constexpr std::array<std::size_t, 4> dashes = {8, 13, 18, 23};
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash_place = std::find(dashes.begin(), dashes.end(), i) != dashes.end();
    // std::isxdigit is undefined for negative values, which a plain char can hold for bytes above
    // 127.
    const auto c = static_cast<unsigned char>(text[i]);
    if (dash_place ? c != '-' : !std::isxdigit(c)) return false;
  }
  return true;
}

// Names the requester, with the project note when there is one: client "cli" with note "shop"
// gives "cli · shop". An unrecognized program gets a fixed text, so the name and note it supplied
// are not shown here.
std::string remote_who(const AppLocalizations& texts, const RemoteApprovalRequest& request) {
  if (remote_unrecognized(request)) return remote_text(texts.remote_approval_unrecognized_program());
  const auto& project = request.client_note;
  if (project && !project->empty()) return request.client + " · " + *project;
  return request.client;
}

// Describes the request by kind. A kind not matched above the last two lines, "get" included, is
// worded as a read: of one field when the request names it, otherwise of the whole item.
std::string remote_what(const AppLocalizations& texts, const RemoteApprovalRequest& request) {
  const std::string& s = request.selector;
  const std::string& kind = request.kind;
  if (kind == "search") return texts.remote_approval_what_search(s);
  if (kind == "list") return remote_text(texts.remote_approval_what_list());
  if (kind == "projects") return remote_text(texts.remote_approval_what_projects());
  if (kind == "project") {
    // For a project, the detail string is the plain word "values" rather than JSON. Anything else,
    // or no detail, is worded as asking for names only.
    if (wants_values(request)) return texts.remote_approval_what_project_values(s, field_or_empty(request));
    return texts.remote_approval_what_project_names(s, field_or_empty(request));
  }
  if (kind == "ref") return texts.remote_approval_what_ref(s);
  if (kind == "fill") return texts.remote_approval_what_fill(s);
  if (kind == "request_access") return texts.remote_approval_what_request_access(s);
  if (kind == "ai_open") return texts.remote_approval_what_ai_open(s);
  if (kind == "ai_dup") return texts.remote_approval_what_ai_dup(s);
  if (!request.field) return texts.remote_approval_what_read(s);
  return texts.remote_approval_what_read_field(*request.field, s);
}

// Loading is not stored but follows from neither a preview nor a failure having arrived. It is
// true only for "get", so other kinds never wait for a preview that start() does not request.
bool preview_loading(const RemoteApprovalRequest& request, const PreviewState& state) noexcept {
  return request.kind == "get" && !state.preview && !state.failed;
}

// The five common keys have fixed names whatever the item's kind. Other keys depend on the kind,
// and Login is assumed while the target is unknown.
std::string remote_field_name(const AppLocalizations& texts, std::string_view key,
                              const std::optional<RemoteTarget>& target) {
  if (key == "password") return remote_text(texts.remote_approval_field_password());
  if (key == "username") return remote_text(texts.remote_approval_field_username());
  if (key == "totp") return remote_text(texts.remote_approval_field_totp());
  if (key == "url") return remote_text(texts.remote_approval_field_url());
  if (key == "notes") return remote_text(texts.remote_approval_field_notes());
  return logic::humanize_field_key(texts, target ? target->kind : app_core::models::ItemKind::Login, key);
}

// Uses the bare client name, leaving the project note to remote_project_line. The AI kinds have no
// branch and would get the read wording; they are shown through their own dialogs.
std::string remote_headline(const AppLocalizations& texts, const RemoteApprovalRequest& request,
                            const std::optional<RemoteTarget>& target) {
  const std::string name =
      remote_unrecognized(request) ? remote_text(texts.remote_approval_unrecognized_program()) : request.client;
  const std::string& kind = request.kind;
  if (kind == "search") return texts.remote_approval_headline_search(name);
  if (kind == "list") return texts.remote_approval_headline_list(name);
  if (kind == "projects") return texts.remote_approval_headline_projects(name);
  if (kind == "project") {
    return wants_values(request) ? texts.remote_approval_headline_project_values(name)
                                 : texts.remote_approval_headline_project_names(name);
  }
  if (kind == "ref") return texts.remote_approval_headline_ref(name);
  if (kind == "fill") return texts.remote_approval_headline_fill(name);
  if (kind == "request_access") return texts.remote_approval_headline_request_access(name);
  if (!request.field) return texts.remote_approval_headline_read(name);
  return texts.remote_approval_headline_read_field(name, remote_field_name(texts, *request.field, target));
}

// None means that the line is left out: without a note, with an empty one, or for an unrecognized
// program, whose note is withheld as in remote_who.
std::optional<std::string> remote_project_line(const AppLocalizations& texts, const RemoteApprovalRequest& request) {
  const auto& project = request.client_note;
  if (remote_unrecognized(request) || !project || project->empty()) return std::nullopt;
  return texts.remote_approval_project_line(*project);
}

// These two kinds ask for a whole listing, so there is no single subject to name.
bool remote_subject_shown(const RemoteApprovalRequest& request) noexcept {
  return request.kind != "list" && request.kind != "projects";
}

// Picks the best name at hand. Searches and access requests quote the selector, and a project
// joins selector and field, so "shop" and "prod" give "shop · prod". For the rest the order is
// target title, preview title, then the selector itself.
std::string remote_subject(const AppLocalizations& texts, const RemoteApprovalRequest& request,
                           const std::optional<RemoteTarget>& target, const PreviewState& state) {
  if (request.kind == "search" || request.kind == "request_access")
    return texts.remote_approval_quoted(request.selector);
  if (request.kind == "project") return request.selector + " · " + field_or_empty(request);
  if (target) return target->title;
  if (state.preview) return state.preview->title;
  // A bare id would mean nothing to the reader, so a text saying the item is not on the phone
  // replaces it. A selector in any other form is shown as it came.
  if (looks_like_id(request.selector)) return remote_text(texts.remote_approval_not_on_phone());
  return request.selector;
}

// The checks are independent, so several warnings can appear together, in this order.
std::vector<std::string> remote_warnings(const AppLocalizations& texts, const RemoteApprovalRequest& request,
                                         const PreviewState& state, std::int64_t now_ms) {
  std::vector<std::string> warnings;
  if (remote_unrecognized(request)) {
    // Matches the buttons: an unrecognized program is never offered a timed grant, and for
    // "request_access" that leaves only the denial, so the text differs.
    warnings.push_back(remote_text(request.kind == "request_access"
                                       ? texts.remote_approval_unrecognized_handle_on_computer()
                                       : texts.remote_approval_unrecognized_once_only()));
  }
  if (state.preview && state.preview->value_visible) {
    warnings.push_back(remote_text(texts.remote_approval_value_visible()));
  }
  // A failed preview matters only when nothing else can be allowed. If the request can be granted,
  // the one-time button is still there, and an expired request gets just the expiry warning.
  if (state.failed && !expired(request, now_ms) && !remote_can_grant(request)) {
    warnings.push_back(remote_text(texts.remote_approval_not_available()));
  }
  if (expired(request, now_ms)) warnings.push_back(remote_expired_text(texts));
  return warnings;
}

// Stricter than remote_can_grant: the program must also be recognized. The button, the after-allow
// line and the grant detail all use this test, so they appear together.
bool remote_grant_offered(const RemoteApprovalRequest& request) noexcept {
  return remote_can_grant(request) && !remote_unrecognized(request);
}

// For a grantable "get" from a recognized program the set changes with the preview: Grant
// (disabled) and Deny while loading, then Item, Grant and Deny once it arrives, or Once, Grant and
// Deny if it failed. Expired or busy disables every button but does not remove it.
std::vector<RemoteButton> remote_buttons(const AppLocalizations& texts, const RemoteApprovalRequest& request,
                                         const PreviewState& state, bool busy, std::int64_t grant_minutes,
                                         std::int64_t now_ms) {
  const bool open = !expired(request, now_ms) && !busy;
  const bool loading = preview_loading(request, state);
  const bool item_shown = request.kind == "get" && state.preview.has_value();
  std::vector<RemoteButton> buttons;
  if (item_shown) {
    buttons.push_back(
        {RemoteAnswer::Item, RemoteButtonKind::Primary, remote_text(texts.remote_approval_allow_item()), open, busy});
  }
  // Once and Item are never shown together, as both are the primary choice. While loading neither
  // appears, so the main button does not change its meaning under the person's finger.
  if (remote_can_grant(request) && !item_shown && !loading && request.kind != "request_access") {
    buttons.push_back(
        {RemoteAnswer::Once, RemoteButtonKind::Primary, remote_text(texts.remote_approval_allow_once()), open, busy});
  }
  if (remote_grant_offered(request)) {
    // Being labelled with its minutes, this must be given the same grant_minutes that is later
    // passed to answer().
    buttons.push_back({RemoteAnswer::Grant, RemoteButtonKind::Soft,
                       texts.remote_approval_allow_grant(request.client, grant_minutes), open && !loading, false});
  }
  // Denying does not depend on the preview, so it stays usable while that loads.
  buttons.push_back(
      {RemoteAnswer::Deny, RemoteButtonKind::Secondary, remote_text(texts.remote_approval_deny()), open, false});
  return buttons;
}

std::string remote_success_toast(const AppLocalizations& texts, const RemoteApprovalRequest& request,
                                 RemoteAnswer answer, std::int64_t grant_minutes) {
  switch (answer) {
    case RemoteAnswer::Item: return remote_text(texts.remote_approval_sent());
    case RemoteAnswer::Once: return remote_text(texts.remote_approval_allowed_once());
    case RemoteAnswer::Grant: return texts.remote_approval_allowed_grant(request.client, grant_minutes);
    case RemoteAnswer::Deny: break;
  }
  return remote_text(texts.remote_approval_denied());
}

// Tells final errors from passing ones: a text means the request is over and the sheet should
// close, none means the answer may be tried again.
std::optional<std::string> remote_settled_toast(const AppLocalizations& texts,
                                                const app_core::services::ServiceError& error) {
  using app_core::services::ErrorCause;
  switch (error.cause) {
    case ErrorCause::RemoteAnsweredEarlier: return remote_text(texts.remote_approval_answered_earlier());
    case ErrorCause::RemoteAnsweredElsewhere: return remote_answered_elsewhere_text(texts);
    case ErrorCause::RemoteExpired: return remote_expired_text(texts);
    default: return std::nullopt;
  }
}

std::string remote_expired_text(const AppLocalizations& texts) { return remote_text(texts.remote_approval_expired()); }
std::string remote_answered_elsewhere_text(const AppLocalizations& texts) {
  return remote_text(texts.remote_approval_answered_elsewhere());
}

// Kinds other than "request_access" get empty lines. Entries of "needs" that are not objects, and
// reasons that are missing or empty, are skipped, so there can be fewer reasons than needs.
RequestAccessLines request_access_lines(const AppLocalizations& texts, const RemoteApprovalRequest& request) {
  RequestAccessLines lines;
  if (request.kind != "request_access") return lines;
  const auto detail = remote_detail(request);
  if (const auto* needs = array_member(detail, "needs")) {
    for (const auto& need : *needs) {
      const auto* object = need.if_object();
      if (!object) continue;
      if (auto reason = optional_text_member(*object, "reason"); reason && !reason->empty())
        lines.reasons.push_back(std::move(*reason));
    }
  }
  if (auto link = optional_text_member(detail, "link_to")) lines.link_line = ai::ai_also_add_to(*link, texts);
  if (remote_grant_offered(request)) lines.after_allow = remote_text(texts.remote_approval_after_allow());
  return lines;
}

// The label names what a tap will do, not the present state: open details offer to hide.
std::string details_toggle(const AppLocalizations& texts, bool open) {
  return remote_text(open ? texts.remote_approval_hide_details() : texts.remote_approval_show_details());
}

std::vector<std::string> details_lines(const AppLocalizations& texts, const RemoteApprovalRequest& request) {
  std::vector<std::string> lines{remote_text(texts.remote_approval_details_locked())};
  if (remote_grant_offered(request)) lines.push_back(remote_text(texts.remote_approval_details_grant()));
  return lines;
}

// Absent detail, text that does not parse and JSON that is not an object all come back as an empty
// object, so callers need no error path. The object is moved out of the local parse result and
// belongs to the caller.
base::json::Object remote_detail(const RemoteApprovalRequest& request) {
  if (!request.detail) return {};
  auto parsed = base::json::parse_value(*request.detail);
  if (!parsed) return {};
  auto* object = parsed->if_object();
  return object ? std::move(*object) : base::json::Object{};
}

ai::AiOpenRequestView ai_open_view_of(const RemoteApprovalRequest& request) {
  const auto detail = remote_detail(request);
  ai::AiOpenRequestView view{request.client, request.verified, {}, optional_text_member(detail, "link_to"), true};
  if (const auto* needs = array_member(detail, "needs")) {
    for (const auto& need : *needs) {
      const auto* object = need.if_object();
      if (!object) continue;
      // A need without a query or reason is still shown, so the view has one entry for each object
      // in "needs", in the same order.
      ai::AiOpenNeedView shown{text_member(*object, "query"), optional_text_member(*object, "reason"), {}};
      if (const auto* candidates = array_member(*object, "candidates"))
        for (const auto& candidate : *candidates) shown.candidates.push_back(candidate_of(&candidate));
      view.needs.push_back(std::move(shown));
    }
  }
  return view;
}

ai::AiDuplicateRequestView ai_duplicate_view_of(const RemoteApprovalRequest& request) {
  const auto detail = remote_detail(request);
  ai::AiDuplicateRequestView view;
  view.client = request.client;
  view.verified = request.verified;
  view.project_capture = text_member(detail, "op") == "project_capture";
  view.new_title = text_member(detail, "new_title");
  view.existing = candidate_of(detail.find("existing"));
  if (const auto* same = array_member(detail, "same")) {
    for (const auto& code : *same) {
      const auto* text = code.if_string();
      // An entry that is not a string is kept as its JSON text, so the number 7 appears as "7"
      // instead of being lost.
      view.same.push_back(text ? std::string(text->view()) : std::string(base::json::write_value(code).view()));
    }
  }
  view.project = optional_text_member(detail, "project");
  const auto* stashed = detail.find("stashed");
  // True only for a JSON true; a missing member, false or another type such as the string "true"
  // counts as not stashed.
  view.stashed = stashed && stashed->if_bool() && *stashed->if_bool();
  view.on_paired_device = true;
  return view;
}

std::string remote_ai_toast(const AppLocalizations& texts, std::string_view word) {
  // Cancelling in the dialog reaches the other side as a refusal, so it shares the denied text;
  // every other word is reported as sent.
  if (word == "deny" || word == "cancel") return remote_text(texts.remote_approval_denied());
  return remote_text(texts.remote_approval_sent());
}

std::string summary_title(const AppLocalizations& texts) { return remote_text(texts.remote_approval_summary_title()); }

std::string summary_lead(const AppLocalizations& texts, const RemoteApprovalSummary& summary) {
  if (!summary.reads.empty()) return texts.remote_approval_summary_read(summary.client);
  return texts.remote_approval_summary_read_nothing(summary.client);
}

// Unknown words fall through to the timed-out text, so a new reason for ending needs its own line
// here to be worded correctly.
std::string summary_closing(const AppLocalizations& texts, std::string_view ended) {
  if (ended == "revoked") return remote_text(texts.remote_approval_summary_revoked());
  if (ended == "once") return remote_text(texts.remote_approval_summary_once());
  if (ended == "locked_here") return remote_text(texts.remote_approval_summary_locked_here());
  if (ended == "replaced") return remote_text(texts.remote_approval_summary_replaced());
  if (ended == "unlocked_here") return remote_text(texts.remote_approval_summary_unlocked_here());
  return remote_text(texts.remote_approval_summary_timed_out());
}

std::string summary_done(const AppLocalizations& texts) { return remote_text(texts.remote_approval_summary_done()); }

// An entry in corner brackets (U+300C, U+300D) stands for a search; the
// brackets are three bytes each in UTF-8, and the pair alone names nothing.
ReadIcon summary_read_icon(std::string_view entry) noexcept {
  constexpr std::string_view open = "\u300C";
  constexpr std::string_view close = "\u300D";
  // The two brackets take 6 bytes, so one letter between them makes 7 and counts as a search,
  // while the bare pair, at exactly 6, gets the password icon.
  const bool search = entry.size() > open.size() + close.size() && entry.starts_with(open) && entry.ends_with(close);
  return search ? ReadIcon::Search : ReadIcon::Password;
}

}  // namespace vault_ui::vault
