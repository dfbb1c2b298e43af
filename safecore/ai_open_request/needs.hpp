// What an AI client asks for in an access request, cleaned and checked:
// placeholder values ("unknown", "(none)") count as absent, a bare query is
// sorted into name, host or user name, and each need gets the display form
// the user and the fingerprint see.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "safecore/ai_open_request/registry.hpp"
#include "safecore/socket_requests/native_request.hpp"

namespace safecore::ai_open_request {

inline constexpr std::size_t max_needs = 5;
inline constexpr std::size_t max_value_chars = 200;
inline constexpr std::size_t max_reason_chars = 120;

struct NormalizedNeed {
  std::optional<std::string> name;
  std::optional<std::string> host;
  std::optional<std::string> username;
  std::optional<std::string> reason;
  std::string query;  // the display form
};

// Trimmed; none when empty, wrapped in parentheses or holding a placeholder
// word; at most 200 characters.
std::optional<std::string> clean_value(const std::optional<std::string>& value);

// The three selector values (reason and display form not yet set).
NormalizedNeed normalize_need(const socket_requests::AccessNeedIn& need);

std::string format_selector(const NormalizedNeed& need);

// Every need normalized with its reason and display form, or the error
// reply of the first fault (in the caller's language).
std::expected<std::vector<NormalizedNeed>, std::string> normalize_needs(
    const std::vector<socket_requests::AccessNeedIn>& needs, bool chinese);

// Equal for calls that differ only in the order of their needs or the case
// of their texts; reasons do not count.
std::uint64_t open_request_fingerprint(std::string_view client, bool verified, const std::vector<NormalizedNeed>& needs,
                                       const std::optional<AiLinkTarget>& link_to);

}  // namespace safecore::ai_open_request
