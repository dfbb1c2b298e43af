/*
 * Keeps sync files in the OneDrive application folder through Microsoft Graph. The calls that take
 * a path first pass it through refused_graph_path, then turn it into a URL with item_url and go
 * out through send, which adds the bearer and repeats the request once after a token refresh.
 * Listing walks the folders and leaves each reply to read_children_page; large uploads leave send
 * after the session is opened and talk to the upload URL directly. The token pair is the state
 * that changes between calls, and token_mutex_ is held only to copy or replace it, not during
 * network calls.
 */
#include "safecore/onedrive/onedrive_store.hpp"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "base/json/value.hpp"
#include "safecore/net/civil_time.hpp"
#include "safecore/net/endpoints.hpp"
#include "safecore/net/percent_encode.hpp"
#include "safecore/oauth/sign_in.hpp"
#include "safecore/onedrive_oauth/onedrive_oauth.hpp"
#include "sync_core/store_path.hpp"

namespace safecore::onedrive {

namespace {

using base::json::Value;
using sync_core::RemoteFileEntry;
using sync_core::SyncError;
using sync_core::SyncResult;

// Returns the error for a path that must not reach a URL, or nothing when it may.
// encode_graph_path leaves "." and "/" as they are, so ".." has to be stopped here. The test is
// for the two characters anywhere, which means a name such as "a..b" is refused too. An empty path
// would address the application folder itself, which matters most for delete_file.
std::optional<SyncError> refused_graph_path(std::string_view path) {
  if (path.empty() || path.starts_with('/') || path.find("..") != std::string_view::npos ||
      path.find('\\') != std::string_view::npos)
    return SyncError::InvalidInput{"path must be relative POSIX without '..': " + std::string(path)};
  return std::nullopt;
}

// The view points into `object`, so the parsed value must outlive it. A member of another type
// counts as absent.
std::optional<std::string_view> graph_text(const Value& object, std::string_view key) {
  const Value* member = object.find(key);
  if (member == nullptr || !member->is_string()) return std::nullopt;
  return member->if_string()->view();
}

// A GraphItem as read: the keys this store uses, each checked for its type.
struct GraphItem {
  std::string name;
  // Stays 0 when the reply has no size.
  std::uint64_t size = 0;
  bool is_file = false;
  bool is_folder = false;
  std::optional<std::string> parent_path;
  std::optional<std::string> modified;
  std::optional<std::string> etag;
};

// Absent and null members keep their defaults, while a member of the wrong type fails the whole
// item. The error text has no prefix; head and read_children_page add their own.
std::expected<GraphItem, std::string> read_graph_item(const Value& value) {
  if (!value.is_object()) return std::unexpected("invalid type, expected struct GraphItem");
  GraphItem item;
  // False only for a member that is neither a string nor null; an absent one leaves `out` empty
  // and still succeeds.
  const auto text = [&](std::string_view key, std::optional<std::string>& out) -> bool {
    const Value* member = value.find(key);
    if (member == nullptr || member->is_null()) return true;
    if (!member->is_string()) return false;
    out = std::string(member->if_string()->view());
    return true;
  };
  std::optional<std::string> name;
  if (!text("name", name) || !text("lastModifiedDateTime", item.modified) || !text("eTag", item.etag))
    return std::unexpected("invalid type: expected a string in struct GraphItem");
  item.name = name.value_or("");
  if (const Value* size = value.find("size"); size != nullptr && !size->is_null()) {
    if (size->if_unsigned() == nullptr)
      return std::unexpected("invalid type: expected u64 for `size` in struct GraphItem");
    item.size = *size->if_unsigned();
  }
  // The presence of the "file" or "folder" member decides the kind, and its content is not looked
  // at. An item with neither is left out of a listing.
  item.is_file = value.find("file") != nullptr && !value.find("file")->is_null();
  item.is_folder = value.find("folder") != nullptr && !value.find("folder")->is_null();
  if (const Value* parent = value.find("parentReference"); parent != nullptr && !parent->is_null()) {
    if (!parent->is_object()) return std::unexpected("invalid type, expected struct GraphParentRef");
    if (const Value* path = parent->find("path"); path != nullptr && !path->is_null()) {
      if (!path->is_string()) return std::unexpected("invalid type: expected a string in struct GraphParentRef");
      item.parent_path = std::string(path->if_string()->view());
    }
  }
  return item;
}

// Picks the most readable text: the error's message, else its code, else the body as received. A
// reply of {"error":{"code":"itemNotFound"}} gives "code=itemNotFound", and a body that is not
// JSON comes back whole.
std::string graph_error_detail(std::string_view body) {
  const auto value = base::json::parse_value(body);
  if (value && value->is_object())
    if (const Value* error = value->find("error"); error != nullptr && error->is_object()) {
      if (const auto message = graph_text(*error, "message")) return std::string(*message);
      if (const auto code = graph_text(*error, "code")) return "code=" + std::string(*code);
    }
  return std::string(body);
}

// For failures that is_transport() reports; answers with an HTTP status go to map_http_error
// instead.
SyncError transport(std::string_view what, const net::HttpError& error) {
  return SyncError::Unavailable{fmt::format("onedrive {}: {}", what, error.text)};
}

}  // namespace

// Keeps "/" so that the folders stay separate segments, and encodes ":" because Graph reads a
// colon as the end of the path, as in ":/content". "notes/a b:1" becomes "notes/a%20b%3A1". "%" is
// encoded as well, so a path must pass through here only once.
std::string encode_graph_path(std::string_view path) {
  std::string out;
  for (const char c : path) {
    // char may be signed; without the cast a UTF-8 byte from 0x80 up could be formatted as a
    // negative number.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || c == '-' ||
        c == '.' || c == '/' || c == '_' || c == '~')
      out.push_back(c);
    else
      out += fmt::format("%{:02X}", byte);
  }
  return out;
}

