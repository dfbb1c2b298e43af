/*
 * Moves a vault's files to and from Dropbox over HTTP and turns its replies into SyncError kinds.
 * list, get, put, delete_file and head each run their *_once method through with_refresh, which
 * answers AuthFailed with a new token and one more attempt. Listing, deletion and metadata go
 * through rpc to the API host as JSON bodies, while file contents go straight through post to the
 * content host with their arguments in a header. post reads the token anew for each request, so a
 * second attempt carries the refreshed one. Concurrent calls share that token under token_mutex_.
 */
#include "safecore/dropbox/dropbox_store.hpp"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "safecore/net/civil_time.hpp"
#include "safecore/net/endpoints.hpp"
#include "safecore/net/percent_encode.hpp"
#include "safecore/oauth/sign_in.hpp"
#include "sync_core/store_path.hpp"

namespace safecore::dropbox {

namespace {

using base::json::Value;
using sync_core::RemoteFileEntry;
using sync_core::SyncError;
using sync_core::SyncResult;

constexpr std::string_view list_endpoint = "/2/files/list_folder";
constexpr std::string_view continue_endpoint = "/2/files/list_folder/continue";
constexpr std::string_view delete_endpoint = "/2/files/delete_v2";
constexpr std::string_view metadata_endpoint = "/2/files/get_metadata";

// Handles replies that carry a status. 401 and 403 become AuthFailed, the kind with_refresh reacts
// to; codes such as 429 or 500 become Unavailable with the status and Dropbox's summary. A 409 is
// Unavailable here too, so get_once, and rpc when given `missing`, look for the not_found tag
// before calling this.
SyncError map_dropbox_status(std::string_view context, long status, std::string_view body) {
  if (status == 401 || status == 403) return SyncError::AuthFailed{};
  if (status == 404) return SyncError::RemoteNotFound{std::string(context)};
  return SyncError::Unavailable{fmt::format("dropbox {}: {} {}", context, status, error_summary(body))};
}

// A key given twice keeps its last value.
Value object_of(std::initializer_list<std::pair<std::string_view, Value>> entries) {
  base::json::Object object;
  for (const auto& [key, value] : entries) object.insert_or_assign(key, value);
  return Value(std::move(object));
}

// This is a view, so the SecretString must outlive the request that sends it, as the named body in
// rpc does.
std::span<const std::uint8_t> bytes_of(const base::SecretString& text) { return text.as_bytes(); }

// The view points into `object` and must not be used after that value is gone. A missing member
// and one of another kind both give nullopt.
std::optional<std::string_view> text_member(const Value& object, std::string_view key) {
  const Value* member = object.find(key);
  if (member == nullptr || !member->is_string()) return std::nullopt;
  return member->if_string()->view();
}

// Dropbox names a cause in the error's tags ({"error":{".tag":"path","path":{".tag":"not_found"}}});
// its "error_summary" is for people and may be reworded.
bool names_not_found(std::string_view body) {
  const auto value = base::json::parse_value(body);
  const Value* tagged = value && value->is_object() ? value->find("error") : nullptr;
  if (tagged == nullptr || !tagged->is_object()) return false;
  const auto outer = text_member(*tagged, ".tag");
  // The outer tag names the member that holds the cause, so both "path" from a download and
  // "path_lookup" from a delete are followed.
  const Value* inner = outer ? tagged->find(*outer) : nullptr;
  return inner != nullptr && inner->is_object() && text_member(*inner, ".tag") == "not_found";
}

// A member that must be absent, null or of the wanted kind; otherwise the reply is unreadable.
std::optional<std::string> optional_text(const Value& object, std::string_view key, bool& malformed) {
  const Value* member = object.find(key);
  if (member == nullptr || member->is_null()) return std::nullopt;
  if (!member->is_string()) {
    // The flag is set but not cleared here, so one flag can collect the outcome of several calls.
    malformed = true;
    return std::nullopt;
  }
  return std::string(member->if_string()->view());
}

std::uint64_t size_member(const Value& object, bool& malformed) {
  const Value* member = object.find("size");
  // A missing size counts as 0, but one that is present and not an unsigned number, such as "12"
  // in quotes, makes the reply malformed.
  if (member == nullptr) return 0;
  if (const auto* size = member->if_unsigned()) return *size;
  malformed = true;
  return 0;
}

void append_utf16_escape(std::string& out, std::uint32_t unit) { out += fmt::format("\\u{:04x}", unit); }

}  // namespace

// " Vaults/ " gives "/Vaults"; "/" and blank text give "". The top folder has to be the empty
// string because list_folder takes "" for it and refuses "/", and because remote_path and
// read_list_page test for an empty root.
std::string normalize_root(std::optional<std::string_view> app_folder) {
  if (!app_folder) return {};
  std::string_view folder = base::trim_white_space(*app_folder);
  while (folder.ends_with('/')) folder.remove_suffix(1);
  if (folder.empty()) return {};
  if (folder.starts_with('/')) return std::string(folder);
  return "/" + std::string(folder);
}

// The result travels in an HTTP header, where characters outside ASCII are not reliably carried,
// while file names may well contain them.
std::string api_arg_header(const Value& request) {
  const base::SecretString json = base::json::write_value(request);
  const std::string_view text = json.view();
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out.push_back(text[i++]);
      continue;
    }
    // The minimum of 1 keeps the loop moving should the sequence length come back as 0.
    const std::size_t length = std::max<std::size_t>(1, base::utf8_sequence_length(text.substr(i)));
    std::uint32_t code = byte & (length == 2 ? 0x1f : length == 3 ? 0x0f : 0x07);
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
    if (code >= 0x10000) {
      code -= 0x10000;
      append_utf16_escape(out, 0xd800 + (code >> 10));
      append_utf16_escape(out, 0xdc00 + (code & 0x3ff));
    } else {
      append_utf16_escape(out, code);
    }
    i += length;
  }
  return out;
}

