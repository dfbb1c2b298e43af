#include "vault_ui/vault/remote_approval_rules.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "vault_ui/settings/bilingual.hpp"
#include "vault_ui/vault/logic/item_detail_logic.hpp"

namespace vault_ui::vault {
namespace {

using l10n::AppLocalizations;
using settings::Bi;
using settings::is_chinese;
using settings::pick;

constexpr Bi remote_unrecognized_name{"Unrecognized program", "未识别的程序"};

std::string en_zh(const AppLocalizations& texts, std::string en, std::string zh) {
  return is_chinese(texts) ? std::move(zh) : std::move(en);
}

// The selector quoted the way each language quotes.
std::string quoted(const AppLocalizations& texts, std::string_view text) {
  return en_zh(texts, "“" + std::string(text) + "”", "「" + std::string(text) + "」");
}

bool wants_values(const RemoteApprovalRequest& request) { return request.detail && *request.detail == "values"; }
std::string field_or_empty(const RemoteApprovalRequest& request) { return request.field.value_or(std::string()); }

std::string text_member(const base::json::Object& object, std::string_view key) {
  const auto* value = object.find(key);
  const auto* text = value ? value->if_string() : nullptr;
  return text ? std::string(text->view()) : std::string();
}

std::optional<std::string> optional_text_member(const base::json::Object& object, std::string_view key) {
  const auto* value = object.find(key);
  const auto* text = value ? value->if_string() : nullptr;
  return text ? std::optional<std::string>(std::string(text->view())) : std::nullopt;
}

const base::json::Array* array_member(const base::json::Object& object, std::string_view key) {
  const auto* value = object.find(key);
  return value ? value->if_array() : nullptr;
}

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
  constexpr std::array<std::size_t, 4> dashes = {8, 13, 18, 23};
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash_place = std::find(dashes.begin(), dashes.end(), i) != dashes.end();
    const auto c = static_cast<unsigned char>(text[i]);
    if (dash_place ? c != '-' : !std::isxdigit(c)) return false;
  }
  return true;
}

std::string remote_who(const AppLocalizations& texts, const RemoteApprovalRequest& request) {
  if (remote_unrecognized(request)) return pick(texts, remote_unrecognized_name);
  const auto& project = request.client_note;
  if (project && !project->empty()) return request.client + " · " + *project;
  return request.client;
}

std::string remote_what(const AppLocalizations& texts, const RemoteApprovalRequest& request) {
  const std::string& s = request.selector;
  const std::string& kind = request.kind;
  if (kind == "search")
    return en_zh(texts, "wants to search “" + s + "” (item names only)", "想搜索「" + s + "」,只返回条目名称");
  if (kind == "list") return en_zh(texts, "wants to see the items open to AI", "想查看开放给 AI 的条目清单");
  if (kind == "projects") return en_zh(texts, "wants to see the projects open to AI", "想查看开放给 AI 的项目清单");
  if (kind == "project") {
    const auto place = s + " · " + field_or_empty(request);
    if (wants_values(request))
      return en_zh(texts, "wants to read all variables in " + place, "想读取 " + place + " 的全部变量");
    return en_zh(texts, "wants to see variable names in " + place, "想查看 " + place + " 的变量名");
  }
  if (kind == "ref")
    return en_zh(texts, "wants to use “" + s + "” in a command it's running", "想把「" + s + "」用在要运行的命令里");
  if (kind == "fill") {
    return en_zh(texts, "wants to sign you in with “" + s + "” in the browser", "想用「" + s + "」替你在浏览器里登录");
  }
  if (kind == "request_access") {
    return en_zh(texts, "wants to use “" + s + "”, which isn’t open to AI", "想使用没开放给它的「" + s + "」");
  }
  if (kind == "ai_open") {
    return en_zh(texts, "wants to use “" + s + "” and is waiting for you to pick one",
                 "想使用「" + s + "」,等你挑给它哪一条");
  }
  if (kind == "ai_dup") {
    return en_zh(texts, "wants to save “" + s + "”, but you already have one like it",
                 "想新存「" + s + "」,库里已有很像的一条");
  }
  if (!request.field) return en_zh(texts, "wants to read “" + s + "”", "想读取「" + s + "」");
  return en_zh(texts, "wants to read the " + *request.field + " of “" + s + "”",
               "想读取「" + s + "」的" + *request.field);
}

