/*
 * Decides whether an item is listed: it must belong to the chosen section, and then a non-empty
 * query must be found in its listed text, in its pinyin text or through a precomputed set of ids.
 */
#include "app_core/services/vault_filter.hpp"

namespace app_core::services {

VaultFilter VaultFilter::copy_with(std::set<std::string> ids) const {
  VaultFilter next = *this;
  next.otp_only = false;
  next.deep_match_ids = std::move(ids);
  return next;
}

std::string VaultFilter::normalized_query() const { return models::lower_text(models::trim_text(query)); }

bool VaultFilter::in_section(const models::VaultItem& item) const {
  // In the trash, archived and passkeys_only are ignored; the checks after this block still apply.
  if (trash) {
    if (!item.in_trash()) return false;
  } else {
    if (item.in_trash()) return false;
    if (archived) {
      if (!item.archived_at) return false;
    } else {
      if (item.archived_at) return false;
      if (passkeys_only && !item.is_passkey()) return false;
    }
  }
  if (favorites_only && !item.favorite) return false;
  if (otp_only && (!item.totp || item.totp->empty())) return false;
  if (kind && item.kind != *kind) return false;
  return true;
}

// Expects q as normalized_query() returns it, so one normalization can serve many items.
bool VaultFilter::matches_normalized(const models::VaultItem& item, const std::string& q, PinyinHay& pinyin) const {
  if (!in_section(item)) return false;
  if (q.empty()) return true;
  if (listed_hay(item).find(q) != std::string::npos) return true;
  if (pinyin.of(item).find(q) != std::string::npos) return true;
  // Matches by id need no text hit but have already passed in_section.
  return deep_match_ids.contains(item.id);
}

bool VaultFilter::matches(const models::VaultItem& item, PinyinHay& pinyin) const {
  return matches_normalized(item, normalized_query(), pinyin);
}

}  // namespace app_core::services
