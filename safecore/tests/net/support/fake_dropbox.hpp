// The Dropbox API as the Dropbox store uses it, on a loopback stand-in:
// files by lower-cased path, the bearer token checked, listings in pages of
// two, refresh tokens traded at /oauth2/token.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "safecore/tests/net/support/net_stand_in.hpp"

namespace fake_dropbox {

// Changes ASCII letters only; the bytes of a UTF-8 "É" stay as they are, so such names still
// differ by case.
inline std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

// Requests enter through handle(), which holds the mutex from start to end. The public fields are
// plain members without a lock of their own, so set them while no request is running.
class FakeDropbox {
 public:
  std::string valid_token = "t1";
  std::string next_token = "t2";
  int token_status = 200;
  // When false, the client receives next_token but valid_token stays the old one, so its next API
  // request gets 401 again.
  bool refresh_validates = true;  // the new token is accepted afterwards
  // Applied after the bearer check and not to /oauth2/token, so a wrong token still gets 401.
  int forced_status = 0;          // answers every API request with this status when set
  std::string forced_body;
  std::string extra_entry;  // raw JSON entry added to the first listing page

  net_stand_in::Reply handle(const net_stand_in::Request& in) {
    const std::lock_guard lock(mutex_);
    if (in.path == "/oauth2/token") {
      // Recorded before the status is looked at, so refused refreshes are counted too.
      token_bodies_.push_back(in.body);
      if (token_status != 200) return {token_status, R"({"error":"invalid_grant"})", {}, {}};
      if (refresh_validates) valid_token = next_token;
      return {200, nlohmann::json{{"access_token", next_token}, {"token_type", "bearer"}}.dump(), {}, {}};
    }
    // Recorded before the check, with an empty string for a missing header, so a test sees
    // rejected attempts as well.
    bearers_.push_back(in.headers.count("authorization") ? in.headers.at("authorization") : "");
    if (bearers_.back() != "Bearer " + valid_token)
      return {401, R"({"error_summary":"expired_access_token/","error":{".tag":"expired_access_token"}})", {}, {}};
    if (forced_status != 0) return {forced_status, forced_body, {}, {}};
    if (in.path == "/2/files/upload") {
      const auto arg = nlohmann::json::parse(in.headers.at("dropbox-api-arg"));
      // Keeps the header's text as sent; parsing would undo the escapes in it. Only uploads are
      // recorded.
      raw_args_.push_back(in.headers.at("dropbox-api-arg"));
      const std::string path = arg.at("path");
      // Uploading "/V/A.blob" and then "/v/a.blob" leaves one file, with the later spelling and
      // content.
      files_[lower(path)] = {path, in.body};
      return {200, nlohmann::json{{"name", path}, {"size", in.body.size()}}.dump(), {}, {}};
    }
    if (in.path == "/2/files/download") {
      const std::string path = nlohmann::json::parse(in.headers.at("dropbox-api-arg")).at("path");
      const auto found = files_.find(lower(path));
      if (found == files_.end()) return not_found("path/not_found/");
      return {200, found->second.second, {}, {}};
    }
    // Upload and download are answered above because their arguments come in a header and an
    // upload's body is raw content. From here on the body is JSON, and an empty one is read as
    // null instead of failing to parse.
    const auto body = nlohmann::json::parse(in.body.empty() ? "null" : in.body);
    if (in.path == "/2/files/get_metadata") {
      const auto found = files_.find(lower(body.at("path")));
      if (found == files_.end()) return not_found("path/not_found/..");
      return {200,
              nlohmann::json{{".tag", "file"},
                             {"size", found->second.second.size()},
                             {"server_modified", "2024-01-15T10:30:00Z"},
                             {"rev", "015f"}}
                  .dump(),
              {},
              {}};
    }
    if (in.path == "/2/files/delete_v2") {
      if (files_.erase(lower(body.at("path"))) == 0) return not_found("path_lookup/not_found/");
      return {200, R"({"metadata":{}})", {}, {}};
    }
    if (in.path == "/2/files/list_folder") {
      list_requests_.push_back(in.body);
      return page(0);
    }
    // The cursor is the decimal index of the next file, as page() wrote it.
    if (in.path == "/2/files/list_folder/continue") return page(std::stoul(body.at("cursor").get<std::string>()));
    return {404, "unknown endpoint", {}, {}};
  }

  void add(const std::string& display, std::string content) {
    const std::lock_guard lock(mutex_);
    files_[lower(display)] = {display, std::move(content)};
  }
  // This and the getters below return copies made under the lock, so a test can inspect them while
  // requests go on.
  std::vector<std::string> token_bodies() const {
    const std::lock_guard lock(mutex_);
    return token_bodies_;
  }
  std::vector<std::string> bearers() const {
    const std::lock_guard lock(mutex_);
    return bearers_;
  }
  std::vector<std::string> raw_args() const {
    const std::lock_guard lock(mutex_);
    return raw_args_;
  }
  std::vector<std::string> list_requests() const {
    const std::lock_guard lock(mutex_);
    return list_requests_;
  }

 private:
  // Dropbox's shape: the cause in nested tags, the summary for people.
  static net_stand_in::Reply not_found(std::string summary) {
    // "path/not_found/" gives the outer tag "path", and the error becomes
    // {".tag":"path","path":{".tag":"not_found"}}.
    const std::string outer = summary.substr(0, summary.find('/'));
    return {409,
            nlohmann::json{{"error_summary", summary}, {"error", {{".tag", outer}, {outer, {{".tag", "not_found"}}}}}}
                .dump(),
            {},
            {}};
  }
  // Runs with mutex_ already held by handle(); std::mutex is not recursive, so locking it here
  // again is not allowed.
  net_stand_in::Reply page(std::size_t start) {
    nlohmann::json entries = nlohmann::json::array();
    // These entries do not count towards the two files of a page, so the first page can hold up to
    // five entries.
    if (start == 0) {
      entries.push_back({{".tag", "folder"}, {"path_display", "/Vaults/v"}});
      entries.push_back({{".tag", "deleted"}, {"path_display", "/Vaults/v/old.blob"}});
      if (!extra_entry.empty()) entries.push_back(nlohmann::json::parse(extra_entry));
    }
    auto it = files_.begin();
    // A cursor beyond the last file gives an empty page instead of moving past the end.
    std::advance(it, std::min(start, files_.size()));
    std::size_t count = 0;
    for (; it != files_.end() && count < 2; ++it, ++count)
      entries.push_back({{".tag", "file"},
                         {"path_display", it->second.first},
                         {"path_lower", it->first},
                         {"size", it->second.second.size()},
                         {"server_modified", "2024-01-15T10:30:00Z"}});
    // With five files the cursors returned are 2, 4 and 5, and has_more is true, true and false.
    const bool more = it != files_.end();
    return {200,
            nlohmann::json{{"entries", entries}, {"cursor", std::to_string(start + count)}, {"has_more", more}}.dump(),
            {},
            {}};
  }

  mutable std::mutex mutex_;
  // Maps the lower-cased path to the path as written and the content. The sorted order gives each
  // file its index, so cursors stay valid only while no file is added or removed between pages.
  std::map<std::string, std::pair<std::string, std::string>> files_;
  std::vector<std::string> token_bodies_;
  std::vector<std::string> bearers_;
  std::vector<std::string> raw_args_;
  std::vector<std::string> list_requests_;
};

}  // namespace fake_dropbox
