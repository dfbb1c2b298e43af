/*
 * Builds the reply to a write request and writes it as one JSON object, in which the id and title
 * come first and the optional members appear only when set.
 */
#include "safecore/native_socket/cli_write_reply.hpp"

#include "base/json/writer.hpp"
#include "safecore/ai_open_request/duplicates.hpp"

namespace safecore::native_socket {

namespace {

// Tests presence, not content: a member holding an empty text is still written as "", and only an
// unset one is skipped.
void write_present(base::json::Writer& writer, std::string_view key, const std::optional<std::string>& text) {
  if (!text) return;
  writer.key(key);
  writer.string(*text);
}

}  // namespace

CliWriteReply cli_write_reply(std::string id, std::string title) {
  CliWriteReply reply;
  reply.id = std::move(id);
  reply.title = std::move(title);
  return reply;
}

// The stage and key are not filled from a save, so the JSON leaves them out unless the caller sets
// them.
CliWriteReply cli_write_reply(const ai_open_request::SaveReply& saved) {
  CliWriteReply reply = cli_write_reply(saved.id, saved.title);
  reply.action = saved.action;
  reply.hint = saved.hint;
  reply.retry_after_seconds = saved.retry_after_seconds;
  reply.address = saved.address;
  reply.warning = saved.warning;
  return reply;
}

void write_cli_write_reply(base::json::Writer& writer, const CliWriteReply& reply) {
  writer.begin_object();
  writer.key("id");
  writer.string(reply.id);
  writer.key("title");
  writer.string(reply.title);
  write_present(writer, "hint", reply.hint);
  if (reply.retry_after_seconds) {
    writer.key("retry_after_seconds");
    writer.unsigned_integer(*reply.retry_after_seconds);
  }
  write_present(writer, "stage", reply.stage);
  write_present(writer, "key", reply.key);
  write_present(writer, "address", reply.address);
  write_present(writer, "warning", reply.warning);
  write_present(writer, "action", reply.action);
  writer.end_object();
}

}  // namespace safecore::native_socket
