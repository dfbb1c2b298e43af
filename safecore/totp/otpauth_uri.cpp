#include "safecore/totp/otpauth_uri.hpp"

#include <curl/curl.h>

#include <charconv>
#include <climits>
#include <memory>
#include <optional>

#include "platform/net/url.hpp"
#include "safecore/totp/base32.hpp"

namespace safecore::totp {

namespace {

using Outcome = std::expected<void, std::string>;

// The link without its query and fragment, and its query. The query holds
// the secret, so it is read here into wiping storage and never handed to the
// URL parser, whose copies would be freed unwiped.
struct SplitLink {
  std::string_view locator;
  std::string_view query;
};

SplitLink split_link(std::string_view uri) {
  const auto end_of_locator = uri.find_first_of("?#");
  if (end_of_locator == std::string_view::npos) return {uri, {}};
  SplitLink split{uri.substr(0, end_of_locator), {}};
  if (uri[end_of_locator] == '?') {
    const std::string_view rest = uri.substr(end_of_locator + 1);
    split.query = rest.substr(0, rest.find('#'));
  }
  return split;
}

// Percent-decodes into wiping storage, wiping libcurl's buffer before it is freed.
std::optional<base::SecretString> percent_decode(std::string_view text) {
  // A length of 0 would make libcurl measure the text up to a NUL itself.
  if (text.empty()) return base::SecretString();
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  int length = 0;
  char* decoded = curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length);
  if (decoded == nullptr) return std::nullopt;
  base::SecretString out(std::string_view(decoded, static_cast<std::size_t>(length)));
  base::secure_wipe(decoded, static_cast<std::size_t>(length));
  curl_free(decoded);
  return out;
}

// The issuer named by the label ("issuer:account"), if any.
std::expected<std::optional<std::string>, std::string> label_issuer(std::string_view locator) {
  // A label may carry spaces and letters beyond ASCII as typed; they are
  // percent-encoded for the parser and decoded below.
  const auto url = platform::net::Url::parse(locator, platform::net::Url::Reading::page_text);
  if (!url) return std::unexpected(url.error());
  if (url->scheme() != "otpauth") return std::unexpected(std::string("scheme must be otpauth"));
  if (url->host() != "totp") return std::unexpected(std::string("type must be totp"));
  const std::string path = url->path();
  std::string_view raw_label = path;
  if (raw_label.starts_with('/')) raw_label.remove_prefix(1);
  auto label = percent_decode(raw_label);
  if (!label) return std::unexpected(std::string("malformed label"));
  const auto colon = label->view().find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return std::string(label->view().substr(0, colon));
}

std::expected<std::uint32_t, std::string> decimal_in_range(std::string_view text, std::string_view name,
                                                           std::uint32_t low, std::uint32_t high) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::unexpected(std::string(name) + " must be a whole number from " + std::to_string(low) + " to " +
                           std::to_string(high));
  }
  return value;
}

std::expected<HashAlgorithm, std::string> algorithm_named(std::string_view name) {
  if (name == "SHA1") return HashAlgorithm::sha1;
  if (name == "SHA256") return HashAlgorithm::sha256;
  if (name == "SHA512") return HashAlgorithm::sha512;
  return std::unexpected(std::string("algorithm must be SHA1, SHA256 or SHA512"));
}

// The parameters the reader knows, each at most once.
struct Parameters {
  std::optional<base::SecretString> secret;
  std::optional<base::SecretString> algorithm;
  std::optional<base::SecretString> digits;
  std::optional<base::SecretString> period;
  std::optional<base::SecretString> issuer;

  std::optional<base::SecretString>* slot(std::string_view key) {
    if (key == "secret") return &secret;
    if (key == "algorithm") return &algorithm;
    if (key == "digits") return &digits;
    if (key == "period") return &period;
    if (key == "issuer") return &issuer;
    return nullptr;
  }
};

std::expected<Parameters, std::string> read_parameters(std::string_view query) {
  Parameters parameters;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    const auto equals = pair.find('=');
    auto key = percent_decode(pair.substr(0, equals));
    auto value = percent_decode(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
    if (!key || !value) return std::unexpected(std::string("malformed query"));
    auto* slot = parameters.slot(key->view());
    if (slot == nullptr) continue;  // other parameters (image, counter, ...) do not concern codes
    if (slot->has_value()) return std::unexpected("repeated " + std::string(key->view()) + " parameter");
    *slot = std::move(*value);
  }
  return parameters;
}

Outcome apply_parameters(const Parameters& parameters, const std::optional<std::string>& issuer, OtpSecret& out) {
  if (!parameters.secret) return std::unexpected(std::string("missing secret parameter"));
  // Exporters (Bitwarden among them) keep Base32's "=" padding in the link
  // ("secret=DFDFDEF%3D"); the bits it stands for are none.
  std::string_view secret_text = parameters.secret->view();
  while (secret_text.ends_with('=')) secret_text.remove_suffix(1);
  auto key = decode_secret_text(secret_text);
  if (!key) return std::unexpected("secret is not base32: " + std::string(key.error()));
  if (key->empty()) return std::unexpected(std::string("secret is empty"));
  out.key = std::move(*key);
  if (parameters.algorithm) {
    auto algorithm = algorithm_named(parameters.algorithm->view());
    if (!algorithm) return std::unexpected(algorithm.error());
    out.algorithm = *algorithm;
  }
  if (parameters.digits) {
    auto digits = decimal_in_range(parameters.digits->view(), "digits", min_digits, max_digits);
    if (!digits) return std::unexpected(digits.error());
    out.digits = *digits;
  }
  if (parameters.period) {
    auto period = decimal_in_range(parameters.period->view(), "period", 1, max_period);
    if (!period) return std::unexpected(period.error());
    out.period = *period;
  }
  if (issuer && parameters.issuer && parameters.issuer->view() != *issuer) {
    return std::unexpected(std::string("issuer parameter differs from the label's issuer"));
  }
  return {};
}

}  // namespace

std::expected<OtpSecret, std::string> read_otpauth_uri(std::string_view uri) {
  const SplitLink link = split_link(uri);
  auto issuer = label_issuer(link.locator);
  if (!issuer) return std::unexpected(issuer.error());
  auto parameters = read_parameters(link.query);
  if (!parameters) return std::unexpected(parameters.error());
  OtpSecret secret;
  if (auto applied = apply_parameters(*parameters, *issuer, secret); !applied) return std::unexpected(applied.error());
  return secret;
}

}  // namespace safecore::totp
