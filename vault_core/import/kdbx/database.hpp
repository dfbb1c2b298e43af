// The KeePass KDBX reader: the key made of a password and a key file, and
// the opened database as a tree of groups and entries. Every text that came
// out of the decrypted payload is held in wiping storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/secret.hpp"

namespace vault_core::import::kdbx {

// The kind of a failed open, for the sentence that says what to do about it.
enum class OpenFault : std::uint8_t {
  damaged,                       // a KeePass file whose header or content does not read
  not_keepass,                   // no KeePass signature at the start
  key_derivation_too_costly,     // derivation settings above what the reader derives
  old_format,                    // a KeePass 1 database (.kdb)
  unsupported_version,           // a KDBX version other than 3 and 4
  header_digest_differs,         // KDBX 4: the header does not match its digest
  recorded_header_hash_differs,  // KDBX 3: the header does not match the hash its document records
  wrong_key,                     // the key opens nothing: the header's HMAC or the known start bytes differ
};

// A failed open: the reader's words and their kind. Its stages fail with a
// text alone, which is damage.
struct OpenFailure {
  OpenFailure(std::string words, OpenFault kind = OpenFault::damaged)  // NOLINT(google-explicit-constructor)
      : text(std::move(words)), fault(kind) {}
  OpenFailure(const char* words) : text(words) {}  // NOLINT(google-explicit-constructor)
  std::string text;
  OpenFault fault = OpenFault::damaged;
  // The file's version, for unsupported_version.
  std::uint16_t major_version = 0;
  std::uint16_t minor_version = 0;
};

// What opening refuses before anything large is allocated.
struct ReadLimits {
  std::uint64_t max_inflated_bytes = 1ull << 30;  // the gzip payload and compressed attachments together
  std::size_t max_group_depth = 256;
};

// The composite key of a database: a password part, a key-file part, or both.
class DatabaseKey {
 public:
  // The password part is set also for an empty password.
  void set_password(std::string_view password);
  void clear_password() noexcept { password_hash_.reset(); }
  // Reads a key file in any of KeePass's forms: XML 1.0 and 2.0, 32 raw
  // bytes, 64 hexadecimal digits, else the SHA-256 of the whole file.
  std::expected<void, std::string> read_key_file(std::span<const std::uint8_t> file);

  bool has_password() const noexcept { return password_hash_.has_value(); }
  bool has_key_file() const noexcept { return key_file_.has_value(); }
  // SHA-256 over the parts present, the password's digest first.
  base::SecretKey32 composite() const;

 private:
  std::optional<base::SecretKey32> password_hash_;
  std::optional<base::SecretKey32> key_file_;
};

enum class FieldKind : std::uint8_t { plain_text, protected_text, attached_data };

struct EntryField {
  base::SecretString key;
  FieldKind kind = FieldKind::plain_text;
  base::SecretString text;                        // plain and protected text
  std::shared_ptr<const base::SecretBytes> data;  // attached data, shared by the entries that refer to it
};

struct Entry {
  std::string uuid_hex;            // the entry's UUID in 32 hex digits, as field references name it; empty when none
  std::vector<EntryField> fields;  // in file order
  std::vector<base::SecretString> tags;
  // Names of attachments the entry refers to that the database does not hold.
  std::vector<base::SecretString> missing_attachments;

  const EntryField* field(std::string_view key) const noexcept;
  const EntryField* attachment(std::string_view name) const noexcept;
  // The text of a plain or protected field as the file holds it: a protected
  // value is the revealed bytes, which need not be UTF-8.
  std::optional<std::string_view> text(std::string_view key) const noexcept;
};

struct Group;
using GroupChild = std::variant<std::unique_ptr<Group>, Entry>;

struct Group {
  base::SecretString name;
  bool recycle_bin = false;          // the group Meta names as the recycle bin (while it is enabled)
  std::vector<GroupChild> children;  // in file order
};

struct Database {
  std::uint16_t major_version = 0;
  std::uint16_t minor_version = 0;
  Group root;  // the database's top group
};

// Texts of a failure that can only come from a wrong key hold "incorrect";
// no other failure text holds "incorrect", "mac" or "checksum".
std::expected<Database, OpenFailure> open_database(std::span<const std::uint8_t> file, const DatabaseKey& key,
                                                   const ReadLimits& limits = {});

}  // namespace vault_core::import::kdbx
