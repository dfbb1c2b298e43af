#include "safecore/native_socket/envelope.hpp"

#include <tuple>
#include <utility>
#include <vector>

#include "base/json/codec.hpp"

namespace base::json {

template <>
struct Record<safecore::native_socket::EnvelopeIn> {
  using E = safecore::native_socket::EnvelopeIn;
  static constexpr std::string_view name = "EnvelopeIn";
  static constexpr auto fields = std::make_tuple(
      optional("id", &E::id), optional("token", &E::token), optional("client", &E::client), optional("term", &E::term),
      optional("project", &E::project), optional("lang", &E::lang), optional("_peer", &E::peer),
      optional("browser_profile", &E::browser_profile), optional("browser_headless", &E::browser_headless));
};

}  // namespace base::json

namespace safecore::native_socket {

namespace {

bool is_json_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where the next member's key begins, from just behind the previous value
// (or the opening brace): past white space and the separating comma.
std::size_t key_start(std::string_view text, std::size_t from) {
  while (from < text.size() && (is_json_whitespace(text[from]) || text[from] == ',')) ++from;
  return from;
}

}  // namespace

std::expected<RequestIn, RequestDecodeError> decode_request(std::string_view text) {
  const auto failed = [](base::json::JsonError error, std::optional<std::string> id = std::nullopt) {
    return std::unexpected(RequestDecodeError{std::move(error), std::move(id)});
  };
  base::json::TextSource source(text);
  auto kind = source.peek();
  if (!kind) return failed(std::move(kind.error()));
  // The codec would read an array as the positional form; a request is an object.
  if (*kind != base::json::ValueKind::object)
    return failed(source.type_error(*kind, base::json::Codec<EnvelopeIn>::expected()));
  RequestIn in;
  if (auto read = base::json::read_from(source, in.envelope); !read) return failed(std::move(read.error()));
  const std::size_t closing_brace = source.offset() - 1;
  if (auto end = source.finish(); !end) return failed(std::move(end.error()));
  auto request = socket_requests::decode_native_request(text, closing_brace);
  if (!request) return failed(std::move(request.error()), std::move(in.envelope.id));
  in.request = std::move(*request);
  return in;
}

base::SecretString without_member(std::string_view object_text, std::string_view key) {
  base::json::TextSource source(object_text);
  if (!source.peek() || !source.begin_object()) return base::SecretString(object_text);
  std::vector<std::pair<std::size_t, std::size_t>> kept;
  bool dropped = false;
  base::SecretString name;
  for (std::size_t before = source.offset();;) {
    auto more = source.next_key(name);
    if (!more || !*more) break;
    const std::size_t start = key_start(object_text, before);
    if (!source.skip()) return base::SecretString(object_text);
    before = source.offset();
    if (name.view() == key)
      dropped = true;
    else
      kept.emplace_back(start, before);
  }
  if (!dropped) return base::SecretString(object_text);
  base::SecretString rebuilt("{");
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) rebuilt.push_back(',');
    rebuilt.append(object_text.substr(kept[i].first, kept[i].second - kept[i].first));
  }
  rebuilt.push_back('}');
  return rebuilt;
}

}  // namespace safecore::native_socket
