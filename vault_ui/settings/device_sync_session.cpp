/*
 * Runs the dialog's actions as chains of tasks on the sync service and keeps the last answers in
 * info_ and devices_, which the card is drawn from. tick() asks refresh_ what is due and leads to
 * check_pairing_open() or renew_code(); the other actions start from a user's choice or from
 * opening and closing the dialog. bump() tells the card to redraw and stale() has the sync status
 * read again. Callbacks carry a QPointer to the view, which turns null once the dialog is
 * destroyed.
 */
#include "vault_ui/settings/device_sync_session.hpp"

#include <utility>

#include "base/utf8.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;
using VoidResult = core::Task<void>::Result;
using Devices = std::vector<core::LanPairedDevice>;

// `texts` is kept by reference, so it must outlive the session. `preferences` may be null, `sync`
// must not be.
DeviceSyncSession::DeviceSyncSession(QObject* view, std::shared_ptr<core::SyncService> sync,
                                     std::shared_ptr<core::PreferencesService> preferences,
                                     const app_core::l10n::AppLocalizations& texts, DeviceSyncHooks hooks)
    : view_(view),
      sync_(std::move(sync)),
      preferences_(std::move(preferences)),
      texts_(texts),
      hooks_(std::move(hooks)) {}

// note_code() is given the old info and the new one, so it has to run before info_ is overwritten.
void DeviceSyncSession::take(core::LanServerInfo next) {
  refresh_.note_code(&info_, next, now());
  info_ = std::move(next);
}

// Without preferences nothing is stored. The result is dropped, so a failed save does not disturb
// the server action that led here.
void DeviceSyncSession::remember_share(bool on) const {
  if (preferences_) (void)preferences_->set_lan_share_on(on);
}

std::string DeviceSyncSession::worded(const core::ServiceError& error) const {
  return utils::friendly_error(utils::failure_of(error), {.context = "lan", .table = &texts_});
}

// Status and device list are stored together after the second answer, so the card does not pair a
// new server state with an old list. If either read fails both stay as they were, and the task
// still succeeds: callers cannot tell a failed read from a good one.
core::Task<void> DeviceSyncSession::refresh() {
  QPointer<QObject> view = view_;
  auto sync = sync_;
  return sync->lan_server_status().then(
      nullptr, [this, view, sync](core::Task<core::LanServerInfo>::Result info) -> core::Task<void> {
        if (!info || !view) return core::done_task();
        auto next = *info;
        // A stopped server is not asked for its devices; the list becomes empty.
        auto listed = next.running ? sync->lan_paired_devices() : core::Task<Devices>::ready(Devices{});
        return listed.then(nullptr, [this, view, next](core::Task<Devices>::Result devices) {
          if (!devices || !view) return;
          take(next);
          devices_ = *devices;
          bump();
        });
      });
}

// The first read decides whether there is a server to reopen: a stopped one is left stopped, since
// start_lan_server() would switch it on.
core::Task<void> DeviceSyncSession::open() {
  QPointer<QObject> view = view_;
  return refresh().then(nullptr, [this, view](VoidResult) -> core::Task<void> {
    if (!view || !info_.running) return core::done_task();
    return sync_->start_lan_server(folder()).then(nullptr, [this, view](core::Task<core::LanServerInfo>::Result info) {
      if (!view || !info) return;  // the dialog opens with what it knows
      take(*info);
      bump();
    });
  });
}

// Runs one action at most. The check goes first and loses no renewal, because check_pairing_open()
// itself renews a code that is due.
core::Task<void> DeviceSyncSession::tick() {
  const auto work = refresh_.tick(info_.running && shown(), now());
  if (work.check_pairing_open) return check_pairing_open();
  if (work.renew_code) return renew_code();
  return core::done_task();
}

