// Which browser tab may receive which item from the quick-access panel:
// the fill target, the decision between filling, refusing with a copy and
// copying for want of a tab, and when the panel fills on its own.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/models/foreground_app.hpp"
#include "app_core/models/vault_item.hpp"
#include "app_core/services/platform_stubs.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/scope.hpp"

namespace vault_ui::vault::quick_access {

// The origin a fill goes to: the host's fill origin, else (for the current
// tab) "https://" and the browser tab's host; none without either.
std::optional<std::string> fill_target(const std::optional<std::string>& fill_origin,
                                       const std::optional<std::string>& browser_host, bool current_tab);

// The core's URL matching decides whenever it answered (`ids`); without an
// answer, the same-site rule for the tab's host.
bool can_fill_here(const std::optional<std::set<std::string>>& ids, const app_core::models::VaultItem& item,
                   std::string_view host);

// The core's site-match ids once they have loaded; none when its match
// failed. Waits while they load.
app_core::services::Task<std::optional<std::set<std::string>>> settled_site_ids(app_core::state::Scope& scope);

enum class FillStep {
  Enqueue,      // ask the core to queue the fill
  RefusedCopy,  // other site: explain, then copy the password
  NoTabCopy,    // no browser page in front: explain, then copy
  Copy,         // no target: copy the password
};

struct FillInputs {
  std::optional<std::string> target{};
  std::optional<std::string> browser_host{};
  bool current_tab = false;
  bool may_fill = false;  // can_fill_here for the host
};
FillStep fill_step(const FillInputs& inputs);

// The automatic fill on opening the panel, at most once per dialog. A link
// any program may open carries the fill origin, so it fills only when the
// browser extension confirms that same origin as its active tab.
struct AutoFillInputs {
  bool done = false;
  std::size_t suggestion_count = 0;
  std::string_view query{};
  std::optional<std::string> fill_origin{};
  bool fill_search = false;
  bool unlocked = false;
  std::optional<std::string> extension_active_origin{};  // from the extension, none when unknown
};
// Everything but the extension's answer: whether to ask it at all.
bool auto_fill_candidate(const AutoFillInputs& inputs);
bool should_auto_fill(const AutoFillInputs& inputs);

// The texts of the two copying fallbacks.
std::string refused_fill_text(bool chinese);
std::string no_tab_text(bool chinese);

// "chrome", "safari", "firefox", "edge" or "brave": the name the extension knows.
std::string_view browser_key(app_core::models::BrowserIdentity browser);

// The browsers the extension banner names: those installed that still lack
// the extension, only the frontmost one's entry when a known browser is in
// front. Display names ("Chrome"); empty: no banner.
std::vector<std::string> extension_banner_browsers(const std::vector<app_core::services::BrowserStatus>& statuses,
                                                   std::optional<app_core::models::BrowserIdentity> frontmost);
std::string extension_banner_text(const std::vector<std::string>& browsers, bool chinese);
std::string install_guide_title(const std::vector<std::string>& browsers, bool chinese);
// The steps, an empty line and the review note.
std::string install_guide_message(bool chinese);

}  // namespace vault_ui::vault::quick_access
