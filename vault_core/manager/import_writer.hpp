// New items of an import, written a group at a time inside the running
// batch: each group's items are sealed, signed and written on a few threads
// at once, then listed in the batch's manifest in the order they came.
//
// Each item's files appear whole or not at all: the signature is made under
// its own name (a new id has no file yet, and a signature without its item
// file is never listed), then the item file is written beside its name and
// renamed into place. A kill therefore leaves every item either complete
// (the next unlock lists it) or absent, plus leftovers the next unlock
// ignores or removes. Nothing is flushed one by one: the batch flushes each
// part once before its manifest lists it.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vault_core/import/import_result.hpp"
#include "vault_core/import/texts.hpp"
#include "vault_core/manager/import_journal.hpp"
#include "vault_core/manager/items_already_here.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace vault_core::manager {

// Starts writing the files out ahead of the batch's flush, on a thread of
// its own, so that the flush before the manifest write finds little left.
// One at a time; its outcome is the batch flush's to report.
class EarlyFlush {
 public:
  EarlyFlush() = default;
  ~EarlyFlush();
  EarlyFlush(const EarlyFlush&) = delete;
  EarlyFlush& operator=(const EarlyFlush&) = delete;
  // Unless one is still running.
  void start(const Path& root);

 private:
  std::future<void> running_;
};

class ImportWriter {
 public:
  // Used inside a batch of `vault` (run_batch), which lists and flushes
  // what it writes. With a journal, each item's id is in it before any
  // file of the item is written.
  // Its lines are in `language`. An item `known` holds already is left
  // out (and counted there).
  ImportWriter(const VaultManager& vault, const VaultKeys& keys, base::l10n::Language language, ItemsAlreadyHere& known,
               ImportJournal* journal = nullptr);
  ~ImportWriter();
  ImportWriter(const ImportWriter&) = delete;
  ImportWriter& operator=(const ImportWriter&) = delete;

  // Takes the item; it is written with its group. A failure here is the
  // batch's (a full disk): the item and every later one are refused.
  VaultResult<void> add(ItemPayload payload);
  // Writes and lists what is queued.
  VaultResult<void> flush();
  // What add() took but could not write, corrected in the importer's result:
  // each such item counted as skipped, with its line; and the items the
  // vault held already taken off the imported count (`known` counts them
  // as skipped).
  void amend(ImportResultDto& result) const;
  // Why the journal could not be written, if it could not: the import must
  // then be taken back whole.
  const std::optional<VaultError>& journal_failure() const noexcept { return journal_failure_; }

  // Items per group: enough to keep the threads busy, few enough that the
  // sealed texts of one group are small beside the import.
  static constexpr std::size_t group_size = 128;

  struct Item;  // one queued item, from its payload to its listing entry

 private:
  struct Helpers;  // the threads that share the groups
  VaultResult<void> write_group();
  // Refuses this and every later item with the error.
  VaultResult<void> fail_with(VaultError error);
  const VaultManager* vault_;
  const VaultKeys* keys_;
  ImportJournal* journal_;
  const import::Texts* texts_;
  bool fast_ = true;  // false when the items folder is missing: every item takes create_item
  std::vector<Item> queued_;
  std::vector<std::string> failures_;
  std::optional<VaultError> refused_;  // the batch's refusal, once met
  std::optional<VaultError> journal_failure_;
  EarlyFlush early_flush_;
  std::unique_ptr<Helpers> helpers_;  // started with the first group that wants them
  ItemsAlreadyHere* known_;
  std::uint32_t already_in_vault_ = 0;  // items add() took that `known_` holds
};

}  // namespace vault_core::manager
