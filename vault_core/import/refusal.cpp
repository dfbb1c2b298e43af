/*
 * Guesses the format of a refused file and turns the guess into a refusal kind. Binary signatures
 * are tested on the raw bytes first, then the text is tried as 1PIF, JSON and CSV in that order,
 * and the first match wins. The result is compared with the caller's own shapes before a foreign
 * format is named. Nothing is parsed: these are substring and header tests that keep no state.
 */
#include "vault_core/import/refusal.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace vault_core::import {

namespace {

// Every 1PIF export separates its records with this line.
constexpr std::string_view one_pif_separator = "***5642bee8-a5ff-11dc-8314-0800200c9a66***";

// Text that is all whitespace gives an empty view, which ends up as unknown.
std::string_view skip_lead(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// A key of the document (a quoted name that a string's own escaped quotes
// cannot fake).
bool has_key(std::string_view text, std::string_view quoted_key) {
  return text.find(quoted_key) != std::string_view::npos;
}

// The order decides when several keys occur: a text with both accounts and folders counts as
// credential_exchange_json. Keys are found at any depth, since only the quoted name is searched
// for.
FileShape json_shape(std::string_view text) {
  const std::string_view first_line = text.substr(0, text.find('\n'));
  if (has_key(first_line, "\"typeName\"") && has_key(first_line, "\"uuid\"")) return FileShape::one_pif;
  if (has_key(text, "\"accounts\"")) return FileShape::credential_exchange_json;
  if (has_key(text, "\"folders\"") || has_key(text, "\"encrypted\"")) return FileShape::bitwarden_json;
  return FileShape::json;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

// The header's column names, unquoted and in small letters.
bool has_column(std::string_view header, char separator, std::string_view name) {
  std::size_t at = 0;
  while (at <= header.size()) {
    // For name,url and a trailing carriage return, the first round takes name and moves on to 5;
    // the second finds no separator, so min ends the column at 9 and the trimming leaves url.
    const std::size_t end = std::min(header.find(separator, at), header.size());
    std::string_view column = header.substr(at, end - at);
    while (!column.empty() && (column.front() == ' ' || column.front() == '"')) column.remove_prefix(1);
    while (!column.empty() && (column.back() == ' ' || column.back() == '"' || column.back() == '\r'))
      column.remove_suffix(1);
    if (column == name) return true;
    at = end + 1;
  }
  return false;
}

std::optional<FileShape> csv_shape(std::string_view text) {
  const std::string header = lower_ascii(text.substr(0, text.find('\n')));
  // Text only: a binary file's first "line" is no header.
  if (std::any_of(header.begin(), header.end(), [](char c) {
        // Where char is signed, UTF-8 bytes would be negative and pass for control characters
        // without this cast.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 && c != '\t' && c != '\r';
      }))
    return std::nullopt;
  // The first separator present decides alone: a;b,c is split at commas. A header with none of the
  // three is not taken for CSV.
  for (const char separator : {',', ';', '\t'}) {
    if (header.find(separator) == std::string::npos) continue;
    if (has_column(header, separator, "login_uri") || has_column(header, separator, "login_password"))
      return FileShape::bitwarden_csv;
    if (has_column(header, separator, "grouping") && has_column(header, separator, "url"))
      return FileShape::lastpass_csv;
    return FileShape::csv;
  }
  return std::nullopt;
}

}  // namespace

FileShape shape_of(std::string_view bytes) {
  if (bytes.starts_with("\x03\xD9\xA2\x9A")) return FileShape::kdbx;
  if (bytes.starts_with("PK\x03\x04") || bytes.starts_with("PK\x05\x06")) return FileShape::zip;
  const std::string_view text = skip_lead(bytes);
  // Tested before JSON, because a 1PIF record is itself an object that starts with a brace.
  if (text.find(one_pif_separator) != std::string_view::npos) return FileShape::one_pif;
  if (text.starts_with('{') || text.starts_with('[')) return json_shape(text);
  if (auto csv = csv_shape(text)) return *csv;
  return FileShape::unknown;
}

ImportRefusal refusal_of(std::string_view bytes, std::initializer_list<FileShape> own, ImportRefusal in_own_format) {
  const FileShape shape = shape_of(bytes);
  // With own holding zip, bytes that start with a ZIP signature give in_own_format; with own
  // holding only csv they give looks_like_zip.
  if (std::find(own.begin(), own.end(), shape) != own.end()) return in_own_format;
  switch (shape) {
    case FileShape::unknown: return in_own_format;
    case FileShape::kdbx: return ImportRefusal::looks_like_kdbx;
    case FileShape::zip: return ImportRefusal::looks_like_zip;
    case FileShape::bitwarden_json: return ImportRefusal::looks_like_bitwarden_json;
    case FileShape::credential_exchange_json: return ImportRefusal::looks_like_credential_exchange;
    case FileShape::json: return ImportRefusal::looks_like_json;
    case FileShape::one_pif: return ImportRefusal::looks_like_1pif;
    case FileShape::bitwarden_csv: return ImportRefusal::looks_like_bitwarden_csv;
    case FileShape::lastpass_csv: return ImportRefusal::looks_like_lastpass_csv;
    case FileShape::csv: return ImportRefusal::looks_like_csv;
  }
  // Reached only by a value outside the enumerators, since each shape has its case above.
  return in_own_format;
}

}  // namespace vault_core::import
