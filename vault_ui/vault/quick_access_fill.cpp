#include "vault_ui/vault/quick_access_fill.hpp"

#include <utility>

#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/vault/quick_access_model.hpp"

namespace vault_ui::vault::quick_access {

namespace {

bool known(const std::optional<std::string>& text) { return text && !text->empty(); }

// Origins compare without letter case of the scheme and host, and without a final "/".
std::string origin_key(std::string_view origin) {
  std::string key = app_core::models::lower_text(origin);
  while (!key.empty() && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

std::optional<std::string> fill_target(const std::optional<std::string>& fill_origin,
                                       const std::optional<std::string>& browser_host, bool current_tab) {
  if (known(fill_origin)) return fill_origin;
  if (current_tab && known(browser_host)) return "https://" + *browser_host;
  return std::nullopt;
}

bool can_fill_here(const std::optional<std::set<std::string>>& ids, const app_core::models::VaultItem& item,
                   std::string_view host) {
  if (ids) return ids->contains(item.id);
  return same_site(item, host);
}

app_core::services::Task<std::optional<std::set<std::string>>> settled_site_ids(app_core::state::Scope& scope) {
  using Ids = std::optional<std::set<std::string>>;
  using Value = app_core::state::AsyncValue<Ids, app_core::services::ServiceError>;
  const auto settled = [](const Value& value) { return value.data() ? *value.data() : Ids(); };
  const auto now = scope.read(qa_site_match_ids_provider);
  if (!now.is_loading()) return app_core::services::Task<Ids>::ready(settled(now));
  struct Waiting {
    app_core::async::Promise<Ids, app_core::services::ServiceError> promise;
    app_core::state::Subscription subscription;
  };
  auto waiting = std::make_shared<Waiting>();
  waiting->subscription = scope.listen(
      qa_site_match_ids_provider, [weak = std::weak_ptr<Waiting>(waiting), settled](const Value&, const Value& next) {
        auto held = weak.lock();
        if (!held || next.is_loading()) return;
        held->promise.complete(settled(next));
      });
  // The listener holds the wait only weakly; the future's continuation keeps it.
  return waiting->promise.future().then(nullptr, [waiting](auto result) {
    waiting->subscription.cancel();
    return result;
  });
}

FillStep fill_step(const FillInputs& inputs) {
  if (inputs.target) return known(inputs.browser_host) && inputs.may_fill ? FillStep::Enqueue : FillStep::RefusedCopy;
  return inputs.current_tab ? FillStep::NoTabCopy : FillStep::Copy;
}

bool auto_fill_candidate(const AutoFillInputs& inputs) {
  return !inputs.done && inputs.suggestion_count == 1 && inputs.query.empty() && !inputs.fill_search &&
         inputs.unlocked && known(inputs.fill_origin);
}

bool should_auto_fill(const AutoFillInputs& inputs) {
  if (!auto_fill_candidate(inputs) || !known(inputs.extension_active_origin)) return false;
  return origin_key(*inputs.fill_origin) == origin_key(*inputs.extension_active_origin);
}

std::string refused_fill_text(bool chinese) {
  return std::string(app_core::l10n::AppLocalizations::of_chinese(chinese).quick_access_fill_refused());
}

std::string no_tab_text(bool chinese) {
  return std::string(app_core::l10n::AppLocalizations::of_chinese(chinese).quick_access_fill_no_tab());
}

std::string_view browser_key(app_core::models::BrowserIdentity browser) {
  using B = app_core::models::BrowserIdentity;
  switch (browser) {
    case B::Chrome: return "chrome";
    case B::Safari: return "safari";
    case B::Firefox: return "firefox";
    case B::Edge: return "edge";
    case B::Brave: return "brave";
  }
  return {};
}

namespace {

std::string browser_display_name(std::string_view key) {
  const std::string lower = app_core::models::lower_text(key);
  for (const auto& [known, name] : {std::pair<std::string_view, std::string_view>{"chrome", "Chrome"},
                                    {"safari", "Safari"},
                                    {"firefox", "Firefox"},
                                    {"edge", "Edge"},
                                    {"brave", "Brave"}})
    if (lower == known) return std::string(name);
  return std::string(key);
}

std::string joined_browser_names(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : " / ") + name;
  return out;
}

}  // namespace

std::vector<std::string> extension_banner_browsers(const std::vector<app_core::services::BrowserStatus>& statuses,
                                                   std::optional<app_core::models::BrowserIdentity> frontmost) {
  std::vector<std::string> names;
  for (const auto& status : statuses) {
    // The banner asks to install the extension: where it is, nothing to ask.
    if (!status.installed || status.extension_installed) continue;
    if (frontmost && app_core::models::lower_text(status.browser) != browser_key(*frontmost)) continue;
    names.push_back(browser_display_name(status.browser));
  }
  return names;
}

std::string extension_banner_text(const std::vector<std::string>& browsers, bool chinese) {
  return app_core::l10n::AppLocalizations::of_chinese(chinese).quick_access_fill_extension_banner(
      joined_browser_names(browsers));
}

std::string install_guide_title(const std::vector<std::string>& browsers, bool chinese) {
  return app_core::l10n::AppLocalizations::of_chinese(chinese).quick_access_fill_install_title(
      joined_browser_names(browsers));
}

std::string install_guide_message(bool chinese) {
  return std::string(app_core::l10n::AppLocalizations::of_chinese(chinese).quick_access_fill_install_guide());
}

}  // namespace vault_ui::vault::quick_access
