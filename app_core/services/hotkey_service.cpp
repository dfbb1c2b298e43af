/*
 * Turns calls from the desktop host into writes on the shared state scope, and sends the panel
 * hotkey choice the other way. In the first service a call goes from the channel handler to
 * dispatch, which runs one of the HotkeyActions or sets providers. The second passes both pushed
 * states and setChoice answers through apply_state, which fills three label providers. Handlers
 * capture this, so the destructors remove them. Continuations hold alive_ weakly and return early
 * once the service is gone; the scope and the hub are plain references and must outlive both
 * services.
 */
#include "app_core/services/hotkey_service.hpp"

#include <QVariantMap>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/host_call.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/state/scope.hpp"
#include "base/log.hpp"

namespace app_core::services {
namespace hotkey_detail {

// Trimmed; empty or absent is none.
std::optional<std::string> clean(const QVariantMap& map, const QString& key) {
  const auto found = map.constFind(key);
  // A value of another type counts as absent and is not converted: the text "  Ctrl+K " gives
  // "Ctrl+K", while the number 5 or a text of blanks gives none.
  if (found == map.constEnd() || found->typeId() != QMetaType::QString) return std::nullopt;
  const QString text = found->toString().trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text.toStdString();
}

std::string label_or_none(const std::optional<std::string>& label) { return label.value_or("(none)"); }

}  // namespace hotkey_detail

HotkeyService::HotkeyService(state::Scope& scope, platform::desktop::ChannelHub& hub, const base::Clock& clock,
                             HotkeyActions actions)
    : scope_(scope), hub_(hub), clock_(clock), actions_(std::move(actions)) {}

// The handler holds a raw this, so it has to leave the hub before the object goes. Pending
// continuations test expired(), which turns true when alive_, the only owner of the flag, is
// destroyed.
HotkeyService::~HotkeyService() {
  *alive_ = false;
  hub_.remove_handler(platform::desktop::ChannelEnd::ui, hotkey_channel);
}

void HotkeyService::attach() {
  hub_.set_handler(platform::desktop::ChannelEnd::ui, hotkey_channel,
                   [this](const QString& method, const QVariant& arguments) -> platform::desktop::ChannelReply {
                     (void)dispatch(method, arguments);
                     // The host gets this empty answer at once, for unknown methods too; it learns
                     // neither when the task ends nor whether it failed.
                     return QVariant();
                   });
}

Task<void> HotkeyService::dispatch(const QString& method, const QVariant& arguments) {
  // openItem and hotkeyFired need a map. With other arguments they match no branch and end as a
  // finished task, just like an unknown method.
  const bool is_map = arguments.typeId() == QMetaType::QVariantMap;
  if (method == QStringLiteral("syncLockState")) return sync_lock_state();
  if (method == QStringLiteral("lockNow")) return lock_now();
  if (method == QStringLiteral("openItem") && is_map) {
    open_item(arguments);
  } else if (method == QStringLiteral("openSettings")) {
    if (scope_.read(is_unlocked_provider)) actions_.open_settings();
  } else if (method == QStringLiteral("hotkeyFired") && is_map) {
    const auto frontmost = platform::desktop::ChannelArguments(arguments).text(QStringLiteral("frontmostApp"));
    base::log_line("[Orbalen] global hotkey fired (frontmost=" + (frontmost ? frontmost->toStdString() : "") + ")");
    // The time is part of the event's equality, so two presses over the same program at different
    // moments still compare unequal.
    scope_.set(
        hotkey_fired_provider,
        std::optional<HotkeyEvent>(HotkeyEvent{
            frontmost ? std::optional<std::string>(frontmost->toStdString()) : std::nullopt, clock_.wall_now()}));
  }
  return done_task();
}

void HotkeyService::open_item(const QVariant& arguments) {
  const platform::desktop::ChannelArguments args(arguments);
  // An edit request wins when both ids are sent. It selects the item as well, so that selection
  // and editor point to the same one.
  if (const auto edit = args.text(QStringLiteral("editItemId"))) {
    scope_.set(selected_item_id_provider, std::optional<std::string>(edit->toStdString()));
    scope_.set(editing_item_id_provider, std::optional<std::string>(edit->toStdString()));
  } else if (const auto select = args.text(QStringLiteral("selectItemId"))) {
    // Editing ends before the selection moves, so no observer sees the new selection paired with
    // the old edit id.
    scope_.set(editing_item_id_provider, std::optional<std::string>());
    scope_.set(selected_item_id_provider, std::optional<std::string>(select->toStdString()));
  }
}

// The core's answer decides, not the window's. Core unlocked while the window shows locked: the
// items are reloaded, then the state is set. Core locked while the window shows unlocked: the
// items are cleared first. When both agree, only the state is set again.
Task<void> HotkeyService::sync_lock_state() {
  return actions_.core_is_unlocked().then(
      nullptr, [this, alive = std::weak_ptr<bool>(alive_)](Task<bool>::Result core) -> Task<void> {
        if (alive.expired()) return done_task();
        if (!core) {
          base::log_line("[Orbalen] syncLockState failed: " + core.error().message);
          return done_task();
        }
        const bool unlocked = *core;
        // Read after the core has answered, so the comparison uses what the window shows now and
        // not what it showed when the question was sent.
        const bool shown = scope_.read(is_unlocked_provider);
        auto finish = [this, unlocked, alive](Task<void>::Result prepared) {
          if (alive.expired()) return;
          // A failed reload leaves the provider as it was: the window stays on the locked screens
          // instead of opening without its items.
          if (!prepared) {
            base::log_line("[Orbalen] syncLockState failed: " + prepared.error().message);
            return;
          }
          scope_.set(is_unlocked_provider, unlocked);
          base::log_line(std::string("[Orbalen] lock state synced from QA: unlocked=") + (unlocked ? "true" : "false"));
        };
        // The list is in place before the unlocked screens show, and gone
        // before the locked ones do.
        if (unlocked && !shown && actions_.reload_items) return actions_.reload_items().then(nullptr, finish);
        if (!unlocked && shown && actions_.clear_items) actions_.clear_items();
        finish({});
        return done_task();
      });
}

Task<void> HotkeyService::lock_now() {
  // While the window is locked, a press does nothing unless an unlock is running; in that case
  // lock() is still called.
  const bool unlocking = actions_.unlock_under_way && actions_.unlock_under_way();
  if (!scope_.read(is_unlocked_provider) && !unlocking) return done_task();
  // The result is not looked at: the window turns to locked whether lock() succeeded or failed.
  return actions_.lock().then(nullptr, [this, alive = std::weak_ptr<bool>(alive_)](Task<void>::Result) {
    if (alive.expired()) return;
    scope_.set(is_unlocked_provider, false);
    base::log_line("[Orbalen] locked by global shortcut");
  });
}

HotkeyConfigService::HotkeyConfigService(state::Scope& scope, platform::desktop::ChannelHub& hub,
                                         std::shared_ptr<PreferencesService> preferences)
    : scope_(scope), hub_(hub), preferences_(std::move(preferences)) {}

HotkeyConfigService::~HotkeyConfigService() {
  *alive_ = false;
  hub_.remove_handler(platform::desktop::ChannelEnd::ui, hotkey_config_channel);
}

Task<void> HotkeyConfigService::push_initial() {
  // Installed before the first choice is sent, so that a state the host pushes in response already
  // finds its handler. Such a push updates the labels but raises no notice; that is left to the
  // answers of setChoice.
  hub_.set_handler(platform::desktop::ChannelEnd::ui, hotkey_config_channel,
                   [this](const QString& method, const QVariant& arguments) -> platform::desktop::ChannelReply {
                     if (method == QStringLiteral("hotkeyStateChanged")) {
                       apply_state(arguments);
                       base::log_line("[Orbalen] hotkey state pushed: registered=" +
                                      hotkey_detail::label_or_none(registered_label()));
                     }
                     return QVariant();
                   });
  return set_choice(scope_.read(hotkey_choice_provider));
}

Task<void> HotkeyConfigService::set_choice(HotkeyChoice choice) {
  const std::string code(hotkey_code(choice));
  return call_host(hub_, hotkey_config_channel, QStringLiteral("setChoice"),
                   QVariantMap{{QStringLiteral("code"), QString::fromStdString(code)}})
      .then(nullptr, [this, code, alive = std::weak_ptr<bool>(alive_)](HostReplyTask::Result result) {
        // A failed task is dropped without a log line and leaves the labels alone. The remaining
        // results are an answer, an error from the host, or neither, which is logged as a channel
        // not yet registered.
        if (alive.expired() || !result) return;
        if (const auto* answer = std::get_if<QVariant>(&*result)) {
          // The labels must be stored first, because maybe_notify_blocked and registered_label
          // read them back from the scope.
          apply_state(*answer);
          maybe_notify_blocked();
          base::log_line("[Orbalen] hotkey choice pushed: " + code +
                         " → registered=" + hotkey_detail::label_or_none(registered_label()));
        } else if (const auto* error = std::get_if<platform::desktop::ChannelError>(&*result)) {
          base::log_line("[Orbalen] hotkey config setChoice failed: " + platform::desktop::failure_text(*error));
        } else {
          base::log_line("[Orbalen] hotkey config channel not registered yet");
        }
      });
}

std::optional<std::string> HotkeyConfigService::registered_label() const {
  return scope_.read(registered_hotkey_label_provider);
}

void HotkeyConfigService::apply_state(const QVariant& answer) {
  // An answer that is not a map is treated as an empty one, which clears all three labels; no
  // label of an earlier answer survives.
  const QVariantMap map = answer.typeId() == QMetaType::QVariantMap ? answer.toMap() : QVariantMap();
  scope_.set(registered_hotkey_label_provider, hotkey_detail::clean(map, QStringLiteral("registered")));
  scope_.set(hotkey_wanted_label_provider, hotkey_detail::clean(map, QStringLiteral("wanted")));
  scope_.set(hotkey_shared_with_provider, hotkey_detail::clean(map, QStringLiteral("sharedWith")));
}

void HotkeyConfigService::maybe_notify_blocked() {
  const auto wanted = scope_.read(hotkey_wanted_label_provider);
  // A notice needs a wanted label and no registered one. If "Ctrl+K" is wanted and blocked, it is
  // raised unless the preferences already name "Ctrl+K"; a different blocked key raises it again.
  // Without preferences nothing holds it back.
  if (scope_.read(registered_hotkey_label_provider) || !wanted) return;
  if (preferences_ && preferences_->hotkey_notice_shown_for() == wanted) return;
  scope_.set(hotkey_fallback_notice_provider, wanted);
}

}  // namespace app_core::services

namespace app_core::services {

const state::StateProvider<std::optional<HotkeyEvent>> hotkey_fired_provider("hotkeyFiredProvider", [](state::Watch&) {
  return std::optional<HotkeyEvent>();
});

}  // namespace app_core::services