std::int64_t parse_graph_time(std::string_view text) { return net::parse_utc_millis(text); }

// "/drive/special/approot:/notes/old" gives "notes/old": the first "root:" found is the end of
// "approot:", and what follows loses its leading slash. Without "root:" the result is empty, which
// read_children_page takes as the application folder. The result never starts with "/", so that
// caller can join a name to it with one slash.
std::string folder_of_parent_path(std::string_view parent_path) {
  const std::size_t root = parent_path.find("root:");
  std::string_view folder = root == std::string_view::npos ? std::string_view{} : parent_path.substr(root + 5);
  while (folder.starts_with('/')) folder.remove_prefix(1);
  // Reached with a match when "approot:" comes after an earlier "root:", as in
  // "/drive/root:/approot:/notes". The form with the slash is tried first; 9 and 8 are the lengths
  // of the two markers.
  if (const std::size_t at = folder.find("approot:/"); at != std::string_view::npos)
    folder = folder.substr(at + 9);
  else if (const std::size_t bare = folder.find("approot:"); bare != std::string_view::npos)
    folder = folder.substr(bare + 8);
  while (folder.starts_with('/')) folder.remove_prefix(1);
  return std::string(folder);
}

// A 401 arrives here only after send could not cure it by a refresh. Statuses other than 401, 403
// and 404, throttling included, become Unavailable: status 507 for "a.txt" with the message "full"
// reads "onedrive a.txt: 507 full".
SyncError map_http_error(std::string_view context, long status, std::string_view body) {
  if (status == 401 || status == 403) return SyncError::AuthFailed{};
  if (status == 404) return SyncError::RemoteNotFound{std::string(context)};
  return SyncError::Unavailable{fmt::format("onedrive {}: {} {}", context, status, graph_error_detail(body))};
}

// The endpoints are read once, so a later change to them does not affect this store.
OneDriveStore::OneDriveStore(base::SecretString access_token, std::optional<base::SecretString> refresh_token)
    : tokens_{std::move(access_token), std::move(refresh_token)} {
  const net::CloudEndpoints endpoints = net::cloud_endpoints();
  // Trailing slashes go because item_url appends "/me/..." and list compares page links with this
  // base plus one "/".
  graph_base_ = endpoints.graph;
  while (graph_base_.ends_with('/')) graph_base_.pop_back();
  login_base_ = endpoints.microsoft_login;
  ca_file_ = endpoints.ca_file;
}

// Copies both tokens under one lock, so a caller cannot see a new access token beside an old
// refresh token.
OneDriveTokens OneDriveStore::tokens() const {
  const lock::MutexLock lock(token_mutex_);
  return tokens_;
}

// Built afresh for each request, which is how the repeat in send picks up the renewed token.
base::SecretString OneDriveStore::bearer() const {
  base::SecretString value("Bearer ");
  const lock::MutexLock lock(token_mutex_);
  value.append(tokens_.access_token.view());
  return value;
}

// Serves both Graph requests and upload chunks, so the 60 s timeout holds for each of them. The
// token refresh does not use it, as oauth::exchange brings its own agent.
const net::HttpAgent& OneDriveStore::agent() const {
  return agent_.get([this] {
    net::AgentSettings settings;
    settings.user_agent = "Orbalen/0.1 OneDrive";
    settings.timeout = std::chrono::seconds(60);
    // One is enough because max_concurrency() allows one operation at a time.
    settings.idle_connections = 1;
    settings.ca_file = ca_file_;
    return settings;
  });
}

