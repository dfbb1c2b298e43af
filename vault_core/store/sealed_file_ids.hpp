// Fixed 16-byte ids that stand where an item id goes when the vault's other
// sealed files are sealed, so that such a file never opens as an item or as
// another one of them. Version nibble 0 and the reserved variant bits 111
// keep them apart from every UUID. They are part of the file format: never
// change them.
#pragma once

#include "crypto_core/records.hpp"

namespace vault_core {

// "ai_access.enc", the vault's AI access log.
inline constexpr crypto_core::RawId ai_access_log_item_id = {
    0x4f, 0x42, 0x4c, 0x4e, 0x00, 0x00, 0x00, 0x41, 0xe0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x41};

inline constexpr std::string_view ai_access_log_file_name = "ai_access.enc";

}  // namespace vault_core
