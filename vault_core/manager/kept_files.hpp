// What a lock keeps sealed (the index's texts, the security scan's
// entries, the window's facts of the items), written in the vault's folder
// as well, so that the first unlock after the program starts again reads
// only what changed since. The file is the sealed blob as it is: only the
// vault's keys open it, and what it holds is compared with the item files
// before it stands for them, so a damaged, foreign or older file only costs
// the reading it would have spared.
// What an earlier build kept under other rules names their version and is
// made again.
#pragma once

#include <optional>
#include <string_view>

#include "base/record_bytes.hpp"
#include "crypto_core/records.hpp"
#include "vault_core/manager/session_index.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_core::manager {

// The files' folder in the vault's folder, and their names there.
inline constexpr std::string_view kept_folder_name = "kept";
inline constexpr std::string_view kept_index_file_name = "index.enc";
inline constexpr std::string_view kept_scan_file_name = "scan.enc";
inline constexpr std::string_view kept_facts_file_name = "facts.enc";

// Written atomically; false when it could not be (a read-only folder): the
// file there before, if any, stays, and is judged as any other.
bool write_kept_file(const Path& root, std::string_view name, const crypto_core::SealedBlob& sealed);
// None when there is no such file, it cannot be read, or it is not of this form.
std::optional<crypto_core::SealedBlob> read_kept_file(const Path& root, std::string_view name);

// The files an item's kept facts were read from, as each kept file writes
// them: whether in the trash, the item's file, its signature's if any. The
// entry's version and time go beside them, where each file puts them.
void write_item_files(base::RecordWriter& write, const ItemStamp& stamp);
void read_item_files(base::RecordReader& read, ItemStamp& stamp);

}  // namespace vault_core::manager
