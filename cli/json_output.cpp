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

std::string project_list_json(const std::vector<ipc::ProjectSummary>& projects) {
  std::string out;
  {
    Writer w(out, Layout::pretty);
    pipe_records::write_printed(w, projects);
  }
  return out;
}

base::SecretString project_get_json(const ipc::ProjectGetReply& reply) {
  // The repository hint is not part of what --json shows.
  ipc::ProjectGetReply shown = reply;
  shown.repo.reset();
  base::SecretString out;
  {
    Writer w(out, Layout::pretty);
    pipe_records::write_printed(w, shown);
  }
  return out;
}

}  // namespace cli
