// This device's name in every manifest: one random UUID kept in a file.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/uuid.hpp"
#include "sync_core/error.hpp"

namespace sync_core::manifest {

inline constexpr std::string_view device_id_file_name = "device_id";

// The id stored at `path`; a missing file is created with a new version-4 id
// (36 characters, nothing else). A file holding anything but one UUID
// (white space around it aside) is refused and left as it is.
SyncResult<base::Uuid> load_or_create_device_id(const std::filesystem::path& path);

SyncResult<base::Uuid> parse_device_id(std::string_view text);

}  // namespace sync_core::manifest
