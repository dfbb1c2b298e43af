#include "cli/mcp/catalogue.hpp"

#include "cli/mcp/catalogue_schema.hpp"

namespace cli::mcp {

namespace json = base::json;
using catalogue::SchemaKit;
using catalogue::Words;

namespace {

json::Object summary_schema(const SchemaKit& kit) {
  return SchemaKit::result({{"id", SchemaKit::typed("string")},
                            {"title", SchemaKit::typed("string")},
                            {"kind", SchemaKit::typed("string")},
                            {"username", SchemaKit::nullable("string")},
                            {"urls", SchemaKit::string_array()},
                            {"updated_at", kit.typed("integer", {"epoch ms", "epoch ms"})},
                            {"tags", SchemaKit::string_array()},
                            {"ai_readable", kit.typed("boolean")},
                            {"access", kit.string_enum({"permanent", "this_unlock", "via_project"},
                                                       kit.texts().catalogue_summary_schema_out_access())}},
                           {"id", "title", "kind", "urls", "tags"});
}

json::Object list_result(const SchemaKit& kit, const json::Object& summary) {
  return SchemaKit::result({{"count", SchemaKit::typed("integer")},
                            {"total", kit.typed("integer", kit.texts().catalogue_list_result_out_total())},
                            {"items", SchemaKit::array_of(summary)},
                            {"next_cursor", kit.typed("string", kit.texts().catalogue_list_result_out_next_cursor())},
                            {"hint", kit.typed("string", kit.texts().catalogue_list_result_out_hint())}},
                           {"count", "total", "items"});
}

// The page arguments both listing tools take.
std::vector<catalogue::Property> with_page_arguments(const SchemaKit& kit, std::vector<catalogue::Property> arguments) {
  const auto most = static_cast<std::int64_t>(catalogue::listing_max_limit);
  const std::string limit_text =
      kit.texts().catalogue_list_arg_limit(static_cast<std::int64_t>(catalogue::listing_default_limit), most);
  json::Object limit = kit.typed("integer", std::string_view(limit_text));
  limit.insert_or_assign("minimum", 1);
  limit.insert_or_assign("maximum", most);
  arguments.emplace_back("limit", std::move(limit));
  json::Object cursor = kit.typed("string", kit.texts().catalogue_list_arg_cursor());
  cursor.insert_or_assign("minLength", 1);
  arguments.emplace_back("cursor", std::move(cursor));
  return arguments;
}

// What each value means is told once, in the server instructions and the
// writing tools' descriptions; the nine copies of this schema stay short.
Words action_words() {
  return {l10n::CliLocalizations::en().catalogue_write_action(), l10n::CliLocalizations::zh().catalogue_write_action()};
}

json::Object write_result(const SchemaKit& kit) {
  return SchemaKit::result(
      {{"action", kit.string_enum({"created", "created (ai-readable)", "updated", "moved to trash", "linked_existing",
                                   "queued", "needs_decision", "pending_decision", "cancelled"},
                                  action_words())},
       {"id", SchemaKit::typed("string")},
       {"title", SchemaKit::typed("string")},
       {"address", kit.typed("string", kit.texts().catalogue_write_result_out_address())},
       {"stage", kit.typed("string")},
       {"key", kit.typed("string")},
       {"warning", kit.typed("string")},
       {"hint", kit.typed("string")},
       {"retry_after_seconds", kit.typed("integer")}},
      {"action", "id", "title"});
}

json::Object status_tool(const SchemaKit& kit) {
  json::Object output = SchemaKit::result({{"running", kit.typed("boolean")},
                                           {"unlocked", kit.typed("boolean")},
                                           {"current_project", kit.nullable("string")},
                                           {"cli", kit.typed("string")},
                                           {"detail", kit.typed("string")}},
                                          {"running", "unlocked"});
  return kit.tool("vault_status", kit.texts().catalogue_status_title(), {true, false, true},
                  kit.texts().catalogue_status_description(), SchemaKit::arguments({}, {}), std::move(output));
}

json::Object list_tool(const SchemaKit& kit, const json::Object& listed) {
  return kit.tool_described(
      "vault_list", kit.texts().catalogue_list_title(), {true, false, true},
      kit.joined({kit.texts().catalogue_list_description(), catalogue::ask_instead_words()}),
      SchemaKit::arguments(
          with_page_arguments(kit, {{"kind", kit.typed("string", kit.texts().catalogue_list_arg_kind())}}), {}),
      listed);
}

json::Object search_tool(const SchemaKit& kit, const json::Object& listed) {
  return kit.tool_described(
      "vault_search", kit.texts().catalogue_search_title(), {true, false, true},
      kit.joined({kit.texts().catalogue_search_description(), catalogue::ask_instead_words()}),
      SchemaKit::arguments(
          with_page_arguments(kit, {{"query", kit.typed("string", kit.texts().catalogue_search_arg_query())}}),
          {"query"}),
      listed);
}

json::Object need_schema(const SchemaKit& kit) {
  json::Object need =
      SchemaKit::arguments({{"name", kit.typed("string", kit.texts().catalogue_need_schema_arg_name())},
                            {"host", kit.typed("string", kit.texts().catalogue_need_schema_arg_host())},
                            {"username", kit.typed("string", kit.texts().catalogue_need_schema_arg_username())},
                            {"reason", kit.typed("string", kit.texts().catalogue_need_schema_arg_reason())}},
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
  json::Object need_result =
      SchemaKit::result({{"query", kit.typed("string")},
                         {"status", SchemaKit::string_enum({"granted", "waiting", "denied", "expired", "none_found"})},
                         {"item_ids", SchemaKit::string_array()}},
                        {"query", "status", "item_ids"});
  return SchemaKit::result(
      {{"status", SchemaKit::string_enum({"granted", "waiting", "denied", "expired", "none_found"})},
       {"request_id", kit.typed("string")},
       {"items", kit.array_of(summary)},
       {"needs", kit.array_of(std::move(need_result))},
       {"hint", kit.typed("string")},
       {"retry_after_seconds", kit.typed("integer")}},
      {"status", "items", "needs", "hint"});
}

Words request_words() {
  return {l10n::CliLocalizations::en().catalogue_request_description(),
          l10n::CliLocalizations::zh().catalogue_request_description()};
}

json::Object request_tool(const SchemaKit& kit, const json::Object& summary) {
  json::Object needs = kit.array_of(need_schema(kit), kit.texts().catalogue_request_arg_needs());
  needs.insert_or_assign("minItems", 1);
  needs.insert_or_assign("maxItems", 5);
  json::Object reason = kit.typed("string", kit.texts().catalogue_request_arg_reason());
  reason.insert_or_assign("maxLength", 120);
  json::Object link_to =
      kit.described(SchemaKit::arguments({{"name", kit.typed("string", kit.texts().catalogue_request_link_name())},
                                          {"stage", catalogue::stage_argument(kit)},
                                          {"label", kit.typed("string", kit.texts().catalogue_request_link_label())}},
                                         {"name", "stage"}),
                    kit.texts().catalogue_request_arg_link_to());
  return kit.tool(
      "vault_request_access", kit.texts().catalogue_request_title(), {false, false, true}, request_words(),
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
