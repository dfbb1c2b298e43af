// Opening a site's change-password page: the item's origin, a HEAD probe of
// its "/.well-known/change-password" address, and the browser opened on the
// probe when it answers, else on the origin. The probe only ever talks
// https, follows at most 3 redirects, sends no cookies or credentials, and
// connects to a loopback, link-local or private address only when the
// item's own host is one.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/services/vault_service.hpp"
#include "vault_ui/utils/item_actions.hpp"

namespace vault_ui::utils {

// "https://" + host, with the port only when the URL names one other than
// 443 and its own scheme's default; none without a host.
std::optional<std::string> change_password_origin(std::string_view url);
std::string change_password_probe_url(std::string_view origin);

enum class ProbeOutcome {
  Exists,   // a final status from 200 to 399
  Missing,  // any other status
  Failed,   // a network or TLS error, a timeout, too many redirects
  Refused,  // a hop to http or to an address the item's host does not allow
};

// Whether an address may be connected to for an item on `item_host`.
bool probe_address_allowed(std::string_view connected_ip, std::string_view item_host);

struct ProbeOptions {
  std::chrono::milliseconds connect_limit{4000};
  std::chrono::milliseconds response_limit{4000};
  long max_redirects = 3;
  std::optional<std::string> trust_pem;  // none: the app's HTTPS client's roots
  std::vector<std::string> resolve;      // "host:port:address" entries, for tests
};

class ChangePasswordProber {
 public:
  virtual ~ChangePasswordProber() = default;
  virtual app_core::services::Task<ProbeOutcome> probe(const std::string& url) = 0;
};

// The one HTTPS client on a worker thread, completed on the GUI thread.
class CurlChangePasswordProber final : public ChangePasswordProber {
 public:
  explicit CurlChangePasswordProber(ProbeOptions options = {});
  app_core::services::Task<ProbeOutcome> probe(const std::string& url) override;

 private:
  ProbeOptions options_;
};

// Completes once the browser was asked to open the page (nothing opens
// without an origin). The probe never fails outward.
app_core::services::Task<void> open_change_password_page(std::string_view url, ChangePasswordProber& prober,
                                                         UrlLauncher& launcher);

}  // namespace vault_ui::utils
