/*
 * Turns what the host says about the desktop into the panel's state cells, and turns those cells
 * into the rows its list shows. A "shown" call goes through read_shown and apply_shown into the
 * cells, while QaOpenFlow separately runs the steps that open the dialog. The list is built in a
 * fixed order: filtered_items picks and sorts, apply_suggestions moves matching items to the top
 * and counts them, and cut_rows trims the result and clamps that count. Suggestions come from the
 * site when a browser or a fill is involved, otherwise from the application's known domains or
 * name.
 */
#include "vault_ui/vault/quick_access_model.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QUrl>
#include <QVariantMap>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/autofill_bridge_service.hpp"
#include "app_core/services/remote_approval.hpp"
#include "app_core/services/vault_providers.hpp"
#include "base/registrable_domain.hpp"
#include "vault_ui/l10n/labels.hpp"

namespace vault_ui::vault::quick_access {

namespace models = app_core::models;
namespace services = app_core::services;

namespace {

// A value of another type counts as absent instead of being converted, so a number under the key
// does not turn into text.
std::optional<QString> text_at(const QVariantMap& map, const QString& key) {
  const auto found = map.find(key);
  if (found == map.end() || found->typeId() != QMetaType::QString) return std::nullopt;
  return found->toString();
}

std::optional<std::string> non_empty_text(const QVariantMap& map, const QString& key) {
  auto text = text_at(map, key);
  if (!text || text->isEmpty()) return std::nullopt;
  return text->toStdString();
}

bool contains_any(std::string_view hay, const std::vector<std::string>& needles) {
  return std::ranges::any_of(needles, [hay](const std::string& needle) { return hay.find(needle) != hay.npos; });
}

// Addresses and host are joined with spaces so that a needle without spaces cannot match across
// the end of one and the start of the next. An item with neither gives a single space.
std::string joined_sites(const VaultItem& item) {
  std::string hay;
  for (const auto& url : item.urls) {
    if (!hay.empty()) hay += ' ';
    hay += url;
  }
  return hay + ' ' + item.host.value_or("");
}

// Matches first in their order, then the rest in theirs; no suggestion when none matches.
template <class Match>
Suggested matches_first(const ItemList& items, Match&& match) {
  // Splitting into two lists keeps the incoming order within each half: A, B, C, D with B and D
  // matching becomes B, D, A, C with a count of 2. The count is taken before the rest is appended,
  // since afterwards the size covers everything.
  std::vector<VaultItemPtr> first;
  std::vector<VaultItemPtr> rest;
  for (const auto& item : *items) (match(*item) ? first : rest).push_back(item);
  if (first.empty()) return {items, 0};
  const auto count = first.size();
  first.insert(first.end(), rest.begin(), rest.end());
  return {models::make_item_list(std::move(first)), count};
}

// Known domains decide alone when there are any: if none of them is found in an item, the name's
// words are not tried. The item text is lowered but the domains are not, so they match only when
// they are lower case already.
Suggested for_application(const ItemList& items, const ForegroundApp& app) {
  const auto domains = app.known_domains();
  if (!domains.empty()) {
    std::vector<std::string> wanted(domains.begin(), domains.end());
    return matches_first(
        items, [&](const VaultItem& item) { return contains_any(models::lower_text(joined_sites(item)), wanted); });
  }
  std::vector<std::string> words;
  const auto name = models::lower_text(app.name);
  std::size_t at = 0;
  while (at < name.size()) {
    const auto start = name.find_first_not_of(" \t\r\n\f\v", at);
    if (start == name.npos) break;
    const auto end = std::min(name.find_first_of(" \t\r\n\f\v", start), name.size());
    // Words of one or two bytes are dropped because, as substrings, they would match almost
    // anything: "VS Code" leaves only "code". A name made of short words alone gives no
    // suggestion.
    if (end - start > 2) words.push_back(name.substr(start, end - start));
    at = end;
  }
  if (words.empty()) return {items, 0};
  return matches_first(items, [&](const VaultItem& item) {
    return contains_any(models::lower_text(item.title + ' ' + joined_sites(item)), words);
  });
}

Suggested for_site(const ItemList& items, const SuggestionInputs& inputs) {
  if (!inputs.browser_origin || inputs.browser_origin->empty()) return {items, 0};
  // While a fill waits for its ids nothing is suggested, so the looser site comparison below does
  // not stand in for an answer still on its way. Outside a fill, that comparison serves until the
  // ids arrive.
  if (inputs.fill_mode && inputs.site_ids.loading) return {items, 0};
  const auto& origin = *inputs.browser_origin;
  const auto& ids = inputs.site_ids.ids;
  return matches_first(items, [&](const VaultItem& item) {
    // Without ids, every kind of item is compared by site. With ids, a login counts only if it is
    // listed, even when its site is the same; other kinds still go by site, but not during a fill.
    if (!ids) return same_site(item, origin);
    if (item.kind == models::ItemKind::Login) return ids->contains(item.id);
    return !inputs.fill_mode && same_site(item, origin);
  });
}

// No frontmost application counts as the browser side, so wherever this returns false `frontmost`
// is set and may be dereferenced.
bool browser_side(const SuggestionInputs& inputs) {
  return inputs.fill_mode || inputs.frontmost == nullptr || inputs.frontmost->browser().has_value();
}

}  // namespace

const app_core::state::AsyncProvider<std::optional<std::set<std::string>>, services::ServiceError>
    qa_site_match_ids_provider("qaSiteMatchIdsProvider",
                               [](app_core::state::Watch& watch) -> Task<std::optional<std::set<std::string>>> {
                                 using Ids = std::optional<std::set<std::string>>;
                                 // The fill origin wins, and the browser's is watched only when
                                 // there is none. The cells read here are defined further down and
                                 // so constructed later; this function must not run during static
                                 // initialization.
                                 auto origin = watch(qa_fill_origin_provider);
                                 if (!origin || origin->empty()) origin = watch(qa_browser_origin_provider);
                                 const bool unlocked = watch(services::is_unlocked_provider);
                                 // The value is dropped on purpose: watching the items makes the
                                 // ids be worked out again when the vault's contents change.
                                 watch(services::vault_items_provider);
                                 if (!origin || origin->empty() || !unlocked) return Task<Ids>::ready(Ids());
                                 auto bridge = watch.read(services::autofill_bridge_service_provider);
                                 if (!bridge) return Task<Ids>::ready(Ids());
                                 return (*bridge)->site_match_ids(*origin);
                               });

ShownHints read_shown(const QVariant& arguments) {
  ShownHints hints;
  hints.frontmost = ForegroundApp::from_channel(arguments);
  if (arguments.typeId() != QMetaType::QVariantMap) return hints;
  const auto map = arguments.toMap();
  if (auto origin = text_at(map, QStringLiteral("fillOrigin"));
      origin && origin->startsWith(QStringLiteral("https://")))
    hints.fill_origin = origin->toStdString();
  const auto search = map.find(QStringLiteral("fillSearch"));
  hints.fill_search = search != map.end() && search->typeId() == QMetaType::Bool && search->toBool();
  if (auto request = non_empty_text(map, QStringLiteral("wakeRequest")))
    hints.wake_request = QaWakeRequest{non_empty_text(map, QStringLiteral("wakeClient")).value_or("AI"), *request};
  hints.wake_remote = non_empty_text(map, QStringLiteral("wakeRemote"));
  return hints;
}

// Every cell is written even when its hint is empty, so nothing from an earlier showing lingers.
// The browser origin is not among them and keeps its value.
void apply_shown(app_core::state::Scope& scope, const ShownHints& hints) {
  scope.set(qa_frontmost_app_provider, hints.frontmost);
  scope.set(qa_fill_origin_provider, hints.fill_origin);
  scope.set(qa_fill_search_provider, hints.fill_search);
  scope.set(qa_wake_request_provider, hints.wake_request);
  scope.set(services::remote_approval_status_provider, std::optional<services::RemoteApprovalStatus>());
}

void apply_hidden(app_core::state::Scope& scope) {
  scope.set(qa_wake_request_provider, std::optional<QaWakeRequest>());
}

// A notification with the same value on both sides sends nothing. `send` is called unchecked and
// must not be empty.
app_core::state::Subscription bind_lock_changed(app_core::state::Scope& scope, std::function<void()> send) {
  return scope.listen(services::is_unlocked_provider, [send = std::move(send)](bool previous, bool next) {
    if (previous != next) send();
  });
}

QaOpenFlow::QaOpenFlow(QObject* host, OpenSteps steps) : host_(host), steps_(std::move(steps)) {}

void QaOpenFlow::open() {
  if (*open_ || host_.isNull()) return;
  *open_ = true;
  // The callbacks hold their own copies of the flag, the steps and the guarded host pointer, never
  // `this`, so they still work if the flow is destroyed while a step is pending. From here on each
  // path must end in clear(), or no dialog could open again.
  auto open = open_;
  auto steps = steps_;
  QPointer<QObject> host = host_;
  auto clear = [open] { *open = false; };
  steps.is_unlocked().then(nullptr, [open, steps, host, clear](services::Task<bool>::Result unlocked) {
    // A failed lock check ends the opening without a dialog and without a "close".
    if (!unlocked || host.isNull()) return clear();
    steps.set_unlocked(*unlocked);
    // The lock state is set before the reload starts. A locked vault skips the reload and still
    // gets its dialog.
    auto reload = *unlocked && steps.reload_items ? steps.reload_items() : services::done_task();
    reload.then(nullptr, [steps, host, clear](services::Task<void>::Result) {
      // A failed reload is the service's to report; the dialog opens with the list it has.
      if (host.isNull()) return clear();
      steps.show_dialog().then(nullptr, [steps, clear](services::Task<void>::Result ended) {
        // The flag is cleared before "close" goes out, so a new opening that follows from it is
        // not refused. A dialog that ended in failure frees the flag but sends no "close".
        clear();
        if (ended) steps.send_close();
      });
    });
  });
}

// --- the list -------------------------------------------------------------------

double relevance_of(const services::UsageScores& scores, std::string_view id, std::int64_t now_ms) {
  const auto* entry = scores.find(id);
  return entry == nullptr ? 0.0 : services::usage_score_at(*entry, now_ms);
}

ItemList filtered_items(services::VaultService& service, std::string_view query,
                        const std::optional<std::string>& vault_id, const services::UsageScores& scores,
                        std::int64_t now_ms) {
  services::VaultFilter filter;
  filter.query = std::string(query);
  const auto listed = service.list(filter);
  struct Ranked {
    double relevance;
    models::TimeMs touched;
    VaultItemPtr item;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(listed->size());
  for (const auto& item : *listed) {
    if (vault_id && item->vault_id != vault_id) continue;
    ranked.push_back({relevance_of(scores, item->id, now_ms), item->last_used_at.value_or(item->updated_at), item});
  }
  // Relevance was computed once per item for a single `now_ms`, so the comparison stays consistent
  // during the sort. Relevances 2.0, 0.5 and 0.5 with the last two touched at 100 and 300 give the
  // 2.0 item, then 300, then 100; full ties keep the service's order.
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.relevance != b.relevance) return a.relevance > b.relevance;
    return a.touched > b.touched;
  });
  std::vector<VaultItemPtr> ordered;
  ordered.reserve(ranked.size());
  for (auto& entry : ranked) ordered.push_back(std::move(entry.item));
  return service.rank_by_search_match(models::make_item_list(std::move(ordered)), query);
}

