// What the text-format importers' harnesses share: a store that keeps no
// item but checks that each finished payload reads back from its stored form.
#pragma once

#include "fuzz/driver/harness.hpp"
#include "vault_core/import/convert_helpers.hpp"

namespace orbalen::fuzz {

inline vault_core::import::CreateItem checking_store(std::size_t& stored) {
  return [&stored](vault_core::ItemPayload payload) -> vault_core::VaultResult<void> {
    auto again = vault_core::ItemPayload::deserialize(payload.serialize().view());
    ORBALEN_FUZZ_CHECK(again.has_value() && *again == payload);
    ++stored;
    return {};
  };
}

}  // namespace orbalen::fuzz
