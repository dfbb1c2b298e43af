#include "vault_core/host_match.hpp"

#include <algorithm>

#include "base/registrable_domain.hpp"
#include "vault_core/types/item_body.hpp"
#include "vault_core/types/text.hpp"

namespace vault_core::host_match {
namespace {

char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}

}  // namespace

std::optional<std::string> normalize_host(std::string_view address) {
  const auto text = trim_white_space(address);
  const auto separator = text.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  const auto scheme = text.substr(0, separator);
  if (!equals_ignoring_ascii_case(scheme, "http") && !equals_ignoring_ascii_case(scheme, "https")) return std::nullopt;
  const auto rest = text.substr(separator + 3);
  const auto host = rest.substr(0, rest.find_first_of("/?#"));
  if (host.empty()) return std::nullopt;
  return ascii_lowered(host);
}

std::optional<std::string> registrable_domain(std::string_view host_text) {
  // The core also treats Unicode white space around a host as padding.
  return base::registrable_domain(trim_white_space(host_text));
}

std::optional<std::string> address_host(std::string_view address) {
  auto text = trim_white_space(address);
  if (const auto separator = text.find("://"); separator != std::string_view::npos) text.remove_prefix(separator + 3);
  // User information ends at the last "@" of the authority; an "@" in the
  // path, query or fragment (an e-mail address, say) is not part of it.
  auto host = text.substr(0, text.find_first_of("/?#"));
  if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  host = host.substr(0, host.find(':'));
  if (host.empty()) return std::nullopt;
  return std::string(host);
}

}  // namespace vault_core::host_match

namespace vault_core {

std::optional<std::string> item_primary_host(const ItemBody& body) {
  const auto* login = body.get_if<LoginBody>();
  if (login == nullptr || login->urls.empty()) return std::nullopt;
  return host_match::address_host(login->urls.front().url.view());
}

}  // namespace vault_core
