#include "safecore/native_socket/secret_reference.hpp"

#include <vector>

#include "base/encoding.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/socket_requests/request_context.hpp"

namespace safecore::native_socket {

namespace {

constexpr std::string_view project_scheme = "project://";
constexpr std::string_view item_scheme = "op://";

// A reference is a URI: each segment is percent-decoded after the split, so
// "Prod%20Postgres" names "Prod Postgres" and an escaped "/" stays inside
// its segment.
std::vector<std::string> segments_of(std::string_view rest) {
  std::vector<std::string> segments;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    if (!segment.empty()) segments.emplace_back(base::percent_decode(segment));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return segments;
}

std::expected<SecretReference, std::string> item_reference(std::vector<std::string> segments) {
  if (segments.size() == 2) return ItemReference{std::move(segments[0]), std::move(segments[1])};
  // The vault segment is accepted and not used: items are found in every unlocked vault.
  if (segments.size() == 3) return ItemReference{std::move(segments[1]), std::move(segments[2])};
  return std::unexpected(std::string(l10n::reply_texts().item_reference_invalid()));
}

std::expected<SecretReference, std::string> project_reference(std::vector<std::string> segments) {
  if (segments.size() == 3)
    return ProjectReference{std::move(segments[0]), std::move(segments[1]), std::move(segments[2])};
  return std::unexpected(std::string(l10n::reply_texts().project_reference_invalid()));
}

}  // namespace

std::expected<SecretReference, std::string> parse_secret_reference(std::string_view reference) {
  if (reference.size() >= project_scheme.size() && reference.starts_with(project_scheme))
    return project_reference(segments_of(reference.substr(project_scheme.size())));
  if (reference.size() >= item_scheme.size() && reference.starts_with(item_scheme))
    return item_reference(segments_of(reference.substr(item_scheme.size())));
  return std::unexpected(std::string(l10n::reply_texts().reference_scheme_invalid()));
}

std::string use_only_reference_text() { return std::string(l10n::reply_texts().use_only_reference_refusal()); }

}  // namespace safecore::native_socket
