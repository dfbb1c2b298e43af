#include "vault_ui/ai/ai_request_rules.hpp"

#include <utility>

#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/settings/bilingual.hpp"
#include "vault_ui/vault/list/row_text.hpp"

namespace vault_ui::ai {
namespace {

using app_core::models::ItemKind;
using l10n::AppLocalizations;
using settings::Bi;
using settings::pick;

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

std::string join_lang(const AppLocalizations& texts, Bi head, std::string_view middle, Bi tail) {
  return pick(texts, head) + std::string(middle) + pick(texts, tail);
}

constexpr Bi unrecognized_name{"An unrecognized program", "未识别的程序"};
constexpr Bi allow_label{"Allow", "允许"};
constexpr Bi allow_always_label{"Allow, don’t ask again", "允许,以后不用再问"};
constexpr Bi deny_label{"Don’t allow", "不允许"};

}  // namespace

std::string_view decision_word(AiOpenChoice choice) noexcept {
  switch (choice) {
    case AiOpenChoice::AllowUnlock: return "allow_unlock";
    case AiOpenChoice::AllowAlways: return "allow_always";
    case AiOpenChoice::Deny: break;
  }
  return "deny";
}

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
    const auto kind = static_cast<ItemKind>(i);
    return {kind, vault::list::category_key(kind)};
  }
  return {std::nullopt, "custom_item"};
}

std::string candidate_second_line(const AiOpenCandidateView& candidate, const AppLocalizations& texts) {
  if (!candidate.subtitle.empty()) return replace_all(candidate.subtitle, " · ", "\n");
  const auto info = ai_kind_info(candidate.kind);
  if (!info.kind) return {};
  return std::string(l10n::item_kind_label(texts, *info.kind));
}

ClientTitle client_title(bool verified, std::string_view client, TitleMessage message, const AppLocalizations& texts) {
  const std::string name = verified ? std::string(client) : pick(texts, unrecognized_name);
  ClientTitle title;
  title.text = message == TitleMessage::Open ? texts.ai_open_title(name) : texts.ai_dup_title(name);
  if (!verified && !name.empty()) {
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
      picks_.emplace_back(need.candidates.front().item_id);
    } else {
      picks_.emplace_back();
    }
  }
}

AiOpenDecision AiOpenPicks::decision(AiOpenChoice choice, bool show_secret) const {
  AiOpenDecision decision{choice, {}, show_secret};
  decision.picks.reserve(picks_.size());
  for (const auto& chosen : picks_) decision.picks.push_back(chosen.value_or(std::string()));
  return decision;
}

std::vector<AiOpenButton> ai_open_buttons(bool verified, const AppLocalizations& texts) {
  if (verified) {
    return {{AiOpenChoice::AllowUnlock, ButtonKind::Primary, pick(texts, allow_label)},
            {AiOpenChoice::AllowAlways, ButtonKind::Ghost, pick(texts, allow_always_label)},
            {AiOpenChoice::Deny, ButtonKind::Ghost, pick(texts, deny_label)}};
  }
  // The broadest grant to an unidentified program is the hardest choice, never the default one.
  return {{AiOpenChoice::AllowAlways, ButtonKind::Ghost, pick(texts, allow_always_label), true},
          {AiOpenChoice::Deny, ButtonKind::Primary, pick(texts, deny_label)}};
}

std::optional<std::string> ai_open_explanation(const AiOpenRequestView& view, const AppLocalizations& texts) {
  if (!view.verified) return std::nullopt;
  if (view.on_paired_device) {
    return pick(texts, {"Once allowed, the AI can use and edit it during this grant, but can’t delete it.\nIt’s taken "
                        "back when the grant on your computer ends or it locks.",
                        "允许后,这次放行期间 AI 能用、能改这条,但不能删。\n电脑上的放行结束或锁定后,自动收回。"});
  }
  return pick(texts, {"Once allowed, the AI can use and edit it until Orbalen locks, but can’t delete it.\nIt’s taken "
                      "back when Orbalen locks, or anytime in AI assistants.",
                      "允许后,本次解锁期间 AI 能用、能改这条,但不能删。\n锁定后自动收回,也可以随时在「AI "
                      "助手」里收回。"});
}

std::string ai_looking_for(std::string_view query, const AppLocalizations& texts) {
  return join_lang(texts, {"Looking for “", "要找「"}, query, {"”", "」"});
}
std::string ai_none_of_these(const AppLocalizations& texts) { return pick(texts, {"None of these", "都不是"}); }
std::string ai_also_add_to(std::string_view project, const AppLocalizations& texts) {
  return pick(texts, {"Also add it to ", "并挂到 "}) + std::string(project);
}
std::string ai_unverified_warning(const AppLocalizations& texts) {
  return pick(texts,
              {"Orbalen can’t tell which program this is. If you allow it, every AI assistant can use this item.",
               "Orbalen 认不出这个程序,开放后所有 AI 都能用这条"});
}
std::string ai_reason_heading(const AppLocalizations& texts) { return pick(texts, {"AI’s note", "AI 的说明"}); }
std::string ai_show_secret_line(const AppLocalizations& texts) {
  return pick(texts, {"Let it see the password", "允许看到密码"});
}
std::string ai_show_secret_hint(const AppLocalizations& texts) {
  return pick(texts, {"When unchecked, the AI can use the item but can’t see the password.",
                      "不勾选时,AI 能用这条,但看不到密码。"});
}
std::string ai_allow_label(const AppLocalizations& texts) { return pick(texts, allow_label); }

