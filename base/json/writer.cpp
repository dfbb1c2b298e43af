#include "base/json/writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ostream>
#include <system_error>
#include <thread>
#include <vector>

#include "base/cores.hpp"
#include "base/utf8.hpp"

namespace base::json {

namespace {

constexpr std::size_t flush_threshold = 16 * 1024;

// The escape of each byte below 0x20 and of the two characters that always
// need one; nullptr when the byte is written as it is.
const char* escape_for(unsigned char c) noexcept {
  static constexpr const char* controls[0x20] = {
      "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
      "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
      "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
      "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f"};
  if (c < 0x20) return controls[c];
  if (c == '"') return "\\\"";
  if (c == '\\') return "\\\\";
  return nullptr;
}

}  // namespace

namespace {

// The length of the text's JSON string, quotes and escapes included.
std::size_t escaped_size(std::string_view text) noexcept {
  std::size_t size = text.size() + 2;
  for (const char c : text)
    if (const char* esc = escape_for(static_cast<unsigned char>(c)); esc != nullptr) size += std::strlen(esc) - 1;
  return size;
}

// A text from this size on that does not fit is given its room, with this
// much more for what follows it: a large note grown by doubling would be
// held at twice its size.
constexpr std::size_t exact_room_from = 64 * 1024;
constexpr std::size_t room_after_text = 64 * 1024;

void append_escaped_valid(SecretString& out, std::string_view text) {
  if (text.size() >= exact_room_from && out.size() + text.size() + 2 > out.capacity())
    out.reserve(out.size() + escaped_size(text) + room_after_text);
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* esc = escape_for(static_cast<unsigned char>(text[i]));
    if (esc == nullptr) continue;
    out.append(text.substr(run, i - run));
    out.append(esc);
    run = i + 1;
  }
  out.append(text.substr(run));
  out.push_back('"');
}

}  // namespace

bool append_escaped(SecretString& out, std::string_view text) {
  if (is_valid_utf8(text)) {
    append_escaped_valid(out, text);
    return true;
  }
  SecretString repaired;
  repaired.reserve(text.size() + 16);
  while (!text.empty()) {
    const std::size_t length = utf8_sequence_length(text);
    if (length == 0) {
      repaired.append("\xEF\xBF\xBD");
      text.remove_prefix(1);
    } else {
      repaired.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  append_escaped_valid(out, repaired.view());
  return false;
}

JsonError invalid_utf8_error(std::string_view what) {
  return JsonError{ErrorKind::invalid_value, "invalid UTF-8 in " + std::string(what) + " to write", 0, 0};
}

void Writer::note_invalid(bool valid, std::string_view what) {
  if (!valid && !error_) error_ = invalid_utf8_error(what);
}

Writer::Writer(SecretString& out, Layout layout) : direct_(&out), layout_(layout) {}
Writer::Writer(std::string& out, Layout layout) : plain_(&out), layout_(layout) {}
Writer::Writer(Sink& sink, Layout layout) : sink_(&sink), layout_(layout) {}
Writer::Writer(std::ostream& out, Layout layout) : stream_(&out), layout_(layout) {}

Writer::~Writer() { flush(); }

void Writer::flush() {
  if (direct_ != nullptr || buffer_.empty()) return;
  const std::string_view text = buffer_.view();
  if (sink_ != nullptr)
    sink_->write(text);
  else if (plain_ != nullptr)
    plain_->append(text);
  else if (stream_ != nullptr)
    stream_->write(text.data(), static_cast<std::streamsize>(text.size()));
  buffer_.clear();
}

void Writer::maybe_flush() {
  if (direct_ == nullptr && buffer_.size() >= flush_threshold) flush();
}

void Writer::raw(std::string_view text) { (direct_ != nullptr ? *direct_ : buffer_).append(text); }
void Writer::raw(char c) { (direct_ != nullptr ? *direct_ : buffer_).push_back(c); }

void Writer::newline_indent(std::size_t depth) {
  SecretString& out = direct_ != nullptr ? *direct_ : buffer_;
  out.push_back('\n');
  out.append(depth * 2, ' ');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.count++ > 0) raw(',');
  if (layout_ == Layout::pretty) newline_indent(levels_.size());
}

void Writer::null() {
  before_value();
  raw("null");
  maybe_flush();
}

void Writer::boolean(bool b) {
  before_value();
  raw(b ? std::string_view("true") : std::string_view("false"));
  maybe_flush();
}

void Writer::integer(std::int64_t i) {
  before_value();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, i);
  raw(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
  maybe_flush();
}

void Writer::unsigned_integer(std::uint64_t u) {
  before_value();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, u);
  raw(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
  maybe_flush();
}

void Writer::number(double d) {
  if (!std::isfinite(d)) {
    null();
    return;
  }
  before_value();
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, d);
  std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  raw(text);
  // Keep a whole double a double when it is read back.
  if (text.find_first_of(".eE") == std::string_view::npos) raw(".0");
  maybe_flush();
}

