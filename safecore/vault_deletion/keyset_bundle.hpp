// The part of a sync keyset bundle ("keyset.bundle") that restoring a
// deleted vault reads: its account key set. The seven fields every bundle
// must carry are required, the optional ones and unknown keys are skipped,
// a key given twice or anything after the record refuses the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/json/codec.hpp"
#include "base/uuid.hpp"
#include "crypto_core/records.hpp"
#include "vault_core/records/key_records.hpp"

namespace safecore::vault_deletion {

struct KeysetBundleAccount {
  std::uint16_t schema_version = 0;
  base::Uuid vault_id{};
  std::uint64_t bundle_version = 0;
  std::int64_t pushed_at = 0;
  base::Uuid pushed_by{};
  crypto_core::AccountKeySet account;
  crypto_core::VaultKeySlot keyslot;
};

std::optional<KeysetBundleAccount> read_keyset_bundle_account(std::string_view text);

}  // namespace safecore::vault_deletion

template <>
struct base::json::Record<safecore::vault_deletion::KeysetBundleAccount> {
  using T = safecore::vault_deletion::KeysetBundleAccount;
  static constexpr std::string_view name = "KeysetBundle";
  static constexpr auto fields = std::make_tuple(
      required("schema_version", &T::schema_version), required("vault_id", &T::vault_id),
      required("bundle_version", &T::bundle_version), required("pushed_at", &T::pushed_at),
      required("pushed_by", &T::pushed_by), required("account", &T::account), required("keyslot", &T::keyslot));
};
