// The reply descriptors, instantiated here once for every record.
#include "cli/ipc/replies.hpp"

#include <tuple>

#include "base/json/codec.hpp"

namespace base::json {

// Marks: required; default (`defaulted`); optional whose array element is
// still needed (`nullable`, written as null); optional that may be left off
// the array's end (`absent_ok`, written only when present).
template <class Owner, class M>
constexpr Field<Owner, M> absent_ok(std::string_view key, M Owner::*member) {
  return optional(key, member).omitted_when_empty();
}

#define ORBALEN_RECORD(Type, ...)                                \
  template <>                                                    \
  struct Record<cli::ipc::Type> {                                \
    using R = cli::ipc::Type;                                    \
    static constexpr std::string_view name = #Type;              \
    static constexpr auto fields = std::make_tuple(__VA_ARGS__); \
  };

ORBALEN_RECORD(StatusReply, required("running", &R::running), required("unlocked", &R::unlocked),
               required("protocol_version", &R::protocol_version), defaulted("as_ai", &R::as_ai))
// The item records (CliItemSummary, CliListReply, CliCustomField,
// CliItemDetail, AccessNeedReply, AccessReply) are described in
// pipe_records/item_replies.hpp.
ORBALEN_RECORD(CliWriteReply, required("id", &R::id), required("title", &R::title), absent_ok("stage", &R::stage),
               absent_ok("key", &R::key), absent_ok("address", &R::address), absent_ok("warning", &R::warning),
               absent_ok("action", &R::action), absent_ok("hint", &R::hint),
               absent_ok("retry_after_seconds", &R::retry_after_seconds))
ORBALEN_RECORD(CliGenerateReply, required("password", &R::password), required("entropy_bits", &R::entropy_bits))
ORBALEN_RECORD(ResolveReply, required("value", &R::value))
ORBALEN_RECORD(ResolveManyReply, required("results", &R::results), absent_ok("error", &R::error))
ORBALEN_RECORD(FillLoginReply, required("item_id", &R::item_id), required("title", &R::title), required("url", &R::url),
               required("queued", &R::queued), required("note", &R::note))
ORBALEN_RECORD(FillAppReply, required("item_id", &R::item_id), required("title", &R::title),
               required("device", &R::device), required("model", &R::model), required("app", &R::app),
               required("field", &R::field), required("filled", &R::filled), required("note", &R::note))
// The project records (ProjectStageSummary, ProjectSummary, ProjectListReply,
// ProjectVariableReply, ProjectLinkReply, ProjectGetReply) are described in
// pipe_records/project_replies.hpp.
ORBALEN_RECORD(ProjectGrantReply, required("project", &R::project), required("stage", &R::stage),
               required("until", &R::until))

#undef ORBALEN_RECORD

template <class R>
struct Record<cli::ipc::EnvelopeOut<R>> {
  using E = cli::ipc::EnvelopeOut<R>;
  static constexpr std::string_view name = "EnvelopeOut";
  static constexpr auto fields = std::make_tuple(nullable("id", &E::id), required("ok", &E::ok),
                                                 nullable("data", &E::data), nullable("error", &E::error));
};

}  // namespace base::json

namespace cli::ipc {

namespace {

// The reply rules that stored files do not follow: "-0" is a float, and
// values skipped for unknown keys may nest without limit.
constexpr base::json::ReadOptions reply_options{.minus_zero_is_float = true, .unlimited_skipped_nesting = true};

}  // namespace

template <class R>
std::expected<EnvelopeOut<R>, base::json::JsonError> decode_reply(std::string_view payload) {
  return base::json::read<EnvelopeOut<R>>(payload, reply_options);
}

template <class R>
std::expected<R, base::json::JsonError> read_record(std::string_view text) {
  return base::json::read<R>(text, reply_options);
}

template <class R>
base::SecretString write_record(const R& record) {
  return base::json::to_text(record);
}

std::expected<base::json::Value, base::json::JsonError> parse_json_value(std::string_view payload) {
  // Every level counts here: nothing is skipped.
  return base::json::read<base::json::Value>(payload, reply_options);
}

#define ORBALEN_CLI_DEFINE_REPLY(R) \
  template std::expected<EnvelopeOut<R>, base::json::JsonError> decode_reply<R>(std::string_view payload);
#define ORBALEN_CLI_DEFINE_RECORD(R)                                                      \
  template std::expected<R, base::json::JsonError> read_record<R>(std::string_view text); \
  template base::SecretString write_record<R>(const R& record);
ORBALEN_CLI_REPLY_RECORDS(ORBALEN_CLI_DEFINE_REPLY)
ORBALEN_CLI_REPLY_RECORDS(ORBALEN_CLI_DEFINE_RECORD)
ORBALEN_CLI_NESTED_RECORDS(ORBALEN_CLI_DEFINE_RECORD)

}  // namespace cli::ipc
