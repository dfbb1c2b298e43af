#include "cli/json_output.hpp"

#include "base/json/writer.hpp"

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

void string_array(Writer& w, std::string_view key, const std::vector<std::string>& items) {
  w.key(key);
  w.begin_array();
  for (const auto& item : items) w.string(item);
  w.end_array();
}

void item_summary(Writer& w, const ipc::CliItemSummary& item) {
  w.begin_object();
  w.key("id");
  w.string(item.id);
  w.key("title");
  w.string(item.title);
  w.key("kind");
  w.string(item.kind);
  optional_text(w, "username", item.username);
  string_array(w, "urls", item.urls);
  w.key("updated_at");
  w.integer(item.updated_at);
  string_array(w, "tags", item.tags);
  w.key("ai_readable");
  w.boolean(item.ai_readable);
  if (item.access) {
    w.key("access");
    w.string(*item.access);
  }
  w.end_object();
}

void custom_fields(Writer& w, const std::vector<ipc::CliCustomField>& fields) {
  w.key("custom_fields");
  w.begin_array();
  for (const auto& field : fields) {
    w.begin_object();
    w.key("label");
    w.string(field.label);
    w.key("type");
    w.string(field.type);
    w.key("value");
    w.string(field.value.view());
    w.end_object();
  }
  w.end_array();
}

}  // namespace

base::SecretString pretty_json(const base::json::Value& value) {
  return base::json::write_value(value, Layout::pretty);
}

base::SecretString item_detail_json(const ipc::CliItemDetail& item) {
  base::SecretString out;
  {
    Writer w(out, Layout::pretty);
    w.begin_object();
    w.key("id");
    w.string(item.id);
    w.key("title");
    w.string(item.title);
    w.key("kind");
    w.string(item.kind);
    optional_text(w, "username", item.username);
    optional_text(w, "password", item.password);
    string_array(w, "urls", item.urls);
    optional_text(w, "totp_seed", item.totp_seed);
    optional_text(w, "notes", item.notes);
    optional_text(w, "selected_field", item.selected_field);
    optional_text(w, "selected_field_value", item.selected_field_value);
    w.key("body");
    w.value(item.body);
    string_array(w, "tags", item.tags);
    w.key("ai_readable");
    w.boolean(item.ai_readable);
    w.key("ai_use_only");
    w.boolean(item.ai_use_only);
    if (!item.custom_fields.empty()) custom_fields(w, item.custom_fields);
    w.end_object();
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

}  // namespace cli
