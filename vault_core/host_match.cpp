#include "vault_core/host_match.hpp"

#include <libpsl.h>

#include <algorithm>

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

// A single ":" separates a port; with several the text is an IPv6 address.
std::string_view without_port(std::string_view host) noexcept {
  const auto colon = host.rfind(':');
  if (colon == std::string_view::npos || host.find(':') != colon) return host;
  return host.substr(0, colon);
}

bool is_bracketed_ipv6(std::string_view host) noexcept {
  return host.size() >= 2 && host.front() == '[' && host.back() == ']';
}

bool is_ipv4_part(std::string_view part) noexcept {
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return false;
  unsigned value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 255) return false;
  }
  return true;
}

bool is_dotted_ipv4(std::string_view host) noexcept {
  for (int part = 0; part < 4; ++part) {
    const auto dot = host.find('.');
    const bool last = part == 3;
    if ((dot == std::string_view::npos) != last) return false;
    if (!is_ipv4_part(host.substr(0, dot))) return false;
    if (!last) host.remove_prefix(dot + 1);
  }
  return true;
}

bool has_empty_label(std::string_view name) noexcept {
  return name.empty() || name.front() == '.' || name.back() == '.' || name.find("..") != std::string_view::npos;
}

// The list is read once and never changes afterwards; libpsl allows lookups
// from any thread.
const psl_ctx_t* suffix_list() noexcept {
  static const psl_ctx_t* const list = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest != nullptr ? latest : psl_builtin();
  }();
  return list;
}

std::optional<std::string> public_suffix_domain(std::string_view host) {
  // A fully qualified name keeps its final dot; the list itself is looked up without it.
  const bool fully_qualified = host.back() == '.';
  const std::string name(fully_qualified ? host.substr(0, host.size() - 1) : host);
  // libpsl would fold empty labels into the suffix ("a..com"); such a name is no host.
  if (has_empty_label(name) || name.find('\0') != std::string::npos) return std::nullopt;
  const psl_ctx_t* list = suffix_list();
  if (list == nullptr) return std::nullopt;
  const char* domain = psl_registrable_domain(list, name.c_str());
  if (domain == nullptr) return std::nullopt;
  std::string result(domain);
  if (result.find('.') == std::string::npos) return std::nullopt;
  if (fully_qualified) result.push_back('.');
  return result;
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
  const auto trimmed = trim_white_space(host_text);
  if (trimmed.empty()) return std::nullopt;
  const std::string lowered = ascii_lowered(trimmed);
  const std::string_view host = without_port(lowered);
  if (host.empty()) return std::nullopt;
  if (is_bracketed_ipv6(host) || is_dotted_ipv4(host) || host == "localhost") return std::string(host);
  return public_suffix_domain(host);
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
