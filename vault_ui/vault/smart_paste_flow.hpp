// Where a smart paste leads: the recognisers tried in their fixed order
// over the pasted text, and what a long paste into a new login's title or
// username does. Pure functions; the menus and the editor act on the
// answer (fill a pending slot and open an editor, open the review, or
// show a toast).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app_core/models/item_kind.hpp"
#include "app_core/services/dot_env.hpp"
#include "app_core/services/smart_paste.hpp"
#include "app_core/services/smart_paste_typed.hpp"

namespace app_core::l10n {
class AppLocalizations;
}

namespace vault_ui::vault {

struct ItemEditForm;

enum class SmartPasteToast { none, no_text, custom_filled };

// Put the prefill into its pending slot, then open the new-item editor of
// `kind`.
struct SmartPasteOpen {
  app_core::models::ItemKind kind{};
  std::variant<app_core::services::SmartPastePrefill, app_core::services::CustomItemPrefill,
               app_core::services::SmartPasteProjectPrefill, app_core::services::TypedItemPrefill>
      prefill;
  SmartPasteToast toast = SmartPasteToast::none;
};

// Several accounts: the review dialog, no editor.
struct SmartPasteReview {
  std::vector<app_core::services::SmartPastePrefill> groups{};
};

struct SmartPasteToastOnly {
  SmartPasteToast toast{};
};

using SmartPasteAction = std::variant<SmartPasteOpen, SmartPasteReview, SmartPasteToastOnly>;

// `chinese` when the UI language is Chinese (it names cloud vendors).
SmartPasteAction smart_paste_order(std::string_view text, bool chinese);

// A paste into the title or username of a new login: one account fills the
// form, several go to the review; nothing for short text or a first
// account with fewer than two of address, user name and password.
struct PastedBlobFill {
  app_core::services::SmartPastePrefill account{};
};
using PastedBlobAction = std::variant<PastedBlobFill, SmartPasteReview>;
std::optional<PastedBlobAction> pasted_blob_action(std::string_view field_text, bool new_login);

// What the new item's editor does with a prefill. Each fills only the form;
// the title and notes only when blank, so text the user typed stays.
// One account: Wi-Fi takes the SSID and password, other kinds the website,
// user name and password. Gives whether the website stayed blank (the
// hint under it), none for Wi-Fi.
std::optional<bool> apply_smart_paste(ItemEditForm& form, app_core::models::ItemKind kind,
                                      const app_core::services::SmartPastePrefill& account);
// A typed item: its user name and password replace what is there; extras
// without a cell of the kind, and its other labelled lines, become text
// fields.
void apply_typed_prefill(ItemEditForm& form, const app_core::services::TypedItemPrefill& typed);
// A custom item: its labelled lines become text fields. An empty prefill does nothing.
void apply_custom_item_prefill(ItemEditForm& form, const app_core::services::CustomItemPrefill& custom);

std::string smart_paste_toast_text(const app_core::l10n::AppLocalizations& table, SmartPasteToast toast);

}  // namespace vault_ui::vault
