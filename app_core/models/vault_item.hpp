// The UI's item record and its companions. Records are immutable values
// shared by reference (VaultItemPtr); a change builds a new record. Secret
// texts (password, one-time-code secret, kind-specific fields, custom field
// values) live in wiping strings.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_core/models/heap_optional.hpp"
#include "app_core/models/item_kind.hpp"
#include "app_core/models/item_reminder.hpp"
#include "base/secret.hpp"

namespace app_core::models {

using OptionalText = std::optional<std::string>;
using OptionalSecret = std::optional<base::SecretString>;

// Kind-specific fields by storage key, in insertion order (the merge walks
// the keys in each map's own order).
using ExtraFields = std::vector<std::pair<std::string, base::SecretString>>;

const base::SecretString* find_extra(const ExtraFields& extra, std::string_view key) noexcept;
// Equal as maps: the same keys with the same values, in any order.
bool same_extra(const ExtraFields& a, const ExtraFields& b) noexcept;

enum class CustomFieldType : std::uint8_t { Text, Password, Email, Url, Phone, Date, Otp, File, Concealed, Multiline };

std::string_view custom_field_type_name(CustomFieldType type) noexcept;
// A name that matches no type reads as Text.
CustomFieldType custom_field_type_from_name(std::string_view name) noexcept;

struct CustomField {
  std::string label{};
  CustomFieldType type = CustomFieldType::Text;
  base::SecretString value{};
  int order = 0;

  // The same field at another position.
  CustomField copy_with(int new_order) const;
  friend bool operator==(const CustomField&, const CustomField&) = default;
};

// Derived from the security report; not the core's per-item policy switches.
struct SecurityFlags {
  bool reused = false;
  bool weak = false;
  bool pwned = false;
  bool expiring = false;
  bool expired = false;
  bool ai_chat_exposed = false;
  friend bool operator==(const SecurityFlags&, const SecurityFlags&) = default;
};

// The core's four per-item policy switches, carried as the item's detail
// holds them so that a save does not lose them.
struct ItemPolicy {
  bool require_reauth = false;
  bool block_clipboard = false;
  bool disable_autofill = false;
  bool local_only = false;
  friend bool operator==(const ItemPolicy&, const ItemPolicy&) = default;
};

enum class UrlMatchMode : std::uint8_t { BaseDomain, Exact, Host, Never };
// URL text -> match mode, for the URLs whose mode the detail gave.
using UrlModes = std::vector<std::pair<std::string, UrlMatchMode>>;

struct AttachmentMeta {
  std::string id{};
  std::string name{};
  std::string mime_type{};
  std::int64_t size = 0;
  friend bool operator==(const AttachmentMeta&, const AttachmentMeta&) = default;
};

struct ItemHistoryEntry {
  std::int64_t version = 0;
  TimeMs at = 0;
  OptionalText alt{};  // a version not applied when two devices changed the item
};

enum class AiAccess : std::uint8_t { None, Use, Read };

struct AiAccessEntry {
  TimeMs at = 0;
  std::string client{};
  std::string item_id{};
  std::string action{};
  OptionalText field{};
  OptionalText via{};
  bool unverified = false;
};

struct AiTempGrant {
  std::string item_id{};
  std::string client{};
  bool can_view = false;
};

// A browser extension the user allowed in the window to make the browser
// requests: its browser's name and its origin (or Firefox add-on id).
struct AllowedBrowserExtension {
  std::string browser{};
  std::string extension{};
  std::int64_t allowed_at_ms = 0;
  friend bool operator==(const AllowedBrowserExtension&, const AllowedBrowserExtension&) = default;
};

struct ProjectLink {
  std::string item_id{};
  std::string label{};
  friend bool operator==(const ProjectLink&, const ProjectLink&) = default;
};

struct ProjectEnvironment {
  std::string stage{};
  std::string base_url{};
  std::vector<ProjectLink> links{};
  bool is_protected = false;
  friend bool operator==(const ProjectEnvironment&, const ProjectEnvironment&) = default;
};

struct VariableValue {
  OptionalText stage{};  // absent: every stage
  base::SecretString value{};
  OptionalText ref_item_id{};
  std::string ref_field{};
  friend bool operator==(const VariableValue&, const VariableValue&) = default;
};

struct ProjectVariable {
  std::string key{};
  bool secret = false;
  std::string description{};
  std::vector<VariableValue> values{};
  friend bool operator==(const ProjectVariable&, const ProjectVariable&) = default;
};

struct ProjectData {
  std::string repo{};
  std::vector<ProjectEnvironment> environments{};
  std::vector<ProjectVariable> variables{};
  friend bool operator==(const ProjectData&, const ProjectData&) = default;
};

struct ResolvedVariable {
  std::string key{};
  bool secret = false;
  OptionalText description{};
  OptionalSecret value{};
  OptionalText status{};
  std::vector<std::string> other_stages{};
};

struct ResolvedLink {
  std::string item_id{};
  std::string label{};
  OptionalText title{};
  OptionalText category_key{};
};

struct ResolvedStage {
  std::string stage{};
  std::vector<ResolvedVariable> variables{};
  std::vector<ResolvedLink> links{};
};

struct VaultItem;
using VaultItemPtr = std::shared_ptr<const VaultItem>;
// The published item list: shared and never changed after it is built, so
// its address identifies one state of the list.
using ItemList = std::shared_ptr<const std::vector<VaultItemPtr>>;

// A time given as absent (deleted_at: restore from the trash).
inline std::optional<std::optional<TimeMs>> cleared_time() {
  return std::optional<std::optional<TimeMs>>(std::in_place, std::nullopt);
}

// Arguments of VaultItem::copy_with; a member left empty keeps the value.
struct ItemChanges {
  OptionalText title{};
  OptionalText username{};
  OptionalSecret password{};
  OptionalSecret totp{};
  std::optional<std::vector<std::string>> urls{};
  OptionalText notes{};
  std::optional<bool> favorite{};
  std::optional<bool> watchtower_ignored{};
  std::optional<bool> ai_readable{};
  std::optional<bool> ai_use_only{};
  std::optional<TimeMs> reminder_due_at{};
  std::optional<int> reminder_lead_days{};
  bool clear_reminder = false;
  std::optional<SecurityFlags> flags{};
  std::optional<TimeMs> updated_at{};
  std::optional<TimeMs> last_used_at{};
  std::optional<TimeMs> archived_at{};
  // Outer empty: keep; inner empty: clear (restoring from the trash).
  std::optional<std::optional<TimeMs>> deleted_at{};
  std::optional<std::int64_t> version{};
  std::optional<ExtraFields> extra{};
  std::optional<std::vector<CustomField>> custom_fields{};
};

// Arguments of VaultItem::with_content: the whole content at once.
struct ItemContent {
  std::vector<CustomField> custom_fields{};
  ExtraFields extra{};
  bool favorite = false;
  OptionalText notes{};
  OptionalSecret password{};
  std::optional<ProjectData> project{};
  OptionalText subtitle{};
  std::vector<std::string> tags{};
  std::string title{};
  OptionalSecret totp{};
  std::vector<std::string> urls{};
  OptionalText username{};
  std::optional<ItemKind> kind{};  // kept when not given
};

inline constexpr std::string_view draft_item_id = "draft";
inline constexpr std::string_view passkey_tag = "passkey";

struct VaultItem {
  std::string id{};
  ItemKind kind = ItemKind::Login;
  std::string title{};
  OptionalText subtitle{};
  OptionalText username{};
  OptionalSecret password{};
  OptionalSecret totp{};
  std::vector<std::string> urls{};
  OptionalText notes{};
  OptionalText host{};
  std::vector<std::string> tags{};
  bool favorite = false;
  bool watchtower_ignored = false;
  bool ai_readable = false;
  bool ai_use_only = false;
  std::optional<TimeMs> reminder_due_at{};
  std::optional<int> reminder_lead_days{};
  // The two largest members, which most items lack, on the heap.
  HeapOptional<ItemReminder> reminder{};
  bool two_factor_supported = false;
  // Made from the list's summary: its notes, attachments, one-time secret
  // and extra fields are not read yet, so nothing may be judged from them.
  bool summary_only = false;
  SecurityFlags flags{};
  TimeMs created_at = 0;
  TimeMs updated_at = 0;
  std::optional<TimeMs> last_used_at{};
  std::optional<TimeMs> archived_at{};
  std::optional<TimeMs> deleted_at{};
  std::int64_t version = 1;
  OptionalText vault_id{};
  ExtraFields extra{};
  std::vector<CustomField> custom_fields{};
  std::vector<AttachmentMeta> attachments{};
  HeapOptional<ProjectData> project{};
  ItemPolicy policy{};
  UrlModes url_modes{};