// Expects a path that refused_graph_path let through. The URL ends without a colon; callers that
// want the content or an upload session append ":/content" or ":/createUploadSession".
std::string OneDriveStore::item_url(std::string_view path) const {
  return graph_base_ + "/me/drive/special/approot:/" + encode_graph_path(path);
}

// `body` is not copied and may be sent twice, so the caller's bytes must stay valid until this
// returns.
net::HttpResult OneDriveStore::send(std::string method, std::string url, std::vector<net::HttpHeader> headers,
                                    std::span<const std::uint8_t> body, bool text_reply) const {
  net::HttpRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.headers = std::move(headers);
  // Must stay the last header added: the repeat below replaces headers.back().
  request.headers.push_back({"Authorization", bearer()});
  request.body = body;
  // A file's content may be larger than the limit meant for JSON replies.
  if (!text_reply) request.reply_limit.reset();
  auto reply = agent().send(request);
  // When the refresh fails, the caller gets the first 401 back. The second answer is returned
  // whatever it is, so a token that is refused again cannot cause a loop.
  if (reply || reply.error().status != 401 || !refresh_access_token()) return reply;
  request.headers.back().value = bearer();
  return agent().send(request);
}

// Returns false without a refresh token, without a client id or when the exchange fails; the
// reason is dropped, since send then reports the original 401. The refresh token is copied out
// first so that the lock is not held during the network call.
bool OneDriveStore::refresh_access_token() const {
  std::optional<base::SecretString> refresh;
  {
    const lock::MutexLock lock(token_mutex_);
    refresh = tokens_.refresh_token;
  }
  if (!refresh) return false;
  const auto client_id = onedrive_oauth::client_id();
  if (!client_id) return false;
  base::SecretString body("client_id=");
  body.append(net::percent_encode(*client_id))
      .append("&grant_type=refresh_token&refresh_token=")
      .append(net::percent_encode(refresh->view()))
      .append("&scope=")
      .append(net::percent_encode(onedrive_oauth::scope));
  // Calls oauth::exchange directly, not onedrive_oauth::exchange_code, which would end a sign-in
  // the user may have pending.
  auto tokens =
      oauth::exchange({login_base_ + "/consumers/oauth2/v2.0/token", std::move(body), "Orbalen/0.1 OneDriveOAuth"});
  if (!tokens) return false;
  OneDriveTokens renewed;
  {
    const lock::MutexLock lock(token_mutex_);
    tokens_.access_token = std::move(tokens->access_token);
    // The reply may omit the refresh token; the one in use is then kept for the next refresh.
    if (tokens->refresh_token) tokens_.refresh_token = std::move(tokens->refresh_token);
    renewed = tokens_;
  }
  // The callback gets a copy and runs after the lock is released, so it may call tokens() without
  // a deadlock. Both the pointer and the function it holds may be empty.
  if (on_tokens_refreshed && *on_tokens_refreshed) (*on_tokens_refreshed)(renewed);
  return true;
}

SyncResult<void> OneDriveStore::delete_file(std::string_view path) const {
  if (auto refused = refused_graph_path(path)) return std::unexpected(*refused);
  auto reply = send("DELETE", item_url(path));
  // A file that is already gone counts as deleted, so repeating a delete succeeds.
  if (reply || reply.error().status == 404) return {};
  if (reply.error().is_transport()) return std::unexpected(transport("delete", reply.error()));
  return std::unexpected(map_http_error(path, reply.error().status, reply.error().body));
}

SyncResult<sync_core::RemoteFileMeta> OneDriveStore::head(std::string_view path) const {
  if (auto refused = refused_graph_path(path)) return std::unexpected(*refused);
  auto reply = send("GET", item_url(path));
  if (!reply) {
    if (reply.error().is_transport()) return std::unexpected(transport("metadata", reply.error()));
    return std::unexpected(map_http_error(path, reply.error().status, reply.error().body));
  }
  const auto value = base::json::parse_value(reply->body);
  if (!value) return std::unexpected(SyncError::DataCorrupted{"onedrive metadata parse: " + value.error().to_string()});
  const auto item = read_graph_item(*value);
  if (!item) return std::unexpected(SyncError::DataCorrupted{"onedrive metadata parse: " + item.error()});
  // Without a modification time the empty text yields 0, and the etag stays empty when Graph sends
  // none.
  return sync_core::RemoteFileMeta{item->size, parse_graph_time(item->modified.value_or("")), item->etag};
}

