#include "cli/mcp/catalogue.hpp"

#include "cli/mcp/catalogue_schema.hpp"

namespace cli::mcp {

namespace json = base::json;
using catalogue::SchemaKit;
using catalogue::Words;

namespace {

json::Object summary_schema(const SchemaKit& kit) {
  return SchemaKit::result(
      {{"id", SchemaKit::typed("string")},
       {"title", SchemaKit::typed("string")},
       {"kind", SchemaKit::typed("string")},
       {"username", SchemaKit::nullable("string")},
       {"urls", SchemaKit::string_array()},
       {"updated_at", kit.typed("integer", {"epoch ms", "epoch ms"})},
       {"tags", SchemaKit::string_array()},
       {"ai_readable", kit.typed("boolean", {"Whether the item itself is open to AI (false is normal via a project or "
                                             "until Orbalen locks)",
                                             "条目自身是否开放给 AI(经项目或本次解锁期间开放时为 false,属正常)"})},
       {"access", kit.string_enum({"permanent", "this_unlock", "via_project"},
                                  {"this_unlock = only until Orbalen locks (then ask again); via_project = through a "
                                   "project open to AI",
                                   "this_unlock = 只到 Orbalen 锁定(之后再要就再请求);via_project = 经开放给 AI "
                                   "的项目"})}},
      {"id", "title", "kind", "urls", "tags"});
}

json::Object list_result(const SchemaKit& kit, const json::Object& summary) {
  return SchemaKit::result(
      {{"count", SchemaKit::typed("integer")},
       {"items", SchemaKit::array_of(summary)},
       {"hint", kit.typed("string", {"Next step when nothing matched (vault_request_access, not a new item)",
                                     "没结果时的下一步(调 vault_request_access,不要新建)"})}},
      {"count", "items"});
}

// What each value means is told once, in the server instructions and the
// writing tools' descriptions; the nine copies of this schema stay short.
constexpr Words action_words{
    "What happened; needs_decision: retry the same call after retry_after_seconds; pending_decision / cancelled: "
    "don't retry",
    "结果;needs_decision:隔 retry_after_seconds 原样重试;pending_decision / cancelled:不要重试"};

json::Object write_result(const SchemaKit& kit) {
  return SchemaKit::result(
      {{"action", kit.string_enum({"created", "created (ai-readable)", "updated", "moved to trash", "linked_existing",
                                   "queued", "needs_decision", "pending_decision", "cancelled"},
                                  action_words)},
       {"id", SchemaKit::typed("string")},
       {"title", SchemaKit::typed("string")},
       {"address", kit.typed("string", {"`project/environment/VARIABLE` (`*` = shared); **report this string**",
                                        "`项目/环境/变量`(`*` = 共用);**汇报时复述这一串**"})},
       {"stage", kit.typed("string", {"Environment written; absent = shared", "实际写入的环境;没有 = 共用"})},
       {"key", kit.typed("string", {"Variable name written", "实际写入的变量名"})},
       {"warning", kit.typed("string", {"Non-blocking notice; pass it on as is", "不阻断的提醒,原样转达"})},
       {"hint", kit.typed("string", {"Next step; follow it", "下一步,照做"})},
       {"retry_after_seconds", kit.typed("integer", {"Seconds to wait before retrying", "重试前等待的秒数"})}},
      {"action", "id", "title"});
}

json::Object status_tool(const SchemaKit& kit) {
  json::Object output = SchemaKit::result(
      {{"running", kit.typed("boolean", {"Whether the desktop app is running", "桌面 App 是否在运行"})},
       {"unlocked", kit.typed("boolean", {"Whether the vault is unlocked", "密码库是否已解锁"})},
       {"current_project", kit.nullable("string", {"Project named by the .orbalen file of the current directory (repo "
                                                   "root); null if none",
                                                   "当前目录(仓库根)的 .orbalen 文件里的项目名;没有则 null"})},
       {"cli", kit.typed("string", {"How to write the command-line program (`orbalen` if on PATH, else an absolute "
                                    "path); only for the `<cli> run …` commands you give the user: read and write the "
                                    "vault through this server's tools",
                                    "命令行程序的写法(在 PATH 上是 `orbalen`,否则是绝对路径);只用于给用户写 "
                                    "`<cli> run …`,读写密码库一律用本服务的工具"})},
       {"detail", kit.typed("string", {"Why it couldn't connect", "连不上时的原因"})}},
      {"running", "unlocked"});
  return kit.tool(
      "vault_status", {"Check Orbalen status", "查看 Orbalen 状态"}, {true, false, true},
      {"Orbalen vault entry point. Call it first whenever development work needs to use or save an account, "
       "password, test account, API key, token, server or database connection or environment variable, "
       "and first when another tool returns an error. Returns whether the app is running and unlocked, "
       "and the current directory's project (current_project).",
       "Orbalen(奥柏伦)密码库的入口。开发中要用或保存账号、密码、测试账号、API key、令牌、"
       "服务器或数据库连接、环境变量时先调它;其他工具报错时也先调它诊断。返回 App 是否在运行、"
       "是否已解锁,以及当前目录的项目(current_project)。"},
      SchemaKit::arguments({}, {}), std::move(output));
}

json::Object list_tool(const SchemaKit& kit, const json::Object& listed) {
  return kit.tool_described(
      "vault_list", {"List items", "列出条目"}, {true, false, true},
      kit.joined({{"Summaries of the items open to AI, including items linked through open projects and items opened "
                   "to you until Orbalen locks; core accounts not opened never appear. For development, use "
                   "project_list first. Missing what you need? It may be in the vault but not open to you: ",
                   "列出开放给 AI 的条目摘要,含经开放项目挂着的条目和本次解锁期间开放给你的条目;没开放的核心账号"
                   "永远不出现。开发场景先用 project_list。没有要的?库里可能有但没开放给你:"},
                  catalogue::ask_instead_words()}),
      SchemaKit::arguments({{"kind", kit.typed("string", {"Filter by item type, e.g. login / password / secure_note / "
                                                          "api_token",
                                                          "条目类型过滤,如 login / password / secure_note / "
                                                          "api_token"})}},
                           {}),
      listed);
}

json::Object search_tool(const SchemaKit& kit, const json::Object& listed) {
  return kit.tool_described(
      "vault_search", {"Search items", "搜索条目"}, {true, false, true},
      kit.joined({{"Keyword search of the items open to AI; summaries without passwords. Matches as the app's search "
                   "does: title, username, URL, tags, host, service and database names and **variable names in "
                   "projects**. Items not open can't be found by any keyword, so when the results are empty or miss "
                   "what you need, don't rephrase: ",
                   "按关键词搜开放给 AI 的条目,返回不含密码的摘要。匹配方式同 App 里的搜索:标题、用户名、网址、"
                   "标签、主机名、服务名、库名和**项目里的变量名**。没开放的条目换什么词都搜不到,所以结果为空或"
                   "没有要的,别反复换词:"},
                  catalogue::ask_instead_words()}),
      SchemaKit::arguments({{"query", kit.typed("string", {"Search text; several words separated by spaces (e.g. "
                                                           "\"10.8.0.15 root\") match the items that have all of them",
                                                           "搜索词;多个词用空格分开(如「10.8.0.15 root」),"
                                                           "回同时命中全部词的条目"})}},
                           {"query"}),
      listed);
}

json::Object need_schema(const SchemaKit& kit) {
  json::Object need = SchemaKit::arguments(
      {{"name", kit.typed("string", {"What the item, service or database is called, e.g. \"order-db backup\", "
                                     "\"GitHub\", \"Stripe\"",
                                     "条目叫什么 / 服务名 / 库名,如「订单库备份」「GitHub」「Stripe」"})},
       {"host", kit.typed("string", {"Host, IP or website domain, e.g. \"10.0.0.9\", \"github.com\"",
                                     "主机、IP 或网站域名,如「10.0.0.9」「github.com」"})},
       {"username", kit.typed("string", {"Username, login email, or an ID such as an account ID / Key ID, e.g. "
                                         "\"deploy\", \"ops@example.com\", \"AKIAIO…\"",
                                         "用户名、登录邮箱,或账号 ID / Key ID 这类编号,如「deploy」"
                                         "「ops@example.com」「AKIAIO…」"})},
       {"reason", kit.typed("string", {"Why you need it (up to 120 characters, shown only to the user)",
                                       "为什么要它(≤120 字,只给用户看)"})}},
      {});
  json::Object* properties = need.find("properties")->if_object();
  for (std::string_view key : {"name", "host", "username"})
    properties->find(key)->if_object()->insert_or_assign("minLength", 2);
  properties->find("reason")->if_object()->insert_or_assign("maxLength", 120);
  json::Array alternatives;
  // Each alternative names its property again: ajv's strict mode refuses a
  // "required" whose property the same subschema does not define.
  for (std::string_view key : {"name", "host", "username"}) {
    json::Object named;
    named.insert_or_assign(key, SchemaKit::typed("string"));
    json::Object alternative;
    alternative.insert_or_assign("properties", std::move(named));
    alternative.insert_or_assign("required", json::Array{json::Value(key)});
    alternatives.emplace_back(std::move(alternative));
  }
  need.insert_or_assign("anyOf", std::move(alternatives));
  return need;
}

json::Object request_output(const SchemaKit& kit, const json::Object& summary) {
  const auto status = [&](Words words) {
    return kit.string_enum({"granted", "waiting", "denied", "expired", "none_found"}, words);
  };
  json::Object need_result = SchemaKit::result(
      {{"query",
        kit.typed("string", {"This need, as a phrase of the fields you filled in", "这一项(按你填的字段拼成)"})},
       {"status", SchemaKit::string_enum({"granted", "waiting", "denied", "expired", "none_found"})},
       {"item_ids", kit.string_array({"Item IDs granted for this need", "这一项拿到的条目 id"})}},
      {"query", "status", "item_ids"});
  return SchemaKit::result(
      {{"status", status({"Overall result", "整体结果"})},
       {"request_id", kit.typed("string", {"Request ID (a retry hits the same request)", "请求号(重试命中同一条)"})},
       {"items", kit.array_of(summary, {"Items you can use, when granted", "granted 时能用的条目"})},
       {"needs",
        kit.array_of(std::move(need_result), {"The result per need, in request order", "每一项的结果(顺序同请求)"})},
       {"hint", kit.typed("string", {"What to do next. Follow it", "下一步该怎么做,照做"})},
       {"retry_after_seconds", kit.typed("integer", {"waiting: retry with the same arguments after this many seconds",
                                                     "waiting 时隔这么久用相同参数重试"})}},
      {"status", "items", "needs", "hint"});
}

constexpr Words request_words{
    "Ask the user to let you use items in the vault that **aren't open to you**. You say what you need and why; "
    "Orbalen shows a dialog on the user's desktop (or phone, when the computer is locked) and the user picks from "
    "their vault; you see nothing before approval.\n"
    "Use it when vault_search or vault_list find nothing, vault_get returns not_found, or what you're about to save "
    "may already be there. **Don't create a new item.** One empty search is enough: items not open can't be found "
    "with other words either.\n"
    "Per need, split the user's words by field: name (what the item, service or database is called), host (host, IP "
    "or website domain), username (username, email, or an ID such as an account ID / Key ID). Fill what you know, at "
    "least one, values only, without words like \"host\", \"server\" or \"SSH\": \"the SSH for the order-db backup "
    "box at 10.0.0.9\" → {\"name\": \"order-db backup\", \"host\": \"10.0.0.9\"}. Separate needs only for "
    "different things, at most 5.\n"
    "status: granted = allowed, items are yours to use (access=this_unlock: until Orbalen locks); waiting = sent to "
    "the user: retry with exactly the same arguments within 10 minutes (no new prompt), work on meanwhile, don't "
    "create it; denied = don't ask again or create a duplicate to get around it; expired = nobody answered in 10 "
    "minutes, call again if still needed; none_found = the vault really lacks it, you may create it.",
    "请用户把库里**没开放给你**的条目给你用。你只说要什么、为什么;Orbalen 在用户桌面弹窗(电脑锁着时发到用户"
    "手机),由用户从自己的库里挑;批准前你什么也看不到。\n"
    "vault_search / vault_list 搜不到、vault_get 返回 not_found,或要存的东西库里可能已有时用它。"
    "**不要直接新建。**搜一次没有就够了:没开放的条目换词也搜不到。\n"
    "每一项把用户的话按字段拆成值:name(条目 / 服务 / 库叫什么)、host(主机、IP 或网站域名)、"
    "username(用户名、邮箱,或账号 ID / Key ID 这类编号)。知道几个填几个,至少一个,只填值本身,"
    "不带「主机」「服务器」「SSH」这类词:「10.0.0.9 那台订单库备份机的 SSH」→ "
    "{\"name\": \"订单库备份\", \"host\": \"10.0.0.9\"}。不同的东西才分项,最多 5 项。\n"
    "status:granted = 允许了,items 是你能用的条目(access=this_unlock:到 Orbalen 锁定为止);"
    "waiting = 已发给用户,10 分钟内用完全相同的参数重试(不会再打扰用户),其间先做别的,不要新建;"
    "denied = 别再要,也别新建重复条目绕过;expired = 10 分钟没人处理,还需要就再调;"
    "none_found = 库里确实没有,可以新建。"};

json::Object request_tool(const SchemaKit& kit, const json::Object& summary) {
  json::Object needs = kit.array_of(
      need_schema(kit), {"One entry per thing; at least one of name / host / username; leave unknown fields out, no "
                         "placeholders such as \"unknown\" or \"SSH username\": the user sees them as written",
                         "一样一项;name / host / username 至少填一个;不知道的别填,不要写「未知」「SSH 用户名」"
                         "这类占位词,用户会原样看到"});
  needs.insert_or_assign("minItems", 1);
  needs.insert_or_assign("maxItems", 5);
  json::Object reason = kit.typed("string", {"A reason shared by all needs (shown only to the user); put differing "
                                             "reasons in each need",
                                             "几项共用的理由(只给用户看);理由不同就写在各项里"});
  reason.insert_or_assign("maxLength", 120);
  json::Object link_to = kit.described(
      SchemaKit::arguments({{"name", kit.typed("string", {"Project name", "项目名"})},
                            {"stage", catalogue::stage_argument(kit)},
                            {"label", kit.typed("string", {"Its role in this environment, e.g. \"deploy box\"",
                                                           "它在这个环境里的角色,如「部署机」"})}},
                           {"name", "stage"}),
      {"After approval, also link the items to this project environment (optional)",
       "批准后顺带把条目挂到哪个项目环境(可选)"});
  return kit.tool(
      "vault_request_access", {"Request access to items", "请求使用条目"}, {false, false, true}, request_words,
      SchemaKit::arguments(
          {{"needs", std::move(needs)}, {"reason", std::move(reason)}, {"link_to", std::move(link_to)}}, {"needs"}),
      request_output(kit, summary));
}

}  // namespace

json::Object item_summary_schema(ipc::Lang lang) { return summary_schema(SchemaKit(lang)); }

json::Array tool_catalogue(ipc::Lang lang) {
  const SchemaKit kit(lang);
  const json::Object summary = summary_schema(kit);
  const json::Object listed = list_result(kit, summary);
  const json::Object written = write_result(kit);
  json::Array tools;
  tools.emplace_back(status_tool(kit));
  tools.emplace_back(list_tool(kit, listed));
  tools.emplace_back(search_tool(kit, listed));
  tools.emplace_back(request_tool(kit, summary));
  catalogue::add_item_tools(kit, written, tools);
  catalogue::add_project_tools(kit, written, tools);
  return tools;
}

}  // namespace cli::mcp
