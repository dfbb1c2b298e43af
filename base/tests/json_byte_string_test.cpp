// Byte strings taken whole must read and write exactly as the element-by-
// element path does: same bytes, same errors at the same places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/json/codec.hpp"

namespace json_byte_string_test {

namespace j = base::json;
using Bytes = std::vector<std::uint8_t>;

// The element path: a text reader that never offers a byte string whole.
class ElementwiseSource final : public j::Source {
 public:
  explicit ElementwiseSource(std::string_view text) : inner_(text) {}
  std::expected<j::ValueKind, j::JsonError> peek() override { return inner_.peek(); }
  std::expected<void, j::JsonError> read_null() override { return inner_.read_null(); }
  std::expected<bool, j::JsonError> read_bool() override { return inner_.read_bool(); }
  std::expected<j::Number, j::JsonError> read_number() override { return inner_.read_number(); }
  std::expected<void, j::JsonError> read_string(base::SecretString& out) override { return inner_.read_string(out); }
  // Each element of an array or member of an object passed over on its own.
  std::expected<void, j::JsonError> skip() override {
    auto kind = inner_.peek();
    if (!kind) return std::unexpected(kind.error());
    if (*kind != j::ValueKind::array && *kind != j::ValueKind::object) return inner_.skip();
    const bool object = *kind == j::ValueKind::object;
    if (auto opened = object ? inner_.begin_object() : inner_.begin_array(); !opened) return opened;
    base::SecretString key;
    for (;;) {
      auto more = object ? inner_.next_key(key) : inner_.next_element();
      if (!more) return std::unexpected(more.error());
      if (!*more) return {};
      if (auto skipped = skip(); !skipped) return skipped;
    }
  }
  std::expected<void, j::JsonError> read_value(j::Value& out) override { return inner_.read_value(out); }
  std::expected<void, j::JsonError> begin_object() override { return inner_.begin_object(); }
  std::expected<bool, j::JsonError> next_key(base::SecretString& key) override { return inner_.next_key(key); }
  std::expected<void, j::JsonError> begin_array() override { return inner_.begin_array(); }
  std::expected<bool, j::JsonError> next_element() override { return inner_.next_element(); }
  std::expected<std::size_t, j::JsonError> begin_tagged_object(const j::TagSpec& tag) override {
    return inner_.begin_tagged_object(tag);
  }
  j::JsonError error(j::ErrorKind kind, std::string message) const override {
    return inner_.error(kind, std::move(message));
  }
  std::expected<void, j::JsonError> finish() { return inner_.finish(); }

 private:
  j::TextSource inner_;
};

// What a read gave: the bytes, or the error's text.
struct Outcome {
  Bytes bytes;
  std::string error;
  bool operator==(const Outcome&) const = default;
};

template <class Source>
Outcome read_outcome(Source& source) {
  Outcome outcome;
  // As in a record, where the reader has looked at the text before its
  // arrays: only then is a byte string taken whole.
  if (auto looked = source.peek(); !looked) return {{}, looked.error().to_string()};
  auto read = j::read_from(source, outcome.bytes);
  if (read) read = source.finish();
  if (!read) return {{}, read.error().to_string()};
  return outcome;
}

template <class Source>
std::string outcome(Source& source) {
  const Outcome read = read_outcome(source);
  if (!read.error.empty()) return "error " + read.error;
  std::string text = "bytes";
  for (auto b : read.bytes) text += " " + std::to_string(b);
  return text;
}

// Short arrays, well-formed and faulty, with the shapes around them.
std::vector<std::string> short_arrays() {
  return {
      "[]",
      "[ ]",
      "[0]",
      "[255]",
      "[1,2,3]",
      " [ 0 , 9 ,\n 10 , 99, 100,255 ] ",
      "[256]",
      "[01]",
      "[00]",
      "[-1]",
      "[1.0]",
      "[1e2]",
      "[1E2]",
      "[1,]",
      "[,1]",
      "[1 2]",
      "[1,,2]",
      "[1",
      "[1,",
      "[",
      "[\"1\"]",
      "[1000]",
      "[2550]",
      "[[1]]",
      "{\"a\":1}",
      "1",
      "null",
      "[1]x",
      "[1,2]]",
      "[ 3 ,\t4\r\n]",
      // The pretty layout, a number cut short by the end, and the ends of long runs.
      "[\n  12,\n  0,\n  255\n]",
      "[12,3",
      "[1,2,3,4,5,6,7,8,9,10,11]",
      "[1,2,3,4,5,6,7,8,9,10,11,]",
      "[200,201,202,203,204,205,206,207,208,209,256]",
      "[ ]]",
      "[7 ]",
      "[ 7]",
  };
}

TEST(JsonByteStrings, ReadWholeExactlyAsElementByElement) {
  const std::vector<std::string> texts = short_arrays();
  for (const auto& text : texts) {
    j::TextSource whole(text);
    ElementwiseSource elementwise(text);
    EXPECT_EQ(outcome(whole), outcome(elementwise)) << text;
  }
}

template <class Source>
std::string skip_outcome(Source& source) {
  auto skipped = source.skip();
  if (skipped) skipped = source.finish();
  return skipped ? std::string("skipped") : "error " + skipped.error().to_string();
}

// A value under a key that a record does not know is skipped; a byte string
// is passed over whole, and everything, whole or not, is skipped as the
// element path skips it: the same texts refused with the same errors.
TEST(JsonByteStrings, SkippedExactlyAsElementByElement) {
  std::vector<std::string> texts = short_arrays();
  texts.insert(texts.end(), {
                                " [ 0 , 9 ,\n 10 ] ",
                                "[1.5]",
                                "[1,[2]]",
                                "[[1],2]",
                                "[1,{\"a\":[2]}]",
                                "[1,null]",
                                "[300,1]",
                                "[true]",
                                "[1,\"]\"]",
                                "{\"a\":[1,2]}",
                            });
  // Past the length decoded without counting first (the long ones take the
  // same path as a byte string read: LongArraysReadExactlyAsElementByElement).
  for (const std::string& fault : {std::string(), std::string("256"), std::string("1 2"), std::string("\"x\"")}) {
    std::string text = "[";
    constexpr std::size_t count = 9000;
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) text += ",";
      text += i == count / 2 && !fault.empty() ? fault : std::to_string((i * 37) % 256);
    }
    texts.push_back(text + "]");
  }
  for (const auto& text : texts) {
    j::TextSource whole(text);
    ElementwiseSource elementwise(text);
    EXPECT_EQ(skip_outcome(whole), skip_outcome(elementwise)) << text.substr(0, 60);
  }
}

