#include "safecore/webdav/webdav_store.hpp"
#include "safecore/net/lasting_refusal.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <ranges>
#include <thread>

#include <fmt/format.h>

#include "base/encoding.hpp"
#include "base/log.hpp"
#include "base/random.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "platform/net/url.hpp"
#include "safecore/l10n/desktop_texts.hpp"
#include "safecore/net/cert_fingerprint.hpp"
#include "safecore/net/percent_encode.hpp"
#include "safecore/webdav/multistatus.hpp"
#include "sync_core/store_path.hpp"

namespace safecore::webdav {

namespace {

using sync_core::RemoteFileEntry;
using sync_core::SyncError;
using sync_core::SyncResult;

constexpr std::string_view listing_body =
    "<?xml version=\"1.0\"?>\n<d:propfind xmlns:d=\"DAV:\">\n  <d:prop>\n    <d:getcontentlength/>\n"
    "    <d:getlastmodified/>\n    <d:resourcetype/>\n  </d:prop>\n</d:propfind>";
constexpr std::string_view head_body =
    "<?xml version=\"1.0\"?>\n<d:propfind xmlns:d=\"DAV:\">\n  <d:prop>\n    <d:getcontentlength/>\n"
    "    <d:getlastmodified/>\n    <d:getetag/>\n  </d:prop>\n</d:propfind>";
constexpr int max_walk_depth = 8;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string_view without_leading_slashes(std::string_view path) {
  const std::size_t first = path.find_first_not_of('/');
  return first == std::string_view::npos ? std::string_view{} : path.substr(first);
}

std::string_view without_trailing_slashes(std::string_view path) {
  const std::size_t last = path.find_last_not_of('/');
  return last == std::string_view::npos ? std::string_view{} : path.substr(0, last + 1);
}

SyncError error_of(std::string_view method, std::string_view url, const net::HttpError& error) {
  if (error.status == 401 || error.status == 403) return SyncError::AuthFailed{};
  // 503 is an overloaded or restarting server, retried like any 5xx; only 429 asks to slow down.
  if (error.status == 429) return SyncError::RateLimited{fmt::format("{} {}: HTTP {}", method, url, error.status)};
  // Insufficient Storage: the server's disk or the account's quota is full.
  if (error.status == 507)
    return SyncError(SyncError::Unavailable{fmt::format("storage_full: {} {}: HTTP 507", method, url), true})
        .with_cause(base::ErrorCause::StorageFull);
  return SyncError::Unavailable{fmt::format("{} {}: {}", method, url, error.text), net::is_lasting_refusal(error),
                                net::is_unreachable(error)};
}

int hex_digit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Each entry of a listing goes through here: the text between escapes is
// copied whole.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at)) {
    if (at + 2 < text.size() && hex_digit(text[at + 1]) >= 0 && hex_digit(text[at + 2]) >= 0) {
      out.append(text.substr(copied, at - copied));
      out.push_back(static_cast<char>(hex_digit(text[at + 1]) * 16 + hex_digit(text[at + 2])));
      copied = at += 3;
    } else {
      ++at;
    }
  }
  out.append(text.substr(copied));
  return base::lossy_utf8(out);
}

// The path of an http(s) URL; the text itself when it is already a path.
std::optional<std::string> path_of(std::string_view text) {
  if (text.find("://") == std::string_view::npos) return std::string(text);
  const auto url = platform::net::Url::parse(text);
  if (!url) return std::nullopt;
  return url->path();
}

base::SecretString basic_authorization(std::string_view username, const base::SecretString& password) {
  if (username.empty() || password.empty()) return {};
  base::SecretString pair(username);
  pair.append(":").append(password.view());
  base::SecretString value("Basic ");
  base::append_base64(value, pair.as_bytes(), base::Base64Form::standard_padded);
  return value;
}

// Store paths go into the URL with every byte but unreserved ones and "/"
// encoded, so a name can never add a query, a fragment or a "..".
std::string encoded_path(std::string_view path) {
  std::string out;
  for (const auto& segment : std::views::split(path, '/')) {
    if (!out.empty() || path.starts_with('/')) out.push_back('/');
    out += net::percent_encode(std::string_view(segment.begin(), segment.end()));
  }
  return out;
}

