// The fixed texts of the relay protocol. Every device that exchanges records
// with this one (the phone application included) uses exactly these bytes:
// they are chosen once and must never change. None of them travels; each
// only starts the text an auth code is computed over.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace safecore::relay::labels {

namespace detail {
constexpr bool is_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) return false;
  return true;
}
// A record label: 13 printable ASCII characters, the last a vertical bar.
constexpr bool is_record_label(std::string_view s) {
  return s.size() == 13 && is_ascii(s) && s.back() == '|' && s.substr(0, 12).find('|') == std::string_view::npos;
}
}  // namespace detail

inline constexpr std::string_view request_label = "orbalen/rreq|";
inline constexpr std::string_view answer_label = "orbalen/rans|";
inline constexpr std::string_view summary_label = "orbalen/rsum|";
static_assert(detail::is_record_label(request_label));
static_assert(detail::is_record_label(answer_label));
static_assert(detail::is_record_label(summary_label));

// The whole message of the relay group id's HMAC.
inline constexpr std::string_view group_label = "orbalen/rgroup/v1";
static_assert(group_label.size() == 17 && detail::is_ascii(group_label));

namespace detail {
inline constexpr std::string_view all[] = {request_label, answer_label, summary_label, group_label};
constexpr bool all_distinct() {
  for (std::size_t i = 0; i < std::size(all); ++i)
    for (std::size_t j = i + 1; j < std::size(all); ++j)
      if (all[i] == all[j]) return false;
  return true;
}
}  // namespace detail
// An auth code made for one kind of record never checks as another's.
static_assert(detail::all_distinct());

}  // namespace safecore::relay::labels
