// Shared by the foreign-record tests and the record fuzzing harness: reading
// one input along both paths, and the check that an error text holds only the
// codec's own words, never a piece of the input.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "vault_core/import/read.hpp"

namespace import_test_support {

// Words the codec's messages are made of, the records' names and their keys.
inline const std::set<std::string, std::less<>>& error_words() {
  static const std::set<std::string, std::less<>> words = [] {
    std::set<std::string, std::less<>> w;
    for (std::string_view text :
         {// codec and reader vocabulary
          "invalid type a an string number boolean null array object sequence expected struct with element "
          "elements length value integer out of range floating point any duplicate field missing EOF while "
          "parsing list trailing characters comma key must be recursion limit exceeded control character "
          "u0000 u001F found escape UTF lone leading trailing surrogate hex in byte order mark is not allowed "
          "zero at line column unknown variant one u8 u16 u32 u64 i8 i16 i32 i64 f64",
          // 1PUX
          "PxRoot PxAccount PxVault PxVaultAttrs PxItem PxOverview PxOverviewUrl PxDetails PxLoginField PxSection "
          "PxSectionField PxFieldValue PxEmail PxAddress PxSshKey PxSshKeyMeta PxFileRef PxDocAttrs accounts "
          "vaults attrs items name categoryUuid overview details favIndex trashed filesRefs title url urls tags u "
          "loginFields notesPlain sections designation type fields id concealed date monthYear email phone totp "
          "file creditCardNumber creditCardType menu gender address sshKey email_address street city state zip "
          "country privateKey metadata publicKey fingerprint keyType uuid documentAttributes fileName",
          // Bitwarden
          "BwExport BwItem BwLogin BwFolder BwCard BwIdentity BwField BwUri folders notes favorite folderId "
          "login card identity secureNote username password uris uri cardholderName brand expMonth expYear code "
          "firstName lastName address1 address2 address3 postalCode",
          // Credential Exchange
          "CxfExport CxfItem CxfCard CxfWifi CxfApiKey CxfSshKey CxfPasskey CxfField subtitle wifi api_key "
          "ssh_key passkeys rp_id user_name user_handle credential_id private_key algorithm ssid security hidden "
          "cardholder cvv pin expiry key_type comment label"}) {
      std::size_t at = 0;
      while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        w.emplace(text.substr(at, end - at));
        at = end + 1;
      }
    }
    return w;
  }();
  return words;
}

// Whether every word of the message is one of error_words() or a number.
inline bool only_codec_words(std::string_view message) {
  std::size_t at = 0;
  while (at < message.size()) {
    if (!std::isalnum(static_cast<unsigned char>(message[at])) && message[at] != '_') {
      const char c = message[at];
      if (std::string_view(" :,`()-\\").find(c) == std::string_view::npos) return false;
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < message.size() && (std::isalnum(static_cast<unsigned char>(message[end])) || message[end] == '_'))
      ++end;
    const std::string_view word = message.substr(at, end - at);
    const bool digits = word.find_first_not_of("0123456789") == std::string_view::npos;
    if (!digits && !error_words().contains(word)) return false;
    at = end;
  }
  return true;
}

// One case of a record table: the input text, and the text path's error
// message (without its position) or empty when the input reads. `text_only`
// marks a repeated key, which a value cannot hold (its last entry wins).
template <class T>
struct Row {
  std::string_view json;
  std::string_view error = {};
  void (*check)(const T&) = nullptr;
  bool text_only = false;
};

// Reads the row from text and from the equal value: equal records, or errors
// of the same kind with a position on the text path only.
template <class T>
void expect_row(const Row<T>& row, std::size_t max_depth = base::json::default_max_depth) {
  SCOPED_TRACE(std::string(row.json));
  auto text = vault_core::import::from_text<T>(row.json, max_depth);
  if (row.error.empty()) {
    ASSERT_TRUE(text) << text.error().to_string();
    if (row.check != nullptr) row.check(*text);
  } else {
    ASSERT_FALSE(text) << "read, expected " << row.error;
    EXPECT_EQ(text.error().message, row.error);
    EXPECT_GT(text.error().line, 0u);
    EXPECT_TRUE(only_codec_words(text.error().to_string())) << text.error().to_string();
  }
  base::json::TextSource parser(row.json, max_depth);
  base::json::Value value;
  ASSERT_TRUE(parser.read_value(value));
  auto from_value = vault_core::import::from_value<T>(value, max_depth);
  if (row.text_only) {
    EXPECT_TRUE(from_value) << from_value.error().to_string();
    return;
  }
  if (text) {
    ASSERT_TRUE(from_value) << from_value.error().to_string();
    EXPECT_TRUE(*text == *from_value);
  } else {
    ASSERT_FALSE(from_value);
    EXPECT_EQ(from_value.error().kind, text.error().kind);
    EXPECT_EQ(from_value.error().line, 0u);
    EXPECT_EQ(from_value.error().to_string(), from_value.error().message);
  }
}

template <class T, std::size_t N>
void expect_rows(const Row<T> (&rows)[N]) {
  for (const Row<T>& row : rows) expect_row(row);
}

inline std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace import_test_support