// A server that wrote more after a complete reply (rclone ends listings
// with an error's text once a walk failed) is named in the log, by the
// size of what was left unread.
void note_trailing(const std::string& url, std::uint64_t bytes) {
  if (bytes == 0) return;
  base::log_line(
      fmt::format("[Orbalen] webdav: propfind {}: {} bytes after the end of the reply were left unread", url, bytes));
}

std::expected<std::vector<DavResponse>, std::string> read_multistatus(const std::string& url, std::string_view body) {
  std::uint64_t trailing = 0;
  auto responses = parse_multistatus(body, &trailing);
  if (responses) note_trailing(url, trailing);
  return responses;
}

}  // namespace

std::vector<std::string> parent_collections(std::string_view path) {
  path = without_leading_slashes(path);
  std::vector<std::string> parents;
  for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1))
    parents.emplace_back(std::string(path.substr(0, slash)) + "/");
  return parents;
}

bool should_descend(std::string_view folder) {
  folder = without_trailing_slashes(folder);
  if (folder.find('/') != std::string_view::npos) return true;
  return folder == "invites" || folder == "identities" || base::parse_uuid(folder).has_value();
}

SyncResult<std::unique_ptr<WebDavStore>> WebDavStore::create(WebDavSettings settings) {
  if (net::url_has_credentials(settings.url))
    return std::unexpected(
        SyncError::InvalidInput{"webdav: the folder address must not carry a user name or password"});
  if (!net::is_secure_or_loopback_url(settings.url))
    return std::unexpected(
        SyncError(SyncError::InvalidInput{"webdav: the folder address must use https (http only to this machine)"})
            .with_cause(base::ErrorCause::NeedsHttps));
  auto pin = net::parse_cert_fingerprint(settings.cert_sha256);
  if (!pin) return std::unexpected(SyncError::InvalidInput{"webdav: " + pin.error()});
  std::string base_url = std::string(without_trailing_slashes(settings.url)) + "/";
  return std::make_unique<WebDavStore>(Private{}, std::move(base_url),
                                       basic_authorization(settings.username, settings.password), *pin,
                                       std::move(settings.ca_file));
}

WebDavStore::WebDavStore(Private, std::string base_url, base::SecretString authorization,
                         std::optional<net::CertPin> pin, std::optional<std::string> ca_file)
    : base_url_(std::move(base_url)),
      authorization_(std::move(authorization)),
      cert_pin_(pin),
      ca_file_(std::move(ca_file)) {}

net::HttpResult WebDavStore::request(std::string method, const std::string& url, std::span<const std::uint8_t> body,
                                     std::optional<std::string_view> depth, bool text_reply,
                                     std::vector<net::HttpHeader> extra,
                                     std::function<bool(std::string_view)> body_reader) const {
  const net::HttpAgent& agent = agent_.get([this] {
    net::AgentSettings settings;
    settings.user_agent = "Orbalen/0.1 WebDAV";
    settings.timeout = std::chrono::seconds(30);
    settings.idle_connections = 6;
    settings.cert_pin = cert_pin_;
    settings.ca_file = ca_file_;
    return settings;
  });
  net::HttpRequest request;
  request.method = std::move(method);
  request.url = url;
  request.body = body;
  if (!text_reply) request.reply_limit.reset();
  if (!authorization_.empty()) request.headers.push_back({"Authorization", authorization_});
  if (depth) {
    request.headers.push_back({"Depth", base::SecretString(*depth)});
    request.headers.push_back({"Content-Type", "application/xml; charset=utf-8"});
  } else if (request.method == "PUT") {
    request.headers.push_back({"Content-Type", "application/octet-stream"});
  }
  for (auto& header : extra) request.headers.push_back(std::move(header));
  request.body_reader = std::move(body_reader);
  return agent.send(request);
}