std::string error_summary(std::string_view body) {
  const auto value = base::json::parse_value(body);
  if (value && value->is_object())
    if (const auto summary = text_member(*value, "error_summary")) return std::string(*summary);
  return std::string(body);
}

DropboxStore::DropboxStore(base::SecretString token, std::optional<std::string> app_folder)
    : root_(normalize_root(app_folder ? std::optional<std::string_view>(*app_folder) : std::nullopt)),
      token_(std::move(token)) {
  // The endpoints are read once, so a later change to them does not reach a store that already
  // exists.
  const net::CloudEndpoints endpoints = net::cloud_endpoints();
  api_base_ = endpoints.dropbox_api;
  content_base_ = endpoints.dropbox_content;
  ca_file_ = endpoints.ca_file;
}

// Returns a copy made under the lock, so the caller keeps a whole token while another thread
// replaces the stored one.
base::SecretString DropboxStore::current_token() const {
  const lock::MutexLock lock(token_mutex_);
  return token_;
}

base::SecretString DropboxStore::bearer() const {
  base::SecretString value("Bearer ");
  value.append(current_token().view());
  return value;
}

const net::HttpAgent& DropboxStore::agent() const {
  return agent_.get([this] {
    net::AgentSettings settings;
    settings.user_agent = "Orbalen/0.1 Dropbox";
    settings.timeout = std::chrono::seconds(60);
    // Equal to max_concurrency(), so that many parallel transfers can each keep a connection open
    // for reuse.
    settings.idle_connections = 16;
    settings.ca_file = ca_file_;
    return settings;
  });
}

SyncResult<std::string> DropboxStore::remote_path(std::string_view path) const {
  // The search for ".." looks at the text, not at path components, so "a..b" is refused as well.
  // An empty path passes and gives the root with a slash.
  if ((!path.empty() && path.starts_with('/')) || path.find("..") != std::string_view::npos ||
      path.find('\\') != std::string_view::npos)
    return std::unexpected(SyncError::InvalidInput{"path must be relative POSIX without '..': " + std::string(path)});
  return (root_.empty() ? std::string("/") : root_ + "/") + std::string(path);
}

net::HttpResult DropboxStore::post(const std::string& url, std::vector<net::HttpHeader> headers,
                                   std::span<const std::uint8_t> body, bool text_reply) const {
  net::HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = std::move(headers);
  request.headers.push_back({"Authorization", bearer()});
  request.body = body;
  // File contents may be larger than the default reply limit, so it is lifted for them; replies
  // read as text keep it.
  if (!text_reply) request.reply_limit.reset();
  return agent().send(request);
}

