#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace app_core::net {

// What one libcurl transfer saw: the body up to a cap, and whether the
// response began before its deadline. Answers come from outside, so neither
// a huge body nor a server that never answers can hold the caller.
struct CurlTransfer {
  std::string body;
  // The final response's header fields, names in lower case.
  std::vector<std::pair<std::string, std::string>> headers{};
  std::size_t limit = 0;
  std::chrono::steady_clock::time_point start_deadline;
  bool started = false;
  bool too_large = false;
  bool timed_out = false;
};

// Points the handle's body, header and progress callbacks at the transfer,
// which must outlive the transfer's perform call.
void attach_transfer(CURL* handle, CurlTransfer& transfer);

}  // namespace app_core::net
