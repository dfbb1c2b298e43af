// Fixed labels that bind sealed texts to their purpose. They are part of the
// stored format, the same on every device: never change them.
#pragma once

#include <string_view>

namespace sync_core::labels {

// Heads the plain text of the keyset bundle's version tag.
inline constexpr std::string_view keyset_version = "orbalen.keyset.version:";
static_assert(keyset_version.size() == 23);

// Heads the plain text of the keyset bundle's password-material tag.
inline constexpr std::string_view account_password = "orbalen.account.password:";
static_assert(account_password.size() == 25);

// Heads the plain text of an attachment's deletion marker.
inline constexpr std::string_view attachment_deletion = "orbalen.attachment.removed";
static_assert(attachment_deletion.size() == 26);

}  // namespace sync_core::labels
