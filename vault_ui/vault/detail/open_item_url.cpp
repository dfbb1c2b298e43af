#include "vault_ui/vault/detail/open_item_url.hpp"

#include "app_core/models/vault_item.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::vault::detail {

namespace svc = app_core::services;

std::string could_not_open_message(const app_core::l10n::AppLocalizations& table, std::string_view address) {
  return table.detail_open_failed(address);
}

svc::Task<void> open_item_url(const utils::ActionView& view, utils::UrlLauncher& launcher, std::string_view text) {
  const auto trimmed = std::string(app_core::models::trim_text(text));
  if (trimmed.empty()) return svc::done_task();
  const auto shown = trimmed.find("://") == std::string::npos ? "https://" + trimmed : trimmed;
  const auto address = utils::website_address_to_open(trimmed);
  if (!address) {
    if (view.mounted()) view.toasts->show(could_not_open_message(*view.table, shown));
    return svc::done_task();
  }
  // The launch may finish after the view is gone, so the callback owns copies and tests mounted
  // before using the toasts. An error and a plain false are separate outcomes with different
  // messages.
  return launcher.open_external(*address).then(nullptr, [view, shown](std::expected<bool, svc::ServiceError> opened) {
    if (!view.mounted()) return;
    if (!opened) {
      const auto tag = std::string(view.table->detail_open_error_context());
      view.toasts->show_error(
          utils::friendly_error(utils::failure_of(opened.error()), {.context = tag, .table = view.table}));
    } else if (!*opened) {
      view.toasts->show(could_not_open_message(*view.table, shown));
    }
  });
}

}  // namespace vault_ui::vault::detail
