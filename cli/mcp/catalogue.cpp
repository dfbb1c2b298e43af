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
       {"ai_readable",
        kit.typed("boolean", {"Whether the item itself is open to AI. false but in the results = reached through a "
                              "project that is open to AI, or opened to you until Orbalen locks; this is normal",
                              "条目自身是否开放给 AI;false 却出现在结果里 = 沿已开放项目挂着的条目穿透而来,"
                              "或本次解锁期间临时开放,属正常"})},
       {"access", kit.string_enum({"permanent", "this_unlock", "via_project"},
                                  {"How it's open to you: permanent = the item itself is open; this_unlock = the user "
                                   "opened it only until Orbalen locks (taken back when Orbalen locks; call "
                                   "vault_request_access again if you need it later); via_project = linked under a "
                                   "project that is open to AI",
                                   "怎么开放给你的:permanent = 条目自己开放;this_unlock = 用户只在本次解锁期间开放"
                                   "(Orbalen 锁定后收回,再要就再调 vault_request_access);via_project = "
                                   "挂在已开放的项目下"})}},
      {"id", "title", "kind", "urls", "tags"});
}

json::Object list_result(const SchemaKit& kit, const json::Object& summary) {
  return SchemaKit::result(
      {{"count", SchemaKit::typed("integer")},
       {"items", SchemaKit::array_of(summary)},
       {"hint", kit.typed("string", {"Next step when there are no results (the vault may have it but not open to you: "
                                     "call vault_request_access, don't create a new item)",
                                     "结果为空时的下一步(库里可能有但没开放给你 —— 调 vault_request_access,"
                                     "不要直接新建)"})}},
      {"count", "items"});
}

constexpr Words action_words{
    "What happened: created / updated / moved to trash; linked_existing (the vault already had the same credential: "
    "nothing new was created, the existing item was linked or tagged; tell the user what warning says); queued (the "
    "vault is locked: the write was encrypted and queued); needs_decision (the vault has an item not open to you that "
    "looks like the same thing; the user has been asked to decide: retry with the same arguments after "
    "retry_after_seconds); pending_decision (the user is away: the content is encrypted and held, nothing is lost; "
    "carry on with other work and don't retry); cancelled (the user doesn't want this saved; don't try again)",
    "结果:created / updated / moved to trash;linked_existing(库里已有同一份凭据,没有新建,"
    "已把原条目挂上或打上标签;把 warning 的内容告诉用户);queued(库已锁,这次写入已加密排队);"
    "needs_decision(库里有一条没开放给你、看着是同一个东西的条目,已请用户决定:隔 retry_after_seconds "
    "秒用相同参数重试);pending_decision(用户不在,内容已加密暂存,不会丢;先做别的,不要重试);"
    "cancelled(用户不想存,别再试)"};

json::Object write_result(const SchemaKit& kit) {
  return SchemaKit::result(
      {{"action", kit.string_enum({"created", "created (ai-readable)", "updated", "moved to trash", "linked_existing",
                                   "queued", "needs_decision", "pending_decision", "cancelled"},
                                  action_words)},
       {"id", SchemaKit::typed("string")},
       {"title", SchemaKit::typed("string")},
       {"address", kit.typed("string", {"Canonical address of where it went, `project/environment/VARIABLE` (`*` for "
                                        "shared). **Repeat this string when you report**; don't describe the "
                                        "location yourself",
                                        "落点的规范地址 `项目/环境/变量`(共用环境是 `*`);**汇报时复述这一串**,"
                                        "别自己描述存到哪了"})},
       {"stage", kit.typed("string", {"The environment actually written (as the project spells it). Absent = shared "
                                      "by all environments",
                                      "实际写入的环境(按项目登记的写法);没有这个字段 = 落在所有环境共用"})},
       {"key", kit.typed("string", {"The variable name actually written", "实际写入的变量名"})},
       {"warning",
        kit.typed("string",
                  {"A non-blocking notice, e.g. the variable name looks environment-specific but this time it went to "
                   "shared, or the vault has a near-match that differs only in host / key_id (usually a migration or "
                   "a missing field; the existing item should be updated). Pass it on to the user as is",
                   "不阻断的提醒,比如变量名看着属于某个环境但这次落在了共用,或库里有只差 host / key_id "
                   "的近似条目(多半是迁移或漏填,该改原条目)—— 原样转达给用户"})},
       {"hint", kit.typed("string", {"With needs_decision / pending_decision / cancelled: what to do next. Follow it",
                                     "needs_decision / pending_decision / cancelled 时告诉你下一步该怎么做,照做"})},
       {"retry_after_seconds",
        kit.typed("integer", {"With needs_decision: retry this call with exactly the same arguments after this many "
                              "seconds",
                              "needs_decision 时:隔这么久用完全相同的参数重试本次调用"})}},
      {"action", "id", "title"});
}

