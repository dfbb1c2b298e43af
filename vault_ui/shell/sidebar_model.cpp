/*
 * Turns the vault's counts, the current location and the chosen section into the sidebar's groups,
 * and a chosen section into a filter for the item list. read_sidebar_facts takes a snapshot from
 * the scope, and sidebar_groups works from that snapshot and the label table without touching the
 * scope. An entry carries either a selection or a route. choose_sidebar_selection stores a
 * selection back in the scope, where the next snapshot picks it up.
 */
#include "vault_ui/shell/sidebar_model.hpp"

#include <array>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/vault/item_kind_table.hpp"

namespace vault_ui::shell {

namespace core = app_core::services;
using app_core::models::ItemKind;
using design_system::ZelviIcons;

// Query and deep-match ids apply in every section; the section then adds at most one restriction.
// Both arguments are taken by value and moved into the filter.
core::VaultFilter SidebarSelection::to_filter(std::set<std::string> deep_match_ids, std::string query) const {
  // The security sections list everything here; the item list narrows them
  // with the service's predicates before this filter applies.
  core::VaultFilter filter;
  filter.query = std::move(query);
  filter.deep_match_ids = std::move(deep_match_ids);
  switch (section) {
    case SidebarSection::favorites: filter.favorites_only = true; break;
    case SidebarSection::passkey: filter.passkeys_only = true; break;
    case SidebarSection::archived: filter.archived = true; break;
    case SidebarSection::trash: filter.trash = true; break;
    // The only section that reads `kind`; the others leave the filter's kind alone.
    case SidebarSection::category: filter.kind = kind; break;
    // Sections without a case, such as all and recent, get a filter that holds just the query and
    // the ids.
    default: break;
  }
  return filter;
}

SidebarCounts sidebar_counts(const core::VaultService& vault) { return vault.counts(); }

namespace {

constexpr std::array<ItemKind, app_core::models::item_kind_count> category_order{
    ItemKind::Login,           ItemKind::SecureNote, ItemKind::CreditCard,    ItemKind::BankAccount,
    ItemKind::Identity,        ItemKind::Membership, ItemKind::RewardProgram, ItemKind::Project,
    ItemKind::Server,          ItemKind::SshKey,     ItemKind::Database,      ItemKind::Wifi,
    ItemKind::SoftwareLicense, ItemKind::Passport,   ItemKind::DriverLicense, ItemKind::EmailAccount,
    ItemKind::ApiToken,        ItemKind::Password,   ItemKind::CustomItem};
// The array's size alone does not reveal a forgotten kind, because a short initializer list is
// legal and pads the end with zero values. This check makes such a gap a build error.
static_assert(vault::lists_every_kind_once(category_order));

}  // namespace

const std::vector<ItemKind>& sidebar_category_order() {
  // Built on the first call and kept for the life of the program, so callers may hold on to the
  // returned reference.
  static const std::vector<ItemKind> order(category_order.begin(), category_order.end());
  return order;
}

ZelviIcons category_icon(ItemKind kind) noexcept { return vault::item_kind_icon(kind); }

namespace {

// The facts that differ between sections, in one row. `label` is only a view into the localization
// table; section_entry copies it into the entry.
struct SectionRow {
  SidebarSection section;
  const char* key;
  ZelviIcons icon;
  std::string_view label;
  int count;
  bool alert;
  bool always_shown;
};

SidebarEntry section_entry(const SidebarFacts& facts, const SectionRow& row) {
  // The selection stays stored while another page is open, so it may highlight a section only at
  // "/". Otherwise a section and a route entry could be lit together.
  const bool on_home = facts.location == "/";
  SidebarEntry entry;
  entry.key = row.key;
  entry.icon = row.icon;
  entry.label = std::string(row.label);
  entry.count = row.count;
  entry.selected = on_home && facts.selection.section == row.section;
  entry.alert = row.alert;
  // Choosing a section clears the kind left by an earlier category choice.
  entry.choose = SidebarSelection{row.section, std::nullopt};
  return entry;
}

SidebarEntry route_entry(const SidebarFacts& facts, const char* key, ZelviIcons icon, std::string_view label, int count,
                         const std::string& route) {
  SidebarEntry entry;
  entry.key = key;
  entry.icon = icon;
  entry.label = std::string(label);
  entry.count = count;
  // An exact match: a location below the route, such as one with a further path segment, does not
  // highlight the entry.
  entry.selected = facts.location == route;
  // `choose` stays empty here, which is what makes a tap open the route.
  entry.route = route;
  return entry;
}

// A conditional section stays while it is the one chosen on home, even at 0.
void add_if_shown(std::vector<SidebarEntry>& entries, const SidebarFacts& facts, const SectionRow& row) {
  // Built before the decision because its selected flag takes part in it. For example, an emptied
  // trash stays listed while it is open on home and disappears once another section is chosen.
  SidebarEntry entry = section_entry(facts, row);
  if (row.always_shown || row.count > 0 || entry.selected) entries.push_back(std::move(entry));
}

}  // namespace

std::vector<SidebarGroup> sidebar_groups(const SidebarFacts& facts, const app_core::l10n::AppLocalizations& table) {
  const SidebarCounts& c = facts.counts;
  std::vector<SidebarGroup> groups;

  SidebarGroup vault{std::string(table.sidebar_heading_vault()), {}};
  add_if_shown(vault.entries, facts,
               {SidebarSection::all, "all", ZelviIcons::all, table.sidebar_all_items(), c.total, false, true});
  add_if_shown(
      vault.entries, facts,
      {SidebarSection::favorites, "favorites", ZelviIcons::star, table.sidebar_favorites(), c.favorites, false, true});
  // Passes 0 because this section shows no number; always_shown keeps it listed all the same.
  add_if_shown(vault.entries, facts,
               {SidebarSection::recent, "recent", ZelviIcons::clock, table.sidebar_recently_used(), 0, false, true});
  groups.push_back(std::move(vault));

  SidebarGroup tools{std::string(table.sidebar_heading_tools()), {}};
  tools.entries.push_back(
      route_entry(facts, "generator", ZelviIcons::password, table.sidebar_generator(), 0, "/generator"));
  SidebarEntry ai =
      route_entry(facts, "ai_assistant", ZelviIcons::ai, table.sidebar_ai_assistant(), 0, "/settings/mcp");
  // The dot stays until the scope reports the entry as seen.
  ai.dot = !facts.ai_entry_seen;
  tools.entries.push_back(std::move(ai));
  groups.push_back(std::move(tools));

  SidebarGroup security{std::string(table.sidebar_heading_security()), {}};
  security.entries.push_back(route_entry(facts, "watchtower", ZelviIcons::shield_alert, table.sidebar_watchtower(),
                                         facts.due_reminders, "/watchtower"));
  // Order here is display order. Only two rows can raise an alert: pwned whenever it has items,
  // and expiring only when something has already expired, so 3 expiring with 0 expired show a
  // plain 3. Trash adds deleted vaults to deleted items: 2 items and 1 vault show 3, and a deleted
  // vault alone is enough to list it.
  const SectionRow conditional[] = {
      {SidebarSection::pwned, "pwned", ZelviIcons::breach, table.sidebar_breached(), c.pwned, c.pwned > 0, false},
      {SidebarSection::weak, "weak", ZelviIcons::weak_key, table.sidebar_weak(), c.weak, false, false},
      {SidebarSection::reused, "reused", ZelviIcons::duplicate, table.sidebar_reused(), c.reused, false, false},
      {SidebarSection::no_two_factor, "no_two_factor", ZelviIcons::twofa, table.sidebar_missing_2fa(), c.no_two_factor,
       false, false},
      {SidebarSection::expiring, "expiring", ZelviIcons::expire, table.sidebar_expiring(), c.expiring, c.expired > 0,
       false},
      {SidebarSection::passkey, "passkey", ZelviIcons::fingerprint, table.sidebar_passkeys(), c.passkeys, false, false},
      {SidebarSection::ai_readable, "ai_readable", ZelviIcons::eye, table.sidebar_ai_access(), c.ai_readable, false,
       false},
      {SidebarSection::archived, "archived", ZelviIcons::folder, table.sidebar_archived(), c.archived, false, false},
      {SidebarSection::trash, "trash", ZelviIcons::trash, table.sidebar_trash(), c.trash + facts.deleted_vaults, false,
       false},
  };
  for (const SectionRow& row : conditional) add_if_shown(security.entries, facts, row);
  groups.push_back(std::move(security));

  // Categories have no keep-while-selected rule: an emptied kind vanishes.
  SidebarGroup categories{std::string(table.sidebar_heading_categories()), {}};
  // Walks the fixed order and looks each kind up, so categories keep their places however the
  // counts change.
  for (ItemKind kind : sidebar_category_order()) {
    const auto found = c.kinds.find(kind);
    // A kind missing from the map counts as 0 and is skipped below.
    const int count = found == c.kinds.end() ? 0 : found->second;
    if (count <= 0) continue;
    SidebarEntry entry;
    // The prefix keeps category keys apart from the section and route keys.
    entry.key = "category:" + std::string(app_core::models::item_kind_core_text(kind));
    entry.icon = category_icon(kind);
    entry.label = std::string(l10n::item_kind_label(table, kind));
    entry.count = count;
    // All three conditions are needed: the kind alone could match while another page or section is
    // showing.
    entry.selected =
        facts.location == "/" && facts.selection.section == SidebarSection::category && facts.selection.kind == kind;
    entry.choose = SidebarSelection{SidebarSection::category, kind};
    categories.entries.push_back(std::move(entry));
  }
  // Added even when no category has items, so the result has four groups every time and the last
  // may be a bare heading.
  groups.push_back(std::move(categories));
  return groups;
}

// With no vault service, or one still loading, the counts keep their defaults while the other
// facts are filled in as usual.
SidebarFacts read_sidebar_facts(app_core::state::Scope& scope, const std::string& location) {
  SidebarFacts facts;
  scope.read(core::vault_items_provider);  // the counts follow the published list
  // While the vault's list is on its way (its first screen may be shown), nothing is counted yet.
  if (auto vault = scope.read(core::vault_service_provider); vault && !(*vault)->still_loading())
    facts.counts = sidebar_counts(**vault);
  const auto deleted = scope.read(core::deleted_vaults_provider);
  // Without data the number is 0, so the trash count then covers items alone.
  facts.deleted_vaults = deleted.data() ? static_cast<int>(deleted.data()->size()) : 0;
  facts.ai_entry_seen = scope.read(core::ai_entry_seen_provider);
  facts.due_reminders = static_cast<int>(scope.read(core::due_reminders_provider)->size());
  facts.location = location;
  facts.selection = scope.read(sidebar_selection_provider);
  return facts;
}

void choose_sidebar_selection(app_core::state::Scope& scope, const SidebarSelection& selection) {
  // There may be no navigator in the scope; the selection is stored either way.
  if (auto navigator = scope.read(router::navigator_provider)) (*navigator)->go("/");
  scope.set(sidebar_selection_provider, selection);
}

}  // namespace vault_ui::shell