// A typed query turns suggestions off, leaving the search ranking untouched.
Suggested apply_suggestions(const ItemList& items, std::string_view query, const SuggestionInputs& inputs) {
  if (!query.empty()) return {items, 0};
  if (inputs.frontmost == nullptr && !inputs.fill_mode) return {items, 0};
  if (!browser_side(inputs)) return for_application(items, *inputs.frontmost);
  return for_site(items, inputs);
}

// A browser whose tab has no known origin is labelled with the application's name; with no
// application either, the label is empty.
std::string suggestion_source_label(const SuggestionInputs& inputs) {
  if (browser_side(inputs) && inputs.browser_origin && !inputs.browser_origin->empty()) return *inputs.browser_origin;
  return inputs.frontmost != nullptr ? inputs.frontmost->name : std::string();
}

QaList cut_rows(const Suggested& suggested, const SuggestionInputs& inputs) {
  QaList list;
  const auto& items = *suggested.items;
  const auto shown = std::min(items.size(), max_rows);
  list.rows.assign(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(shown));
  // The count may not exceed the rows kept: 60 items with 55 suggestions become 50 rows, all of
  // them suggestions.
  list.suggestion_count = std::min(suggested.count, shown);
  list.header = list.suggestion_count > 0 && (inputs.frontmost != nullptr || inputs.fill_mode);
  return list;
}

