/*
 * Turns a photographed label into the prefill for a new item. The steps are chained tasks:
 * permission, scan, then recognition, which tries a typed item first, then accounts, then a custom
 * item. Most ways of ending without a prefill give an empty result rather than a failure, and
 * toasts tell the user what happened. Whether the starting screen is still shown is checked again
 * after each wait, since it may close meanwhile.
 */
#include "vault_ui/vault/photo_scan.hpp"

#include <utility>

#include "app_core/services/auto_lock_service.hpp"
#include "app_core/services/smart_paste.hpp"
#include "app_core/services/smart_paste_typed.hpp"
#include "app_core/text/ui_space.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::vault {

namespace {

namespace svc = app_core::services;
using app_core::models::ItemKind;
using LabelResult = std::optional<home::LabelScanResult>;

svc::Task<LabelResult> nothing() { return svc::Task<LabelResult>::ready(std::nullopt); }

// A context without a shown callback counts as still shown.
bool still_shown(const LabelScanContext& context) { return !context.shown || context.shown(); }

void say(const LabelScanContext& context, std::string_view text) {
  if (context.toast && still_shown(context)) context.toast(std::string(text));
}

// What the recognised text opens; the review takes several accounts.
svc::Task<LabelResult> recognise(const LabelScanContext& context, const std::string& text,
                                 const home::NewItemHost::OnGroups& review) {
  const auto& table = *context.table;
  if (app_core::text::trim_ui_space(text).empty()) {
    say(context, table.photo_scan_no_text());
    return nothing();
  }
  const bool chinese = table.language() != app_core::l10n::Language::En;
  if (auto typed = svc::detect_typed_item(text, chinese)) {
    say(context, table.photo_scan_filled());
    // Read before the move below empties the item; the account's kind further down follows the
    // same order.
    const ItemKind kind = typed->kind;
    return svc::Task<LabelResult>::ready(home::LabelScanResult{kind, std::move(*typed)});
  }
  auto groups = svc::parse_smart_paste_groups(text);
  if (groups.empty()) {
    // The last resort: text that holds no account may still fill a custom item.
    auto custom = svc::build_custom_item_prefill(text);
    if (custom.is_empty()) {
      say(context, table.photo_scan_nothing());
      return nothing();
    }
    say(context, table.smart_paste_custom_filled());
    return svc::Task<LabelResult>::ready(home::LabelScanResult{ItemKind::CustomItem, std::move(custom)});
  }
  if (groups.size() >= 2) {
    if (!review) return nothing();
    // The review takes over the accounts, so no prefill is returned; the task ends once the review
    // does, whatever its result.
    return review(std::move(groups)).then(nullptr, [](svc::Task<void>::Result) -> LabelResult { return std::nullopt; });
  }
  say(context, table.photo_scan_filled());
  auto& account = groups.front();
  // A non-empty ssid makes the account a Wifi item; an absent or empty one makes it a Login.
  const ItemKind kind = account.ssid && !account.ssid->empty() ? ItemKind::Wifi : ItemKind::Login;
  return svc::Task<LabelResult>::ready(home::LabelScanResult{kind, std::move(account)});
}

}  // namespace

const app_core::state::StateProvider<std::optional<LabelPhotoScanner>> label_photo_scanner_provider(
    "labelPhotoScannerProvider", [](app_core::state::Watch&) { return std::optional<LabelPhotoScanner>(); });

svc::Task<LabelResult> scan_label_for_new_item(const LabelScanContext& context, home::NewItemHost::OnGroups review) {
  if (context.scope == nullptr || context.table == nullptr) return nothing();
  const auto scanner = context.scope->read(label_photo_scanner_provider);
  // Two levels can be empty: the provider's optional and the function inside it. Calling an empty
  // std::function would throw.
  if (!scanner || !*scanner) return nothing();
  auto permitted = context.ensure_permission ? context.ensure_permission() : svc::Task<bool>::ready(true);
  // The context is copied into the callbacks, but scope, table and auto_lock remain borrowed
  // pointers and must outlive the whole scan.
  return permitted.then(
      nullptr,
      [context, scanner = *scanner,
       review = std::move(review)](svc::Task<bool>::Result allowed) -> svc::Task<LabelResult> {
        if (!allowed || !*allowed || !still_shown(context)) return nothing();
        say(context, context.table->photo_scan_reading());
        auto scan = scanner();
        // The wrapped task replaces the plain one, so the continuation below waits on the held
        // scan.
        if (context.auto_lock != nullptr) scan = context.auto_lock->hold_while(std::move(scan));
        return scan.then(
            nullptr, [context, review](svc::Task<std::optional<std::string>>::Result text) -> svc::Task<LabelResult> {
              if (!still_shown(context)) return nothing();
              // Only a failed task lands here. A successful one without text becomes an empty
              // string and takes the no-text path in recognise.
              if (!text) {
                say(context, context.table->photo_scan_failed());
                return nothing();
              }
              return recognise(context, text->value_or(""), review);
            });
      });
}

}  // namespace vault_ui::vault
