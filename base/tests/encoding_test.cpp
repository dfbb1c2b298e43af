#include "base/encoding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace encoding_test {

using base::Base64Form;
using base::DecodeError;

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
std::string text_of(const base::SecretBytes& b) { return std::string(b.begin(), b.end()); }

struct Rfc4648Vector {
  std::string_view plain, padded, unpadded, hex;
};

// RFC 4648 section 10.
constexpr Rfc4648Vector rfc4648[] = {
    {"", "", "", ""},
    {"f", "Zg==", "Zg", "66"},
    {"fo", "Zm8=", "Zm8", "666f"},
    {"foo", "Zm9v", "Zm9v", "666f6f"},
    {"foob", "Zm9vYg==", "Zm9vYg", "666f6f62"},
    {"fooba", "Zm9vYmE=", "Zm9vYmE", "666f6f6261"},
    {"foobar", "Zm9vYmFy", "Zm9vYmFy", "666f6f626172"},
};

TEST(Encoding, Rfc4648VectorsRoundTrip) {
  for (const auto& v : rfc4648) {
    SCOPED_TRACE(std::string(v.plain));
    EXPECT_EQ(base::base64_encode(bytes_of(v.plain), Base64Form::standard_padded), v.padded);
    EXPECT_EQ(base::base64_encode(bytes_of(v.plain), Base64Form::standard_unpadded), v.unpadded);
    EXPECT_EQ(base::base64_encode(bytes_of(v.plain), Base64Form::url_unpadded), v.unpadded);
    EXPECT_EQ(base::hex_encode(bytes_of(v.plain)), v.hex);
    EXPECT_EQ(text_of(base::base64_decode(v.padded, Base64Form::standard_padded).value()), v.plain);
    EXPECT_EQ(text_of(base::base64_decode(v.unpadded, Base64Form::standard_unpadded).value()), v.plain);
    EXPECT_EQ(text_of(base::base64_decode(v.unpadded, Base64Form::url_unpadded).value()), v.plain);
    EXPECT_EQ(text_of(base::hex_decode(v.hex).value()), v.plain);
  }
}

TEST(Encoding, AlphabetsDifferOnlyInTheLastTwoSymbols) {
  const std::vector<std::uint8_t> bytes = {0xfb, 0xff, 0xbf};
  EXPECT_EQ(base::base64_encode(bytes, Base64Form::standard_padded), "+/+/");
  EXPECT_EQ(base::base64_encode(bytes, Base64Form::url_unpadded), "-_-_");
  EXPECT_FALSE(base::base64_decode("-_-_", Base64Form::standard_unpadded));
  EXPECT_FALSE(base::base64_decode("+/+/", Base64Form::url_unpadded));
}

struct Rejection {
  std::string_view text;
  Base64Form form;
  DecodeError error;
};

TEST(Encoding, Base64RejectsMalformedText) {
  const Rejection cases[] = {
      {"Zg", Base64Form::standard_padded, DecodeError::invalid_length},  // padding missing
      {"Zg=", Base64Form::standard_padded, DecodeError::invalid_length},
      {"Zg===", Base64Form::standard_padded, DecodeError::invalid_length},
      {"Z===", Base64Form::standard_padded, DecodeError::invalid_padding},
      {"Zg=A", Base64Form::standard_padded, DecodeError::invalid_padding},  // padding inside
      {"Zm9v====", Base64Form::standard_padded, DecodeError::invalid_padding},
      {"Zh==", Base64Form::standard_padded, DecodeError::non_zero_trailing_bits},
      {"Zm9=", Base64Form::standard_padded, DecodeError::non_zero_trailing_bits},
      {"Zg==", Base64Form::standard_unpadded, DecodeError::invalid_padding},  // padding where none belongs
      {"Zg==", Base64Form::url_unpadded, DecodeError::invalid_padding},
      {"Z", Base64Form::standard_unpadded, DecodeError::invalid_length},
      {"Zm9vY", Base64Form::url_unpadded, DecodeError::invalid_length},
      {"Zh", Base64Form::url_unpadded, DecodeError::non_zero_trailing_bits},
      {"Zm 9", Base64Form::standard_unpadded, DecodeError::invalid_character},
      {"Zm9\n", Base64Form::standard_unpadded, DecodeError::invalid_character},
      {"Zm9*", Base64Form::standard_padded, DecodeError::invalid_character},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    auto decoded = base::base64_decode(c.text, c.form);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), c.error);
  }
}

TEST(Encoding, HexRejectsOddLengthAndForeignDigits) {
  EXPECT_EQ(base::hex_decode("abc").error(), DecodeError::invalid_length);
  EXPECT_EQ(base::hex_decode("0g").error(), DecodeError::invalid_character);
  EXPECT_EQ(base::hex_decode(" 0").error(), DecodeError::invalid_character);
  EXPECT_EQ(text_of(base::hex_decode("666F6f").value()), "foo");  // either case reads
}

TEST(Encoding, CrockfordRoundTripsEveryLength) {
  std::vector<std::uint8_t> bytes;
  for (int n = 0; n < 40; ++n) {
    const auto text = base::crockford32_encode(bytes);
    EXPECT_EQ(text.size(), (bytes.size() * 8 + 4) / 5);
    auto back = base::crockford32_decode(text);
    ASSERT_TRUE(back) << n;
    EXPECT_EQ(std::vector<std::uint8_t>(back->begin(), back->end()), bytes);
    bytes.push_back(static_cast<std::uint8_t>(n * 37 + 11));
  }
}

TEST(Encoding, CrockfordKnownValuesAndLowerCase) {
  const std::vector<std::uint8_t> all_ones = {0xff, 0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(base::crockford32_encode(all_ones), "ZZZZZZZZ");
  const std::vector<std::uint8_t> one = {0x08};  // 00001 000(00)
  EXPECT_EQ(base::crockford32_encode(one), "10");
  EXPECT_EQ(base::crockford32_decode("zzzzzzzz").value().size(), 5u);
}

TEST(Encoding, CrockfordRefusesExcludedLetters) {
  for (std::string_view text : {"I0", "L0", "O0", "U0", "i0", "l0", "o0", "u0", "1-", "1 "}) {
    SCOPED_TRACE(std::string(text));
    EXPECT_EQ(base::crockford32_decode(text).error(), DecodeError::invalid_character);
  }
  EXPECT_EQ(base::crockford32_decode("11").error(), DecodeError::non_zero_trailing_bits);
  EXPECT_EQ(base::crockford32_decode("1").error(), DecodeError::invalid_length);
  EXPECT_EQ(base::crockford32_decode("111").error(), DecodeError::invalid_length);
}

TEST(PercentDecode, UndoesEscapesAndKeepsMalformedOnesAsWritten) {
  const struct {
    std::string_view text, bytes;
  } cases[] = {
      {"a%40b%2f", "a@b/"}, {"%E4%BD%A0", "\xE4\xBD\xA0"},      {"p%zz%4", "p%zz%4"}, {"100%", "100%"},
      {"a+b", "a+b"},       {"%00", std::string_view("\0", 1)},
  };
  for (const auto& c : cases) EXPECT_EQ(base::percent_decode(c.text), c.bytes) << c.text;
}

}  // namespace encoding_test
