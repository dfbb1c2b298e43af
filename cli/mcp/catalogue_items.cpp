// Tools 5 to 12: reading, filling, resolving, generating and writing items.
#include "cli/mcp/catalogue_schema.hpp"

namespace cli::mcp::catalogue {

namespace {

json::Object get_tool(const SchemaKit& kit) {
  json::Object custom = SchemaKit::result(
      {{"label", SchemaKit::typed("string")},
       {"type",
        kit.typed("string", {"text / email / url / phone / date / password / concealed / otp / file / multiline",
                             "text / email / url / phone / date / password / concealed / otp / file / "
                             "multiline"})},
       {"value", kit.typed("string")}},
      {"label", "type", "value"});
  // The body is null when the desktop program sends none, so the schema
  // admits null beside the free-form object.
  json::Object body;
  body.insert_or_assign("type", json::Array{json::Value("object"), json::Value("null")});
  body.insert_or_assign("additionalProperties", true);
  json::Object output = SchemaKit::result({{"id", SchemaKit::typed("string")},
                                           {"title", SchemaKit::typed("string")},
                                           {"kind", SchemaKit::typed("string")},
                                           {"username", SchemaKit::nullable("string")},
                                           {"password", kit.nullable("string")},
                                           {"urls", SchemaKit::string_array()},
                                           {"totp_seed", SchemaKit::nullable("string")},
                                           {"notes", SchemaKit::nullable("string")},
                                           {"selected_field", SchemaKit::nullable("string")},
                                           {"selected_field_value", SchemaKit::nullable("string")},
                                           {"body", std::move(body)},
                                           {"tags", SchemaKit::string_array()},
                                           {"ai_readable", kit.typed("boolean")},
                                           {"ai_use_only", kit.typed("boolean")},
                                           {"custom_fields", kit.array_of(std::move(custom))}},
                                          {"id", "title", "kind", "urls", "tags"});
  return kit.tool(
      "vault_get", kit.texts().catalogue_get_title(), {true, false, true}, kit.texts().catalogue_get_description(),
      SchemaKit::arguments(
          {{"item", item_argument(kit)}, {"field", kit.typed("string", kit.texts().catalogue_get_arg_field())}},
          {"item"}),
      std::move(output));
}

Words login_item_words() { return {Texts::en().catalogue_login_item(), Texts::zh().catalogue_login_item()}; }

json::Object fill_login_tool(const SchemaKit& kit) {
  json::Object output = SchemaKit::result({{"item_id", SchemaKit::typed("string")},
                                           {"title", SchemaKit::typed("string")},
                                           {"url", kit.typed("string")},
                                           {"queued", kit.typed("boolean")},
                                           {"note", kit.typed("string")}},
                                          {"item_id", "title", "url", "queued", "note"});
  return kit.tool("fill_login", kit.texts().catalogue_fill_login_title(), {false, false, false},
                  kit.texts().catalogue_fill_login_description(),
                  SchemaKit::arguments({{"item", kit.typed("string", login_item_words())},
                                        {"url", kit.typed("string", kit.texts().catalogue_fill_login_arg_url())},
                                        {"open", kit.typed("boolean", kit.texts().catalogue_fill_login_arg_open())}},
                                       {"item"}),
                  std::move(output));
}

json::Object fill_app_tool(const SchemaKit& kit) {
  json::Object output = SchemaKit::result({{"item_id", SchemaKit::typed("string")},
                                           {"title", SchemaKit::typed("string")},
                                           {"device", kit.typed("string")},
                                           {"model", kit.typed("string")},
                                           {"app", kit.typed("string")},
                                           {"field", kit.typed("string")},
                                           {"filled", kit.typed("boolean")},
                                           {"note", kit.typed("string")}},
                                          {"item_id", "title", "device", "model", "app", "field", "filled", "note"});
  return kit.tool(
      "fill_app", kit.texts().catalogue_fill_app_title(), {false, false, false},
      kit.texts().catalogue_fill_app_description(),
      SchemaKit::arguments(
          {{"item", kit.typed("string", login_item_words())},
           {"field", kit.string_enum({"username", "password", "totp"}, kit.texts().catalogue_fill_app_arg_field())},
           {"device", kit.typed("string", kit.texts().catalogue_fill_app_arg_device())},
           {"platform", kit.string_enum({"android", "mac", "ios"}, kit.texts().catalogue_fill_app_arg_platform())}},
          {"item", "field"}),
      std::move(output));
}

json::Object read_ref_tool(const SchemaKit& kit) {
  return kit.tool(
      "vault_read_ref", kit.texts().catalogue_read_ref_title(), {true, false, true},
      kit.texts().catalogue_read_ref_description(),
      SchemaKit::arguments({{"reference", kit.typed("string", {"op://[vault/]item/field", "op://[vault/]item/field"})}},
                           {"reference"}),
      SchemaKit::result({{"value", kit.typed("string")}}, {"value"}));
}

json::Object generate_tool(const SchemaKit& kit) {
  json::Object length = kit.typed("integer", kit.texts().catalogue_generate_arg_length());
  length.insert_or_assign("minimum", 1);
  length.insert_or_assign("maximum", 256);
  // The strength estimate may be missing from the reply; null then.
  json::Object entropy;
  entropy.insert_or_assign("type", json::Array{json::Value("number"), json::Value("null")});
  return kit.tool(
      "password_generate", kit.texts().catalogue_generate_title(), {true, false, false},
      kit.texts().catalogue_generate_description(),
      SchemaKit::arguments(
          {{"length", std::move(length)},
           {"no_lowercase", kit.typed("boolean", kit.texts().catalogue_generate_arg_no_lowercase())},
           {"no_uppercase", kit.typed("boolean", kit.texts().catalogue_generate_arg_no_uppercase())},
           {"no_digits", kit.typed("boolean", kit.texts().catalogue_generate_arg_no_digits())},
           {"no_symbols", kit.typed("boolean", kit.texts().catalogue_generate_arg_no_symbols())},
           {"exclude_ambiguous", kit.typed("boolean", kit.texts().catalogue_generate_arg_exclude_ambiguous())}},
          {}),
      SchemaKit::result(
          {{"password", SchemaKit::typed("string")},
           {"entropy_bits", kit.described(std::move(entropy), kit.texts().catalogue_generate_arg_entropy())}},
          {"password", "entropy_bits"}));
}

}  // namespace

void add_item_tools(const SchemaKit& kit, const json::Object& write_result, json::Array& tools) {
  tools.emplace_back(get_tool(kit));
  tools.emplace_back(fill_login_tool(kit));
  tools.emplace_back(fill_app_tool(kit));
  tools.emplace_back(read_ref_tool(kit));
  tools.emplace_back(generate_tool(kit));
  add_item_write_tools(kit, write_result, tools);
}

}  // namespace cli::mcp::catalogue