bool preview_loading(const RemoteApprovalRequest& request, const PreviewState& state) noexcept {
  return request.kind == "get" && !state.preview && !state.failed;
}

std::string remote_field_name(const AppLocalizations& texts, std::string_view key,
                              const std::optional<RemoteTarget>& target) {
  if (key == "password") return pick(texts, {"Password", "密码"});
  if (key == "username") return pick(texts, {"Username", "用户名"});
  if (key == "totp") return pick(texts, {"One-Time Password", "一次性密码"});
  if (key == "url") return pick(texts, {"Website", "网址"});
  if (key == "notes") return pick(texts, {"Notes", "备注"});
  return logic::humanize_field_key(texts, target ? target->kind : app_core::models::ItemKind::Login, key);
}

std::string remote_headline(const AppLocalizations& texts, const RemoteApprovalRequest& request,
                            const std::optional<RemoteTarget>& target) {
  const std::string name = remote_unrecognized(request) ? pick(texts, remote_unrecognized_name) : request.client;
  const std::string& kind = request.kind;
  std::string phrase;
  if (kind == "search") {
    phrase = pick(texts, {"wants to search your items", "想搜索你的条目"});
  } else if (kind == "list") {
    phrase = pick(texts, {"wants to see the items opened to AI", "想查看开放给 AI 的条目清单"});
  } else if (kind == "projects") {
    phrase = pick(texts, {"wants to see the projects opened to AI", "想查看开放给 AI 的项目清单"});
  } else if (kind == "project") {
    phrase = wants_values(request) ? pick(texts, {"wants to read all of a project's variables", "想读取项目的全部变量"})
                                   : pick(texts, {"wants to see a project's variable names", "想查看项目的变量名"});
  } else if (kind == "ref") {
    phrase = pick(texts, {"wants to use this item in a command it runs", "想在运行的命令里使用这一条"});
  } else if (kind == "fill") {
    phrase = pick(texts, {"wants to sign you in with this item in the browser", "想用这一条替你在浏览器里登录"});
  } else if (kind == "request_access") {
    phrase = pick(texts, {"wants to use items that aren’t open to AI", "想使用库里没开放给它的条目"});
  } else if (!request.field) {
    phrase = pick(texts, {"wants to read this item", "想读取这一条"});
  } else {
    phrase = pick(texts, {"wants to read this item's ", "想读取这一条的"}) +
             remote_field_name(texts, *request.field, target);
  }
  return name + " " + phrase;
}

std::optional<std::string> remote_project_line(const AppLocalizations& texts, const RemoteApprovalRequest& request) {
  const auto& project = request.client_note;
  if (remote_unrecognized(request) || !project || project->empty()) return std::nullopt;
  return pick(texts, {"Project ", "项目 "}) + *project;
}

bool remote_subject_shown(const RemoteApprovalRequest& request) noexcept {
  return request.kind != "list" && request.kind != "projects";
}

std::string remote_subject(const AppLocalizations& texts, const RemoteApprovalRequest& request,
                           const std::optional<RemoteTarget>& target, const PreviewState& state) {
  if (request.kind == "search" || request.kind == "request_access") return quoted(texts, request.selector);
  if (request.kind == "project") return request.selector + " · " + field_or_empty(request);
  if (target) return target->title;
  if (state.preview) return state.preview->title;
  if (looks_like_id(request.selector))
    return pick(texts, {"This item isn't on this phone yet", "这台手机上还没有这一条"});
  return request.selector;
}

