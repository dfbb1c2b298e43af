// Tools 13 to 20: reading and writing development projects.
#include "cli/mcp/catalogue_schema.hpp"

namespace cli::mcp::catalogue {

namespace {

json::Object project_name(const SchemaKit& kit) {
  return kit.typed("string", {"Project name or UUID", "项目名或 UUID"});
}

json::Object project_list_tool(const SchemaKit& kit) {
  json::Object stage = SchemaKit::result(
      {{"stage", SchemaKit::typed("string")},
       {"protected", kit.typed("boolean", {"Deprecated; always false", "已废弃,恒为 false"})},
       {"granted_until", kit.nullable("integer", {"End of temporary access (epoch ms)", "临时开放截止 epoch ms"})},
       {"keys", kit.string_array({"Variables with a value in this environment", "该环境有值的变量名"})}},
      {"stage", "protected", "keys"});
  json::Object project =
      SchemaKit::result({{"id", SchemaKit::typed("string")},
                         {"title", kit.typed("string", {"Project name", "项目名"})},
                         {"repo", kit.nullable("string", {"Repo URL or directory name hint", "仓库地址或目录名提示"})},
                         {"ai_readable", SchemaKit::typed("boolean")},
                         {"stages", SchemaKit::array_of(std::move(stage))}},
                        {"id", "title", "stages"});
  return kit.tool(
      "project_list", {"List projects", "列出项目"}, {true, false, true},
      {"List the projects open to AI: their environments and, per environment, the variable names (no values). "
       "Compare with the repository's .env.example to find what's missing. The project field of the .orbalen file at "
       "the repository root names the current directory's project.",
       "列出开放给 AI 的项目:各项目的环境及每个环境的变量名(不含值)。用来和仓库的 .env.example 对照找缺项。"
       "仓库根目录 .orbalen 文件的 project 字段就是当前目录的项目名。"},
      SchemaKit::arguments({}, {}),
      SchemaKit::result({{"count", SchemaKit::typed("integer")}, {"items", SchemaKit::array_of(std::move(project))}},
                        {"count", "items"}));
}

json::Object environment_view(const SchemaKit& kit) {
  json::Object variable = SchemaKit::result(
      {{"key", SchemaKit::typed("string")},
       {"secret", SchemaKit::typed("boolean")},
       {"description", SchemaKit::nullable("string")},
       {"value",
        kit.nullable("string", {"Plaintext; null when with_values=false", "明文;with_values=false 时为 null"})},
       {"error", kit.nullable("string", {"unset = no value here (older data: also broken_ref / field_empty)",
                                         "unset = 该环境没配(老数据还可能是 broken_ref / field_empty)"})},
       {"ref_item_id", SchemaKit::nullable("string")},
       {"ref_field", SchemaKit::nullable("string")},
       {"also_set_in", kit.string_array({"With error=unset: the other environments that have a value",
                                         "error=unset 时:有值的其他环境"})}},
      {"key", "secret"});
  json::Object link =
      SchemaKit::result({{"item_id", SchemaKit::typed("string")},
                         {"label", kit.typed("string", {"Role / purpose, e.g. \"admin test account\", \"deploy box\"",
                                                        "角色 / 用途,如「管理员测试号」「部署机」"})},
                         {"title", kit.nullable("string", {"null = broken link", "null = 断链"})},
                         {"kind", SchemaKit::nullable("string")},
                         {"host", kit.typed("string", {"Host of the server / database", "服务器 / 数据库的主机"})},
                         {"port", SchemaKit::typed("integer")},
                         {"database", kit.typed("string", {"Database name", "库名"})},
                         {"username", SchemaKit::typed("string")},
                         {"url", kit.typed("string", {"Login URL or API endpoint", "登录网址或接口地址"})}},
                        {"item_id", "label"});
  return SchemaKit::result({{"project_id", SchemaKit::typed("string")},
                            {"project", SchemaKit::typed("string")},
                            {"stage", SchemaKit::typed("string")},
                            {"base_url", SchemaKit::nullable("string")},
                            {"protected", SchemaKit::typed("boolean")},
                            {"granted_until", SchemaKit::nullable("integer")},
                            {"variables", SchemaKit::array_of(std::move(variable))},
                            {"links", SchemaKit::array_of(std::move(link))}},
                           {"project_id", "project", "stage", "protected", "variables", "links"});
}

json::Object project_get_tool(const SchemaKit& kit) {
  return kit.tool(
      "project_get", {"Read project environment", "读取项目环境"}, {true, false, true},
      {"A project's variables for one environment: names and descriptions only (with_values=false) unless "
       "with_values=true, which puts the plaintext into the conversation: only when really needed. **Prefer having "
       "the user inject the values in a terminal with `<cli> run --project <name> --stage <environment> -- "
       "<command>`, and don't write values into repository files.** For a program in **another project** that needs "
       "one or two values, add `--only KEY1,KEY2`: the whole set would also pass same-named variables such as "
       "DATABASE_URL and override its own configuration, and in another project's directory an injection without "
       "--only is refused.\n"
       "error=unset: no value in this environment. **unset with also_set_in means the user put the value into another "
       "environment: tell the user \"X's value is in <environment>; copy it to <this environment>?\" instead of "
       "having them enter it again.** Copying between environments needs the user's confirmation (production above "
       "all); don't move values yourself.\n"
       "links: the items linked to this environment (test accounts, databases, deploy boxes) with their roles and "
       "non-secret host, port, database name, username and URL; if that's enough, read no further. For passwords and "
       "other secrets, pass a link's item_id as item to vault_get.",
       "取项目某个环境的变量:默认只回变量名和说明(with_values=false);with_values=true 会把明文带进对话,"
       "确实要值时才传。**优先让用户在终端用 `<cli> run --project <名> --stage <环境> -- <命令>` 注入,"
       "不要把值写进仓库文件。**给**别的项目**里的程序只用一两个值时加 `--only KEY1,KEY2`:整套注入会把 "
       "DATABASE_URL 这类同名变量也带过去,覆盖它自己的配置;在别的项目目录里不带 --only 的注入会被拒绝。\n"
       "error=unset 表示这个环境没配。**unset 且带 also_set_in 说明用户把值放到了别的环境:直接问用户"
       "「X 的值在 <环境>,要复制到 <本环境> 吗?」,别让用户重新输入。**在环境之间复制值要用户确认"
       "(生产环境尤其如此);不要自己搬值。\n"
       "links 是挂在这个环境上的条目(测试账号、数据库、部署机)及其角色,带主机、端口、库名、用户名、网址这些"
       "非机密字段;够用就不必再读。要密码等机密,把 link 的 item_id 作为 item 传给 vault_get。"},
      SchemaKit::arguments(
          {{"name", kit.typed("string", {"Project name (exact, or a unique part of it) or UUID",
                                         "项目名(精确或唯一子串)或 UUID"})},
           {"stage", kit.typed("string", {"Environment name; aliases accepted (prod / live → production, stg / pre / "
                                          "uat → staging, local / dev → development); one the project lacks returns "
                                          "an error listing the existing ones. **It never falls back to another "
                                          "environment.**",
                                          "环境名,认别名(prod / 线上 / 正式 → production,stg / 预发 / 灰度 → "
                                          "staging,本地 / local → development)。项目没有的环境会报错并列出已有环境。"
                                          "**绝不回退到别的环境。**"})},
           {"with_values",
            kit.typed("boolean", {"Whether to return values (default false). In a project set to \"Use, "
                                  "hidden\", secret variables come back with value null and error use_only "
                                  "(inject them with orbalen run); non-secret ones as usual.",
                                  "是否返回值,默认 false。项目设为「可用不可见」时,机密变量回 value "
                                  "null、error use_only,只能用 orbalen run 注入;非机密变量照常返回值。"})},
           {"keys", kit.string_array({"Only these variables", "只取这些变量"})}},
          {"name", "stage"}),
      environment_view(kit));
}

json::Object set_variable_tool(const SchemaKit& kit, const json::Object& written) {
  return kit.tool(
      "project_set_variable", {"Set project variable", "设置项目变量"}, {false, false, true},
      {"Set a project variable's value for one environment (no stage = shared by all environments). **After "
       "writing, report where it went with the returned address (project/environment/VARIABLE), not your own "
       "intent.** A new variable is created, secret by default.\n"
       "Value: literal, or ref_item + ref_field to **copy** an item's field value as of now; the two are independent "
       "afterwards, so when that item's password changes, update such variables too. \"Use, hidden\" items "
       "(ai_use_only=true) can't be copied (use_only); inject those with `orbalen run <item> --env-var`.\n"
       "Only this variable changes. An environment that doesn't exist returns an error: create it first with "
       "project_set_environment.\n"
       "**Your own project's web login password (ADMIN_PASSWORD) or database connection string (DATABASE_URL) is an "
       "account or a database even when read from variables: save it with project_capture (entry URL in the login's "
       "urls) with as_variable set to this variable name.**",
       "设置项目变量在某个环境的值(不传 stage = 所有环境共用)。**写完按返回的 address(项目/环境/变量)汇报落点,"
       "不要按你自己的打算说。**不存在的变量会新建,默认机密。\n"
       "值二选一:literal 直接给值,或 ref_item + ref_field 从库里某条目**抄**一个字段此刻的值;之后两者互不相干,"
       "条目密码改了,用旧值的变量也要改。「可用不可见」(ai_use_only=true)的条目不能抄(use_only);"
       "要带这种值跑命令,用 `orbalen run <条目> --env-var` 注入。\n"
       "只改这一个变量。环境不存在会报错:先用 project_set_environment 建。\n"
       "**你自己项目的网页登录密码(ADMIN_PASSWORD)和数据库连接串(DATABASE_URL)即使程序从变量读,也是账号和"
       "数据库:改用 project_capture 保存(入口网址写进登录条目的 urls),as_variable 填这个变量名。**"},
      SchemaKit::arguments(
          {{"name", project_name(kit)},
           {"key", kit.typed("string", {"Variable name, e.g. DATABASE_URL", "变量名,如 DATABASE_URL"})},
           {"stage", kit.typed("string", {"Environment name (aliases like prod / live / stg accepted); omit = shared "
                                          "by all environments",
                                          "环境名(认 prod / 线上 / 预发 这类别名);省略 = 所有环境共用"})},
           {"literal", kit.typed("string", {"Literal value", "字面值"})},
           {"ref_item",
            kit.typed("string", {"Item to copy from: UUID or unique title", "从哪个条目抄值:UUID 或唯一标题"})},
           {"ref_field",
            kit.typed("string", {"Field to copy: password / host / connection_string / token … or a custom "
                                 "field name",
                                 "抄哪个字段:password / host / connection_string / token …或自定义字段名"})},
           {"secret",
            kit.typed("boolean", {"Whether it's secret (new variables default to true)", "是否机密(新建默认 true)"})},
           {"description", kit.typed("string", {"Variable description", "变量说明"})}},
          {"name", "key"}),
      written);
}

json::Object set_environment_tool(const SchemaKit& kit, const json::Object& written) {
  return kit.tool(
      "project_set_environment", {"Create or update environment", "新建/更新环境"}, {false, false, true},
      {"Create an environment for a project (e.g. staging), or update an existing environment's entry URL; variables "
       "aren't touched. Use it when the user says \"add an xx environment\", then fill in the values with "
       "project_set_variable.",
       "给项目新建一个环境(如 staging),或更新已有环境的入口地址;不动变量。用户说「加一个 xx 环境」时用它,"
       "再用 project_set_variable 填值。"},
      SchemaKit::arguments(
          {{"name", project_name(kit)},
           {"stage", kit.typed("string", {"Environment name: development / test / staging / production, or a custom "
                                          "name",
                                          "环境名:development / test / staging / production 或自定义"})},
           {"base_url", kit.typed("string", {"The environment's entry URL (optional)", "该环境的入口地址(可选)"})}},
          {"name", "stage"}),
      written);
}

json::Object capture_tool(const SchemaKit& kit, const json::Object& written) {
  json::Object type = kit.typed("string", {"Item type: machine → server, database → database, token → api_token, "
                                           "account → login",
                                           "条目类型:机器 → server,库 → database,令牌 → api_token,账号 → login"});
  type.insert_or_assign("enum", offered_item_kinds());
  return kit.tool_described(
      "project_capture", {"Save a credential to a project", "归档一份凭据到项目"}, {false, false, false},
      kit.joined(
          {{"**The default way to save development credentials.** One call creates the item, adds the project: and "
            "env: tags, links it to the environment and can also write the value into a variable. For **credentials "
            "with an identity** (deploy boxes, databases, outside services' tokens, test accounts): each a server, "
            "database, api_token or login item, not a string variable. A machine, a database or an account goes to "
            "project_capture; a plain KEY=value (APP_ENV, a timeout) to project_set_variable. Title by convention "
            "\"Service (environment)\", e.g. \"Orders DB (production)\".\n"
            "First vault_search the host name or username: if the vault has the credential, update that item or link "
            "it with project_link_item; a machine or database several projects share is linked to each.\n"
            "Same credential (same type, account and secret; for databases and machines the account is "
            "username@host): nothing new, the existing item is linked to this environment, action=linked_existing. "
            "Only host, or only key_id, differs: created, warning lists it (usually a migration or a missing field; "
            "update the existing item). An item not open to you that looks like the same thing ",
            "**保存开发凭据的默认方式。**一次调用就新建条目、打上 project: 和 env: 标签并挂到环境,还能顺带把值写进"
            "变量。用于**有身份的凭据**(部署机、数据库、外部服务的令牌、测试账号):都应是 server、database、"
            "api_token 或 login 条目,而不是字符串变量。机器、库、账号走 project_capture;单纯的 KEY=value(APP_ENV、"
            "超时时间)走 project_set_variable。标题约定「服务 (环境)」,如「订单库 (production)」。\n"
            "调用前先用 vault_search 按主机名或用户名搜:库里已有就改那条或用 project_link_item 挂上;多个项目共用的"
            "机器或库挂到每个用它的项目。\n"
            "同一份凭据(类型、账号、密钥都相同;数据库和机器的账号是 username@host):不新建,把原条目挂到这个环境,"
            "action=linked_existing。只差主机或只差 key_id:照常新建,warning 列出它(多半是迁移或漏填,该改原条目)。"
            "没开放给你、看着是同一个东西的条目"},
           look_alike_words(),
           {": nothing is created, action=needs_decision, the user decides; retry with exactly the same arguments "
            "after retry_after_seconds. pending_decision: the user is away, the content is encrypted and held; carry "
            "on with other work.",
            ":不新建,action=needs_decision,请用户决定;隔 retry_after_seconds 秒用完全相同的参数重试。"
            "pending_decision:用户不在,内容已加密暂存;先做别的。"}}),
      SchemaKit::arguments(
          {{"name", project_name(kit)},
           {"stage", kit.typed("string", {"Environment name (aliases like prod / live / stg accepted)",
                                          "环境名(认 prod / 线上 / 预发 这类别名)"})},
           {"title", kit.typed("string", {"Item title, by convention \"Service (environment)\"",
                                          "条目标题,约定「服务 (环境)」"})},
           {"type", std::move(type)},
           {"body", kit.free_body({"Fields for this type (see the vault_create description); don't include a type "
                                   "field",
                                   "该类型对应的字段(见 vault_create 说明);不要带 type 字段"})},
           {"label", kit.typed("string", {"Its role in this environment, e.g. \"deploy box\", \"primary DB\", "
                                          "\"admin test account\"",
                                          "它在这个环境里的角色,如「部署机」「主库」「管理员测试号」"})},
           {"as_variable", kit.typed("string", {"Also create a variable here (e.g. DATABASE_PASSWORD) holding the "
                                                "matching field's actual value; omit to only link the item",
                                                "顺带在该环境建一个变量(如 DATABASE_PASSWORD),值是此条目对应字段的"
                                                "实际值;省略则只挂到环境"})},
           {"ref_field", kit.typed("string", {"Item field the variable takes; default by type (server/login → "
                                              "password, api_token → token, database → connection_string, ssh_key → "
                                              "private_key)",
                                              "变量取条目的哪个字段;省略按类型取默认(server/login → password,"
                                              "api_token → token,database → connection_string,ssh_key → "
                                              "private_key)"})}},
          {"name", "stage", "title", "type", "body", "label"}),
      written);
}

json::Object link_tool(const SchemaKit& kit, const json::Object& written) {
  return kit.tool(
      "project_link_item", {"Link existing item to environment", "把已有条目挂到环境"}, {false, false, true},
      {"Link an item **already in the vault** to a project environment with a role label (deploy box, primary DB, "
       "test account); new credentials are saved in one step with project_capture. Linking again updates the role. "
       "A link follows the project's access level for every AI, so only items **opened to you directly** can be "
       "linked: opened until Orbalen locks → this_unlock, through another project → via_project, a \"Use, hidden\" "
       "item into a \"Use & view\" project → use_only; then ask the user to link it in Orbalen.",
       "把**库里已有的**条目挂到项目环境,带角色标签(部署机、主库、测试号);新凭据用 project_capture 一步存好。"
       "再挂一次就更新角色。挂上的条目跟随项目的开放级别、对所有 AI 生效,所以只有**直接开放给你的**条目能挂:"
       "只在本次解锁期间开放的 → this_unlock,经别的项目开放的 → via_project,「可用不可见」的条目挂进「可用可见」"
       "的项目 → use_only;这时请用户在 Orbalen 里挂。"},
      SchemaKit::arguments({{"name", project_name(kit)},
                            {"stage", stage_argument(kit)},
                            {"item", item_argument(kit)},
                            {"label", kit.typed("string", {"Role / purpose", "角色 / 用途"})}},
                           {"name", "stage", "item", "label"}),
      written);
}

json::Object unlink_tool(const SchemaKit& kit, const json::Object& written) {
  return kit.tool(
      "project_unlink_item", {"Unlink item", "取消关联"}, {false, true, true},
      {"Remove an item from a project environment's links. **The item itself isn't deleted.**",
       "把条目从项目某环境的关联里移除。**条目本身不删**。"},
      SchemaKit::arguments({{"name", project_name(kit)}, {"stage", stage_argument(kit)}, {"item", item_argument(kit)}},
                           {"name", "stage", "item"}),
      written);
}

json::Object remove_variable_tool(const SchemaKit& kit, const json::Object& written) {
  return kit.tool(
      "project_remove_variable", {"Delete project variable", "删除项目变量"}, {false, true, true},
      {"Delete a project variable: with stage, delete only that environment's value (if no values are left, the whole "
       "variable is removed); without stage, delete the whole variable.",
       "删项目变量:传 stage 只删该环境的值(删完没值就整个去掉),不传删整个变量。"},
      SchemaKit::arguments({{"name", project_name(kit)},
                            {"key", kit.typed("string", {"Variable name", "变量名"})},
                            {"stage", kit.typed("string", {"Environment name; omit = delete the whole variable",
                                                           "环境名;省略 = 删整个变量"})}},
                           {"name", "key"}),
      written);
}

}  // namespace

void add_project_tools(const SchemaKit& kit, const json::Object& written, json::Array& tools) {
  tools.emplace_back(project_list_tool(kit));
  tools.emplace_back(project_get_tool(kit));
  tools.emplace_back(set_variable_tool(kit, written));
  tools.emplace_back(set_environment_tool(kit, written));
  tools.emplace_back(capture_tool(kit, written));
  tools.emplace_back(link_tool(kit, written));
  tools.emplace_back(unlink_tool(kit, written));
  tools.emplace_back(remove_variable_tool(kit, written));
}

}  // namespace cli::mcp::catalogue
