#include "app_core/net/curl_transfer.hpp"

namespace app_core::net {

namespace curl_transfer {

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<CurlTransfer*>(user);
  const std::size_t bytes = size * count;
  if (transfer.body.size() + bytes > transfer.limit) {
    transfer.too_large = true;
    return 0;  // aborts the transfer
  }
  transfer.body.append(data, bytes);
  return bytes;
}

std::size_t on_header(char*, std::size_t size, std::size_t count, void* user) {
  static_cast<CurlTransfer*>(user)->started = true;
  return size * count;
}

// Aborts once the deadline passed before the response began.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<CurlTransfer*>(user);
  if (transfer.started || std::chrono::steady_clock::now() < transfer.start_deadline) return 0;
  transfer.timed_out = true;
  return 1;
}

}  // namespace curl_transfer

void attach_transfer(CURL* handle, CurlTransfer& transfer) {
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &curl_transfer::on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &curl_transfer::on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &curl_transfer::on_progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
}

}  // namespace app_core::net
