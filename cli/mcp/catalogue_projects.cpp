// Tools 13 to 20: reading and writing development projects.
#include "cli/mcp/catalogue_schema.hpp"

namespace cli::mcp::catalogue {

namespace {

json::Object project_name(const SchemaKit& kit) { return kit.typed("string", kit.texts().catalogue_project_name()); }

json::Object project_list_tool(const SchemaKit& kit) {
  json::Object stage = SchemaKit::result({{"stage", SchemaKit::typed("string")},
                                          {"protected", kit.typed("boolean")},
                                          {"granted_until", kit.nullable("integer")},
                                          {"keys", SchemaKit::string_array()}},
                                         {"stage", "protected", "keys"});
  json::Object project = SchemaKit::result({{"id", SchemaKit::typed("string")},
                                            {"title", kit.typed("string")},
                                            {"repo", kit.nullable("string")},
                                            {"ai_readable", SchemaKit::typed("boolean")},
                                            {"stages", SchemaKit::array_of(std::move(stage))}},
                                           {"id", "title", "stages"});
  return kit.tool(
      "project_list", kit.texts().catalogue_project_list_title(), {true, false, true},
      kit.texts().catalogue_project_list_description(), SchemaKit::arguments({}, {}),
      SchemaKit::result({{"count", SchemaKit::typed("integer")}, {"items", SchemaKit::array_of(std::move(project))}},
                        {"count", "items"}));
}

json::Object environment_view(const SchemaKit& kit) {
  json::Object variable = SchemaKit::result({{"key", SchemaKit::typed("string")},
                                             {"secret", SchemaKit::typed("boolean")},
                                             {"description", SchemaKit::nullable("string")},
                                             {"value", kit.nullable("string")},
                                             {"error", kit.nullable("string")},
                                             {"ref_item_id", SchemaKit::nullable("string")},
                                             {"ref_field", SchemaKit::nullable("string")},
                                             {"also_set_in", SchemaKit::string_array()}},
                                            {"key", "secret"});
  json::Object link = SchemaKit::result({{"item_id", SchemaKit::typed("string")},
                                         {"label", kit.typed("string")},
                                         {"title", kit.nullable("string")},
                                         {"kind", SchemaKit::nullable("string")},
                                         {"host", kit.typed("string")},
                                         {"port", SchemaKit::typed("integer")},
                                         {"database", kit.typed("string")},
                                         {"username", SchemaKit::typed("string")},
                                         {"url", kit.typed("string")}},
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
      "project_get", kit.texts().catalogue_project_get_title(), {true, false, true},
      kit.texts().catalogue_project_get_description(),
      SchemaKit::arguments({{"name", kit.typed("string", kit.texts().catalogue_project_get_arg_name())},
                            {"stage", kit.typed("string", kit.texts().catalogue_project_get_arg_stage())},
                            {"with_values", kit.typed("boolean", kit.texts().catalogue_project_get_arg_with_values())},
                            {"keys", kit.string_array(kit.texts().catalogue_project_get_arg_keys())}},
                           {"name", "stage"}),
      environment_view(kit));
}

json::Object set_variable_tool(const SchemaKit& kit, const json::Object& written) {
  return kit.tool(
      "project_set_variable", kit.texts().catalogue_set_variable_title(), {false, false, true},
      kit.texts().catalogue_set_variable_description(),
      SchemaKit::arguments({{"name", project_name(kit)},
                            {"key", kit.typed("string", kit.texts().catalogue_set_variable_arg_key())},
                            {"stage", kit.typed("string", kit.texts().catalogue_set_variable_arg_stage())},
                            {"literal", kit.typed("string", kit.texts().catalogue_set_variable_arg_literal())},
                            {"ref_item", kit.typed("string", kit.texts().catalogue_set_variable_arg_ref_item())},
                            {"ref_field", kit.typed("string", kit.texts().catalogue_set_variable_arg_ref_field())},
                            {"secret", kit.typed("boolean", kit.texts().catalogue_set_variable_arg_secret())},
                            {"description", kit.typed("string", kit.texts().catalogue_set_variable_arg_description())}},
                           {"name", "key"}),
      written);
}

json::Object set_environment_tool(const SchemaKit& kit, const json::Object& written) {
  return kit.tool(
      "project_set_environment", kit.texts().catalogue_set_environment_title(), {false, false, true},
      kit.texts().catalogue_set_environment_description(),
      SchemaKit::arguments({{"name", project_name(kit)},
                            {"stage", kit.typed("string", kit.texts().catalogue_set_environment_arg_stage())},
                            {"base_url", kit.typed("string", kit.texts().catalogue_set_environment_arg_base_url())}},
                           {"name", "stage"}),
      written);
}

json::Object capture_tool(const SchemaKit& kit, const json::Object& written) {
  json::Object type = kit.typed("string", kit.texts().catalogue_capture_arg_type());
  type.insert_or_assign("enum", offered_item_kinds());
  return kit.tool_described(
      "project_capture", kit.texts().catalogue_capture_title(), {false, false, false},
      kit.joined({kit.texts().catalogue_capture_description_start(), look_alike_words(),
                  kit.texts().catalogue_capture_description_end()}),
      SchemaKit::arguments({{"name", project_name(kit)},
                            {"stage", kit.typed("string", kit.texts().catalogue_capture_arg_stage())},
                            {"title", kit.typed("string", kit.texts().catalogue_capture_arg_title())},
                            {"type", std::move(type)},
                            {"body", kit.free_body(kit.texts().catalogue_capture_arg_body())},
                            {"label", kit.typed("string", kit.texts().catalogue_capture_arg_label())},
                            {"as_variable", kit.typed("string", kit.texts().catalogue_capture_arg_as_variable())},
                            {"ref_field", kit.typed("string", kit.texts().catalogue_capture_arg_ref_field())}},
                           {"name", "stage", "title", "type", "body", "label"}),
      written);
}

json::Object link_tool(const SchemaKit& kit, const json::Object& written) {
  return kit.tool("project_link_item", kit.texts().catalogue_link_title(), {false, false, true},
                  kit.texts().catalogue_link_description(),
                  SchemaKit::arguments({{"name", project_name(kit)},
                                        {"stage", stage_argument(kit)},
                                        {"item", item_argument(kit)},
                                        {"label", kit.typed("string", kit.texts().catalogue_link_arg_label())}},
                                       {"name", "stage", "item", "label"}),
                  written);
}

json::Object unlink_tool(const SchemaKit& kit, const json::Object& written) {
  return kit.tool(
      "project_unlink_item", kit.texts().catalogue_unlink_title(), {false, true, true},
      kit.texts().catalogue_unlink_description(),
      SchemaKit::arguments({{"name", project_name(kit)}, {"stage", stage_argument(kit)}, {"item", item_argument(kit)}},
                           {"name", "stage", "item"}),
      written);
}

json::Object remove_variable_tool(const SchemaKit& kit, const json::Object& written) {
  return kit.tool(
      "project_remove_variable", kit.texts().catalogue_remove_variable_title(), {false, true, true},
      kit.texts().catalogue_remove_variable_description(),
      SchemaKit::arguments({{"name", project_name(kit)},
                            {"key", kit.typed("string", kit.texts().catalogue_remove_variable_arg_key())},
                            {"stage", kit.typed("string", kit.texts().catalogue_remove_variable_arg_stage())}},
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
