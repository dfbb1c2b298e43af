/*
 * Carries out remote file operations as single HTTPS requests and turns the replies into sync
 * records. Each operation builds its address with lan_url and goes through send, which adds the
 * bearer token; a failure then becomes a SyncError through lan_request_error, except where 404 has
 * a meaning of its own. JSON replies are parsed strictly: a missing or mistyped required field
 * fails the whole reply. The fields are set in the constructor and only read afterwards.
 */
#include "safecore/lan_sync/client/lan_client_store.hpp"
#include "safecore/net/lasting_refusal.hpp"

#include <utility>

#include "base/json/value.hpp"
#include "safecore/lan_sync/client/lan_agent.hpp"
#include "safecore/lan_sync/wifi_handle.hpp"

namespace safecore::lan_sync::client {

using sync_core::RemoteFileEntry;
using sync_core::RemoteFileMeta;
using sync_core::SyncError;
using sync_core::SyncResult;

namespace lan_client_store_detail {

// Plain ASCII ranges, so the locale has no say. The slash is kept so that a path's folders stay
// readable in the query.
bool kept_as_is(unsigned char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '/';
}

SyncError malformed(std::string text) { return SyncError::Serialization{std::move(text)}; }

// An absent member and one of the wrong type both give none, so callers report either as a missing
// field. A negative size ends the same way.
std::optional<std::uint64_t> unsigned_member(const base::json::Value& object, std::string_view key) {
  const auto* value = object.find(key);
  if (value == nullptr) return std::nullopt;
  if (const auto* u = value->if_unsigned()) return *u;
  return std::nullopt;
}

std::optional<std::int64_t> signed_member(const base::json::Value& object, std::string_view key) {
  const auto* value = object.find(key);
  if (value == nullptr) return std::nullopt;
  if (const auto* s = value->if_signed()) return *s;
  // A number may be held as unsigned although the field is signed. It is taken only up to
  // INT64_MAX; a larger one gives none instead of wrapping round to a negative time.
  if (const auto* u = value->if_unsigned(); u != nullptr && *u <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(*u);
  return std::nullopt;
}

SyncResult<RemoteFileEntry> entry_of(const base::json::Value& value) {
  if (!value.is_object()) return std::unexpected(malformed("list entry: not an object"));
  const auto* path = value.find("path");
  if (path == nullptr || !path->is_string()) return std::unexpected(malformed("list entry: missing field `path`"));
  auto size = unsigned_member(value, "size");
  if (!size) return std::unexpected(malformed("list entry: missing field `size`"));
  auto modified = signed_member(value, "modified_at");
  if (!modified) return std::unexpected(malformed("list entry: missing field `modified_at`"));
  return RemoteFileEntry{std::string(path->if_string()->view()), *size, *modified};
}

}  // namespace lan_client_store_detail

LanClientStore::LanClientStore(std::string_view host, std::uint16_t port, std::span<const std::uint8_t> certificate_der,
                               base::SecretString token)
    : base_url_(lan_base_url(host, port)),
      token_(std::move(token)),
      agent_(tls_client_config(certificate_der, lan_timeout_seconds)) {}

// No path and an empty path differ: the first gives the bare endpoint, the second still ends in
// "?path=".
std::string lan_url(std::string_view base_url, std::string_view endpoint, std::optional<std::string_view> path) {
  std::string url(base_url);
  url += endpoint;
  if (!path) return url;
  url += "?path=";
  constexpr std::string_view digits = "0123456789ABCDEF";
  for (const char ch : *path) {
    // Plain char may be signed. Without the cast a byte above 127 could shift to a negative index
    // into the digits.
    const auto c = static_cast<unsigned char>(ch);
    if (lan_client_store_detail::kept_as_is(c)) {
      url.push_back(ch);
    } else {
      url.push_back('%');
      // High half first, then the low half: a space is 0x20 and gives "%20", and the two UTF-8
      // bytes C3 A9 give "%C3%A9".
      url.push_back(digits[c >> 4]);
      url.push_back(digits[c & 15]);
    }
  }
  return url;
}

SyncError lan_request_error(const net::HttpError& error) {
  // Tested before the Wi-Fi state, since a status means that the server was reached and answered.
  if (error.status == 401 || error.status == 403)
    return SyncError(SyncError::InvalidInput{std::string(lan_unpaired_text)}).with_cause(base::ErrorCause::LanUnpaired);
  std::string text = error.text;
  // Asked once and kept, so the code in the text and the cause attached below cannot disagree.
  const bool no_wifi = wifi_known_missing();
  if (no_wifi) text += " [" + std::string(no_wifi_code) + "]";
  return SyncError(SyncError::Unavailable{std::move(text), net::is_lasting_refusal(error), net::is_unreachable(error)})
      .with_cause(no_wifi ? base::ErrorCause::LanNoWifi : base::ErrorCause::None);
}

SyncResult<std::vector<RemoteFileEntry>> parse_file_list(std::string_view body) {
  auto parsed = base::json::parse_value(body);
  if (!parsed) return std::unexpected(SyncError::serialization(parsed.error()));
  const auto* items = parsed->if_array();
  if (items == nullptr) return std::unexpected(lan_client_store_detail::malformed("file list: not an array"));
  std::vector<RemoteFileEntry> entries;
  entries.reserve(items->size());
  for (const auto& item : *items) {
    auto entry = lan_client_store_detail::entry_of(item);
    // One bad entry fails the whole list. A shortened list would look to the caller as if the
    // left-out files were gone from the remote.
    if (!entry) return std::unexpected(std::move(entry.error()));
    entries.push_back(std::move(*entry));
  }
  return entries;
}

SyncResult<RemoteFileMeta> parse_file_meta(std::string_view body) {
  using namespace lan_client_store_detail;
  auto parsed = base::json::parse_value(body);
  if (!parsed) return std::unexpected(SyncError::serialization(parsed.error()));
  if (!parsed->is_object()) return std::unexpected(malformed("file meta: not an object"));
  auto size = unsigned_member(*parsed, "size");
  if (!size) return std::unexpected(malformed("file meta: missing field `size`"));
  auto modified = signed_member(*parsed, "modified_at");
  if (!modified) return std::unexpected(malformed("file meta: missing field `modified_at`"));
  RemoteFileMeta meta{*size, *modified, std::nullopt};
  // The etag is the one optional field: absent or null leaves it empty, but any other value that
  // is not text is malformed.
  if (const auto* etag = parsed->find("etag"); etag != nullptr && !etag->is_null()) {
    if (!etag->is_string()) return std::unexpected(malformed("file meta: `etag` is not text"));
    meta.etag = std::string(etag->if_string()->view());
  }
  return meta;
}

net::HttpResult LanClientStore::send(std::string_view method, std::string url, std::span<const std::uint8_t> body,
                                     bool whole_body) const {
  net::HttpRequest request;
  request.method = std::string(method);
  request.url = std::move(url);
  // The header is put together inside a SecretString, so the token is not joined into an ordinary
  // string on the way.
  base::SecretString authorization("Bearer ");
  authorization.append(token_.view());
  request.headers.push_back(net::HttpHeader{"Authorization", std::move(authorization)});
  // The request only views these bytes; the caller's buffer must stay valid until the agent has
  // returned.
  request.body = body;
  // list and get ask for this because their replies grow with the stored files; the other calls
  // keep the request's default limit.
  if (whole_body) request.reply_limit = std::nullopt;
  return agent_->send(request);
}

SyncResult<std::vector<RemoteFileEntry>> LanClientStore::list() const {
  auto reply = send("GET", lan_url(base_url_, "/v1/list", std::nullopt), {}, true);
  if (!reply) return std::unexpected(lan_request_error(reply.error()));
  return parse_file_list(reply->body);
}

SyncResult<std::vector<std::uint8_t>> LanClientStore::get(std::string_view path) const {
  auto reply = send("GET", lan_url(base_url_, "/v1/file", path), {}, true);
  if (!reply) {
    // Must come before lan_request_error, which would report a 404 as Unavailable and hide that
    // the file does not exist.
    if (reply.error().status == 404) return std::unexpected(SyncError::RemoteNotFound{std::string(path)});
    return std::unexpected(lan_request_error(reply.error()));
  }
  return std::vector<std::uint8_t>(reply->body.begin(), reply->body.end());
}

SyncResult<void> LanClientStore::put(std::string_view path, std::span<const std::uint8_t> bytes) const {
  auto reply = send("PUT", lan_url(base_url_, "/v1/file", path), bytes);
  if (!reply) return std::unexpected(lan_request_error(reply.error()));
  return {};
}

SyncResult<void> LanClientStore::delete_file(std::string_view path) const {
  auto reply = send("DELETE", lan_url(base_url_, "/v1/file", path));
  // A file that is already gone counts as deleted, so repeating a delete after a lost reply
  // succeeds.
  if (!reply && reply.error().status != 404) return std::unexpected(lan_request_error(reply.error()));
  return {};
}

SyncResult<RemoteFileMeta> LanClientStore::head(std::string_view path) const {
  // The metadata has an endpoint of its own, read with GET and answered in the JSON body, not with
  // the HTTP HEAD method.
  auto reply = send("GET", lan_url(base_url_, "/v1/meta", path));
  if (!reply) {
    if (reply.error().status == 404) return std::unexpected(SyncError::RemoteNotFound{std::string(path)});
    return std::unexpected(lan_request_error(reply.error()));
  }
  return parse_file_meta(reply->body);
}

std::optional<std::string> LanClientStore::published_vault_id() const {
  auto reply = send("GET", lan_url(base_url_, "/v1/vault", std::nullopt));
  // Every failure here becomes none, so a caller cannot tell an unreachable server from one that
  // names no vault.
  if (!reply) return std::nullopt;
  auto parsed = base::json::parse_value(reply->body);
  if (!parsed) return std::nullopt;
  const auto* id = parsed->find("vault_id");
  if (id == nullptr || !id->is_string()) return std::nullopt;
  return std::string(id->if_string()->view());
}

}  // namespace safecore::lan_sync::client
