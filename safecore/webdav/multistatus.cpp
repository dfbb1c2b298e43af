/*
 * Turns a WebDAV multistatus reply, fed in chunks, into DavResponse records. feed pushes the bytes
 * through expat, whose handlers work on one shared state: it tracks open elements by depth,
 * collects the text of one field at a time and hands each finished response with an href to the
 * caller's callback. Whatever ends the parse early is stored as a refusal, which makes feed return
 * false and finish return the reason. finish belongs after the last chunk, because a reply cut off
 * midway is noticed there.
 */
#include "safecore/webdav/multistatus.hpp"

#include <expat.h>

#include <array>
#include <charconv>
#include <limits>

namespace safecore::webdav {

namespace {

// expat joins a namespace and a local name with this character.
constexpr char name_separator = '\x01';
constexpr std::string_view dav_namespace = "DAV:";

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  // For "  a b \r\n" the first kept index is 2 and the last is 4, so 4 - 2 + 1 = 3 characters
  // remain: "a b".
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The local name of a DAV element; empty for an element of any other namespace.
std::string_view dav_local_name(std::string_view name) {
  // "DAV:", the separator and "href" give "href". A name without a separator belongs to no
  // namespace and gives an empty result.
  const std::size_t separator = name.find(name_separator);
  if (separator == std::string_view::npos || name.substr(0, separator) != dav_namespace) return {};
  return name.substr(separator + 1);
}

std::uint64_t unsigned_or_zero(const std::optional<std::string>& text) {
  if (!text) return 0;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  // The whole text has to be digits that fit: "12x" stops before its end and gives 0, as does a
  // value beyond 64 bits.
  return error == std::errc{} && end == text->data() + text->size() ? value : 0;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, so a leap day falls at the end of its year; January and February
  // belong to the year before.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  // For 1970-01-01 the year is 1969, era 4, year of era 369. January is month 10 counted from
  // March, so the day of year is (153 * 10 + 2) / 5 + 1 - 1 = 306. The day of era is 135080, and 4
  // * 146097 + 135080 - 719468 = 0.
  const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

std::optional<unsigned> number(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text left over after the digits is refused, and so is a sign or a leading blank, which
  // from_chars does not take for unsigned values.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

// The texts of a response that are read; each keeps its first non-empty
// value (servers list properties they lack as empty elements under a 404).
// Named, not anonymous: the reader's state, which has external linkage, holds one.
namespace multistatus_fields {
enum class Field : std::uint8_t { none, href, length, modified, etag, lock_owner, lock_token };
}  // namespace multistatus_fields

using multistatus_fields::Field;

struct MultistatusReader::State {
  XML_Parser parser = nullptr;
  std::function<bool(DavResponse&&)> on_response;
  std::optional<std::string> refusal;
  bool handler_stopped = false;
  // Some servers write an error's text after a complete reply (rclone after
  // a failed walk): once the root element closes, the rest is only counted.
  bool root_closed = false;
  std::uint64_t root_end = 0;  // the offset in the reply just past the root's end tag
  std::uint64_t fed = 0;       // bytes handed to expat so far
  std::uint64_t trailing = 0;
  bool trailing_blank = true;

  int depth = 0;
  int response_depth = 0;  // the depth of the open response element; 0 outside one
  // Like response_depth, these hold the depth at which the element opened and 0 while none is
  // open, so the end tag is recognised by depth alone.
  int activelock_depth = 0;
  int locktoken_depth = 0;
  int owner_depth = 0;
  DavResponse response;
  // Kept as text until the response ends, when they are turned into a number and a time.
  std::optional<std::string> length, modified;
  DavResponse::ActiveLock lock;
  Field field = Field::none;
  int field_depth = 0;
  std::string text;

  ~State() {
    if (parser != nullptr) XML_ParserFree(parser);
  }

  // The first reason wins, since expat may still make a callback after it was told to stop.
  // XML_FALSE ends the parse for good instead of suspending it.
  void refuse(std::string why) {
    if (refusal) return;
    refusal = std::move(why);
    XML_StopParser(parser, XML_FALSE);
  }

  void start(std::string_view name) {
    ++depth;
    const std::string_view local = dav_local_name(name);
    if (response_depth == 0) {
      if (local == "response") {
        response_depth = depth;
        response = {};
        length.reset();
        modified.reset();
      }
      return;
    }
    if (local == "collection") response.collection = true;
    if (local == "activelock" && activelock_depth == 0) {
      activelock_depth = depth;
      lock = {};
    }
    if (activelock_depth != 0 && local == "locktoken" && locktoken_depth == 0) locktoken_depth = depth;
    // The owner's text is taken whole, child elements included. While this field is open the check
    // below keeps an inner href from starting its own, so an owner holding an href with the text
    // "me" gives "me".
    if (activelock_depth != 0 && local == "owner" && owner_depth == 0) {
      owner_depth = depth;
      begin(Field::lock_owner);
      return;
    }
    if (field != Field::none) return;
    // Only a direct child of the response names the resource: with the response at depth 2, the
    // href must be at 3. Deeper ones count only inside a lock token.
    if (local == "href" && depth == response_depth + 1) begin(Field::href);
    if (local == "href" && locktoken_depth != 0) begin(Field::lock_token);
    if (local == "getcontentlength") begin(Field::length);
    if (local == "getlastmodified") begin(Field::modified);
    if (local == "getetag") begin(Field::etag);
  }

  void begin(Field wanted) {
    field = wanted;
    field_depth = depth;
    text.clear();
  }

  void characters(std::string_view data) {
    if (field == Field::none) return;
    // Expat may deliver one text in several pieces, so the limit is checked against the sum,
    // before blanks are trimmed.
    if (text.size() + data.size() > max_property_text) return refuse("a property's text is too long");
    text.append(data);
  }

  void keep(std::optional<std::string>& slot) {
    const std::string_view value = trimmed(text);
    if (!slot && !value.empty()) slot = std::string(value);
  }

  void close_field() {
    switch (field) {
      case Field::href:
        if (response.href.empty()) response.href = std::string(trimmed(text));
        break;
      case Field::length: keep(length); break;
      case Field::modified: keep(modified); break;
      case Field::etag: keep(response.etag); break;
      case Field::lock_owner: lock.owner = std::string(trimmed(text)); break;
      case Field::lock_token:
        if (lock.token.empty()) lock.token = std::string(trimmed(text));
        break;
      case Field::none: break;
    }
    field = Field::none;
  }

  void end() {
    // depth is still that of the closing element here, at least 1, so a tracker at 0 matches
    // nothing. End tags of children inside a field have a greater depth and leave it open.
    if (field != Field::none && depth == field_depth) close_field();
    if (depth == owner_depth) owner_depth = 0;
    if (depth == locktoken_depth) locktoken_depth = 0;
    if (depth == activelock_depth) {
      activelock_depth = 0;
      // A lock without a token is dropped.
      if (!lock.token.empty()) response.locks.push_back(std::move(lock));
    }
    if (depth == response_depth) {
      response_depth = 0;
      response.size = unsigned_or_zero(length);
      if (modified) response.modified_at = parse_http_date(*modified).value_or(0);
      // A response without an href is passed over silently. A handler that returns false ends the
      // parse, and the flag lets the caller tell this from a bad reply.
      if (!response.href.empty() && !on_response(std::move(response))) {
        handler_stopped = true;
        refuse("the listing was stopped");
      }
    }
    // Stopping here keeps expat from reading text after the root as an error. An end tag of 16
    // bytes at offset 100 gives a root_end of 116.
    if (--depth == 0 && !refusal) {
      root_closed = true;
      root_end = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser)) +
                 static_cast<std::uint64_t>(XML_GetCurrentByteCount(parser));
      XML_StopParser(parser, XML_FALSE);
    }
  }

  void count_trailing(std::string_view rest) {
    trailing += rest.size();
    // One piece that is not blank settles it for good; until then the bytes are counted, but
    // trailing_bytes reports 0, so a final newline goes unnoticed.
    if (trailing_blank) trailing_blank = trimmed(rest).empty();
  }
};

namespace {

using State = MultistatusReader::State;

void XMLCALL on_start(void* user, const XML_Char* name, const XML_Char**) { static_cast<State*>(user)->start(name); }
void XMLCALL on_end(void* user, const XML_Char*) { static_cast<State*>(user)->end(); }
void XMLCALL on_characters(void* user, const XML_Char* data, int size) {
  static_cast<State*>(user)->characters({data, static_cast<std::size_t>(size)});
}
// No reply needs a document type, and refusing one keeps entities out.
void XMLCALL on_doctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<State*>(user)->refuse("multistatus reply declares a document type");
}

}  // namespace

MultistatusReader::MultistatusReader(std::function<bool(DavResponse&&)> on_response)
    : state_(std::make_unique<State>()) {
  state_->on_response = std::move(on_response);
  state_->parser = XML_ParserCreateNS(nullptr, name_separator);
  // The refusal is set directly because refuse would stop a parser that does not exist. feed then
  // returns false and finish gives the reason, neither of them touching the null pointer.
  if (state_->parser == nullptr) {
    state_->refusal = "multistatus reply: out of memory";
    return;
  }
  // The handlers get a raw pointer to the state, which sits on the heap and owns the parser, so
  // the pointer holds as long as the parser does.
  XML_SetUserData(state_->parser, state_.get());
  XML_SetElementHandler(state_->parser, on_start, on_end);
  XML_SetCharacterDataHandler(state_->parser, on_characters);
  XML_SetStartDoctypeDeclHandler(state_->parser, on_doctype);
}

MultistatusReader::~MultistatusReader() = default;

bool MultistatusReader::feed(std::string_view chunk) {
  // expat counts in int; a piece at a time keeps far below it.
  constexpr std::size_t most_at_once = 1 << 20;
  State& s = *state_;
  while (!s.refusal && !chunk.empty()) {
    if (s.root_closed) {
      s.count_trailing(chunk);
      break;
    }
    const std::size_t size = std::min(chunk.size(), most_at_once);
    const bool parsed = XML_Parse(s.parser, chunk.data(), static_cast<int>(size), XML_FALSE) == XML_STATUS_OK;
    // This is asked before the parse result, because the stop at the root's end makes XML_Parse
    // report failure too.
    if (s.root_closed) {
      // What followed the end tag in this piece; later pieces are counted whole.
      const std::uint64_t used = std::min<std::uint64_t>(s.root_end - std::min(s.root_end, s.fed), size);
      // With 100 bytes fed before, a piece of 50 and a root_end of 130, 30 bytes were used and 20
      // are trailing. The inner minimum keeps the subtraction from wrapping below zero.
      s.count_trailing(chunk.substr(used, size - used));
    } else if (!parsed && !s.refusal) {
      s.refusal = std::string("multistatus reply is not XML: ") + XML_ErrorString(XML_GetErrorCode(s.parser));
    }
    s.fed += size;
    chunk.remove_prefix(size);
  }
  return !s.refusal;
}

std::expected<void, std::string> MultistatusReader::finish() {
  State& s = *state_;
  // The empty final call makes expat report a document that is still open. It is skipped once the
  // root has closed, as the parser was stopped there, and a refusal raised by a handler during the
  // call keeps its own reason.
  if (!s.refusal && !s.root_closed && XML_Parse(s.parser, nullptr, 0, XML_TRUE) != XML_STATUS_OK && !s.refusal)
    s.refusal = std::string("multistatus reply is not XML: ") + XML_ErrorString(XML_GetErrorCode(s.parser));
  if (s.refusal) return std::unexpected(*s.refusal);
  return {};
}

bool MultistatusReader::stopped_by_handler() const noexcept { return state_->handler_stopped; }

std::uint64_t MultistatusReader::trailing_bytes() const noexcept {
  return state_->trailing_blank ? 0 : state_->trailing;
}

std::expected<std::vector<DavResponse>, std::string> parse_multistatus(std::string_view xml,
                                                                       std::uint64_t* trailing_bytes) {
  std::vector<DavResponse> responses;
  MultistatusReader reader([&](DavResponse&& response) {
    responses.push_back(std::move(response));
    return true;
  });
  // The result of feed can be ignored, since finish returns the same refusal.
  reader.feed(xml);
  if (auto done = reader.finish(); !done) return std::unexpected(std::move(done.error()));
  if (trailing_bytes != nullptr) *trailing_bytes = reader.trailing_bytes();
  return responses;
}

std::optional<std::int64_t> parse_http_date(std::string_view text) {
  // "Wdy, DD Mon YYYY HH:MM:SS GMT"
  text = trimmed(text);
  // The length is checked first, so the fixed positions read below all exist. The weekday is not
  // compared with the date.
  if (text.size() != 29 || text[3] != ',' || !text.ends_with(" GMT")) return std::nullopt;
  static constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  unsigned month = 0;
  while (month < months.size() && months[month] != text.substr(8, 3)) ++month;
  const auto day = number(text.substr(5, 2));
  const auto year = number(text.substr(12, 4));
  const auto hour = number(text.substr(17, 2));
  const auto minute = number(text.substr(20, 2));
  const auto second = number(text.substr(23, 2));
  // An unknown month name leaves month at 12. Second 60 is let through for leap seconds and gives
  // the same time as second 0 of the next minute.
  if (month == months.size() || !day || !year || !hour || !minute || !second || *day < 1 || *day > 31 || *hour > 23 ||
      *minute > 59 || *second > 60 || text[16] != ' ' || text[19] != ':' || text[22] != ':')
    return std::nullopt;
  const std::int64_t days = days_from_civil(*year, month + 1, *day);
  // "Thu, 01 Jan 1970 00:00:01 GMT" has 0 days, hours and minutes and 1 second, which gives 1000
  // milliseconds.
  return ((days * 24 + *hour) * 60 + *minute) * 60 * 1000 + std::int64_t{*second} * 1000;
}

}  // namespace safecore::webdav
