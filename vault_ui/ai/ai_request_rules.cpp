/*
 * Turns an AI open or duplicate request into the texts, buttons and preselected picks its dialog
 * needs, and turns the user's answer back into a decision. AiOpenPicks holds the one piece of
 * changing state: it is seeded from the request view, edited by need index, and read out by
 * decision(). The other functions are stateless and take the localizations they draw their words
 * from. The verified flag steers the name in a title, the preselection, the open buttons and the
 * explanations, so it must be settled before the view is passed in.
 */
#include "vault_ui/ai/ai_request_rules.hpp"

#include <utility>

#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/vault/list/row_text.hpp"

namespace vault_ui::ai {
namespace {

using app_core::l10n::AppLocalizations;
using app_core::models::ItemKind;

// The search resumes after the inserted text, so a replacement that itself contains the searched
// text is not replaced again. The searched text must not be empty: an empty one matches at each
// position and the loop would not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
// GCC 12 false positive: it assumes an impossible string length inside std::string::replace.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  return text;
}

}  // namespace

// Deny leaves the switch and shares the final return, so a value outside the enum also answers
// "deny". With no default label, compilers can warn when a new choice is left out here.
std::string_view decision_word(AiOpenChoice choice) noexcept {
  switch (choice) {
    case AiOpenChoice::AllowUnlock: return "allow_unlock";
    case AiOpenChoice::AllowAlways: return "allow_always";
    case AiOpenChoice::Deny: break;
  }
  return "deny";
}

// Follows the same pattern as the open choices: Cancel and a value outside the enum both end at
// the last return.
std::string_view decision_word(AiDuplicateChoice choice) noexcept {
  switch (choice) {
    case AiDuplicateChoice::UseExisting: return "use_existing";
    case AiDuplicateChoice::SaveNew: return "save_new";
    case AiDuplicateChoice::Cancel: break;
  }
  return "cancel";
}

// The wire names are the core's kind texts; the icon keys are the list's
// category keys, so the AI screens and the item list draw the same tiles.
AiKindInfo ai_kind_info(std::string_view wire_name) noexcept {
  for (std::size_t i = 0; i < app_core::models::item_kind_count; ++i) {
    if (app_core::models::item_kind_core_texts[i] != wire_name) continue;
    // The cast needs item_kind_core_texts to stand in enumerator order, with the kinds numbered
    // from zero without gaps; otherwise a name resolves to the wrong kind.
    const auto kind = static_cast<ItemKind>(i);
    return {kind, vault::list::category_key(kind)};
  }
  // An unknown name still gets an icon key, so its tile can be drawn. The empty kind tells
  // candidate_second_line that there is no label to show.
  return {std::nullopt, "custom_item"};
}

std::string candidate_second_line(const AiOpenCandidateView& candidate, const AppLocalizations& texts) {
  // The separator is matched with its spaces, so "ann · example.com" becomes the lines "ann" and
  // "example.com". A subtitle without it passes unchanged.
  if (!candidate.subtitle.empty()) return replace_all(candidate.subtitle, " · ", "\n");
  const auto info = ai_kind_info(candidate.kind);
  if (!info.kind) return {};
  return std::string(l10n::item_kind_label(texts, *info.kind));
}

// For an unverified program the client string is dropped in favour of a localized phrase, so the
// name it gave itself does not reach the title. The warning span counts bytes of the UTF-8 text,
// not characters, which matters when the title is converted to another string type.
ClientTitle client_title(bool verified, std::string_view client, TitleMessage message, const AppLocalizations& texts) {
  const std::string name = verified ? std::string(client) : std::string(texts.ai_request_unrecognized_program());
  ClientTitle title;
  title.text = message == TitleMessage::Open ? texts.ai_open_title(name) : texts.ai_dup_title(name);
  if (!verified && !name.empty()) {
    // The translation decides where the name stands, so it is looked up in the finished title. If
    // it is not found, warning_at stays empty and the length stays 0.
    const auto at = title.text.find(name);
    if (at != std::string::npos) {
      title.warning_at = at;
      title.warning_length = name.size();
    }
  }
  return title;
}

AiOpenPicks::AiOpenPicks(const AiOpenRequestView& view) {
  picks_.reserve(view.needs.size());
  for (const auto& need : view.needs) {
    // For a program the core cannot identify nothing is given unless the user picks it.
    if (view.verified && !need.candidates.empty()) {
      // The order of the candidates matters here, because the front one is given unless the user
      // changes it.
      picks_.emplace_back(need.candidates.front().item_id);
    } else {
      // A need without a pick still takes a slot, which keeps the indexes of picks_ equal to those
      // of view.needs.
      picks_.emplace_back();
    }
  }
}

// Missing picks become empty strings instead of being skipped, so picks of "a", none and "c" are
// sent as "a", "" and "c". The choice does not filter anything: a Deny carries the picks too.
AiOpenDecision AiOpenPicks::decision(AiOpenChoice choice, bool show_secret) const {
  AiOpenDecision decision{choice, {}, show_secret};
  decision.picks.reserve(picks_.size());
  for (const auto& chosen : picks_) decision.picks.push_back(chosen.value_or(std::string()));
  return decision;
}

// An unverified program is not offered AllowUnlock, and its AllowAlways entry is the one that sets
// confirm_first. The verified entries leave that flag at its default of false.
std::vector<AiOpenButton> ai_open_buttons(bool verified, const AppLocalizations& texts) {
  if (verified) {
    return {{AiOpenChoice::AllowUnlock, ButtonKind::Primary, std::string(texts.ai_request_allow())},
            {AiOpenChoice::AllowAlways, ButtonKind::Ghost, std::string(texts.ai_request_allow_always())},
            {AiOpenChoice::Deny, ButtonKind::Ghost, std::string(texts.ai_request_deny())}};
  }
  // The broadest grant to an unidentified program is the hardest choice, never the default one.
  return {{AiOpenChoice::AllowAlways, ButtonKind::Ghost, std::string(texts.ai_request_allow_always()), true},
          {AiOpenChoice::Deny, ButtonKind::Primary, std::string(texts.ai_request_deny())}};
}

