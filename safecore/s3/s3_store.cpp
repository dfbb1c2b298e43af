/*
 * Turns file operations of the sync layer into signed HTTP requests against one bucket, and turns
 * the replies into bytes, metadata or sync errors. Operations on a path check it first, then go
 * through one sender that hashes, stamps, signs and transmits. Failed replies pass through a
 * shared mapping that tells apart clock, login, missing-object and storage problems. Listing reads
 * the XML replies by plain text search and follows continuation tokens until a page brings none.
 * The settings, endpoint and host are fixed at construction, so calls share only the HTTP agent.
 */
#include "safecore/s3/s3_store.hpp"
#include "safecore/net/lasting_refusal.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "safecore/s3/sigv4.hpp"
#include "sync_core/store_path.hpp"

namespace safecore::s3 {

namespace {

using sync_core::RemoteFileEntry;
using sync_core::SyncError;
using sync_core::SyncResult;

// Spares hashing when there is no body; the payload hash must still be sent and signed for such
// requests.
constexpr std::string_view empty_sha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Returns the error for a bad path and nullopt for a usable one. The test for ".." is a plain
// substring search, so a name such as a..b is refused too.
std::optional<SyncError> refused_path(std::string_view path) {
  if (path.empty() || path.starts_with('/') || path.find("..") != std::string_view::npos ||
      path.find('\\') != std::string_view::npos)
    return SyncError::InvalidInput{"path must be relative POSIX without '..': " + std::string(path)};
  return std::nullopt;
}

std::optional<std::string_view> tag_text(std::string_view text, std::string_view name);

// The order of the tests matters. A transport failure has no HTTP status to judge, and the clock
// test must precede the general 403 test, or a wrong clock would be reported as a failed login.
SyncError map_http_error(std::string_view context, const net::HttpError& error) {
  if (error.is_transport())
    return SyncError::Unavailable{fmt::format("s3 {}: {}", context, error.text), false, net::is_unreachable(error)};
  // S3 answers a signature dated too far from its own clock with 403 and
  // this code: the login is fine, this computer's clock is not.
  if (error.status == 403 && tag_text(error.body, "Code") == std::optional<std::string_view>("RequestTimeTooSkewed"))
    return SyncError::ClockSkewed{fmt::format("s3 {}: RequestTimeTooSkewed", context)};
  if (error.status == 401 || error.status == 403) return SyncError::AuthFailed{};
  if (error.status == 404) return SyncError::RemoteNotFound{std::string(context)};
  // A full disk (507, MinIO's XMinioStorageFull) or an exhausted quota.
  const auto code = tag_text(error.body, "Code");
  // The true marks the refusal as lasting, in the field that other statuses fill from
  // is_lasting_refusal.
  if (error.status == 507 || code == "QuotaExceeded" || code == "XMinioStorageFull")
    return SyncError(SyncError::Unavailable{fmt::format("storage_full: s3 {}: HTTP {}", context, error.status), true})
        .with_cause(base::ErrorCause::StorageFull);
  return SyncError::Unavailable{fmt::format("s3 {}: HTTP {} {}", context, error.status, error.body),
                                net::is_lasting_refusal(error)};
}

// A transport failure is labelled with the operation, a refused request with the path. A 404
// therefore yields RemoteNotFound carrying the path.
SyncError transport_or_status(std::string_view operation, std::string_view path, const net::HttpError& error) {
  return error.is_transport() ? map_http_error(operation, error) : map_http_error(path, error);
}

// Finds the first such element by text search, without parsing XML, so an opening tag with
// attributes is not matched. A missing element gives nullopt and a blank one an empty view;
// "<Size> 42 </Size>" gives "42". The result points into `text`, which must outlive it.
std::optional<std::string_view> tag_text(std::string_view text, std::string_view name) {
  const std::string open = fmt::format("<{}>", name);
  const std::string close = fmt::format("</{}>", name);
  const std::size_t start = text.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t end = text.find(close, start + open.size());
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view inner = text.substr(start + open.size(), end - start - open.size());
  const std::size_t first = inner.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return std::string_view{};
  return inner.substr(first, inner.find_last_not_of(" \t\r\n") - first + 1);
}

// The whole text has to be a number that fits T. "+5" gives 5, while "12x", an empty text and an
// overflowing value all give 0.
template <class T>
T number_or_zero(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  T value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size() ? value : 0;
}

// Days since 1970-01-01 in the Gregorian calendar. Years are counted from March, which puts the
// leap day last. For 2024-02-29 the year becomes 2023, era 5, year of era 23, day of year 365 and
// day of era 8765, so the result is 730485 + 8765 - 719468 = 19782.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
  year -= month <= 2 ? 1 : 0;
  // Division truncates toward zero, so negative years are shifted by 399 first to round down to
  // their era.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

std::string_view strip_scheme(std::string_view endpoint) {
  while (endpoint.starts_with("https://")) endpoint.remove_prefix(8);
  while (endpoint.starts_with("http://")) endpoint.remove_prefix(7);
  while (endpoint.ends_with('/')) endpoint.remove_suffix(1);
  return endpoint;
}

// Trailing slashes go because send appends "/" and the bucket itself. An endpoint of blanks alone
// counts as not set.
std::string endpoint_of(const S3Settings& settings) {
  if (settings.endpoint.find_first_not_of(" \t\r\n") == std::string::npos)
    return fmt::format("https://s3.{}.amazonaws.com", settings.region);
  std::string_view endpoint = settings.endpoint;
  while (endpoint.ends_with('/')) endpoint.remove_suffix(1);
  return std::string(endpoint);
}

}  // namespace

std::int64_t parse_last_modified(std::string_view text) {
  if (text.size() < 19) return 0;
  // Reads digits at fixed offsets without checking the separators; a piece that is not a number
  // counts as 0.
  const auto field = [&](std::size_t at, std::size_t size) {
    std::string_view piece = text.substr(at, size);
    if (piece.starts_with('-')) return -number_or_zero<std::int64_t>(piece.substr(1));
    return number_or_zero<std::int64_t>(piece);
  };
  const std::int64_t days = days_from_civil(field(0, 4), field(5, 2), field(8, 2));
  // The time is taken as UTC and fractions of a second are dropped. 2024-02-29T12:00:00.000Z gives
  // (19782 * 86400 + 43200) * 1000 = 1709208000000.
  return (days * 86400 + field(11, 2) * 3600 + field(14, 2) * 60 + field(17, 2)) * 1000;
}

// Each initializer reads members set before it: the endpoint comes from the stored settings and
// the host from the endpoint. Members are initialized in the order the class declares them, so
// that order must stay.
S3Store::S3Store(S3Settings settings, const base::Clock& clock)
    : settings_(std::move(settings)),
      endpoint_(endpoint_of(settings_)),
      host_(strip_scheme(endpoint_)),
      checks_conditions_(settings_.endpoint.find_first_not_of(" \t\r\n") == std::string::npos),
      clock_(clock) {}

net::HttpResult S3Store::send(std::string method, std::string_view key,
                              const std::vector<std::pair<std::string, std::string>>& query,
                              std::span<const std::uint8_t> body, bool text_reply,
                              std::vector<net::HttpHeader> extra) const {
  const net::HttpAgent& agent = agent_.get([this] {
    net::AgentSettings settings;
    settings.user_agent = "Orbalen/0.1 S3";
    settings.timeout = std::chrono::seconds(60);
    settings.idle_connections = 1;
    settings.ca_file = settings_.ca_file;
    return settings;
  });
  // A clock set before 1970 is raised to the epoch. The one value serves both the date header and
  // the signature, so the two cannot disagree across a second or a midnight.
  const base::WallTime now = std::max(clock_.wall_now(), base::WallTime{});
  const std::string payload = body.empty() ? std::string(empty_sha256) : sha256_hex(body);
  const std::string stamp = amz_date(now);
  // The signed path is left unencoded because sign encodes it. The URL below encodes the key with
  // the same function, so "a b" becomes "a%20b" in both; a difference would make the service
  // compute another signature.
  const std::string path = key.empty() ? "/" + settings_.bucket : fmt::format("/{}/{}", settings_.bucket, key);
  const SigningRequest signing{
      method, path, query, {{"host", host_}, {"x-amz-content-sha256", payload}, {"x-amz-date", stamp}}, payload};
  const SigningCredentials credentials{settings_.access_key, settings_.secret_key, settings_.region, "s3"};
  Signature signature = sign(credentials, signing, now);

  net::HttpRequest request;
  // The method may be moved away only now, after the signature has been computed from it.
  request.method = std::move(method);
  request.url = endpoint_ + "/" + settings_.bucket + (key.empty() ? "" : "/" + uri_encode(key, true));
  // Parameters go out in the order given, while the signature covers them sorted.
  for (std::size_t i = 0; i < query.size(); ++i)
    request.url += (i == 0 ? "?" : "&") + uri_encode(query[i].first, false) + "=" + uri_encode(query[i].second, false);
  request.body = body;
  // Object downloads may be of any length, so the reply limit is lifted for them; text replies
  // keep it.
  if (!text_reply) request.reply_limit.reset();
  // These three headers must carry exactly the values that were signed above.
  request.headers.push_back({"Host", base::SecretString(host_)});
  request.headers.push_back({"x-amz-content-sha256", base::SecretString(payload)});
  request.headers.push_back({"x-amz-date", base::SecretString(stamp)});
  request.headers.push_back({"Authorization", std::move(signature.authorization)});
  if (request.method == "PUT") request.headers.push_back({"Content-Type", "application/octet-stream"});
  // Conditions stay out of the signature: a service that ignores them still accepts the request.
  for (auto& header : extra) request.headers.push_back(std::move(header));
  return agent.send(request);
}

SyncResult<void> S3Store::delete_file(std::string_view path) const {
  if (auto refused = refused_path(path)) return std::unexpected(*refused);
  const auto reply = send("DELETE", path, {}, {}, true);
  // An object that is already gone counts as deleted, so repeating a delete succeeds.
  if (reply || reply.error().status == 404) return {};
  return std::unexpected(transport_or_status("delete", path, reply.error()));
}

SyncResult<void> S3Store::put(std::string_view path, std::span<const std::uint8_t> bytes) const {
  if (auto refused = refused_path(path)) return std::unexpected(*refused);
  const auto reply = send("PUT", path, {}, bytes, true);
  if (!reply) return std::unexpected(transport_or_status("put", path, reply.error()));
  return {};
}

SyncResult<sync_core::VersionedBytes> S3Store::get_versioned(std::string_view path) const {
  if (auto refused = refused_path(path)) return std::unexpected(*refused);
  const auto reply = send("GET", path, {}, {}, false);
  if (!reply) return std::unexpected(transport_or_status("get", path, reply.error()));
  std::optional<std::string> version;
  // A missing or empty ETag leaves the version unset, so an empty text never serves as a version.
  if (const auto etag = reply->header("etag"); etag && !etag->empty()) version = std::string(*etag);
  return sync_core::VersionedBytes{std::vector<std::uint8_t>(reply->body.begin(), reply->body.end()),
                                   std::move(version)};
}

SyncResult<std::optional<sync_core::VersionedBytes>> S3Store::get_if_changed(std::string_view path,
                                                                             const std::string& known) const {
  auto meta = head(path);
  if (!meta) return std::unexpected(std::move(meta.error()));
  // An empty optional means unchanged. Without an ETag there is nothing to compare, and the object
  // is downloaded.
  if (meta->etag && *meta->etag == known) return std::optional<sync_core::VersionedBytes>{};
  // The object may change between the two requests. Bytes and version both come from this second
  // reply, so they still belong together.
  auto got = get_versioned(path);
  if (!got) return std::unexpected(std::move(got.error()));
  return std::optional<sync_core::VersionedBytes>(std::move(*got));
}

SyncResult<sync_core::ConditionalPut> S3Store::put_if(std::string_view path, std::span<const std::uint8_t> bytes,
                                                      const std::optional<std::string>& expected) const {
  if (auto refused = refused_path(path)) return std::unexpected(*refused);
  std::vector<net::HttpHeader> condition;
  // The ETag is sent back just as it was received, quotes included. No expected version means the
  // object must not exist yet.
  if (expected)
    condition.push_back({"If-Match", base::SecretString(*expected)});
  else
    condition.push_back({"If-None-Match", base::SecretString("*")});
  const auto reply = send("PUT", path, {}, bytes, true, std::move(condition));
  if (!reply) {
    if (reply.error().status == 412 || reply.error().status == 409) return sync_core::ConditionalPut::conflict;
    return std::unexpected(transport_or_status("put", path, reply.error()));
  }
  // A conflict was already returned above, so this only tells whether the service is known to have
  // checked the condition.
  return checks_conditions_ ? sync_core::ConditionalPut::written : sync_core::ConditionalPut::unchecked;
}

SyncResult<sync_core::RemoteFileMeta> S3Store::head(std::string_view path) const {
  if (auto refused = refused_path(path)) return std::unexpected(*refused);
  const auto reply = send("HEAD", path, {}, {}, true);
  if (!reply) return std::unexpected(transport_or_status("head", path, reply.error()));
  sync_core::RemoteFileMeta meta;
  // A missing or malformed length is reported as size 0, not as an error.
  meta.size = number_or_zero<std::uint64_t>(reply->header("content-length").value_or(""));
  if (const auto etag = reply->header("etag")) meta.etag = std::string(*etag);
  return meta;
}

SyncResult<std::vector<std::uint8_t>> S3Store::get(std::string_view path) const {
  if (auto refused = refused_path(path)) return std::unexpected(*refused);
  const auto reply = send("GET", path, {}, {}, false);
  if (!reply) return std::unexpected(transport_or_status("get", path, reply.error()));
  return std::vector<std::uint8_t>(reply->body.begin(), reply->body.end());
}

ListPage read_list_page(std::string_view text) {
  ListPage page;
  for (std::size_t at = text.find("<Contents>"); at != std::string_view::npos;) {
    const std::size_t next = text.find("<Contents>", at + 10);
    // An entry runs from its opening tag, 10 characters long, to the next opening tag or the end
    // of the text, and is then cut at its closing tag. Fields of one object therefore cannot be
    // read from its neighbour.
    std::string_view part = text.substr(at + 10, next == std::string_view::npos ? text.npos : next - at - 10);
    part = part.substr(0, part.find("</Contents>"));
    // Keys that are not valid store paths are left out without an error, so foreign objects in the
    // bucket do not break a listing.
    if (const auto key = tag_text(part, "Key"); key && sync_core::is_store_path(*key))
      page.entries.push_back(RemoteFileEntry{std::string(*key),
                                             number_or_zero<std::uint64_t>(tag_text(part, "Size").value_or("")),
                                             parse_last_modified(tag_text(part, "LastModified").value_or(""))});
    at = next;
  }
  std::string truncated(tag_text(text, "IsTruncated").value_or(""));
  std::ranges::transform(truncated, truncated.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  const auto next_token = tag_text(text, "NextContinuationToken");
  // Both signs are needed: a token without "true", in any letter case, is ignored, and a truncated
  // page without a token ends the listing.
  if (truncated == "true" && next_token) page.next_token = std::string(*next_token);
  return page;
}

SyncResult<std::vector<RemoteFileEntry>> S3Store::list() const {
  std::vector<RemoteFileEntry> entries;
  std::optional<std::string> token;
  while (true) {
    std::vector<std::pair<std::string, std::string>> query;
    if (token) query.emplace_back("continuation-token", *token);
    query.emplace_back("list-type", "2");
    // The empty key addresses the bucket, which makes this GET a listing.
    const auto reply = send("GET", {}, query, {}, true);
    // A failure on a later page discards the pages already read, so callers get a full listing or
    // an error.
    if (!reply) return std::unexpected(map_http_error("list", reply.error()));
    ListPage page = read_list_page(reply->body);
    std::ranges::move(page.entries, std::back_inserter(entries));
    if (!page.next_token) break;
    token = std::move(page.next_token);
  }
  // Sorted by path over all pages, whatever order the service used.
  std::ranges::sort(entries, {}, &RemoteFileEntry::path);
  return entries;
}

}  // namespace safecore::s3
