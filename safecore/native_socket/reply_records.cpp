#include "safecore/native_socket/reply_records.hpp"

#include <tuple>

#include "base/json/codec.hpp"
#include "safecore/native_socket/reply.hpp"

namespace base::json {

template <>
struct Record<safecore::native_socket::StatusReply> {
  using R = safecore::native_socket::StatusReply;
  static constexpr std::string_view name = "StatusReply";
  static constexpr auto fields =
      std::make_tuple(required("running", &R::running), required("unlocked", &R::unlocked),
                      required("protocol_version", &R::protocol_version), required("as_ai", &R::as_ai),
                      required("quick_access", &R::quick_access));
};

}  // namespace base::json

namespace safecore::native_socket {

namespace {

template <class R>
base::SecretString success_envelope(const std::optional<std::string>& id, const R& data) {
  return write_success_reply(id, [&](base::json::Writer& writer) { base::json::write(writer, data); });
}

}  // namespace

base::SecretString write_reply(const std::optional<std::string>& id, const StatusReply& data) {
  return success_envelope(id, data);
}

}  // namespace safecore::native_socket
