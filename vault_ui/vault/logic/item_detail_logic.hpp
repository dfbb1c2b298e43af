// What every view of an item agrees on: how its security is summed up, how
// its kind-specific fields are labelled, masked, ordered and merged, how
// its tags become badges and a project label, how AI access is named, and
// how its notes are styled. Pure functions of the item and the UI's table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_core/models/vault_item.hpp"
#include "base/secret.hpp"
#include "base/utf8.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/secure_field_rules.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::vault::logic {

// Length of a UTF-8 text in UTF-16 code units, as the views count lengths.
using base::utf16_length;
// The first `units` UTF-16 code units of a UTF-8 text (a surrogate pair
// that the cut would split is left out whole).
std::string utf16_prefix(std::string_view text, std::size_t units);

struct SecurityAssessment {
  design_system::HintTone tone = design_system::HintTone::neutral;
  design_system::ZelviIcons icon = design_system::ZelviIcons::shield;
  std::string headline;
  std::string detail;
  friend bool operator==(const SecurityAssessment&, const SecurityAssessment&) = default;
};

// `reused`: the other items with the same password. None when nothing is
// worth saying (no finding and no information line).
std::optional<SecurityAssessment> assess_item_security(const app_core::l10n::AppLocalizations& table,
                                                       const app_core::models::VaultItem& item,
                                                       const std::vector<app_core::models::VaultItemPtr>& reused);
// The titles of the first three reused items, quoted, and the total count
// when there are more.
std::string reused_names(const app_core::l10n::AppLocalizations& table,
                         const std::vector<app_core::models::VaultItemPtr>& reused);

// How a kind field's value is hidden. Besides the fixed table, any other
// key that names a secret (password, secret, token, passphrase, private,
// pin, cvv, or ending in "key") is fully masked, so fields from imports,
// kind changes and AI clients are never shown in the clear by accident.
design_system::SecureFieldMask mask_for_field_key(std::string_view key) noexcept;

// The label of a kind field's storage key; a key without a label shows as it is.
std::string humanize_field_key(const app_core::l10n::AppLocalizations& table, app_core::models::ItemKind kind,
                               std::string_view key);

using DisplayEntry = std::pair<std::string, base::SecretString>;
// The kind fields in stored order, with "expiry_month" and "expiry_year"
// merged into one "expiry" entry at the first one's place.
std::vector<DisplayEntry> display_extra_entries(const app_core::models::VaultItem& item);
// The merged expiry value ("03/27"; "March" when a part is not a number).
std::string merged_expiry(std::string_view month, std::string_view year);

// The custom fields by ascending order value (equal orders keep their stored order).
std::vector<app_core::models::CustomField> sorted_custom_fields(const app_core::models::VaultItem& item);

struct TagBadge {
  std::optional<design_system::ZelviIcons> icon;
  std::string text;
  friend bool operator==(const TagBadge&, const TagBadge&) = default;
};
std::vector<TagBadge> detail_tag_badges(const app_core::models::VaultItem& item);
// "Api", "Api +1", or none.
std::optional<std::string> list_project_label(const app_core::models::VaultItem& item);
// The first tag that names neither a project nor an environment.
std::optional<std::string> first_plain_tag(const app_core::models::VaultItem& item);

std::string_view ai_access_label(const app_core::l10n::AppLocalizations& table,
                                 app_core::models::AiAccess level) noexcept;

struct MarkdownBlockStyle {
  double size = 13.5;
  int weight = 400;
  double line_height = 1.5;
  design_system::Argb color = 0;
};

struct NotesMarkdownStyle {
  MarkdownBlockStyle body;
  std::vector<MarkdownBlockStyle> headings;  // levels 1 .. 6
  design_system::Argb link = 0;
  design_system::Argb quote_text = 0;
  double quote_rule_width = 3;
  double quote_inset = 12;
  std::string code_family = "Menlo";
  double code_size = 12;
  design_system::Argb code_background = 0;
  double code_block_radius = 6;
  double code_block_inset = 10;
  design_system::Argb rule = 0;
  double rule_width = 1;
};
NotesMarkdownStyle notes_markdown_style(const design_system::ZelviColorScheme& colors);

}  // namespace vault_ui::vault::logic