// The laid-out form of the item files (a newline and runs of eight spaces
// and more between elements), and arrays on either side of the length that
// is decoded without counting first, with and without a fault at the end.
TEST(JsonByteStrings, IndentedAndMidLengthArraysReadAsElementByElement) {
  std::vector<std::string> texts = {
      "[\n        12,\n        0,\n        255\n      ]",
      "[\n                1,\n                2\n]",
      "[\n        \t 1,\n         2,\n       3\n]",
      "[\n        1,\n        \n        2]",
      "[1,\n        ]",
      "[1,\n        01]",
      "[1,\n        256]",
      "[1,\n        -1]",
  };
  for (const std::size_t count : {std::size_t{4095}, std::size_t{4096}, std::size_t{4097}, std::size_t{9000}})
    for (const std::string& last : {std::string("7"), std::string("256"), std::string("")}) {
      std::string text = "[";
      for (std::size_t i = 0; i + 1 < count; ++i) text += std::to_string(i % 10) + ",";
      text += last + "]";
      texts.push_back(std::move(text));
    }
  for (const auto& text : texts) {
    j::TextSource whole(text);
    ElementwiseSource elementwise(text);
    EXPECT_TRUE(read_outcome(whole) == read_outcome(elementwise)) << text.substr(0, 60);
  }
}

// Every value in the item files' layout, and many arrays made of near misses
// (the characters beside the digits in ASCII, four digits, leading zeros,
// 256, separators out of place) at every place, each read as the element path
// reads it.
TEST(JsonByteStrings, NearMissesAnywhereReadAsElementByElement) {
  std::string every = "[";
  for (int value = 0; value < 256; ++value)
    every += (value == 0 ? "\n        " : ",\n        ") + std::to_string(value);
  every += "\n      ]";
  std::vector<std::string> texts = {every};
  const std::vector<std::string> numbers = {
      "0",    "7", "10", "99", "100", "199", "255", "256", "300", "01",  "001", "1000",
      "2550", "/", ":",  "9:", "1/",  "",    "-1",  "1.5", "1e2", "0x1", "25",  "5"};
  const std::vector<std::string> separators = {",", ", ", ",\n        ", " ,", ",\n      \t ", ",,", " ", ",\n"};
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  auto next = [&state](std::size_t below) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::size_t>(state % below);
  };
  for (int round = 0; round < 4000; ++round) {
    std::string text = "[";
    const std::size_t count = 1 + next(24);
    for (std::size_t i = 0; i < count; ++i) {
      // Mostly good elements, so that a fault lands after some fast reads.
      const bool fault = next(8) == 0;
      if (i > 0) text += fault ? separators[next(separators.size())] : separators[next(3)];
      text += fault ? numbers[next(numbers.size())] : std::to_string(next(256));
    }
    text += next(4) == 0 ? "\n]" : "]";
    texts.push_back(std::move(text));
  }
  for (const auto& text : texts) {
    j::TextSource whole(text);
    ElementwiseSource elementwise(text);
    EXPECT_EQ(outcome(whole), outcome(elementwise)) << text;
  }
}

