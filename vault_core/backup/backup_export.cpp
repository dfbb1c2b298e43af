/*
 * Turns an open vault into one encrypted backup file. write_backup collects the decrypted items,
 * derives one key from the password, seals the items' document as the header, then opens, reseals
 * and streams the attachments one after another through a StreamedFileReplacement. The target is
 * replaced at commit, the last step, so an error on the way there leaves an earlier backup
 * untouched. An unreadable item stops the export, while an unreadable attachment is left out and
 * counted.
 */
#include <algorithm>

#include <fmt/core.h>

#include "base/encoding.hpp"
#include "base/log.hpp"
#include "crypto_core/backup.hpp"
#include "crypto_core/item.hpp"
#include "vault_core/attachments/blob_json.hpp"
#include "vault_core/backup/backup.hpp"
#include "vault_core/backup/backup_files.hpp"
#include "vault_core/backup/backup_format.hpp"
#include "vault_core/time/now.hpp"

namespace vault_core::backup {

namespace {

// Base64 in pieces of whole 3-byte groups, so only the last piece is padded.
constexpr std::size_t base64_piece = 3 * 2048;

std::string stopped_export_message(std::size_t failed, std::size_t listed, bool chinese_texts) {
  if (chinese_texts)
    return fmt::format("{}/{} 个条目无法解密,已中止加密导出以免生成不完整备份;请先在设置重建索引或排查损坏项后重试",
                       failed, listed);
  return fmt::format(
      "{} of {} items couldn't be decrypted, so the encrypted export was stopped to avoid an incomplete backup. "
      "Rebuild the index in Settings or check the damaged items, then try again",
      failed, listed);
}

// The text around the data comes from write_backup_part, which ends inside an open string; the
// last write here closes that string and the part's object. Nothing else may be written to `out`
// in between.
VaultResult<void> write_part(StreamedFileReplacement& out, bool first, const base::Uuid& id,
                             const crypto_core::SealedBlob& sealed) {
  std::string head = first ? "" : ",";
  write_backup_part(head, id, sealed.nonce);
  if (auto written = out.write(head); !written) return written;
  const std::span<const std::uint8_t> data(sealed.ciphertext);
  std::string piece;
  // 6144 bytes encode to 8192 characters without padding, so the pieces join into one valid Base64
  // text. A ciphertext of 10000 bytes goes out as 8192 characters, then as 5144 for the remaining
  // 3856 bytes, the last two being padding.
  for (std::size_t at = 0; at < data.size(); at += base64_piece) {
    piece.clear();
    base::append_base64(piece, data.subspan(at, std::min(base64_piece, data.size() - at)),
                        base::Base64Form::standard_padded);
    if (auto written = out.write(piece); !written) return written;
  }
  return out.write("\"}");
}

}  // namespace

VaultResult<List<ItemPayload>> collect_export_items(const manager::VaultManager& vault,
                                                    const crypto_core::VaultKeys& keys, bool chinese_texts,
                                                    List<ExportItemRecord>* records) {
  // Archived items are part of the vault: a restore must not lose them.
  manager::ItemListFilter filter;
  filter.include_archived = true;
  auto listed = vault.listing().list_items(keys, filter);
  if (!listed) return std::unexpected(listed.error());
  // Built in listing order, because the loop below pairs payloads[i] with the listing's entry i.
  std::vector<base::Uuid> ids;
  ids.reserve(listed->size());
  for (const auto& entry : *listed) ids.push_back(entry.id);
  auto payloads = vault.get_items(keys, ids);
  List<ItemPayload> items;
  std::size_t failed = 0;
  for (std::size_t i = 0; i < listed->size(); ++i) {
    const auto& entry = (*listed)[i];
    auto& payload = payloads[i];
    // Goes on after a failure so that the log names every damaged item in one run; the error
    // itself is returned after the loop.
    if (!payload) {
      base::log_line(
          fmt::format("[Orbalen] export: item {} 无法解密,跳过: {}", entry.id.to_string(), payload.error().describe()));
      ++failed;
      continue;
    }
    items.push_back(std::move(*payload));
    // Appended in the same pass as the payload, which keeps record i beside item i; the import
    // ignores records whose count differs from that of the items.
    if (records != nullptr)
      records->push_back({.id = entry.id,
                          .version = entry.version,
                          .created_at = entry.created_at,
                          .updated_at = entry.updated_at,
                          .archived_at = entry.archived_at});
  }
  if (failed > 0)
    return std::unexpected(VaultError::invalid_data(stopped_export_message(failed, listed->size(), chinese_texts)));
  return items;
}

std::optional<base::SecretBytes> read_attachment_plaintext(const manager::VaultManager& vault,
                                                           const crypto_core::VaultKeys& keys,
                                                           const base::Uuid& attachment_id) {
  // A failed read, malformed JSON and a blob that does not open all end as none, so the caller
  // cannot tell them apart.
  auto bytes = read_file(attachment_blob_path(vault.root(), attachment_id));
  if (!bytes) return std::nullopt;
  auto blob = blob_from_json(as_text(*bytes));
  if (!blob) return std::nullopt;
  auto plaintext = crypto_core::open_item(*blob, attachment_id.bytes, keys);
  if (!plaintext) return std::nullopt;
  return std::move(*plaintext);
}

VaultResult<BackupCounts> write_backup(const manager::VaultManager& vault, const crypto_core::VaultKeys& keys,
                                       std::string_view password, const Path& output, const BackupOptions& options) {
  // The clock first: a clock that cannot be trusted stops before any file exists.
  const std::int64_t exported_at = time::now_ms(vault.clock());
  // Comes before the slow decryption and key derivation, so a folder that cannot be written to is
  // reported at once. From here on each early return drops `out`, which removes the temporary
  // file.
  auto out = StreamedFileReplacement::create(output);
  if (!out) return std::unexpected(out.error());

  ExportInner inner;
  inner.exported_at = exported_at;
  inner.vault_name = options.vault_name;
  auto items = collect_export_items(vault, keys, options.chinese_texts, &inner.item_records);
  if (!items) return std::unexpected(items.error());
  inner.items = std::move(*items);
  const std::vector<base::Uuid> attachment_ids = referenced_attachments(inner.items);

  auto key = crypto_core::new_backup_key(password, options.kdf_cost);
  if (!key) return std::unexpected(VaultError::crypto(key.error()));
  std::optional<crypto_core::EncryptedBundle> bundle;
  {
    // Holds every exported item in plain JSON, so it lives just for this block and is wiped before
    // the attachments are handled.
    const base::SecretString document = inner.serialize();
    auto sealed = crypto_core::seal_backup_header(*key, document.as_bytes());
    if (!sealed) return std::unexpected(VaultError::crypto(sealed.error()));
    bundle = std::move(*sealed);
  }

  std::string header = serialize_backup_header(*bundle);
  header.pop_back();  // the closing brace; the parts follow
  header += ",\"attachments\":[";
  if (auto written = out->write(header); !written) return std::unexpected(written.error());

  BackupCounts counts;
  counts.items = static_cast<std::uint32_t>(inner.items.size());
  counts.vault_name = options.vault_name;
  for (const auto& id : attachment_ids) {
    std::optional<crypto_core::SealedBlob> sealed;
    {
      // The plaintext ends with this block, before the sealed part is written, so it is not kept
      // during the file output.
      auto plaintext = read_attachment_plaintext(vault, keys, id);
      if (!plaintext) {
        ++counts.missing_attachments;
        continue;
      }
      auto part = crypto_core::seal_backup_part(*key, id.bytes, *plaintext);
      if (!part) return std::unexpected(VaultError::crypto(part.error()));
      sealed = std::move(*part);
    }
    // The comma depends on the parts written, not on the position in the list: if the first of
    // three attachments is missing, the second still starts the array without a comma.
    if (auto written = write_part(*out, counts.attachments == 0, id, *sealed); !written)
      return std::unexpected(written.error());
    ++counts.attachments;
  }
  if (auto written = out->write("]}"); !written) return std::unexpected(written.error());
  if (auto committed = out->commit(); !committed) return std::unexpected(committed.error());
  return counts;
}

}  // namespace vault_core::backup
