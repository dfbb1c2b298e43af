/*
 * Loads the detail of the highlighted item, keeps its one-time code running and works out the
 * texts and values shown for it. load and load_now record the wanted id; fetch then answers from
 * the cache or the service, and apply publishes the result and starts the code cycle. Answers
 * arrive later and perhaps out of order, so apply drops one whose id is no longer wanted. Each
 * visible change of state ends in the changed callback, after which the owner reads detail_for,
 * loading and code again.
 */
#include "vault_ui/vault/quick_access_detail.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::vault::quick_access {

namespace models = app_core::models;

namespace {

// A missing value and an empty one count the same, so neither gets a card.
bool present(const std::optional<std::string>& text) { return text && !text->empty(); }
bool present(const std::optional<base::SecretString>& text) { return text && !text->view().empty(); }

using app_core::l10n::AppLocalizations;
using Text = std::string_view (AppLocalizations::*)() const noexcept;

}  // namespace

std::string detail_cache_key(std::string_view id, std::int64_t version) { return fmt::format("{}#{}", id, version); }

std::string masked_password(std::string_view password) {
  // Counts characters, not bytes, and hides very short and very long lengths: 3 characters give 8
  // dots, 12 give 12 and 40 give 16.
  const std::size_t dots = std::clamp<std::size_t>(base::utf8_char_count(password), 8, 16);
  std::string mask;
  for (std::size_t i = 0; i < dots; ++i) mask += "\u2022";
  return mask;
}

std::string spaced_code(std::string_view code) {
  if (code.size() != 6) return std::string(code);
  return fmt::format("{} {}", code.substr(0, 3), code.substr(3));
}

// The lower bound matters when a code is just expiring: 0 seconds left would make refresh_code
// generate again without a pause.
std::chrono::seconds code_refresh_delay(std::int64_t seconds_left) {
  return std::chrono::seconds(std::clamp<std::int64_t>(seconds_left, 1, 60));
}

double code_ring_fraction(std::int64_t seconds_left, std::int64_t period) {
  if (period == 0) return 0;
  // The casts come before the division because whole numbers would give 0 for 15 of 30 seconds,
  // where the ring needs 0.5.
  return std::clamp(static_cast<double>(seconds_left) / static_cast<double>(period), 0.0, 1.0);
}

std::string website_label(std::size_t address_count, bool chinese) {
  const AppLocalizations& table = app_core::l10n::AppLocalizations::of_chinese(chinese);
  if (address_count < 2) return std::string(table.quick_access_website());
  return table.quick_access_websites(static_cast<std::int64_t>(address_count));
}

std::vector<DetailCard> detail_cards(const models::VaultItem& detail, bool has_code) {
  std::vector<DetailCard> cards;
  if (!detail.urls.empty()) cards.push_back(DetailCard::Website);
  if (present(detail.username)) cards.push_back(DetailCard::Username);
  if (present(detail.password)) cards.push_back(DetailCard::Password);
  if (present(detail.totp) && has_code) cards.push_back(DetailCard::Code);
  if (present(detail.notes)) cards.push_back(DetailCard::Notes);
  return cards;
}

// The key is looked up in the item's own extra fields, so a card, a passport and a driver license
// can all use "number" and differ only in their texts. The kinds that break out of the switch
// share the password row at the end. There is no default case, so a compiler that checks enum
// switches can point out a new kind.
MainSecret main_secret_of(models::ItemKind kind) {
  using models::ItemKind;
  const auto extra = [](std::string_view key, Text label, Text footer) {
    return MainSecret{.source = MainValue::Extra, .key = key, .label = label, .footer = footer};
  };
  switch (kind) {
    case ItemKind::SecureNote:
      return {.source = MainValue::Notes,
              .label = &AppLocalizations::quick_access_main_notes,
              .footer = &AppLocalizations::quick_access_main_copy_note};
    case ItemKind::CreditCard:
      return extra("number", &AppLocalizations::item_detail_field_card_number,
                   &AppLocalizations::quick_access_main_copy_card_number);
    case ItemKind::Identity:
      return extra("email", &AppLocalizations::item_detail_field_email,
                   &AppLocalizations::quick_access_main_copy_email);
    case ItemKind::ApiToken:
      return extra("token", &AppLocalizations::item_detail_field_token,
                   &AppLocalizations::quick_access_main_copy_token);
    case ItemKind::SshKey:
      return extra("private_key", &AppLocalizations::item_detail_field_private_key,
                   &AppLocalizations::quick_access_main_copy_private_key);
    case ItemKind::SoftwareLicense:
      return extra("license_key", &AppLocalizations::quick_access_main_license_key,
                   &AppLocalizations::quick_access_main_copy_license_key);
    case ItemKind::BankAccount:
      return extra("account_number", &AppLocalizations::item_detail_field_account_number,
                   &AppLocalizations::quick_access_main_copy_account_number);
    case ItemKind::Passport:
      return extra("number", &AppLocalizations::item_detail_field_passport_number,
                   &AppLocalizations::quick_access_main_copy_passport_number);
    case ItemKind::DriverLicense:
      return extra("number", &AppLocalizations::item_detail_field_license_number,
                   &AppLocalizations::quick_access_main_copy_license_number);
    case ItemKind::Membership:
      return extra("membership_number", &AppLocalizations::item_detail_field_membership_number,
                   &AppLocalizations::quick_access_main_copy_member_id);
    case ItemKind::RewardProgram:
      return extra("member_number", &AppLocalizations::item_detail_field_membership_number,
                   &AppLocalizations::quick_access_main_copy_member_id);
    case ItemKind::Project:
      return {
          .source = MainValue::OpenInMain, .label = {}, .footer = &AppLocalizations::quick_access_main_open_in_main};
    case ItemKind::Login:
    case ItemKind::Password:
    case ItemKind::Wifi:
    case ItemKind::Database:
    case ItemKind::Server:
    case ItemKind::EmailAccount:
    case ItemKind::CustomItem: break;
  }
  return {.source = MainValue::Password,
          .label = &AppLocalizations::copy_field_password,
          .footer = &AppLocalizations::quick_access_main_copy_password};
}

