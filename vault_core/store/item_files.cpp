#include "vault_core/store/item_files.hpp"

#include "crypto_core/item.hpp"
#include "vault_core/host_match.hpp"
#include "vault_core/store/files.hpp"

namespace vault_core {

VaultResult<std::string> write_item_file(const Path& folder, const ItemRecord& record) {
  std::string bytes = record.serialize();
  if (auto written = write_file_atomic(item_path(folder, record.id), bytes); !written)
    return std::unexpected(written.error());
  return bytes;
}

namespace {

class ChunkSink : public base::json::Sink {
 public:
  explicit ChunkSink(const std::function<void(std::string_view)>& take) : take_(take) {}
  void write(std::string_view text) override { take_(text); }

 private:
  const std::function<void(std::string_view)>& take_;
};

}  // namespace

void make_item_text(const ItemRecord& record, const std::function<void(std::string_view)>& take) {
  ChunkSink sink(take);
  base::json::Writer writer(sink, base::json::Layout::pretty);
  base::json::write(writer, record);
  writer.flush();
}

VaultResult<ItemPayload> decrypt_item_record(const ItemRecord& record, const crypto_core::VaultKeys& keys) {
  if (record.schema_version > current_schema_version)
    return std::unexpected(VaultError::unsupported_schema(record.schema_version));
  // The plaintext lives in wiping memory and is cleared when it goes out of scope.
  auto damaged = [&](VaultError error) { return std::unexpected(std::move(error).about(item_subject(record.id))); };
  auto plaintext = crypto_core::open_item(record.encrypted_blob, record.id.bytes, keys);
  if (!plaintext) return damaged(VaultError::crypto(plaintext.error()));
  auto payload = ItemPayload::deserialize(std::span<const std::uint8_t>(plaintext->data(), plaintext->size()));
  if (!payload) return damaged(VaultError::serialization(payload.error()));
  return std::move(*payload);
}

ItemMetadata ItemMetadata::from_record(const ItemRecord& record, const ItemPayload& payload) {
  ItemMetadata entry;
  entry.id = record.id;
  entry.item_type = payload.body.kind();
  entry.title = payload.title;
  entry.subtitle = payload.subtitle;
  entry.favorite = payload.favorite;
  entry.watchtower_ignored = payload.watchtower_ignored;
  entry.ai_readable = payload.ai_readable;
  entry.ai_use_only = payload.ai_use_only;
  entry.tags = payload.tags;
  entry.version = record.version;
  entry.created_at = record.created_at;
  entry.updated_at = record.updated_at;
  entry.last_used_at = record.last_used_at;
  entry.archived_at = record.archived_at;
  entry.deleted_at = record.deleted_at;
  if (payload.reminder) {
    entry.reminder_due_at = payload.reminder->due();
    entry.reminder_lead_days = payload.reminder->effective_lead_days();
  }
  if (auto host = item_primary_host(payload.body)) entry.host = Text(*host);
  return entry;
}

std::size_t type_index(const ItemPayload& payload) noexcept { return static_cast<std::size_t>(payload.body.kind()); }

}  // namespace vault_core
