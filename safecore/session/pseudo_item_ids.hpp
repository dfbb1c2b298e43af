// Fixed 16-byte ids that stand where an item id goes in the associated data
// of a vault's other sealed records, so that such a record never opens as an
// item, nor an item as one of them. Each has version nibble 0 and the
// reserved variant bits 111, so no UUID of any version (and no generated
// item id) can equal it. They are part of the file formats: never change them.
#pragma once

#include "crypto_core/records.hpp"

namespace safecore::session {

// The sync manifest.
inline constexpr crypto_core::RawId sync_manifest_item_id = {0x4f, 0x42, 0x4c, 0x4e, 0x00, 0x00, 0x00, 0x01,
                                                             0xe0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};

// The secrets of a shared vault's shared storage.
inline constexpr crypto_core::RawId shared_storage_secrets_item_id = {0x4f, 0x42, 0x4c, 0x4e, 0x00, 0x00, 0x00, 0x02,
                                                                      0xe0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02};

// A vault's sealed sync provider secrets ("sync.secrets.enc").
inline constexpr crypto_core::RawId sync_secrets_item_id = {0x4f, 0x42, 0x4c, 0x4e, 0x00, 0x00, 0x00, 0x04,
                                                            0xe0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04};

}  // namespace safecore::session
