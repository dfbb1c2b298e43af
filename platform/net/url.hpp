// Addresses, read once by libcurl's URL parser with one set of rules: any
// scheme, and the host in one form (lower case, IDNA ASCII), so that two
// spellings of one site compare equal wherever the system compares hosts.
// Also the scheme rule of the HTTPS client (https, or http to this machine
// for stand-ins) and the parts a caller checks.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret.hpp"

typedef struct Curl_URL CURLU;

namespace platform::net {

class Url {
 public:
  // How much a text may differ from a well-formed address.
  enum class Reading {
    address,    // as written: spaces and bytes above ASCII outside the host refuse it
    page_text,  // text from a page or a code (an href, an otpauth label): spaces and
                // bytes above ASCII outside the host are percent-encoded first
  };

  // Refused (with libcurl's description of the fault) when the text is no
  // URL (a scheme and what follows it).
  static std::expected<Url, std::string> parse(std::string_view text, Reading reading = Reading::address);

  Url(const Url& other);
  Url& operator=(const Url& other);
  Url(Url&&) noexcept;
  Url& operator=(Url&&) noexcept;
  ~Url();

  std::string scheme() const;  // lower case
  // Lower case, IDNA ASCII ("xn--bcher-kva.example" for "BÜCHER.example"); an
  // IPv6 address in brackets; empty for a URL without a host. A name that
  // has no IDNA form stays as written, ASCII letters lower-cased.
  std::string host() const;
  std::optional<std::string> port() const;             // as written; none when the URL names none
  std::optional<std::string> port_or_default() const;  // also the scheme's own, if it has one
  std::string path() const;                            // percent-encoded as written; "/" at least
  std::optional<std::string> query() const;
  std::optional<std::string> fragment() const;
  // User information, percent-encoded as written.
  std::optional<base::SecretString> user() const;
  std::optional<base::SecretString> password() const;

  // The whole address with the host in its one form; without the port when
  // it is the scheme's default, when asked.
  enum class Port { as_written, default_dropped };
  std::string text(Port port = Port::as_written) const;

  void drop_fragment();
  // `reference` (absolute or relative) read against this address; none when
  // it does not resolve.
  std::optional<Url> resolve(std::string_view reference) const;

 private:
  struct Free {
    void operator()(CURLU* url) const noexcept;
  };
  explicit Url(std::unique_ptr<CURLU, Free> handle) noexcept;
  std::unique_ptr<CURLU, Free> handle_;
};

// A bare host name in the one form of Url::host(); a text that is no host
// name only lower-cased (ASCII letters).
std::string normal_host(std::string_view host);

// "localhost", "127.0.0.1" or "[::1]".
bool is_loopback_host(std::string_view host) noexcept;
// True for a loopback host of an http(s) URL.
bool is_loopback_url(std::string_view url);
// https anywhere, http only to this machine.
bool is_secure_or_loopback_url(std::string_view url);
// Whether the URL carries a user name or a password (user:password@host).
bool url_has_credentials(std::string_view url);
// Scheme, host and port with its default: what decides whether credentials
// may follow a redirect. None for an address that does not parse.
std::optional<std::string> origin_of(std::string_view url);

}  // namespace platform::net