// Paired-device wording is reached for verified programs alone; an unverified one gets no
// explanation at all, wherever it runs.
std::optional<std::string> ai_open_explanation(const AiOpenRequestView& view, const AppLocalizations& texts) {
  if (!view.verified) return std::nullopt;
  if (view.on_paired_device) {
    return std::string(texts.ai_request_open_explanation_paired());
  }
  return std::string(texts.ai_request_open_explanation());
}

std::string ai_looking_for(std::string_view query, const AppLocalizations& texts) {
  return texts.ai_request_looking_for(query);
}
std::string ai_none_of_these(const AppLocalizations& texts) { return std::string(texts.ai_request_none_of_these()); }
std::string ai_also_add_to(std::string_view project, const AppLocalizations& texts) {
  return texts.ai_request_also_add_to(project);
}
std::string ai_unverified_warning(const AppLocalizations& texts) {
  return std::string(texts.ai_request_unverified_warning());
}
std::string ai_reason_heading(const AppLocalizations& texts) { return std::string(texts.ai_request_reason_heading()); }
std::string ai_show_secret_line(const AppLocalizations& texts) { return std::string(texts.ai_request_show_secret()); }
std::string ai_show_secret_hint(const AppLocalizations& texts) {
  return std::string(texts.ai_request_show_secret_hint());
}
// Uses the same text as the AllowUnlock button of ai_open_buttons, so the two stay worded alike.
std::string ai_allow_label(const AppLocalizations& texts) { return std::string(texts.ai_request_allow()); }

std::vector<AiDuplicateButton> ai_duplicate_buttons(const AppLocalizations& texts) {
  // Using the existing item opens it to the AI: never the one-click choice.
  return {{AiDuplicateChoice::SaveNew, ButtonKind::Primary, std::string(texts.ai_request_dup_save_new())},
          {AiDuplicateChoice::UseExisting, ButtonKind::Ghost, std::string(texts.ai_request_dup_use_existing())},
          {AiDuplicateChoice::Cancel, ButtonKind::Ghost, std::string(texts.ai_request_dup_cancel())}};
}

// Looks the code up in a fixed table of label getters. A code without a row is returned as it is,
// so the dialog still has something to show for it.
std::string ai_dup_same_label(const AppLocalizations& texts, std::string_view code) {
  struct Row {
    std::string_view code;
    // A pointer to the getter rather than a finished text, so one constant table serves whichever
    // language is passed in.
    std::string_view (AppLocalizations::*label)() const noexcept;
  };
  static constexpr Row rows[] = {
      {"title", &AppLocalizations::ai_request_dup_same_title},
      {"username_host", &AppLocalizations::ai_request_dup_same_username_host},
      {"service_key_id", &AppLocalizations::ai_request_dup_same_service_key_id},
      {"service_endpoint", &AppLocalizations::ai_request_dup_same_service_endpoint},
      {"username_domain", &AppLocalizations::ai_request_dup_same_username_domain},
      {"username_title", &AppLocalizations::ai_request_dup_same_username_title},
  };
  for (const auto& row : rows)
    if (row.code == code) return std::string((texts.*row.label)());
  return std::string(code);
}

std::string ai_dup_quoted_title(std::string_view title, const AppLocalizations& texts) {
  return texts.ai_request_dup_quoted_title(title);
}

std::string ai_dup_stashed_note(const AppLocalizations& texts) {
  return std::string(texts.ai_request_dup_stashed_note());
}

std::string ai_dup_heading(const AppLocalizations& texts) { return std::string(texts.ai_request_dup_heading()); }

// The order of the checks decides the text. A project capture wins even for an unverified program,
// and a missing project name is formatted as an empty one. The client's name is used only after
// the verified check has passed.
std::string ai_dup_explanation(const AiDuplicateRequestView& view, const AppLocalizations& texts) {
  if (view.project_capture) {
    return texts.ai_request_dup_explanation_project(view.project.value_or(std::string()));
  }
  if (!view.verified) {
    return std::string(texts.ai_request_dup_explanation_unverified());
  }
  if (view.on_paired_device) {
    return texts.ai_request_dup_explanation_paired(view.client);
  }
  return texts.ai_request_dup_explanation(view.client);
}

std::optional<AiDuplicateRequestView> ai_duplicate_view_of_record(const AiDuplicateRecordFields& record) {
  if (!record.existing) return std::nullopt;
  AiDuplicateRequestView view;
  view.client = record.client;
  view.verified = record.verified;
  // An absent operation compares unequal to the text, so it counts as an ordinary duplicate
  // request.
  view.project_capture = record.operation == "project_capture";
  view.new_title = record.new_title.value_or(std::string());
  view.existing = *record.existing;
  view.same = record.same;
  view.project = record.project;
  view.stashed = record.stashed;
  // The record has no field for a paired device, so ai_dup_explanation does not choose the paired
  // wording for a view built here.
  view.on_paired_device = false;
  return view;
}

// The mask uses the same test that decides whether the checkbox is shown, so a true passed in for
// a project capture comes out as false, whatever the choice.
AiDuplicateDecision ai_dup_decision(const AiDuplicateRequestView& view, AiDuplicateChoice choice, bool show_secret) {
  return {choice, ai_dup_shows_checkbox(view) && show_secret};
}

}  // namespace vault_ui::ai
