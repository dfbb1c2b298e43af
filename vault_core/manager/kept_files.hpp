// What a lock keeps sealed (the index's texts, the security scan's
// entries), written beside the vault's own files as well, so that the first
// unlock after the program starts again reads only what changed since. The
// file is the sealed blob as it is: only the vault's keys open it, and what
// it holds is compared with the item files before it stands for them, so a
// damaged, foreign or older file only costs the reading it would have spared.
// A file written by another build of the program (an update) is not taken:
// what it holds was made by that build's code.
#pragma once

#include <optional>
#include <string_view>

#include "crypto_core/records.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_core::manager {

inline constexpr std::string_view kept_index_file_name = "kept.index.enc";
inline constexpr std::string_view kept_scan_file_name = "kept.scan.enc";

// Written atomically; false when it could not be (a read-only folder): the
// file there before, if any, stays, and is judged as any other.
bool write_kept_file(const Path& root, std::string_view name, const crypto_core::SealedBlob& sealed);
// None when there is no such file, it cannot be read, or it is not of this form.
std::optional<crypto_core::SealedBlob> read_kept_file(const Path& root, std::string_view name);

}  // namespace vault_core::manager
