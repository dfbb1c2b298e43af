/*
 * Runs the two item menu flows as chains of tasks on the UI. Each flow builds its entries, hands
 * them to the injected menu and gets back an index, which it maps onto a list kept in the same
 * order as the entries. The move flow first waits for the vault list and, if the item names no
 * vault, for the current vault's id. Callbacks hold copies of the view and the item, and check
 * that the view is still mounted before they show a toast or open a further menu. A failed wait or
 * a dismissed menu ends a flow silently.
 */
#include "vault_ui/vault/logic/item_menus.hpp"

#include <memory>

#include "app_core/services/vault_providers.hpp"
#include "app_core/state/collaborator.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/shell/settled_value.hpp"
#include "vault_ui/utils/friendly_error.hpp"
#include "vault_ui/vault/logic/item_detail_logic.hpp"

namespace vault_ui::vault::logic {

namespace models = app_core::models;
namespace svc = app_core::services;
using design_system::ZelviIcons;

namespace {

QString menu_text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// An already finished task, for the branches that stop early but must still return one.
svc::Task<void> menu_flow_done() { return svc::done_task(); }

using MenuPick = svc::Task<std::optional<int>>;

// The menu's answer as a task of the item flows (a dismissal is no choice).
MenuPick menu_pick_of(mobile::MenuChoice choice) {
  // The callback holds a copy of the promise, while the future is taken from this one, so both
  // must stand for the same pending answer.
  app_core::async::Promise<std::optional<int>, svc::ServiceError> answer;
  choice.then(nullptr, [answer](mobile::MenuChoice::Result result) mutable {
    // A failed menu becomes an empty choice too, so the flows have one case for "nothing picked".
    answer.complete(result ? *result : std::optional<int>());
  });
  return answer.future();
}

// Must keep the order of the entries in ai_access_entries, because the picked index is looked up
// here: index 1 is the second entry, Use.
constexpr std::array<models::AiAccess, 3> ai_menu_levels{models::AiAccess::None, models::AiAccess::Use,
                                                         models::AiAccess::Read};

}  // namespace

mobile::MenuChoice AdaptiveChoiceMenu::choose(QWidget& context, std::vector<mobile::AdaptiveMenuEntry> entries,
                                              const mobile::AdaptiveMenuOptions& options, bool selection_given) {
  return mobile::show_adaptive_menu_entries(context, std::move(entries), options, selection_given);
}

std::vector<mobile::AdaptiveMenuEntry> ai_access_entries(const app_core::l10n::AppLocalizations& table,
                                                         models::AiAccess current) {
  // The last value marks the entry of the current level, so at most one is marked.
  return {
      {menu_text(table.ai_access_none()), ZelviIcons::eye_off, false, current == models::AiAccess::None},
      {menu_text(table.ai_access_menu_use()), ZelviIcons::shield, false, current == models::AiAccess::Use},
      {menu_text(table.ai_access_menu_read()), ZelviIcons::eye, false, current == models::AiAccess::Read},
  };
}

std::string ai_access_toast(const app_core::l10n::AppLocalizations& table, models::AiAccess level, bool mobile_hint) {
  std::string text;
  switch (level) {
    case models::AiAccess::Read: text = table.ai_access_toast_read(); break;
    case models::AiAccess::Use: text = table.ai_access_toast_use(); break;
    case models::AiAccess::None: text = table.ai_access_toast_none(); break;
  }
  // The hint goes with Use and Read only; it is joined without a separator, so the table's text
  // has to bring its own.
  if (mobile_hint && level != models::AiAccess::None) text += table.ai_access_mobile_hint();
  return text;
}

// Uses `at` only until the menu is opened; the callback works on the copied view, since the
// caller's context may be gone when the answer arrives.
svc::Task<void> pick_ai_access(const ItemMenuContext& at, models::VaultItemPtr item, QWidget* anchor,
                               bool mobile_hint) {
  const models::AiAccess current = item->ai_access();
  mobile::AdaptiveMenuOptions options;
  options.anchor = anchor;
  options.min_width = item_menu_min_width;
  options.sheet_title = menu_text(at.view.table->ai_access_sheet_title());
  options.scope = at.view.scope;
  options.scale = at.scale;
  const utils::ActionView view = at.view;
  return menu_pick_of(at.menu.choose(at.context, ai_access_entries(*view.table, current), options, true))
      .then(nullptr, [view, item, current, mobile_hint](MenuPick::Result chosen) {
        // Covers a failed menu, a dismissal and an index outside the levels, so the lookup below
        // stays in range.
        if (!chosen || !*chosen || **chosen < 0 || **chosen >= static_cast<int>(ai_menu_levels.size())) return;
        const models::AiAccess level = ai_menu_levels[static_cast<std::size_t>(**chosen)];
        // Picking the marked entry again writes nothing and shows no toast.
        if (level == current || !view.mounted()) return;
        if (auto vault = view.scope->read(svc::vault_service_provider)) (*vault)->set_ai_access(item->id, level);
        view.toasts->show(ai_access_toast(*view.table, level, mobile_hint));
      });
}

// Compares ids, not names, so two vaults with equal names stay distinct. With vaults a, b, c and
// current b the result is a, c; an id that is not listed removes nothing.
std::vector<svc::VaultListEntry> move_targets(const std::vector<svc::VaultListEntry>& vaults,
                                              const std::string& current) {
  std::vector<svc::VaultListEntry> targets;
  for (const auto& vault : vaults)
    if (vault.id != current) targets.push_back(vault);
  return targets;
}

namespace {

// Opens the menu for a non-empty target list. Entry i is built from targets[i], and the callback
// keeps its own copy of that list, so a change to the vaults while the menu is open cannot shift
// the choice.
svc::Task<void> move_to_picked_vault(const ItemMenuContext& at, models::VaultItemPtr item,
                                     std::vector<svc::VaultListEntry> targets) {
  const utils::ActionView view = at.view;
  const auto& table = *view.table;
  std::vector<mobile::AdaptiveMenuEntry> entries;
  for (const auto& target : targets)
    entries.push_back({QString::fromStdString(l10n::vault_name_label(table, target.name)), ZelviIcons::shield});
  mobile::AdaptiveMenuOptions options;
  options.anchor = &at.context;
  options.min_width = item_menu_min_width;
  options.sheet_title = menu_text(table.move_to_vault_title());
  options.scope = view.scope;
  options.scale = at.scale;
  return menu_pick_of(at.menu.choose(at.context, std::move(entries), options, false))
      .then(nullptr, [view, item, targets](MenuPick::Result chosen) -> svc::Task<void> {
        if (!chosen || !*chosen || **chosen < 0 || **chosen >= static_cast<int>(targets.size()) || !view.mounted())
          return menu_flow_done();
        // Copied because the success toast still needs the name once the move has finished.
        const svc::VaultListEntry target = targets[static_cast<std::size_t>(**chosen)];
        return app_core::state::collaborator(*view.scope, svc::vault_service_provider)
            ->move_item(item->id, target.id)
            .then(nullptr, [view, target](svc::Task<void>::Result moved) {
              const auto& texts = *view.table;
              if (!moved) {
                // Nobody is left to read the error once the view has gone.
                if (!view.mounted()) return;
                view.toasts->show_error(utils::friendly_error(
                    utils::failure_of(moved.error()), {.context = texts.move_to_vault_action(), .table = &texts}));
                return;
              }
              // Done before the mounted check, so the moved item is deselected even when the view
              // was closed during the move.
              view.scope->set(svc::selected_item_id_provider, std::optional<std::string>());
              if (view.mounted())
                view.toasts->show(texts.move_to_vault_done(l10n::vault_name_label(texts, target.name)));
            });
      });
}

}  // namespace

// Finds the vault to leave out, then passes the remaining ones to move_to_picked_vault. The shared
// context still holds references to the menu and the widget, so it is used only after a mounted
// check.
svc::Task<void> move_item_to_vault(const ItemMenuContext& at, models::VaultItemPtr item) {
  using Vaults = std::vector<svc::VaultListEntry>;
  const utils::ActionView view = at.view;
  // The menu context outlives the call only through the view's guard.
  auto shared = std::make_shared<ItemMenuContext>(at);
  return shell::settled_value(*view.scope, svc::vault_list_provider)
      .then(nullptr, [shared, item](svc::Task<Vaults>::Result vaults) -> svc::Task<void> {
        if (!vaults || !shared->view.mounted()) return menu_flow_done();
        // Shared by both ways of learning the current vault; it takes the list by value because
        // the second way runs after another wait.
        auto with_current = [shared, item, vaults = *vaults](const std::string& current) {
          auto targets = move_targets(vaults, current);
          if (targets.empty()) return menu_flow_done();
          return move_to_picked_vault(*shared, item, std::move(targets));
        };
        // The item's own vault id comes first and needs no further wait; the current vault stands
        // in only when the item has none.
        if (item->vault_id) return with_current(*item->vault_id);
        return shell::settled_value(*shared->view.scope, svc::current_vault_id_provider)
            .then(nullptr, [shared, with_current](svc::Task<std::string>::Result current) -> svc::Task<void> {
              // This was a second wait, so the view has to be checked again.
              if (!current || !shared->view.mounted()) return menu_flow_done();
              return with_current(*current);
            });
      });
}

}  // namespace vault_ui::vault::logic
