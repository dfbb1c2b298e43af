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

}  // namespace cli
