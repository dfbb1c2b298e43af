#include <algorithm>
#include <string>
#include <thread>
#include <utility>

#include "base/free_memory.hpp"
#include "base/json/member_array.hpp"
#include "base/split_work.hpp"

#include "vault_core/records/item_record.hpp"
#include "vault_core/records/manifest_payload.hpp"
#include "vault_core/records/vault_doc.hpp"
#include "vault_core/store/files.hpp"

namespace vault_core {
inline namespace records {

namespace json = base::json;

std::expected<ItemRecord, json::JsonError> ItemRecord::deserialize(std::string_view text) {
  return json::read<ItemRecord>(text);
}
std::expected<ItemRecord, json::JsonError> ItemRecord::deserialize(std::span<const std::uint8_t> bytes) {
  return deserialize(as_text(bytes));
}
std::string ItemRecord::serialize() const { return record_to_pretty(*this); }
std::string ItemRecord::serialize_compact() const { return record_to_compact(*this); }

std::expected<VaultDoc, json::JsonError> VaultDoc::deserialize(std::string_view text) {
  return json::read<VaultDoc>(text);
}
std::string VaultDoc::serialize() const { return record_to_pretty(*this); }

std::expected<std::optional<crypto_core::VerifyingKey>, json::JsonError> VaultDoc::deserialize_signing_pubkey(
    json::Source& s) {
  auto kind = s.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind == json::ValueKind::null) {
    if (auto r = s.read_null(); !r) return std::unexpected(std::move(r.error()));
    return std::optional<crypto_core::VerifyingKey>{};
  }
  std::vector<std::uint8_t> bytes;
  if (auto r = json::read_from(s, bytes); !r) return std::unexpected(std::move(r.error()));
  if (bytes.size() != 32)
    return std::unexpected(s.error(json::ErrorKind::invalid_length, "verifying key must be 32 bytes"));
  auto key = crypto_core::parse_verifying_key(std::span<const std::uint8_t, 32>(bytes.data(), 32));
  if (!key) return std::unexpected(s.error(json::ErrorKind::invalid_value, "invalid ed25519 verifying key"));
  return std::optional<crypto_core::VerifyingKey>(*key);
}

VaultResult<void> VaultDoc::write(const VaultDoc& doc, const std::filesystem::path& folder) {
  return write_file_atomic(folder / vault_doc_file_name, doc.serialize());
}

}  // namespace records
}  // namespace vault_core

namespace vault_core {

VaultResult<VaultDoc> load_vault_doc(const std::filesystem::path& folder) {
  auto bytes = read_file(vault_doc_path(folder));
  if (!bytes) return std::unexpected(bytes.error());
  auto doc = VaultDoc::deserialize(as_text(*bytes));
  if (!doc)
    return std::unexpected(VaultError::serialization(doc.error()).about(vault_file_subject(folder, "vault.json")));
  return std::move(*doc);
}

}  // namespace vault_core

namespace vault_core {
inline namespace records {

std::expected<ItemMetadata, json::JsonError> ItemMetadata::deserialize(std::string_view text) {
  return json::read<ItemMetadata>(text);
}

namespace {

// Below this a manifest is read in one go; above, its entries are read in
// pieces side by side, and the rest of it on its own.
constexpr std::size_t pieces_from_bytes = 256 * 1024;
// No more pieces than the malloc arenas the program keeps: each piece's
// entries are many small blocks, and pieces sharing an arena wait on its lock.
constexpr std::size_t most_pieces = base::desktop_malloc_arenas;
// Far below the reader's own limit, so that an entry read on its own meets
// the same limits as within the whole text.
constexpr std::size_t most_scanned_depth = 32;

// The same manifest the whole text gives, or none when the text is not
// plainly shaped or any piece fails: the whole text is then read, and
// reports the fault as always.
std::optional<ManifestPayload> read_in_pieces(std::string_view text) {
  auto items = json::find_member_array(text, "items", most_scanned_depth);
  const std::size_t hardware = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t pieces = std::min(most_pieces, hardware);
  if (!items || pieces < 2 || items->elements.size() < pieces) return std::nullopt;
  base::SecretString frame;
  frame.reserve(text.size() - (items->close - items->open) + 1);
  frame.append(text.substr(0, items->open + 1));
  frame.append(text.substr(items->close));
  auto payload = json::read<ManifestPayload>(frame.view());
  if (!payload || !payload->items.empty()) return std::nullopt;

  const auto& elements = items->elements;
  std::vector<List<ItemMetadata>> parts(pieces);
  std::vector<std::uint8_t> failed(pieces, 0);
  base::split_work(elements.size(), pieces, [&](std::size_t piece, base::WorkRange range) {
    parts[piece].reserve(range.to - range.from);
    json::TextSource source(std::string_view{});
    for (std::size_t i = range.from; i < range.to; ++i) {
      auto entry = json::read_with<ItemMetadata>(source, text.substr(elements[i].first, elements[i].second));
      if (!entry) {
        failed[piece] = 1;
        return;
      }
      parts[piece].push_back(std::move(*entry));
    }
  });
  if (std::find(failed.begin(), failed.end(), 1) != failed.end()) return std::nullopt;
  payload->items.reserve(elements.size());
  for (auto& part : parts)
    for (auto& entry : part) payload->items.push_back(std::move(entry));
  return std::move(*payload);
}

}  // namespace

std::expected<ManifestPayload, json::JsonError> ManifestPayload::deserialize(std::string_view text) {
  if (text.size() >= pieces_from_bytes)
    if (auto read = read_in_pieces(text)) return std::move(*read);
  return json::read<ManifestPayload>(text);
}
std::expected<ManifestPayload, json::JsonError> ManifestPayload::deserialize(std::span<const std::uint8_t> bytes) {
  return deserialize(as_text(bytes));
}
base::SecretString ManifestPayload::serialize() const { return json::to_text(*this); }
void ManifestPayload::serialize_into(base::SecretString& out) const {
  out.clear();
  json::write_compact(*this, out);
}

void ManifestTextCache::clear() noexcept {
  // Wiped and their room let go: a cleared cache holds nothing.
  text = base::SecretString();
  spare = base::SecretString();
  spans = decltype(spans)();
  entries = decltype(entries)();
}

const base::SecretString& ManifestPayload::serialize_cached(ManifestTextCache& cache) const {
  ManifestTextMaker maker(*this, cache);
  (void)maker.up_to(maker.size());
  return maker.finish();
}

ItemMetadata* ManifestPayload::find(const base::Uuid& id) noexcept {
  for (auto& entry : items)
    if (entry.id == id) return &entry;
  return nullptr;
}
const ItemMetadata* ManifestPayload::find(const base::Uuid& id) const noexcept {
  for (const auto& entry : items)
    if (entry.id == id) return &entry;
  return nullptr;
}

}  // namespace records
}  // namespace vault_core
