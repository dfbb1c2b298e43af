/*
 * Lower-cases text and tests it for substrings, for one text or for many held in a single buffer.
 * Pure ASCII is lowered byte by byte; other text goes from UTF-8 to UTF-16, through ICU's
 * lower-casing and back. Queries must pass through normalized_query first, because the matching
 * functions compare bytes and lower only the text side, if at all.
 */
#include "vault_core/manager/search_text.hpp"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <limits>
#include <vector>

#include "base/secret.hpp"

namespace vault_core::manager {

namespace {

using Utf16 = std::vector<UChar, base::WipingAllocator<UChar>>;

// Tries the buffer as it is; on overflow ICU still reports the full length, so one regrowth and a
// second call suffice. On success the buffer is cut to the units written, and callers rely on its
// size as the text's length.
template <class Convert>
bool convert_growing(Utf16& out, Convert&& convert) {
  UErrorCode status = U_ZERO_ERROR;
  const int32_t needed = convert(out.data(), static_cast<int32_t>(out.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<std::size_t>(needed), 0);
    status = U_ZERO_ERROR;
    convert(out.data(), static_cast<int32_t>(out.size()), &status);
  }
  if (U_FAILURE(status)) return false;
  out.resize(static_cast<std::size_t>(needed));
  return true;
}

}  // namespace

Text lower_case(std::string_view text) {
  if (text.empty()) return Text();
  // ASCII lowers byte by byte to what the full mapping gives, without the
  // three copies through UTF-16; most titles, queries and selectors are ASCII.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    Text out(text);
    char* const first = out.data();
    std::transform(first, first + text.size(), first,
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; });
    return out;
  }
  // ICU counts lengths in int32_t; a longer text comes back with its case unchanged, as it does
  // when a conversion fails.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 2)) return Text(text);
  const auto length = static_cast<int32_t>(text.size());
  // UTF-8 never yields more UTF-16 units than it has bytes: a two-byte "é" gives one, a four-byte
  // emoji two.
  Utf16 wide(text.size() + 1, 0);
  bool ok = convert_growing(wide, [&](UChar* dest, int32_t capacity, UErrorCode* status) {
    int32_t written = 0;
    u_strFromUTF8WithSub(dest, capacity, &written, text.data(), length, 0xFFFD, nullptr, status);
    return written;
  });
  if (!ok) return Text(text);
  // Lower-casing can lengthen text: U+0130 becomes "i" plus U+0307. Growth past the eight spare
  // units takes the second call.
  Utf16 lowered(wide.size() + 8, 0);
  ok = convert_growing(lowered, [&](UChar* dest, int32_t capacity, UErrorCode* status) {
    return u_strToLower(dest, capacity, wide.data(), static_cast<int32_t>(wide.size()), "", status);
  });
  if (!ok) return Text(text);
  Text out;
  // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair four for its two units.
  std::vector<char, base::WipingAllocator<char>> utf8(lowered.size() * 3 + 1, '\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t written = 0;
  u_strToUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), &written, lowered.data(),
              static_cast<int32_t>(lowered.size()), &status);
  if (U_FAILURE(status)) return Text(text);
  out.append(std::string_view(utf8.data(), static_cast<std::size_t>(written)));
  return out;
}

// A query of white space alone becomes empty, which contains_query finds in every text.
Text normalized_query(std::string_view query) { return lower_case(trim_white_space(query)); }

bool contains_query(std::string_view text, std::string_view query) {
  const Text lowered = lower_case(text);
  return lowered.view().find(query) != std::string_view::npos;
}

namespace {
constexpr char text_end = '\xFF';
}

// Expects texts already lowered: "ab" and "c" take 2+1+1+1 = 5 bytes.
JoinedTexts::JoinedTexts(const TextList& lowered) {
  std::size_t size = 0;
  for (const auto& text : lowered) size += text.size() + 1;
  joined_.reserve(size);
  for (const auto& text : lowered) {
    joined_.append(text.view());
    joined_.push_back(text_end);
  }
}

void JoinedTexts::append_lowered(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    const std::size_t from = joined_.size();
    joined_.append(text);
    // Taken after the append, which may move the buffer.
    char* const first = joined_.data() + from;
    std::transform(first, first + text.size(), first,
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; });
  } else {
    joined_.append(lower_case(text).view());
  }
  joined_.push_back(text_end);
}

bool JoinedTexts::any_contains(std::string_view query) const noexcept {
  // A query holding the end byte is no UTF-8 and could span two texts.
  if (joined_.empty() || query.find(text_end) != std::string_view::npos) return false;
  return joined_.view().find(query) != std::string_view::npos;
}

std::string_view JoinedTexts::first() const noexcept {
  const std::string_view all = joined_.view();
  // Without an end byte find gives npos, the largest size, so min keeps the whole. The view points
  // into the buffer and lasts only until that changes.
  return all.substr(0, std::min(all.size(), all.find(text_end)));
}

}  // namespace vault_core::manager
