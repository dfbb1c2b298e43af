#include "vault_core/records/written_entry.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "vault_core/types/item_kind.hpp"

namespace vault_core {
inline namespace records {

namespace {

// Bytes a string may hold as they are: printable ASCII but the quotation
// mark and the backslash. A control character, an escape and the closing
// mark end the plain run; bytes of 0x80 and above are checked as UTF-8.
constexpr std::array<bool, 256> written_plain = [] {
  std::array<bool, 256> table{};
  for (int c = 0x20; c < 0x80; ++c) table[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return table;
}();

// The general reader's integers, as far as they are plain: an optional
// minus before digits without a leading zero (nor "-0"), at most 18 of
// them, so any fits in 64 bits. Longer ones, fractions and exponents are
// left to it.
constexpr std::size_t most_written_digits = 18;

class WrittenEntryCursor {
 public:
  WrittenEntryCursor(std::string_view text, std::size_t at) : at_(text.data() + at), end_(text.data() + text.size()) {}

  std::size_t offset_in(std::string_view text) const noexcept { return static_cast<std::size_t>(at_ - text.data()); }

  // A word of known length, compared in a few loads, not a call: an entry
  // has twenty of them.
  template <std::size_t Size>
  bool literal(const char (&word)[Size]) noexcept {
    constexpr std::size_t length = Size - 1;
    if (static_cast<std::size_t>(end_ - at_) < length || std::memcmp(at_, word, length) != 0) return false;
    at_ += length;
    return true;
  }

  // The string's bytes, without its marks.
  std::optional<std::string_view> raw_string() noexcept {
    if (at_ == end_ || *at_ != '"') return std::nullopt;
    const char* from = ++at_;
    bool beyond_ascii = false;
    while (at_ != end_) {
      const auto c = static_cast<unsigned char>(*at_);
      if (written_plain[c]) {
        ++at_;
      } else if (c >= 0x80) {
        beyond_ascii = true;
        ++at_;
      } else if (c == '"') {
        std::string_view bytes(from, static_cast<std::size_t>(at_ - from));
        ++at_;
        if (beyond_ascii && !base::is_valid_utf8(bytes)) return std::nullopt;
        return bytes;
      } else {
        return std::nullopt;  // an escape or a control character
      }
    }
    return std::nullopt;
  }

  // Into `out`, which is empty: appended where it stands, with no text
  // made and wiped on the way.
  bool text(Text& out) {
    auto bytes = raw_string();
    if (!bytes) return false;
    out.append(*bytes);
    return true;
  }

  bool optional_text(OptionalText& out) {
    if (literal("null")) return true;
    out.emplace();
    return text(*out);
  }

  bool boolean(bool& out) noexcept {
    if (literal("true")) return out = true, true;
    if (literal("false")) return out = false, true;
    return false;
  }

  bool signed_integer(std::int64_t& out) noexcept {
    const bool negative = at_ != end_ && *at_ == '-';
    if (negative) ++at_;
    std::uint64_t magnitude = 0;
    if (!digits(magnitude) || (negative && magnitude == 0)) return false;
    out = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
  }

  bool unsigned32(std::uint32_t& out) noexcept {
    std::uint64_t magnitude = 0;
    if (!digits(magnitude) || magnitude > std::numeric_limits<std::uint32_t>::max()) return false;
    out = static_cast<std::uint32_t>(magnitude);
    return true;
  }

  template <class Number, class Read>
  bool optional_number(std::optional<Number>& out, Read read) noexcept {
    if (literal("null")) return true;
    Number value{};
    if (!(this->*read)(value)) return false;
    out = value;
    return true;
  }

 private:
  bool digits(std::uint64_t& out) noexcept {
    const char* from = at_;
    while (at_ != end_ && *at_ >= '0' && *at_ <= '9' && static_cast<std::size_t>(at_ - from) <= most_written_digits) {
      out = out * 10 + static_cast<std::uint64_t>(*at_ - '0');
      ++at_;
    }
    const auto count = static_cast<std::size_t>(at_ - from);
    if (count == 0 || count > most_written_digits || (count > 1 && *from == '0')) return false;
    // A fraction or an exponent makes it a number the general reader decides on.
    return at_ == end_ || (*at_ != '.' && *at_ != 'e' && *at_ != 'E');
  }

  const char* at_;
  const char* end_;
};

bool read_written_fields(WrittenEntryCursor& in, ItemMetadata& out) {
  auto id = in.literal(R"({"id":)") ? in.raw_string() : std::nullopt;
  if (!id) return false;
  auto uuid = base::parse_uuid(*id);
  if (!uuid) return false;
  out.id = *uuid;

  auto kind = in.literal(R"(,"item_type":)") ? in.raw_string() : std::nullopt;
  if (!kind) return false;
  auto item_kind = item_kind_from_name(*kind);
  if (!item_kind) return false;
  out.item_type = *item_kind;

  if (!in.literal(R"(,"title":)") || !in.text(out.title)) return false;
  if (!in.literal(R"(,"subtitle":)") || !in.optional_text(out.subtitle)) return false;
  if (!in.literal(R"(,"favorite":)") || !in.boolean(out.favorite)) return false;
  if (!in.literal(R"(,"watchtower_ignored":)") || !in.boolean(out.watchtower_ignored)) return false;
  if (!in.literal(R"(,"ai_readable":)") || !in.boolean(out.ai_readable)) return false;
  if (!in.literal(R"(,"ai_use_only":)") || !in.boolean(out.ai_use_only)) return false;

  if (!in.literal(R"(,"tags":[)")) return false;
  if (!in.literal("]")) {
    do {
      if (!in.text(out.tags.emplace_back())) return false;
    } while (in.literal(","));
    if (!in.literal("]")) return false;
  }

  if (!in.literal(R"(,"version":)") || !in.unsigned32(out.version)) return false;
  if (!in.literal(R"(,"created_at":)") || !in.signed_integer(out.created_at)) return false;
  if (!in.literal(R"(,"updated_at":)") || !in.signed_integer(out.updated_at)) return false;
  const auto time = [&in](const auto& key, std::optional<std::int64_t>& field) {
    return in.literal(key) && in.optional_number(field, &WrittenEntryCursor::signed_integer);
  };
  if (!time(R"(,"last_used_at":)", out.last_used_at) || !time(R"(,"archived_at":)", out.archived_at) ||
      !time(R"(,"deleted_at":)", out.deleted_at) || !time(R"(,"reminder_due_at":)", out.reminder_due_at))
    return false;
  if (!in.literal(R"(,"reminder_lead_days":)") ||
      !in.optional_number(out.reminder_lead_days, &WrittenEntryCursor::unsigned32))
    return false;
  if (!in.literal(R"(,"host":)") || !in.optional_text(out.host)) return false;
  return in.literal("}");
}

}  // namespace

std::optional<std::size_t> read_written_entry(std::string_view text, std::size_t at, ItemMetadata& out) {
  if (at > text.size()) return std::nullopt;
  WrittenEntryCursor in(text, at);
  if (!read_written_fields(in, out)) return std::nullopt;
  return in.offset_in(text);
}

}  // namespace records
}  // namespace vault_core
