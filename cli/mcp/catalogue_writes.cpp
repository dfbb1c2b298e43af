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

constexpr Words create_head{
    "Create an item. The new item is opened to AI as \"Use & view\", so you can read it back later. There's no "
    "confirmation on the desktop.\n"
    "Same credential: when the vault already holds the same credential (same type, account and secret; for databases "
    "and servers the account includes the host: username@host), nothing new is created; that item gets this call's "
    "tags, and the reply says action=linked_existing.\n"
    "Near matches: items that differ only in host (databases, servers), or share a token value but differ in key_id "
    "(API tokens), don't count as the same. The new item is created, but the reply's warning lists the near match; "
    "usually it's a migration or a missing field, and the existing item should be updated instead.\n"
    "Look-alike item not open to you: when the vault has such an item that looks like the same thing (same title, or "
    "the same username and host, service and key_id, or username and website), nothing is created either: the reply "
    "says action=needs_decision and Orbalen asks the user to decide. Retry with exactly the same arguments after "
    "retry_after_seconds to get the result: linked_existing (the existing item was used), created (saved as a new "
    "item), cancelled (the user doesn't want it saved; don't try again). pending_decision means the user is away; "
    "the content is encrypted and held, nothing is lost; carry on with other work, don't retry and don't save it "
    "another way.\n"
    "Fill the fields for the chosen type in body (* = required):",
    "新建条目。新条目以「可用可见」开放给 AI,之后你能读回。桌面上没有确认。\n"
    "同一份凭据:库里已有同一份凭据(类型、账号、密钥都相同;数据库和服务器的账号含主机,即 username@host)时"
    "不新建,给那条打上本次的标签,回复 action=linked_existing。\n"
    "近似条目:只差主机(数据库、服务器),或令牌值相同但 key_id 不同(API 令牌)的不算同一份。照常新建,"
    "但回复的 warning 会列出近似条目;多半是迁移或漏填,该改原条目。\n"
    "没开放给你的相似条目:库里有一条看着是同一个东西(标题相同,或用户名与主机、服务与 key_id、用户名与网站相同)"
    "时也不新建:回复 action=needs_decision,Orbalen 请用户决定。隔 retry_after_seconds 秒用完全相同的参数重试"
    "拿结果:linked_existing(用了原条目)、created(存成了新条目)、cancelled(用户不想存,别再试)。\n"
    "pending_decision 表示用户不在;内容已加密暂存,不会丢;先做别的,不要重试,也不要换别的方式保存。\n"
    "在 body 里填所选类型的字段(* = 必填):"};

constexpr Words create_tail{
    "Before creating a project, check project_list for one with the same name; to add variables to an existing "
    "project, use project_set_variable rather than rebuilding the whole project.",
    "建项目前先用 project_list 查有没有同名的;给已有项目加变量用 project_set_variable,不要重建整个项目。"};

std::string create_description(const SchemaKit& kit) {
  std::string text(kit.pick(create_head));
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
           {"tags", kit.string_array({"Tags. For development, use project:<project name> and env:<environment>; you "
                                      "can search by tag in the app",
                                      "标签;开发场景约定带 project:<项目名> 与 env:<环境>,App 里按标签能搜到"})},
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
      {"Edit an item, in one of two ways. ① One field (login items): field (title/username/password/url/notes/totp) "
       "and value. ② Replace the whole body (any type): pass type and body (fields as in the vault_create "
       "description); this replaces all of the item's content and keeps its title and tags; to change the title, use "
       "field=title. Works only on items that are open to AI; anything else returns not_found.",
       "修改条目,两种方式二选一。① 单字段(登录条目):field(title/username/password/url/notes/totp)加 "
       "value。② 整体替换 body(任意类型):传 type 和 body(字段见 vault_create 说明),会替换条目的全部内容,"
       "保留标题和标签;改标题用 field=title。只对开放给 AI 的条目有效,其余返回 not_found。"},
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
      {"Soft-delete an item to the Trash; it can be restored in the desktop app. Works only on items that are open to "
       "AI; anything else returns not_found. Items the user opened to you only until Orbalen locks "
       "(access=this_unlock) can't be deleted and return this_unlock; items you see only through a project that is "
       "open to AI (access=via_project) can't be deleted either and return via_project.",
       "把条目软删除到废纸篓,可在桌面 App 里恢复。只对开放给 AI 的条目有效,其余返回 not_found。用户只在本次解锁"
       "期间开放给你的条目(access=this_unlock)不能删,返回 this_unlock;只是沿开放给 AI 的项目看到的条目"
       "(access=via_project)也不能删,返回 via_project。"},
      SchemaKit::arguments({{"item", item_argument(kit)}}, {"item"}), write_result);
}

}  // namespace

void add_item_write_tools(const SchemaKit& kit, const json::Object& write_result, json::Array& tools) {
  tools.emplace_back(create_tool(kit, write_result));
  tools.emplace_back(edit_tool(kit, write_result));
  tools.emplace_back(delete_tool(kit, write_result));
}

}  // namespace cli::mcp::catalogue