base::SecretString main_secret_value(const models::VaultItem& detail, const MainSecret& main) {
  switch (main.source) {
    case MainValue::Password: return detail.password ? *detail.password : base::SecretString();
    case MainValue::Notes: return base::SecretString(detail.notes.value_or(std::string()));
    case MainValue::Extra: {
      const base::SecretString* value = models::find_extra(detail.extra, main.key);
      // A field of nothing but spaces counts as missing, but a real value is returned untrimmed,
      // exactly as stored.
      if (value == nullptr || models::trim_text(value->view()).empty()) return {};
      return *value;
    }
    case MainValue::OpenInMain: break;
  }
  return {};
}

std::string missing_main_text(const MainSecret& main, bool chinese) {
  if (chinese) return AppLocalizations::zh().quick_access_missing_main(main_text(AppLocalizations::zh(), main.label));
  // The English noun reads in lower case inside the sentence, except a
  // word that is all capitals ("ID").
  std::string noun(main_text(AppLocalizations::en(), main.label));
  // The second letter tells the cases apart: "Card number" becomes "card number", while "ID"
  // stays. The empty check comes first because a project has no label and noun[0] must exist.
  if (!noun.empty() && !(noun.size() > 1 && noun[1] >= 'A' && noun[1] <= 'Z'))
    noun[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(noun[0])));
  return AppLocalizations::en().quick_access_missing_main(noun);
}

DetailLoader::DetailLoader(QObject* guard, app_core::time::TimerScheduler& timers, FetchDetail fetch,
                           GenerateCode generate, std::function<void()> changed)
    : guard_(guard),
      fetch_(std::move(fetch)),
      generate_(std::move(generate)),
      changed_(std::move(changed)),
      debounce_(timers),
      indicator_(timers),
      code_timer_(timers) {}

// Gives false when the item is already the wanted one, so repeated highlights do not start the
// wait again. Otherwise the pending wait is cancelled, or a click on another item through load_now
// would be followed by the fetch of the item left behind.
bool DetailLoader::take_wanted(const models::VaultItem& item) {
  if (wants(item.id)) return false;
  wanted_id_ = item.id;
  debounce_.cancel();
  return true;
}

void DetailLoader::load(const models::VaultItem& item) {
  if (!take_wanted(item)) return;
  // The id and version are copied because the caller's item may be gone when the timer fires.
  debounce_.start_once(detail_debounce, [this, id = item.id, version = item.version] {
    if (guard_) fetch(id, version);
  });
}

void DetailLoader::load_now(const models::VaultItem& item) {
  if (take_wanted(item)) fetch(item.id, item.version);
}

// While a new item is being fetched loaded_ still holds the previous one; the id check keeps that
// from being shown under the new item.
models::VaultItemPtr DetailLoader::detail_for(std::string_view item_id) const {
  return loaded_ && loaded_->id == item_id ? loaded_ : nullptr;
}

void DetailLoader::fetch(std::string id, std::int64_t version) {
  if (!guard_) return;
  code_timer_.cancel();
  indicator_.cancel();
  auto key = detail_cache_key(id, version);
  if (const auto cached = cache_.find(key); cached != cache_.end()) {
    apply(id, cached->second);
    return;
  }
  // Shows loading only for slow fetches: an answer after 150 ms cancels this timer before it
  // fires. After load, the indicator can appear 120 + 200 = 320 ms after the highlight came to
  // rest at the earliest.
  indicator_.start_once(detail_indicator_delay, [this, id] {
    if (!guard_ || !wants(id)) return;
    loading_ = true;
    if (changed_) changed_();
  });
  fetch_(id).then(guard_.data(), [this, id, key = std::move(key)](auto result) {
    indicator_.cancel();
    models::VaultItemPtr detail = result ? *result : nullptr;
    // Stored before apply checks the id, so a detail that arrives after the highlight moved on is
    // ready if it returns. A failed fetch is not stored and can be tried again on a later visit.
    if (detail) cache_[key] = detail;
    apply(id, std::move(detail));
  });
}

void DetailLoader::apply(const std::string& id, models::VaultItemPtr detail) {
  if (!guard_ || !wants(id)) return;
  loaded_ = std::move(detail);
  loading_ = false;
  // Cleared before the callback so that the previous item's code is not shown with this detail;
  // the code card waits until refresh_code has a result.
  code_.reset();
  if (loaded_ && present(loaded_->totp)) refresh_code(std::string(loaded_->totp->view()));
  if (changed_) changed_();
}

// Runs as a loop through the timer: generate, store the code, wait for its remaining seconds,
// generate again. With 12 seconds left the next round starts after 12. A failed result or a
// changed secret returns before the timer is set, which ends the cycle until apply starts another.
void DetailLoader::refresh_code(std::string secret) {
  // The secret travels with the cycle so a cycle of an older detail stops by itself.
  auto still_current = [this](const std::string& wanted) {
    return guard_ && loaded_ && loaded_->totp && loaded_->totp->view() == wanted;
  };
  generate_(secret).then(guard_.data(), [this, secret, still_current](auto result) {
    if (!result || !still_current(secret)) return;
    code_ = *result;
    code_timer_.start_once(code_refresh_delay(result->remaining_seconds), [this, secret] { refresh_code(secret); });
    if (changed_) changed_();
  });
}

}  // namespace vault_ui::vault::quick_access
