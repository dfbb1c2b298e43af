/*
 * Runs the reactions that the coordinator's hooks and the scope's listeners trigger. fill() hands
 * the hooks to the coordinator and attach() subscribes to the scope; after that, work arrives as
 * callbacks. An unlock starts a delayed chain of notices that ends with the AI inbox report, while
 * maintenance, the tray badge and the reminders run on their own. Asynchronous continuations that
 * use the object hold a copy of the alive_ flag and test it first. Window, language table and
 * toasts are fetched when needed through usable_context().
 */
#include "apps/orbalen/main/root_view_reactions.hpp"

#include <QVariantMap>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_providers.hpp"
#include "apps/orbalen/main/app_providers.hpp"
#include "apps/orbalen/services/ffi_vault_service.hpp"
#include "apps/orbalen/shell/service_container.hpp"
#include "base/log.hpp"
#include "generated/apps/orbalen/bridge/records/native.hpp"
#include "platform/desktop/channel_hub.hpp"
#include "vault_ui/ai/ai_inbox_notice.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/settings/notice_dialogs.hpp"
#include "vault_ui/utils/biometric_nudge.hpp"
#include "vault_ui/utils/guide_dialog.hpp"
#include "vault_ui/utils/ui_helpers.hpp"

namespace apps::orbalen {

namespace {

namespace core = app_core::services;
namespace desktop = platform::desktop;
using core::Task;

// Null when the scope has no such service, so callers test the result before using it.
template <class T>
std::shared_ptr<T> reaction_service(app_core::state::Scope& scope, const app_core::state::ServiceProvider<T>& p) {
  auto found = scope.read(p);
  return found ? *found : nullptr;
}

// For tasks nobody waits on: a failure ends as a log line, and the caller carries on before the
// task completes.
void log_unawaited(Task<void> task, std::string what) {
  task.then(nullptr, [what = std::move(what)](Task<void>::Result result) {
    if (!result) base::log_line("[Orbalen] " + what + " failed: " + result.error().message);
  });
}

// Each step after a wait: the next one, once this one completed (whatever its outcome).
Task<void> then_step(Task<void> step, std::function<Task<void>()> next) {
  // The previous result is dropped on purpose: a notice that failed must not keep the later ones
  // from showing. The returned task completes with the result of the step made by next.
  return step.then(nullptr, [next = std::move(next)](Task<void>::Result) { return next(); });
}

}  // namespace

StandardAfterUnlockDialogs::StandardAfterUnlockDialogs(app_core::state::Scope& scope, const base::Clock& clock,
                                                       GuidePresenterFor presenter_for)
    : scope_(scope), clock_(clock), presenter_for_(std::move(presenter_for)) {
  // An empty function would throw when biometric_nudge() calls it, so the widget-based presenter
  // takes its place.
  if (!presenter_for_) {
    presenter_for_ = [](QWidget& widget) -> std::shared_ptr<vault_ui::utils::GuideDialogPresenter> {
      return std::make_shared<vault_ui::utils::WidgetGuidePresenter>(widget);
    };
  }
}

Task<void> StandardAfterUnlockDialogs::hotkey_change(const RootContext& context, bool onboarding) {
  // A completed task rather than an error: the step counts as skipped and the chain moves on. The
  // other notices below do the same.
  if (!context.usable()) return core::done_task();
  return vault_ui::settings::run_hotkey_change_notice(
      {context.widget, &scope_, context.table, context.toasts, context.scale}, onboarding);
}
Task<void> StandardAfterUnlockDialogs::whats_new(const RootContext& context, bool onboarding) {
  if (!context.usable()) return core::done_task();
  return vault_ui::settings::run_whats_new_notice(
      {context.widget, &scope_, context.table, context.toasts, context.scale}, onboarding);
}
Task<void> StandardAfterUnlockDialogs::ai_rules_update(const RootContext& context) {
  if (!context.usable()) return core::done_task();
  return vault_ui::settings::run_ai_rules_prompt(
      {context.widget, &scope_, context.table, context.toasts, context.scale});
}
Task<void> StandardAfterUnlockDialogs::ai_inbox_report(const RootContext& context,
                                                       std::vector<AiInboxNoticeEntry> entries) {
  if (!context.usable()) return core::done_task();
  // The view has its own entry type, so the fields are moved over one by one; entries came by
  // value and is not read again.
  std::vector<vault_ui::ai::AiInboxNoticeEntry> lines;
  lines.reserve(entries.size());
  for (auto& entry : entries)
    lines.push_back({std::move(entry.summary), entry.ok, std::move(entry.detail), entry.pending});
  // Turns the dialog's own result type into a plain Task<void>. Whatever the dialog reports, the
  // promise completes as a success once it is over.
  app_core::async::Promise<void, core::ServiceError> done;
  vault_ui::ai::show_ai_inbox_report(*context.widget, lines, *context.table, context.scale)
      .then(nullptr, [done](auto) mutable { done.complete({}); });
  return done.future();
}

Task<void> StandardAfterUnlockDialogs::biometric_nudge(const RootContext& context) {
  if (!context.usable()) return core::done_task();
  auto presenter = presenter_for_(*context.widget);
  const vault_ui::utils::ActionView view{context.widget.data(), context.table, context.toasts, &scope_};
  // The presenter lives until the nudge is over.
  return vault_ui::utils::maybe_nudge_biometric(view, *presenter, clock_)
      .then(nullptr, [presenter](Task<void>::Result result) { return result; });
}

namespace {

// A part no one wired does nothing but say so once, in the log.
void stand_in_if_unwired(std::function<void()>& part, std::string_view name, std::vector<std::string_view>& unwired) {
  // After this the part can be called without a test for emptiness, as after_unlock's sequence and
  // the unlock listener do. The name goes into unwired() too.
  if (part) return;
  unwired.push_back(name);
  base::log_line("[Orbalen] fault: the root reactions' part " + std::string(name) + " is not wired");
  part = [] {};
}

}  // namespace

RootReactions::RootReactions(RootReactionParts parts) : parts_(std::move(parts)) {
  stand_in_if_unwired(parts_.launch_at_login_default, "launch_at_login_default", unwired_);
  stand_in_if_unwired(parts_.attach_push, "attach_push", unwired_);
  if (!parts_.context) unwired_.push_back("context");
  if (!parts_.location) unwired_.push_back("location");
  if (!parts_.dialogs) unwired_.push_back("dialogs");
}

// Tasks may complete after this object is gone. Their callbacks share the flag and stop at false
// before touching a member. The scope listeners capture plain this without the flag, so their
// subscriptions are dropped here.
RootReactions::~RootReactions() {
  *alive_ = false;
  subscriptions_.clear();
}

// The hooks capture plain this with no alive_ test, so this object must outlive the last call the
// coordinator makes through them.
void RootReactions::fill(CoordinatorHooks& hooks) {
  hooks.after_unlock = [this] { after_unlock(); };
  hooks.maintenance = [this] { maintenance(); };
  hooks.update_grant_badge = [this] { update_grant_badge(); };
  // Reads the text last handed to the host in update_grant_badge(), not the host's answer.
  hooks.attention.grant_badge_shown = [this] { return last_badge_.has_value(); };
  hooks.hotkey_notice = [this](const std::string& label) { hotkey_notice(label); };
  hooks.on_resume = [this] { on_resume(); };
  hooks.set_api_language = [this](core::AppLocale locale) {
    parts_.scope.set(vault_ui::utils::api_language_provider, locale);
  };
}

// Meant to be called once: each call adds another set of listeners, which would store, register
// and resync twice.
void RootReactions::attach() {
  auto& scope = parts_.scope;
  subscriptions_.push_back(
      scope.listen(skipped_update_version_provider, [this](const std::string&, const std::string& next) {
        if (auto preferences = reaction_service(parts_.scope, core::preferences_service_provider))
          log_unawaited(preferences->set_skipped_update_version(next), "storing the skipped version");
      }));
  subscriptions_.push_back(scope.listen(core::is_unlocked_provider, [this](bool, bool next) {
    if (!next || !registration_pending_) return;
    // Cleared before the calls, so a later unlock does not register again, even when this
    // registration fails; the failure is just logged.
    registration_pending_ = false;
    if (auto relay = reaction_service(parts_.scope, core::remote_approval_service_provider))
      log_unawaited(relay->register_device(), "registerDevice");
    parts_.attach_push();
  }));
  // Also the path on_resume() relies on to have the reminders counted again.
  subscriptions_.push_back(scope.listen(
      core::vault_items_provider,
      [this](const app_core::models::ItemList&, const app_core::models::ItemList& next) { resync_reminders(next); }));
}

std::optional<RootContext> RootReactions::usable_context() const {
  if (!parts_.context) return std::nullopt;
  // Asked anew on each call, since the window can go away or change its language while a sequence
  // waits.
  auto context = parts_.context();
  if (!context || !context->usable()) return std::nullopt;
  return context;
}

void RootReactions::after_unlock() {
  // No guard: an unlock during a running sequence starts another one.
  auto delay = std::make_unique<app_core::time::Timer>(parts_.timers);
  auto* timer = delay.get();
  // The list keeps the timer alive after this method returns. Each unlock has its own entry, so
  // overlapping delays do not replace one another.
  delays_.push_back(std::move(delay));
  timer->start_once(after_unlock_delay, [this, alive = alive_, timer] {
    if (!*alive) return;
    std::erase_if(delays_, [timer](const auto& owned) { return owned.get() == timer; });
    run_after_unlock();
  });
}

void RootReactions::run_after_unlock() {
  // Read once, when the delay ends, and kept for the whole sequence, even if the route changes
  // while a notice is open. "/welcome" and any path beginning with it count as onboarding.
  const bool onboarding = parts_.location && parts_.location().starts_with("/welcome");
  if (onboarding) parts_.launch_at_login_default();
  // The steps hold their own shared pointer to the dialogs, independent of this object's lifetime.
  auto dialogs = parts_.dialogs;
  auto alive = alive_;
  // Wraps a notice into a function that does its checks when its turn comes, not when the chain is
  // built. If the object or the window is gone by then, the step completes at once.
  auto step = [this, alive](std::function<Task<void>(const RootContext&)> show) {
    return [this, alive, show = std::move(show)]() -> Task<void> {
      if (!*alive) return core::done_task();
      auto context = usable_context();
      return context ? show(*context) : core::done_task();
    };
  };
  // The trailing call starts the first notice now; the later steps are handed over uncalled and
  // wait for their predecessor.
  auto sequence = step([dialogs, onboarding](const RootContext& c) { return dialogs->hotkey_change(c, onboarding); })();
  sequence = then_step(std::move(sequence),
                       step([dialogs, onboarding](const RootContext& c) { return dialogs->whats_new(c, onboarding); }));
  // Onboarding goes without these two; otherwise the nudge comes before the AI rules prompt.
  if (!onboarding) {
    sequence =
        then_step(std::move(sequence), step([dialogs](const RootContext& c) { return dialogs->biometric_nudge(c); }));
    sequence =
        then_step(std::move(sequence), step([dialogs](const RootContext& c) { return dialogs->ai_rules_update(c); }));
  }
  // Reached after the last notice even when all were skipped. The key call and the inbox report
  // then start without waiting for each other.
  sequence.then(nullptr, [this, alive](Task<void>::Result) {
    if (!*alive) return;
    if (auto relay = reaction_service(parts_.scope, core::remote_approval_service_provider))
      log_unawaited(relay->remember_auth_key(), "rememberAuthKey");
    take_inbox_report().then(nullptr, [](Task<void>::Result result) {
      if (!result) base::log_line("[Orbalen] ai inbox report failed: " + result.error().message);
    });
  });
}

Task<void> RootReactions::take_inbox_report() {
  if (!parts_.api) return core::done_task();
  // Each path in the callback must complete this promise, or the returned task would never end.
  app_core::async::Promise<void, core::ServiceError> done;
  parts_.api->take_ai_inbox_report().then(
      nullptr, [this, alive = alive_, done](bridge::Future<std::vector<bridge::AiInboxEntry>>::Result report) mutable {
        // A bridge error is translated into a ServiceError with the same message, which the caller
        // logs.
        if (!report) return done.complete(std::unexpected(core::ServiceError{report.error().message()}));
        if (!*alive || report->empty()) return done.complete({});
        auto context = usable_context();
        if (!context) return done.complete({});
        std::vector<AiInboxNoticeEntry> entries;
        for (const auto& entry : *report) entries.push_back({entry.summary, entry.ok, entry.detail, entry.pending});
        // The refresh waits until the report is dismissed and runs even if showing it failed. Its
        // result becomes the result of the whole task.
        then_step(parts_.dialogs->ai_inbox_report(*context, std::move(entries)), [this, alive]() {
          if (!*alive) return core::done_task();
          // The items AI clients saved while the vault was locked appear.
          auto vault = reaction_service(parts_.scope, core::vault_service_provider);
          return vault ? vault->refresh() : core::done_task();
        }).then(nullptr, [done](Task<void>::Result result) mutable { done.complete(std::move(result)); });
      });
  return done.future();
}

void RootReactions::maintenance() {
  if (!parts_.api) return;
  // The calls are started together, none waiting for another. The last argument of
  // maintenance_task() says whether a non-zero count reloads the item list; the trash purge does
  // not ask for it.
  auto& api = *parts_.api;
  maintenance_task(api.purge_expired_trash(), "purged ", " expired trash items", "purgeExpiredTrash", false);
  maintenance_task(api.backfill_item_hosts(), "backfilled host for ", " items", "backfillItemHosts", true);
  maintenance_task(api.migrate_ai_readable_tags(), "migrated ai-readable tag on ", " items", "migrateAiReadableTags",
                   true);
  maintenance_task(api.backfill_item_created_at(), "backfilled created_at for ", " items", "backfillItemCreatedAt",
                   true);
}

void RootReactions::maintenance_task(bridge::Future<std::uint32_t> call, std::string done_prefix,
                                     std::string done_suffix, std::string failure, bool reload) {
  call.then(nullptr, [this, alive = alive_, done_prefix, done_suffix, failure,
                      reload](bridge::Future<std::uint32_t>::Result count) {
    // With a count of 3 the purge logs "purged 3 expired trash items"; a count of 0 logs nothing
    // and reloads nothing. Logging uses captured copies alone, so alive_ matters just for the
    // reload.
    if (!count) return base::log_line("[Orbalen] " + failure + " failed: " + count.error().message());
    if (*count == 0) return;
    base::log_line("[Orbalen] " + done_prefix + std::to_string(*count) + done_suffix);
    if (reload && *alive) reload_items();
  });
}

void RootReactions::reload_items() {
  auto vault = reaction_service(parts_.scope, core::vault_service_provider);
  // The cast yields null both for a missing service and for another implementation; neither is
  // reloaded.
  if (auto* ffi = dynamic_cast<services::FfiVaultService*>(vault.get())) log_unawaited(ffi->refresh(), "item reload");
}

void RootReactions::update_grant_badge() {
  auto relay = reaction_service(parts_.scope, core::remote_approval_service_provider);
  if (!relay) return;
  relay->active_grant_here().then(nullptr, [this,
                                            alive = alive_](Task<std::optional<core::RemoteGrant>>::Result grant) {
    if (!*alive) return;
    // A failed query leaves the badge and last_badge_ as they were.
    if (!grant) return base::log_line("[Orbalen] grant badge: " + grant.error().message);
    std::optional<std::string> text;
    std::int64_t minutes = 0;
    if (*grant) {
      const auto now_ms = parts_.timers.clock().unix_ms();
      const std::int64_t seconds = ((*grant)->expires_at_ms - now_ms) / 1000;  // truncated
      // Rounds up to whole minutes and keeps the result within 1 to 30. 61,500 ms left give 61 s,
      // then (61 + 59) / 60 = 2, shown as "AI 2"; exactly 60 s give 1. A grant 5 s past its end
      // gives 0, raised to 1, and an hour gives 60, lowered to 30.
      minutes = std::clamp<std::int64_t>((seconds + 59) / 60, 1, 30);
      text = "AI " + std::to_string(minutes);
    }
    // Repeated updates within the same minute send nothing to the host. Nor does a first run
    // without a grant, where both sides are empty.
    if (text == last_badge_) return;
    last_badge_ = text;
    QVariant tooltip;
    if (*grant) {
      if (auto context = usable_context())
        tooltip = QString::fromStdString(context->table->grant_badge_tooltip((*grant)->client, minutes));
    }
    // Without a grant, both values go out as invalid QVariants; the tooltip is also invalid when
    // no window is usable.
    const QVariantMap arguments{{QStringLiteral("text"), text ? QVariant(QString::fromStdString(*text)) : QVariant()},
                                {QStringLiteral("tooltip"), tooltip}};
    parts_.hub.call(desktop::ChannelEnd::host, QString::fromLatin1(system_idle_channel),
                    QStringLiteral("setGrantBadge"), arguments, [](const desktop::ChannelReply& reply) {
                      if (const auto failure = desktop::failure_text(reply))
                        base::log_line("[Orbalen] grant badge: " + *failure);
                    });
  });
}

void RootReactions::hotkey_notice(std::string label) {
  auto context = usable_context();
  // Leaves before the notice state is cleared and the label stored, so a notice nobody could see
  // is not recorded as shown.
  if (!context) return base::log_line("[Orbalen] hotkey degrade notice skipped: router not mounted");
  if (context->toasts != nullptr) context->toasts->show(context->table->hotkey_degrade_notice(label));
  parts_.scope.set(core::hotkey_fallback_notice_provider, std::optional<std::string>());
  if (auto preferences = reaction_service(parts_.scope, core::preferences_service_provider))
    log_unawaited(preferences->set_hotkey_notice_shown_for(label), "storing the hotkey notice");
}

void RootReactions::on_resume() {
  // The due reminders depend on the day: a fresh list makes them count again.
  const auto items = parts_.scope.read(core::vault_items_provider);
  // The items are the same, but the new list object reaches the listener from attach(), which
  // calls resync_reminders().
  parts_.scope.set(core::vault_items_provider, app_core::models::make_item_list(*items));
}

void RootReactions::resync_reminders(const app_core::models::ItemList& items) {
  auto& scope = parts_.scope;
  // While locked, or with a null or empty list, the notifier is left untouched.
  if (!scope.read(core::is_unlocked_provider) || !items || items->empty()) return;
  auto notifier = reaction_service(scope, core::reminder_notifier_provider);
  if (!notifier) return;
  const auto& table = vault_ui::l10n::localizations_for(scope.read(core::locale_provider));
  // Set before either sync below, so the reminders use the current language. The lambda keeps a
  // reference to the table, which must therefore outlive the notifier's use of it.
  notifier->set_texts({std::string(table.reminder_notif_title()), std::string(table.reminder_notif_channel()),
                       [&table](std::int64_t count) { return table.reminder_notif_body(count); }});
  auto vault = reaction_service(scope, core::vault_service_provider);
  auto* ffi = dynamic_cast<services::FfiVaultService*>(vault.get());
  // Other vault services sync from the list passed in. The FFI one is asked for its items with
  // reminders instead, and if that fails no sync takes place.
  if (ffi == nullptr) return notifier->sync(items);
  // Captures the notifier, not this, so the callback needs no alive_ test.
  ffi->vault_items_with_reminders().then(nullptr, [notifier](Task<app_core::models::ItemList>::Result with) {
    if (!with) return base::log_line("[Orbalen] reminder resync skipped: " + with.error().message);
    notifier->sync(*with);
  });
}

}  // namespace apps::orbalen