core::Task<void> DeviceSyncSession::check_pairing_open() {
  QPointer<QObject> view = view_;
  auto sync = sync_;
  return sync->lan_pairing_open().then(nullptr, [this, view, sync](core::Task<bool>::Result open) -> core::Task<void> {
    if (!view || !open) return core::done_task();
    // The answer has to be noted before renew_if_due() asks refresh_ whether a renewal is due.
    refresh_.pairing_checked(*open, now());
    auto renew_if_due = [this, view]() -> core::Task<void> {
      if (!view || !refresh_.renewal_due(now())) return core::done_task();
      return renew_code();
    };
    if (*open) return renew_if_due();
    // Once pairing has closed, the list is read again so that a device paired in the meantime
    // appears. If that read fails, the old list stays and the renewal is still considered.
    return sync->lan_paired_devices().then(
        nullptr, [this, view, renew_if_due](core::Task<Devices>::Result devices) -> core::Task<void> {
          if (!view) return core::done_task();
          if (devices) devices_ = *devices;
          bump();
          return renew_if_due();
        });
  });
}

// renewal_started() is matched by renewal_succeeded() or renewal_failed() when the answer comes,
// unless the dialog has gone by then.
core::Task<void> DeviceSyncSession::renew_code() {
  refresh_.renewal_started();
  QPointer<QObject> view = view_;
  return sync_->start_lan_server(folder()).then(nullptr, [this, view](core::Task<core::LanServerInfo>::Result info) {
    if (!view) return;
    if (info) {
      // Needs the old info_ as well, hence before the assignment.
      refresh_.renewal_succeeded(&info_, *info, now());
      info_ = *info;
    } else {
      // info_ is left alone, so the card keeps the code it had.
      refresh_.renewal_failed(now());
    }
    bump();
  });
}

// busy_ is set before the call and cleared in the last step, which success and failure both reach.
// An error from the sync run ends there too: it is shown as a toast while the server stays on.
core::Task<void> DeviceSyncSession::start_server() {
  busy_ = true;
  bump();
  QPointer<QObject> view = view_;
  return sync_->start_lan_server(folder())
      .then(nullptr,
            [this, view](core::Task<core::LanServerInfo>::Result info) -> core::Task<void> {
              if (!info) return core::Task<void>::failed(info.error());
              remember_share(true);
              if (!view) return core::done_task();
              take(*info);
              bump();
              stale();
              // The first sync runs only when the server reported a host.
              if (info_.host.empty() || !hooks_.sync_now) return core::done_task();
              return hooks_.sync_now();
            })
      .then(nullptr, [this, view](VoidResult result) {
        if (!view) return;
        if (!result && hooks_.toast_error) hooks_.toast_error(worded(result.error()));
        busy_ = false;
        bump();
      });
}

// Unlike start_server(), this hands its error back instead of showing it. join_other() depends on
// that to give up the join when the server could not be stopped.
core::Task<void> DeviceSyncSession::stop_server() {
  busy_ = true;
  bump();
  QPointer<QObject> view = view_;
  return sync_->stop_lan_server()
      .then(nullptr,
            [this, view](VoidResult stopped) -> core::Task<void> {
              // After a failed stop the stored sharing choice stays as it was.
              if (!stopped) return core::Task<void>::ready(stopped);
              remember_share(false);
              if (!view) return core::done_task();
              return refresh().then(nullptr, [this](VoidResult) { stale(); });
            })
      .then(nullptr, [this, view](VoidResult result) -> VoidResult {
        if (view) {
          busy_ = false;
          bump();
        }
        return result;  // not shown to the user; the caller may
      });
}

core::Task<void> DeviceSyncSession::remove_device(const core::LanPairedDevice& device) {
  const std::string name = device_name(texts_, device.name);
  ConfirmRequest request{texts_.device_sync_remove_title(name), std::string(texts_.device_sync_remove_text()),
                         std::string(texts_.device_sync_remove()), true};
  // With no confirm hook the answer is no, so a device is not removed unasked.
  auto asked = hooks_.confirm ? hooks_.confirm(request) : core::Task<bool>::ready(false);
  QPointer<QObject> view = view_;
  // Copied before the wait: `device` may refer into devices_, which a refresh replaces.
  const std::string id = device.id;
  return asked.then(nullptr, [this, view, id](core::Task<bool>::Result yes) -> core::Task<void> {
    if (!view || !yes.value_or(false)) return core::done_task();
    return sync_->lan_revoke_device(id)
        .then(nullptr,
              [this, view](core::Task<bool>::Result revoked) -> core::Task<void> {
                if (!revoked) return core::Task<void>::failed(revoked.error());
                if (!view) return core::done_task();
                return refresh();
              })
        .then(nullptr, [this, view](VoidResult result) {
          if (!view) return;
          if (!result) {
            if (hooks_.toast_warning) hooks_.toast_warning(worded(result.error()));
          } else if (hooks_.toast_success) {
            hooks_.toast_success(std::string(texts_.device_sync_removed()));
          }
        });
  });
}

