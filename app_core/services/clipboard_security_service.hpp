// Secrets on the system clipboard: written in the protected form, cleared
// after their seconds and at lock, but only while the clipboard still holds
// exactly the text this service put there, so a later copy of the user's
// survives. One service per process, so a lock in either UI engine clears
// a secret copied from either.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "base/secret.hpp"

namespace app_core::services {

// The clipboard access: plain text, or with `concealed` the form that
// clipboard managers leave out of their history.
class ClipboardAdapter {
 public:
  virtual ~ClipboardAdapter() = default;
  virtual Task<void> set_text(const base::SecretString& text, bool concealed,
                              std::optional<std::int64_t> expires_in_seconds) = 0;
  // The clipboard's plain text, none when it holds no text.
  virtual Task<std::optional<base::SecretString>> get_text() = 0;
};

class ClipboardSecurityService {
 public:
  using ListenerId = std::uint64_t;

  ClipboardSecurityService(std::unique_ptr<ClipboardAdapter> adapter, time::TimerScheduler& timers);

  // Puts the secret on the clipboard (an empty one plainly) and owns it
  // until `seconds` pass; a second copy replaces the first and its timer.
  // Fails only when the clipboard could not be set at all.
  Task<void> copy_sensitive(base::SecretString text, std::int64_t seconds);
  // Forgets the owned text and empties the clipboard if it still holds it;
  // true when it did.
  Task<bool> clear_if_still_owned();

  bool owns_text() const noexcept { return owned_.has_value(); }
  // Told whenever owning a text starts or ends.
  ListenerId add_listener(std::function<void()> listener);
  void remove_listener(ListenerId id) noexcept;

 private:
  void set_owned(std::optional<base::SecretString> text);

  std::unique_ptr<ClipboardAdapter> adapter_;
  time::Timer clear_timer_;
  std::optional<base::SecretString> owned_;
  std::map<ListenerId, std::function<void()>> listeners_;
  ListenerId next_listener_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Whether the process's clipboard service owns a secret now; kept current
// in a scope by bind_sensitive_clipboard_flag.
extern const state::StateProvider<bool> has_sensitive_clipboard_provider;

// Follows the service's flag in `scope` until the returned handle is reset.
std::shared_ptr<void> bind_sensitive_clipboard_flag(state::Scope& scope,
                                                    std::shared_ptr<ClipboardSecurityService> service);

}  // namespace app_core::services