// --- sites ----------------------------------------------------------------------

std::string site_of(std::string_view host) {
  const auto lower = models::lower_text(host);
  std::string name;
  std::string_view rest(lower);
  while (!rest.empty()) {
    const auto dot = std::min(rest.find('.'), rest.size());
    if (dot > 0) name.append(name.empty() ? "" : ".").append(rest.substr(0, dot));
    // The last label has no dot after it, so the step is capped at what remains; removing more
    // than the view holds is undefined.
    rest.remove_prefix(std::min(dot + 1, rest.size()));
  }
  // By the public suffix list with its private rules, so "a.github.io" and
  // "b.github.io" stay apart; a host without a registrable domain (a bare
  // suffix, one label) is only its own site.
  return base::registrable_domain(name).value_or(name);
}

std::string host_of_address(std::string_view address) {
  auto text = QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())).trimmed();
  // Without a scheme QUrl would take "example.com" for a path and report no host.
  if (!text.contains(QStringLiteral("://"))) text.prepend(QStringLiteral("https://"));
  const QUrl url(text, QUrl::TolerantMode);
  return url.isValid() ? url.host().toLower().toStdString() : std::string();
}

// Empty hosts are left out, so an item with no usable address matches nothing. The stored host is
// compared as it is, without being parsed as an address.
bool same_site(const VaultItem& item, std::string_view host) {
  const auto wanted = site_of(host);
  std::vector<std::string> hosts;
  for (const auto& address : item.site_urls()) hosts.push_back(host_of_address(address));
  hosts.push_back(item.host.value_or(""));
  return std::ranges::any_of(hosts, [&](const std::string& h) { return !h.empty() && site_of(h) == wanted; });
}

