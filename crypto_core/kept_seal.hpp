// What a session keeps for the next unlock of the same vault, sealed under a
// key derived from the vault's VMK: only an account that opens the vault
// again opens it, and another key (a rotation, another account) opens nothing.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "base/secret.hpp"
#include "crypto_core/error.hpp"
#include "crypto_core/keys.hpp"
#include "crypto_core/labels.hpp"
#include "crypto_core/xchacha.hpp"

namespace crypto_core {

// One kind of kept record: its own key and its own associated data.
struct KeptLabels {
  std::string_view context;
  std::string_view aad;
};

inline constexpr KeptLabels kept_index_labels{labels::kept_index_context, labels::kept_index_aad};
inline constexpr KeptLabels kept_scan_labels{labels::kept_scan_context, labels::kept_scan_aad};
inline constexpr KeptLabels kept_facts_labels{labels::kept_facts_context, labels::kept_facts_aad};

std::expected<SealedBlob, CryptoError> seal_kept(const VaultKeys& keys, const KeptLabels& labels,
                                                 std::span<const std::uint8_t> plaintext);
std::optional<base::SecretBytes> open_kept(const VaultKeys& keys, const KeptLabels& labels, const SealedBlob& sealed);

}  // namespace crypto_core
