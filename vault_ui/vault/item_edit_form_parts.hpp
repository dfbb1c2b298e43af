// What the item edit form's files share: the form's texts and the small
// builders of its notes, gaps and inputs.
#pragma once

#include <optional>
#include <string_view>

#include <QDateTime>
#include <QLabel>
#include <QString>

#include "app_core/models/local_calendar.hpp"
#include "base/secret.hpp"
#include "design_system/scale.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/vault/item_edit_page.hpp"

namespace vault_ui::vault {

// A text of the form: one of the message table's rows.
using FormText = std::string_view (app_core::l10n::AppLocalizations::*)() const noexcept;

// These constants point to member functions and hold no text. The words are looked up when
// form_pick is called with a page, so they follow that page's table, and a misspelt row fails to
// compile.
inline constexpr FormText header_cancel_text = &app_core::l10n::AppLocalizations::item_edit_cancel;
inline constexpr FormText create_text = &app_core::l10n::AppLocalizations::item_edit_create;
inline constexpr FormText save_changes_text = &app_core::l10n::AppLocalizations::item_edit_save_changes;
inline constexpr FormText switcher_tooltip_text = &app_core::l10n::AppLocalizations::item_edit_change_type;
inline constexpr FormText website_text = &app_core::l10n::AppLocalizations::item_edit_website;
// The text of the warning label under the website input.
inline constexpr FormText website_missing_text = &app_core::l10n::AppLocalizations::item_edit_website_missing;
inline constexpr FormText totp_label_text = &app_core::l10n::AppLocalizations::item_edit_totp_label;
inline constexpr FormText totp_placeholder_text = &app_core::l10n::AppLocalizations::item_edit_totp_placeholder;
inline constexpr FormText totp_hint_text = &app_core::l10n::AppLocalizations::item_edit_totp_hint;
inline constexpr FormText scan_qr_text = &app_core::l10n::AppLocalizations::item_edit_scan_qr;
inline constexpr FormText password_placeholder_text = &app_core::l10n::AppLocalizations::item_edit_password_placeholder;
// This and the next text are a pair for the eye button of the main password. The tooltip names
// what a press will do, so the show text goes with a hidden password.
inline constexpr FormText show_password_text = &app_core::l10n::AppLocalizations::item_edit_show_password;
inline constexpr FormText hide_password_text = &app_core::l10n::AppLocalizations::item_edit_hide_password;
inline constexpr FormText generate_text = &app_core::l10n::AppLocalizations::item_edit_generate_password;
inline constexpr FormText notes_text = &app_core::l10n::AppLocalizations::item_edit_notes;
inline constexpr FormText notes_placeholder_text = &app_core::l10n::AppLocalizations::item_edit_notes_placeholder;
inline constexpr FormText tags_text = &app_core::l10n::AppLocalizations::item_edit_tags;
inline constexpr FormText reminder_text = &app_core::l10n::AppLocalizations::reminder_section;
inline constexpr FormText trash_text = &app_core::l10n::AppLocalizations::item_edit_move_to_trash;
inline constexpr FormText add_field_text = &app_core::l10n::AppLocalizations::item_edit_add_field;
// Goes under the add button, and is visible just for a CustomItem that has no custom fields.
inline constexpr FormText add_field_caption_text = &app_core::l10n::AppLocalizations::item_edit_add_field_caption;
// Only the expiry cell asks for an expiry date; the others for a date.
inline constexpr FormText choose_expiry_text = &app_core::l10n::AppLocalizations::reminder_choose_date;
inline constexpr FormText choose_date_text = &app_core::l10n::AppLocalizations::item_edit_choose_date;
// The same kind of pair as for the main password, used by the eye button of a kind's own secret
// fields.
inline constexpr FormText extra_show_text = &app_core::l10n::AppLocalizations::item_edit_field_show;
inline constexpr FormText extra_hide_text = &app_core::l10n::AppLocalizations::item_edit_field_hide;
inline constexpr FormText web_placeholder = &app_core::l10n::AppLocalizations::item_edit_website_placeholder;

// The size is passed along because a string_view need not end in a null character. The QString is
// a copy, so a temporary std::string may be given.
inline QString form_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
// The inner parentheses are required: a call binds tighter than .*, so the member has to be
// selected first.
inline QString form_pick(const ItemEditPage& page, FormText text) { return form_text((page.table().*text)()); }

// The parent has two jobs, as it supplies the theme for the text style and also becomes the
// label's parent.
QLabel* form_note_label(const QString& text, design_system::Argb color, const design_system::Scale& scale,
                        QWidget* parent);
// Give the height unscaled; the function applies the scale itself, and a value already passed
// through px would be scaled twice.
QWidget* form_gap(int height, const design_system::Scale& scale, QWidget* parent);
// A field cell: its label over `child`, with the help line under it when given.
QWidget* form_cell(const QString& label, QWidget* child, const design_system::Scale& scale,
                   std::optional<QString> help = std::nullopt);
// Reads the bytes as UTF-8 by their length. The password cell uses it to put a generated value
// into its controller.
QString form_secret_text(const base::SecretString& value);
// A line of text without line breaks.
QString form_one_line(const QString&, const QString& next);
// Gives midnight at the start of the date. The return type is optional to match the picker's start
// argument, though a value is always set.
std::optional<QDateTime> form_picker_start(app_core::models::local_calendar::Date date);
// No value means the text is not a whole number, which month_year_cell uses to choose between its
// formatted and raw display.
std::optional<int> form_parse_int(const QString& text);

}  // namespace vault_ui::vault
