/*
 * Builds changed copies of item records and answers questions about them, leaving the source
 * record untouched. copy_with applies a sparse set of changes, while with_content replaces the
 * whole editable content. The passkey and site lookups read the extra fields and custom fields
 * through find_extra and trim_text, and the text helpers at the end handle UTF-8 with ICU.
 */
#include "app_core/models/vault_item.hpp"

#include <algorithm>
#include <array>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace app_core::models {
namespace {

// Indexed by the enum's value in both directions, so the order must match CustomFieldType: Otp is
// 6 and so is "otp". A new type needs its name at the same position.
constexpr std::array<std::string_view, 10> custom_field_type_names = {
    "text", "password", "email", "url", "phone", "date", "otp", "file", "concealed", "multiline",
};

// For fields that are not optional themselves. Optional fields are assigned directly in copy_with,
// because T could not be deduced from both arguments.
template <class T>
void take(T& field, const std::optional<T>& change) {
  if (change) field = *change;
}

}  // namespace

// The first match wins. The pointer leads into `extra` and is valid only while that vector is
// unchanged.
const base::SecretString* find_extra(const ExtraFields& extra, std::string_view key) noexcept {
  for (const auto& [k, v] : extra)
    if (k == key) return &v;
  return nullptr;
}

// Equal sizes plus every key of `a` found in `b` is enough only while keys are unique within each
// list.
bool same_extra(const ExtraFields& a, const ExtraFields& b) noexcept {
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a) {
    const auto* other = find_extra(b, key);
    if (other == nullptr || *other != value) return false;
  }
  return true;
}

std::string_view custom_field_type_name(CustomFieldType type) noexcept {
  return custom_field_type_names[static_cast<std::size_t>(type)];
}

CustomFieldType custom_field_type_from_name(std::string_view name) noexcept {
  for (std::size_t i = 0; i < custom_field_type_names.size(); ++i)
    if (custom_field_type_names[i] == name) return static_cast<CustomFieldType>(i);
  return CustomFieldType::Text;
}

CustomField CustomField::copy_with(int new_order) const {
  CustomField copy = *this;
  copy.order = new_order;
  return copy;
}

// An absent change means "keep", so a username, password or note cannot be removed this way, only
// replaced; with_content can remove them.
VaultItem VaultItem::copy_with(const ItemChanges& changes) const {
  VaultItem next = *this;
  take(next.title, changes.title);
  if (changes.username) next.username = changes.username;
  if (changes.password) next.password = changes.password;
  if (changes.totp) next.totp = changes.totp;
  take(next.urls, changes.urls);
  if (changes.notes) next.notes = changes.notes;
  take(next.favorite, changes.favorite);
  take(next.watchtower_ignored, changes.watchtower_ignored);
  take(next.ai_readable, changes.ai_readable);
  take(next.ai_use_only, changes.ai_use_only);
  // Clearing wins over a new due time or lead days in the same changes, and drops the listed
  // values and the full reminder together.
  if (changes.clear_reminder) {
    next.reminder_due_at.reset();
    next.reminder_lead_days.reset();
    next.reminder.reset();
  } else {
    if (changes.reminder_due_at) next.reminder_due_at = changes.reminder_due_at;
    if (changes.reminder_lead_days) next.reminder_lead_days = changes.reminder_lead_days;
  }
  take(next.flags, changes.flags);
  take(next.updated_at, changes.updated_at);
  if (changes.last_used_at) next.last_used_at = changes.last_used_at;
  if (changes.archived_at) next.archived_at = changes.archived_at;
  // Unwraps only the outer optional: cleared_time() therefore stores an absent time and takes the
  // item out of the trash, while a plain time puts it in.
  if (changes.deleted_at) next.deleted_at = *changes.deleted_at;
  take(next.version, changes.version);
  take(next.extra, changes.extra);
  take(next.custom_fields, changes.custom_fields);
  return next;
}

// Unlike copy_with, an absent value here erases the old one: content without a password leaves the
// item without one. Only the kind is kept when absent. Fields outside ItemContent, such as id,
// times, version, policy and reminder, carry over.
VaultItem VaultItem::with_content(ItemContent content) const {
  VaultItem next = *this;
  next.custom_fields = std::move(content.custom_fields);
  next.extra = std::move(content.extra);
  next.favorite = content.favorite;
  next.notes = std::move(content.notes);
  next.password = std::move(content.password);
  next.project = std::move(content.project);
  next.subtitle = std::move(content.subtitle);
  next.tags = std::move(content.tags);
  next.title = std::move(content.title);
  next.totp = std::move(content.totp);
  next.urls = std::move(content.urls);
  next.username = std::move(content.username);
  if (content.kind) next.kind = *content.kind;
  return next;
}

bool VaultItem::is_passkey() const noexcept {
  return kind == ItemKind::CustomItem && std::find(tags.begin(), tags.end(), passkey_tag) != tags.end();
}

std::optional<std::string_view> VaultItem::passkey_value(std::string_view key) const noexcept {
  // An extra field takes precedence over a custom field whose label equals the key. An empty value
  // counts as missing, so the search goes on. The returned view points into this item, which must
  // outlive it.
  if (const auto* value = find_extra(extra, key); value != nullptr && !value->empty()) return value->view();
  for (const auto& field : custom_fields)
    if (field.label == key && !field.value.empty()) return field.value.view();
  return std::nullopt;
}

std::optional<std::string_view> VaultItem::passkey_rp_id() const noexcept {
  if (!is_passkey()) return std::nullopt;
  return passkey_value("passkey_rp_id");
}

std::vector<std::string> VaultItem::site_urls() const {
  std::vector<std::string> out = urls;
  for (const auto& field : custom_fields) {
    if (field.type != CustomFieldType::Url) continue;
    const auto trimmed = trim_text(field.value.view());
    if (!trimmed.empty()) out.emplace_back(trimmed);
  }
  return out;
}

AiAccess VaultItem::ai_access() const noexcept {
  // ai_use_only matters only when ai_readable is set; on its own it still yields None.
  if (!ai_readable) return AiAccess::None;
  return ai_use_only ? AiAccess::Use : AiAccess::Read;
}

ItemList make_item_list(std::vector<VaultItemPtr> items) {
  return std::make_shared<const std::vector<VaultItemPtr>>(std::move(items));
}

std::string_view trim_text(std::string_view text) noexcept {
  // Decodes one code point at `at` and reports its byte length. Malformed UTF-8 gives a negative
  // c, which counts as text and stops the trimming.
  auto is_space_at = [&](std::size_t at, std::size_t& length) {
    UChar32 c = 0;
    std::int32_t offset = static_cast<std::int32_t>(at);
    U8_NEXT(text.data(), offset, static_cast<std::int32_t>(text.size()), c);
    length = static_cast<std::size_t>(offset) - at;
    return c >= 0 && u_isUWhiteSpace(c);
  };
  std::size_t begin = 0;
  std::size_t length = 0;
  while (begin < text.size() && is_space_at(begin, length)) begin += length;
  std::size_t end = text.size();
  while (end > begin) {
    // Steps back over continuation bytes (10xxxxxx) to the lead byte, so a character is tested
    // whole. The ideographic space E3 80 80 is reached from its last byte in two steps.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (!is_space_at(start, length)) break;
    end = start;
  }
  // A view into the caller's text, not a copy.
  return text.substr(begin, end - begin);
}

std::string lower_text(std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Plain ASCII skips the round trip through UTF-16.
  if (ascii) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  std::string out;
  // The root locale keeps the result independent of the user's language; under Turkish rules "I"
  // would become a dotless i.
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

}  // namespace app_core::models