std::vector<std::string> remote_warnings(const AppLocalizations& texts, const RemoteApprovalRequest& request,
                                         const PreviewState& state, std::int64_t now_ms) {
  std::vector<std::string> warnings;
  if (remote_unrecognized(request)) {
    warnings.push_back(request.kind == "request_access"
                           ? pick(texts, {"Your computer couldn’t tell which AI client is asking. Handle this one on "
                                          "your computer, or deny it if you don’t recognize it.",
                                          "电脑没能确认这是哪个 AI "
                                          "客户端在请求。这类请求只能回电脑上处理,不认识就拒绝。"})
                           : pick(texts, {"Your computer couldn't tell which AI client is asking, so it can only be "
                                          "allowed once. Deny if you don't recognize it.",
                                          "电脑没能确认这是哪个 AI 客户端在请求,只能放行这一次。不认识就拒绝。"}));
  }
  if (state.preview && state.preview->value_visible) {
    warnings.push_back(pick(texts, {"This item is “Use and view”: the value will enter the AI conversation",
                                    "这一条是「可用可见」,明文会进入 AI 对话"}));
  }
  if (state.failed && !expired(request, now_ms) && !remote_can_grant(request)) {
    warnings.push_back(pick(texts, {"This item isn't on this phone, or isn't shared with AI. Unlock on the computer "
                                    "instead.",
                                    "这条不在这台手机上,或没有开放给 AI。请到电脑上解锁。"}));
  }
  if (expired(request, now_ms)) warnings.push_back(remote_expired_text(texts));
  return warnings;
}

bool remote_grant_offered(const RemoteApprovalRequest& request) noexcept {
  return remote_can_grant(request) && !remote_unrecognized(request);
}

std::vector<RemoteButton> remote_buttons(const AppLocalizations& texts, const RemoteApprovalRequest& request,
                                         const PreviewState& state, bool busy, std::int64_t grant_minutes,
                                         std::int64_t now_ms) {
  const bool open = !expired(request, now_ms) && !busy;
  const bool loading = preview_loading(request, state);
  const bool item_shown = request.kind == "get" && state.preview.has_value();
  const auto minutes = std::to_string(grant_minutes);
  std::vector<RemoteButton> buttons;
  if (item_shown) {
    buttons.push_back({RemoteAnswer::Item, RemoteButtonKind::Primary,
                       pick(texts, {"Allow this item only", "只放行这一条"}), open, busy});
  }
  if (remote_can_grant(request) && !item_shown && !loading && request.kind != "request_access") {
    buttons.push_back({RemoteAnswer::Once, RemoteButtonKind::Primary,
                       pick(texts, {"Allow just this once", "只放行这一次"}), open, busy});
  }
  if (remote_grant_offered(request)) {
    buttons.push_back({RemoteAnswer::Grant, RemoteButtonKind::Soft,
                       en_zh(texts, "Allow " + request.client + " for " + minutes + " min",
                             "放行 " + request.client + " " + minutes + " 分钟"),
                       open && !loading, false});
  }
  buttons.push_back({RemoteAnswer::Deny, RemoteButtonKind::Secondary, pick(texts, {"Deny", "拒绝"}), open, false});
  return buttons;
}

std::string remote_success_toast(const AppLocalizations& texts, const RemoteApprovalRequest& request,
                                 RemoteAnswer answer, std::int64_t grant_minutes) {
  switch (answer) {
    case RemoteAnswer::Item: return pick(texts, {"Sent to your computer", "已交给电脑"});
    case RemoteAnswer::Once: return pick(texts, {"Allowed once", "已放行这一次"});
    case RemoteAnswer::Grant: {
      const auto minutes = std::to_string(grant_minutes);
      return en_zh(texts, "Allowed " + request.client + " for " + minutes + " min",
                   "已放行 " + request.client + " " + minutes + " 分钟");
    }
    case RemoteAnswer::Deny: break;
  }
  return pick(texts, {"Denied", "已拒绝"});
}

std::optional<std::string> remote_settled_toast(const AppLocalizations& texts, std::string_view error) {
  if (error == app_core::services::remote_answered_earlier) {
    return pick(texts, {"You already answered this a moment ago; your first answer stands",
                        "这条你刚才已经答复过了,以第一次为准"});
  }
  if (error.find("409") != std::string_view::npos) return remote_answered_elsewhere_text(texts);
  if (error.find("410") != std::string_view::npos) return remote_expired_text(texts);
  return std::nullopt;
}

