// The check that an error text of the foreign-record readers holds only the
// codec's own words, record names and keys, never a piece of the input.
// Shared by the tests and the fuzzing harnesses.
#pragma once

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <string_view>

#include "generated/vault_core/l10n/import_localizations.hpp"

namespace import_error_words {

// Every word of a text, its placeholders ("{title}") left out.
inline void add_words(std::string_view text, std::set<std::string, std::less<>>& words) {
  // Each turn of the loop handles a placeholder, a separator or a word, and each moves on by at
  // least one character, so the scan ends on any text.
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '{') {
      const std::size_t close = text.find('}', at);
      // A brace that is never closed drops the rest of the text.
      at = close == std::string_view::npos ? text.size() : close + 1;
      continue;
    }
    // The cast is needed because isalnum is undefined for a negative char, which a byte of a
    // non-ASCII letter can be.
    if (!std::isalnum(static_cast<unsigned char>(text[at])) && text[at] != '_') {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
    words.emplace(text.substr(at, end - at));
    at = end;
  }
}

// Words the codec's messages are made of, the readers' own messages (their
// message table, in English), the records' names and their keys.
inline const std::set<std::string, std::less<>>& error_words() {
  // Built once, on the first call. std::less<> lets the set be searched with a string_view without
  // making a string for every lookup.
  static const std::set<std::string, std::less<>> words = [] {
    std::set<std::string, std::less<>> w;
    // Only the English table is read, so messages in another language do not pass the check.
    const auto& table = vault_core::l10n::ImportLocalizations::en();
    for (std::size_t row = 0; row < table.message_count; ++row) {
      add_words(table.row_text(row, 1), w);
      add_words(table.row_text(row, 2), w);
    }
    // A new record or key has to be added here, or errors that name it will count as foreign.
    // Adjacent literals are joined without a gap, so each line that is continued must end in a
    // blank: without it "element" and "elements" would become one word.
    for (std::string_view text :
         {// codec and reader vocabulary
          "invalid type a an string number boolean null array object sequence expected struct with element "
          "elements length value integer out of range floating point any duplicate field missing EOF while "
          "parsing list trailing characters comma key must be recursion limit exceeded control character "
          "u0000 u001F found escape UTF lone leading trailing surrogate hex in byte order mark is not allowed "
          "zero at line column unknown variant one u8 u16 u32 u64 i8 i16 i32 i64 f64 or identifier index i negative "
          "unexpected malformed syntax empty more than true false",
          // 1PUX
          "PxRoot PxAccount PxVault PxVaultAttrs PxItem PxOverview PxOverviewUrl PxDetails PxLoginField PxSection "
          "PxSectionField PxFieldValue PxEmail PxAddress PxSshKey PxSshKeyMeta PxFileRef PxDocAttrs accounts "
          "vaults attrs items name categoryUuid overview details favIndex trashed filesRefs title url urls tags u "
          "loginFields notesPlain sections designation type fields id concealed date monthYear email phone totp "
          "file creditCardNumber creditCardType menu gender address sshKey email_address street city state zip "
          "country privateKey metadata publicKey fingerprint keyType uuid documentAttributes fileName documentId",
          // Bitwarden
          "BwExport BwItem BwLogin BwFolder BwCard BwIdentity BwField BwUri folders notes favorite folderId "
          "login card identity secureNote username password uris uri cardholderName brand expMonth expYear code "
          "firstName lastName address1 address2 address3 postalCode BwSshKey collectionIds collections company "
          "encrypted keyFingerprint licenseNumber middleName passportNumber passwordProtected ssn BwPasskey "
          "fido2Credentials credentialId keyAlgorithm keyCurve keyValue rpId userHandle userName reprompt "
          "bankAccount driversLicense passport",
          // Credential Exchange
          "CxfExport CxfItem CxfCard CxfWifi CxfApiKey CxfSshKey CxfPasskey CxfField subtitle wifi api_key "
          "ssh_key passkeys rp_id user_name user_handle credential_id private_key algorithm ssid security hidden "
          "cardholder cvv pin expiry key_type comment label"}) {
      std::size_t at = 0;
      while (at < text.size()) {
        // find gives npos for the last word, and min turns that into the end of the text. The step
        // past it then ends the loop.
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
      // Any other character fails the message at once, for instance a double quote, a full stop or
      // a byte of a non-ASCII letter.
      if (std::string_view(" :,`()-\\{}[]<=").find(c) == std::string_view::npos) return false;
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < message.size() && (std::isalnum(static_cast<unsigned char>(message[end])) || message[end] == '_'))
      ++end;
    const std::string_view word = message.substr(at, end - at);
    // Numbers pass whatever their value, since lines, columns and lengths vary. A mix such as u8
    // is not a number and must be in the set.
    const bool digits = word.find_first_not_of("0123456789") == std::string_view::npos;
    if (!digits && !error_words().contains(word)) return false;
    at = end;
  }
  return true;
}

}  // namespace import_error_words
