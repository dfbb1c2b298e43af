/*
 * Rebuilds an item's content for another kind in passes over one shared Draft. The first pass
 * drops blank values and splits the extra entries into those whose key the target stores and the
 * leftovers. The next passes fit username, password and URLs to the target, then fill gaps from
 * custom fields with a matching label; the last turns what found no place into new custom fields.
 * The order matters: the item's own values claim a place before custom fields do. A value added
 * under the source kind's label can be found by that label when the item is changed back.
 */
#include "vault_ui/vault/item_kind_convert.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include <QString>
#include <QUrl>

#include "vault_ui/vault/item_kind_fields.hpp"
#include "vault_ui/vault/logic/item_detail_logic.hpp"

namespace vault_ui::vault {

namespace models = app_core::models;
using models::CustomField;
using models::CustomFieldType;
using models::ItemKind;
using Texts = app_core::l10n::AppLocalizations;

namespace {

// The slot arrays pair a main field with the extra keys that can stand in for it, in order of
// preference. A login's username goes to "online_username" of a bank account or "email" of an
// identity, and the same list is read the other way when the target shows a username.
constexpr std::array<std::string_view, 2> username_slots{"online_username", "email"};
constexpr std::array<std::string_view, 4> password_slots{"token", "license_key", "online_password", "passphrase"};
// "endpoint" is tried before "host", so an item holding both gives its endpoint as the login's URL
// and the host stays a leftover.
constexpr std::array<std::string_view, 2> login_url_slots{"endpoint", "host"};

// Pairs a stored key with the member function that gives its text, so the language is chosen by
// the table passed at conversion time.
struct FixedLabel {
  std::string_view key;
  std::string_view (Texts::*label)() const noexcept;
};
// Used when the source kind has no cell for the key. A date of birth has a cell in a passport but
// not in an identity, so an identity holding one gets its label from here instead of the raw key.
constexpr std::array<FixedLabel, 4> fixed_labels{{
    {"public_key", &Texts::item_kind_convert_public_key},
    {"fingerprint", &Texts::item_kind_convert_fingerprint},
    {"key_type", &Texts::item_kind_convert_key_type},
    {"date_of_birth", &Texts::item_kind_convert_date_of_birth},
}};

bool is_blank_text(std::string_view text) noexcept { return models::trim_text(text).empty(); }

template <class Text>
std::optional<Text> non_empty(const std::optional<Text>& value) {
  // Whitespace alone counts as no value, but a value that passes is returned untrimmed.
  if (!value || is_blank_text(std::string_view(*value))) return std::nullopt;
  return value;
}

bool holds_key(const std::vector<std::string_view>& keys, std::string_view key) noexcept {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool has_key(const models::ExtraFields& extra, std::string_view key) noexcept {
  return models::find_extra(extra, key) != nullptr;
}

// Removes the entry of `key` and gives its value.
std::optional<base::SecretString> take_extra(models::ExtraFields& extra, std::string_view key) {
  const auto at = std::find_if(extra.begin(), extra.end(), [key](const auto& entry) { return entry.first == key; });
  if (at == extra.end()) return std::nullopt;
  // The value is moved out first, because erasing the entry destroys it and invalidates the
  // iterator.
  base::SecretString value = std::move(at->second);
  extra.erase(at);
  return value;
}

// The first slot present among `extra`, taken out of it.
template <std::size_t N>
std::optional<base::SecretString> take_first_slot(models::ExtraFields& extra,
                                                  const std::array<std::string_view, N>& candidates) {
  // Stops at the first hit, so values in later slots stay among the leftovers and become custom
  // fields instead of being lost.
  for (const auto slot : candidates)
    if (auto value = take_extra(extra, slot)) return value;
  return std::nullopt;
}

// The first slot that the target stores and nothing holds yet.
template <std::size_t N>
std::optional<std::string_view> free_slot(const std::array<std::string_view, N>& candidates,
                                          const std::vector<std::string_view>& target_keys,
                                          const models::ExtraFields& kept) {
  // A slot already filled among the kept entries is passed over, so a moved value never replaces
  // one the item held under that key.
  for (const auto slot : candidates)
    if (holds_key(target_keys, slot) && !has_key(kept, slot)) return slot;
  return std::nullopt;
}

// The host, and whether reducing the URL to it would drop something the user entered.
struct HostOfUrl {
  std::string host;
  bool more_than_host = false;  // a port, user, path, query or other scheme besides the host
};

HostOfUrl host_of_url(const std::string& url) {
  const QString text = QString::fromStdString(url);
  const QUrl parsed(text.contains(QStringLiteral("://")) ? text : QStringLiteral("https://") + text);
  const QString host = parsed.isValid() ? parsed.host() : QString();
  // Text with no readable host is handed back whole. Nothing was cut off, so the flag stays false.
  if (host.isEmpty()) return {url, false};
  QString rest = text;
  for (const QString& prefix : {QStringLiteral("https://"), QStringLiteral("http://")}) {
    if (rest.startsWith(prefix, Qt::CaseInsensitive)) {
      rest.remove(0, prefix.size());
      break;
    }
  }
  if (rest.endsWith(QLatin1Char('/'))) rest.chop(1);
  return {host.toStdString(), rest.compare(host, Qt::CaseInsensitive) != 0};
}

// The custom fields the conversion may take values back from.
class CustomFieldPool {
 public:
  explicit CustomFieldPool(std::vector<CustomField> fields) : fields_(std::move(fields)) {}

  // The value of the last field labelled exactly `label` with a non-blank value, taken out.
  std::optional<base::SecretString> take(std::string_view label) {
    for (auto at = fields_.rbegin(); at != fields_.rend(); ++at) {
      if (at->label != label || is_blank_text(at->value.view())) continue;
      base::SecretString value = std::move(at->value);
      // A reverse iterator's base points one past its element, so stepping once before taking the
      // base gives the forward iterator of the match itself.
      fields_.erase(std::next(at).base());
      return value;
    }
    return std::nullopt;
  }
  // Empties the pool, so it must come after the last take.
  std::vector<CustomField> release() { return std::move(fields_); }

 private:
  std::vector<CustomField> fields_;
};

// Custom fields added by the conversion, numbered after the item's largest
// order so that they never share an order with a field it keeps.
class NewFields {
 public:
  explicit NewFields(const std::vector<CustomField>& existing) {
    // Existing orders 2 and 5 make the first new field 6; with no fields it is 1.
    for (const auto& field : existing) next_order_ = std::max(next_order_, field.order + 1);
  }
  void add(std::string label, CustomFieldType type, base::SecretString value) {
    // The label is copied for the report before the next line moves it into the field.
    labels_.push_back(label);
    fields_.push_back(CustomField{std::move(label), type, std::move(value), next_order_++});
  }
  std::vector<CustomField>& fields() noexcept { return fields_; }
  std::vector<std::string>& labels() noexcept { return labels_; }

 private:
  int next_order_ = 1;
  std::vector<CustomField> fields_;
  std::vector<std::string> labels_;
};

// Compares against the storage keys, so both halves of an expiry find their shared cell. The
// pointer refers into `fields`, which must outlive its use.
const ItemFieldSpec* field_for_key(const std::vector<ItemFieldSpec>& fields, std::string_view key) {
  for (const auto& field : fields)
    for (const auto stored : field.storage_keys())
      if (stored == key) return &field;
  return nullptr;
}

const ItemFieldSpec* month_year_field(const std::vector<ItemFieldSpec>& fields) {
  const auto at = std::find_if(fields.begin(), fields.end(),
                               [](const auto& field) { return field.input == ItemFieldInput::month_year; });
  return at == fields.end() ? nullptr : &*at;
}

// Prefers the source cell's label, the text take_back_custom_fields looks for when the item is
// changed back to that kind; the raw key is the last resort.
std::string leftover_label(const app_core::l10n::AppLocalizations& table, const ItemFieldSpec* source_field,
                           std::string_view key) {
  if (source_field != nullptr) return source_field->label_in(table);
  for (const auto& fixed : fixed_labels)
    if (fixed.key == key) return std::string((table.*fixed.label)());
  return std::string(key);
}

// A key the source kind has no field for is still concealed when its name
// says it holds a secret, so a kind change never shows it in the clear.
CustomFieldType leftover_type(const ItemFieldSpec* source_field, std::string_view key) {
  if (source_field == nullptr)
    return logic::mask_for_field_key(key) == design_system::SecureFieldMask::full ? CustomFieldType::Concealed
                                                                                  : CustomFieldType::Text;
  // The mask counts as well as the secret flag: a card number is not a secret cell but is masked
  // to its last four, so it becomes a concealed field.
  if (source_field->secret || source_field->mask != design_system::SecureFieldMask::none)
    return CustomFieldType::Concealed;
  return source_field->input == ItemFieldInput::date ? CustomFieldType::Date : CustomFieldType::Text;
}

// The working state of one conversion.
struct Draft {
  // An empty optional means there is nothing left to place; each pass resets what it has moved so
  // that a later one does not add it twice.
  models::OptionalText username;
  models::OptionalSecret password;
  models::OptionalSecret totp;
  models::OptionalText notes;
  std::vector<std::string> urls;
  // Entries under keys the target stores; these become the new item's extra fields. The leftovers
  // below them either fill a main field or turn into custom fields.
  models::ExtraFields kept;
  models::ExtraFields leftover;
  std::optional<std::string> whole_host_url;  // a URL whose host alone went to "host"
};

Draft cleaned(const models::VaultItem& item, const std::vector<std::string_view>& target_keys) {
  Draft draft{non_empty(item.username),
              non_empty(item.password),
              non_empty(item.totp),
              non_empty(item.notes),
              {},
              {},
              {},
              std::nullopt};
  for (const auto& url : item.urls)
    if (!is_blank_text(url)) draft.urls.push_back(url);
  for (const auto& [key, value] : item.extra) {
    if (is_blank_text(value.view())) continue;
    (holds_key(target_keys, key) ? draft.kept : draft.leftover).emplace_back(key, value);
  }
  return draft;
}

// Moves values both ways between the main fields and the extra entries. Login to bank account
// fills "online_username" and "online_password"; login to API token puts the password in "token",
// while the username has no slot there and waits for add_leftover_fields.
void place_username_and_password(Draft& draft, ItemKind target, const std::vector<std::string_view>& target_keys) {
  if (!item_shows_username(target) && draft.username) {
    if (const auto slot = free_slot(username_slots, target_keys, draft.kept)) {
      draft.kept.emplace_back(std::string(*slot), base::SecretString(*draft.username));
      draft.username.reset();
    }
  } else if (item_shows_username(target) && !draft.username) {
    // Looks only among the leftovers: a key the target stores itself is already in its place and
    // must not be emptied.
    if (auto value = take_first_slot(draft.leftover, username_slots)) draft.username = std::string(value->view());
  }
  if (!item_shows_password(target) && draft.password) {
    if (const auto slot = free_slot(password_slots, target_keys, draft.kept)) {
      draft.kept.emplace_back(std::string(*slot), std::move(*draft.password));
      draft.password.reset();
    }
  } else if (item_shows_password(target) && !draft.password) {
    draft.password = take_first_slot(draft.leftover, password_slots);
  }
}

// A login target takes one URL from a slot, and only when the item has none. For other kinds just
// the first URL can move into a slot; the rest stay in the draft and become website fields.
void place_urls(Draft& draft, ItemKind target, const std::vector<std::string_view>& target_keys) {
  if (target == ItemKind::Login) {
    if (draft.urls.empty())
      if (auto value = take_first_slot(draft.leftover, login_url_slots)) draft.urls.emplace_back(value->view());
    return;
  }
  if (draft.urls.empty()) return;
  if (holds_key(target_keys, "endpoint") && !has_key(draft.kept, "endpoint")) {
    draft.kept.emplace_back("endpoint", base::SecretString(draft.urls.front()));
    draft.urls.erase(draft.urls.begin());
  } else if (holds_key(target_keys, "host") && !has_key(draft.kept, "host")) {
    const HostOfUrl host = host_of_url(draft.urls.front());
    draft.kept.emplace_back("host", base::SecretString(host.host));
    // Remembered because the host alone cannot restore the URL: from "db:5432/main" the host cell
    // gets "db" and the full text is added as a website field.
    if (host.more_than_host) draft.whole_host_url = draft.urls.front();
    draft.urls.erase(draft.urls.begin());
  }
}

// Fills only places still empty, so it must run after the two placing passes. A taken field leaves
// the pool, so one custom field never fills two places.
void take_back_custom_fields(Draft& draft, CustomFieldPool& pool, ItemKind target,
                             const app_core::l10n::AppLocalizations& table) {
  if (item_shows_username(target) && !draft.username)
    if (auto value = pool.take(item_username_label(table, target))) draft.username = std::string(value->view());
  if (item_shows_password(target) && !draft.password) draft.password = pool.take(item_password_label(table, target));
  if (target == ItemKind::Login) {
    if (!draft.totp) draft.totp = pool.take(table.item_kind_convert_otp());
    std::vector<std::string> taken;
    while (auto value = pool.take(table.item_kind_convert_website())) taken.emplace_back(value->view());
    // The pool gives the last match first, so fields A, B, C arrive as C, B, A; inserting in
    // reverse restores their order after the URLs already there.
    draft.urls.insert(draft.urls.end(), taken.rbegin(), taken.rend());
  }
  if (target != ItemKind::Identity && !draft.notes)
    if (auto value = pool.take(table.item_kind_convert_notes())) draft.notes = std::string(value->view());
  for (const auto& field : item_field_specs(target)) {
    // An expiry cell spans two stored keys and cannot take one text, so a custom field with its
    // label stays custom.
    if (field.input == ItemFieldInput::month_year || has_key(draft.kept, field.key)) continue;
    if (auto value = pool.take(field.label_in(table))) draft.kept.emplace_back(std::string(field.key), *value);
  }
}

void add_leftover_fields(Draft& draft, NewFields& added, const models::VaultItem& item, ItemKind target,
                         const app_core::l10n::AppLocalizations& table) {
  const std::string website(table.item_kind_convert_website());
  if (!item_shows_username(target) && draft.username) {
    // Labelled with the source kind's text, not the target's, so that changing back finds it.
    added.add(item_username_label(table, item.kind), CustomFieldType::Text, base::SecretString(*draft.username));
    draft.username.reset();
  }
  if (!item_shows_password(target) && draft.password) {
    added.add(item_password_label(table, item.kind), CustomFieldType::Password, std::move(*draft.password));
    draft.password.reset();
  }
  // Only a login keeps a one-time-code secret and URLs as main fields; for other kinds they turn
  // into custom fields here, before the content is built without them.
  if (target != ItemKind::Login) {
    if (draft.totp) added.add(std::string(table.item_kind_convert_otp()), CustomFieldType::Otp, std::move(*draft.totp));
    draft.totp.reset();
    if (draft.whole_host_url) added.add(website, CustomFieldType::Url, base::SecretString(*draft.whole_host_url));
    for (const auto& url : draft.urls) added.add(website, CustomFieldType::Url, base::SecretString(url));
  }
  if (target == ItemKind::Identity && draft.notes) {
    added.add(std::string(table.item_kind_convert_notes()), CustomFieldType::Multiline,
              base::SecretString(*draft.notes));
    draft.notes.reset();
  }

  const auto source_fields = item_field_specs(item.kind);
  // Both halves are taken out before the loop below, which would otherwise add them as two fields.
  // "04" and "2027" become "04/2027"; a lone year stays "2027".
  auto month = take_extra(draft.leftover, "expiry_month");
  auto year = take_extra(draft.leftover, "expiry_year");
  if (month || year) {
    const ItemFieldSpec* source = month_year_field(source_fields);
    base::SecretString joined = month ? *month : base::SecretString();
    if (month && year) joined.append("/");
    if (year) joined.append(year->view());
    added.add(source ? source->label_in(table) : std::string(table.item_kind_convert_expires()), CustomFieldType::Text,
              std::move(joined));
  }
  for (auto& [key, value] : draft.leftover) {
    const ItemFieldSpec* source = field_for_key(source_fields, key);
    added.add(leftover_label(table, source, key), leftover_type(source, key), std::move(value));
  }
}

}  // namespace

std::vector<ItemKind> changeable_kinds(ItemKind kind) {
  std::vector<ItemKind> kinds;
  // Relies on the kinds being numbered from zero without gaps up to the count.
  for (std::size_t i = 0; i < models::item_kind_count; ++i) {
    const auto candidate = static_cast<ItemKind>(i);
    if (candidate != kind && candidate != ItemKind::Project) kinds.push_back(candidate);
  }
  return kinds;
}

// To be asked before convert_item_kind, which does not check it and builds the new content without
// a project part.
bool can_change_item_kind(const models::VaultItem& item) noexcept {
  return item.kind != ItemKind::Project && !item.is_passkey();
}

KindConversion convert_item_kind(const models::VaultItem& item, ItemKind target,
                                 const app_core::l10n::AppLocalizations& table) {
  const auto target_keys = item_field_storage_keys(target);
  Draft draft = cleaned(item, target_keys);
  place_username_and_password(draft, target, target_keys);
  place_urls(draft, target, target_keys);
  CustomFieldPool pool(item.custom_fields);
  take_back_custom_fields(draft, pool, target, table);
  // Counts from the item's full list, not from what the pool has left, so orders of fields just
  // taken back are not reused either.
  NewFields added(item.custom_fields);
  add_leftover_fields(draft, added, item, target, table);

  // Remaining fields come first and the added ones after them, in line with their higher orders.
  std::vector<CustomField> custom_fields = pool.release();
  std::move(added.fields().begin(), added.fields().end(), std::back_inserter(custom_fields));
  // For a kind other than login the URL list is emptied here; what it held is by now in a slot or
  // in website fields.
  models::ItemContent content{.custom_fields = std::move(custom_fields),
                              .extra = std::move(draft.kept),
                              .favorite = item.favorite,
                              .notes = std::move(draft.notes),
                              .password = std::move(draft.password),
                              .project = std::nullopt,
                              .subtitle = item.subtitle,
                              .tags = item.tags,
                              .title = item.title,
                              .totp = std::move(draft.totp),
                              .urls = target == ItemKind::Login ? std::move(draft.urls) : std::vector<std::string>{},
                              .username = std::move(draft.username),
                              .kind = target};
  return {item.with_content(std::move(content)), std::move(added.labels())};
}

}  // namespace vault_ui::vault
