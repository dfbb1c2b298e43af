#include "crypto_core/share.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "crypto_core/random.hpp"
#include "crypto_core/tests/test_support.hpp"

namespace crypto_core::share {
namespace share_test {

using test::decrypt_text;

std::vector<std::uint8_t> plain(const base::SecretBytes& b) { return {b.begin(), b.end()}; }

TEST(Share, SealOpenAndExpiry) {
  const auto item = test::bytes_of(R"({"type":"login","title":"bank"})");
  auto sealed = seal_share(item, 1'700'000'000);
  ASSERT_TRUE(sealed);
  EXPECT_EQ(sealed->blob.ct.size(), item.size() + 16);
  auto opened = open_share(sealed->blob, sealed->key, 1'700'000'000);
  ASSERT_TRUE(opened);
  EXPECT_EQ(plain(*opened), item);
  EXPECT_TRUE(open_share(sealed->blob, sealed->key, 0));
  EXPECT_CRYPTO_ERROR(open_share(sealed->blob, sealed->key, 1'700'000'001), decrypt_text);

  ShareBlob extended = sealed->blob;
  extended.exp += 3600;
  EXPECT_CRYPTO_ERROR(open_share(extended, sealed->key, 0), decrypt_text);
  auto other_key = random_key32();
  EXPECT_CRYPTO_ERROR(open_share(sealed->blob, *other_key, 0), decrypt_text);
  ShareBlob truncated = sealed->blob;
  truncated.ct.resize(15);
  EXPECT_CRYPTO_ERROR(open_share(truncated, sealed->key, 0), decrypt_text);
}

TEST(Share, PlaintextRules) {
  EXPECT_CRYPTO_ERROR(seal_share({}, 10), "invalid argument: share plaintext empty");
  auto one = seal_share(test::bytes_of("x"), 10);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->blob.ct.size(), 17u);
  auto again = seal_share(test::bytes_of("x"), 10);
  ASSERT_TRUE(again);
  EXPECT_FALSE(one->key == again->key);
  EXPECT_NE(one->blob.nonce, again->blob.nonce);
  EXPECT_NE(format_share_blob(one->blob), format_share_blob(again->blob));
}

TEST(Share, AadLayout) {
  const auto aad = share_aad(0x0102030405060708ull);
  EXPECT_EQ(std::string(aad.begin(), aad.begin() + 17), "orbalen-share/v1/");
  EXPECT_EQ(base::hex_encode(std::span(aad).subspan(17)), "0102030405060708");
}

TEST(ShareBlobText, RoundTrip) {
  auto sealed = seal_share(test::bytes_of("payload"), 1234567890);
  ASSERT_TRUE(sealed);
  const std::string text = format_share_blob(sealed->blob);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_TRUE(text.starts_with("orbalen-share-v1\n"));
  auto parsed = parse_share_blob(text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, sealed->blob);
}

TEST(ShareBlobText, ParserTable) {
  ShareBlob blob;
  blob.nonce.fill(0xfb);  // Base64 of 0xfb uses "-" and "_"
  blob.exp = 1700000000;
  blob.ct = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  const std::string good = format_share_blob(blob);
  const std::string nonce_line = base::base64_encode(blob.nonce, base::Base64Form::url_unpadded);
  const std::string ct_line = base::base64_encode(blob.ct, base::Base64Form::url_unpadded);
  ASSERT_EQ(nonce_line.size(), 32u);
  const std::string head = "orbalen-share-v1\n" + nonce_line + "\n";

  struct Case {
    std::string text;
    std::string result;  // "(success)" or the error text
  };
  const std::string ok = "(success)";
  const Case cases[] = {
      {good, ok},
      {"orbalen-share-v1\r\n" + nonce_line + "\r\n1700000000\r\n" + ct_line + "\r\n", ok},
      {good.substr(0, good.size() - 1), ok},
      {good + "a fifth line\n", ok},
      {head + " 1700000000 \n" + ct_line, ok},
      {head + "+1700000000\n" + ct_line, ok},
      {head + "0001700000000\n" + ct_line, ok},
      {"", "invalid argument: share blob: missing header"},
      {"orbalen-share-v2\n", "unsupported format version: 0"},
      {"orbalen-share-v1 \n" + nonce_line + "\n1\n" + ct_line, "unsupported format version: 0"},
      {"orbalen-share-v", "unsupported format version: 0"},
      {"orbalen-share-v1\n", "invalid argument: share blob: missing nonce"},
      {head, "invalid argument: share blob: missing exp"},
      {head + "1700000000\n", "invalid argument: share blob: missing ct"},
      // All four lines are fetched before any is decoded.
      {"orbalen-share-v1\n!!\n1\n", "invalid argument: share blob: missing ct"},
      {"orbalen-share-v1\n" + nonce_line + "=\n1\n" + ct_line, "invalid argument: share blob: nonce decode"},
      {"orbalen-share-v1\n" + nonce_line.substr(1) + "\n1\n" + ct_line, "invalid argument: share blob: nonce decode"},
      {"orbalen-share-v1\n" + base::base64_encode(std::vector<std::uint8_t>(23, 7), base::Base64Form::url_unpadded) +
           "\n1\n" + ct_line,
       "invalid argument: share blob: nonce length"},
      {"orbalen-share-v1\n" + std::string(32, '+') + "\n1\n" + ct_line, "invalid argument: share blob: nonce decode"},
      {head + "-5\n" + ct_line, "invalid argument: share blob: exp parse"},
      {head + "1e9\n" + ct_line, "invalid argument: share blob: exp parse"},
      {head + "\n" + ct_line, "invalid argument: share blob: exp parse"},
      {head + "18446744073709551616\n" + ct_line, "invalid argument: share blob: exp parse"},
      {head + "+\n" + ct_line, "invalid argument: share blob: exp parse"},
      {head + "1 2\n" + ct_line, "invalid argument: share blob: exp parse"},
      {head + "18446744073709551615\n" + ct_line, ok},
      {head + "1\n" + ct_line + "=", "invalid argument: share blob: ct decode"},
      {head + "1\n" + ct_line + " ", "invalid argument: share blob: ct decode"},
      {head + "1\n", "invalid argument: share blob: missing ct"},  // a final LF opens no new line
      {head + "1\n\n", ok},  // an empty ct line parses; the share then fails to open
  };
  for (const auto& c : cases) {
    EXPECT_CRYPTO_ERROR(parse_share_blob(c.text), c.result) << c.text;
  }
  auto empty_ct = parse_share_blob(head + "1\n\n");
  ASSERT_TRUE(empty_ct);
  EXPECT_TRUE(empty_ct->ct.empty());
  EXPECT_EQ(parse_share_blob(head + "+007\n" + ct_line)->exp, 7u);
}

TEST(ShareKeyText, Shape) {
  for (int i = 0; i < 20; ++i) {
    auto key = random_key32();
    ASSERT_TRUE(key);
    const base::SecretString text = format_share_key(*key);
    const std::string_view v = text.view();
    ASSERT_EQ(v.size(), 76u);
    EXPECT_TRUE(v.starts_with("OBS1-"));
    for (std::size_t pos = 4; pos < v.size(); pos += 6) EXPECT_EQ(v[pos], '-');
    EXPECT_TRUE(v.back() == '0' || v.back() == 'G') << v.back();
    auto parsed = parse_share_key(v);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(*parsed == *key);
  }
}

TEST(ShareKeyText, ChecksumEqualsB3sum) {
  std::array<std::uint8_t, 32> raw{};
  for (int i = 0; i < 32; ++i) raw[i] = static_cast<std::uint8_t>(i * 7);
  const base::SecretKey32 key(raw);
  const auto path = std::filesystem::temp_directory_path() / ("orbalen-share-" + std::to_string(::getpid()));
  {
    std::ofstream out(path, std::ios::binary);
    out << "orbalen-share-key-checksum-v1";
    out.write(reinterpret_cast<const char*>(raw.data()), 32);
  }
  const std::string digest = test::run_command("b3sum --no-names '" + path.string() + "'");
  std::filesystem::remove(path);
  ASSERT_GE(digest.size(), 10u) << "b3sum not available";
  std::vector<std::uint8_t> bytes(raw.begin(), raw.end());
  const auto checksum = test::from_hex(digest.substr(0, 10));
  bytes.insert(bytes.end(), checksum.begin(), checksum.end());
  const std::string symbols = base::crockford32_encode(bytes);
  std::string expected = "OBS1";
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    if (i % 5 == 0) expected.push_back('-');
    expected.push_back(symbols[i]);
  }
  EXPECT_EQ(format_share_key(key).view(), expected);
}

TEST(ShareKeyText, ToleranceTable) {
  auto key = random_key32();
  ASSERT_TRUE(key);
  const std::string canonical(format_share_key(*key).view());
  std::string compact;
  for (char c : canonical) {
    if (c != '-') compact.push_back(c);
  }
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  auto replace_all = [](std::string s, char from, char to) {
    std::replace(s.begin(), s.end(), from, to);
    return s;
  };
  // With every 0 typed as O and every 1 as I or L, where the key has any.
  const std::string letters_for_digits = replace_all(replace_all(canonical.substr(4), '0', 'O'), '1', 'I');

  const std::string accepted[] = {
      canonical,
      lower(canonical),
      compact,
      lower(compact),
      "  " + canonical + "\n",
      "O-B-S-1" + canonical.substr(4),
      "obs1 " + canonical.substr(5, 17) + "\t\r\n" + canonical.substr(22),
      canonical.substr(0, 30) + "\xc2\xa0" + canonical.substr(30) + "\xe3\x80\x80",  // NBSP, ideographic space
      canonical.substr(0, 10) + "\xe2\x80\xa8" + canonical.substr(10),               // line separator
      "OBS1" + letters_for_digits,
      "OBS1" + replace_all(letters_for_digits, 'I', 'L'),
      "OBS1" + lower(replace_all(letters_for_digits, 'I', 'L')),
      "--OBS1--" + compact.substr(4) + "--",
  };
  for (const auto& text : accepted) {
    auto parsed = parse_share_key(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_TRUE(*parsed == *key) << text;
  }

  std::string changed_symbol = canonical;
  changed_symbol[6] = changed_symbol[6] == 'A' ? 'B' : 'A';
  std::string changed_checksum = canonical;
  changed_checksum[71] = changed_checksum[71] == 'A' ? 'B' : 'A';
  std::string last_bit_set = canonical;
  last_bit_set.back() = last_bit_set.back() == '0' ? '1' : 'H';
  const std::string refused[] = {
      "",
      "OBS1",
      canonical.substr(0, canonical.size() - 1),  // 59 symbols
      canonical + "0",                            // 61 symbols
      "OBS2" + canonical.substr(4),
      "OBS" + canonical.substr(4),
      canonical.substr(4),
      canonical.substr(0, 20) + "U" + canonical.substr(21),
      canonical.substr(0, 20) + "*" + canonical.substr(21),
      canonical.substr(0, 20) + "\xc3\xa9" + canonical.substr(21),
      canonical.substr(0, 20) + "\xff" + canonical.substr(21),
      canonical.substr(0, 20) + "_" + canonical.substr(21),
      changed_symbol,
      changed_checksum,
      last_bit_set,
  };
  for (const auto& text : refused) {
    EXPECT_CRYPTO_ERROR(parse_share_key(text), "invalid argument: invalid share key") << text;
  }
}

}  // namespace share_test
}  // namespace crypto_core::share