std::string WebDavStore::url_for(std::string_view path) const {
  return base_url_ + encoded_path(without_leading_slashes(path));
}

SyncResult<bool> WebDavStore::exists() const {
  const auto reply = request("PROPFIND", base_url_, bytes_of(listing_body), "0");
  if (reply) return true;
  if (reply.error().status == 404) return false;
  return std::unexpected(error_of("propfind", base_url_, reply.error()));
}

SyncResult<void> WebDavStore::ensure_collection() const {
  if (root_ready_.load()) return {};
  auto found = exists();
  if (!found) return std::unexpected(found.error());
  if (!*found) {
    // Origin and path: the path begins at the first "/" after "://".
    const std::size_t scheme_end = base_url_.find("://");
    const std::size_t path_start = base_url_.find('/', scheme_end == std::string::npos ? 0 : scheme_end + 3);
    const std::string origin = base_url_.substr(0, path_start);
    const std::string_view path = std::string_view(base_url_).substr(path_start);
    std::string prefix;
    for (std::size_t at = 0; at < path.size();) {
      const std::size_t end = std::min(path.find('/', at), path.size());
      if (end > at) {
        prefix.append("/").append(path.substr(at, end - at));
        (void)request("MKCOL", origin + prefix + "/");  // the check below decides
      }
      at = end + 1;
    }
    found = exists();
    if (!found) return std::unexpected(found.error());
    if (!*found)
      return std::unexpected(SyncError::RemoteFolderMissing{l10n::desktop_texts().webdav_folder_missing(base_url_)});
  }
  root_ready_.store(true);
  return {};
}

bool WebDavStore::knows(const std::string& folder) const {
  const lock::MutexLock lock(known_mutex_);
  return known_collections_.contains(folder);
}

void WebDavStore::remember(const std::string& folder) const {
  const lock::MutexLock lock(known_mutex_);
  known_collections_.insert(folder);
}

SyncResult<void> WebDavStore::make_parents(std::string_view path) const {
  if (auto ready = ensure_collection(); !ready) return ready;
  for (const auto& parent : parent_collections(path)) {
    if (knows(parent)) continue;
    const auto made = request("MKCOL", url_for(parent));
    if (made || made.error().status == 405) remember(parent);
  }
  return {};
}

SyncResult<void> WebDavStore::put(std::string_view path, std::span<const std::uint8_t> bytes) const {
  if (auto made = make_parents(path); !made) return made;
  const std::string url = url_for(path);
  const auto reply = request("PUT", url, bytes);
  if (!reply) return std::unexpected(error_of("put", url, reply.error()));
  for (const auto& parent : parent_collections(path)) remember(parent);
  return {};
}

namespace {

// A strong ETag as the server sent it; a weak one ("W/...") cannot be
// matched by If-Match, so it is no token.
std::optional<std::string> strong_etag(const net::HttpReply& reply) {
  const auto etag = reply.header("etag");
  if (!etag || etag->empty() || etag->starts_with("W/")) return std::nullopt;
  return std::string(*etag);
}

}  // namespace

namespace {

// Unix seconds of an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT"); none when unreadable.
std::optional<std::int64_t> reply_date_seconds(const net::HttpReply& reply, std::string_view name) {
  const auto text = reply.header(name);
  if (!text) return std::nullopt;
  const std::string owned(*text);
  const time_t parsed = curl_getdate(owned.c_str(), nullptr);
  if (parsed < 0) return std::nullopt;
  return static_cast<std::int64_t>(parsed);
}

// Many servers make the ETag from the modification time in seconds and the
// size, so two writes of one size in the same second share it. A token read
// at least two seconds (by the server's own clock) after the last write can
// only change with the next write.
bool etag_identifies(const net::HttpReply& reply) {
  const auto modified = reply_date_seconds(reply, "last-modified");
  const auto now = reply_date_seconds(reply, "date");
  return modified && now && *now - *modified >= 2;
}

sync_core::VersionedBytes versioned_of(const net::HttpReply& reply) {
  return sync_core::VersionedBytes{std::vector<std::uint8_t>(reply.body.begin(), reply.body.end()), strong_etag(reply),
                                   etag_identifies(reply)};
}

}  // namespace

