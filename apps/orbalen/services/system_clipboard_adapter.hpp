// The system clipboard for the clipboard protection: the CLIPBOARD
// selection only, never PRIMARY. A secret goes through the desktop host's
// "setConcealed"; when that fails the adapter writes the same protected
// form itself (text and the password-manager hint in one QMimeData), so a
// secret is never downgraded to plain text.
#pragma once

#include "app_core/services/auto_lock_service.hpp"
#include "app_core/services/clipboard_security_service.hpp"

namespace platform::desktop {
class ChannelHub;
}

namespace apps::orbalen::services {

class SystemClipboardAdapter final : public app_core::services::ClipboardAdapter {
 public:
  explicit SystemClipboardAdapter(platform::desktop::ChannelHub& channels) : channels_(channels) {}

  app_core::services::Task<void> set_text(const base::SecretString& text, bool concealed,
                                          std::optional<std::int64_t> expires_in_seconds) override;
  app_core::services::Task<std::optional<base::SecretString>> get_text() override;

 private:
  platform::desktop::ChannelHub& channels_;
};

// The lifecycle state of a Qt application state (suspended counts as paused).
app_core::services::LifecycleState lifecycle_state_of(Qt::ApplicationState state) noexcept;

// The application's lifecycle for the auto-lock service: window focus from
// QGuiApplication's state (suspended counts as paused), quitting as detached.
app_core::services::AutoLockService::LifecycleSubscribe qt_lifecycle_source();

// The system's idle seconds (none when unknown).
app_core::services::AutoLockService::IdleSecondsQuery system_idle_seconds_query();

}  // namespace apps::orbalen::services