SyncResult<Value> DropboxStore::rpc(std::string_view endpoint, const Value& request,
                                    std::optional<std::string_view> missing) const {
  const base::SecretString body = base::json::write_value(request);
  auto reply = post(api_base_ + std::string(endpoint), {{"Content-Type", "application/json"}}, bytes_of(body), true);
  if (!reply) {
    // A failed exchange has no meaningful status, so this case is settled before the status is
    // looked at.
    if (reply.error().is_transport())
      return std::unexpected(SyncError::Unavailable{fmt::format("dropbox {}: {}", endpoint, reply.error().text)});
    // Dropbox uses 409 for all errors specific to an endpoint, so the status alone does not tell a
    // missing file from another conflict; the tag decides.
    if (missing && reply.error().status == 409 && names_not_found(reply.error().body))
      return std::unexpected(SyncError::RemoteNotFound{std::string(*missing)});
    return std::unexpected(map_dropbox_status(endpoint, reply.error().status, reply.error().body));
  }
  auto value = base::json::parse_value(reply->body);
  if (!value)
    return std::unexpected(
        SyncError::DataCorrupted{fmt::format("dropbox {} response parse: {}", endpoint, value.error().to_string())});
  return std::move(*value);
}

SyncResult<void> DropboxStore::refresh_access_token() const {
  if (!refresh_token || app_key.empty()) return std::unexpected(SyncError::AuthFailed{});
  base::SecretString body("grant_type=refresh_token&refresh_token=");
  body.append(net::percent_encode(refresh_token->view())).append("&client_id=").append(net::percent_encode(app_key));
  auto reply = oauth::post_token_form(agent(), api_base_ + "/oauth2/token", body);
  if (!reply) {
    // OAuth reports a rejected refresh token as 400 or 401, which repeating the request would not
    // cure. Other failures become Unavailable because they may pass.
    if (reply.error().status == 400 || reply.error().status == 401) return std::unexpected(SyncError::AuthFailed{});
    return std::unexpected(SyncError::Unavailable{"dropbox refresh: " + reply.error().text});
  }
  auto value = base::json::parse_value(reply->body);
  // The body holds the new token in plain text, so it moves into a SecretString before the early
  // returns below. Parsing has to come first, since the move takes the body away.
  base::SecretString wipe_reply(std::move(reply->body));
  if (!value) return std::unexpected(SyncError::serialization(value.error()));
  const Value* access = value->is_object() ? value->find("access_token") : nullptr;
  if (access == nullptr || !access->is_string()) return std::unexpected(SyncError::AuthFailed{});
  // The token is copied before wipe_strings erases the string that `access` points to.
  const base::SecretString token = *access->if_string();
  base::json::wipe_strings(*value);
  {
    // The lock ends with this block, before the callback runs; otherwise a callback that calls
    // current_token() would wait for a mutex its own thread holds.
    const lock::MutexLock lock(token_mutex_);
    token_ = token;
  }
  if (on_token_refreshed && *on_token_refreshed) (*on_token_refreshed)(token);
  return {};
}

// `attempt` may run twice, so it must be repeatable. Without a refresh token the first result
// stands. A failed refresh returns its own error, for example Unavailable when the token endpoint
// cannot be reached. The second result is final even if it is AuthFailed again, so a refused token
// cannot cause a loop.
template <class Attempt>
auto DropboxStore::with_refresh(Attempt attempt) const -> decltype(attempt()) {
  auto first = attempt();
  if (first || !first.error().template is<SyncError::AuthFailed>() || !refresh_token) return first;
  if (auto refreshed = refresh_access_token(); !refreshed) return std::unexpected(refreshed.error());
  return attempt();
}

SyncResult<std::vector<RemoteFileEntry>> DropboxStore::list() const {
  return with_refresh([this] { return list_once(); });
}
SyncResult<std::vector<std::uint8_t>> DropboxStore::get(std::string_view path) const {
  return with_refresh([this, path] { return get_once(path); });
}
SyncResult<void> DropboxStore::put(std::string_view path, std::span<const std::uint8_t> bytes) const {
  // Both attempts end before put returns, so the caller's bytes need to live only as long as the
  // call.
  return with_refresh([this, path, bytes] { return put_once(path, bytes); });
}
SyncResult<void> DropboxStore::delete_file(std::string_view path) const {
  return with_refresh([this, path] { return delete_once(path); });
}
SyncResult<sync_core::RemoteFileMeta> DropboxStore::head(std::string_view path) const {
  return with_refresh([this, path] { return head_once(path); });
}

