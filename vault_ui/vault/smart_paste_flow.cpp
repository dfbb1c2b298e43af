/*
 * Decides where pasted text goes and writes a recognised prefill into the editor's form. One half
 * runs the recognisers and returns a variant saying which editor, review or toast should follow;
 * the other half has one apply function for each prefill shape it handles. The apply functions
 * share helpers that find an extra's cell by key, append a visible text field, and fill the title
 * and notes only when blank. Everything works on its arguments, with no state kept between calls.
 */
#include "vault_ui/vault/smart_paste_flow.hpp"

#include "app_core/models/vault_item.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/vault/item_edit_model.hpp"

namespace vault_ui::vault {

using app_core::models::blank_text;
using app_core::models::ItemKind;
namespace services = app_core::services;

namespace {

// Pasted text is at least this long before a title or username paste is
// read as accounts; shorter text is an ordinary entry.
constexpr std::size_t pasted_blob_min_length = 16;

// An SSID that is present but empty still counts as a login.
ItemKind account_kind(const services::SmartPastePrefill& account) {
  return account.ssid && !account.ssid->empty() ? ItemKind::Wifi : ItemKind::Login;
}

// Counts fields that are present, not their content; an SSID does not count.
std::size_t found_parts(const services::SmartPastePrefill& account) {
  return (account.url ? 1 : 0) + (account.username ? 1 : 0) + (account.password ? 1 : 0);
}

// The pointer leads into form.extras, so it holds only until that list changes. Null means the
// form has no cell for the key.
base::SecretString* form_extra(ItemEditForm& form, std::string_view key) {
  for (auto& [stored, value] : form.extras)
    if (stored == key) return &value;
  return nullptr;
}

void append_text_field(ItemEditForm& form, std::string label, const base::SecretString& value) {
  EditableCustomField field;
  field.label = std::move(label);
  field.value = value;
  field.type = app_core::models::CustomFieldType::Text;
  field.obscured = false;
  form.custom_fields.push_back(std::move(field));
}

void fill_title_and_notes(ItemEditForm& form, const std::optional<std::string>& title,
                          const std::optional<base::SecretString>& notes) {
  if (title && !title->empty() && blank_text(form.title)) form.title = *title;
  if (notes && !notes->empty() && blank_text(form.notes)) form.notes = std::string(notes->view());
}

}  // namespace

// The first recogniser that accepts the text wins, so the order is part of the behaviour: moving a
// looser one up would take text from those below it. Two or more accounts go to the review,
// exactly one opens an editor directly.
SmartPasteAction smart_paste_order(std::string_view text, bool chinese) {
  if (auto project = services::parse_dot_env(text)) return SmartPasteOpen{ItemKind::Project, std::move(*project)};
  if (auto typed = services::detect_typed_item(text, chinese)) {
    const auto kind = typed->kind;
    return SmartPasteOpen{kind, std::move(*typed)};
  }
  auto groups = services::parse_smart_paste_groups(text);
  if (groups.size() >= 2) return SmartPasteReview{std::move(groups)};
  if (groups.size() == 1) {
    const auto kind = account_kind(groups.front());
    return SmartPasteOpen{kind, std::move(groups.front())};
  }
  // A result without labelled fields is passed over even if it has a title or notes, so that the
  // text can still become a secure note.
  if (auto custom = services::build_custom_item_prefill(text); !custom.fields.empty())
    return SmartPasteOpen{ItemKind::CustomItem, std::move(custom), SmartPasteToast::custom_filled};
  if (auto note = services::secure_note_from_text(text)) return SmartPasteOpen{ItemKind::SecureNote, std::move(*note)};
  return SmartPasteToastOnly{SmartPasteToast::no_text};
}

std::optional<PastedBlobAction> pasted_blob_action(std::string_view field_text, bool new_login) {
  // The length is in UTF-16 units, not bytes: 15 units are left alone, 16 are parsed.
  if (!new_login || services::smart_paste_detail::utf16_length(field_text) < pasted_blob_min_length)
    return std::nullopt;
  auto groups = services::parse_smart_paste_groups(field_text);
  // Only the first account is tested. An address with a password scores 2 and passes; a lone
  // password, or an SSID with a password, scores 1 and the paste stays ordinary text.
  if (groups.empty() || found_parts(groups.front()) < 2) return std::nullopt;
  if (groups.size() == 1) return PastedBlobFill{std::move(groups.front())};
  return SmartPasteReview{std::move(groups)};
}

// Values present in the account overwrite the form's, while absent ones leave it untouched.
std::optional<bool> apply_smart_paste(ItemEditForm& form, ItemKind kind, const services::SmartPastePrefill& account) {
  std::optional<bool> url_missing;
  if (kind == ItemKind::Wifi) {
    if (account.ssid)
      if (auto* ssid = form_extra(form, "ssid")) *ssid = base::SecretString(*account.ssid);
    if (account.password) form.password = *account.password;
  } else {
    if (account.url) form.website = *account.url;
    if (account.username) form.username = *account.username;
    if (account.password) form.password = *account.password;
  }
  fill_title_and_notes(form, account.title, account.notes);
  // Read after the fill, so a website the form already had counts as present even when the account
  // brought none.
  if (kind != ItemKind::Wifi) url_missing = blank_text(form.website);
  return url_missing;
}

void apply_typed_prefill(ItemEditForm& form, const services::TypedItemPrefill& typed) {
  fill_title_and_notes(form, typed.title, std::nullopt);
  if (typed.username) form.username = *typed.username;
  if (typed.password) form.password = *typed.password;
  fill_title_and_notes(form, std::nullopt, typed.notes);
  // An extra whose key matches a cell replaces that cell's value. Any other is appended with its
  // key as the label and shown unobscured, so nothing is dropped.
  for (const auto& [key, value] : typed.extras) {
    if (auto* cell = form_extra(form, key)) {
      *cell = value;
    } else {
      append_text_field(form, key, value);
    }
  }
  for (const auto& pair : typed.fields) append_text_field(form, pair.label, pair.value);
}

void apply_custom_item_prefill(ItemEditForm& form, const services::CustomItemPrefill& custom) {
  if (custom.is_empty()) return;
  fill_title_and_notes(form, custom.title, custom.notes);
  for (const auto& pair : custom.fields) append_text_field(form, pair.label, pair.value);
}

std::string smart_paste_toast_text(const app_core::l10n::AppLocalizations& table, SmartPasteToast toast) {
  switch (toast) {
    case SmartPasteToast::no_text: return std::string(table.smart_paste_no_text());
    case SmartPasteToast::custom_filled: return std::string(table.smart_paste_custom_filled());
    case SmartPasteToast::none: break;
  }
  return {};
}

}  // namespace vault_ui::vault
