// The ids of a running import's items, kept in "import.journal" in the vault
// folder: the journal is made before the import's first part, each group's
// ids are added (flushed) before that group's files are written, and the
// journal goes once the import stands or was taken back whole. A process
// killed part way leaves it behind, and the next unlock takes back every
// item it names, so an import never stays in part and importing the file
// again gives each item once. A restore also notes the attachments it
// stores ("blob <id>" lines, before their files are written), which the
// take-back removes with the items.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/uuid.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace vault_core::manager {

inline constexpr std::string_view import_journal_file_name = "import.journal";

class ImportJournal {
 public:
  // A new journal of no ids, flushed with its folder. One left by an earlier
  // import is replaced: take_back_unfinished_import goes first.
  static VaultResult<ImportJournal> begin(const Path& root);
  ImportJournal(ImportJournal&& other) noexcept;
  ImportJournal& operator=(ImportJournal&&) = delete;
  ImportJournal(const ImportJournal&) = delete;
  ImportJournal& operator=(const ImportJournal&) = delete;
  // Closes it; the file stays unless end() removed it.
  ~ImportJournal();

  // Adds the ids, flushed, before any file of theirs is written.
  VaultResult<void> note(std::span<const base::Uuid> ids);
  // Adds the ids of attachments about to be stored, flushed, before any of
  // their files is written.
  VaultResult<void> note_blobs(std::span<const base::Uuid> ids);
  // A new item id that is in the journal already: ids are drawn and noted
  // a stock at a time, so an import made of single creates flushes the
  // journal once per stock, not once per item.
  VaultResult<base::Uuid> next_id();
  // The import stands, or was taken back whole: nothing of it is owed.
  VaultResult<void> end();

  static constexpr std::size_t id_stock = 128;

 private:
  ImportJournal(Path path, int fd) : path_(std::move(path)), fd_(fd) {}
  VaultResult<void> append(const std::string& lines);
  Path path_;
  int fd_ = -1;
  std::vector<base::Uuid> stock_;
  std::size_t taken_ = 0;
};

// create_item for an import: with a journal, under an id it holds already.
VaultResult<ItemRecord> create_journaled(const VaultManager& vault, const VaultKeys& keys, ImportJournal* journal,
                                         ItemPayload payload);

// Takes back what an unfinished import left (its journal names the items
// and the attachments it stored): their files and entries go, then the journal. How many entries or item
// files went; none when no import was left unfinished.
VaultResult<std::optional<std::uint32_t>> take_back_unfinished_import(const VaultManager& vault, const VaultKeys& keys);

}  // namespace vault_core::manager
