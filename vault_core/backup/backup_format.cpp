/*
 * Translates between the backup's records and the JSON text of its file. On export the header and
 * the start of each part are produced as text, and the caller adds the brackets and the data
 * between them. On import the same file text is walked twice, first by read_backup_header and then
 * by a BackupPartReader, whose next() gives one undecoded part per call for decode_backup_part.
 * JSON errors end a pass, whereas a part with unusable Base64 just yields none.
 */
#include "vault_core/backup/backup_format.hpp"

#include <set>

#include "base/encoding.hpp"

namespace vault_core {

namespace json = base::json;

namespace {

constexpr std::string_view attachments_key = "attachments";

}  // namespace

std::vector<base::Uuid> referenced_attachments(const List<ItemPayload>& items) {
  std::vector<base::Uuid> ids;
  std::set<base::Uuid> seen;
  // The set finds repeats and the vector keeps the order: items referring to A, B and then B, C
  // give A, B, C. The export relies on this to write each attachment once.
  for (const auto& item : items)
    for (const auto& ref : item.attachments)
      if (seen.insert(ref.id).second) ids.push_back(ref.id);
  return ids;
}

base::SecretString ExportInner::serialize() const { return json::to_text(*this, json::Layout::compact); }

std::expected<ExportInner, json::JsonError> ExportInner::deserialize(std::span<const std::uint8_t> plaintext) {
  return json::read<ExportInner>(std::string_view(reinterpret_cast<const char*>(plaintext.data()), plaintext.size()));
}

std::expected<List<ItemPayload>, json::JsonError> ExportInner::deserialize_items(json::Source& source) {
  List<ItemPayload> items;
  if (auto read = json::read_from(source, items); !read) return std::unexpected(std::move(read.error()));
  return items;
}

std::string serialize_backup_header(const crypto_core::EncryptedBundle& bundle) { return record_to_compact(bundle); }

std::expected<crypto_core::EncryptedBundle, json::JsonError> read_backup_header(std::string_view file_text) {
  json::TextSource source(file_text);
  auto kind = source.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  // The file is an object; the positional form records allow is not a backup.
  if (*kind != json::ValueKind::object)
    return std::unexpected(source.type_error(*kind, json::Codec<crypto_core::EncryptedBundle>::expected()));
  crypto_core::EncryptedBundle bundle;
  // Walks over the whole parts array as an unknown member, so a syntax error inside it already
  // fails this pass.
  if (auto read = json::read_from(source, bundle); !read) return std::unexpected(std::move(read.error()));
  if (auto end = source.finish(); !end) return std::unexpected(std::move(end.error()));
  return bundle;
}

// Written by hand, so the names must match the fields of Record<BackupPartText>. "data" comes last
// because its value is streamed after this text. Base64 has no character that JSON must escape,
// and 24 nonce bytes give 32 characters without padding.
void write_backup_part(std::string& out, const base::Uuid& id, const std::array<std::uint8_t, 24>& nonce) {
  out += "{\"id\":\"";
  out += id.to_string();
  out += "\",\"nonce\":\"";
  base::append_base64(out, nonce, base::Base64Form::standard_padded);
  out += "\",\"data\":\"";
}

std::optional<crypto_core::SealedBlob> decode_backup_part(const BackupPartText& part) {
  auto nonce = base::base64_decode(part.nonce, base::Base64Form::standard_padded);
  crypto_core::SealedBlob sealed;
  // The size must be checked before the copy below, which writes into a fixed array of 24 bytes. A
  // nonce text that decodes to 16 bytes, for instance, makes the part unusable.
  if (!nonce || nonce->size() != sealed.nonce.size()) return std::nullopt;
  auto data = base::base64_decode(part.data, base::Base64Form::standard_padded);
  if (!data) return std::nullopt;
  std::copy(nonce->begin(), nonce->end(), sealed.nonce.begin());
  sealed.ciphertext.assign(data->begin(), data->end());
  return sealed;
}

// With two parts in the file, the first two calls return them, the third checks the rest of the
// file and returns none, and later calls return none at once. Callers read until none, or the end
// of the file stays unchecked. After an error they stop, as the source has moved on while state_
// has not.
std::expected<std::optional<BackupPartText>, json::JsonError> BackupPartReader::next() {
  if (state_ == State::done) return std::optional<BackupPartText>{};
  if (state_ == State::start) {
    auto found = find_attachments();
    if (!found) return std::unexpected(std::move(found.error()));
    state_ = State::in_parts;
  }
  auto more = source_.next_element();
  if (!more) return std::unexpected(std::move(more.error()));
  if (*more) {
    BackupPartText part;
    if (auto read = json::read_from(source_, part); !read) return std::unexpected(std::move(read.error()));
    return std::optional<BackupPartText>(std::move(part));
  }
  // Also reached on the first call when the array is empty. Errors behind the array therefore
  // surface here, after all the parts were handed out.
  if (auto finished = finish_object(); !finished) return std::unexpected(std::move(finished.error()));
  state_ = State::done;
  return std::optional<BackupPartText>{};
}

// Opens the top-level object and walks to the parts array.
std::expected<bool, json::JsonError> BackupPartReader::find_attachments() {
  auto kind = source_.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind != json::ValueKind::object) return std::unexpected(source_.type_error(*kind, "struct EncryptedBundle"));
  if (auto opened = source_.begin_object(); !opened) return std::unexpected(std::move(opened.error()));
  base::SecretString key;
  for (;;) {
    auto more = source_.next_key(key);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return std::unexpected(json::detail::missing_field(source_, attachments_key));
    // Leaves the source at the member's value, where open_array below expects the array to begin.
    if (key.view() == attachments_key) break;
    // The value has to be consumed before next_key can find the following member.
    if (auto skipped = source_.skip(); !skipped) return std::unexpected(std::move(skipped.error()));
  }
  if (auto opened = json::detail::open_array(source_, "a sequence"); !opened)
    return std::unexpected(std::move(opened.error()));
  return true;
}

// The members after the parts array, then the end of the file.
std::expected<void, json::JsonError> BackupPartReader::finish_object() {
  base::SecretString key;
  for (;;) {
    auto more = source_.next_key(key);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    // A second array is refused, since its parts would otherwise be passed over in silence.
    if (key.view() == attachments_key) return std::unexpected(json::detail::duplicate_field(source_, attachments_key));
    if (auto skipped = source_.skip(); !skipped) return std::unexpected(std::move(skipped.error()));
  }
  return source_.finish();
}

}  // namespace vault_core
