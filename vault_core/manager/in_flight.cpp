// What a stop left part way, found from the names in the vault's item
// folders and the manifest the session loads anyway; no item file is read.
// A change keeps the previous self of every file it replaces under a
// temporary name beside it until the change is whole, so a left-over
// temporary names an item whose change was cut short. A create, a trash or
// a purge cut short between its files and its manifest write shows as an
// item file the manifest lists elsewhere or not at all, or as an entry
// without a file.
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "base/atomic_file.hpp"
#include "vault_core/manager/manager_internal.hpp"
#include "vault_core/manager/upkeep_stamp.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_core::manager {

namespace {

// One item folder's names: its item files, its signature files and the ids
// its temporaries name.
struct FolderNames {
  std::vector<base::Uuid> items;
  std::vector<base::Uuid> signatures;
  std::vector<base::Uuid> named_by_temporaries;
};

// The id of "<id>.item" or "<id>.sig".
std::optional<base::Uuid> id_of_item_or_signature(std::string_view name) {
  if (auto id = item_id_from_file_name(name)) return id;
  if (!name.ends_with(signature_suffix)) return std::nullopt;
  auto id = base::parse_uuid(name.substr(0, name.size() - signature_suffix.size()));
  if (!id) return std::nullopt;
  return *id;
}

// The name a temporary (".<name>.tmp.<pid>.<n>") stands beside.
std::string_view name_beside_temporary(std::string_view temporary) {
  const auto tag = temporary.rfind(".tmp.");
  return tag == std::string_view::npos ? std::string_view() : temporary.substr(1, tag - 1);
}

VaultResult<FolderNames> names_in_folder(const Path& folder) {
  FolderNames names;
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) {
    if (errno == ENOENT) return names;
    return std::unexpected(VaultError::io("list " + folder.string(), errno));
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name(entry->d_name);
    if (base::temporary_writer(name)) {
      if (auto id = id_of_item_or_signature(name_beside_temporary(name))) names.named_by_temporaries.push_back(*id);
    } else if (auto id = item_id_from_file_name(name)) {
      names.items.push_back(*id);
    } else if (auto signed_id = id_of_item_or_signature(name)) {
      names.signatures.push_back(*signed_id);
    }
  }
  ::closedir(listing);
  std::sort(names.items.begin(), names.items.end());
  std::sort(names.signatures.begin(), names.signatures.end());
  return names;
}

bool listed_in(const std::vector<base::Uuid>& sorted, const base::Uuid& id) {
  return std::binary_search(sorted.begin(), sorted.end(), id);
}

}  // namespace

VaultResult<ItemFileSurvey> VaultUpkeep::survey_in_flight(const VaultKeys& keys) const {
  auto live = names_in_folder(items_dir(root_));
  if (!live) return std::unexpected(live.error());
  auto trash = names_in_folder(trash_dir(root_));
  if (!trash) return std::unexpected(trash.error());

  std::vector<base::Uuid> in_flight = std::move(live->named_by_temporaries);
  in_flight.insert(in_flight.end(), trash->named_by_temporaries.begin(), trash->named_by_temporaries.end());
  auto compared = vault_.use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    std::vector<std::pair<base::Uuid, bool>> entries;  // id, trashed
    entries.reserve(index.manifest.items.size());
    for (const auto& entry : index.manifest.items) entries.emplace_back(entry.id, entry.is_trashed());
    std::sort(entries.begin(), entries.end());
    auto entry_of = [&](const base::Uuid& id) -> const std::pair<base::Uuid, bool>* {
      auto it = std::lower_bound(entries.begin(), entries.end(), std::pair(id, false));
      return it != entries.end() && it->first == id ? &*it : nullptr;
    };
    // An item file where its entry does not place it, or with no entry.
    for (const auto& id : live->items)
      if (const auto* entry = entry_of(id); entry == nullptr || entry->second) in_flight.push_back(id);
    for (const auto& id : trash->items)
      if (const auto* entry = entry_of(id); entry == nullptr || !entry->second) in_flight.push_back(id);
    // An entry with no file on either side.
    for (const auto& [id, trashed] : entries)
      if (!listed_in(live->items, id) && !listed_in(trash->items, id)) in_flight.push_back(id);
    return {};
  });
  if (!compared) return std::unexpected(compared.error());

  ItemFileSurvey survey;
  for (const auto& id : live->signatures)
    if (!listed_in(live->items, id)) survey.lone_signatures.emplace_back(id, false);
  for (const auto& id : trash->signatures)
    if (!listed_in(trash->items, id)) survey.lone_signatures.emplace_back(id, true);
  std::sort(in_flight.begin(), in_flight.end());
  in_flight.erase(std::unique(in_flight.begin(), in_flight.end()), in_flight.end());
  for (const auto& id : in_flight)
    if (listed_in(live->items, id)) survey.files.emplace_back(id, false);
  survey.live_files = survey.files.size();
  for (const auto& id : in_flight)
    if (listed_in(trash->items, id)) survey.files.emplace_back(id, true);
  const std::int64_t seen_at = base::file_clock_now_ns();
  survey.document = base::file_identity(vault_doc_path(root_));
  survey.looks.resize(survey.files.size());
  for (std::size_t i = 0; i < survey.files.size(); ++i) {
    const auto& [id, in_trash] = survey.files[i];
    auto data = base::file_identity(in_trash ? trash_item_path(root_, id) : item_path(root_, id));
    if (!data) continue;
    StampedFile file{*data, base::file_identity(in_trash ? trash_sig_path(root_, id) : item_sig_path(root_, id)),
                     std::nullopt, std::nullopt};
    // As the whole survey: a file changed within the last clock tick might change again unseen.
    if (base::identity_settled(file.data, seen_at) &&
        (!file.signature || base::identity_settled(*file.signature, seen_at)))
      survey.looks[i] = file;
  }
  survey.only = std::move(in_flight);
  return survey;
}

}  // namespace vault_core::manager
