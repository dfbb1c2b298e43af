#include "cli/json_output.hpp"

#include "base/json/writer.hpp"
#include "pipe_records/record_forms.hpp"

namespace cli {

namespace {

using base::json::Layout;
using base::json::Writer;

template <class Text>
void optional_text(Writer& w, std::string_view key, const std::optional<Text>& text) {
  w.key(key);
  if (text)
    w.string(std::string_view(*text));
  else
    w.null();
}

template <class Text>
void string_array(Writer& w, std::string_view key, const std::vector<Text>& items) {
  w.key(key);
  w.begin_array();
  for (const auto& item : items) w.string(std::string_view(item));
  w.end_array();
}

void item_summary(Writer& w, const ipc::CliItemSummary& item) { pipe_records::write_printed(w, item); }

}  // namespace

base::SecretString pretty_json(const base::json::Value& value) {
  return base::json::write_value(value, Layout::pretty);
}

base::SecretString item_detail_json(const ipc::CliItemDetail& item) {
  base::SecretString out;
  {
    Writer w(out, Layout::pretty);
    pipe_records::write_printed(w, item);
  }
  return out;
}

base::SecretString access_reply_json(const ipc::AccessReply& reply) {
  base::SecretString out;
  {
    Writer w(out, Layout::pretty);
    w.begin_object();
    w.key("status");
    w.string(reply.status);
    if (reply.request_id) {
      w.key("request_id");
      w.string(*reply.request_id);
    }
    w.key("items");
    w.begin_array();
    for (const auto& item : reply.items) item_summary(w, item);
    w.end_array();
    w.key("needs");
    w.begin_array();
    for (const auto& need : reply.needs) {
      w.begin_object();
      w.key("query");
      w.string(need.query);
      w.key("status");
      w.string(need.status);
      string_array(w, "item_ids", need.item_ids);
      w.end_object();
    }
    w.end_array();
    w.key("hint");
    w.string(reply.hint);
    if (reply.retry_after_seconds) {
      w.key("retry_after_seconds");
      w.unsigned_integer(*reply.retry_after_seconds);
    }
    w.end_object();
  }
  return out;
}

std::string item_list_json(const std::vector<ipc::CliItemSummary>& items) {
  std::string out;
  {
    Writer w(out, Layout::pretty);
    w.begin_array();
    for (const auto& item : items) item_summary(w, item);
    w.end_array();
  }
  return out;
}

namespace {

void optional_integer(Writer& w, std::string_view key, const std::optional<std::int64_t>& value) {
  w.key(key);
  if (value)
    w.integer(*value);
  else
    w.null();
}

void project_stage(Writer& w, const ipc::ProjectStageSummary& stage) {
  w.begin_object();
  w.key("stage");
  w.string(stage.stage);
  w.key("protected");
  w.boolean(stage.is_protected);
  optional_integer(w, "granted_until", stage.granted_until);
  string_array(w, "keys", stage.keys);
  w.end_object();
}

void project_variable(Writer& w, const ipc::ProjectVariableReply& variable) {
  w.begin_object();
  w.key("key");
  w.string(variable.key);
  w.key("secret");
  w.boolean(variable.secret);
  optional_text(w, "description", variable.description);
  optional_text(w, "value", variable.value);
  optional_text(w, "error", variable.error);
  optional_text(w, "ref_item_id", variable.ref_item_id);
  optional_text(w, "ref_field", variable.ref_field);
  string_array(w, "also_set_in", variable.also_set_in);
  w.end_object();
}

void text_if_present(Writer& w, std::string_view key, const std::optional<std::string>& text) {
  if (!text) return;
  w.key(key);
  w.string(*text);
}

void project_link(Writer& w, const ipc::ProjectLinkReply& link) {
  w.begin_object();
  w.key("item_id");
  w.string(link.item_id);
  w.key("label");
  w.string(link.label);
  optional_text(w, "title", link.title);
  optional_text(w, "kind", link.kind);
  text_if_present(w, "host", link.host);
  if (link.port) {
    w.key("port");
    w.unsigned_integer(*link.port);
  }
  text_if_present(w, "database", link.database);
  text_if_present(w, "username", link.username);
  text_if_present(w, "url", link.url);
  w.end_object();
}

}  // namespace

std::string project_list_json(const std::vector<ipc::ProjectSummary>& projects) {
  std::string out;
  {
    Writer w(out, Layout::pretty);
    w.begin_array();
    for (const auto& project : projects) {
      w.begin_object();
      w.key("id");
      w.string(project.id);
      w.key("title");
      w.string(project.title);
      optional_text(w, "repo", project.repo);
      w.key("ai_readable");
      w.boolean(project.ai_readable);
      w.key("version");
      w.unsigned_integer(project.version);
      w.key("stages");
      w.begin_array();
      for (const auto& stage : project.stages) project_stage(w, stage);
      w.end_array();
      w.end_object();
    }
    w.end_array();
  }
  return out;
}

base::SecretString project_get_json(const ipc::ProjectGetReply& reply) {
  base::SecretString out;
  {
    Writer w(out, Layout::pretty);
    w.begin_object();
    w.key("project_id");
    w.string(reply.project_id);
    w.key("project");
    w.string(reply.project);
    w.key("stage");
    w.string(reply.stage);
    optional_text(w, "base_url", reply.base_url);
    w.key("protected");
    w.boolean(reply.is_protected);
    optional_integer(w, "granted_until", reply.granted_until);
    w.key("variables");
    w.begin_array();
    for (const auto& variable : reply.variables) project_variable(w, variable);
    w.end_array();
    w.key("links");
    w.begin_array();
    for (const auto& link : reply.links) project_link(w, link);
    w.end_array();
    w.end_object();
  }
  return out;
}

}  // namespace cli