// Arrays long enough to be read in parts on several threads, each with one
// fault at the start, the end or where a part may begin; every one reads as
// the element path reads it.
constexpr std::size_t long_count = 400'000;  // about 1.4 million characters
const std::vector<std::string> long_faults = {"256", "01", ",", "1 2", " 7 ", "-1", "1.5", "x"};
const std::vector<std::size_t> long_places = {
    0, long_count / 4, long_count / 2, long_count / 2 + 1, long_count * 3 / 4, long_count - 1};
struct Fault {
  std::string text;  // "": none
  std::size_t place = 0;
};

void expect_long_arrays_read_as_element_by_element(const std::vector<Fault>& cases) {
  // The elements and the separator before each, made once; each case
  // splices its fault in.
  std::vector<std::string> elements(long_count);
  for (std::size_t i = 0; i < long_count; ++i)
    elements[i] = (i == 0 ? "" : i % 7 == 0 ? ", " : ",") + std::to_string((i * 37) % 256);
  for (const auto& [fault, place] : cases) {
    std::string text = "[";
    text.reserve(long_count * 5);
    for (std::size_t i = 0; i < long_count; ++i) {
      if (i == place && !fault.empty()) {
        text += i == 0 ? "" : i % 7 == 0 ? ", " : ",";
        text += fault;
      } else {
        text += elements[i];
      }
    }
    text += "]";
    j::TextSource whole(text);
    ElementwiseSource elementwise(text);
    // Compared without printing: a mismatch would print megabytes.
    EXPECT_TRUE(read_outcome(whole) == read_outcome(elementwise)) << "fault '" << fault << "' at " << place;
  }
}

// Every fault where the second part begins on any number of threads (the
// middle), and two faults at every other place; the long run has every
// fault at every place.
TEST(JsonByteStrings, LongArraysReadExactlyAsElementByElement) {
  std::vector<Fault> cases = {{"", 0}};
  for (const auto& fault : long_faults) cases.push_back({fault, long_count / 2});
  for (const std::size_t place : long_places)
    if (place != long_count / 2)
      for (const char* fault : {"256", "1 2"}) cases.push_back({fault, place});
  expect_long_arrays_read_as_element_by_element(cases);
}

TEST(JsonByteStringsLong, LongArraysReadExactlyAsElementByElement) {
  std::vector<Fault> cases = {{"", 0}};
  for (const auto& fault : long_faults)
    for (const std::size_t place : long_places) cases.push_back({fault, place});
  expect_long_arrays_read_as_element_by_element(cases);
}

TEST(JsonByteStrings, WrittenAsTheElementPathWritesThem) {
  Bytes every(256);
  for (std::size_t i = 0; i < every.size(); ++i) every[i] = static_cast<std::uint8_t>(i);
  for (const Bytes& bytes : {Bytes{}, Bytes{0}, Bytes{7, 70, 200}, every}) {
    for (auto layout : {j::Layout::compact, j::Layout::pretty}) {
      base::SecretString fast, slow;
      {
        j::Writer w(fast, layout);
        w.begin_array();
        w.byte_array(bytes);
        w.byte_array(bytes);
        w.end_array();
      }
      {
        j::Writer w(slow, layout);
        w.begin_array();
        for (int twice = 0; twice < 2; ++twice) {
          w.begin_array();
          for (auto b : bytes) w.unsigned_integer(b);
          w.end_array();
        }
        w.end_array();
      }
      EXPECT_EQ(fast.view(), slow.view());
      base::SecretString single;
      {
        j::Writer w(single, layout);
        w.begin_array();
        for (auto b : bytes) w.unsigned_integer(b);
        w.end_array();
      }
      EXPECT_EQ(j::to_text(bytes, layout).view(), single.view());
    }
  }
  // A long string goes through the writer's buffered sink in pieces.
  Bytes large(100'000, 211);
  std::string through_sink;
  {
    j::Writer w(through_sink, j::Layout::compact);
    w.byte_array(large);
  }
  auto back = j::read<Bytes>(through_sink);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, large);
}

