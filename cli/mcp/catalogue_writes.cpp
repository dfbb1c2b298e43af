// Tools 10 to 12: creating, editing and deleting items.
#include <string>

#include "cli/mcp/catalogue_schema.hpp"

namespace cli::mcp::catalogue {

namespace {

struct BodyFields {
  std::string_view type;
  std::string_view (*fields)(const Texts&);
};

// One line per offered kind, in enum order; field names alone read the same
// in both languages, only the remarks differ.
constexpr BodyFields body_field_table[] = {
    {"login", [](const Texts&) { return std::string_view("username, password, urls [{url}], totp, notes"); }},
    {"password", [](const Texts&) { return std::string_view("password*, notes"); }},
    {"secure_note", [](const Texts&) { return std::string_view("content*"); }},
    {"credit_card", [](const Texts& t) { return t.catalogue_fields_credit_card(); }},
    {"identity",
     [](const Texts&) {
       return std::string_view("last_name, first_name, gender, date_of_birth, nationality, address, phone, email");
     }},
    {"wifi", [](const Texts& t) { return t.catalogue_fields_wifi(); }},
    {"api_token", [](const Texts& t) { return t.catalogue_fields_api_token(); }},
    {"database", [](const Texts& t) { return t.catalogue_fields_database(); }},
    {"server", [](const Texts& t) { return t.catalogue_fields_server(); }},
    {"ssh_key", [](const Texts& t) { return t.catalogue_fields_ssh_key(); }},
    {"software_license",
     [](const Texts&) {
       return std::string_view(
           "product*, publisher, version, license_type, license_key*, registered_email, purchased_at, expires_at, "
           "notes");
     }},
    {"project", [](const Texts& t) { return t.catalogue_fields_project(); }},
};

std::string create_description(const SchemaKit& kit) {
  const Texts& t = kit.texts();
  std::string text = kit.joined(
      {Words{Texts::en().catalogue_create_opening(), Texts::zh().catalogue_create_opening()}, look_alike_words(),
       Words{Texts::en().catalogue_create_look_alike(), Texts::zh().catalogue_create_look_alike()}});
  for (const BodyFields& line : body_field_table)
    text.append("\n").append(line.type).append(": ").append(line.fields(t));
  text.append(kit.pick({"\n", ""})).append(t.catalogue_create_tail());
  return text;
}

json::Object kinds_enum(const SchemaKit& kit, Words description) {
  json::Object schema = kit.typed("string", description);
  schema.insert_or_assign("enum", offered_item_kinds());
  return schema;
}

json::Object create_tool(const SchemaKit& kit, const json::Object& write_result) {
  const Texts& t = kit.texts();
  json::Object tool = kit.tool("vault_create", t.catalogue_create_title(), {false, false, false}, {"", ""},
                               SchemaKit::arguments({{"title", kit.typed("string", t.catalogue_create_item_title())},
                                                     {"type", kinds_enum(kit, t.catalogue_create_item_type())},
                                                     {"tags", kit.string_array(t.catalogue_create_tags())},
                                                     {"body", kit.free_body(t.catalogue_create_body())}},
                                                    {"title", "type", "body"}),
                               write_result);
  tool.insert_or_assign("description", std::string_view(create_description(kit)));
  return tool;
}

json::Object edit_tool(const SchemaKit& kit, const json::Object& write_result) {
  const Texts& t = kit.texts();
  return kit.tool(
      "vault_edit", t.catalogue_edit_title(), {false, false, true}, t.catalogue_edit_description(),
      SchemaKit::arguments({{"item", item_argument(kit)},
                            {"field", kit.string_enum({"title", "username", "password", "url", "notes", "totp"},
                                                      t.catalogue_edit_field())},
                            {"value", kit.typed("string", t.catalogue_edit_value())},
                            {"type", kinds_enum(kit, t.catalogue_edit_type())},
                            {"body", kit.free_body(t.catalogue_edit_body())}},
                           {"item"}),
      write_result);
}

json::Object delete_tool(const SchemaKit& kit, const json::Object& write_result) {
  const Texts& t = kit.texts();
  return kit.tool("vault_delete", t.catalogue_delete_title(), {false, true, true}, t.catalogue_delete_description(),
                  SchemaKit::arguments({{"item", item_argument(kit)}}, {"item"}), write_result);
}

}  // namespace

void add_item_write_tools(const SchemaKit& kit, const json::Object& write_result, json::Array& tools) {
  tools.emplace_back(create_tool(kit, write_result));
  tools.emplace_back(edit_tool(kit, write_result));
  tools.emplace_back(delete_tool(kit, write_result));
}

}  // namespace cli::mcp::catalogue