std::string remote_expired_text(const AppLocalizations& texts) {
  return pick(texts, {"This request has expired", "这条请求已过期"});
}
std::string remote_answered_elsewhere_text(const AppLocalizations& texts) {
  return pick(texts, {"Another device already answered", "别的设备已经确认过了"});
}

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
  if (remote_grant_offered(request)) {
    lines.after_allow = pick(
        texts, {"After you allow it, you’ll pick which item to give it.", "放行后,会再请你从库里挑具体给它哪一条。"});
  }
  return lines;
}

std::string details_toggle(const AppLocalizations& texts, bool open) {
  return open ? pick(texts, {"Hide details", "收起详情"}) : pick(texts, {"Show details", "查看详情"});
}

std::vector<std::string> details_lines(const AppLocalizations& texts, const RemoteApprovalRequest& request) {
  std::vector<std::string> lines{
      pick(texts, {"The request comes from Orbalen on your computer, which is locked. If you allow, this item is sent "
                   "to it encrypted — once.",
                   "请求来自你电脑上的奥柏伦,它现在锁着。允许后这条会加密发给电脑,只有这一次。"})};
  if (remote_grant_offered(request)) {
    lines.push_back(pick(texts, {"It can use the items you've opened to AI, under each item's settings. Lock it "
                                 "anytime from the home screen.",
                                 "期间它能用你已开放给 AI 的条目,权限照每条的设置;可随时在首页立即锁定。"}));
  }
  return lines;
}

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
      view.same.push_back(text ? std::string(text->view()) : std::string(base::json::write_value(code).view()));
    }
  }
  view.project = optional_text_member(detail, "project");
  const auto* stashed = detail.find("stashed");
  view.stashed = stashed && stashed->if_bool() && *stashed->if_bool();
  view.on_paired_device = true;
  return view;
}

std::string remote_ai_toast(const AppLocalizations& texts, std::string_view word) {
  if (word == "deny" || word == "cancel") return pick(texts, {"Denied", "已拒绝"});
  return pick(texts, {"Sent to your computer", "已交给电脑"});
}

std::string summary_title(const AppLocalizations& texts) { return pick(texts, {"AI access ended", "AI 放行已结束"}); }

std::string summary_lead(const AppLocalizations& texts, const RemoteApprovalSummary& summary) {
  if (!summary.reads.empty()) return summary.client + pick(texts, {" read:", " 这段时间读取了:"});
  return summary.client + pick(texts, {" didn't read any items.", " 这段时间没有读取任何条目。"});
}

std::string summary_closing(const AppLocalizations& texts, std::string_view ended) {
  if (ended == "revoked") return pick(texts, {"You locked your computer.", "你已立即锁定电脑。"});
  if (ended == "once") return pick(texts, {"Used once — your computer is locked.", "用完这一次,电脑已锁定。"});
  if (ended == "locked_here") return pick(texts, {"Locked on the computer.", "已在电脑上锁定。"});
  if (ended == "replaced") {
    return pick(texts, {"Replaced by a newer session for another program.", "被新的放行替换,电脑已换给另一个程序。"});
  }
  if (ended == "unlocked_here") {
    return pick(texts, {"You unlocked the computer, so the session ended.", "你已在电脑上解锁,放行到此结束。"});
  }
  return pick(texts, {"Time's up — your computer locked itself.", "到时间,电脑已自动锁定。"});
}

std::string summary_done(const AppLocalizations& texts) { return pick(texts, {"Got it", "知道了"}); }

// An entry in corner brackets stands for a search; the brackets are three
// bytes each in UTF-8, and "「」" alone names nothing.
ReadIcon summary_read_icon(std::string_view entry) noexcept {
  constexpr std::string_view open = "「";
  constexpr std::string_view close = "」";
  const bool search = entry.size() > open.size() + close.size() && entry.starts_with(open) && entry.ends_with(close);
  return search ? ReadIcon::Search : ReadIcon::Password;
}

}  // namespace vault_ui::vault