SyncResult<sync_core::VersionedBytes> WebDavStore::get_versioned(std::string_view path) const {
  const std::string url = url_for(path);
  const auto reply = request("GET", url, {}, std::nullopt, false);
  if (!reply) {
    if (reply.error().status == 404) return std::unexpected(SyncError::RemoteNotFound{std::string(path)});
    return std::unexpected(error_of("get", url, reply.error()));
  }
  return versioned_of(*reply);
}

SyncResult<std::optional<sync_core::VersionedBytes>> WebDavStore::get_if_changed(std::string_view path,
                                                                                 const std::string& known) const {
  const std::string url = url_for(path);
  std::vector<net::HttpHeader> condition;
  condition.push_back({"If-None-Match", base::SecretString(known)});
  const auto reply = request("GET", url, {}, std::nullopt, false, std::move(condition));
  if (!reply) {
    if (reply.error().status == 404) return std::unexpected(SyncError::RemoteNotFound{std::string(path)});
    return std::unexpected(error_of("get", url, reply.error()));
  }
  if (reply->status == 304) return std::optional<sync_core::VersionedBytes>{};
  auto got = versioned_of(*reply);
  // A server that ignores the condition still names the version it sent.
  if (got.version && got.version_identifies && *got.version == known) return std::optional<sync_core::VersionedBytes>{};
  return std::optional<sync_core::VersionedBytes>(std::move(got));
}

SyncResult<sync_core::ConditionalPut> WebDavStore::put_if(std::string_view path, std::span<const std::uint8_t> bytes,
                                                          const std::optional<std::string>& expected) const {
  if (auto made = make_parents(path); !made) return std::unexpected(made.error());
  const std::string url = url_for(path);
  std::vector<net::HttpHeader> condition;
  if (expected)
    condition.push_back({"If-Match", base::SecretString(*expected)});
  else
    condition.push_back({"If-None-Match", base::SecretString("*")});
  const auto reply = request("PUT", url, bytes, std::nullopt, true, std::move(condition));
  if (!reply) {
    if (reply.error().status == 412) return sync_core::ConditionalPut::conflict;
    return std::unexpected(error_of("put", url, reply.error()));
  }
  for (const auto& parent : parent_collections(path)) remember(parent);
  return sync_core::ConditionalPut::unchecked;
}

namespace {

std::string lock_collection(std::string_view path) { return std::string(without_leading_slashes(path)) + ".lock/"; }
// Written beside a lock collection found held, to read the server's disk clock.
std::string lock_clock_file(std::string_view path) {
  return std::string(without_leading_slashes(path)) + ".lock-clock";
}
constexpr std::string_view marker_prefix = "held-";
constexpr std::string_view lock_owner_prefix = "orbalen sync ";
constexpr std::string_view lock_discovery_body =
    "<?xml version=\"1.0\"?>\n<d:propfind xmlns:d=\"DAV:\">\n  <d:prop>\n    <d:lockdiscovery/>\n  </d:prop>\n"
    "</d:propfind>";

// 16 random bytes in hexadecimal: what names one hold of a lock.
std::optional<std::string> random_marker() {
  std::array<std::uint8_t, 16> bytes{};
  if (!base::fill_random(bytes)) return std::nullopt;
  return base::hex_encode(bytes);
}

SyncError no_random_source(std::string_view url) {
  return SyncError::Unavailable{fmt::format("lock {}: no random source for the lock's name", url)};
}

}  // namespace

