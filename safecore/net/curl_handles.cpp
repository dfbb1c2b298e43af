/*
 * Starts libcurl once per process and wipes header lists before freeing them.
 */
#include "safecore/net/curl_handles.hpp"

#include <sodium.h>

#include <cstring>
#include <mutex>

namespace safecore::net {

void init_curl_once() {
  // Concurrent first callers wait here until the one start has finished.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void CurlHeaderListDeleter::operator()(curl_slist* list) const noexcept {
  for (curl_slist* node = list; node != nullptr; node = node->next) sodium_memzero(node->data, std::strlen(node->data));
  curl_slist_free_all(list);
}

}  // namespace safecore::net
