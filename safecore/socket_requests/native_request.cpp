#include "safecore/socket_requests/native_request.hpp"

#include <array>
#include <tuple>
#include <utility>

#include "base/json/codec.hpp"

namespace sr = safecore::socket_requests;

namespace base::json {

// The records only this side reads (the ones shared with the command-line
// client are described beside them in pipe_records/): the type, its name in
// errors, its fields.
#define ORBALEN_REQUEST_RECORD(Type, ...)                        \
  template <>                                                    \
  struct Record<sr::Type> {                                      \
    using T = sr::Type;                                          \
    static constexpr std::string_view name = #Type;              \
    static constexpr auto fields = std::make_tuple(__VA_ARGS__); \
  }

ORBALEN_REQUEST_RECORD(GetCandidates, required("host", &T::host));
ORBALEN_REQUEST_RECORD(PopupList, optional("query", &T::query), optional("host", &T::host));
ORBALEN_REQUEST_RECORD(PopupItem, required("item_id", &T::item_id));
ORBALEN_REQUEST_RECORD(PopupReveal, required("item_id", &T::item_id), required("field", &T::field));
ORBALEN_REQUEST_RECORD(PopupCopy, required("item_id", &T::item_id), required("field", &T::field),
                       optional("label", &T::label));
ORBALEN_REQUEST_RECORD(PopupLock);
ORBALEN_REQUEST_RECORD(PopupUnlock);
ORBALEN_REQUEST_RECORD(PopupOpenItem, required("item_id", &T::item_id));
ORBALEN_REQUEST_RECORD(FetchCredentials, required("item_id", &T::item_id), required("origin", &T::origin));
ORBALEN_REQUEST_RECORD(AgentListSshKeys);
ORBALEN_REQUEST_RECORD(WebauthnCreate, optional("origin", &T::origin), required("rp_id", &T::rp_id),
                       optional("rp_name", &T::rp_name), required("user_handle_b64", &T::user_handle_b64),
                       optional("user_name", &T::user_name), optional("pub_key_cred_params", &T::pub_key_cred_params),
                       defaulted("exclude_credential_ids_b64", &T::exclude_credential_ids_b64));
ORBALEN_REQUEST_RECORD(WebauthnGet, optional("origin", &T::origin), required("rp_id", &T::rp_id),
                       required("client_data_json_b64", &T::client_data_json_b64),
                       required("allow_credential_ids_b64", &T::allow_credential_ids_b64));
ORBALEN_REQUEST_RECORD(SaveCredential, required("host", &T::host), required("title", &T::title),
                       optional("username", &T::username), required("password", &T::password),
                       required("url", &T::url));
ORBALEN_REQUEST_RECORD(UpdateCredential, required("item_id", &T::item_id), required("origin", &T::origin),
                       optional("username", &T::username), required("password", &T::password));
ORBALEN_REQUEST_RECORD(GetTotpCode, required("item_id", &T::item_id), required("origin", &T::origin));
ORBALEN_REQUEST_RECORD(ReportActiveTab, required("origin", &T::origin));
ORBALEN_REQUEST_RECORD(EnqueuePendingFill, required("item_id", &T::item_id), required("url", &T::url),
                       optional("field", &T::field));
ORBALEN_REQUEST_RECORD(GetPendingFill, required("host", &T::host));
ORBALEN_REQUEST_RECORD(OpenQuickAccess, required("origin", &T::origin), defaulted("search", &T::search));

#undef ORBALEN_REQUEST_RECORD

template <>
struct Union<sr::NativeRequest> {
  static constexpr std::string_view name = "NativeRequest";
  static constexpr std::string_view tag = "type";
  static constexpr auto members = sr::request_type_names;
  // Only the wire name selects a request: a number would name a request by
  // its place in a list that changes as requests are added.
  static constexpr bool accepts_position = false;
  static constexpr bool identifier_tag = true;
};

}  // namespace base::json

namespace safecore::socket_requests {

namespace {

// The envelope's keys share the object with the request's; no field may
// take one of them.
constexpr std::array<std::string_view, 10> envelope_keys = {
    "id", "token", "client", "term", "project", "lang", "_peer", "type", "browser_profile", "browser_headless"};

template <class Alternative>
constexpr bool clear_of_envelope_keys() {
  for (std::string_view field : base::json::detail::field_keys<Alternative>())
    for (std::string_view key : envelope_keys)
      if (field == key) return false;
  return true;
}

template <std::size_t... I>
constexpr bool all_clear_of_envelope_keys(std::index_sequence<I...>) {
  return (clear_of_envelope_keys<std::variant_alternative_t<I, NativeRequest>>() && ...) &&
         clear_of_envelope_keys<AccessNeedIn>() && clear_of_envelope_keys<LinkToIn>();
}

static_assert(all_clear_of_envelope_keys(std::make_index_sequence<std::variant_size_v<NativeRequest>>{}));

}  // namespace

std::expected<NativeRequest, base::json::JsonError> decode_native_request(std::string_view text,
                                                                          std::size_t closing_brace) {
  base::json::TextSource source(text);
  NativeRequest request;
  if (auto read = base::json::read_from(source, request); !read) {
    base::json::JsonError& error = read.error();
    return std::unexpected(source.error_at(closing_brace, error.kind, std::move(error.message)));
  }
  return request;
}

void write_native_request(base::json::Writer& writer, const NativeRequest& request) {
  const bool every_field = writer.every_field();
  writer.set_every_field(true);
  base::json::write(writer, request);
  writer.set_every_field(every_field);
}

}  // namespace safecore::socket_requests
