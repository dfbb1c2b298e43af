#include "cli/json_output.hpp"

#include "base/json/writer.hpp"
#include "pipe_records/record_forms.hpp"

namespace cli {

namespace {

using base::json::Layout;
using base::json::Writer;

// The record's printed form (pipe_records/record_forms.hpp), two-space pretty.
template <class Out, class Record>
Out printed(const Record& record) {
  Out out;
  {
    Writer w(out, Layout::pretty);
    pipe_records::write_printed(w, record);
  }
  return out;
}

}  // namespace

base::SecretString pretty_json(const base::json::Value& value) {
  return base::json::write_value(value, Layout::pretty);
}

base::SecretString item_detail_json(const ipc::CliItemDetail& item) { return printed<base::SecretString>(item); }

base::SecretString access_reply_json(const ipc::AccessReply& reply) { return printed<base::SecretString>(reply); }

std::string item_list_json(const std::vector<ipc::CliItemSummary>& items) { return printed<std::string>(items); }

std::string project_list_json(const std::vector<ipc::ProjectSummary>& projects) {
  return printed<std::string>(projects);
}

base::SecretString project_get_json(const ipc::ProjectGetReply& reply) {
  // The repository hint is not part of what --json shows.
  ipc::ProjectGetReply shown = reply;
  shown.repo.reset();
  return printed<base::SecretString>(shown);
}

std::string project_grant_json(const ipc::ProjectGrantReply& reply) {
  base::json::Object shown;
  shown.insert_or_assign("project", std::string_view(reply.project));
  shown.insert_or_assign("stage", std::string_view(reply.stage));
  shown.insert_or_assign("until", reply.until);
  return std::string(pretty_json(base::json::Value(std::move(shown))).view());
}

base::SecretString resolved_json(std::string_view reference, const base::SecretString& value) {
  base::json::Object shown;
  shown.insert_or_assign("reference", reference);
  shown.insert_or_assign("value", base::SecretString(value.view()));
  base::json::Value whole(std::move(shown));
  base::SecretString out = pretty_json(whole);
  base::json::wipe_strings(whole);
  return out;
}

base::SecretString filled_json(const base::SecretString& text) {
  base::json::Object shown;
  shown.insert_or_assign("text", base::SecretString(text.view()));
  base::json::Value whole(std::move(shown));
  base::SecretString out = pretty_json(whole);
  base::json::wipe_strings(whole);
  return out;
}

std::string written_json(const std::string& path) {
  base::json::Object shown;
  shown.insert_or_assign("path", std::string_view(path));
  return std::string(pretty_json(base::json::Value(std::move(shown))).view());
}

}  // namespace cli
