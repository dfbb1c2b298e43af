/*
 * Turns a stored vault item into editable texts and back, and decides what counts as changed or
 * wrong in between. The start item sits in original_ and the texts in form_: load_form_from fills
 * the second from the first, and dirty and item_for_update compare the two. apply_fetched and
 * apply_conversion swap original_ under a form already in use, so both carry typed text over.
 * Trimmed-blank text mostly means "absent" when stored, while passwords and custom field values
 * keep their spaces. validate_local comes before accept_totp_check, because it clears all earlier
 * errors.
 */
#include "vault_ui/vault/item_edit_model.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/vault/item_kind_fields.hpp"

namespace vault_ui::vault {

namespace models = app_core::models;
using models::blank_text;
using models::CustomField;
using models::CustomFieldType;
using models::ExtraFields;
using models::ItemKind;
using models::trim_text;
using models::VaultItem;

namespace {

using FieldError = std::string_view (app_core::l10n::AppLocalizations::*)() const noexcept;

// An absent text and an empty one look the same in the form, so comparisons with the stored item
// go through these helpers too.
std::string text_or_empty(const models::OptionalText& text) { return text.value_or(std::string()); }
base::SecretString secret_or_empty(const models::OptionalSecret& text) { return text ? *text : base::SecretString(); }
std::string_view stored_first_url(const VaultItem& item) noexcept {
  return item.urls.empty() ? std::string_view() : std::string_view(item.urls.front());
}

models::OptionalText trimmed_or_none(std::string_view text) {
  const auto trimmed = trim_text(text);
  return trimmed.empty() ? models::OptionalText() : models::OptionalText(std::string(trimmed));
}
models::OptionalSecret trimmed_secret_or_none(std::string_view text) {
  const auto trimmed = trim_text(text);
  return trimmed.empty() ? models::OptionalSecret() : models::OptionalSecret(base::SecretString(trimmed));
}

// The website first, then the stored URLs after the first.
std::vector<std::string> urls_with_first(const std::optional<std::string>& first, const VaultItem& stored) {
  // With stored {a, b}, a first of c gives {c, b}; without a first the result is {b}.
  std::vector<std::string> urls;
  if (first) urls.push_back(*first);
  if (stored.urls.size() > 1) urls.insert(urls.end(), stored.urls.begin() + 1, stored.urls.end());
  return urls;
}

// Overwrites in place, so a stored entry keeps its position; an unknown key goes to the end.
void set_extra(ExtraFields& extra, const std::string& key, base::SecretString value) {
  for (auto& entry : extra) {
    if (entry.first == key) {
      entry.second = std::move(value);
      return;
    }
  }
  extra.emplace_back(key, std::move(value));
}

void drop_blank_extras(ExtraFields& extra) {
  std::erase_if(extra, [](const auto& entry) { return blank_text(entry.second.view()); });
}

// Gives exactly one entry per key of the kind, in table order, with an empty secret where nothing
// is stored. Stored keys outside the kind get no cell.
ExtraFields extras_for_kind(ItemKind kind, const ExtraFields& stored) {
  ExtraFields extras;
  for (const auto key : item_field_storage_keys(kind)) {
    const auto* value = models::find_extra(stored, key);
    extras.emplace_back(std::string(key), value ? *value : base::SecretString());
  }
  return extras;
}

bool is_port_key(std::string_view key) noexcept { return key == "port" || key == "imap_port" || key == "smtp_port"; }

bool all_digits(std::string_view text) noexcept {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// from_chars reports overflow through error and stray characters through end, so both are checked.
// "0" and "65536" fail, "080" passes as 80.
bool fits_port(std::string_view text) noexcept {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return all_digits(text) && error == std::errc() && end == text.data() + text.size() && value >= 1 && value <= 65535;
}

// from_chars would read "-5" into a signed value; all_digits is what rejects the sign. The largest
// text accepted is the int64 maximum.
bool fits_whole_number(std::string_view text) noexcept {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return all_digits(text) && error == std::errc() && end == text.data() + text.size();
}

// The error a kind field's text earns, if any.
std::optional<FieldError> number_error(std::string_view key, std::string_view text) {
  const auto trimmed = trim_text(text);
  // Blank is no error: number fields may be left out.
  if (trimmed.empty()) return std::nullopt;
  if (is_port_key(key) && !fits_port(trimmed)) return &app_core::l10n::AppLocalizations::item_edit_port_range;
  if (key == "points" && !fits_whole_number(trimmed)) return &app_core::l10n::AppLocalizations::item_edit_whole_number;
  return std::nullopt;
}

// Both times get the same instant, and the version starts at 1.
VaultItem blank_item(std::string id, ItemKind kind, models::TimeMs now) {
  VaultItem item;
  item.id = std::move(id);
  item.kind = kind;
  item.created_at = now;
  item.updated_at = now;
  item.version = 1;
  return item;
}

}  // namespace

// The three secret-like types start obscured; this is view state only, and as_field drops it.
EditableCustomField EditableCustomField::from_model(const CustomField& field) {
  const bool hidden = field.type == CustomFieldType::Password || field.type == CustomFieldType::Concealed ||
                      field.type == CustomFieldType::Otp;
  return EditableCustomField{field.label, field.value, field.type, hidden};
}

CustomField EditableCustomField::as_field(int position) const {
  return CustomField{std::string(trim_text(label)), type, value, position};
}

const std::string* ItemEditErrors::extra(std::string_view key) const noexcept {
  for (const auto& [error_key, text] : extras) {
    if (error_key == key) return &text;
  }
  return nullptr;
}

// The argument is moved away in the initializer list, so the form has to be loaded from original_.
ItemEditModel::ItemEditModel(VaultItem original, bool is_new) : original_(std::move(original)), is_new_(is_new) {
  load_form_from(original_);
}

ItemEditModel ItemEditModel::for_new(ItemKind kind, models::TimeMs now) {
  return ItemEditModel(blank_item(std::string(models::draft_item_id), kind, now), true);
}

// The placeholder's Login kind is only provisional. from_placeholder_ tells apply_fetched to take
// the real title, kind and tags.
ItemEditModel ItemEditModel::for_existing(const std::string& id, const VaultItem* listed, models::TimeMs now,
                                          const app_core::l10n::AppLocalizations& table) {
  if (listed) return ItemEditModel(*listed, false);
  auto placeholder = blank_item(id, ItemKind::Login, now);
  placeholder.title = table.item_edit_new_item_title();
  ItemEditModel model(std::move(placeholder), false);
  model.from_placeholder_ = true;
  return model;
}

bool ItemEditModel::shows_notes() const noexcept { return original_.kind != ItemKind::Identity; }

// Replaces every text of the form, typed or not, but leaves form_.project alone. Callers that want
// to keep typed text must set it aside first.
void ItemEditModel::load_form_from(const VaultItem& item) {
  form_.title = item.title;
  form_.username = text_or_empty(item.username);
  form_.password = secret_or_empty(item.password);
  form_.website = std::string(stored_first_url(item));
  form_.notes = text_or_empty(item.notes);
  form_.totp = secret_or_empty(item.totp);
  form_.tags = item.tags;
  form_.extras = extras_for_kind(item.kind, item.extra);
  form_.custom_fields.clear();
  for (const auto& field : item.custom_fields) form_.custom_fields.push_back(EditableCustomField::from_model(field));
}

void ItemEditModel::clear_extra_error(std::string_view key) {
  std::erase_if(errors_.extras, [&](const auto& entry) { return entry.first == key; });
}

void ItemEditModel::apply_fetched(const VaultItem& fetched) {
  if (from_placeholder_) {
    // The placeholder's title, kind and tags were never the item's: rebuild
    // from the fetched item, keeping only what the user typed.
    if (form_.title == original_.title) form_.title = fetched.title;
    if (form_.tags.empty()) form_.tags = fetched.tags;
    // The cells are laid out again for the fetched kind. Typed text survives only where that kind
    // has the same key; the stored values fill the remaining empty cells further down.
    auto typed = std::move(form_.extras);
    form_.extras = extras_for_kind(fetched.kind, {});
    for (auto& [key, value] : form_.extras) {
      if (const auto* kept = models::find_extra(typed, key); kept && !kept->empty()) value = *kept;
    }
    from_placeholder_ = false;
  }
  // This must follow the title comparison above, which needs the placeholder's title still in
  // original_.
  original_ = fetched;
  detail_loaded_ = true;
  // Empty is the only sign of "not typed", so a cell the user cleared on purpose would be filled
  // again. The page therefore skips this method for a restored draft that already has its details.
  if (form_.username.empty()) form_.username = text_or_empty(fetched.username);
  if (form_.password.empty()) form_.password = secret_or_empty(fetched.password);
  if (form_.notes.empty()) form_.notes = text_or_empty(fetched.notes);
  if (form_.totp.empty()) form_.totp = secret_or_empty(fetched.totp);
  if (form_.website.empty()) form_.website = std::string(stored_first_url(fetched));
  for (auto& [key, value] : form_.extras) {
    const auto* stored = models::find_extra(fetched.extra, key);
    if (value.empty() && stored) value = *stored;
  }
  // Each editor present before the fetch stands for at most one fetched
  // field; fetched fields are not compared with each other, so equal rows
  // (two "Recovery code" fields) all survive.
  const auto held = form_.custom_fields.size();
  // With one "Recovery code" row held and two equal ones fetched, the first fetched row takes the
  // held editor and the second is appended, which gives two rows. The search stops at held, so
  // appended rows are not matched themselves.
  std::vector<bool> matched(held, false);
  for (const auto& field : fetched.custom_fields) {
    auto candidate = EditableCustomField::from_model(field);
    bool found = false;
    for (std::size_t i = 0; i < held && !found; ++i) {
      const auto& editor = form_.custom_fields[i];
      found = !matched[i] && editor.label == candidate.label && editor.type == candidate.type &&
              editor.value == candidate.value;
      if (found) matched[i] = true;
    }
    if (!found) form_.custom_fields.push_back(std::move(candidate));
  }
}

// Starts from a copy of original_, so the id and whatever has no cell stay. Texts are left as
// typed here except the website; only the final save trims them.
VaultItem ItemEditModel::draft_from_form() const {
  VaultItem draft = original_;
  draft.title = form_.title;
  draft.username = blank_text(form_.username) ? models::OptionalText() : models::OptionalText(form_.username);
  draft.password = form_.password.empty() ? models::OptionalSecret() : models::OptionalSecret(form_.password);
  draft.totp = blank_text(form_.totp.view()) ? models::OptionalSecret() : models::OptionalSecret(form_.totp);
  draft.urls = urls_with_first(trimmed_or_none(form_.website), original_);
  draft.notes = blank_text(form_.notes) ? models::OptionalText() : models::OptionalText(form_.notes);
  draft.tags = form_.tags;
  for (const auto& [key, value] : form_.extras) set_extra(draft.extra, key, value);
  drop_blank_extras(draft.extra);
  draft.custom_fields = collect_custom_fields();
  return draft;
}

void ItemEditModel::apply_conversion(const VaultItem& converted) {
  // Only the first conversion records the stored item. After a second one the update still merges
  // against what the store holds, not against the intermediate kind. A new item has nothing stored
  // to keep.
  if (!pre_conversion_ && !is_new_) pre_conversion_ = original_;
  // load_form_from overwrites title and tags with the converted item's, so the typed ones are
  // taken out first and put back after.
  auto title = std::move(form_.title);
  auto tags = std::move(form_.tags);
  original_ = converted;
  load_form_from(converted);
  form_.title = std::move(title);
  form_.tags = std::move(tags);
}

// Builds on a blank item instead of original_, so the draft id and draft times don't reach the
// store. The title " Mail " becomes "Mail", while a password keeps its outer spaces.
VaultItem ItemEditModel::item_for_create(std::string id, models::TimeMs now) const {
  VaultItem item = blank_item(std::move(id), original_.kind, now);
  item.title = std::string(trim_text(form_.title));
  item.username = trimmed_or_none(form_.username);
  item.password = form_.password.empty() ? models::OptionalSecret() : models::OptionalSecret(form_.password);
  if (auto website = trimmed_or_none(form_.website)) item.urls = {std::move(*website)};
  if (shows_notes()) item.notes = trimmed_or_none(form_.notes);
  item.totp = trimmed_secret_or_none(form_.totp.view());
  item.tags = form_.tags;
  item.extra = collect_extras();
  item.custom_fields = collect_custom_fields();
  item.project = form_.project;
  return item;
}

bool ItemEditModel::extra_unchanged(const std::string& key, std::string_view text) const {
  const auto* stored = models::find_extra(original_.extra, key);
  // A key that isn't stored reads as empty, so an empty cell for it is no change.
  return text == (stored ? stored->view() : std::string_view());
}

// Writes a text only when it differs from the stored one. Stored text with outer spaces thus stays
// as it is until the user edits that cell, and saving something else doesn't rewrite it.
VaultItem ItemEditModel::item_for_update() const {
  VaultItem item = original_;
  const auto stored_url = stored_first_url(original_);
  // An untouched website keeps its stored spelling, untrimmed; an edited one is trimmed, and a
  // blank one drops out of the list.
  const auto website = form_.website == stored_url
                           ? (stored_url.empty() ? std::optional<std::string>() : std::string(stored_url))
                           : trimmed_or_none(form_.website);
  item.urls = urls_with_first(website, original_);
  if (form_.title != original_.title) item.title = std::string(trim_text(form_.title));
  if (form_.username != text_or_empty(original_.username)) item.username = trimmed_or_none(form_.username);
  if (form_.totp != secret_or_empty(original_.totp)) item.totp = trimmed_secret_or_none(form_.totp.view());
  if (shows_notes() && form_.notes != text_or_empty(original_.notes)) item.notes = trimmed_or_none(form_.notes);
  if (form_.password != secret_or_empty(original_.password)) item.password = form_.password;
  for (const auto& [key, value] : form_.extras) {
    if (!extra_unchanged(key, value.view())) set_extra(item.extra, key, base::SecretString(trim_text(value.view())));
  }
  // This is how an emptied cell is removed: the loop above sets it to empty text, and here the
  // entry goes.
  drop_blank_extras(item.extra);
  item.tags = form_.tags;
  item.custom_fields = collect_custom_fields();
  if (form_.project) item.project = form_.project;
  return item;
}

// After a conversion original_ holds an item that was never stored, so it can't serve as the base
// of a merge.
const VaultItem& ItemEditModel::update_base() const noexcept { return pre_conversion_ ? *pre_conversion_ : original_; }

bool ItemEditModel::dirty() const {
  // A kind change counts by itself: the form was reloaded from the converted item, so the
  // comparisons below could find no difference.
  if (pre_conversion_) return true;
  if (form_.title != original_.title) return true;
  if (form_.username != text_or_empty(original_.username)) return true;
  if (form_.password != secret_or_empty(original_.password)) return true;
  if (form_.website != stored_first_url(original_)) return true;
  if (shows_notes() && form_.notes != text_or_empty(original_.notes)) return true;
  if (form_.totp != secret_or_empty(original_.totp)) return true;
  if (form_.tags != original_.tags) return true;
  for (const auto& [key, value] : form_.extras) {
    if (!extra_unchanged(key, value.view())) return true;
  }
  // A row just added counts as a change even while blank, although collect_custom_fields would
  // leave it out.
  if (form_.custom_fields.size() != original_.custom_fields.size()) return true;
  for (std::size_t i = 0; i < form_.custom_fields.size(); ++i) {
    // Compared as it would be stored, with the label trimmed: "PIN " over a stored "PIN" is no
    // different label.
    if (form_.custom_fields[i].as_field(static_cast<int>(i) + 1) != original_.custom_fields[i]) return true;
  }
  return false;
}

// totp_ok is called only when the local cells pass and there is a secret to check.
bool ItemEditModel::validate(const TotpCheck& totp_ok, const app_core::l10n::AppLocalizations& table) {
  if (!validate_local(table)) return false;
  return !needs_totp_check() || accept_totp_check(totp_ok(trim_text(form_.totp.view())), table);
}

bool ItemEditModel::validate_local(const app_core::l10n::AppLocalizations& table) {
  errors_ = {};
  // A blank title ends the check at once, so number errors show only after the title is filled in.
  if (blank_text(form_.title)) {
    errors_.title = table.item_edit_title_empty();
    return false;
  }
  for (const auto& [key, value] : form_.extras) {
    // number_error gives a pointer to a member function; the inner star unwraps the optional and
    // the call then picks the text from this table.
    if (const auto error = number_error(key, value.view())) errors_.extras.emplace_back(key, (table.**error)());
  }
  return errors_.extras.empty();
}

bool ItemEditModel::needs_totp_check() const noexcept { return !blank_text(form_.totp.view()); }

// The view points into the form's text, so it holds only until that text changes.
std::string_view ItemEditModel::totp_to_check() const noexcept { return trim_text(form_.totp.view()); }

bool ItemEditModel::accept_totp_check(bool readable, const app_core::l10n::AppLocalizations& table) {
  if (readable) {
    errors_.totp.reset();
  } else {
    errors_.totp = table.item_edit_totp_unreadable();
  }
  return readable;
}

ExtraFields ItemEditModel::collect_extras() const {
  ExtraFields extras;
  for (const auto& [key, value] : form_.extras) {
    const auto trimmed = trim_text(value.view());
    if (!trimmed.empty()) extras.emplace_back(key, base::SecretString(trimmed));
  }
  return extras;
}

std::vector<CustomField> ItemEditModel::collect_custom_fields() const {
  std::vector<CustomField> fields;
  // Skipped rows still use up a number: A, a blank row and C are stored with orders 1 and 3, which
  // keeps their sequence.
  for (std::size_t i = 0; i < form_.custom_fields.size(); ++i) {
    const auto& editor = form_.custom_fields[i];
    if (blank_text(editor.label) && blank_text(editor.value.view())) continue;
    // Orders start at 1: the store moves orders below 1 behind the others.
    fields.push_back(editor.as_field(static_cast<int>(i) + 1));
  }
  return fields;
}

void ItemEditModel::remove_custom_field(std::size_t index) {
  if (index < form_.custom_fields.size()) form_.custom_fields.erase(form_.custom_fields.begin() + index);
}

void ItemEditModel::move_custom_field(std::size_t from, std::size_t to) {
  auto& fields = form_.custom_fields;
  if (from >= fields.size() || to > fields.size()) return;
  // Taking the field out shifts later positions down by one. In {A, B, C}, moving 0 to 3 inserts
  // at 2 and gives {B, C, A}; moving 0 to 1 changes nothing.
  if (from < to) --to;
  auto moved = std::move(fields[from]);
  fields.erase(fields.begin() + from);
  fields.insert(fields.begin() + to, std::move(moved));
}

bool ItemEditModel::add_tag(std::string_view text) {
  const auto trimmed = trim_text(text);
  // The match is exact after trimming, so "Work" and "work" are two tags.
  if (trimmed.empty() || std::ranges::find(form_.tags, trimmed) != form_.tags.end()) return false;
  form_.tags.emplace_back(trimmed);
  return true;
}

void ItemEditModel::remove_tag(std::string_view tag) {
  if (const auto found = std::ranges::find(form_.tags, tag); found != form_.tags.end()) form_.tags.erase(found);
}

// Each true must be paired with end_save, or later saves are refused.
bool ItemEditModel::begin_save() noexcept {
  if (save_running_) return false;
  save_running_ = true;
  return true;
}

std::string generate_draft_id(std::int64_t micros_since_epoch) {
  constexpr std::string_view digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  // Negative times count as 0, which the do-while still writes as one digit, "0".
  auto value = static_cast<std::uint64_t>(std::max<std::int64_t>(micros_since_epoch, 0));
  std::string reversed;
  do {
    // The lowest digit comes first, hence the reversal at the end: 71 yields "z", then "1", and
    // reads "1z".
    reversed.push_back(digits[value % 36]);
    value /= 36;
  } while (value != 0);
  return "draft-" + std::string(reversed.rbegin(), reversed.rend());
}

std::string exit_subject(const ItemEditModel& model, const app_core::l10n::AppLocalizations& table) {
  if (model.is_new()) return table.item_edit_exit_subject_new(l10n::item_kind_label(table, model.kind()));
  // Names the item by its starting title, not by the one being typed.
  const auto& title = model.original().title;
  if (title.empty()) return std::string(table.item_edit_exit_subject_untitled());
  return table.item_edit_exit_subject_titled(title);
}

ExitQuestion exit_question(const ItemEditModel& model, const app_core::l10n::AppLocalizations& table) {
  // Filled by position, so the order must match the members of ExitQuestion.
  return {std::string(table.item_edit_exit_title()), table.item_edit_exit_message(exit_subject(model, table)),
          std::string(table.item_edit_exit_save()), std::string(table.item_edit_exit_discard()),
          std::string(table.item_edit_cancel())};
}

}  // namespace vault_ui::vault
