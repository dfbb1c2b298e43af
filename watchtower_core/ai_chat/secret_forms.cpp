// The byte strings under which a secret value can stand in a history file.
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "base/encoding.hpp"
#include "base/percent_decoding.hpp"
#include "watchtower_core/ai_chat/history_scan.hpp"

namespace watchtower_core::ai_chat {

namespace {

void append_u_escape(base::SecretString& out, std::uint32_t unit) {
  static constexpr char hex[] = "0123456789abcdef";
  const char escape[6] = {'\\',           'u', hex[(unit >> 12) & 0xf], hex[(unit >> 8) & 0xf], hex[(unit >> 4) & 0xf],
                          hex[unit & 0xf]};
  // The array has no terminating zero, so the length is given explicitly.
  out.append(std::string_view(escape, 6));
}

// The code point of the UTF-8 sequence at `i` and its length; a byte that
// starts no valid sequence stands for itself.
std::pair<std::uint32_t, std::size_t> code_point_at(std::string_view text, std::size_t i) noexcept {
  const auto lead = static_cast<unsigned char>(text[i]);
  const std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xe  ? 3
                             : (lead >> 3) == 0x1e ? 4
                                                   : 0;
  // A sequence cut off by the end of the text is treated like a stray byte: length 1, so the
  // caller moves on by one and never reads past the end.
  if (length <= 1 || i + length > text.size()) return {lead, 1};
  // The mask strips the length marker from the lead byte: 0x1f, 0x0f or 0x07 for two, three or
  // four bytes. For C3 A9 the lead gives 3, and 3 << 6 | 0x29 is 0xe9.
  std::uint32_t code = lead & (0x7f >> length);
  for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
  return {code, length};
}

// The part of an unpadded encoding of `prefix` zero bytes and the value
// that depends on the value alone.
base::SecretString aligned_base64(std::string_view value, std::size_t prefix, base::Base64Form form) {
// GCC 12 false positive: it checks the insert against the buffer from before the vector grew.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
  // Base64 works in groups of three bytes, so a value inside a longer text starts at offset 0, 1
  // or 2 of a group. The zero bytes stand for whatever precedes it.
  base::SecretBytes input(prefix, 0);
  input.insert(input.end(), value.begin(), value.end());
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  base::SecretString encoded;
  base::append_base64(encoded, input, form);
  // Indexed by prefix, which must be below 3. One prefix byte fills the first character and two
  // bits of the second, so two go; two bytes reach into the third, so three go.
  static constexpr std::array<std::size_t, 3> dropped_front = {0, 2, 3};
  std::string_view kept = encoded.view().substr(std::min(encoded.size(), dropped_front[prefix]));
  // When the input does not end on a group boundary, the last character also holds bits that
  // following bytes would supply. Eight value bytes at prefix 0 give 11 characters, of which 10
  // are kept; at prefix 1 they give 12, lose two in front and none at the end.
  if ((prefix + value.size()) % 3 != 0 && !kept.empty()) kept.remove_suffix(1);
  return base::SecretString(kept);
}

// Only decides; the caller does the adding. An empty form is refused because it would be found in
// any text.
bool keep_first_non_empty(std::vector<base::SecretString>& kept, const base::SecretString& form) {
  if (form.empty()) return false;
  return std::ranges::none_of(kept, [&](const auto& earlier) { return earlier.view() == form.view(); });
}

}  // namespace

base::SecretBytes percent_decode(std::span<const std::uint8_t> bytes) {
  base::SecretBytes out;
  // Decoding never lengthens the text (%41 shrinks from three bytes to one), so one reservation is
  // enough.
  out.reserve(bytes.size());
  base::append_percent_decoded(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return out;
}

// Gives the inside of a JSON string without its quotes. Slashes and bytes from 0x80 up pass
// unchanged; escape_slashes and escape_non_ascii build those variants on top of this result.
base::SecretString json_body(std::string_view value) {
  base::SecretString out;
  for (char c : value) {
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default:
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and
        // would be escaped as control characters.
        if (static_cast<unsigned char>(c) < 0x20)
          append_u_escape(out, static_cast<unsigned char>(c));
        else
          out.append(std::string_view(&c, 1));
    }
  }
  return out;
}

// Touches nothing but slashes, so it can run on a body that is already escaped without doubling
// its backslashes.
base::SecretString escape_slashes(std::string_view text) {
  base::SecretString out;
  for (char c : text) {
    if (c == '/') out.append("\\");
    out.append(std::string_view(&c, 1));
  }
  return out;
}

base::SecretString escape_non_ascii(std::string_view text) {
  base::SecretString out;
  for (std::size_t i = 0; i < text.size();) {
    const auto [code, length] = code_point_at(text, i);
    // A length of 1 with a code of 0x80 or more is a stray byte; it is copied raw, as it has no
    // code point to escape.
    if (code < 0x80 || length == 1) {
      out.append(text.substr(i, 1));
    } else if (code > 0xffff) {
      // Code points above 0xffff need a surrogate pair. U+1F600 leaves 0xf600, whose upper bits
      // give d83d and lower ten bits de00.
      append_u_escape(out, 0xd800 + ((code - 0x10000) >> 10));
      append_u_escape(out, 0xdc00 + ((code - 0x10000) & 0x3ff));
    } else {
      append_u_escape(out, code);
    }
    i += length;
  }
  return out;
}

std::vector<base::SecretString> secret_forms(std::string_view value) {
  if (value.size() < min_secret_bytes) return {};
  const base::SecretString body = json_body(value);
  std::vector<base::SecretString> candidates;
  // On duplicates the earliest candidate wins, so the plain value comes first in the result.
  candidates.emplace_back(value);
  candidates.push_back(escape_slashes(body));
  candidates.push_back(escape_non_ascii(body));
  candidates.push_back(body);
  for (std::size_t prefix = 0; prefix < 3; ++prefix) {
    for (const auto form : {base::Base64Form::standard_unpadded, base::Base64Form::url_unpadded}) {
      base::SecretString encoded = aligned_base64(value, prefix, form);
      // The escaped copy must be made before encoded is moved from. The URL alphabet has no slash,
      // so this adds a candidate for the standard form only.
      if (encoded.view().find('/') != std::string_view::npos) candidates.push_back(escape_slashes(encoded));
      candidates.push_back(std::move(encoded));
    }
  }
  std::vector<base::SecretString> kept;
  // A value of plain letters and digits makes the first four candidates equal, and just one of
  // them stays.
  for (auto& candidate : candidates)
    if (keep_first_non_empty(kept, candidate)) kept.push_back(std::move(candidate));
  return kept;
}

}  // namespace watchtower_core::ai_chat
