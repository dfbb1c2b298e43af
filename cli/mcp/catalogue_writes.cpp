// Tools 10 to 12: creating, editing and deleting items.
#include <string>

#include "cli/mcp/catalogue_schema.hpp"

namespace cli::mcp::catalogue {

namespace {

struct BodyFields {
  std::string_view type;
  Words fields;
};

// One line per offered kind, in enum order; the fields are the same in both
// languages, only the remarks differ.
constexpr BodyFields body_field_table[] = {
    {"login", {"username, password, urls [{url}], totp, notes", "username, password, urls [{url}], totp, notes"}},
    {"password", {"password*, notes", "password*, notes"}},
    {"secure_note", {"content*", "content*"}},
    {"credit_card",
     {"cardholder, number*, expiry_month (number), expiry_year (number), cvv, brand, issuer, pin, notes",
      "cardholder, number*, expiry_month(数字), expiry_year(数字), cvv, brand, issuer, pin, notes"}},
    {"identity",
     {"last_name, first_name, gender, date_of_birth, nationality, address, phone, email",
      "last_name, first_name, gender, date_of_birth, nationality, address, phone, email"}},
    {"wifi", {"ssid*, password, security, hidden (boolean), notes", "ssid*, password, security, hidden(布尔), notes"}},
    {"api_token",
     {"service, token*, endpoint, key_id (the public half paired with the token, e.g. Access Key ID / client_id), "
      "scopes [string], expires_at, notes",
      "service, token*, endpoint, key_id(与 token 配对的公开部分,如 Access Key ID / client_id), scopes [字符串], "
      "expires_at, notes"}},
    {"database",
     {"db_type, host*, port (number), database, username, password, connection_string, notes",
      "db_type, host*, port(数字), database, username, password, connection_string, notes"}},
    {"server",
     {"host*, port (number), username, password, protocol, notes",
      "host*, port(数字), username, password, protocol, notes"}},
    {"ssh_key",
     {"private_key (OpenSSH PEM; left out or empty, an Ed25519 key is generated), passphrase, notes; public_key, "
      "fingerprint and key_type are derived from the private key, don't pass them; read the public key and "
      "fingerprint back after creating",
      "private_key(OpenSSH PEM;省略或留空则生成 Ed25519 密钥), passphrase, notes;public_key、fingerprint、"
      "key_type 由私钥推出,不用传;建好后可读回公钥和指纹"}},
    {"software_license",
     {"product*, publisher, version, license_type, license_key*, registered_email, purchased_at, expires_at, notes",
      "product*, publisher, version, license_type, license_key*, registered_email, purchased_at, expires_at, notes"}},
    {"project",
     {"(a development project; the title is the project name) repo, environments [{stage*, base_url}], variables "
      "[{key*, secret (boolean), description, values [{stage (empty = shared by all environments), value {kind: "
      "\"literal\", value}}]}], notes",
      "(开发项目,标题即项目名)repo, environments [{stage*, base_url}], variables [{key*, secret(布尔), "
      "description, values [{stage(留空 = 所有环境共用), value {kind: \"literal\", value}}]}], notes"}},
};

constexpr Words create_opening{
    "Create an item, opened to AI as \"Use & view\" (you can read it back); no confirmation on the desktop.\n"
    "Same credential (same type, account and secret; for databases and servers the account is username@host): "
    "nothing new is created, that item gets this call's tags, action=linked_existing.\n"
    "Near match (only host differs for databases / servers, or same token value but another key_id): created, but "
    "warning lists it; usually a migration or a missing field, so update the existing item instead.\n"
    "Look-alike not open to you ",
    "新建条目,以「可用可见」开放给 AI(之后你能读回);桌面上没有确认。\n"
    "同一份凭据(类型、账号、密钥都相同;数据库和服务器的账号是 username@host):不新建,给那条打上本次的标签,"
    "action=linked_existing。\n"
    "近似条目(数据库 / 服务器只差主机,或令牌值相同但 key_id 不同):照常新建,warning 列出它;多半是迁移或漏填,"
    "该改原条目。\n"
    "没开放给你的相似条目"};

constexpr Words create_look_alike{
    ": nothing is created, action=needs_decision, Orbalen asks the user; retry with exactly the same arguments "
    "after retry_after_seconds to get linked_existing (the existing item was used), created (saved as new) or "
    "cancelled (don't try again). pending_decision: the user is away, the content is encrypted and held, nothing is "
    "lost; carry on, don't retry or save it another way.\n"
    "Fill the fields for the chosen type in body (* = required):",
    ":也不新建,action=needs_decision,Orbalen 请用户决定;隔 retry_after_seconds 秒用完全相同的参数重试拿结果:"
    "linked_existing(用了原条目)、created(存成新条目)、cancelled(别再试)。\npending_decision:用户不在,"
    "内容已加密暂存,不会丢;先做别的,不要重试,也不要换方式保存。\n"
    "在 body 里填所选类型的字段(* = 必填):"};

constexpr Words create_tail{
    "Before creating a project, check project_list for one with the same name; to add variables to an existing "
    "project, use project_set_variable rather than rebuilding the whole project.",
    "建项目前先用 project_list 查有没有同名的;给已有项目加变量用 project_set_variable,不要重建整个项目。"};

std::string create_description(const SchemaKit& kit) {
  std::string text = kit.joined({create_opening, look_alike_words(), create_look_alike});
  for (const BodyFields& line : body_field_table) {
    text.append("\n").append(line.type).append(": ").append(kit.pick(line.fields));
  }
  text.append(kit.pick({"\n", ""})).append(kit.pick(create_tail));
  return text;
}

json::Object kinds_enum(const SchemaKit& kit, Words description) {
  json::Object schema = kit.typed("string", description);
  schema.insert_or_assign("enum", offered_item_kinds());
  return schema;
}

json::Object create_tool(const SchemaKit& kit, const json::Object& write_result) {
  json::Object tool = kit.tool(
      "vault_create", {"Create item", "新建条目"}, {false, false, false}, {"", ""},
      SchemaKit::arguments(
          {{"title", kit.typed("string", {"Item title", "条目标题"})},
           {"type", kinds_enum(kit, {"Item type", "条目类型"})},
           {"tags", kit.string_array({"Tags; for development project:<project name> and env:<environment> "
                                      "(searchable in the app)",
                                      "标签;开发场景带 project:<项目名> 与 env:<环境>(App 里能按标签搜)"})},
           {"body", kit.free_body({"Fields for this type (see the tool description); don't include a type field",
                                   "该类型对应的字段(见工具说明);不要带 type 字段"})}},
          {"title", "type", "body"}),
      write_result);
  tool.insert_or_assign("description", std::string_view(create_description(kit)));
  return tool;
}

json::Object edit_tool(const SchemaKit& kit, const json::Object& write_result) {
  return kit.tool(
      "vault_edit", {"Edit item", "修改条目"}, {false, false, true},
      {"Edit an item, one of two ways. ① One field (login items): field (title/username/password/url/notes/totp) and "
       "value. ② Whole body (any type): type and body (fields as in the vault_create description), replacing all "
       "content but title and tags (change the title with field=title). Only items open to AI; others return "
       "not_found.",
       "修改条目,两种方式二选一。① 单字段(登录条目):field(title/username/password/url/notes/totp)加 value。"
       "② 整体替换(任意类型):type 和 body(字段见 vault_create 说明),替换除标题和标签外的全部内容"
       "(改标题用 field=title)。只对开放给 AI 的条目有效,其余返回 not_found。"},
      SchemaKit::arguments(
          {{"item", item_argument(kit)},
           {"field", kit.string_enum({"title", "username", "password", "url", "notes", "totp"},
                                     {"One-field mode: the field to change", "单字段模式:要改的字段"})},
           {"value", kit.typed("string", {"One-field mode: the new value; pass an empty string to clear an optional "
                                          "field",
                                          "单字段模式:新值;可空字段传空串清空"})},
           {"type", kinds_enum(kit, {"Replace mode: item type", "整体替换模式:条目类型"})},
           {"body", kit.free_body({"Replace mode: fields for this type; don't include a type field",
                                   "整体替换模式:该类型对应的字段;不要带 type 字段"})}},
          {"item"}),
      write_result);
}

json::Object delete_tool(const SchemaKit& kit, const json::Object& write_result) {
  return kit.tool(
      "vault_delete", {"Delete item", "删除条目"}, {false, true, true},
      {"Soft-delete an item to the Trash (restorable in the desktop app). Only items open to AI; others return "
       "not_found. Items opened to you only until Orbalen locks (access=this_unlock) return this_unlock, items seen "
       "only through an open project (access=via_project) return via_project: neither can be deleted.",
       "把条目软删除到废纸篓(可在桌面 App 里恢复)。只对开放给 AI 的条目有效,其余返回 not_found。只在本次解锁"
       "期间开放给你的(access=this_unlock)返回 this_unlock,只经开放项目看到的(access=via_project)返回 "
       "via_project:都不能删。"},
      SchemaKit::arguments({{"item", item_argument(kit)}}, {"item"}), write_result);
}

}  // namespace

void add_item_write_tools(const SchemaKit& kit, const json::Object& write_result, json::Array& tools) {
  tools.emplace_back(create_tool(kit, write_result));
  tools.emplace_back(edit_tool(kit, write_result));
  tools.emplace_back(delete_tool(kit, write_result));
}

}  // namespace cli::mcp::catalogue