core::Task<void> DeviceSyncSession::join_other() {
  if (!hooks_.pick_join) return core::done_task();
  const core::SyncStatus* heard = hooks_.status ? hooks_.status() : nullptr;
  // A copy, so that the questions asked later rest on the status as it was when the join began.
  const std::optional<core::SyncStatus> status = heard ? std::optional<core::SyncStatus>(*heard) : std::nullopt;
  std::optional<std::string> current;
  // Lower case here and in confirm_target, so "AB12" and "ab12" count as the same computer.
  if (status && status->lan_peer_fingerprint) current = base::ascii_lower(*status->lan_peer_fingerprint);
  // Set by confirm_target and read after the join to choose between the "reconnected" and
  // "connected" toasts; shared because both callbacks outlive this call.
  auto reconnect = std::make_shared<bool>(false);
  QPointer<QObject> view = view_;
  // Agrees at once when sync is off or when the picked computer is the one already synced with.
  // Otherwise the user is asked about the switch, and a closed dialog or a missing confirm hook
  // means no.
  auto confirm_target = [this, view, status, current, reconnect](const std::string& fingerprint) -> core::Task<bool> {
    if (!status || !status->enabled) return core::Task<bool>::ready(true);
    if (status->provider == "lan" && current && base::ascii_lower(fingerprint) == *current) {
      *reconnect = true;
      return core::Task<bool>::ready(true);
    }
    if (!view || !hooks_.confirm) return core::Task<bool>::ready(false);
    return hooks_.confirm(confirm_switch_request(texts_, status->provider.value_or(""),
                                                 std::string(texts_.device_sync_picked_computer()), info_.running,
                                                 static_cast<std::int64_t>(devices_.size())));
  };
  using Picked = core::Task<std::optional<core::LanPaired>>;
  return hooks_.pick_join(confirm_target, current)
      .then(nullptr, [this, view, reconnect](Picked::Result picked) -> core::Task<void> {
        // A failed or cancelled pick ends here, before page_busy(true), so there is no busy state
        // to undo.
        if (!picked || !*picked || !view) return core::done_task();
        if (hooks_.page_busy) hooks_.page_busy(true);
        const core::LanPaired paired = **picked;
        auto policy = hooks_.conflict_policy ? hooks_.conflict_policy() : std::nullopt;
        // Once joined, this computer no longer serves other devices.
        auto stopped = info_.running ? stop_server() : core::done_task();
        return stopped
            .then(nullptr,
                  [this, paired, policy](VoidResult result) -> core::Task<void> {
                    if (!result) return core::Task<void>::ready(result);
                    return sync_->configure_lan_sync_paired(paired, policy);
                  })
            .then(nullptr,
                  [this, view, reconnect](VoidResult result) -> core::Task<void> {
                    if (!result) return core::Task<void>::ready(result);
                    if (!view) return core::done_task();
                    // Set before the hook and the redraw, so both already see joined() as true.
                    joined_ = true;
                    if (hooks_.joined) hooks_.joined();
                    bump();
                    stale();
                    if (hooks_.toast_success)
                      hooks_.toast_success(*reconnect ? std::string(texts_.device_sync_reconnected())
                                                      : std::string(texts_.device_sync_connected()));
                    // Its failure is shown as an error toast by the last step, but the join stands
                    // and joined_ stays true.
                    return hooks_.sync_now ? hooks_.sync_now() : core::done_task();
                  })
            .then(nullptr, [this, view](VoidResult result) {
              if (view) {
                if (!result && hooks_.toast_error) hooks_.toast_error(worded(result.error()));
                if (hooks_.page_busy) hooks_.page_busy(false);
              }
              stale();
            });
      });
}

core::Task<void> DeviceSyncSession::close() {
  if (!info_.running) return core::done_task();
  // The callback captures nothing, so the answer may arrive after the session is destroyed. An
  // error is dropped.
  return sync_->close_lan_pairing().then(nullptr, [](VoidResult) {});
}

}  // namespace vault_ui::settings
