#include "vault_core/manager/import_batches.hpp"

#include <utility>

#include "base/free_memory.hpp"

#include "vault_core/import/bitwarden/import.hpp"
#include "vault_core/import/cxf/import.hpp"
#include "vault_core/import/kdbx/import.hpp"
#include "vault_core/import/lastpass/import.hpp"
#include "vault_core/import/one_pif/import.hpp"
#include "vault_core/import/one_pux/import.hpp"
#include "vault_core/manager/import_journal.hpp"
#include "vault_core/manager/import_progress.hpp"
#include "vault_core/manager/import_writer.hpp"
#include "vault_core/manager/items_already_here.hpp"

namespace vault_core::manager {

using base::l10n::Language;

namespace {

// Runs `body(journal, unjournaled, known)` in a batch under an import
// journal (import_journal.hpp); the body sets `unjournaled` when the journal
// could not be written, and the import is then taken back whole. Every
// format leaves out the items `known` finds in the vault, counted under
// one line.
template <class Body>
VaultResult<ImportResultDto> journaled_import(const VaultManager& vault, const VaultKeys& keys, Language language,
                                              const Body& body) {
  // What a stop left of an earlier import goes first: the unlock takes it
  // back too, but a vault may be opened without one.
  auto earlier = take_back_unfinished_import(vault, keys);
  if (!earlier) return std::unexpected(earlier.error());
  auto journal = ImportJournal::begin(vault.root());
  if (!journal) return std::unexpected(journal.error());
  // Whatever way the import ends, the progress poll reads 0 of 0 after it.
  struct ProgressEnd {
    ~ProgressEnd() { import_progress_reset(); }
  } progress_end;
  std::optional<VaultError> unjournaled;
  auto imported = vault.run_batch(keys, [&]() -> VaultResult<ImportResultDto> {
    ItemsAlreadyHere known(vault, keys);
    auto result = body(*journal, unjournaled, known);
    if (result) known.amend(*result, language);
    return result;
  });
  // An import whose journal could not be written, or whose journal cannot
  // go, is taken back now, as its failure says (else the next unlock does).
  if (unjournaled) {
    (void)take_back_unfinished_import(vault, keys);
    return imported;
  }
  // The batch stands, or was taken back whole.
  if (auto ended = journal->end(); !ended) {
    (void)take_back_unfinished_import(vault, keys);
    return std::unexpected(ended.error());
  }
  if (imported) imported->earlier_import_taken_back = *earlier;
  return imported;
}

// Runs the importer in a batch, its items written a group at a time; what
// it queued before it failed is written all the same, as a failing import
// keeps what it created.
template <class Import>
VaultResult<ImportResultDto> import_in_groups(const VaultManager& vault, const VaultKeys& keys, Language language,
                                              const Import& run) {
  return journaled_import(vault, keys, language,
                          [&](ImportJournal& journal, std::optional<VaultError>& unjournaled,
                              ItemsAlreadyHere& known) -> VaultResult<ImportResultDto> {
                            ImportWriter writer(vault, keys, language, known, &journal);
                            const import::CreateItem create = [&writer](ItemPayload payload) {
                              return writer.add(std::move(payload));
                            };
                            auto result = run(create, known);
                            auto flushed = writer.flush();
                            unjournaled = writer.journal_failure();
                            if (unjournaled) return std::unexpected(*unjournaled);
                            if (!flushed) return std::unexpected(flushed.error());
                            // The threads that sealed the items keep what they freed in malloc
                            // arenas of their own, which the manifest write after this cannot use.
                            (void)base::release_free_memory();
                            if (result) writer.amend(*result);
                            return result;
                          });
}

}  // namespace

VaultResult<ImportResultDto> import_1pux_batch(const VaultManager& vault, const VaultKeys& keys,
                                               std::span<const std::uint8_t> archive, Language language) {
  return journaled_import(vault, keys, language,
                          [&](ImportJournal& journal, std::optional<VaultError>&, ItemsAlreadyHere& known) {
                            return import::one_pux::import_bundle(vault, keys, archive, language, &journal, &known);
                          });
}

VaultResult<ImportResultDto> import_1pux_batch(const VaultManager& vault, const VaultKeys& keys,
                                               import::one_pux::OpenedBundle bundle, Language language) {
  return journaled_import(
      vault, keys, language, [&](ImportJournal& journal, std::optional<VaultError>&, ItemsAlreadyHere& known) {
        return import::one_pux::import_opened(vault, keys, std::move(bundle), language, &journal, &known);
      });
}

VaultResult<ImportResultDto> import_1pif_batch(const VaultManager& vault, const VaultKeys& keys, std::string_view text,
                                               Language language) {
  return journaled_import(vault, keys, language,
                          [&](ImportJournal& journal, std::optional<VaultError>&, ItemsAlreadyHere& known) {
                            return import::one_pif::import_text(vault, keys, text, language, &journal, &known);
                          });
}

VaultResult<ImportResultDto> import_bitwarden_batch(const VaultManager& vault, const VaultKeys& keys,
                                                    std::string_view text, Language language) {
  return import_in_groups(vault, keys, language, [&](const import::CreateItem& create, ItemsAlreadyHere&) {
    return import::bitwarden::import_json(text, create, language);
  });
}

VaultResult<ImportResultDto> import_cxf_batch(const VaultManager& vault, const VaultKeys& keys, std::string_view text,
                                              Language language) {
  return import_in_groups(vault, keys, language, [&](const import::CreateItem& create, ItemsAlreadyHere&) {
    return import::cxf::import_document(text, create, language);
  });
}

VaultResult<ImportResultDto> import_lastpass_batch(const VaultManager& vault, const VaultKeys& keys,
                                                   std::string_view text, Language language) {
  return import_in_groups(vault, keys, language, [&](const import::CreateItem& create, ItemsAlreadyHere&) {
    return import::lastpass::import_csv(text, create, language);
  });
}

VaultResult<ImportResultDto> import_kdbx_batch(const VaultManager& vault, const VaultKeys& keys,
                                               std::span<const std::uint8_t> database, std::string_view password,
                                               std::optional<std::span<const std::uint8_t>> key_file,
                                               Language language) {
  auto opened = import::kdbx::open_with_credentials(database, password, key_file, language);
  if (!opened) return std::unexpected(opened.error());
  return import_kdbx_batch(vault, keys, std::move(*opened), language);
}

VaultResult<ImportResultDto> import_kdbx_batch(const VaultManager& vault, const VaultKeys& keys,
                                               const import::kdbx::Database& database, Language language) {
  return import_in_groups(vault, keys, language, [&](const import::CreateItem& create, ItemsAlreadyHere& known) {
    return import::kdbx::import_opened(vault, keys, database, create, language, &known);
  });
}

VaultResult<ImportResultDto> import_kdbx_batch(const VaultManager& vault, const VaultKeys& keys,
                                               import::kdbx::Database&& database, Language language) {
  return import_in_groups(vault, keys, language, [&](const import::CreateItem& create, ItemsAlreadyHere& known) {
    // Released as soon as every entry is made into an item, before the
    // batch writes its manifest: the two never take room at once.
    const import::kdbx::Database owned = std::move(database);
    return import::kdbx::import_opened(vault, keys, owned, create, language, &known);
  });
}

VaultResult<ImportResultDto> import_items_batch(const VaultManager& vault, const VaultKeys& keys,
                                                std::vector<ItemPayload> items, Language language) {
  return import_in_groups(vault, keys, language,
                          [&](const import::CreateItem& create, ItemsAlreadyHere&) -> VaultResult<ImportResultDto> {
                            ImportResultDto result;
                            for (ItemPayload& item : items) {
                              // Refused only with the whole batch (a full disk).
                              if (auto added = create(std::move(item)); !added) return std::unexpected(added.error());
                              result.count_imported();
                            }
                            return result;
                          });
}

}  // namespace vault_core::manager
