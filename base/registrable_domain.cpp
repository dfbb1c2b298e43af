#include "base/registrable_domain.hpp"

#include <libpsl.h>

#include <algorithm>

namespace base {
namespace {

std::string_view trim_ascii_space(std::string_view text) noexcept {
  constexpr std::string_view space = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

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

std::optional<std::string> registrable_domain(std::string_view host_text) {
  const auto trimmed = trim_ascii_space(host_text);
  if (trimmed.empty()) return std::nullopt;
  const std::string lowered = ascii_lowered(trimmed);
  const std::string_view host = without_port(lowered);
  if (host.empty()) return std::nullopt;
  if (is_bracketed_ipv6(host) || is_dotted_ipv4(host) || host == "localhost") return std::string(host);
  return public_suffix_domain(host);
}

}  // namespace base