  VaultItem copy_with(const ItemChanges& changes) const;
  VaultItem with_content(ItemContent content) const;

  bool in_trash() const noexcept { return deleted_at.has_value(); }
  bool is_archived() const noexcept { return archived_at.has_value() && !deleted_at.has_value(); }
  bool is_passkey() const noexcept;
  std::optional<std::string_view> passkey_value(std::string_view key) const noexcept;
  std::optional<std::string_view> passkey_rp_id() const noexcept;
  // The URLs, then every non-blank url-type custom field value, trimmed.
  std::vector<std::string> site_urls() const;
  AiAccess ai_access() const noexcept;
  bool reminder_due(TimeMs now) const { return models::reminder_due(reminder_due_at, reminder_lead_days, now); }
  bool reminder_overdue(TimeMs now) const { return models::reminder_overdue(reminder_due_at, now); }
  friend bool operator==(const VaultItem&, const VaultItem&) = default;
};

inline VaultItemPtr share(VaultItem item) { return std::make_shared<const VaultItem>(std::move(item)); }
ItemList make_item_list(std::vector<VaultItemPtr> items);

// Text helpers shared by the models and the search: surrounding white space
// removed; nothing but white space; Unicode lower case.
std::string_view trim_text(std::string_view text) noexcept;
inline bool blank_text(std::string_view text) noexcept { return trim_text(text).empty(); }
std::string lower_text(std::string_view text);

}  // namespace app_core::models
