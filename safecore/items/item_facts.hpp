// What the window keeps of each item beside the list, without the item's
// secrets: the main secret's length, its reuse digest, whether a one-time
// code is set and the expiry as entered. The window once read every item's
// whole detail for these after each start; the core now keeps them per
// item, with the version and the files they were read from, and answers
// from them while they stand. A lock seals them under a key derived from the
// vault's VMK into the vault's `kept` folder and wipes them from memory, so
// the first unlock after a restart reads again only the items whose files
// changed since.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/secret.hpp"
#include "crypto_core/keys.hpp"
#include "crypto_core/records.hpp"
#include "generated/safecore/api/vault/records.hpp"
#include "safecore/core_result.hpp"
#include "safecore/items/reading.hpp"
#include "safecore/items/reuse_digest.hpp"
#include "safecore/session/state.hpp"
#include "vault_core/manager/session_index.hpp"
#include "vault_core/payloads/item_payload.hpp"

namespace safecore::items {

struct ItemFacts {
  std::uint32_t password_length = 0;  // the main secret's UTF-16 code units; 0: none
  bool has_totp = false;              // a one-time-code secret that is not blank
  std::optional<std::array<std::uint8_t, reuse_digest_size>> reuse_digest{};
  std::optional<base::SecretString> expires_on{};  // the kind's expiry date as the user entered it
  std::optional<std::uint8_t> card_expiry_month{};
  std::optional<std::uint16_t> card_expiry_year{};
  friend bool operator==(const ItemFacts&, const ItemFacts&) = default;
};

// `reuse_key` null: no digest (no account unlocked).
ItemFacts facts_of(const vault_core::ItemPayload& payload, const base::SecretKey32* reuse_key);

// The facts of the ids in request order. An id that is no UUID or not in
// the manifest is skipped, as is one that cannot be read. Facts kept from
// an earlier read stand while the item's version and times are those they
// were read at and, for facts from before a lock, while its files are the
// ones they were read from; only the others are read, a few items under
// each hold of the sessions lock.
CoreResult<std::vector<api::vault::ItemFactsDto>> get_item_facts(session::CoreState& state,
                                                                 const std::vector<std::string>& item_ids,
                                                                 VaultArg vault_id);

// A lock step, with the sessions still open: each vault's facts that changed
// in this unlock are sealed and written to its kept folder, then all are
// wiped.
void keep_item_facts_at_lock(session::CoreState& state);

// How many items get_item_facts has read from their files, all together (for tests).
std::uint64_t item_facts_reads() noexcept;

}  // namespace safecore::items
