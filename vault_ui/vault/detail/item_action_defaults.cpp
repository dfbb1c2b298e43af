// The item actions' own dialogs: the design system's confirmation, the
// presence check of biometric unlock, the history and the share dialog.
#include <QPointer>

#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/vault/detail/item_action_runner.hpp"
#include "vault_ui/vault/detail/item_history_dialog.hpp"
#include "vault_ui/vault/share/share_dialogs.hpp"

namespace vault_ui::vault::detail {

ItemActionHost default_item_action_host(QWidget& context, const utils::ActionView& view, logic::ChoiceMenu& menu,
                                        const design_system::Scale& scale) {
  ItemActionHost host;
  host.view = view;
  // The host keeps a plain pointer, so the menu has to outlive it and its copies.
  host.menu = &menu;
  host.scale = scale;
  // The callbacks can run after the widget is gone; the QPointer is null by then, and those that
  // need a window test it first.
  QPointer<QWidget> anchor(&context);
  host.confirm = [anchor, scale](design_system::ConfirmOptions options) {
    // A default answer is returned in place of a dialog, so a flow waiting on the future still
    // goes on.
    if (anchor.isNull()) return design_system::ConfirmFuture::ready(design_system::ConfirmAnswer());
    return design_system::ConfirmDialog::show(*anchor, std::move(options), scale);
  };
  // The pointer is copied out because view is a reference that may end before verify runs; the
  // scope itself must still be alive then.
  auto* scope = view.scope;
  host.verify = [scope](const std::string& reason) { return auth::require_biometric_confirm(*scope, reason); };
  host.open_history = [anchor, view, scale](app_core::models::VaultItemPtr item) {
    if (!anchor.isNull()) show_item_history_dialog(*anchor->window(), view, std::move(item), scale);
  };
  host.open_share = [anchor, view, scale](app_core::models::VaultItemPtr item) {
    // The item is tested here because its id and title are read right away, while the history
    // callback just passes the pointer on.
    if (anchor.isNull() || !item) return;
    share::ShareItemDialog::show({anchor->window(), view, scale}, item->id, item->title);
  };
  return host;
}

}  // namespace vault_ui::vault::detail
