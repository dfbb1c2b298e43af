// The 1PUX importer: a ZIP archive with the document "export.data" and the
// attached files under "files/". Opening (unzip, parse) needs no vault and
// runs first; the items and their attachments are then created one by one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

#include "vault_core/error.hpp"
#include "vault_core/import/import_result.hpp"
#include "vault_core/import/one_pux/records.hpp"
#include "vault_core/import/one_pux/zip_reader.hpp"
#include "vault_core/import/texts.hpp"
#include "vault_core/manager/import_journal.hpp"
#include "vault_core/manager/items_already_here.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace vault_core::import::one_pux {

// "export.data" stated above this is refused as a damaged archive.
inline constexpr std::uint64_t max_document_bytes = 256ull * 1024 * 1024;

// The archive opened and its document read; attachments stay compressed in
// the archive until their item is stored.
struct OpenedBundle {
  ZipReader archive;
  PxRoot root;
  // Entry index by full name, for the names under "files/"; of equal names
  // the later entry wins.
  std::unordered_map<std::string, std::uint64_t> files;
};

// Fails with the archive, missing-document or document error. The bytes must
// outlive the result.
VaultResult<OpenedBundle> open_bundle(std::span<const std::uint8_t> bytes, Language language);

// Creates the document's items with their attachments; with a journal,
// each item's id is in it before the item is written. An item `known`
// holds is left out.
VaultResult<ImportResultDto> import_opened(const manager::VaultManager& vault, const manager::VaultKeys& keys,
                                           OpenedBundle bundle, Language language,
                                           manager::ImportJournal* journal = nullptr,
                                           manager::ItemsAlreadyHere* known = nullptr);

// open_bundle, then import_opened.
VaultResult<ImportResultDto> import_bundle(const manager::VaultManager& vault, const manager::VaultKeys& keys,
                                           std::span<const std::uint8_t> bytes, Language language,
                                           manager::ImportJournal* journal = nullptr,
                                           manager::ItemsAlreadyHere* known = nullptr);

// The MIME type named by a file name's ending, ASCII case ignored.
std::string_view mime_type_for(std::string_view file_name);

}  // namespace vault_core::import::one_pux
