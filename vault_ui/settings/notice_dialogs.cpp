/*
 * Builds the notice dialogs and starts the notice runs that use them. A run function turns the
 * host into a NoticeRun, hands its context to the matching maybe_ function, and that function
 * calls back into the presenter when a dialog is due. The presenter fills a DialogFrame and
 * returns a future that the frame's closing callback completes, so the decision logic resumes only
 * after closing. The context points into the run, so the last continuation of each chain must hold
 * the run.
 */
#include "vault_ui/settings/notice_dialogs.hpp"

#include <memory>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app_core/async/gui_thread.hpp"
#include "app_core/services/app_version.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/state/collaborator.hpp"
#include "design_system/icons/icon_view.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/settings/mcp_actions.hpp"
#include "vault_ui/settings/settings_dialogs.hpp"

namespace vault_ui::settings {
namespace {

namespace ds = design_system;
namespace core = app_core::services;

// fromStdString reads the bytes as UTF-8, so texts passed here must be UTF-8.
QString nq(const std::string& text) { return QString::fromStdString(text); }

// The object name gives each button a stable handle for lookups, independent of its translated
// label.
ds::ZelviButton* notice_button(const std::string& label, std::function<void()> pressed, ds::ZelviButtonVariant variant,
                               const ds::Scale& scale, QWidget* parent, const char* name) {
  auto* button = new ds::ZelviButton({.label = nq(label),
                                      .on_pressed = std::move(pressed),
                                      .variant = variant,
                                      .size = ds::ZelviButtonSize::sm,
                                      .icon = std::nullopt,
                                      .trailing_icon = std::nullopt},
                                     scale, parent);
  button->setObjectName(name);
  return button;
}

// `style` is taken by value, so setting the line height leaves the caller's text role as it was.
QLabel* spaced_label(const std::string& text, ds::TextStyle style, double line_height, const ds::Scale& scale,
                     QWidget* parent) {
  style.line_height = line_height;
  return ds::plain_label(nq(text), style, scale, parent);
}

}  // namespace

// `texts` is kept as a reference and `scope` as a raw pointer, so both must outlive the presenter.
// The host sits in a QPointer, which turns null when the widget is destroyed; mounted() and the
// early returns below rely on that.
DialogNoticePresenter::DialogNoticePresenter(QWidget& host, app_core::state::Scope* scope,
                                             const app_core::l10n::AppLocalizations& texts, std::string language_code,
                                             const ds::Scale& scale)
    : host_(&host), scope_(scope), texts_(texts), language_code_(std::move(language_code)), scale_(scale) {}

// The entry is read only while the widgets are built, so it may be a local of the caller that ends
// before the dialog closes. Without a host the task is already complete.
core::Task<void> DialogNoticePresenter::show_whats_new(const WhatsNewEntry& entry) {
  if (!host_) return core::done_task();
  auto promise = std::make_shared<app_core::async::Promise<void, core::ServiceError>>();
  auto* frame = new DialogFrame(*host_, notice_dialog_max_width, scale_, scope_);
  frame->setObjectName("whats_new_dialog");
  // Completion hangs on closing, not on the button, so closing the frame by other means also ends
  // the task. The shared pointer keeps the promise alive after this method returns.
  frame->on_closed([promise] { promise->complete({}); });
  auto* body = frame->content().parentWidget();
  const auto& colors = ds::zelvi(host_);
  const auto& s = scale_;
  frame->content().addWidget(
      ds::plain_label(nq(whats_new_title(texts_, entry.version)), ds::ZelviText::card_title(colors), s, body));
  // Tracks whether a line has been placed yet. A heading at the very top gets no gap above it,
  // while one after a lead, an item or another heading gets 6 scaled pixels.
  bool first = true;
  for (const auto& line : entry.lines(language_code_)) {
    if (line.lead) {
      frame->content().addWidget(ds::plain_label(nq(line.text), ds::ZelviText::row_subtitle(colors), s, body));
    } else if (line.heading) {
      if (!first) frame->content().addSpacing(s.px(6));
      auto style = ds::ZelviText::row_title(colors);
      style.weight = 600;
      frame->content().addWidget(ds::plain_label(nq(line.text), style, s, body));
      frame->content().addSpacing(s.px(8));
    } else {
      auto* row = new QWidget(body);
      auto* layout = new QHBoxLayout(row);
      layout->setContentsMargins(0, 0, 0, s.px(10));
      layout->setSpacing(s.px(10));
      // The icon is pinned to the top with no stretch and the label takes the remaining width, so
      // the check stays beside the start of a text taller than itself.
      layout->addWidget(new ds::IconView(ds::ZelviIcons::check, 14, colors.brand, s, row), 0, Qt::AlignTop);
      layout->addWidget(spaced_label(line.text, ds::ZelviText::row_title(colors), 1.5, s, row), 1);
      frame->content().addWidget(row);
    }
    first = false;
  }
  // The button's callback may hold the frame longer than the frame exists; the QPointer reads as
  // null once it is destroyed, and the press then does nothing.
  QPointer<DialogFrame> guard(frame);
  frame->actions().addStretch(1);
  frame->actions().addWidget(notice_button(
      got_it_label(texts_),
      [guard] {
        if (guard) guard->finish();
      },
      ds::ZelviButtonVariant::primary, s, frame, "whats_new_done"));
  // Opened last, when the content is in place and the closing callback is registered, so no
  // closing can be missed.
  frame->open();
  return promise->future();
}

core::Task<std::optional<bool>> DialogNoticePresenter::ask_rules_update(const std::vector<AiClient>& outdated) {
  if (!host_) return core::Task<std::optional<bool>>::ready(std::optional<bool>());
  auto promise = std::make_shared<app_core::async::Promise<std::optional<bool>, core::ServiceError>>();
  // Shared by the buttons, which write it, and the closing callback, which reads it. It starts
  // empty and stays so if the frame closes without a button press, which is how a dismissal
  // differs from "later" (false).
  auto answer = std::make_shared<std::optional<bool>>();
  auto* frame = new DialogFrame(*host_, notice_dialog_max_width, scale_, scope_);
  frame->setObjectName("rules_update_dialog");
  frame->on_closed([promise, answer] { promise->complete(*answer); });
  auto* body = frame->content().parentWidget();
  const auto& colors = ds::zelvi(host_);
  const auto& s = scale_;
  const auto t = rules_update_texts(texts_);
  frame->content().addWidget(ds::plain_label(nq(t.title), ds::ZelviText::card_title(colors), s, body));
  frame->content().addWidget(spaced_label(t.message, ds::ZelviText::row_subtitle(colors), 1.5, s, body));
  frame->content().addSpacing(s.px(12));
  // The rows only name the clients and offer no choice of their own; the one answer covers the
  // whole list.
  for (const auto client : outdated) {
    auto* row = new QWidget(body);
    row->setObjectName("rules_update_client");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, s.px(6));
    layout->setSpacing(s.px(8));
    layout->addWidget(new ds::IconView(ds::ZelviIcons::ai, 14, colors.text_secondary, s, row));
    layout->addWidget(ds::plain_label(nq(std::string(app_core::services::label_of(client))),
                                      ds::ZelviText::row_title(colors), s, row),
                      1);
    frame->content().addWidget(row);
  }
  QPointer<DialogFrame> guard(frame);
  // Makes the press handler for one answer. For example, close_with(true) stores true and finishes
  // the frame, after which the closing callback completes the task with true.
  const auto close_with = [guard, answer](bool value) {
    return [guard, answer, value] {
      *answer = value;
      // Must follow the assignment, because the closing callback reads the stored answer.
      if (guard) guard->finish();
    };
  };
  frame->actions().addStretch(1);
  frame->actions().addWidget(
      notice_button(t.later, close_with(false), ds::ZelviButtonVariant::ghost, s, frame, "rules_update_later"));
  frame->actions().addWidget(
      notice_button(t.update_all, close_with(true), ds::ZelviButtonVariant::primary, s, frame, "rules_update_all"));
  frame->open();
  return promise->future();
}

