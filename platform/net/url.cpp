#include "platform/net/url.hpp"

#include <curl/curl.h>
#include <unicode/uidna.h>

#include <algorithm>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace platform::net {

namespace {

// The one set of parser rules: any scheme, for addresses of every kind
// (otpauth:, database URLs, bare hosts given "https://").
constexpr unsigned parse_flags = CURLU_NON_SUPPORT_SCHEME;

// libcurl gives each part in a buffer of its own; a user name or a password
// is wiped before it goes back.
std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

std::optional<base::SecretString> secret_part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  base::SecretString out{std::string_view(text)};
  base::secure_wipe(text, out.size());
  curl_free(text);
  return out;
}

// UTS #46 as browsers apply it (non-transitional, with the bidi and joiner
// checks); none for a name it refuses. One immutable converter serves every
// thread.
std::optional<std::string> idna_ascii(std::string_view name) {
  static UIDNA* const converter = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* opened = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
    return U_SUCCESS(status) ? opened : nullptr;
  }();
  if (converter == nullptr || name.size() > 1024) return std::nullopt;
  std::string out(256, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII_UTF8(converter, name.data(), static_cast<int32_t>(name.size()), out.data(),
                                                  static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status) || info.errors != 0 || length <= 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

// Spaces and bytes above ASCII after the authority, percent-encoded, as a
// page's markup or a code's label may carry them.
std::string encoded_page_text(std::string_view text) {
  const auto separator = text.find("://");
  const std::size_t authority_end =
      separator == std::string_view::npos ? 0 : std::min(text.find_first_of("/?#", separator + 3), text.size());
  std::string out(text.substr(0, authority_end));
  for (const char c : text.substr(authority_end)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == ' ' || byte >= 0x80)
      out += fmt::format("%{:02X}", byte);
    else
      out += c;
  }
  return out;
}

}  // namespace

void Url::Free::operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }

Url::Url(std::unique_ptr<CURLU, Free> handle) noexcept : handle_(std::move(handle)) {}
Url::Url(const Url& other) : handle_(curl_url_dup(other.handle_.get())) {}
Url& Url::operator=(const Url& other) {
  if (this != &other) handle_.reset(curl_url_dup(other.handle_.get()));
  return *this;
}
Url::Url(Url&&) noexcept = default;
Url& Url::operator=(Url&&) noexcept = default;
Url::~Url() = default;

std::expected<Url, std::string> Url::parse(std::string_view text, Reading reading) {
  std::unique_ptr<CURLU, Free> handle(curl_url());
  if (!handle) return std::unexpected(std::string(curl_url_strerror(CURLUE_OUT_OF_MEMORY)));
  const std::string owned = reading == Reading::page_text ? encoded_page_text(text) : std::string(text);
  if (owned.find('\0') != std::string::npos)
    return std::unexpected(std::string(curl_url_strerror(CURLUE_MALFORMED_INPUT)));
  if (const CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), parse_flags); code != CURLUE_OK)
    return std::unexpected(std::string(curl_url_strerror(code)));
  Url url(std::move(handle));
  // The host in its one form from here on, in every part and in text().
  if (const auto host = part(url.handle_.get(), CURLUPART_HOST); host && !host->empty()) {
    const std::string normal = url.host();
    if (normal != *host) curl_url_set(url.handle_.get(), CURLUPART_HOST, normal.c_str(), 0);
  }
  return url;
}

std::string Url::scheme() const { return base::ascii_lower(part(handle_.get(), CURLUPART_SCHEME).value_or("")); }

std::string Url::host() const {
  const std::string host = part(handle_.get(), CURLUPART_HOST).value_or("");
  // An ASCII name (an address literal, "xn--" labels) needs only its case
  // folded; a name that IDNA refuses keeps its spelling rather than losing
  // its host.
  if (std::ranges::all_of(host, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return base::ascii_lower(host);
  return idna_ascii(host).value_or(base::ascii_lower(host));
}

std::optional<std::string> Url::port() const { return part(handle_.get(), CURLUPART_PORT); }
std::optional<std::string> Url::port_or_default() const {
  return part(handle_.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
}
std::string Url::path() const { return part(handle_.get(), CURLUPART_PATH).value_or("/"); }
std::optional<std::string> Url::query() const { return part(handle_.get(), CURLUPART_QUERY); }
std::optional<std::string> Url::fragment() const { return part(handle_.get(), CURLUPART_FRAGMENT); }
std::optional<base::SecretString> Url::user() const { return secret_part(handle_.get(), CURLUPART_USER); }
std::optional<base::SecretString> Url::password() const { return secret_part(handle_.get(), CURLUPART_PASSWORD); }

std::string Url::text(Port port) const {
  return part(handle_.get(), CURLUPART_URL, port == Port::default_dropped ? CURLU_NO_DEFAULT_PORT : 0).value_or("");
}

void Url::drop_fragment() { curl_url_set(handle_.get(), CURLUPART_FRAGMENT, nullptr, 0); }

std::optional<Url> Url::resolve(std::string_view reference) const {
  std::unique_ptr<CURLU, Free> handle(curl_url_dup(handle_.get()));
  const std::string owned(reference);
  if (!handle || owned.find('\0') != std::string::npos ||
      curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), parse_flags) != CURLUE_OK)
    return std::nullopt;
  Url url(std::move(handle));
  const std::string normal = url.host();
  if (!normal.empty()) curl_url_set(url.handle_.get(), CURLUPART_HOST, normal.c_str(), 0);
  return url;
}

std::string normal_host(std::string_view host) {
  // Only a text that reads back as the host of "https://<it>/" is a host name.
  if (host.empty() || host.find_first_of("/?#@:[]\\ ") != std::string_view::npos) return base::ascii_lower(host);
  const auto url = Url::parse(fmt::format("https://{}/", host));
  return url ? url->host() : base::ascii_lower(host);
}

bool is_loopback_host(std::string_view host) noexcept {
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

bool is_loopback_url(std::string_view text) {
  const auto url = Url::parse(text);
  return url && is_loopback_host(url->host());
}

bool is_secure_or_loopback_url(std::string_view text) {
  const auto url = Url::parse(text);
  if (!url) return false;
  const std::string scheme = url->scheme();
  return scheme == "https" || (scheme == "http" && is_loopback_host(url->host()));
}

bool url_has_credentials(std::string_view text) {
  const auto url = Url::parse(text);
  return url && (url->user().has_value() || url->password().has_value());
}

std::optional<std::string> origin_of(std::string_view text) {
  const auto url = Url::parse(text);
  if (!url) return std::nullopt;
  const std::string host = url->host();
  if (host.empty()) return std::nullopt;
  return fmt::format("{}://{}:{}", url->scheme(), host, url->port_or_default().value_or(""));
}

}  // namespace platform::net
