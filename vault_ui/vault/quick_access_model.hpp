// The quick-access panel apart from its widgets: its state cells, what a
// "shown" call from the host means, the opening of one dialog at a time,
// and the left list: filtered, ordered by recent use, ranked by the query,
// with the frontmost application's or browser tab's items put first.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QVariant>

#include "app_core/models/foreground_app.hpp"
#include "app_core/models/vault_item.hpp"
#include "app_core/services/usage_stats_service.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"
#include "app_core/state/scope.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::vault::quick_access {

using app_core::models::ForegroundApp;
using app_core::models::ItemList;
using app_core::models::VaultItem;
using app_core::models::VaultItemPtr;
using app_core::services::Task;

// A local client waiting for the user; both texts come from a link any
// program may open, so they are shown as plain text, never as a verified name.
struct QaWakeRequest {
  std::string client;
  std::string request;
  friend bool operator==(const QaWakeRequest&, const QaWakeRequest&) = default;
};

using SetPinned = std::function<Task<void>(bool pinned)>;
using OpenMainApp =
    std::function<Task<void>(const std::optional<std::string>& select_id, const std::optional<std::string>& edit_id)>;

// The panel engine's own cells; the main window never sets them.
extern const app_core::state::StateProvider<std::optional<ForegroundApp>> qa_frontmost_app_provider;
extern const app_core::state::StateProvider<std::optional<std::string>> qa_fill_origin_provider;
extern const app_core::state::StateProvider<bool> qa_fill_search_provider;
extern const app_core::state::StateProvider<std::optional<std::string>> qa_browser_origin_provider;
extern const app_core::state::StateProvider<std::optional<QaWakeRequest>> qa_wake_request_provider;
extern const app_core::state::StateProvider<SetPinned> qa_set_pinned_provider;
extern const app_core::state::StateProvider<OpenMainApp> qa_open_main_app_provider;

// The items the core's URL matching finds for the tab (the fill origin,
// else the browser tab's host); none while locked, without an origin, or
// when the core's match failed.
extern const app_core::state::AsyncProvider<std::optional<std::set<std::string>>, app_core::services::ServiceError>
    qa_site_match_ids_provider;

// What one "shown" call carries, each hint read by the panel's rules.
struct ShownHints {
  std::optional<ForegroundApp> frontmost;
  std::optional<std::string> fill_origin;  // https only
  bool fill_search = false;
  std::optional<QaWakeRequest> wake_request;
  std::optional<std::string> wake_remote;
};

// Anything but a map gives every default.
ShownHints read_shown(const QVariant& arguments);
// Writes the hints into the cells and clears the followed remote status;
// the caller starts following `wake_remote` (after the core finds it pending).
void apply_shown(app_core::state::Scope& scope, const ShownHints& hints);
// "hidden": the wake request goes.
void apply_hidden(app_core::state::Scope& scope);

// Calls `send` ("lockChanged") after every change of the panel's lock state.
app_core::state::Subscription bind_lock_changed(app_core::state::Scope& scope, std::function<void()> send);

// What opening the dialog needs of the engine.
struct OpenSteps {
  std::function<Task<bool>()> is_unlocked;
  std::function<void(bool)> set_unlocked;
  // Reloads the core-backed item list; empty for any other vault service.
  std::function<Task<void>()> reload_items;
  // Shows the dialog; completes once it has ended and what it left on
  // screen (a share dialog, an undo message) has gone too.
  std::function<Task<void>()> show_dialog;
  std::function<void()> send_close;
};

// One dialog at a time: a "shown" while one is open (or still being
// opened) opens none; "close" follows only a dialog that was shown and ended.
class QaOpenFlow {
 public:
  // `host`: the host view; once it is gone every step stops.
  QaOpenFlow(QObject* host, OpenSteps steps);
  void open();
  bool dialog_open() const noexcept { return *open_; }

 private:
  QPointer<QObject> host_;
  OpenSteps steps_;
  std::shared_ptr<bool> open_ = std::make_shared<bool>(false);
};

// --- the list ---------------------------------------------------------------

inline constexpr std::size_t max_rows = 50;

// The relevance of an item at `now`: 0 without a record, else its score
// halved every 14 days of age.
double relevance_of(const app_core::services::UsageScores& scores, std::string_view id, std::int64_t now_ms);

// The vault service's matches for the query (not deleted, not archived),
// kept to one vault when a filter is set, ordered by relevance (ties: last
// used or changed first) and then ranked by how well they match.
ItemList filtered_items(app_core::services::VaultService& service, std::string_view query,
                        const std::optional<std::string>& vault_id, const app_core::services::UsageScores& scores,
                        std::int64_t now_ms);

// The site-match ids as the suggestions see them: still loading with
// nothing at hand, loaded as none (the core's match failed), or loaded.
struct SiteIds {
  bool loading = false;
  std::optional<std::set<std::string>> ids;
};

struct SuggestionInputs {
  const ForegroundApp* frontmost = nullptr;
  bool fill_mode = false;  // a fill origin is set
  std::optional<std::string> browser_origin{};
  SiteIds site_ids{};
};

struct Suggested {
  ItemList items;
  std::size_t count = 0;  // suggestions at the top
};

Suggested apply_suggestions(const ItemList& items, std::string_view query, const SuggestionInputs& inputs);

// The tab's host, or the frontmost application's name.
std::string suggestion_source_label(const SuggestionInputs& inputs);

// The list as the dialog shows it: at most 50 rows, how many of them are
// suggestions, and whether the suggestion header leads.
struct QaList {
  std::vector<VaultItemPtr> rows;
  std::size_t suggestion_count = 0;
  bool header = false;
};
QaList cut_rows(const Suggested& suggested, const SuggestionInputs& inputs);

// --- sites --------------------------------------------------------------------

// The site of a host name: its registrable domain ("b.co.uk" for
// "a.b.co.uk", "a.github.io" for itself), else the host itself.
std::string site_of(std::string_view host);
// Lenient: an address without a scheme is taken as https; empty when none.
std::string host_of_address(std::string_view address);
bool same_site(const VaultItem& item, std::string_view host);

// --- the vault filter -----------------------------------------------------------

struct VaultFilterChoice {
  std::optional<std::string> vault_id;
  std::string label;
  friend bool operator==(const VaultFilterChoice&, const VaultFilterChoice&) = default;
};

// Ctrl+1 … Ctrl+9 (position 0 … 8): 0 clears the filter, k picks the k-th
// vault; none when there are fewer vaults (nothing changes).
std::optional<VaultFilterChoice> switch_vault_filter(int position,
                                                     const std::vector<app_core::services::VaultListEntry>& vaults,
                                                     const app_core::l10n::AppLocalizations& texts);

}  // namespace vault_ui::vault::quick_access
