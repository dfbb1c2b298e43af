// Owning handles for libcurl's objects, and its one-time global start.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace safecore::net {

// curl_global_init is not thread-safe: every user goes through here first.
void init_curl_once();

struct CurlEasyDeleter {
  void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// Header lists may carry credentials: wiped before they are freed.
struct CurlHeaderListDeleter {
  void operator()(curl_slist* list) const noexcept;
};
using CurlHeaderList = std::unique_ptr<curl_slist, CurlHeaderListDeleter>;

}  // namespace safecore::net
