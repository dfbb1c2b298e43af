#include "safecore/native_socket/reply.hpp"

#include "safecore/utf8.hpp"

namespace safecore::native_socket {

namespace {

void open_envelope(base::json::Writer& writer, const std::optional<std::string>& id, bool ok) {
  writer.begin_object();
  if (id) {
    writer.key("id");
    writer.string(*id);
  }
  writer.key("ok");
  writer.boolean(ok);
}

}  // namespace

base::SecretString write_error_reply(const std::optional<std::string>& id, std::string_view error) {
  base::SecretString out;
  {
    base::json::Writer writer(out, base::json::Layout::compact);
    open_envelope(writer, id, false);
    writer.key("error");
    // An operation's text that is no UTF-8 would make the whole reply unreadable.
    writer.string(is_valid_utf8(error) ? error : unwritable_reply_error);
    writer.end_object();
  }
  return out;
}

base::SecretString write_success_reply(const std::optional<std::string>& id,
                                       const std::function<void(base::json::Writer&)>& write_data) {
  base::SecretString out;
  bool unwritable = false;
  {
    base::json::Writer writer(out, base::json::Layout::compact);
    open_envelope(writer, id, true);
    writer.key("data");
    write_data(writer);
    writer.end_object();
    // Text that is no UTF-8 is not the reply the operation meant.
    unwritable = writer.error().has_value();
  }
  if (unwritable) return write_error_reply(id, unwritable_reply_error);
  return out;
}

}  // namespace safecore::native_socket
