// The record descriptors live here alone: the codec's templates are
// instantiated once, in this file.
#include "safecore/relay/records.hpp"

#include <charconv>
#include <tuple>
#include <utility>

#include "base/encoding.hpp"
#include "base/json/codec.hpp"
#include "safecore/relay/item_json.hpp"
#include "safecore/relay/labels.hpp"

namespace safecore::relay::records_detail {

// The account root key of a grant answer, read from its text straight into
// wiping key storage.
struct ArkText {
  base::SecretKey32 key;
};

// An answer as read, before `ark` leaves its wrapper.
struct AnswerFields {
  std::uint8_t v = 0;
  std::string request_id;
  std::string decision;
  std::optional<base::json::Value> item;
  std::optional<std::string> grant;
  std::optional<std::uint32_t> minutes;
  std::optional<ArkText> ark;
  std::optional<std::string> auth;
};

bool is_lower_hex(std::string_view text) noexcept {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace safecore::relay::records_detail

namespace base::json {

using safecore::relay::AnswerPlain;
using safecore::relay::RequestPlain;
using safecore::relay::SummaryPlain;
using safecore::relay::records_detail::AnswerFields;
using safecore::relay::records_detail::ArkText;

template <>
struct Codec<ArkText> {
  static std::expected<void, JsonError> read(Source& s, ArkText& out) {
    SecretString text;
    if (auto r = detail::read_text(s, text); !r) return r;
    // Lower case only: the answer's auth code covers the text as written.
    if (text.size() != 64 || !safecore::relay::records_detail::is_lower_hex(text.view()))
      return std::unexpected(
          s.error(ErrorKind::invalid_value, "invalid value: a string, expected 64 lower-case hexadecimal digits"));
    auto bytes = base::hex_decode(text.view());
    if (!bytes || bytes->size() != 32)
      return std::unexpected(s.error(ErrorKind::invalid_value, "invalid value: a string, expected a 32-byte key"));
    std::copy(bytes->begin(), bytes->end(), out.key.mutable_bytes().begin());
    return {};
  }
  static std::string expected() { return "a string"; }
};

template <>
struct Record<RequestPlain> {
  static constexpr std::string_view name = "RequestPlain";
  static constexpr auto fields = std::make_tuple(
      required("v", &RequestPlain::v), required("request_id", &RequestPlain::request_id),
      required("client", &RequestPlain::client), defaulted("kind", &RequestPlain::kind),
      required("selector", &RequestPlain::selector), optional("field", &RequestPlain::field),
      optional("detail", &RequestPlain::detail), optional("project", &RequestPlain::project),
      defaulted("verified", &RequestPlain::verified), required("requester_pubkey", &RequestPlain::requester_pubkey),
      required("expires_at", &RequestPlain::expires_at), optional("auth", &RequestPlain::auth));
};

template <>
struct Record<AnswerFields> {
  static constexpr std::string_view name = "AnswerPlain";
  static constexpr auto fields =
      std::make_tuple(required("v", &AnswerFields::v), required("request_id", &AnswerFields::request_id),
                      required("decision", &AnswerFields::decision), optional("item", &AnswerFields::item),
                      optional("grant", &AnswerFields::grant), optional("minutes", &AnswerFields::minutes),
                      optional("ark", &AnswerFields::ark), optional("auth", &AnswerFields::auth));
};

template <>
struct Record<SummaryPlain> {
  static constexpr std::string_view name = "SummaryPlain";
  static constexpr auto fields =
      std::make_tuple(required("v", &SummaryPlain::v), required("request_id", &SummaryPlain::request_id),
                      required("client", &SummaryPlain::client), required("reads", &SummaryPlain::reads),
                      required("ended", &SummaryPlain::ended), optional("auth", &SummaryPlain::auth));
};

}  // namespace base::json

namespace safecore::relay {

namespace {

using base::SecretString;

template <class T>
std::expected<T, std::string> read_record(std::string_view text) {
  auto read = base::json::read<T>(text);
  if (!read) return std::unexpected(read.error().to_string());
  return std::move(*read);
}

// Appends the members of one object in the order they are added.
class ObjectText {
 public:
  explicit ObjectText(SecretString& out) : out_(out) { out_.push_back('{'); }
  ~ObjectText() { out_.push_back('}'); }
  ObjectText(const ObjectText&) = delete;
  ObjectText& operator=(const ObjectText&) = delete;

  SecretString& key(std::string_view name) {
    if (!first_) out_.push_back(',');
    first_ = false;
    base::json::append_escaped(out_, name);
    out_.push_back(':');
    return out_;
  }
  void text(std::string_view name, std::string_view value) { base::json::append_escaped(key(name), value); }
  void optional_text(std::string_view name, const std::optional<std::string>& value) {
    if (value)
      text(name, *value);
    else
      key(name).append("null");
  }
  template <class Integer>
  void integer(std::string_view name, Integer value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    key(name).append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
  void boolean(std::string_view name, bool value) { key(name).append(value ? "true" : "false"); }

 private:
  SecretString& out_;
  bool first_ = true;
};

template <class Integer>
std::string decimal(Integer value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return std::string(digits, static_cast<std::size_t>(end - digits));
}

// Joins the parts of an authenticated text: the label, the version text,
// then each field after a vertical bar.
template <class Text>
class AuthText {
 public:
  AuthText(std::string_view label, std::string_view version) {
    text_.append(label);
    text_.append(version);
  }
  AuthText& field(std::string_view value) {
    text_.push_back('|');
    text_.append(value);
    return *this;
  }
  AuthText& optional_field(const std::optional<std::string>& value) {
    return field(value ? std::string_view(*value) : std::string_view());
  }
  Text take() { return std::move(text_); }

 private:
  Text text_;
};

}  // namespace

AnswerPlain AnswerPlain::clone() const {
  AnswerPlain copy;
  copy.v = v;
  copy.request_id = request_id;
  copy.decision = decision;
  copy.item = item;
  copy.grant = grant;
  copy.minutes = minutes;
  if (ark) copy.ark = ark->clone();
  copy.auth = auth;
  return copy;
}

bool is_ai_pick_or_access_kind(std::string_view kind) noexcept {
  return kind == "ai_dup" || kind == "ai_open" || kind == "request_access";
}

std::uint8_t request_version(std::string_view kind, bool has_project, bool verified) noexcept {
  if (kind == "get" && !has_project && !verified) return 1;
  if (is_ai_pick_or_access_kind(kind)) return 3;
  return 2;
}

void apply_version_rule(RequestPlain& request) {
  if (request.v >= 2) return;
  request.kind = "get";
  request.verified = false;
  request.detail.reset();
  request.project.reset();
}

SecretString write_request(const RequestPlain& request) {
  SecretString out;
  {
    ObjectText o(out);
    o.integer("v", request.v);
    o.text("request_id", request.request_id);
    o.text("client", request.client);
    o.text("kind", request.kind);
    o.text("selector", request.selector);
    o.optional_text("field", request.field);
    o.optional_text("detail", request.detail);
    o.optional_text("project", request.project);
    o.boolean("verified", request.verified);
    o.text("requester_pubkey", request.requester_pubkey);
    o.integer("expires_at", request.expires_at);
    o.optional_text("auth", request.auth);
  }
  return out;
}

SecretString write_answer(const AnswerPlain& answer) {
  SecretString out;
  {
    ObjectText o(out);
    o.integer("v", answer.v);
    o.text("request_id", answer.request_id);
    o.text("decision", answer.decision);
    if (answer.item)
      append_item_json(o.key("item"), *answer.item);
    else
      o.key("item").append("null");
    o.optional_text("grant", answer.grant);
    if (answer.minutes)
      o.integer("minutes", *answer.minutes);
    else
      o.key("minutes").append("null");
    SecretString& ark = o.key("ark");
    if (answer.ark) {
      ark.push_back('"');
      base::append_hex(ark, answer.ark->bytes());
      ark.push_back('"');
    } else {
      ark.append("null");
    }
    o.optional_text("auth", answer.auth);
  }
  return out;
}

SecretString write_summary(const SummaryPlain& summary) {
  SecretString out;
  {
    ObjectText o(out);
    o.integer("v", summary.v);
    o.text("request_id", summary.request_id);
    o.text("client", summary.client);
    SecretString& reads = o.key("reads");
    reads.push_back('[');
    for (std::size_t i = 0; i < summary.reads.size(); ++i) {
      if (i > 0) reads.push_back(',');
      base::json::append_escaped(reads, summary.reads[i]);
    }
    reads.push_back(']');
    o.text("ended", summary.ended);
    o.optional_text("auth", summary.auth);
  }
  return out;
}

std::expected<RequestPlain, std::string> read_request(std::string_view text) { return read_record<RequestPlain>(text); }

std::expected<AnswerPlain, std::string> read_answer(std::string_view text) {
  auto fields = read_record<records_detail::AnswerFields>(text);
  if (!fields) return std::unexpected(std::move(fields.error()));
  AnswerPlain answer;
  answer.v = fields->v;
  answer.request_id = std::move(fields->request_id);
  answer.decision = std::move(fields->decision);
  answer.item = std::move(fields->item);
  answer.grant = std::move(fields->grant);
  answer.minutes = fields->minutes;
  if (fields->ark) answer.ark = std::move(fields->ark->key);
  answer.auth = std::move(fields->auth);
  return answer;
}

std::expected<SummaryPlain, std::string> read_summary(std::string_view text) { return read_record<SummaryPlain>(text); }

std::string request_auth_text(const RequestPlain& request) {
  const std::string expires = decimal(request.expires_at);
  if (request.v < 2) {
    return AuthText<std::string>(labels::request_label, "v1")
        .field(request.request_id)
        .field(request.client)
        .field(request.selector)
        .optional_field(request.field)
        .field(request.requester_pubkey)
        .field(expires)
        .take();
  }
  return AuthText<std::string>(labels::request_label, request.v == 2 ? "v2" : "v3")
      .field(request.request_id)
      .field(request.client)
      .field(request.kind)
      .field(request.selector)
      .optional_field(request.field)
      .optional_field(request.detail)
      .optional_field(request.project)
      .field(request.verified ? "true" : "false")
      .field(request.requester_pubkey)
      .field(expires)
      .take();
}

SecretString answer_auth_text(const AnswerPlain& answer) {
  SecretString item;
  if (answer.item) append_item_json(item, *answer.item);
  AuthText<SecretString> text(labels::answer_label, answer.v < 2 ? "v1" : "v2");
  text.field(answer.request_id).field(answer.decision).field(item.view());
  if (answer.v < 2) return text.take();
  SecretString ark;
  if (answer.ark) base::append_hex(ark, answer.ark->bytes());
  return text.optional_field(answer.grant).field(decimal(answer.minutes.value_or(0))).field(ark.view()).take();
}

std::string summary_auth_text(const SummaryPlain& summary) {
  std::string reads;
  for (std::size_t i = 0; i < summary.reads.size(); ++i) {
    if (i > 0) reads.push_back('\x1f');
    reads.append(summary.reads[i]);
  }
  return AuthText<std::string>(labels::summary_label, "v1")
      .field(summary.request_id)
      .field(summary.client)
      .field(reads)
      .field(summary.ended)
      .take();
}

}  // namespace safecore::relay