SyncResult<std::optional<std::string>> WebDavStore::acquire_lock(std::string_view path) const {
  if (auto made = make_parents(path); !made) return std::unexpected(made.error());
  const auto deadline = std::chrono::steady_clock::now() + lock_wait;
  auto next_judgement = std::chrono::steady_clock::now();
  for (int attempt = 0;; ++attempt) {
    // Whether a held collection is abandoned costs two requests: asked at
    // the first meeting and every few seconds after.
    const bool judge_age = std::chrono::steady_clock::now() >= next_judgement;
    if (judge_age) next_judgement = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto held = lock_mode_.load() == LockMode::collection ? try_collection_lock(path, judge_age)
                                                          : try_write_lock(path, judge_age);
    if (!held) return std::unexpected(held.error());
    if (*held) return held;
    // Lasting for this round: asking again at once would only wait as long again.
    if (std::chrono::steady_clock::now() >= deadline)
      return std::unexpected(SyncError::Unavailable{"webdav: another device is publishing to this folder", true});
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50 + 50 * attempt, 500)));
  }
}

// A WebDAV write lock (class 2) on "<path>.lock", which the server itself
// expires; a server without LOCK switches the store to collection locks.
// The owner names this one attempt, so that a lock the server took while
// its answer failed can be found and released.
SyncResult<std::optional<std::string>> WebDavStore::try_write_lock(std::string_view path, bool judge_age) const {
  const std::string url = url_for(std::string(without_leading_slashes(path)) + ".lock");
  const auto marker = random_marker();
  if (!marker) return std::unexpected(no_random_source(url));
  const std::string owner = std::string(lock_owner_prefix) + *marker;
  const std::string lock_body = fmt::format(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<d:lockinfo xmlns:d=\"DAV:\"><d:lockscope><d:exclusive/>"
      "</d:lockscope><d:locktype><d:write/></d:locktype><d:owner>{}</d:owner></d:lockinfo>",
      owner);
  std::vector<net::HttpHeader> timeout;
  timeout.push_back({"Timeout", base::SecretString(fmt::format("Second-{}", stale_lock_age.count()))});
  const auto locked = request("LOCK", url, bytes_of(lock_body), "0", true, std::move(timeout));
  if (locked) {
    const auto token = locked->header("lock-token");
    if (token && !token->empty()) return std::optional<std::string>("L" + url + "\n" + std::string(*token));
    release_locks_owned_by(url, owner);
    return std::unexpected(SyncError::Unavailable{"lock " + url + ": the server gave no lock token"});
  }
  const long status = locked.error().status;
  if (status == 423) return std::optional<std::string>{};
  if (status == 405 || status == 501 || status == 400) {
    lock_mode_.store(LockMode::collection);
    return try_collection_lock(path, judge_age);
  }
  // Apache records a lock before it makes the empty file that carries it:
  // on a full disk the LOCK fails with 500 and the lock stays for its whole
  // timeout, shutting every device out. What this attempt may hold goes.
  if (status >= 500 || locked.error().is_transport()) release_locks_owned_by(url, owner);
  if (status >= 500)
    return std::unexpected(SyncError::Unavailable{
        fmt::format("lock {}: the server failed the publish lock ({}); a lock it kept for it was let go", url,
                    locked.error().text)});
  return std::unexpected(error_of("lock", url, locked.error()));
}

// Releases every lock on `url` that the server lists with this owner.
void WebDavStore::release_locks_owned_by(const std::string& url, std::string_view owner) const {
  const auto found = request("PROPFIND", url, bytes_of(lock_discovery_body), "0");
  if (!found) return;
  const auto responses = read_multistatus(url, found->body);
  if (!responses) return;
  for (const DavResponse& response : *responses)
    for (const DavResponse::ActiveLock& lock : response.locks) {
      if (lock.owner.find(owner) == std::string::npos) continue;
      std::vector<net::HttpHeader> lock_token;
      lock_token.push_back({"Lock-Token", base::SecretString("<" + lock.token + ">")});
      (void)request("UNLOCK", url, {}, std::nullopt, true, std::move(lock_token));
    }
}

