// Attachment files that no record of the vault refers to: what a writer
// stopped between an attachment's file and its item's new version left (an
// attach, a restore of an older build), or a removal that could not finish.
// They are never read, only taking room, and nothing would ever remove them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "crypto_core/keys.hpp"
#include "vault_core/error.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_core::manager {

// Beside the attachment files: the time before which every one of them was
// judged by a sweep that ran to its end, so that the next looks only at
// those written since.
inline constexpr std::string_view blob_sweep_file_name = ".swept";

// Removes the attachment files written before `written_before` (the file
// system's time at which this holder of the folder took it: no write of
// this holder can be in flight with them) that no record refers to: no
// item, trashed item, stored version, conflict or superseded copy, nor the
// sync base. Only files written since the last sweep that ran to its end
// are judged, so that a vault nothing was attached to since reads no
// record. A record that cannot be read or opened ends the sweep with
// nothing removed (what it refers to is not known), as does a stop.
// Gives how many went. The removal is not recorded for sync: another
// device's item may refer to a file this device holds before that item.
VaultResult<std::uint32_t> remove_orphaned_blobs(const Path& root, const crypto_core::VaultKeys& keys,
                                                 std::filesystem::file_time_type written_before,
                                                 const std::function<bool()>& stop_requested = {});

}  // namespace vault_core::manager
