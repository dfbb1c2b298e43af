#include "watchtower_core/checks/hibp_client.hpp"

#include "safecore/net/curl_transfer.hpp"
#include "watchtower_core/checks/curl_url.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include <fmt/format.h>

namespace watchtower_core::checks::breached {

namespace {

using safecore::net::BodySink;
using safecore::net::collect_body;
using safecore::net::secure_or_loopback;

constexpr std::string_view user_agent = "Orbalen/0.1";

WatchtowerError network_error(std::string text) {
  return WatchtowerError{WatchtowerError::Kind::hibp_network, std::move(text)};
}

WatchtowerError invalid_base(std::string_view why) {
  return WatchtowerError{WatchtowerError::Kind::invalid_input, fmt::format("breach service address {}", why)};
}

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};

bool is_utf8(std::string_view text) noexcept {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xe  ? 3
                         : (lead >> 3) == 0x1e ? 4
                                               : 0;
    if (length == 0 || i + length > text.size()) return false;
    std::uint32_t code = length == 1 ? lead : lead & (0x7f >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3f);
    }
    const bool overlong =
        (length == 2 && code < 0x80) || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
    i += length;
  }
  return true;
}

}  // namespace

std::expected<void, WatchtowerError> check_base_url(std::string_view text) {
  CurlUrl url(curl_url());
  if (!url) return std::unexpected(invalid_base("cannot be read"));
  const std::string owned(text);
  if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), 0) != CURLUE_OK)
    return std::unexpected(invalid_base("is not an absolute URL"));
  if (secure_or_loopback(url.get())) return {};
  return std::unexpected(invalid_base("must be https (http only for a loopback host)"));
}

std::expected<HibpRangeClient, WatchtowerError> HibpRangeClient::make(RangeServiceSettings settings) {
  if (auto checked = check_base_url(settings.base_url); !checked) return std::unexpected(std::move(checked.error()));
  init_curl_once();
  return HibpRangeClient(std::move(settings));
}

std::expected<std::string, WatchtowerError> HibpRangeClient::fetch_range(std::string_view prefix) const {
  if (prefix.size() != 5)
    return std::unexpected(
        network_error(fmt::format("hibp prefix must be exactly 5 hex chars, got {}", prefix.size())));
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Add-Padding: true"));
  if (!easy || !headers) return std::unexpected(network_error("hibp http: cannot start a request"));
  const std::string url = settings_.base_url + std::string(prefix);
  const std::string agent(user_agent);
  const std::string ca = settings_.ca_file ? settings_.ca_file->string() : std::string();
  BodySink sink{.body = {}, .limit = settings_.max_body_bytes, .too_large = false};
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connect_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.request_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
  if (!ca.empty()) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  }
  const CURLcode result = curl_easy_perform(handle);
  if (sink.too_large) return std::unexpected(network_error("hibp body: too large"));
  if (result != CURLE_OK) {
    const std::string why = error_text[0] != '\0' ? error_text : curl_easy_strerror(result);
    return std::unexpected(network_error("hibp http: " + why));
  }
  if (!is_utf8(sink.body)) return std::unexpected(network_error("hibp body: stream did not contain valid UTF-8"));
  return std::move(sink.body);
}

}  // namespace watchtower_core::checks::breached