// A collection "<path>.lock/" made with MKCOL, which a server refuses (405)
// while it exists, with an empty file inside it whose random name is the
// hold's token; broken when abandoned (a device that died holding it).
// The MKCOL that made it is what gives the hold: a marker whose PUT failed
// (its answer lost, the server briefly failing) leaves a hold that is
// still this one's, released as long as no other device's marker is in it,
// so that the collection never stays behind for the others to wait out.
SyncResult<std::optional<std::string>> WebDavStore::try_collection_lock(std::string_view path, bool judge_age) const {
  const std::string url = url_for(lock_collection(path));
  const auto marker = random_marker();
  if (!marker) return std::unexpected(no_random_source(url));
  const auto made = request("MKCOL", url);
  if (made) {
    const std::string marker_name = std::string(marker_prefix) + *marker;
    const auto marked = request("PUT", url + marker_name, {}, std::nullopt);
    return std::optional<std::string>((marked ? "M" : "U") + url + "\n" + marker_name);
  }
  const long status = made.error().status;
  if (status != 405 && status != 409 && status != 423) return std::unexpected(error_of("lock", url, made.error()));
  if (judge_age) break_if_abandoned(path, url);
  return std::optional<std::string>{};
}

// The server's disk dates the held collection and a file written beside it
// now alike, so their difference is the collection's age whatever clock the
// server's replies carry.
void WebDavStore::break_if_abandoned(std::string_view path, const std::string& lock_url) const {
  const auto held_since = modified_at(lock_url);
  if (!held_since) return;
  const std::string clock_url = url_for(lock_clock_file(path));
  if (!request("PUT", clock_url, {}, std::nullopt)) return;
  const auto now = modified_at(clock_url);
  if (now && *now - *held_since > std::chrono::milliseconds(stale_lock_age).count()) (void)request("DELETE", lock_url);
}

// A file's or folder's modification time as the server lists it (Unix ms).
std::optional<std::int64_t> WebDavStore::modified_at(const std::string& url) const {
  const auto reply = request("PROPFIND", url, bytes_of(listing_body), "0");
  if (!reply) return std::nullopt;
  const auto responses = read_multistatus(url, reply->body);
  if (!responses || responses->empty() || responses->front().modified_at <= 0) return std::nullopt;
  return responses->front().modified_at;
}

// A collection this device made whose marker may be missing: it is still
// ours unless another device's marker is in it (it was broken as abandoned
// and made again).
SyncResult<void> WebDavStore::release_unmarked(const std::string& url, const std::string& marker_name) const {
  const auto found = request("PROPFIND", url, bytes_of(listing_body), "1");
  if (!found) {
    if (found.error().status == 404) return {};
    return std::unexpected(error_of("unlock", url, found.error()));
  }
  const auto responses = read_multistatus(url, found->body);
  if (!responses) return std::unexpected(SyncError::DataCorrupted{"propfind body: " + responses.error()});
  for (const DavResponse& response : *responses) {
    const std::string href = percent_decode(without_trailing_slashes(response.href));
    const std::string_view name = std::string_view(href).substr(href.rfind('/') + 1);
    if (name.starts_with(marker_prefix) && name != marker_name) return {};
  }
  const auto deleted = request("DELETE", url);
  if (deleted || deleted.error().status == 404) return {};
  return std::unexpected(error_of("unlock", url, deleted.error()));
}

// Tried again after a failure (its answer lost, the server briefly gone), so
// a lock the server no longer holds counts as released.
SyncResult<void> WebDavStore::release_lock(std::string_view, const std::string& token) const {
  const std::size_t newline = token.find('\n');
  if (newline == std::string::npos || newline < 2) return {};
  const std::string url = token.substr(1, newline - 1);
  const std::string rest = token.substr(newline + 1);
  if (token.starts_with('U')) return release_unmarked(url, rest);
  if (token.starts_with('M')) {
    // Only the collection that still holds this hold's marker is ours: one
    // without it was broken as abandoned and made again by another device.
    if (!rest.starts_with(marker_prefix)) return {};
    const auto marked = request("PROPFIND", url + rest, bytes_of(listing_body), "0");
    if (!marked) {
      if (marked.error().status == 404) return {};
      return std::unexpected(error_of("unlock", url, marked.error()));
    }
    const auto deleted = request("DELETE", url);
    if (deleted || deleted.error().status == 404) return {};
    return std::unexpected(error_of("unlock", url, deleted.error()));
  }
  if (!token.starts_with('L')) return {};
  std::vector<net::HttpHeader> lock_token;
  lock_token.push_back({"Lock-Token", base::SecretString(rest)});
  const auto unlocked = request("UNLOCK", url, {}, std::nullopt, true, std::move(lock_token));
  if (unlocked) return {};
  // No such lock any more: expired, or released by a try whose answer was
  // lost (Apache answers 400).
  const long status = unlocked.error().status;
  if (status == 400 || status == 404 || status == 409 || status == 412) return {};
  return std::unexpected(error_of("unlock", url, unlocked.error()));
}