void Writer::string(std::string_view text) {
  before_value();
  note_invalid(append_escaped(direct_ != nullptr ? *direct_ : buffer_, text), "a string");
  maybe_flush();
}

void Writer::begin_object() {
  before_value();
  raw('{');
  levels_.push_back({true});
}

void Writer::key(std::string_view key) {
  before_value();
  note_invalid(append_escaped(direct_ != nullptr ? *direct_ : buffer_, key), "a key");
  raw(layout_ == Layout::pretty ? std::string_view(": ") : std::string_view(":"));
  after_key_ = true;
}

void Writer::end_object() {
  if (levels_.empty()) return;  // unbalanced use; nothing sensible to close
  const bool had_entries = levels_.back().count > 0;
  levels_.pop_back();
  if (had_entries && layout_ == Layout::pretty) newline_indent(levels_.size());
  raw('}');
  maybe_flush();
}

void Writer::begin_array() {
  before_value();
  raw('[');
  levels_.push_back({false});
}

void Writer::end_array() {
  if (levels_.empty()) return;
  const bool had_elements = levels_.back().count > 0;
  levels_.pop_back();
  if (had_elements && layout_ == Layout::pretty) newline_indent(levels_.size());
  raw(']');
  maybe_flush();
}

namespace {

// Each byte's decimal digits followed by a comma, and how many digits.
struct ByteText {
  char text[4];
  std::uint8_t digits;
};

constexpr std::array<ByteText, 256> byte_texts = [] {
  std::array<ByteText, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    ByteText& entry = table[b];
    std::uint8_t n = 0;
    if (b >= 100) entry.text[n++] = static_cast<char>('0' + b / 100);
    if (b >= 10) entry.text[n++] = static_cast<char>('0' + b / 10 % 10);
    entry.text[n++] = static_cast<char>('0' + b % 10);
    entry.text[n] = ',';
    entry.digits = n;
  }
  return table;
}();

// Above this many bytes an array's text is made on several threads: the
// manifest of a large vault holds megabytes of sealed bytes.
constexpr std::size_t parallel_byte_array = 1024 * 1024;
constexpr unsigned most_byte_array_threads = 4;

// The length of the bytes' digits, each followed by a comma.
std::size_t byte_texts_size(std::span<const std::uint8_t> bytes) noexcept {
  std::size_t size = bytes.size();
  for (const std::uint8_t b : bytes) size += byte_texts[b].digits;
  return size;
}

// Runs job(0) … job(parts - 1), all but the first on threads of their own
// (on this one when no thread can be had).
template <class Job>
void run_parts(std::size_t parts, const Job& job) {
  std::vector<std::jthread> workers;
  workers.reserve(parts);
  for (std::size_t k = 1; k < parts; ++k) {
    try {
      workers.emplace_back([&job, k] { job(k); });
    } catch (const std::system_error&) {
      job(k);
    }
  }
  job(0);
}

// Room for `n` characters, their content to be overwritten. The operation
// gives `n` itself: g++ 12's library may hand it the grown capacity instead.
void grow_for_overwrite(std::string& out, std::size_t n) {
  out.resize_and_overwrite(n, [n](char*, std::size_t) { return n; });
}
void grow_for_overwrite(SecretString& out, std::size_t n) { out.resize(n); }

template <class String>
void append_compact_byte_array(String& out, std::span<const std::uint8_t> bytes) {
  std::size_t parts = 1;
  if (bytes.size() >= parallel_byte_array) parts = std::clamp<std::size_t>(usable_cores(), 1, most_byte_array_threads);
  const std::size_t per_part = (bytes.size() + parts - 1) / parts;
  auto part_of = [&](std::size_t k) {
    const std::size_t first = std::min(bytes.size(), k * per_part);
    return bytes.subspan(first, std::min(per_part, bytes.size() - first));
  };
  std::array<std::size_t, most_byte_array_threads> sizes{};
  run_parts(parts, [&](std::size_t k) { sizes[k] = byte_texts_size(part_of(k)); });
  std::array<std::size_t, most_byte_array_threads> offsets{};
  std::size_t total = 1;  // '[', then each element with its comma, the last comma becoming ']'
  for (std::size_t k = 0; k < parts; ++k) {
    offsets[k] = total;
    total += sizes[k];
  }
  const std::size_t at = out.size();
  grow_for_overwrite(out, at + total);
  char* text = out.data() + at;
  run_parts(parts, [&](std::size_t k) { (void)put_byte_elements(text + offsets[k], part_of(k)); });
  text[0] = '[';
  text[total - 1] = ']';
}

// A sealed item's bytes, one a line, make a text ten times their size: it
// is made at its exact size in one pass, with room for the record's last
// fields, so that a large one is never copied to grow.
constexpr std::size_t room_after_byte_array = 64 * 1024;

std::size_t pretty_byte_array_size(std::span<const std::uint8_t> bytes, std::size_t depth) noexcept {
  // Each element on a line of its own at depth + 1, commas between, then
  // the closing bracket on a line at depth.
  return 1 + byte_texts_size(bytes) - 1 + bytes.size() * (1 + 2 * (depth + 1)) + 1 + 2 * depth + 1;
}

}  // namespace