SyncResult<std::vector<std::uint8_t>> OneDriveStore::get(std::string_view path) const {
  if (auto refused = refused_graph_path(path)) return std::unexpected(*refused);
  // The last argument lifts the reply limit for the download.
  auto reply = send("GET", item_url(path) + ":/content", {}, {}, false);
  if (!reply) {
    if (reply.error().is_transport()) return std::unexpected(transport("download", reply.error()));
    return std::unexpected(map_http_error(path, reply.error().status, reply.error().body));
  }
  return std::vector<std::uint8_t>(reply->body.begin(), reply->body.end());
}

SyncResult<void> OneDriveStore::put(std::string_view path, std::span<const std::uint8_t> bytes) const {
  if (auto refused = refused_graph_path(path)) return std::unexpected(*refused);
  // Exactly 4 MiB still goes up in one PUT; one byte more opens a session. Empty content also
  // takes the single PUT, which matters because the session's loop would send no chunk for it.
  if (bytes.size() > small_upload_limit) return upload_in_session(path, bytes);
  auto reply = send("PUT", item_url(path) + ":/content", {{"Content-Type", "application/octet-stream"}}, bytes);
  if (reply) return {};
  if (reply.error().is_transport()) return std::unexpected(transport("upload", reply.error()));
  return std::unexpected(map_http_error(path, reply.error().status, reply.error().body));
}

// Opens the session through send, with the bearer, then sends the chunks strictly in order. The
// first chunk that fails for good ends the upload with an error.
SyncResult<void> OneDriveStore::upload_in_session(std::string_view path, std::span<const std::uint8_t> bytes) const {
  // "replace" makes the session overwrite an existing file, as a plain PUT does.
  constexpr std::string_view session_body = R"({"item":{"@microsoft.graph.conflictBehavior":"replace"}})";
  auto reply = send("POST", item_url(path) + ":/createUploadSession", {{"Content-Type", "application/json"}},
                    {reinterpret_cast<const std::uint8_t*>(session_body.data()), session_body.size()});
  if (!reply) {
    if (reply.error().is_transport()) return std::unexpected(transport("createUploadSession", reply.error()));
    return std::unexpected(map_http_error(path, reply.error().status, reply.error().body));
  }
  const auto value = base::json::parse_value(reply->body);
  if (!value)
    return std::unexpected(
        SyncError::DataCorrupted{"onedrive createUploadSession parse: " + value.error().to_string()});
  if (!value->is_object())
    return std::unexpected(
        SyncError::DataCorrupted{"onedrive createUploadSession parse: invalid type, expected struct SessionResp"});
  const auto upload_url = graph_text(*value, "uploadUrl");
  if (!upload_url) return std::unexpected(SyncError::DataCorrupted{"onedrive createUploadSession: missing uploadUrl"});
  // The chunks go without our token; a session that points anywhere but
  // https is not followed.
  if (!upload_url->starts_with("https://"))
    return std::unexpected(SyncError::DataCorrupted{"onedrive createUploadSession: uploadUrl is not https"});
  const std::string url(*upload_url);
  net::HttpRequest chunk;
  chunk.method = "PUT";
  chunk.url = url;
  const std::size_t total = bytes.size();
  // 12 MiB (12582912 bytes) goes as 0-5242879, 5242880-10485759 and 10485760-12582911. `start` is
  // below `total` here, so no chunk is empty and `end - 1` cannot wrap.
  for (std::size_t start = 0; start < total;) {
    // Graph wants each chunk but the last to be a multiple of 320 KiB; 5 MiB is 16 times that.
    // Keep this when changing upload_chunk_size.
    const std::size_t end = std::min(total, start + upload_chunk_size);
    const std::string range = fmt::format("bytes {}-{}/{}", start, end - 1, total);
    chunk.headers = {{"Content-Length", base::SecretString(fmt::format("{}", end - start))},
                     {"Content-Range", base::SecretString(range)}};
    chunk.body = bytes.subspan(start, end - start);
    // The count starts again for each chunk. Sending the same range again is the whole retry;
    // earlier chunks are not repeated.
    for (int retries = 0;; ++retries) {
      auto sent = agent().send(chunk);
      if (sent) break;
      const net::HttpError& error = sent.error();
      if (error.is_transport())
        return std::unexpected(SyncError::Unavailable{fmt::format("onedrive upload chunk {}: {}", range, error.text)});
      // Only server errors are retried, at most three times, so a chunk is sent up to four times.
      // Transport failures and other statuses end the upload at once, and even a 401 becomes
      // Unavailable, since these requests do not carry our token.
      if (error.status >= 500 && error.status <= 599 && retries < 3) {
        // Doubles each time: 400, 800, then 1600 ms.
        const auto pause = std::chrono::milliseconds(400 << retries);
        if (sleep)
          sleep(pause);
        else
          std::this_thread::sleep_for(pause);
        continue;
      }
      return std::unexpected(
          SyncError::Unavailable{fmt::format("onedrive upload chunk {}: {} {}", range, error.status, error.body)});
    }
    start = end;
  }
  return {};
}