json::Object status_tool(const SchemaKit& kit) {
  json::Object output = SchemaKit::result(
      {{"running", kit.typed("boolean", {"Whether the desktop app is running", "桌面 App 是否在运行"})},
       {"unlocked", kit.typed("boolean", {"Whether the vault is unlocked", "密码库是否已解锁"})},
       {"current_project",
        kit.nullable("string", {"Project name from the .orbalen file in the current directory (repo root); null if "
                                "there is none",
                                "当前目录(仓库根)的 .orbalen 文件里的项目名;没有则 null"})},
       {"cli", kit.typed("string",
                         {"How to write the command-line program (`orbalen` if it's on PATH, otherwise an absolute "
                          "path). Use it only when writing `<cli> run …` for the user to inject environment variables; "
                          "always read and write the vault through this server's tools, not the command line",
                          "命令行程序的写法(已在 PATH 是 `orbalen`,否则是绝对路径)。只在给用户写 `<cli> run …` "
                          "注入环境变量时用;读写密码库一律调用本服务的工具,不走命令行"})},
       {"detail", kit.typed("string", {"Why it couldn't connect", "连不上时的原因"})}},
      {"running", "unlocked"});
  return kit.tool(
      "vault_status", {"Check Orbalen status", "查看 Orbalen 状态"}, {true, false, true},
      {"Orbalen vault entry point. Call this first whenever development work needs to use or save any account, "
       "password, test account, API key, token, server or database connection, or environment variable. Returns "
       "whether the app is running and unlocked, and the project of the current directory (current_project). When "
       "any other tool returns an error, call this first to diagnose it.",
       "Orbalen(奥柏伦)密码库的入口。开发中凡要用到或保存任何账号、密码、测试账号、API key、令牌、"
       "服务器或数据库连接、环境变量,先调这个。返回 App 是否在运行、是否已解锁,以及当前目录对应的项目"
       "(current_project)。其他工具报错时,先调它诊断。"},
      SchemaKit::arguments({}, {}), std::move(output));
}

json::Object list_tool(const SchemaKit& kit, const json::Object& listed) {
  return kit.tool(
      "vault_list", {"List items", "列出条目"}, {true, false, true},
      {"List summaries of the items open to AI, including items linked through projects that are open to AI and "
       "items the user opened to you until Orbalen locks. Core accounts that aren't open never appear. For "
       "development work, use project_list first. If what you need isn't in the results, the vault may have it but "
       "not open to you: call vault_request_access, say what you need, and the user picks. Don't create a new item.",
       "列出开放给 AI 的条目摘要,包括沿开放给 AI 的项目挂着的条目,以及用户在本次解锁期间临时开放给你的条目。"
       "没开放的核心账号永远不会出现。开发场景先用 project_list。结果里没有要的,库里可能有但没开放给你:"
       "调 vault_request_access 说明要什么,由用户来挑。不要直接新建。"},
      SchemaKit::arguments(
          {{"kind", kit.typed("string", {"Filter by item type, e.g. login / password / secure_note / "
                                         "api_token",
                                         "条目类型过滤,如 login / password / secure_note / api_token"})}},
          {}),
      listed);
}