SyncResult<std::vector<std::uint8_t>> WebDavStore::get(std::string_view path) const {
  const std::string url = url_for(path);
  const auto reply = request("GET", url, {}, std::nullopt, false);
  if (!reply) {
    if (reply.error().status == 404) return std::unexpected(SyncError::RemoteNotFound{std::string(path)});
    return std::unexpected(error_of("get", url, reply.error()));
  }
  return std::vector<std::uint8_t>(reply->body.begin(), reply->body.end());
}

SyncResult<void> WebDavStore::delete_file(std::string_view path) const {
  const std::string url = url_for(path);
  const auto reply = request("DELETE", url);
  if (reply || reply.error().status == 404) return {};
  return std::unexpected(error_of("delete", url, reply.error()));
}

SyncResult<sync_core::RemoteFileMeta> WebDavStore::head(std::string_view path) const {
  const std::string url = url_for(path);
  const auto reply = request("PROPFIND", url, bytes_of(head_body), "0");
  if (!reply) {
    if (reply.error().status == 404) return std::unexpected(SyncError::RemoteNotFound{std::string(path)});
    return std::unexpected(error_of("propfind", url, reply.error()));
  }
  const auto responses = read_multistatus(url, reply->body);
  if (!responses) return std::unexpected(SyncError::DataCorrupted{"propfind body: " + responses.error()});
  if (responses->empty()) return sync_core::RemoteFileMeta{};
  const DavResponse& first = responses->front();
  return sync_core::RemoteFileMeta{first.size, first.modified_at, first.etag};
}

std::string WebDavStore::relative_path(std::string_view href) const {
  const auto base_path = path_of(base_url_);
  if (!base_path) return std::string(without_leading_slashes(href));
  return relative_to(percent_decode(*base_path), href);
}

// `base`: the folder's path, percent-decoded.
std::string WebDavStore::relative_to(const std::string& base, std::string_view href) {
  const auto href_path = path_of(href);
  if (!href_path) return std::string(without_leading_slashes(href));
  const std::string decoded = percent_decode(*href_path);
  std::string relative;
  if (without_trailing_slashes(base) == without_trailing_slashes(decoded))
    relative.clear();
  else if (decoded.starts_with(base))
    relative = decoded.substr(base.size());
  else
    relative = decoded;
  return std::string(without_leading_slashes(relative));
}

SyncResult<FolderListing> WebDavStore::propfind_listing(const std::string& url, std::string_view depth,
                                                        long* failed_status) const {
  FolderListing listing;
  std::size_t entries = 0;
  bool too_many = false;
  const auto base_path = path_of(base_url_);
  const std::string decoded_base = base_path ? percent_decode(*base_path) : std::string();
  MultistatusReader reader([&](DavResponse&& response) {
    if (++entries > max_listing_entries) {
      too_many = true;
      return false;
    }
    std::string path = base_path ? relative_to(decoded_base, response.href) : relative_path(response.href);
    if (path.empty()) return true;  // the folder itself
    if (response.collection) {
      if (!path.ends_with('/')) path.push_back('/');
      listing.folders.push_back(std::move(path));
    } else if (sync_core::is_store_path(path)) {
      listing.files.push_back(RemoteFileEntry{std::move(path), response.size, response.modified_at});
    }
    return true;
  });
  bool unreadable = false;
  const auto reply = request("PROPFIND", url, bytes_of(listing_body), depth, true, {}, [&](std::string_view piece) {
    unreadable = !reader.feed(piece);
    return !unreadable;
  });
  if (too_many)
    return std::unexpected(SyncError::Unavailable{
        fmt::format("propfind {}: the listing names more than {} entries", url, max_listing_entries)});
  if (!reply && !unreadable) {
    if (failed_status != nullptr) *failed_status = reply.error().status;
    return std::unexpected(error_of("propfind", url, reply.error()));
  }
  if (auto read = reader.finish(); !read)
    return std::unexpected(SyncError::DataCorrupted{"propfind body: " + read.error()});
  note_trailing(url, reader.trailing_bytes());
  return listing;
}

