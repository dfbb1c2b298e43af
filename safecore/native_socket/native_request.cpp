/*
 * Maps the socket's request types to and from JSON through descriptors that base::json works from.
 * A Record pairs keys with members, the Union joins the types under the "type" key, and both
 * decode_native_request and write_native_request run on them, so a key changed here changes for
 * reading and writing at once. A request shares its JSON object with the envelope, which is why
 * the field keys are compared with the envelope's while building. A new request type needs its
 * record here besides its place in NativeRequest and request_type_names.
 */
#include "safecore/native_socket/native_request.hpp"

#include <array>
#include <tuple>
#include <utility>

#include "base/json/codec.hpp"

namespace ns = safecore::native_socket;

namespace base::json {

// A record descriptor in one line: the type, its name in errors, its fields.
#define ORBALEN_REQUEST_RECORD(Type, ...)                        \
  template <>                                                    \
  struct Record<ns::Type> {                                      \
    using T = ns::Type;                                          \
    static constexpr std::string_view name = #Type;              \
    static constexpr auto fields = std::make_tuple(__VA_ARGS__); \
  }

// Within the macro `T` is the record's own type, which is why the lines below can write &T::host
// without repeating it. The type is given without its namespace, since the macro adds ns:: and
// turns the bare word into the name used in errors. A record without further arguments, like this
// one, has an empty tuple of fields.
ORBALEN_REQUEST_RECORD(GetStatus);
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
// A key called "type" would collide with the union's tag and fail the static_assert below; "kind"
// does not.
ORBALEN_REQUEST_RECORD(CliList, optional("kind", &T::kind));
// `for_run` may be left out here, in CliResolveRef and in ProjectGet; making it required would
// refuse clients that do not send it.
ORBALEN_REQUEST_RECORD(CliGet, required("selector", &T::selector), optional("field", &T::field),
                       defaulted("for_run", &T::for_run));
ORBALEN_REQUEST_RECORD(CliRemotePoll, required("wake_id", &T::wake_id));
ORBALEN_REQUEST_RECORD(CliSearch, required("query", &T::query));
ORBALEN_REQUEST_RECORD(AiFillLogin, required("selector", &T::selector), optional("url", &T::url),
                       optional("open", &T::open));
ORBALEN_REQUEST_RECORD(AiFillApp, required("selector", &T::selector), required("field", &T::field),
                       optional("device", &T::device), optional("platform", &T::platform));
ORBALEN_REQUEST_RECORD(CliResolveRef, required("reference", &T::reference), defaulted("for_run", &T::for_run));
ORBALEN_REQUEST_RECORD(CliGenerate, optional("length", &T::length), optional("lowercase", &T::lowercase),
                       optional("uppercase", &T::uppercase), optional("digits", &T::digits),
                       optional("symbols", &T::symbols), optional("exclude_ambiguous", &T::exclude_ambiguous));
ORBALEN_REQUEST_RECORD(AgentListSshKeys);
ORBALEN_REQUEST_RECORD(WebauthnCreate, optional("origin", &T::origin), required("rp_id", &T::rp_id),
                       optional("rp_name", &T::rp_name), required("user_handle_b64", &T::user_handle_b64),
                       optional("user_name", &T::user_name), optional("pub_key_cred_params", &T::pub_key_cred_params),
                       defaulted("exclude_credential_ids_b64", &T::exclude_credential_ids_b64));
// Unlike WebauthnCreate, where the list of excluded ids may be left out, the list of allowed ids
// must be present here, and so must the client data.
ORBALEN_REQUEST_RECORD(WebauthnGet, optional("origin", &T::origin), required("rp_id", &T::rp_id),
                       required("client_data_json_b64", &T::client_data_json_b64),
                       required("allow_credential_ids_b64", &T::allow_credential_ids_b64));
ORBALEN_REQUEST_RECORD(SaveCredential, required("host", &T::host), required("title", &T::title),
                       optional("username", &T::username), required("password", &T::password),
                       required("url", &T::url));
// `origin` is required here as in FetchCredentials and GetTotpCode, so a request that gives an
// item id without it already fails in decoding.
ORBALEN_REQUEST_RECORD(UpdateCredential, required("item_id", &T::item_id), required("origin", &T::origin),
                       optional("username", &T::username), required("password", &T::password));
ORBALEN_REQUEST_RECORD(GetTotpCode, required("item_id", &T::item_id), required("origin", &T::origin));
ORBALEN_REQUEST_RECORD(CliCreate, required("title", &T::title), optional("username", &T::username),
                       optional("password", &T::password), optional("url", &T::url), optional("notes", &T::notes),
                       optional("totp", &T::totp), optional("body_json", &T::body_json), optional("tags", &T::tags));
// Only the selector is required, so decoding accepts a field with its value as well as a body
// alone; a successful decode does not tell which was sent.
ORBALEN_REQUEST_RECORD(CliUpdate, required("selector", &T::selector), defaulted("field", &T::field),
                       defaulted("value", &T::value), optional("body_json", &T::body_json));
ORBALEN_REQUEST_RECORD(CliDelete, required("selector", &T::selector));
ORBALEN_REQUEST_RECORD(ProjectList);
// The project goes under "name", as "project" is one of the envelope's keys.
ORBALEN_REQUEST_RECORD(ProjectGet, required("name", &T::name), required("stage", &T::stage),
                       defaulted("with_values", &T::with_values), optional("keys", &T::keys),
                       defaulted("for_run", &T::for_run));
// The value can come as `literal`, as `ref_item` with `ref_field`, or as `secret`. The keys are
// independent of one another here, so code that uses the decoded request cannot take it for
// granted that exactly one is set.
ORBALEN_REQUEST_RECORD(ProjectSetVar, required("name", &T::name), required("key", &T::key),
                       optional("stage", &T::stage), optional("literal", &T::literal),
                       optional("ref_item", &T::ref_item), optional("ref_field", &T::ref_field),
                       optional("secret", &T::secret), optional("description", &T::description));
ORBALEN_REQUEST_RECORD(ProjectRemoveVar, required("name", &T::name), required("key", &T::key),
                       optional("stage", &T::stage));
ORBALEN_REQUEST_RECORD(ProjectSetEnv, required("name", &T::name), required("stage", &T::stage),
                       optional("base_url", &T::base_url));
ORBALEN_REQUEST_RECORD(ProjectLink, required("name", &T::name), required("stage", &T::stage),
                       required("item", &T::item), required("label", &T::label));
ORBALEN_REQUEST_RECORD(ProjectUnlink, required("name", &T::name), required("stage", &T::stage),
                       required("item", &T::item));
ORBALEN_REQUEST_RECORD(ProjectCapture, required("name", &T::name), required("stage", &T::stage),
                       required("title", &T::title), required("body_json", &T::body_json), required("label", &T::label),
                       optional("as_variable", &T::as_variable), optional("ref_field", &T::ref_field));
ORBALEN_REQUEST_RECORD(ProjectGrant, required("name", &T::name), required("stage", &T::stage),
                       optional("seconds", &T::seconds));
ORBALEN_REQUEST_RECORD(AccessNeedIn, optional("name", &T::name), optional("host", &T::host),
                       optional("username", &T::username), optional("query", &T::query),
                       optional("reason", &T::reason));
ORBALEN_REQUEST_RECORD(LinkToIn, required("name", &T::name), required("stage", &T::stage),
                       optional("label", &T::label));
ORBALEN_REQUEST_RECORD(AiRequestAccess, required("needs", &T::needs), optional("link_to", &T::link_to));
ORBALEN_REQUEST_RECORD(ReportActiveTab, required("origin", &T::origin));
ORBALEN_REQUEST_RECORD(EnqueuePendingFill, required("item_id", &T::item_id), required("url", &T::url),
                       optional("field", &T::field));
ORBALEN_REQUEST_RECORD(GetPendingFill, required("host", &T::host));
ORBALEN_REQUEST_RECORD(OpenQuickAccess, required("origin", &T::origin), defaulted("search", &T::search));

#undef ORBALEN_REQUEST_RECORD

// The tag is also among the envelope keys below, so no record may use it for a field. The type
// names come from the header's list; a record's own `name` is separate from it, so a rename has to
// be made in both.
template <>
struct Union<ns::NativeRequest> {
  static constexpr std::string_view name = "NativeRequest";
  static constexpr std::string_view tag = "type";
  static constexpr auto members = ns::request_type_names;
  static constexpr bool accepts_position = true;
  static constexpr bool identifier_tag = true;
};

}  // namespace base::json

