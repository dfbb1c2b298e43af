// What the item store keeps from a detail once its secrets are gone: the
// main secret's length, the core's reuse digest of it, whether a
// one-time-code secret is set, and when the item expires. Flags and counts
// only: the store keeps them across a lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app_core/services/vault_service.hpp"
#include "base/utf8.hpp"

namespace apps::orbalen::bridge {
struct ItemDetail;
struct ItemFactsDto;
}  // namespace apps::orbalen::bridge

namespace apps::orbalen::services {

// The core's keyed digest of the main secret: equal passwords give equal
// digests in every unlock, and its key never leaves the unlocked core, so
// nothing in UI memory can be tested against a password.
using ReuseDigest = std::array<std::uint8_t, 16>;

struct ItemDerived {
  std::size_t password_length = 0;  // UTF-16 code units; 0: no secret
  bool has_totp = false;
  std::optional<ReuseDigest> reuse_digest{};  // none for an empty secret or when the core sent none
  std::optional<std::int64_t> expires_at_ms{};
  friend bool operator==(const ItemDerived&, const ItemDerived&) = default;
};

ItemDerived derived_from_detail(const bridge::ItemDetail& detail);
// The same made of the facts the core keeps of the item (which, of its
// detail, are facts_of_detail's).
ItemDerived derived_from_facts(const bridge::ItemFactsDto& facts);
bridge::ItemFactsDto facts_of_detail(const bridge::ItemDetail& detail);

using DerivedMap = std::unordered_map<std::string, ItemDerived>;

// The ids whose reuse digest another entry of `derived` has too.
std::set<std::string> reused_digest_ids(const DerivedMap& derived);

// The security predicates over an item and its derived facts (none while a
// list loads), one rule each, for the store and for the copy of its facts
// a long list is counted with away from the window's thread.
namespace derived_rules {

inline constexpr std::int64_t expiring_window_ms = 2'592'000'000;

// Nothing in the trash and nothing ignored is a finding.
bool answers(const app_core::models::VaultItem& item) noexcept;
bool is_weak(const app_core::models::VaultItem& item, const ItemDerived* derived);
bool is_ai_readable(const app_core::models::VaultItem& item);
bool is_pwned(const app_core::models::VaultItem& item);
bool is_expired(const app_core::models::VaultItem& item, const ItemDerived* derived, std::int64_t now_ms);
bool is_expiring(const app_core::models::VaultItem& item, const ItemDerived* derived, std::int64_t now_ms);
bool has_no_two_factor(const app_core::models::VaultItem& item, const ItemDerived* derived);
// `digest_reused` is asked only for an item that answers without its flag.
template <class DigestReused>
bool is_reused(const app_core::models::VaultItem& item, DigestReused&& digest_reused) {
  return answers(item) && (item.flags.reused || digest_reused());
}

}  // namespace derived_rules

// The store's facts as they stood at one moment: `derived` null while a
// list loads (no derived fact answers then), `reused` null when not yet
// worked out of them.
struct FactsTaken {
  std::shared_ptr<const DerivedMap> derived{};
  std::shared_ptr<const std::set<std::string>> reused{};
  std::int64_t now_ms = 0;
};

// Those facts' predicates, on another thread: made there, it works out the
// reused digests the store had not.
class HeldFacts final : public app_core::services::ItemFacts {
 public:
  explicit HeldFacts(FactsTaken taken);
  const std::shared_ptr<const std::set<std::string>>& reused() const noexcept { return reused_; }
  bool is_ai_readable(const app_core::models::VaultItem& item) const override;
  bool is_expired(const app_core::models::VaultItem& item) const override;
  bool is_expiring(const app_core::models::VaultItem& item) const override;
  bool is_reused(const app_core::models::VaultItem& item) const override;
  bool is_weak(const app_core::models::VaultItem& item) const override;
  bool is_pwned(const app_core::models::VaultItem& item) const override;
  bool has_no_two_factor(const app_core::models::VaultItem& item) const override;

 private:
  const ItemDerived* of(const std::string& id) const;
  std::shared_ptr<const DerivedMap> derived_;
  std::shared_ptr<const std::set<std::string>> reused_;
  std::int64_t now_ms_;
};

// The last millisecond (local time) of a "year-month-day" text split at
// "-", "/" or "."; none when it cannot be read.
std::optional<std::int64_t> parse_iso_date_ms(std::optional<std::string_view> text);
// The last millisecond (local time) of a card's expiry month.
std::optional<std::int64_t> card_expiry_ms(std::optional<int> month, std::optional<int> year);

using base::utf16_length;

}  // namespace apps::orbalen::services
