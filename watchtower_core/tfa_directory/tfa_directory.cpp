#include "watchtower_core/tfa_directory/tfa_directory.hpp"

#include <algorithm>
#include <array>

#include "base/utf8.hpp"

namespace watchtower_core::tfa_directory {

namespace {

constexpr std::string_view white_space = " \t\n\r\f\v";

std::string_view trim(std::string_view text) noexcept {
  const auto first = text.find_first_not_of(white_space);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(white_space);
  return text.substr(first, last - first + 1);
}

bool is_ascii_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr std::array<std::string_view, 15> second_level_labels = {
    "ac", "co", "ne", "or", "go", "gc", "com", "net", "org", "edu", "gov", "mil", "sch", "gob", "gouv"};

// The text after the dot that starts the last `labels` labels; the whole
// text when it has no more than that many.
std::string_view last_labels(std::string_view host, std::size_t labels) noexcept {
  std::size_t end = host.size();
  for (std::size_t seen = 0; seen < labels; ++seen) {
    if (end == 0) return host;
    const auto dot = host.rfind('.', end - 1);
    if (dot == std::string_view::npos) return host;
    if (seen + 1 == labels) return host.substr(dot + 1);
    end = dot;
  }
  return host;
}

}  // namespace

namespace {

// The host part of a website as it was written (case kept), or none when
// nothing with a "." is left.
std::optional<std::string_view> written_host(std::string_view website) noexcept {
  std::string_view rest = trim(website);
  if (const auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos)
    rest.remove_prefix(scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  rest = rest.substr(0, rest.find(':'));
  if (rest.empty() || rest.find('.') == std::string_view::npos) return std::nullopt;
  return rest;
}

bool is_ascii_upper(char c) noexcept { return c >= 'A' && c <= 'Z'; }

}  // namespace

std::optional<std::string> normalize_host(std::string_view website) {
  const auto host = written_host(website);
  if (!host) return std::nullopt;
  return base::ascii_lower(*host);
}

bool is_two_level_suffix(std::string_view text) noexcept {
  const auto dot = text.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view label = text.substr(0, dot);
  const std::string_view country = text.substr(dot + 1);
  if (country.size() != 2 || !is_ascii_letter(country[0]) || !is_ascii_letter(country[1])) return false;
  return std::find(second_level_labels.begin(), second_level_labels.end(), label) != second_level_labels.end();
}

std::string_view registrable_domain(std::string_view host) noexcept {
  const auto labels = static_cast<std::size_t>(std::count(host.begin(), host.end(), '.')) + 1;
  if (labels < 3) return host;
  const std::string_view two = last_labels(host, 2);
  return is_two_level_suffix(two) ? last_labels(host, 3) : two;
}

DomainSet build_directory(std::string_view list) {
  DomainSet set;
  while (!list.empty()) {
    const auto end = list.find('\n');
    std::string_view line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim(line);
    if (line.empty() || line.starts_with('#')) continue;
    const std::string_view domain = registrable_domain(line);
    if (is_two_level_suffix(domain) || domain.find('.') == std::string_view::npos) continue;
    set.insert(domain);
  }
  return set;
}

const DomainSet& directory() {
  static const DomainSet set = build_directory(site_list_text);
  return set;
}

// A listing looks up every login's host, most of them lower case already:
// those are probed as they are, without a copy.
bool lookup_host(std::string_view website) {
  const auto host = written_host(website);
  if (!host) return false;
  const DomainSet& set = directory();
  if (std::none_of(host->begin(), host->end(), is_ascii_upper)) return set.contains(registrable_domain(*host));
  return set.contains(registrable_domain(base::ascii_lower(*host)));
}

}  // namespace watchtower_core::tfa_directory