// One unreadable item fails the whole page, so a file is not silently lost from the listing
// because of a malformed entry.
SyncResult<ChildrenPage> read_children_page(std::string_view body) {
  const auto value = base::json::parse_value(body);
  if (!value) return std::unexpected(SyncError::DataCorrupted{"onedrive list parse: " + value.error().to_string()});
  // A body that is not an object is reported like one without "value".
  const Value* items = value->is_object() ? value->find("value") : nullptr;
  if (items == nullptr || !items->is_array())
    return std::unexpected(SyncError::DataCorrupted{"onedrive list parse: missing field `value`"});
  ChildrenPage page;
  for (const Value& raw : *items->if_array()) {
    auto item = read_graph_item(raw);
    if (!item) return std::unexpected(SyncError::DataCorrupted{"onedrive list parse: " + item.error()});
    const std::string parent = item->parent_path ? folder_of_parent_path(*item->parent_path) : std::string();
    // Parent "notes" and name "a.md" give "notes/a.md"; an item directly in the application folder
    // keeps its bare name.
    std::string full = parent.empty() ? item->name : parent + "/" + item->name;
    // Folders are kept whatever their name, since list has to descend into them. Files whose path
    // is_store_path rejects are skipped without an error.
    if (item->is_folder)
      page.folders.push_back(std::move(full));
    else if (item->is_file && sync_core::is_store_path(full))
      page.files.push_back(RemoteFileEntry{std::move(full), item->size, parse_graph_time(item->modified.value_or(""))});
  }
  const Value* next = value->find("@odata.nextLink");
  if (next == nullptr || next->is_null()) return page;
  if (!next->is_string())
    return std::unexpected(SyncError::DataCorrupted{"onedrive list parse: invalid type for `@odata.nextLink`"});
  page.next_link = std::string(next->if_string()->view());
  return page;
}

// Walks the tree with a stack instead of recursion, where the empty string stands for the
// application folder. Apart from the 404 cases below, an error discards what was gathered, so a
// caller does not mistake a broken listing for a complete one.
SyncResult<std::vector<RemoteFileEntry>> OneDriveStore::list() const {
  std::vector<RemoteFileEntry> entries;
  std::vector<std::string> folders{std::string()};
  while (!folders.empty()) {
    // Moved out before pop_back destroys the element; the pushes further down may also reallocate
    // the vector.
    const std::string folder = std::move(folders.back());
    folders.pop_back();
    // The application folder is addressed without a path, while a sub-folder needs its path
    // between two colons: "approot:/notes:/children".
    std::string url = folder.empty()
                          ? graph_base_ + "/me/drive/special/approot/children"
                          : graph_base_ + "/me/drive/special/approot:/" + encode_graph_path(folder) + ":/children";
    for (bool first_page = true;; first_page = false) {
      auto reply = send("GET", url);
      if (!reply) {
        const net::HttpError& error = reply.error();
        if (error.is_transport()) return std::unexpected(transport("list", error));
        // The application folder appears with the first upload; a sub-folder
        // that went away between two pages is simply gone.
        if (error.status == 404 && folder.empty() && first_page) return std::vector<RemoteFileEntry>{};
        // Files already read from that folder's earlier pages stay in the result. A 404 on a later
        // page of the application folder itself is an error.
        if (error.status == 404 && !folder.empty()) break;
        return std::unexpected(map_http_error("list", error.status, error.body));
      }
      auto page = read_children_page(reply->body);
      if (!page) return std::unexpected(std::move(page.error()));
      for (auto& file : page->files) entries.push_back(std::move(file));
      for (auto& child : page->folders) folders.push_back(std::move(child));
      if (!page->next_link) break;
      // The bearer goes only to Graph itself.
      const std::string_view link = *page->next_link;
      // The added "/" ends the host name, so a longer host that merely begins like Graph's does
      // not match.
      if (!link.starts_with(graph_base_ + "/"))
        return std::unexpected(SyncError::Unavailable{"onedrive list: next page link outside the Graph API"});
      url = std::string(link);
    }
  }
  // Makes the order independent of the walk, which visits the most recently found folder first.
  std::ranges::stable_sort(entries, {}, &RemoteFileEntry::path);
  return entries;
}

}  // namespace safecore::onedrive