// The last byte is copied to length, so parts written side by side never touch each other.
char* put_byte_elements(char* out, std::span<const std::uint8_t> bytes) noexcept {
  if (bytes.empty()) return out;
  for (const std::uint8_t b : bytes.first(bytes.size() - 1)) {
    std::memcpy(out, byte_texts[b].text, 4);
    out += byte_texts[b].digits + 1;
  }
  const ByteText& last = byte_texts[bytes.back()];
  std::memcpy(out, last.text, last.digits + 1u);
  return out + last.digits + 1;
}

void Writer::byte_array(std::span<const std::uint8_t> bytes) {
  if (layout_ == Layout::pretty && plain_ != nullptr && !bytes.empty()) {
    pretty_plain_byte_array(bytes);
    return;
  }
  if (layout_ == Layout::pretty && sink_ != nullptr && !bytes.empty()) {
    pretty_byte_array_in_chunks(bytes);
    return;
  }
  if (layout_ == Layout::pretty || bytes.empty()) {
    begin_array();
    for (const std::uint8_t b : bytes) unsigned_integer(b);
    end_array();
    return;
  }
  before_value();
  if (direct_ != nullptr) {
    append_compact_byte_array(*direct_, bytes);
    return;
  }
  if (plain_ != nullptr) {
    // Text for a plain string holds no secret: it goes there at once.
    flush();
    append_compact_byte_array(*plain_, bytes);
    return;
  }
  // Through a sink: in pieces, so the buffer stays small.
  constexpr std::size_t piece = 4096;
  for (std::size_t first = 0; first < bytes.size(); first += piece) {
    const auto part = bytes.subspan(first, std::min(piece, bytes.size() - first));
    const std::size_t at = buffer_.size();
    append_compact_byte_array(buffer_, part);
    if (first > 0) buffer_[at] = ',';
    if (first + part.size() < bytes.size()) buffer_.pop_back();
    maybe_flush();
  }
}

void Writer::pretty_plain_byte_array(std::span<const std::uint8_t> bytes) {
  before_value();
  flush();
  const std::size_t depth = levels_.size();
  const std::size_t size = pretty_byte_array_size(bytes, depth);
  if (plain_->capacity() < plain_->size() + size)
    plain_->reserve(plain_->size() + size + std::min(size, room_after_byte_array));
  const std::size_t at = plain_->size();
  grow_for_overwrite(*plain_, at + size);
  char* out = plain_->data() + at;
  *out++ = '[';
  const std::size_t indent = 2 * (depth + 1);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    *out++ = '\n';
    std::memset(out, ' ', indent);
    out += indent;
    const ByteText& text = byte_texts[bytes[i]];
    const std::size_t length = text.digits + (i + 1 < bytes.size() ? 1u : 0u);
    std::memcpy(out, text.text, length);
    out += length;
  }
  *out++ = '\n';
  std::memset(out, ' ', 2 * depth);
  out += 2 * depth;
  *out = ']';
}

// The same text through the buffer, a piece of lines at a time, so that a
// sink takes an array of megabytes without it ever being whole.
void Writer::pretty_byte_array_in_chunks(std::span<const std::uint8_t> bytes) {
  before_value();
  raw('[');
  const std::size_t indent = 2 * (levels_.size() + 1);
  constexpr std::size_t piece = 4096;
  for (std::size_t first = 0; first < bytes.size(); first += piece) {
    const auto part = bytes.subspan(first, std::min(piece, bytes.size() - first));
    const std::size_t at = buffer_.size();
    buffer_.resize(at + part.size() * (1 + indent + 4));  // the longest line: 3 digits and the comma
    char* const start = buffer_.data() + at;
    char* out = start;
    for (const std::uint8_t b : part) {
      *out++ = '\n';
      std::memset(out, ' ', indent);
      out += indent;
      std::memcpy(out, byte_texts[b].text, 4);
      out += byte_texts[b].digits + 1;
    }
    if (first + part.size() == bytes.size()) --out;  // no comma after the last
    buffer_.resize(at + static_cast<std::size_t>(out - start));
    maybe_flush();
  }
  newline_indent(levels_.size());
  raw(']');
  maybe_flush();
}

void Writer::value(const Value& v) {
  switch (v.type()) {
    case ValueType::null: null(); return;
    case ValueType::boolean: boolean(*v.if_bool()); return;
    case ValueType::signed_integer: integer(*v.if_signed()); return;
    case ValueType::unsigned_integer: unsigned_integer(*v.if_unsigned()); return;
    case ValueType::floating: number(*v.if_double()); return;
    case ValueType::string: string(v.if_string()->view()); return;
    case ValueType::array:
      begin_array();
      for (const Value& e : *v.if_array()) value(e);
      end_array();
      return;
    case ValueType::object:
      begin_object();
      for (const Member& m : *v.if_object()) {
        key(m.key.view());
        value(m.value);
      }
      end_object();
      return;
  }
}

}  // namespace base::json
