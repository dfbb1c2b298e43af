/*
 * Turns the raw needs of an access request into checked selectors and derives the request's
 * fingerprint from them. normalize_needs drives the work: normalize_need cleans the values and
 * sorts a bare query, then the length checks run, and format_selector writes the display form
 * last. open_request_fingerprint reads only that display form, so it must be given needs that have
 * been through normalize_needs.
 */
#include "safecore/ai_open_request/needs.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "safecore/l10n/desktop_texts.hpp"
#include "safecore/socket_requests/ai_access_append.hpp"
#include "safecore/text/unicode_trim.hpp"

namespace safecore::ai_open_request {

namespace {

// Must stay in lower case, because clean_value compares them with lower-cased text.
constexpr std::array<std::string_view, 7> placeholder_words = {"未知",    "待查", "不详", "不确定",
                                                               "unknown", "n/a",  "tbd"};

// The code points of a UTF-8 text; a malformed byte stands for itself.
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t n = base::utf8_sequence_length(text.substr(at));
    if (n == 0) {
      out.push_back(static_cast<unsigned char>(text[at++]));
      continue;
    }
    // A single byte needs its own case: 0x7f >> 1 is 0x3f, which would turn 'A' (0x41) into 0x01.
    char32_t c = n == 1 ? static_cast<unsigned char>(text[at]) : (static_cast<unsigned char>(text[at]) & (0x7f >> n));
    for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3f);
    out.push_back(c);
    at += n;
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Looks at the first and last code points only, so "(a) or (b)" counts as wrapped, and a
// half-width bracket may pair with a full-width one.
bool wrapped_in_parentheses(std::string_view text) {
  const auto points = code_points(text);
  if (points.empty()) return false;
  const bool opens = points.front() == U'(' || points.front() == U'（';
  const bool closes = points.back() == U')' || points.back() == U'）';
  return opens && closes;
}

bool has_white_space(std::string_view text) {
  return std::ranges::any_of(code_points(text), text::is_unicode_white_space);
}

bool host_like(std::string_view text) {
  if (text.find('.') == std::string_view::npos) return false;
  return std::ranges::all_of(text, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == ':';
  });
}

std::string too_short_text(bool chinese, std::string_view value) {
  return safecore::l10n::CoreLocalizations::of_chinese(chinese).needs_value_too_short(value);
}

}  // namespace

std::optional<std::string> clean_value(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const std::string_view trimmed = text::trim_unicode_white_space(*value);
  if (trimmed.empty() || wrapped_in_parentheses(trimmed)) return std::nullopt;
  const std::string lower = ascii_lower(trimmed);
  // Found anywhere in the text, so "host unknown" counts as absent too.
  for (std::string_view word : placeholder_words)
    if (lower.find(word) != std::string::npos) return std::nullopt;
  return socket_requests::first_chars(trimmed, max_value_chars);
}

NormalizedNeed normalize_need(const socket_requests::AccessNeedIn& need) {
  NormalizedNeed out{clean_value(need.name), clean_value(need.host), clean_value(need.username), std::nullopt, {}};
  // The query is a fallback, used only if no selector survives cleaning: name "unknown" with query
  // "db.example.com" ends up as that host.
  if (out.name || out.host || out.username || !need.query) return out;
  const std::string_view query = text::trim_unicode_white_space(*need.query);
  const std::optional<std::string> cleaned = clean_value(std::string(query));
  if (query.empty() || has_white_space(query))
    out.name = cleaned;
  else if (query.find('@') != std::string_view::npos)
    out.username = cleaned;
  else if (host_like(query))
    out.host = cleaned;
  else
    out.name = cleaned;
  return out;
}

// Name "Prod", user "root" and host "db1" give "Prod (root@db1)". A user name that already holds
// an '@' is set off with " / " to keep the two parts readable.
std::string format_selector(const NormalizedNeed& need) {
  std::string detail;
  if (need.host) {
    if (!need.username)
      detail = *need.host;
    else
      detail = *need.username + (need.username->find('@') != std::string::npos ? " / " : "@") + *need.host;
  } else if (need.username) {
    detail = *need.username;
  }
  if (need.name && !detail.empty()) return *need.name + " (" + detail + ")";
  if (need.name) return *need.name;
  return detail;
}

// All or nothing: one bad entry rejects the whole list, and the needs before it are discarded.
std::expected<std::vector<NormalizedNeed>, std::string> normalize_needs(
    const std::vector<socket_requests::AccessNeedIn>& needs, bool chinese) {
  if (needs.empty() || needs.size() > max_needs) {
    return std::unexpected(safecore::l10n::CoreLocalizations::of_chinese(chinese).needs_count_invalid(
        static_cast<std::int64_t>(max_needs)));
  }
  std::vector<NormalizedNeed> out;
  for (const auto& in : needs) {
    NormalizedNeed need = normalize_need(in);
    if (!need.name && !need.host && !need.username) {
      return std::unexpected(std::string(safecore::l10n::CoreLocalizations::of_chinese(chinese).needs_entry_empty()));
    }
    for (const auto* value : {&need.name, &need.host, &need.username}) {
      // Counts code points, so a name of two Chinese characters passes although it takes six
      // bytes.
      if (*value && code_points(**value).size() < 2) return std::unexpected(too_short_text(chinese, **value));
    }
    if (in.reason) {
      const std::string_view reason = text::trim_unicode_white_space(*in.reason);
      // A blank reason stays absent; it is optional and causes no error.
      if (!reason.empty()) need.reason = socket_requests::first_chars(reason, max_reason_chars);
    }
    // Set after the checks, since it is built from the final values.
    need.query = format_selector(need);
    out.push_back(std::move(need));
  }
  return out;
}

std::uint64_t open_request_fingerprint(std::string_view client, bool verified, const std::vector<NormalizedNeed>& needs,
                                       const std::optional<AiLinkTarget>& link_to) {
  std::vector<std::string> queries;
  for (const auto& need : needs) queries.push_back(ascii_lower(need.query));
  // Sorting removes the order of the needs from the result. Repeats are kept, so the same need
  // given twice differs from it given once.
  std::ranges::sort(queries);
  std::string joined;
  for (const auto& q : queries) {
    // The separator keeps "ab", "c" apart from "a", "bc", which would otherwise both join to
    // "abc".
    if (!joined.empty()) joined += '\x1f';
    joined += q;
  }
  const std::string link = link_to ? link_to->project + "/" + link_to->stage : std::string();
  return request_fingerprint(caller_key(client, verified), {"open", joined, link});
}

}  // namespace safecore::ai_open_request
