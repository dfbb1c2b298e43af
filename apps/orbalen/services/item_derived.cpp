/*
 * Reduces an item's detail to a handful of facts and answers the security questions from them. A
 * detail passes through facts_of_detail into a facts record, derived_from_facts turns that record
 * into an ItemDerived whose expiry is a single instant in milliseconds, and the functions in
 * derived_rules weigh that beside the item's own flags. HeldFacts ties those rules to one map and
 * one clock value, so that its answers agree with each other however long a count over many items
 * takes.
 */
#include "apps/orbalen/services/item_derived.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "app_core/models/local_calendar.hpp"
#include "app_core/models/vault_item.hpp"
#include "base/utf8.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"

namespace apps::orbalen::services {

namespace calendar = app_core::models::local_calendar;
using base::SecretString;

namespace {

// Borrowed views and a pointer into an item body: usable only while the detail they were taken
// from lives.
struct Facts {
  std::string_view secret{};
  std::string_view totp{};
  const std::optional<std::string>* expires_on = nullptr;
  std::optional<std::uint8_t> card_month{};
  std::optional<std::uint16_t> card_year{};
};

std::string_view view_of(const std::optional<SecretString>& text) { return text ? text->view() : std::string_view(); }

// The results are filled by position, so the order of the fields in Facts matters to each branch.
// A body type named in no branch yields empty facts: no secret, no expiry.
template <class Body>
Facts facts_of(const Body& body) {
  using namespace bridge;
  if constexpr (std::is_same_v<Body, ItemBodyDto_Login>) {
    return {view_of(body.password), view_of(body.totp)};
  } else if constexpr (std::is_same_v<Body, ItemBodyDto_Password>) {
    return {body.password.view()};
  } else if constexpr (std::is_same_v<Body, ItemBodyDto_Wifi> || std::is_same_v<Body, ItemBodyDto_Server> ||
                       std::is_same_v<Body, ItemBodyDto_Database> || std::is_same_v<Body, ItemBodyDto_EmailAccount>) {
    return {view_of(body.password)};
  } else if constexpr (std::is_same_v<Body, ItemBodyDto_BankAccount>) {
    return {view_of(body.online_password), {}, &body.expires_at};
  } else if constexpr (std::is_same_v<Body, ItemBodyDto_CreditCard>) {
    return {{}, {}, nullptr, body.expiry_month, body.expiry_year};
  } else if constexpr (std::is_same_v<Body, ItemBodyDto_SoftwareLicense> ||
                       std::is_same_v<Body, ItemBodyDto_Passport> || std::is_same_v<Body, ItemBodyDto_DriverLicense> ||
                       std::is_same_v<Body, ItemBodyDto_ApiToken> || std::is_same_v<Body, ItemBodyDto_Membership>) {
    return {{}, {}, &body.expires_at};
  } else {
    return {};
  }
}

// A decimal integer with an optional sign, nothing else.
std::optional<long long> integer_of(std::string_view text) {
  text = app_core::models::trim_text(text);
  // from_chars takes a minus sign but no plus, so a plus is stripped first; a lone "+" is then
  // empty and refused.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use and reports success for "12a"; comparing
  // the end refuses such a tail. A number too large for long long comes back as an error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split_date(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Runs one step past the last character so that the final part is pushed as well. Empty parts
  // are kept: "2025--07" gives "2025", "" and "07", which passes the count of three and fails
  // later in integer_of.
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (at < text.size() && text[at] != '-' && text[at] != '/' && text[at] != '.') continue;
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  return parts;
}

}  // namespace

std::optional<std::int64_t> parse_iso_date_ms(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const auto trimmed = app_core::models::trim_text(*text);
  if (trimmed.empty()) return std::nullopt;
  const auto parts = split_date(trimmed);
  if (parts.size() != 3) return std::nullopt;
  const auto year = integer_of(parts[0]);
  const auto month = integer_of(parts[1]);
  const auto day = integer_of(parts[2]);
  if (!year || !month || !day) return std::nullopt;
  // Checked before the casts below, so the long long values are known to fit an int.
  if (*year < 1900 || *year > 9999 || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  // The day may lie past the month's end, 2025-12-31 becoming day 32 of December, so
  // local_midnight has to carry it into the next month. Stepping back from the next midnight, not
  // adding 24 hours, also holds on days when the clocks change.
  const calendar::Date next_day{static_cast<int>(*year), static_cast<int>(*month), static_cast<int>(*day) + 1};
  return calendar::local_midnight(next_day) - 1;
}

std::optional<std::int64_t> card_expiry_ms(std::optional<int> month, std::optional<int> year) {
  if (!month || !year || *month < 1 || *month > 12) return std::nullopt;
  // A card lasts through its month: 12/2027 gives 1 January 2028, less one millisecond. December
  // is carried into the next year here.
  const calendar::Date next_month =
      *month == 12 ? calendar::Date{*year + 1, 1, 1} : calendar::Date{*year, *month + 1, 1};
  return calendar::local_midnight(next_month) - 1;
}

bridge::ItemFactsDto facts_of_detail(const bridge::ItemDetail& detail) {
  const Facts facts = std::visit([](const auto& body) { return facts_of(body); }, detail.body.value());
  bridge::ItemFactsDto out;
  out.id = detail.summary.id;
  // Counted in UTF-16 code units and untrimmed: three spaces are a secret of length 3, and a
  // character outside the basic plane counts as two.
  out.password_length = static_cast<std::uint32_t>(base::utf16_length(facts.secret));
  out.has_totp = !app_core::models::trim_text(facts.totp).empty();
  out.reuse_digest = detail.reuse_digest;
  if (facts.expires_on != nullptr) out.expires_on = *facts.expires_on;
  out.card_expiry_month = facts.card_month;
  out.card_expiry_year = facts.card_year;
  return out;
}

ItemDerived derived_from_detail(const bridge::ItemDetail& detail) {
  return derived_from_facts(facts_of_detail(detail));
}

ItemDerived derived_from_facts(const bridge::ItemFactsDto& facts) {
  ItemDerived derived;
  derived.password_length = facts.password_length;
  derived.has_totp = facts.has_totp;
  const auto month = facts.card_expiry_month ? std::optional<int>(*facts.card_expiry_month) : std::nullopt;
  const auto year = facts.card_expiry_year ? std::optional<int>(*facts.card_expiry_year) : std::nullopt;
  // A written date takes precedence even when it cannot be parsed: the expiry is then absent, and
  // the card's month is not tried.
  derived.expires_at_ms = facts.expires_on ? parse_iso_date_ms(std::optional<std::string_view>(*facts.expires_on))
                                           : card_expiry_ms(month, year);
  const auto& digest = facts.reuse_digest;
  // A digest of another size is left out, not cut or padded. One that comes with an empty secret
  // is dropped too, or items without a password could count as reusing each other's.
  if (derived.password_length > 0 && digest && digest->size() == std::tuple_size_v<ReuseDigest>)
    std::copy(digest->begin(), digest->end(), derived.reuse_digest.emplace().begin());
  return derived;
}

// Two passes: the first counts the carriers of each digest, the second collects the ids whose
// digest has more than one. With A and B sharing a digest and C alone, the result is A and B.
std::set<std::string> reused_digest_ids(const DerivedMap& derived) {
  // Hashed, not ordered: at 100,000 items the ordered map's comparisons of
  // digests were most of an unlock's sidebar counts. The digests are keyed
  // hashes already, so their first bytes spread as well as any hash would.
  struct DigestHash {
    std::size_t operator()(const ReuseDigest& digest) const noexcept {
      std::size_t hash = 0;
      // Copies as many leading bytes as a size_t holds, 8 of the 16 on a 64-bit build; memcpy
      // needs no alignment of the byte array.
      std::memcpy(&hash, digest.data(), sizeof hash);
      return hash;
    }
  };
  std::unordered_map<ReuseDigest, int, DigestHash> carriers;
  carriers.reserve(derived.size());
  for (const auto& [id, facts] : derived)
    if (facts.reuse_digest) ++carriers[*facts.reuse_digest];
  std::set<std::string> reused;
  for (const auto& [id, facts] : derived)
    if (facts.reuse_digest && carriers[*facts.reuse_digest] > 1) reused.insert(id);
  return reused;
}

namespace derived_rules {

using app_core::models::ItemKind;
using app_core::models::VaultItem;

bool answers(const VaultItem& item) noexcept { return !item.in_trash() && !item.watchtower_ignored; }

// Lengths 1 to 7 are weak and 8 is not. Length 0 means no secret, so it is no finding by itself.
// With no derived facts, the item's flag alone decides.
bool is_weak(const VaultItem& item, const ItemDerived* derived) {
  if (!answers(item)) return false;
  return item.flags.weak || (derived && derived->password_length >= 1 && derived->password_length <= 7);
}

// Does not go through answers: an item ignored for the security findings is still listed here, and
// only the trash hides it.
bool is_ai_readable(const VaultItem& item) { return !item.in_trash() && item.ai_readable; }

bool is_pwned(const VaultItem& item) { return answers(item) && (item.flags.pwned || item.flags.ai_chat_exposed); }

bool is_expired(const VaultItem& item, const ItemDerived* derived, std::int64_t now_ms) {
  if (!answers(item)) return false;
  return item.flags.expired || (derived && derived->expires_at_ms && *derived->expires_at_ms <= now_ms);
}

// The window is 30 days of 86,400,000 ms. There is no lower bound, so an item whose expiry has
// already passed is expiring as well as expired.
bool is_expiring(const VaultItem& item, const ItemDerived* derived, std::int64_t now_ms) {
  if (!answers(item)) return false;
  return item.flags.expiring ||
         (derived && derived->expires_at_ms && *derived->expires_at_ms <= now_ms + expiring_window_ms);
}

// No stored flag stands in here, so an item whose facts are not known is not reported. That keeps
// logins from showing up as findings while a list loads.
bool has_no_two_factor(const VaultItem& item, const ItemDerived* derived) {
  if (!answers(item) || !item.two_factor_supported) return false;
  if (item.kind != ItemKind::Login && item.kind != ItemKind::EmailAccount) return false;
  return derived && !derived->has_totp;
}

}  // namespace derived_rules

HeldFacts::HeldFacts(FactsTaken taken)
    : derived_(std::move(taken.derived)), reused_(std::move(taken.reused)), now_ms_(taken.now_ms) {
  // Worked out only when the caller had no set to give; reused() then lets the store keep the
  // result for itself.
  if (derived_ && !reused_) reused_ = std::make_shared<const std::set<std::string>>(reused_digest_ids(*derived_));
}

// The pointer leads into the shared map, which derived_ keeps alive as long as this object. Null
// stands both for no map and for an unknown id, and the rules treat the two alike.
const ItemDerived* HeldFacts::of(const std::string& id) const {
  if (!derived_) return nullptr;
  const auto found = derived_->find(id);
  return found == derived_->end() ? nullptr : &found->second;
}

bool HeldFacts::is_ai_readable(const app_core::models::VaultItem& item) const {
  return derived_rules::is_ai_readable(item);
}
bool HeldFacts::is_expired(const app_core::models::VaultItem& item) const {
  return derived_rules::is_expired(item, of(item.id), now_ms_);
}
bool HeldFacts::is_expiring(const app_core::models::VaultItem& item) const {
  return derived_rules::is_expiring(item, of(item.id), now_ms_);
}
bool HeldFacts::is_reused(const app_core::models::VaultItem& item) const {
  // Without the map, a set that was handed in is not consulted, and only the item's flag can
  // answer.
  return derived_rules::is_reused(item, [&] { return derived_ && reused_ && reused_->contains(item.id); });
}
bool HeldFacts::is_weak(const app_core::models::VaultItem& item) const {
  return derived_rules::is_weak(item, of(item.id));
}
bool HeldFacts::is_pwned(const app_core::models::VaultItem& item) const { return derived_rules::is_pwned(item); }
bool HeldFacts::has_no_two_factor(const app_core::models::VaultItem& item) const {
  return derived_rules::has_no_two_factor(item, of(item.id));
}

}  // namespace apps::orbalen::services
