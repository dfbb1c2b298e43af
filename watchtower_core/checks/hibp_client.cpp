/*
 * Checks the range service's base address, then fetches one range per call and returns the reply
 * body as text. The factory tests the address before the private constructor builds the shared
 * HTTP client, so a constructed client holds an accepted address. Each fetch appends the prefix to
 * that address, sends the request and passes the body on only if it is UTF-8 throughout. Every
 * failed fetch, a prefix of the wrong length included, comes back as a network error.
 */
#include "watchtower_core/checks/hibp_client.hpp"

#include <fmt/format.h>

#include "platform/net/https_client.hpp"
#include "platform/net/url.hpp"

namespace watchtower_core::checks::breached {

namespace {

namespace http = platform::net;

constexpr std::string_view user_agent = "Orbalen/0.1";

WatchtowerError network_error(std::string text) {
  return WatchtowerError{WatchtowerError::Kind::hibp_network, std::move(text)};
}

WatchtowerError invalid_base(std::string_view why) {
  return WatchtowerError{WatchtowerError::Kind::invalid_input, fmt::format("breach service address {}", why)};
}

// Strict check by decoding: the lead byte gives the sequence length, then the code point is built
// six bits at a time. Length 0 marks a byte that cannot start a sequence.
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
    // The mask keeps the lead byte's payload bits: for length 3, 0x7f >> 3 is 0x0f.
    std::uint32_t code = length == 1 ? lead : lead & (0x7f >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3f);
    }
    // Refuses a longer form than the value needs: C0 80 decodes to 0, which is below 0x80.
    const bool overlong =
        (length == 2 && code < 0x80) || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
    i += length;
  }
  return true;
}

}  // namespace

std::expected<void, WatchtowerError> check_base_url(std::string_view text) {
  if (!http::origin_of(text)) return std::unexpected(invalid_base("is not an absolute URL"));
  if (http::is_secure_or_loopback_url(text)) return {};
  return std::unexpected(invalid_base("must be https (http only for a loopback host)"));
}

std::expected<HibpRangeClient, WatchtowerError> HibpRangeClient::make(RangeServiceSettings settings) {
  if (auto checked = check_base_url(settings.base_url); !checked) return std::unexpected(std::move(checked.error()));
  return HibpRangeClient(std::move(settings));
}

HibpRangeClient::HibpRangeClient(RangeServiceSettings settings) : settings_(std::move(settings)) {
  http::HttpsOptions options;
  options.user_agent = std::string(user_agent);
  options.connect_timeout = settings_.connect_timeout;
  options.timeout = settings_.request_timeout;
  // No redirects, so the address that was checked is the one that answers.
  options.max_redirects = 0;
  options.status_is_error = true;
  if (settings_.ca_file) options.ca_file = settings_.ca_file->string();
  client_ = std::make_shared<const http::HttpsClient>(std::move(options));
}

std::expected<std::string, WatchtowerError> HibpRangeClient::fetch_range(std::string_view prefix) const {
  if (prefix.size() != 5)
    return std::unexpected(
        network_error(fmt::format("hibp prefix must be exactly 5 hex chars, got {}", prefix.size())));
  http::HttpRequest request;
  // Plain concatenation: the base address must bring its own trailing slash.
  request.url = settings_.base_url + std::string(prefix);
  request.headers.push_back({"Add-Padding", base::SecretString("true")});
  request.reply_limit = settings_.max_body_bytes;
  auto reply = client_->send(request);
  if (!reply && reply.error().kind == http::HttpErrorKind::too_large)
    return std::unexpected(network_error("hibp body: too large"));
  if (!reply) return std::unexpected(network_error("hibp http: " + reply.error().text));
  if (!is_utf8(reply->body)) return std::unexpected(network_error("hibp body: stream did not contain valid UTF-8"));
  return std::move(reply->body);
}

}  // namespace watchtower_core::checks::breached
