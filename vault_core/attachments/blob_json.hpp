// The compact JSON of a sealed blob, written and read quickly. Attachment
// blobs hold up to 50 MiB as arrays of decimal numbers; the general record
// codec takes seconds for that, this takes a fraction. Both produce the same
// bytes, and anything but the exact compact layout is read by the general
// codec (with its error messages).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/json/error.hpp"
#include "crypto_core/records.hpp"

namespace vault_core {

std::string blob_to_compact_json(const crypto_core::EncryptedItemBlob& blob);

std::expected<crypto_core::EncryptedItemBlob, base::json::JsonError> blob_from_json(std::string_view text);

}  // namespace vault_core