namespace safecore::native_socket {

namespace {

// The envelope's keys share the object with the request's; no field may
// take one of them.
constexpr std::array<std::string_view, 8> envelope_keys = {"id",      "token", "client", "term",
                                                           "project", "lang",  "_peer",  "type"};

// Compares whole keys: "item_id" passes although "id" is reserved, and "client_data_json_b64"
// although "client" is. A field called "lang" would make this false.
template <class Alternative>
constexpr bool clear_of_envelope_keys() {
  for (std::string_view field : base::json::detail::field_keys<Alternative>())
    for (std::string_view key : envelope_keys)
      if (field == key) return false;
  return true;
}

// Folds the check over the variant by index, so a new alternative is covered without a change
// here. AccessNeedIn and LinkToIn are named one by one; another record that is not an alternative
// needs its own term.
template <std::size_t... I>
constexpr bool all_clear_of_envelope_keys(std::index_sequence<I...>) {
  return (clear_of_envelope_keys<std::variant_alternative_t<I, NativeRequest>>() && ...) &&
         clear_of_envelope_keys<AccessNeedIn>() && clear_of_envelope_keys<LinkToIn>();
}

// Stops the build on a clash, where otherwise one JSON key would feed both the envelope and the
// request.
static_assert(all_clear_of_envelope_keys(std::make_index_sequence<std::variant_size_v<NativeRequest>>{}));

}  // namespace

std::expected<NativeRequest, base::json::JsonError> decode_native_request(std::string_view text,
                                                                          std::size_t closing_brace) {
  base::json::TextSource source(text);
  // Starts as the variant's first alternative; that value is not returned when reading fails.
  NativeRequest request;
  if (auto read = base::json::read_from(source, request); !read) {
    base::json::JsonError& error = read.error();
    // The error keeps its kind and message but is placed at `closing_brace`, wherever in the text
    // the read stopped.
    return std::unexpected(source.error_at(closing_brace, error.kind, std::move(error.message)));
  }
  return request;
}

void write_native_request(base::json::Writer& writer, const NativeRequest& request) {
  base::json::write(writer, request);
}

}  // namespace safecore::native_socket
