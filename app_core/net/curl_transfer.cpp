/*
 * Collects a libcurl transfer's body and headers into a CurlTransfer and stops it when the body
 * grows too large or the response starts too late. attach_transfer registers the three callbacks,
 * which libcurl runs during the perform call. on_header sets `started`, which on_progress reads to
 * drop the deadline.
 */
#include "app_core/net/curl_transfer.hpp"

#include <string_view>

namespace app_core::net {

namespace curl_transfer {

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<CurlTransfer*>(user);
  const std::size_t bytes = size * count;
  // Checked before appending, so the body never exceeds the limit: with limit 10 and 8 bytes held,
  // a 4-byte chunk is refused whole. too_large tells the caller why the transfer ended.
  if (transfer.body.size() + bytes > transfer.limit) {
    transfer.too_large = true;
    return 0;  // aborts the transfer
  }
  transfer.body.append(data, bytes);
  return bytes;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<CurlTransfer*>(user);
  transfer.started = true;
  const std::string_view line(data, size * count);
  // A new status line (after "100 Continue" or an interim answer) starts the fields again.
  if (line.starts_with("HTTP/")) transfer.headers.clear();
  // Status and blank lines without a colon store nothing. From 200 fields on, further ones are
  // dropped; repeated names stay separate entries.
  if (const auto colon = line.find(':'); colon != std::string_view::npos && transfer.headers.size() < 200) {
    std::string name(trimmed(line.substr(0, colon)));
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    transfer.headers.emplace_back(std::move(name), std::string(trimmed(line.substr(colon + 1))));
  }
  // The full count is returned even for dropped lines, since libcurl treats any other value as an
  // error.
  return size * count;
}

// Aborts once the deadline passed before the response began.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<CurlTransfer*>(user);
  // start_deadline must be set before the transfer runs.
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
  // libcurl calls the progress function only when NOPROGRESS is 0.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &curl_transfer::on_progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
}

}  // namespace app_core::net