core::Task<bool> DialogNoticePresenter::show_hotkey_change(const std::string& message) {
  if (!host_) return core::Task<bool>::ready(false);
  auto promise = std::make_shared<app_core::async::Promise<bool, core::ServiceError>>();
  // Starts false, and only the settings button sets it. The other button, a plain closing and a
  // missing host therefore all give false.
  auto chosen = std::make_shared<bool>(false);
  auto* frame = new DialogFrame(*host_, notice_dialog_max_width, scale_, scope_);
  frame->setObjectName("hotkey_change_dialog");
  frame->on_closed([promise, chosen] { promise->complete(*chosen); });
  auto* body = frame->content().parentWidget();
  const auto& colors = ds::zelvi(host_);
  const auto& s = scale_;
  const auto t = hotkey_notice_texts(texts_);
  frame->content().addWidget(ds::plain_label(nq(t.title), ds::ZelviText::card_title(colors), s, body));
  // The message arrives ready-made from the caller; only the title and button labels are looked up
  // here.
  auto* text = spaced_label(message, ds::ZelviText::row_subtitle(colors), 1.6, s, body);
  text->setObjectName("hotkey_change_message");
  frame->content().addWidget(text);
  QPointer<DialogFrame> guard(frame);
  frame->actions().addStretch(1);
  frame->actions().addWidget(notice_button(
      t.open_settings,
      [guard, chosen] {
        *chosen = true;
        if (guard) guard->finish();
      },
      ds::ZelviButtonVariant::ghost, s, frame, "hotkey_open_settings"));
  frame->actions().addWidget(notice_button(
      t.got_it,
      [guard] {
        if (guard) guard->finish();
      },
      ds::ZelviButtonVariant::primary, s, frame, "hotkey_got_it"));
  frame->open();
  return promise->future();
}