// --- the vault filter -------------------------------------------------------------

std::optional<VaultFilterChoice> switch_vault_filter(int position, const std::vector<services::VaultListEntry>& vaults,
                                                     const app_core::l10n::AppLocalizations& texts) {
  // The cast below relies on this check. Position 1 picks index 0; position 3 with two vaults
  // gives none, which differs from the empty choice returned here to clear the filter.
  if (position <= 0) return VaultFilterChoice{};
  if (vaults.size() < static_cast<std::size_t>(position)) return std::nullopt;
  const auto& vault = vaults[static_cast<std::size_t>(position - 1)];
  return VaultFilterChoice{vault.id, l10n::vault_name_label(texts, vault.name)};
}

}  // namespace vault_ui::vault::quick_access

namespace vault_ui::vault::quick_access {

const app_core::state::StateProvider<std::optional<ForegroundApp>> qa_frontmost_app_provider(
    "qaFrontmostAppProvider", [](app_core::state::Watch&) { return std::optional<ForegroundApp>(); });

const app_core::state::StateProvider<std::optional<std::string>> qa_fill_origin_provider(
    "qaFillOriginProvider", [](app_core::state::Watch&) { return std::optional<std::string>(); });

const app_core::state::StateProvider<bool> qa_fill_search_provider("qaFillSearchProvider",
                                                                   [](app_core::state::Watch&) { return false; });

const app_core::state::StateProvider<std::optional<std::string>> qa_browser_origin_provider(
    "qaBrowserOriginProvider", [](app_core::state::Watch&) { return std::optional<std::string>(); });

const app_core::state::StateProvider<std::optional<QaWakeRequest>> qa_wake_request_provider(
    "qaWakeRequestProvider", [](app_core::state::Watch&) { return std::optional<QaWakeRequest>(); });

// Starts as an empty function, and calling one throws, so users must test it until the engine has
// set it. The cell below starts the same way.
const app_core::state::StateProvider<SetPinned> qa_set_pinned_provider("qaSetPinnedProvider",
                                                                       [](app_core::state::Watch&) {
                                                                         return SetPinned();
                                                                       });

const app_core::state::StateProvider<OpenMainApp> qa_open_main_app_provider("qaOpenMainAppProvider",
                                                                            [](app_core::state::Watch&) {
                                                                              return OpenMainApp();
                                                                            });

}  // namespace vault_ui::vault::quick_access
