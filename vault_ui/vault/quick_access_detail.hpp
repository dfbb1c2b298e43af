// The quick-access detail pane apart from its widgets: fetching the
// highlighted item's detail (debounced, cached by id and version, with a
// late loading indicator), keeping its one-time code current, and the
// values its cards show.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QPointer>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/account_tools.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/time/timers.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::vault::quick_access {

inline constexpr std::chrono::milliseconds detail_debounce{120};
inline constexpr std::chrono::milliseconds detail_indicator_delay{200};

// "id#version": a changed item is fetched again.
std::string detail_cache_key(std::string_view id, std::int64_t version);

// Between 8 and 16 "•", as many as the password has characters otherwise.
std::string masked_password(std::string_view password);

// A six-character code as "123 456"; any other code as it is.
std::string spaced_code(std::string_view code);

// When to generate the code again: its seconds left, held to 1 … 60 s.
std::chrono::seconds code_refresh_delay(std::int64_t seconds_left);

// The ring's fill: seconds left over the period, 0 … 1 (0 for no period).
double code_ring_fraction(std::int64_t seconds_left, std::int64_t period);

// "Website" for one address, "Website (2)" for two or more.
std::string website_label(std::size_t address_count, bool chinese);

// One card of the pane, in the order shown.
enum class DetailCard { Website, Username, Password, Code, Notes };
// The cards a detail shows: each only when its value is present; the code
// card once a code has been generated.
std::vector<DetailCard> detail_cards(const app_core::models::VaultItem& detail, bool has_code);

// What Enter (and a double click) does with an item of each kind: the
// password kinds copy the password; the others copy their main value; a
// project, which has no one value, opens in the main window.
enum class MainValue { Password, Notes, Extra, OpenInMain };
// The label and footer are message table rows, read in whichever
// language the caller shows.
struct MainSecret {
  using Text = std::string_view (app_core::l10n::AppLocalizations::*)() const noexcept;
  MainValue source = MainValue::Password;
  std::string_view key{};  // the kind field, for Extra
  Text label = nullptr;    // the clipboard's label and the missing-value toast's noun; none for a project
  Text footer = nullptr;   // what the footer says Enter does
};
// The row in `texts`; empty for none.
inline std::string_view main_text(const app_core::l10n::AppLocalizations& texts, MainSecret::Text text) {
  return text == nullptr ? std::string_view() : (texts.*text)();
}
MainSecret main_secret_of(app_core::models::ItemKind kind);
// The value Enter copies from the item's detail; empty when it has none.
base::SecretString main_secret_value(const app_core::models::VaultItem& detail, const MainSecret& main);
// The toast for an item without its main value ("This item has no card number").
std::string missing_main_text(const MainSecret& main, bool chinese);

using FetchDetail = std::function<app_core::services::Task<app_core::models::VaultItemPtr>(const std::string& id)>;
using GenerateCode = std::function<app_core::services::Task<app_core::services::TotpResult>(const std::string& secret)>;

// The detail state of one dialog. Everything it does stops once `guard`
// (the dialog) is gone.
class DetailLoader {
 public:
  DetailLoader(QObject* guard, app_core::time::TimerScheduler& timers, FetchDetail fetch, GenerateCode generate,
               std::function<void()> changed);

  // The highlight rests on `item`: fetched after 120 ms unless it moves on.
  void load(const app_core::models::VaultItem& item);
  // A click: fetched at once.
  void load_now(const app_core::models::VaultItem& item);

  const std::optional<std::string>& wanted_id() const noexcept { return wanted_id_; }
  // The loaded detail when it is `item_id`'s, else none.
  app_core::models::VaultItemPtr detail_for(std::string_view item_id) const;
  bool loading() const noexcept { return loading_; }
  const std::optional<app_core::services::TotpResult>& code() const noexcept { return code_; }

 private:
  bool wants(const std::string& id) const { return wanted_id_ && *wanted_id_ == id; }
  bool take_wanted(const app_core::models::VaultItem& item);
  void fetch(std::string id, std::int64_t version);
  void apply(const std::string& id, app_core::models::VaultItemPtr detail);
  void refresh_code(std::string secret);

  QPointer<QObject> guard_;
  FetchDetail fetch_;
  GenerateCode generate_;
  std::function<void()> changed_;
  app_core::time::Timer debounce_;
  app_core::time::Timer indicator_;
  app_core::time::Timer code_timer_;
  std::optional<std::string> wanted_id_;
  app_core::models::VaultItemPtr loaded_;
  bool loading_ = false;
  std::map<std::string, app_core::models::VaultItemPtr> cache_;
  std::optional<app_core::services::TotpResult> code_;
};

}  // namespace vault_ui::vault::quick_access