namespace {

// What one notice run holds until its task completes.
struct NoticeRun {
  std::unique_ptr<NoticePreferences> preferences;
  std::unique_ptr<DialogNoticePresenter> presenter;
  // Holds raw pointers to the two objects above. Continuations copy the context freely, but the
  // copies are usable only while this run lives.
  NoticeContext context;
};

// Toasts may be null here, since the rules prompt checks for that before showing one. A null
// result tells the run functions to return a completed task.
std::shared_ptr<NoticeRun> notice_run(const NoticeHost& host) {
  // A window closed before the notice's turn shows nothing.
  if (host.widget.isNull() || host.scope == nullptr || host.texts == nullptr) return nullptr;
  auto run = std::make_shared<NoticeRun>();
  run->preferences =
      preferences_for_notices(app_core::state::collaborator(*host.scope, core::preferences_service_provider));
  const std::string code(host.texts->locale_name());
  run->presenter = std::make_unique<DialogNoticePresenter>(*host.widget, host.scope, *host.texts, code, host.scale);
  auto* scope = host.scope;
  // Filled after the preferences and presenter exist, because it takes their addresses.
  run->context = {
      run->preferences.get(), run->presenter.get(), host.texts, host.toasts, code, [scope](std::string_view location) {
        // The navigator is looked up when the location changes, not when the run is built, so the
        // scope must still exist then. Without a navigator the call does nothing.
        if (auto navigator = scope->read(router::navigator_provider); navigator && *navigator)
          (*navigator)->go(location);
      }};
  return run;
}

// Completes with the app version once the provider has it.
core::Task<std::string> app_version_of(app_core::state::Scope& scope) {
  // The listener captures this promise by copy while the future is taken from the original, so the
  // two must share one pending result.
  app_core::async::Promise<std::string, core::ServiceError> known;
  // A value or error already present completes the promise at once; only a provider that is still
  // loading needs a listener.
  const auto now = scope.read(core::app_version_provider);
  if (const auto* data = now.data()) {
    known.complete(*data);
  } else if (now.error() != nullptr) {
    known.complete(std::unexpected(*now.error()));
  } else {
    // The listener has to cancel the subscription that listen() returns only after the listener is
    // built, so an empty holder is created first and filled by the assignment. Capturing the
    // holder also keeps the subscription alive after this function returns.
    auto subscription = std::make_shared<app_core::state::Subscription>();
    *subscription =
        scope.listen(core::app_version_provider, [known, subscription](const auto&, const auto& next) mutable {
          // Further loading states are skipped; past this check the state is taken to hold either
          // data or an error.
          if (next.is_loading()) return;
          if (next.data() != nullptr)
            known.complete(*next.data());
          else
            known.complete(std::unexpected(*next.error()));
          // Handed to the GUI thread helper instead of cancelling directly in the subscription's
          // own callback.
          app_core::async::run_on_gui_thread([subscription] { subscription->cancel(); });
        });
  }
  return known.future();
}

}  // namespace

// Both key labels are read now, so later changes do not affect this notice. The closing
// continuation passes the result on unchanged; it exists to hold `run` until the dialog has
// closed.
core::Task<void> run_hotkey_change_notice(const NoticeHost& host, bool on_welcome) {
  auto run = notice_run(host);
  if (!run) return core::done_task();
  auto& scope = *host.scope;
  return maybe_show_hotkey_change(run->context, scope.read(core::hotkey_wanted_label_provider),
                                  scope.read(core::registered_hotkey_label_provider), on_welcome)
      .then(nullptr, [run](core::Task<void>::Result result) { return result; });
}

// The outer continuation holds the run while the version is pending, the inner one while the
// dialog is open. If the version lookup fails, the task fails before any seen version is recorded.
core::Task<void> run_whats_new_notice(const NoticeHost& host, bool on_welcome) {
  auto run = notice_run(host);
  if (!run) return core::done_task();
  return app_version_of(*host.scope).then(nullptr, [run, on_welcome](core::Task<std::string>::Result version) {
    if (!version) return core::Task<void>::failed(version.error());
    return maybe_show_whats_new(run->context, *version, on_welcome).then(nullptr, [run](core::Task<void>::Result r) {
      return r;
    });
  });
}

// `setup` is captured next to the run because the prompt keeps a reference to it across its steps,
// and the default instance created here has no other owner.
core::Task<void> run_ai_rules_prompt(const NoticeHost& host, std::shared_ptr<McpSetupPort> setup) {
  auto run = notice_run(host);
  if (!run) return core::done_task();
  if (!setup) setup = system_mcp_setup();
  auto* scope = host.scope;
  return maybe_prompt_ai_rules_update(run->context, *setup, [scope] { invalidate_ai_configured(*scope); })
      .then(nullptr, [run, setup](core::Task<void>::Result result) { return result; });
}

}  // namespace vault_ui::settings