SyncResult<std::vector<RemoteFileEntry>> WebDavStore::walk_folders(
    std::vector<std::pair<std::string, int>> stack) const {
  std::set<std::string> visited;
  std::vector<RemoteFileEntry> files;
  while (!stack.empty()) {
    auto [url, depth] = std::move(stack.back());
    stack.pop_back();
    if (depth > max_walk_depth || !visited.insert(url).second) continue;
    long failed_status = 0;
    auto listing = propfind_listing(url, "1", &failed_status);
    // A folder gone since its parent was listed (a released publish lock) holds nothing.
    if (!listing && failed_status == 404) continue;
    if (!listing) return std::unexpected(listing.error());
    std::ranges::move(listing->files, std::back_inserter(files));
    for (const std::string& folder : listing->folders) {
      if (!should_descend(folder)) continue;
      std::string child = url_for(folder);
      if (without_trailing_slashes(child) == without_trailing_slashes(url)) continue;
      stack.emplace_back(std::move(child), depth + 1);
    }
  }
  return files;
}

SyncResult<std::vector<RemoteFileEntry>> WebDavStore::list_under(std::string_view prefix) const {
  prefix = without_leading_slashes(prefix);
  const std::size_t slash = prefix.rfind('/');
  if (slash == std::string_view::npos) return list();
  const std::string_view folder = prefix.substr(0, slash + 1);
  auto files = walk_folders({{url_for(folder), static_cast<int>(std::ranges::count(folder, '/'))}});
  if (files) std::erase_if(*files, [&](const RemoteFileEntry& e) { return !e.path.starts_with(prefix); });
  return files;
}

SyncResult<std::vector<RemoteFileEntry>> WebDavStore::list() const {
  long failed_status = 0;
  auto deep = propfind_listing(base_url_, "infinity", &failed_status);
  // The folder is made by the first write: before that the store is empty.
  if (!deep && failed_status == 404) return std::vector<RemoteFileEntry>{};
  if (!deep) {
    // Servers that refuse infinite depth answer 403, 400 or 501: walk instead.
    // A 403 here is no proof of a wrong password; the walk's own answer decides.
    if (failed_status == 401 || failed_status == 429 || failed_status == 503) return std::unexpected(deep.error());
    return walk_folders({{base_url_, 0}});
  }
  // Folders whose contents the deep listing did not cover (a server capping its depth).
  std::vector<std::pair<std::string, int>> uncovered;
  for (const std::string& folder : deep->folders) {
    if (!should_descend(folder)) continue;
    const bool covered =
        std::ranges::any_of(deep->files, [&](const RemoteFileEntry& file) { return file.path.starts_with(folder); }) ||
        std::ranges::any_of(deep->folders, [&](const std::string& other) {
          return other.size() > folder.size() && other.starts_with(folder);
        });
    if (!covered) uncovered.emplace_back(url_for(folder), static_cast<int>(std::ranges::count(folder, '/')));
  }
  std::vector<RemoteFileEntry> files = std::move(deep->files);
  if (!uncovered.empty()) {
    auto walked = walk_folders(std::move(uncovered));
    if (!walked) return std::unexpected(walked.error());
    std::ranges::move(*walked, std::back_inserter(files));
  }
  return files;
}

}  // namespace safecore::webdav
