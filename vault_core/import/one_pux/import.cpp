/*
 * Turns the bytes of a 1PUX archive into stored vault items in two stages. Opening tests the
 * archive's document before and after inflating it, parses it and indexes the attached files, with
 * no vault involved. The import then goes item by item with one shared Walk, storing each item
 * before its files and archive mark, since both need the new item's id. A failed opening returns
 * an error, while a fault in one item or file becomes a line in the result and the walk goes on.
 */
#include "vault_core/import/one_pux/import.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "base/utf8.hpp"
#include "vault_core/import/convert_helpers.hpp"
#include "vault_core/import/one_pux/convert.hpp"
#include "vault_core/import/refusal.hpp"
#include "vault_core/import/texts.hpp"
#include "vault_core/manager/attachment_limit.hpp"
#include "vault_core/manager/import_progress.hpp"

namespace vault_core::import::one_pux {

namespace {

using manager::VaultKeys;
using manager::VaultManager;

// Shared by open_bundle for archive faults and by store_attachment for a damaged entry, so both
// use the same unzip text with their own reason.
VaultError archive_error(std::string_view reason, const Texts& texts) {
  return VaultError::invalid_data(texts.one_pux_unzip_failed(reason));
}

// The words stay those of a missing document; the refusal says which fault it is.
VaultError missing_document(ImportRefusal fault, const Texts& texts) {
  return VaultError::invalid_data(std::string(texts.one_pux_no_export_data())).refused_as(fault);
}

// An archive with no "export.data" at its top: one in a folder means the
// export was unpacked and zipped again.
ImportRefusal absent_document(const ZipReader& archive) {
  // An entry whose name can't be had is passed over. The slash in the ending keeps this to
  // folders: "backup/export.data" matches, while a name such as "old-export.data" doesn't.
  for (std::uint64_t i = 0; i < archive.entry_count(); ++i)
    if (const auto name = archive.name_at(i); name && name->ends_with("/export.data"))
      return ImportRefusal::pux_document_in_folder;
  return ImportRefusal::pux_document_missing;
}

std::unordered_map<std::string, std::uint64_t> file_index(const ZipReader& archive) {
  std::unordered_map<std::string, std::uint64_t> files;
  for (std::uint64_t i = 0; i < archive.entry_count(); ++i) {
    const auto name = archive.name_at(i);
    // insert_or_assign is what lets the later of two equal names win; a plain insert would keep
    // the earlier one.
    if (name && name->starts_with("files/")) files.insert_or_assign(std::string(*name), i);
  }
  return files;
}

// The size test has to come first: for "png" and ".png" the subtraction 3 - 4 would wrap around
// and substr would throw. For "a.png" the comparison starts at offset 1.
bool ends_with_ignoring_case(std::string_view name, std::string_view ending) {
  return name.size() >= ending.size() && equals_ignoring_ascii_case(name.substr(name.size() - ending.size()), ending);
}

// The state one import_opened call hands to its helpers. bundle refers to that call's own
// parameter, so a Walk must not outlive the call. known may be null and is tested before use.
struct Walk {
  const VaultManager& vault;
  const VaultKeys& keys;
  OpenedBundle& bundle;
  manager::ImportJournal* journal;
  manager::ItemsAlreadyHere* known;
  const Texts& texts;
  ImportResultDto result{};
  // Raised on entry to import_item and not reset between vaults, so the first item is 1 and
  // skipped items use up a number too.
  std::uint64_t number = 0;
  // The item the walk is at, as its lines name it.
  OptionalText title;
  OptionalText folder;
};

std::string item_text(const Walk& walk, std::string_view reason) {
  return item_line(walk.texts, walk.number, walk.title, walk.folder, reason);
}

// The name a file goes by: its own, else its document's.
const one_pux::Text& file_name_of(const PxFileRef& ref) {
  // The result is a reference into ref and can still be empty; callers then fall back to "?" or
  // "attachment.bin".
  return ref.name || !ref.document_attributes ? ref.name : ref.document_attributes->file_name;
}

// Only adds a message: the item stays imported. It also serves a reference without a uuid, for
// which no entry name can be built.
void not_in_archive(Walk& walk, const PxFileRef& ref) {
  const one_pux::Text& named = file_name_of(ref);
  const std::string_view name = named ? named->view() : std::string_view("?");
  walk.result.messages.push_back(item_label(walk.texts, walk.number, walk.title, walk.folder) +
                                 walk.texts.one_pux_attachment_missing(name));
}

void attachment_failed(Walk& walk, std::string_view file_name, const VaultError& error) {
  walk.result.messages.push_back(item_label(walk.texts, walk.number, walk.title, walk.folder) +
                                 walk.texts.one_pux_attachment_failed(file_name, error.describe()));
}

// Tries the most specific name first. For uuid "ab12" and name "scan.pdf" the order is
// "files/ab12__scan.pdf", "files/ab12/scan.pdf", "files/ab12"; without a name just the last is
// tried. The result is an entry index in the archive.
std::optional<std::uint64_t> find_file(const Walk& walk, std::string_view uuid, const one_pux::Text& lookup) {
  std::vector<std::string> names;
  if (lookup) {
    names.push_back(fmt::format("files/{}__{}", uuid, lookup->view()));
    names.push_back(fmt::format("files/{}/{}", uuid, lookup->view()));
  }
  names.push_back(fmt::format("files/{}", uuid));
  for (const std::string& name : names)
    if (auto found = walk.bundle.files.find(name); found != walk.bundle.files.end()) return found->second;
  return std::nullopt;
}

void store_attachment(Walk& walk, const base::Uuid& item_id, const PxFileRef& ref) {
  if (!ref.uuid) return not_in_archive(walk, ref);
  const one_pux::Text& lookup = file_name_of(ref);
  const auto entry = find_file(walk, ref.uuid->view(), lookup);
  if (!entry) return not_in_archive(walk, ref);
  // The fallback name has no ending that mime_type_for knows, so such a file is stored as
  // application/octet-stream.
  const std::string_view file_name = lookup ? lookup->view() : std::string_view("attachment.bin");
  // Refused before inflating, so a bomb never costs its stated size.
  const auto size = walk.bundle.archive.stated_size(*entry);
  if (size && *size > manager::ItemAttachments::max_attachment_bytes)
    return attachment_failed(walk, file_name, manager::attachment_too_large());
  // The limit is passed here again because an entry may have no stated size, and the test above
  // then lets it through.
  auto content = walk.bundle.archive.read(*entry, manager::ItemAttachments::max_attachment_bytes);
  // The entry is there but damaged (CRC mismatch, more data than stated):
  // say so, rather than claiming the file was never exported.
  if (!content) return attachment_failed(walk, file_name, archive_error(content.error(), walk.texts));
  auto added =
      walk.vault.attachments().add_attachment(walk.keys, item_id, file_name, mime_type_for(file_name), *content);
  if (!added) attachment_failed(walk, file_name, added.error());
}

// The record is read back for its current version, which set_archived takes, after the attachments
// went in. A failed read and a failed change end in the same message, and the item stays counted
// as imported.
void archive(Walk& walk, const base::Uuid& id) {
  auto record = walk.vault.read_item_record(walk.keys, id);
  auto archived = record ? walk.vault.edits().set_archived(walk.keys, id, true, record->version)
                         : VaultResult<ItemMetadata>(std::unexpected(record.error()));
  if (!archived)
    walk.result.messages.push_back(item_text(walk, walk.texts.reason_archive_failed()) + archived.error().describe());
}

void import_item(Walk& walk, PxItem item, const std::optional<std::string_view>& vault_name) {
  ++walk.number;
  // Title and folder are set before the first return because the messages take them from walk. The
  // title must also be read before item is moved into convert_item.
  walk.title = item.overview ? trimmed_text(item.overview->title) : std::nullopt;
  // Only the label in messages drops "Personal"; convert_item still gets the vault's name. The
  // match is exact, so "personal" would be shown.
  walk.folder = vault_name && *vault_name != "Personal" ? trimmed_text(*vault_name) : std::nullopt;
  if (item.trashed && item.trashed->is_set()) return walk.result.skip(item_text(walk, walk.texts.reason_in_trash()));
  auto converted = convert_item(std::move(item), vault_name, walk.texts.language());
  // There are three outcomes: an error, which travels on to the save-failed line below; success
  // with nothing inside, which means no title; and a converted item.
  if (converted && !*converted) return walk.result.skip(item_text(walk, walk.texts.reason_no_title()));
  if (converted) {
    // Both calls run before the known test so that it sees the payload in the form that would be
    // stored. A known item then leaves without being counted or reported.
    set_body_subtitle((*converted)->payload);
    keep_valid_utf8((*converted)->payload, walk.result, walk.texts);
    // Its files and archive state came in with it the first time.
    if (walk.known != nullptr && walk.known->holds((*converted)->payload)) return;
  }
  // A conversion error is carried over into created, so one check handles both failures. Only the
  // payload is moved out; files_refs and archived are still needed below.
  VaultResult<ItemRecord> created =
      converted ? manager::create_journaled(walk.vault, walk.keys, walk.journal, std::move((*converted)->payload))
                : std::unexpected(converted.error());
  if (!created) return walk.result.skip(item_text(walk, walk.texts.reason_save_failed()) + created.error().describe());
  // Counted before the files are stored, so a failed attachment doesn't take the item out of the
  // count.
  walk.result.count_imported();
  for (const PxFileRef& ref : (*converted)->files_refs) store_attachment(walk, created->id, ref);
  // An item archived in 1Password stays out of the live list here too.
  if ((*converted)->archived) archive(walk, created->id);
}

}  // namespace

// Only the last ending counts: "scan.PDF" gives application/pdf, "notes.txt.zip" the general type.
// The views returned point at string literals and so stay valid.
std::string_view mime_type_for(std::string_view file_name) {
  struct Ending {
    std::string_view ending;
    std::string_view mime;
  };
  constexpr std::array<Ending, 7> endings{{{".png", "image/png"},
                                           {".jpg", "image/jpeg"},
                                           {".jpeg", "image/jpeg"},
                                           {".gif", "image/gif"},
                                           {".pdf", "application/pdf"},
                                           {".txt", "text/plain"},
                                           {".json", "application/json"}}};
  for (const Ending& e : endings)
    if (ends_with_ignoring_case(file_name, e.ending)) return e.mime;
  return "application/octet-stream";
}

VaultResult<OpenedBundle> open_bundle(std::span<const std::uint8_t> bytes, Language language) {
  const Texts& texts = Texts::of(language);
  auto archive = ZipReader::open(bytes);
  if (!archive) {
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return std::unexpected(archive_error(archive.error(), texts)
                               .refused_as(refusal_of(raw, {FileShape::zip}, ImportRefusal::pux_archive_damaged)));
  }
  const auto entry = archive->locate("export.data");
  if (!entry) return std::unexpected(missing_document(absent_document(*archive), texts));
  // A document of exactly 268435456 bytes still passes. One without a stated size goes on to read,
  // which gets the same limit.
  if (auto size = archive->stated_size(*entry); size && *size > max_document_bytes)
    return std::unexpected(archive_error("export.data is larger than 256 MiB", texts));
  // Tested before reading, so that an encrypted document is refused as encrypted and not as
  // damaged.
  if (archive->is_encrypted(*entry))
    return std::unexpected(missing_document(ImportRefusal::pux_document_encrypted, texts));
  auto content = archive->read(*entry, max_document_bytes);
  if (!content) return std::unexpected(missing_document(ImportRefusal::pux_document_damaged, texts));
  const std::string_view text(reinterpret_cast<const char*>(content->data()), content->size());
  if (auto refused = refuse_invalid_utf8(text, texts))
    return std::unexpected(std::move(*refused).refused_as(ImportRefusal::pux_document_not_utf8));
  auto root = read_root(text);
  if (!root)
    return std::unexpected(VaultError::serialization(fmt::format("1pux export.data: {}", root.error().to_string()))
                               .refused_as(ImportRefusal::damaged_document));
  // Must be built before the next line moves the archive away.
  auto files = file_index(*archive);
  return OpenedBundle{std::move(*archive), std::move(*root), std::move(files)};
}

VaultResult<ImportResultDto> import_opened(const VaultManager& vault, const VaultKeys& keys, OpenedBundle bundle,
                                           Language language, manager::ImportJournal* journal,
                                           manager::ItemsAlreadyHere* known) {
  Walk walk{vault, keys, bundle, journal, known, Texts::of(language), {}, 0, std::nullopt, std::nullopt};
  // Counts trashed and untitled items too, because the step below runs for each item whatever
  // became of it. Vaults of 3 and 4 items give a total of 7.
  std::uint64_t items = 0;
  for (const PxAccount& account : bundle.root.accounts)
    for (const PxVault& px_vault : account.vaults) items += px_vault.items.size();
  // Each item counts once it is stored with its files.
  manager::import_progress_start(items);
  for (PxAccount& account : bundle.root.accounts)
    for (PxVault& px_vault : account.vaults) {
      // Stays empty for a missing name or one of white space only. Otherwise it views text inside
      // px_vault, which stays in place while its items are moved out.
      std::optional<std::string_view> vault_name;
      if (px_vault.attrs.name) {
        const std::string_view name = trim_white_space(px_vault.attrs.name->view());
        if (!name.empty()) vault_name = name;
      }
      for (PxItem& item : px_vault.items) {
        import_item(walk, std::move(item), vault_name);
        manager::import_progress_step();
      }
    }
  // A member of a local isn't moved on return by itself; without std::move the messages would be
  // copied.
  return std::move(walk.result);
}

VaultResult<ImportResultDto> import_bundle(const VaultManager& vault, const VaultKeys& keys,
                                           std::span<const std::uint8_t> bytes, Language language,
                                           manager::ImportJournal* journal, manager::ItemsAlreadyHere* known) {
  auto bundle = open_bundle(bytes, language);
  if (!bundle) return std::unexpected(bundle.error());
  // The caller's bytes must stay alive through this call too, since attachments are read from the
  // archive only now.
  return import_opened(vault, keys, std::move(*bundle), language, journal, known);
}

}  // namespace vault_core::import::one_pux
