// The nudge after a master-password unlock that offers biometric unlock:
// at most once per such unlock and once in 14 days, never after "Don't ask
// again" or once biometric unlock is on. Plain logic: the dialog is behind
// GuideDialogPresenter, the toasts and the view-still-shown test are
// ActionView's.
#pragma once

#include <chrono>
#include <string_view>

#include "app_core/services/vault_service.hpp"
#include "base/time.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/utils/notification_nudge.hpp"

namespace vault_ui::utils {

inline constexpr std::chrono::milliseconds biometric_nudge_interval{1'209'600'000};  // 14 days

// The dialog's texts; `on_never` runs when the user follows "Don't ask again".
GuideDialogSpec biometric_nudge_spec(const app_core::l10n::AppLocalizations& table,
                                     std::function<void()> on_never = {});

// Reads the services from `view.scope`; completes once the nudge is over
// (or was not due). Failures end it silently, a failed enable with a toast.
app_core::services::Task<void> maybe_nudge_biometric(const ActionView& view, GuideDialogPresenter& dialogs,
                                                     const base::Clock& clock);

}  // namespace vault_ui::utils