TEST(JsonByteStrings, ElementsPutAtAPlaceAreTheArrayBetweenItsBrackets) {
  Bytes every(256);
  for (std::size_t i = 0; i < every.size(); ++i) every[i] = static_cast<std::uint8_t>(255 - i);
  for (const Bytes& bytes : {Bytes{}, Bytes{0}, Bytes{100, 9, 10}, every}) {
    std::string put(bytes.size() * j::most_byte_element_chars, '\0');
    const char* end = j::put_byte_elements(put.data(), bytes);
    put.resize(static_cast<std::size_t>(end - put.data()));
    const std::string array(j::to_text(bytes, j::Layout::compact).view());
    EXPECT_EQ("[" + put, bytes.empty() ? std::string("[") : array.substr(0, array.size() - 1) + ",");
  }
}

// Arrays of a megabyte and more are written in parts side by side; the text
// must still be the plain decimal list, wherever in the output it starts,
// also when the output has to grow for it.
TEST(JsonByteStrings, LongArraysWrittenInPartsReadAsPlainDecimalLists) {
  for (std::size_t size : {1, 12, 48}) {
    for (std::size_t before : {0, 20, 40}) {
      const Bytes bytes(size, static_cast<std::uint8_t>(size * 5));
      std::string expected(before, 'x');
      expected += '[';
      for (std::size_t i = 0; i < size; ++i) expected += (i ? "," : "") + std::to_string(bytes[i]);
      expected += ']';
      std::string plain(before, 'x');
      plain.shrink_to_fit();
      {
        j::Writer w(plain, j::Layout::compact);
        w.byte_array(bytes);
      }
      EXPECT_EQ(plain, expected) << size << " bytes after " << before;
    }
  }
  constexpr std::size_t parallel_from = 1024 * 1024;
  for (std::size_t size : {parallel_from - 1, parallel_from, parallel_from + 4097}) {
    Bytes bytes(size);
    // Every digit count, in runs that do not line up with the parts.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 131 + i / 7) % 256);
    std::string expected = "{\"a\":[";
    expected.reserve(size * 4 + 16);
    for (std::size_t i = 0; i < size; ++i) {
      if (i) expected += ',';
      expected += std::to_string(bytes[i]);
    }
    expected += "]}";
    std::string plain;
    base::SecretString secret;
    {
      j::Writer to_plain(plain, j::Layout::compact);
      j::Writer to_secret(secret, j::Layout::compact);
      for (j::Writer* w : {&to_plain, &to_secret}) {
        w->begin_object();
        w->key("a");
        w->byte_array(bytes);
        w->end_object();
        w->flush();
      }
    }
    // Compared without printing: a mismatch would print megabytes.
    EXPECT_TRUE(plain == expected) << "plain text, " << size << " bytes";
    EXPECT_TRUE(secret.view() == expected) << "wiping text, " << size << " bytes";
  }
}

// An array in the pretty layout into a plain string is made at its size in
// one go, and through a sink in pieces; the text must be what the element
// path writes, at any depth and with the record's other fields around it,
// also past the room kept after it.
// Keeps what a writer hands it, and the largest piece.
struct PiecesSink : j::Sink {
  std::string text;
  std::size_t largest = 0;
  void write(std::string_view piece) override {
    text += piece;
    largest = std::max(largest, piece.size());
  }
};

TEST(JsonByteStrings, PrettyArraysIntoPlainTextOrASinkAreTheElementPathsText) {
  for (std::size_t size : {1, 3, 1000, 64 * 1024 + 4097}) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 131 + i / 7) % 256);
    for (std::size_t depth : {0, 1, 3}) {
      auto write = [&](j::Writer& w, bool element_path) {
        for (std::size_t d = 0; d < depth; ++d) {
          w.begin_object();
          w.key("before");
          w.unsigned_integer(d);
          w.key("a");
        }
        if (element_path) {
          w.begin_array();
          for (auto b : bytes) w.unsigned_integer(b);
          w.end_array();
        } else {
          w.byte_array(bytes);
        }
        for (std::size_t d = 0; d < depth; ++d) {
          w.key("after");
          w.string(std::string(100'000, 'z'));
          w.end_object();
        }
        w.flush();
      };
      std::string plain;
      base::SecretString slow;
      PiecesSink pieces;
      {
        j::Writer to_plain(plain, j::Layout::pretty);
        j::Writer to_secret(slow, j::Layout::pretty);
        j::Writer to_sink(pieces, j::Layout::pretty);
        write(to_plain, false);
        write(to_secret, true);
        write(to_sink, false);
      }
      EXPECT_TRUE(plain == slow.view()) << size << " bytes at depth " << depth;
      EXPECT_TRUE(pieces.text == slow.view()) << size << " bytes at depth " << depth << " through a sink";
      if (size > 64 * 1024 && depth == 0) {
        EXPECT_LE(pieces.largest, 64u * 1024) << "a sink takes the array in pieces";
      }
    }
  }
}

}  // namespace json_byte_string_test
