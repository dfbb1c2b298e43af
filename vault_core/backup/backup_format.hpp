// The encrypted backup file: one compact JSON object with "magic", "kdf" and
// "blob" (the sealed export document), then "attachments", an array of
// sealed parts, one per attachment. The writer appends the parts behind the
// header one at a time; the reader reads the header in one pass and the
// parts in a second, never holding more than one part.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/codec.hpp"
#include "base/uuid.hpp"
#include "crypto_core/records.hpp"
#include "vault_core/payloads/item_payload.hpp"
#include "vault_core/records/key_records.hpp"
#include "vault_core/types/text.hpp"

namespace vault_core {

// The export schema this system writes; files of schemas 0 to this one are read.
inline constexpr std::uint16_t backup_export_schema = 4;

// What the backup keeps of an item besides its payload, so that a restore
// gives back the same item (same id, age and version) rather than a copy.
struct ExportItemRecord {
  base::Uuid id{};
  std::uint32_t version = 1;
  std::int64_t created_at = 0;  // Unix ms; 0 when the vault did not know it
  std::int64_t updated_at = 0;
  std::optional<std::int64_t> archived_at{};
  friend bool operator==(const ExportItemRecord&, const ExportItemRecord&) = default;
};

// The document sealed in the header: every exported item's payload.
// "vault_name" and "item_records" are left out by earlier versions, whose
// readers skip them in turn, so backups stay readable both ways.
struct ExportInner {
  std::uint16_t schema = backup_export_schema;
  std::int64_t exported_at = 0;  // Unix ms
  List<ItemPayload> items{};
  std::optional<std::string> vault_name{};  // the vault the backup was made of
  // One per item of `items`, in the same order; ignored unless it has as many.
  List<ExportItemRecord> item_records{};

  // Compact JSON in wiping storage (it holds every secret of the vault).
  base::SecretString serialize() const;
  // Any schema number is read; refusing a newer one is the importer's call,
  // made after the password was checked.
  static std::expected<ExportInner, base::json::JsonError> deserialize(std::span<const std::uint8_t> plaintext);
  // One payload per element of the "items" array at the reader.
  static std::expected<List<ItemPayload>, base::json::JsonError> deserialize_items(base::json::Source& source);
};

// The header object in compact form, with its closing brace; the export
// drops that brace to append the parts.
std::string serialize_backup_header(const crypto_core::EncryptedBundle& bundle);

// First pass over a whole backup file: the object's "magic", "kdf" and
// "blob" (all required, in any order); every other member is skipped and
// only white space may follow the object.
std::expected<crypto_core::EncryptedBundle, base::json::JsonError> read_backup_header(std::string_view file_text);

// Appends a part's object up to and including the opening quote of its
// "data" value; the caller streams the data's Base64 and closes with `"}`.
void write_backup_part(std::string& out, const base::Uuid& id, const std::array<std::uint8_t, 24>& nonce);

// The attachments the items refer to, each once, in order of first reference.
std::vector<base::Uuid> referenced_attachments(const List<ItemPayload>& items);

// A part as the file holds it (Base64 texts not yet decoded).
struct BackupPartText {
  base::Uuid id{};
  std::string nonce;
  std::string data;
};

// The part's nonce and ciphertext, or none when either is not canonical
// padded Base64 or the nonce is not 24 bytes (such a part is unusable).
std::optional<crypto_core::SealedBlob> decode_backup_part(const BackupPartText& part);

// Second pass over a whole backup file: the parts of "attachments", in file
// order. The other members are skipped; "attachments" must be an array of
// part objects (or three-element arrays of id, nonce, data).
class BackupPartReader {
 public:
  explicit BackupPartReader(std::string_view file_text) : source_(file_text) {}

  // The next part; none once the array has ended and the rest of the file
  // was checked.
  std::expected<std::optional<BackupPartText>, base::json::JsonError> next();

 private:
  std::expected<bool, base::json::JsonError> find_attachments();
  std::expected<void, base::json::JsonError> finish_object();

  base::json::TextSource source_;
  enum class State { start, in_parts, done } state_ = State::start;
};

}  // namespace vault_core

template <>
struct base::json::Record<crypto_core::EncryptedBundle> {
  using T = crypto_core::EncryptedBundle;
  static constexpr std::string_view name = "EncryptedBundle";
  static constexpr auto fields =
      std::make_tuple(required("magic", &T::magic), required("kdf", &T::kdf), required("blob", &T::blob));
};

template <>
struct base::json::Record<vault_core::ExportItemRecord> {
  using T = vault_core::ExportItemRecord;
  static constexpr std::string_view name = "ExportItemRecord";
  static constexpr auto fields = std::make_tuple(
      required("id", &T::id), required("version", &T::version), required("created_at", &T::created_at),
      required("updated_at", &T::updated_at), optional("archived_at", &T::archived_at).omitted_when_empty());
};

template <>
struct base::json::Record<vault_core::BackupPartText> {
  using T = vault_core::BackupPartText;
  static constexpr std::string_view name = "BackupPart";
  static constexpr auto fields =
      std::make_tuple(required("id", &T::id), required("nonce", &T::nonce), required("data", &T::data));
};

template <>
struct base::json::Record<vault_core::ExportInner> {
  using T = vault_core::ExportInner;
  static constexpr std::string_view name = "ExportInner";
  static constexpr auto fields =
      std::make_tuple(required("schema", &T::schema), required("exported_at", &T::exported_at),
                      required("items", &T::items), optional("vault_name", &T::vault_name).omitted_when_empty(),
                      defaulted("item_records", &T::item_records).omitted_when_empty());
};
