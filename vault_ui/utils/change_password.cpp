/*
 * Finds the best page for changing a site's password and opens it in the browser.
 * open_change_password_page() reduces the item's URL to an https origin, lets the prober test the
 * well-known address below it, and launches either that address or the plain origin. The probe
 * blocks, so CurlChangePasswordProber runs it on a thread of its own and reports through a
 * promise. While connecting, probe_address_allowed() weighs each address against the item's own
 * host, using address_is_internal() for both sides.
 */
#include "vault_ui/utils/change_password.hpp"

#include <arpa/inet.h>

#include <array>
#include <cstring>
#include <memory>
#include <thread>

#include <QUrl>

#include "app_core/net/https_client.hpp"
#include "platform/net/https_client.hpp"
#include "platform/net/url.hpp"

namespace vault_ui::utils {

namespace {

namespace probe_svc = app_core::services;

// Returns a view into the argument, so the result lives no longer than the caller's text.
std::string_view probe_trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Takes four bytes in network order. The masks pick ranges inside the second byte: for 172.20.x.x,
// 20 & 0xF0 is 16, so it counts as internal, while 172.32.x.x gives 32 and does not. In the same
// way 100.64 to 100.127 match and 100.128 does not.
bool ipv4_is_internal(const unsigned char* a) {
  return a[0] == 127 || a[0] == 10 || a[0] == 0 || (a[0] == 172 && (a[1] & 0xF0) == 16) ||
         (a[0] == 192 && a[1] == 168) || (a[0] == 169 && a[1] == 254) || (a[0] == 100 && (a[1] & 0xC0) == 64);
}

// Loopback, link-local, private or unspecified; none for a name.
std::optional<bool> address_is_internal(std::string_view text) {
  std::string ip(text);
  // inet_pton takes neither the brackets of a URL host nor a zone, so "[fe80::1%eth0]" is reduced
  // to "fe80::1" in these two steps.
  if (ip.size() > 2 && ip.front() == '[' && ip.back() == ']') ip = ip.substr(1, ip.size() - 2);
  if (const auto zone = ip.find('%'); zone != std::string::npos) ip.resize(zone);
  std::array<unsigned char, 16> bytes{};
  if (inet_pton(AF_INET, ip.c_str(), bytes.data()) == 1) return ipv4_is_internal(bytes.data());
  if (inet_pton(AF_INET6, ip.c_str(), bytes.data()) != 1) return std::nullopt;
  static constexpr std::array<unsigned char, 12> mapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(bytes.data(), mapped.data(), mapped.size()) == 0) return ipv4_is_internal(bytes.data() + 12);
  const bool zero_prefix = std::all_of(bytes.begin(), bytes.begin() + 15, [](unsigned char b) { return b == 0; });
  if (zero_prefix && (bytes[15] == 0 || bytes[15] == 1)) return true;  // :: and ::1
  if (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80) return true;      // fe80::/10
  return (bytes[0] & 0xFE) == 0xFC;                                    // fc00::/7
}

// HEAD through the one HTTPS client: https only, every hop's address
// checked against the item's host before connecting and once connected.
ProbeOutcome run_probe(const ProbeOptions& options, const std::string& trust, const std::string& url) {
  const auto parsed = platform::net::Url::parse(url);
  if (!parsed) return ProbeOutcome::Failed;
  if (parsed->scheme() != "https") return ProbeOutcome::Refused;
  platform::net::HttpsOptions client;
  client.schemes = platform::net::Schemes::https_only;
  client.trust_pem = std::make_shared<const std::string>(trust);
  client.connect_timeout = options.connect_limit;
  client.response_start_limit = options.response_limit;
  client.timeout = {};
  client.max_redirects = static_cast<int>(options.max_redirects);
  // A 404 is an answer here, not an error: it has to arrive as a reply to be told apart from a
  // failed connection.
  client.status_is_error = false;
  client.idle_connections = 0;
  client.resolve = options.resolve;
  client.address_allowed = [item_host = parsed->host()](std::string_view ip) {
    return probe_address_allowed(ip, item_host);
  };
  const auto reply = platform::net::HttpsClient(std::move(client)).send({.method = "HEAD", .url = url});
  if (!reply)
    return reply.error().kind == platform::net::HttpErrorKind::refused ? ProbeOutcome::Refused : ProbeOutcome::Failed;
  return reply->status >= 200 && reply->status <= 399 ? ProbeOutcome::Exists : ProbeOutcome::Missing;
}

std::string app_trust_roots() {
  // The roots of the app's own HTTPS client: the system's and the carried ones.
  const app_core::net::CurlHttpsClient client;
  return client.trust_bundle();
}

}  // namespace

std::optional<std::string> change_password_origin(std::string_view url) {
  std::string text(probe_trimmed(url));
  if (text.empty()) return std::nullopt;
  if (text.find("://") == std::string::npos) text = "https://" + text;
  const auto parsed = platform::net::Url::parse(text);
  if (!parsed) return std::nullopt;
  const std::string host = parsed->host();
  if (host.empty()) return std::nullopt;
  std::string origin = "https://" + host;
  const std::string scheme = parsed->scheme();
  const auto port = parsed->port();
  const bool own_default = (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
  if (port && *port != "443" && !own_default) origin += ":" + *port;
  return origin;
}

// Expects an origin without a trailing slash, which is how change_password_origin() builds it.
std::string change_password_probe_url(std::string_view origin) {
  return std::string(origin) + "/.well-known/change-password";
}

bool probe_address_allowed(std::string_view connected_ip, std::string_view item_host) {
  const auto connected = address_is_internal(connected_ip);
  if (!connected || !*connected) return true;
  // A name has no address to classify, so localhost needs its own rule to reach loopback.
  if (item_host == "localhost") return true;
  return address_is_internal(item_host).value_or(false);
}

CurlChangePasswordProber::CurlChangePasswordProber(ProbeOptions options) : options_(std::move(options)) {
  // Filled in once here, which is why probe() can read the roots without testing for them.
  if (!options_.trust_pem) options_.trust_pem = app_trust_roots();
}

probe_svc::Task<ProbeOutcome> CurlChangePasswordProber::probe(const std::string& url) {
  app_core::async::Promise<ProbeOutcome, probe_svc::ServiceError> promise;
  // The thread is detached and works on copies of the options and the URL, so the prober may be
  // destroyed while a probe is still running.
  std::thread([options = options_, url, promise]() mutable {
    promise.complete(run_probe(options, *options.trust_pem, url));
  }).detach();
  return promise.future();
}

// `launcher` is used after the probe has answered and must outlive the returned task.
probe_svc::Task<void> open_change_password_page(std::string_view url, ChangePasswordProber& prober,
                                                UrlLauncher& launcher) {
  const auto origin = change_password_origin(url);
  if (!origin) return probe_svc::done_task();
  const auto probe = change_password_probe_url(*origin);
  return prober.probe(probe).then(
      nullptr, [&launcher, probe, origin = *origin](probe_svc::Task<ProbeOutcome>::Result outcome) {
        // Missing, Failed, Refused and a failed task all lead to the origin, so a 404 from the
        // probe still opens the site itself.
        const bool exists = outcome && *outcome == ProbeOutcome::Exists;
        return launcher.open_external(QUrl(QString::fromStdString(exists ? probe : origin)))
            .then(nullptr, [](probe_svc::Task<bool>::Result opened) -> std::expected<void, probe_svc::ServiceError> {
              // Only an error is passed on; a launcher that answers `false` still counts as done.
              if (!opened) return std::unexpected(opened.error());
              return {};
            });
      });
}

}  // namespace vault_ui::utils