SyncResult<std::vector<std::uint8_t>> DropboxStore::get_once(std::string_view path) const {
  auto dropbox_path = remote_path(path);
  if (!dropbox_path) return std::unexpected(dropbox_path.error());
  const std::string arg = api_arg_header(object_of({{"path", Value(*dropbox_path)}}));
  // The download endpoint takes its arguments from the header, and the request body stays empty.
  auto reply = post(content_base_ + "/2/files/download", {{"Dropbox-API-Arg", base::SecretString(arg)}}, {}, false);
  if (!reply) {
    const net::HttpError& error = reply.error();
    if (error.is_transport()) return std::unexpected(SyncError::Unavailable{"dropbox download: " + error.text});
    if (error.status == 409 && names_not_found(error.body))
      return std::unexpected(SyncError::RemoteNotFound{std::string(path)});
    return std::unexpected(map_dropbox_status(path, error.status, error.body));
  }
  return std::vector<std::uint8_t>(reply->body.begin(), reply->body.end());
}

SyncResult<void> DropboxStore::put_once(std::string_view path, std::span<const std::uint8_t> bytes) const {
  auto dropbox_path = remote_path(path);
  if (!dropbox_path) return std::unexpected(dropbox_path.error());
  // Overwriting with autorename off leaves the contents under exactly the path asked for; a
  // renamed copy would not be found by get or head. It also lets a second attempt replace what the
  // first may have written. "mute" keeps Dropbox from notifying the user of each sync.
  const std::string arg = api_arg_header(object_of({{"autorename", Value(false)},
                                                    {"mode", Value("overwrite")},
                                                    {"mute", Value(true)},
                                                    {"path", Value(*dropbox_path)},
                                                    {"strict_conflict", Value(false)}}));
  auto reply =
      post(content_base_ + "/2/files/upload",
           {{"Dropbox-API-Arg", base::SecretString(arg)}, {"Content-Type", "application/octet-stream"}}, bytes, true);
  if (!reply) {
    const net::HttpError& error = reply.error();
    if (error.is_transport()) return std::unexpected(SyncError::Unavailable{"dropbox upload: " + error.text});
    return std::unexpected(map_dropbox_status(path, error.status, error.body));
  }
  return {};
}

SyncResult<void> DropboxStore::delete_once(std::string_view path) const {
  auto dropbox_path = remote_path(path);
  if (!dropbox_path) return std::unexpected(dropbox_path.error());
  auto reply = rpc(delete_endpoint, object_of({{"path", Value(*dropbox_path)}}), path);
  // A file that is already gone counts as deleted, so repeating a delete succeeds.
  if (reply || reply.error().is<SyncError::RemoteNotFound>()) return {};
  return std::unexpected(reply.error());
}

SyncResult<sync_core::RemoteFileMeta> DropboxStore::head_once(std::string_view path) const {
  auto dropbox_path = remote_path(path);
  if (!dropbox_path) return std::unexpected(dropbox_path.error());
  auto reply = rpc(metadata_endpoint, object_of({{"path", Value(*dropbox_path)}}), path);
  if (!reply) return std::unexpected(reply.error());
  // Starts true for a reply that is no object, and any member of the wrong kind sets it later. A
  // missing or null time or revision is accepted.
  bool malformed = !reply->is_object();
  sync_core::RemoteFileMeta meta;
  if (!malformed) {
    meta.size = size_member(*reply, malformed);
    meta.modified_at = net::parse_utc_millis(optional_text(*reply, "server_modified", malformed).value_or(""));
    meta.etag = optional_text(*reply, "rev", malformed);
  }
  if (malformed)
    return std::unexpected(SyncError::DataCorrupted{
        fmt::format("dropbox {} response parse: invalid type, expected struct FileMetadata", metadata_endpoint)});
  return meta;
}

