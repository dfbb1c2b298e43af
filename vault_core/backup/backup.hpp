// The encrypted backup of a vault: export of its live and archived items with
// the attachments they reference, sealed under a password chosen for the
// backup; import of such a file as new items of an open vault.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/secret.hpp"
#include "crypto_core/kdf.hpp"
#include "crypto_core/keys.hpp"
#include "vault_core/backup/backup_format.hpp"
#include "vault_core/error.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/payloads/item_payload.hpp"

namespace vault_core::backup {

struct BackupCounts {
  std::uint32_t items = 0;                // written (export) or created (import)
  std::uint32_t attachments = 0;          // parts written, or distinct attachments kept by created items
  std::uint32_t missing_attachments = 0;  // left out (export), or references dropped for want of a usable part (import)
  std::uint32_t failed_items = 0;         // import: items of the backup that could not be created
  // Import: items of an earlier import or restore that did not finish, taken
  // back before this one began; none when nothing was left.
  std::optional<std::uint32_t> earlier_import_taken_back{};
  // Import: items of the backup the vault holds already at the same version, left as they are.
  std::uint32_t already_here = 0;
  // The vault written (export) or the vault the backup was made of (import;
  // none for backups of earlier versions, which do not name it).
  std::optional<std::string> vault_name{};
  friend bool operator==(const BackupCounts&, const BackupCounts&) = default;
};

struct BackupOptions {
  // The language of texts composed for people (the core's confirmation-language flag).
  bool chinese_texts = false;
  // What a new backup's key is derived with; only tests and benchmarks change it.
  crypto_core::KdfCost kdf_cost = crypto_core::account_kdf_cost;
  // The name the backup records for the vault, told back at restore.
  std::optional<std::string> vault_name{};
};

// Writes the backup to a temporary file beside `output` and renames it over
// `output` only when complete, so a failed export leaves any earlier file there.
VaultResult<BackupCounts> write_backup(const manager::VaultManager& vault, const crypto_core::VaultKeys& keys,
                                       std::string_view password, const Path& output,
                                       const BackupOptions& options = {});

VaultResult<BackupCounts> read_backup(const manager::VaultManager& vault, const crypto_core::VaultKeys& keys,
                                      const Path& input, std::string_view password);

// The payloads of every live and archived item, in listing order; any item
// that cannot be read stops the export (each one logged). `records`, when
// given, receives each item's id, version and times in the same order.
VaultResult<List<ItemPayload>> collect_export_items(const manager::VaultManager& vault,
                                                    const crypto_core::VaultKeys& keys, bool chinese_texts,
                                                    List<ExportItemRecord>* records = nullptr);

// An attachment's plain bytes, or none when its blob is missing or does not open.
std::optional<base::SecretBytes> read_attachment_plaintext(const manager::VaultManager& vault,
                                                           const crypto_core::VaultKeys& keys,
                                                           const base::Uuid& attachment_id);

}  // namespace vault_core::backup
