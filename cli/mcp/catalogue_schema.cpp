#include "cli/mcp/catalogue_schema.hpp"

namespace cli::mcp::catalogue {

json::Object SchemaKit::typed(std::string_view type) {
  json::Object schema;
  schema.insert_or_assign("type", type);
  return schema;
}

json::Object SchemaKit::typed(std::string_view type, Words description) const {
  return described(typed(type), description);
}

json::Object SchemaKit::string_array() { return array_of(typed("string")); }

json::Object SchemaKit::string_array(Words description) const { return described(string_array(), description); }

// The type and null as one "type" list: half the length of the two
// alternatives of an "anyOf", and what ajv's strict mode accepts as the one
// union it allows.
json::Object SchemaKit::nullable(std::string_view type) {
  json::Object schema;
  schema.insert_or_assign("type", json::Array{json::Value(type), json::Value("null")});
  return schema;
}

json::Object SchemaKit::nullable(std::string_view type, Words description) const {
  return described(nullable(type), description);
}

json::Object SchemaKit::string_enum(std::initializer_list<std::string_view> values) {
  json::Array listed;
  for (std::string_view value : values) listed.emplace_back(value);
  json::Object schema = typed("string");
  schema.insert_or_assign("enum", std::move(listed));
  return schema;
}

json::Object SchemaKit::string_enum(std::initializer_list<std::string_view> values, Words description) const {
  return described(string_enum(values), description);
}

json::Object SchemaKit::free_body(Words description) const {
  json::Object schema = typed("object", description);
  schema.insert_or_assign("additionalProperties", true);
  return schema;
}

namespace {

json::Object properties_of(std::vector<Property> properties) {
  json::Object object;
  for (auto& [name, schema] : properties) object.insert_or_assign(name, std::move(schema));
  return object;
}

json::Array names_of(std::initializer_list<std::string_view> names) {
  json::Array listed;
  for (std::string_view name : names) listed.emplace_back(name);
  return listed;
}

}  // namespace

json::Object SchemaKit::arguments(std::vector<Property> properties, std::initializer_list<std::string_view> required) {
  json::Object schema = typed("object");
  schema.insert_or_assign("properties", properties_of(std::move(properties)));
  schema.insert_or_assign("additionalProperties", false);
  if (required.size() != 0) schema.insert_or_assign("required", names_of(required));
  return schema;
}

json::Object SchemaKit::result(std::vector<Property> properties, std::initializer_list<std::string_view> required) {
  json::Object schema = typed("object");
  schema.insert_or_assign("properties", properties_of(std::move(properties)));
  schema.insert_or_assign("required", names_of(required));
  return schema;
}

json::Object SchemaKit::array_of(json::Object element) {
  json::Object schema = typed("array");
  schema.insert_or_assign("items", std::move(element));
  return schema;
}

json::Object SchemaKit::array_of(json::Object element, Words description) const {
  return described(array_of(std::move(element)), description);
}

json::Object SchemaKit::described(json::Object schema, Words description) const {
  schema.insert_or_assign("description", pick(description));
  return schema;
}

json::Object SchemaKit::tool(std::string_view name, Words title, std::initializer_list<bool> hints, Words description,
                             json::Object input, json::Object output) const {
  const bool* hint = hints.begin();
  json::Object tool;
  tool.insert_or_assign("name", name);
  tool.insert_or_assign("annotations", tool_annotations(pick(title), hint[0], hint[1], hint[2]));
  tool.insert_or_assign("description", pick(description));
  tool.insert_or_assign("inputSchema", std::move(input));
  tool.insert_or_assign("outputSchema", std::move(output));
  return tool;
}

json::Object SchemaKit::tool_described(std::string_view name, Words title, std::initializer_list<bool> hints,
                                       std::string_view description, json::Object input, json::Object output) const {
  json::Object made = tool(name, title, hints, {"", ""}, std::move(input), std::move(output));
  made.insert_or_assign("description", description);
  return made;
}

std::string SchemaKit::joined(std::initializer_list<Words> pieces) const {
  std::string text;
  for (const Words& piece : pieces) text.append(pick(piece));
  return text;
}

json::Object tool_annotations(std::string_view title, bool read_only, bool destructive, bool idempotent) {
  json::Object annotations;
  annotations.insert_or_assign("title", title);
  annotations.insert_or_assign("readOnlyHint", read_only);
  annotations.insert_or_assign("destructiveHint", destructive);
  annotations.insert_or_assign("idempotentHint", idempotent);
  annotations.insert_or_assign("openWorldHint", false);
  return annotations;
}

json::Array offered_item_kinds() {
  return names_of({"login", "password", "secure_note", "credit_card", "identity", "wifi", "api_token", "database",
                   "server", "ssh_key", "software_license", "project"});
}

json::Object item_argument(const SchemaKit& kit) {
  return kit.typed("string", {Texts::en().catalogue_item_argument(), Texts::zh().catalogue_item_argument()});
}

json::Object stage_argument(const SchemaKit& kit) {
  return kit.typed("string", {Texts::en().catalogue_stage_argument(), Texts::zh().catalogue_stage_argument()});
}

}  // namespace cli::mcp::catalogue
