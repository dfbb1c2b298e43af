// The digest under which a secret found outside the vault is remembered and
// compared: the value itself is never kept.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace watchtower_core::ai_chat {

using Sha1Digest = std::array<std::uint8_t, 20>;

// SHA-1 of the text's UTF-8 bytes.
Sha1Digest secret_value_sha1(std::string_view value) noexcept;

}  // namespace watchtower_core::ai_chat