json::Object search_tool(const SchemaKit& kit, const json::Object& listed) {
  return kit.tool(
      "vault_search", {"Search items", "搜索条目"}, {true, false, true},
      {"Search the items open to AI by keyword; returns summaries without passwords. Matches the same way as the "
       "search in the app: besides title, username, URL and tags it also matches host names, service names, "
       "database names and **variable names in projects**. Items that aren't open can't be found, whatever the "
       "keyword. If the results are empty or clearly don't include what you need, don't keep rephrasing the search: "
       "the vault may have it but not open to you; call vault_request_access right away, say what you need, and the "
       "user picks. Don't create a new item.",
       "按关键词搜索开放给 AI 的条目,返回不含密码的摘要。匹配方式与 App 里的搜索相同:除标题、用户名、网址、"
       "标签外,还匹配主机名、服务名、库名和**项目里的变量名**。没开放的条目换什么关键词都搜不到。"
       "结果为空或明显没有要的,别反复换词搜:库里可能有但没开放给你;马上调 vault_request_access "
       "说明要什么,由用户来挑。不要直接新建。"},
      SchemaKit::arguments(
          {{"query", kit.typed("string", {"Search text. Separate several words with spaces (e.g. \"10.8.0.15 root\") "
                                          "to get items that match all of them; no need to search one word at a time",
                                          "搜索关键词;多个词用空格分开(如「10.8.0.15 root」),回同时命中全部词的,"
                                          "不必一个词搜一次"})}},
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
  json::Object need_result =
      SchemaKit::result({{"query", kit.typed("string", {"This need (a phrase built from the fields you filled in)",
                                                        "这一项(按你填的字段拼成的一句)"})},
                         {"status", SchemaKit::string_enum({"granted", "waiting", "denied", "expired", "none_found"})},
                         {"item_ids", kit.string_array({"Item IDs granted for this need", "这一项拿到的条目 id"})}},
                        {"query", "status", "item_ids"});
  return SchemaKit::result(
      {{"status", status({"Overall result", "整体结果"})},
       {"request_id", kit.typed("string", {"Request ID (a retry hits the same request)", "请求号(重试命中同一条)"})},
       {"items", kit.array_of(summary, {"Items you can use, when granted", "granted 时能用的条目"})},
       {"needs", kit.array_of(std::move(need_result), {"The result for each need (same order as the request)",
                                                       "每一项各自的结果(顺序同请求)"})},
       {"hint", kit.typed("string", {"What to do next. Follow it", "下一步该怎么做,照做"})},
       {"retry_after_seconds", kit.typed("integer", {"With waiting: retry with the same arguments after this many "
                                                     "seconds",
                                                     "waiting 时隔这么久用相同参数重试"})}},
      {"status", "items", "needs", "hint"});
}

constexpr Words request_words{
    "Ask the user to let you use items in the vault that **aren't open to you**. You only say what you need and why; "
    "Orbalen shows a dialog on the user's desktop, or sends it to the user's phone when the computer is locked, and "
    "the user picks from their own vault. You can't see what's in the vault until the user approves.\n"
    "Use it when vault_search or vault_list find nothing, when vault_get returns not_found, or when something you're "
    "about to save may already be in the vault. **Don't create a new item.** If one search finds nothing, call this; "
    "there's no need to search again with other words first, because items that aren't open can't be found.\n"
    "For each need, split the user's words into values by field: name (what the item, service or database is "
    "called), host (host, IP or website domain), username (username, email, or an ID such as an account ID / Key "
    "ID). Fill in as many as you know, at least one, and only the value itself, without words like \"host\", "
    "\"server\" or \"SSH\". Example: \"the SSH for the order-db backup box at 10.0.0.9\" → {\"name\": \"order-db "
    "backup\", \"host\": \"10.0.0.9\"}. Use separate needs only for different things, at most 5 per call.\n"
    "status: granted = the user allowed it; items are what you can use (access=this_unlock means only until Orbalen "
    "locks). waiting = sent to the user; retry with exactly the same arguments within 10 minutes (it won't disturb "
    "the user again), do other work meanwhile, don't create a new item. denied = the user didn't allow it; don't ask "
    "again and don't create a duplicate to get around it. expired = no one answered within 10 minutes; call again if "
    "you still need it. none_found = the vault really doesn't have it; you may create it.",
    "请用户把密码库里**没开放给你**的条目给你用。你只说要什么、为什么;Orbalen 在用户桌面弹窗,"
    "电脑锁着时发到用户手机,由用户从自己的库里挑。用户批准前你看不到库里有什么。\n"
    "vault_search / vault_list 搜不到、vault_get 返回 not_found,或要存的东西库里可能已有时用它。"
    "**不要直接新建。**搜一次没有就调它,不必先换词再搜:没开放的条目本来就搜不到。\n"
    "每一项把用户的话按字段拆成值:name(条目 / 服务 / 库叫什么)、host(主机、IP 或网站域名)、"
    "username(用户名、邮箱,或账号 ID / Key ID 这类编号)。知道几个填几个,至少一个,只填值本身,"
    "不带「主机」「服务器」「SSH」这类描述词。例:「10.0.0.9 那台订单库备份机的 SSH」→ "
    "{\"name\": \"订单库备份\", \"host\": \"10.0.0.9\"}。不同的东西才分项,每次最多 5 项。\n"
    "status:granted = 用户允许了,items 是你能用的条目(access=this_unlock 表示只到 Orbalen 锁定为止);"
    "waiting = 已发给用户,10 分钟内用完全相同的参数重试(不会再打扰用户),其间先做别的,不要新建;"
    "denied = 用户没允许,别再要,也别新建重复条目绕过;expired = 10 分钟没人处理,还需要就再调;"
    "none_found = 库里确实没有,可以新建。"};

json::Object request_tool(const SchemaKit& kit, const json::Object& summary) {
  json::Object needs = kit.array_of(
      need_schema(kit),
      {"What you need, one entry per thing. Fill in as many fields as you know, at least one of name / host / "
       "username; leave unknown fields out and don't write placeholders such as \"unknown\" or \"SSH username\": "
       "they're shown to the user as they stand",
       "要什么,一样一项。知道的字段尽量填,name / host / username 至少一个;不知道的别填,"
       "不要写「未知」「SSH 用户名」这类占位词,它们会原样给用户看"});
  needs.insert_or_assign("minItems", 1);
  needs.insert_or_assign("maxItems", 5);
  json::Object reason = kit.typed("string", {"A reason shared by all needs (shown only to the user). If the reasons "
                                             "differ, put one in each need",
                                             "几项共用的理由(只给用户看);各项理由不同就写在每项里"});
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
