// Item files: writing a record into "items", decrypting a record into its
// payload, and the listing entry the manifest keeps for an item.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "crypto_core/keys.hpp"
#include "vault_core/error.hpp"
#include "vault_core/payloads/item_payload.hpp"
#include "vault_core/records/item_record.hpp"
#include "vault_core/records/manifest_payload.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_core {

// Writes "items" / id + ".item" (pretty form) atomically; gives the bytes written.
VaultResult<std::string> write_item_file(const Path& folder, const ItemRecord& record);

// The item file's text, the bytes of ItemRecord::serialize(), handed to
// `take` in chunks of some kilobytes: its sealed bytes are written one a
// line, about ten characters each, so a record of megabytes is never made
// whole this way.
void make_item_text(const ItemRecord& record, const std::function<void(std::string_view)>& take);

// From this many sealed bytes on (a text of about 10 MiB), a record's text
// is made in chunks, twice, to be signed; below it the text is small enough
// to hold whole and is written in one call.
inline constexpr std::size_t large_item_text_from = 1024 * 1024;

// Opens the sealed payload under the record's id and this vault's id (so a
// record from another vault or item does not open) and parses it. A record of
// a newer schema than this system writes is refused.
VaultResult<ItemPayload> decrypt_item_record(const ItemRecord& record, const crypto_core::VaultKeys& keys);

// The body's kind index 0-18, in kind order.
std::size_t type_index(const ItemPayload& payload) noexcept;

}  // namespace vault_core