// The root is compared as Dropbox compares paths, ignoring letter case.
SyncResult<ListPage> read_list_page(std::string_view endpoint, const Value& page, const std::string& root) {
  const auto unreadable = [&](std::string_view why) {
    return std::unexpected(SyncError::DataCorrupted{fmt::format("dropbox {} response parse: {}", endpoint, why)});
  };
  const Value* entries = page.is_object() ? page.find("entries") : nullptr;
  const Value* cursor = page.is_object() ? page.find("cursor") : nullptr;
  const Value* has_more = page.is_object() ? page.find("has_more") : nullptr;
  if (entries == nullptr || !entries->is_array() || cursor == nullptr || !cursor->is_string() || has_more == nullptr ||
      !has_more->is_bool())
    return unreadable("expected struct ListFolderResp with entries, cursor and has_more");
  ListPage out{{}, std::string(cursor->if_string()->view()), *has_more->if_bool()};
  const std::string lower_root = base::ascii_lower(root);
  for (const Value& entry : *entries->if_array()) {
    const auto tag = entry.is_object() ? text_member(entry, ".tag") : std::nullopt;
    if (!tag) return unreadable("missing field `.tag`");
    // Folders and deletion records carry no contents and are skipped before file fields are
    // demanded of them.
    if (*tag == "folder" || *tag == "deleted") continue;
    // An unknown kind fails the whole page, so a listing that could not be fully read is not taken
    // for a complete one.
    if (*tag != "file") return unreadable("unknown variant of DropboxEntry");
    bool malformed = false;
    const auto display = text_member(entry, "path_display");
    if (!display) return unreadable("missing field `path_display`");
    const std::uint64_t size = size_member(entry, malformed);
    const auto modified = optional_text(entry, "server_modified", malformed);
    const auto lower = optional_text(entry, "path_lower", malformed);
    if (malformed) return unreadable("invalid type in DropboxEntry");
    std::string_view path = *display;
    if (!root.empty()) {
      const std::string lower_path = lower ? *lower : base::ascii_lower(*display);
      // The prefix is tested on the lower-case path but cut from the displayed one. The two may
      // differ in length, so the displayed path must be at least as long as the root before
      // remove_prefix.
      if (!lower_path.starts_with(lower_root) || path.size() < root.size()) continue;
      // With the root "/Vaults", "/vaults/a/b.bin" goes on and ends as "a/b.bin", while
      // "/Vaults2/x" is dropped because "2" and not "/" follows the prefix.
      if (lower_path.size() > root.size() && lower_path[root.size()] != '/') continue;
      path.remove_prefix(root.size());
      while (path.starts_with('/')) path.remove_prefix(1);
      // Nothing is left when the entry's path is the root itself.
      if (path.empty()) continue;
    } else {
      if (!path.starts_with('/')) continue;
      path.remove_prefix(1);
    }
    // A name the store could not have been given ("a//b", "../x") is no file of ours.
    if (!sync_core::is_store_path(path)) continue;
    out.files.push_back(
        RemoteFileEntry{std::string(path), size, net::parse_utc_millis(modified.value_or(std::string()))});
  }
  return out;
}

SyncResult<std::vector<RemoteFileEntry>> DropboxStore::list_once() const {
  std::vector<RemoteFileEntry> files;
  std::optional<std::string> cursor;
  while (true) {
    // The first request names the folder and the options; later ones send only the cursor, which
    // already stands for both.
    const std::string_view endpoint = cursor ? continue_endpoint : list_endpoint;
    auto reply =
        cursor
            ? rpc(endpoint, object_of({{"cursor", Value(*cursor)}}))
            : rpc(endpoint,
                  object_of({{"include_deleted", Value(false)}, {"path", Value(root_)}, {"recursive", Value(true)}}));
    if (!reply) {
      if (!cursor && reply.error().is<SyncError::RemoteNotFound>()) return std::vector<RemoteFileEntry>{};
      return std::unexpected(reply.error());
    }
    auto page = read_list_page(endpoint, *reply, root_);
    // A failure on a later page discards the files gathered so far, because a partial list would
    // make the remaining files look absent.
    if (!page) return std::unexpected(page.error());
    std::ranges::move(page->files, std::back_inserter(files));
    if (!page->has_more) break;
    cursor = std::move(page->cursor);
  }
  // Sorting waits until the pages are joined, so the result is ordered by path whatever order the
  // entries arrived in.
  std::ranges::stable_sort(files, {}, &RemoteFileEntry::path);
  return files;
}

}  // namespace safecore::dropbox
