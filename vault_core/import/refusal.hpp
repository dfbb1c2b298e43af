// Why an import refused a file, as a kind the reader sets where it refuses:
// the core leads the reader's own words with what the user can do about it.
// The shape of a file is told from its first bytes, so a file chosen under
// the wrong format is named as the one it looks like.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace vault_core {

enum class ImportRefusal : std::uint8_t {
  none,
  // The right format, but a value of the wrong type or a broken text inside it.
  damaged_document,
  // Another format's file, chosen under this one.
  looks_like_bitwarden_csv,
  looks_like_lastpass_csv,
  looks_like_csv,
  looks_like_bitwarden_json,
  looks_like_credential_exchange,
  looks_like_1pif,
  looks_like_json,
  looks_like_kdbx,
  looks_like_zip,
  // No KeePass signature, and no other shape we know.
  not_keepass,
  // A KeePass signature, but a header or content that does not read.
  keepass_damaged,
  // Key-derivation settings above what this program derives.
  keepass_key_derivation_too_costly,
  // The file is no ZIP archive, or one whose directory does not read.
  pux_archive_damaged,
  // The archive holds no "export.data" at all.
  pux_document_missing,
  // "export.data" is there, but inside a folder of the archive.
  pux_document_in_folder,
  pux_document_encrypted,
  // "export.data" does not inflate or fails its CRC check.
  pux_document_damaged,
  pux_document_not_utf8,
};

}  // namespace vault_core

namespace vault_core::import {

enum class FileShape : std::uint8_t {
  unknown,
  kdbx,  // KeePass 1 and 2 databases alike
  zip,
  bitwarden_json,
  credential_exchange_json,
  json,  // JSON of no shape we tell apart
  one_pif,
  bitwarden_csv,
  lastpass_csv,
  csv,
};

// What the file looks like from its start (and, for a text, its keys or
// header): cheap, and only to name a refused file.
FileShape shape_of(std::string_view bytes);

// A reader's refusal of `bytes`: the other format the file looks like, else
// `in_own_format`, the refusal's kind for a file of one of the reader's `own`
// shapes or of none we know.
ImportRefusal refusal_of(std::string_view bytes, std::initializer_list<FileShape> own, ImportRefusal in_own_format);

}  // namespace vault_core::import