std::vector<AiDuplicateButton> ai_duplicate_buttons(const AppLocalizations& texts) {
  return {{AiDuplicateChoice::UseExisting, ButtonKind::Primary, pick(texts, {"Use the existing one", "用已有的这条"})},
          {AiDuplicateChoice::SaveNew, ButtonKind::Ghost, pick(texts, {"Save as new item", "另存为新条目"})},
          {AiDuplicateChoice::Cancel, ButtonKind::Ghost, pick(texts, {"Cancel", "取消"})}};
}

std::string ai_dup_same_label(const AppLocalizations& texts, std::string_view code) {
  struct Row {
    std::string_view code;
    Bi label;
  };
  static constexpr Row rows[] = {
      {"title", {"Same title", "标题相同"}},
      {"username_host", {"Same user@host", "用户名@主机相同"}},
      {"service_key_id", {"Same service and Key ID", "服务和 Key ID 相同"}},
      {"service_endpoint", {"Same service and endpoint", "服务和接口地址相同"}},
      {"username_domain", {"Same account and website", "账号和网站相同"}},
      {"username_title", {"Same account, similar name", "账号相同、名称相近"}},
  };
  for (const auto& row : rows)
    if (row.code == code) return pick(texts, row.label);
  return std::string(code);
}

std::string ai_dup_quoted_title(std::string_view title, const AppLocalizations& texts) {
  return join_lang(texts, {"“", "「"}, title, {"”", "」"});
}

std::string ai_dup_stashed_note(const AppLocalizations& texts) {
  return pick(texts,
              {"AI tried to save this while you were away. It’s kept encrypted on this computer until you decide.",
               "这是 AI 之前要存的,当时你不在,内容已加密保存在本机,等你决定。"});
}

std::string ai_dup_heading(const AppLocalizations& texts) {
  return pick(texts, {"You already have one that looks the same", "你库里已经有很像的一条"});
}

std::string ai_dup_explanation(const AiDuplicateRequestView& view, const AppLocalizations& texts) {
  if (view.project_capture) {
    return join_lang(texts, {"With “Use the existing one”, it’s added to ", "选「用已有的这条」后,它会挂到 "},
                     view.project.value_or(std::string()),
                     {" with the project tags and stays available to AI.", " 并补上项目标签,以后都对 AI 开放。"});
  }
  if (!view.verified) {
    return pick(texts, {"With “Use the existing one”, it stays available to AI.\nYou can take it back anytime in AI "
                        "assistants.",
                        "选「用已有的这条」后,它会一直开放给 AI。\n可以随时在「AI 助手」里收回。"});
  }
  if (view.on_paired_device) {
    return join_lang(texts, {"With “Use the existing one”, ", "选「用已有的这条」后,这次放行期间 "}, view.client,
                     {" can use and edit it during this grant, but can’t delete it.\nIt’s taken back when the grant "
                      "on your computer ends or it locks.",
                      " 能用、能改它,但不能删。\n电脑上的放行结束或锁定后,自动收回。"});
  }
  return join_lang(texts, {"With “Use the existing one”, ", "选「用已有的这条」后,本次解锁期间 "}, view.client,
                   {" can use and edit it until Orbalen locks, but can’t delete it.\nIt’s taken back when Orbalen "
                    "locks, or anytime in AI assistants.",
                    " 能用、能改它,但不能删。\n锁定后自动收回,也可以随时在「AI 助手」里收回。"});
}

std::optional<AiDuplicateRequestView> ai_duplicate_view_of_record(const AiDuplicateRecordFields& record) {
  if (!record.existing) return std::nullopt;
  AiDuplicateRequestView view;
  view.client = record.client;
  view.verified = record.verified;
  view.project_capture = record.operation == "project_capture";
  view.new_title = record.new_title.value_or(std::string());
  view.existing = *record.existing;
  view.same = record.same;
  view.project = record.project;
  view.stashed = record.stashed;
  view.on_paired_device = false;
  return view;
}

AiDuplicateDecision ai_dup_decision(const AiDuplicateRequestView& view, AiDuplicateChoice choice, bool show_secret) {
  return {choice, ai_dup_shows_checkbox(view) && show_secret};
}

}  // namespace vault_ui::ai
