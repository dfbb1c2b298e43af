/*
 * Runs the polling tick that asks the core for waiting work and puts the core's questions to the
 * user. A tick walks one chain of asynchronous calls: outside changes, the popup's copy request,
 * its lock request, a confirmation card, then an AI request, each step starting the next or ending
 * the tick. RequestPoller owns that chain and the flags confirming_ and ai_requesting_, which stop
 * a second card from opening over the first of its kind. It talks to the screen through a
 * presenter, whose dialog version here brings the window forward, converts between the poll's
 * types and the dialogs' types, and hands the outcome back as a future. Any path through a tick
 * has to reach end_tick() once, or quiet() stays false.
 */
#include "apps/orbalen/main/request_polling.hpp"

#include <fmt/format.h>

#include <QStringList>
#include <QWindow>

#include "app_core/services/auto_lock_service.hpp"
#include "app_core/services/auto_sync.hpp"
#include "app_core/services/clipboard_security_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/services/watchtower.hpp"
#include "apps/orbalen/services/service_task.hpp"
#include "base/log.hpp"
#include "design_system/widgets/zelvi_toast.hpp"
#include "generated/apps/orbalen/bridge/records/native.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "platform/desktop/x11_connection.hpp"
#include "vault_ui/ai/ai_duplicate_dialog.hpp"
#include "vault_ui/ai/ai_open_request_dialog.hpp"
#include "vault_ui/l10n/labels.hpp"

namespace apps::orbalen {

namespace core = app_core::services;
namespace ds = design_system;

namespace {

// The kind of the core's notice that it will not serve a browser.
constexpr std::string_view untrusted_browser_notice = "untrusted_browser";
constexpr std::chrono::milliseconds notice_base_time{2000};
constexpr std::chrono::milliseconds notice_time_per_character{60};

using app_core::l10n::AppLocalizations;
using Text = std::string_view (AppLocalizations::*)() const noexcept;

// The length comes from the view, so the text needs no terminating zero.
QString poll_qtext(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString poll_text(core::AppLocale locale, Text text) {
  return poll_qtext((vault_ui::l10n::localizations_for(locale).*text)());
}

// Null both when the read gives nothing and when it gives an empty pointer, so callers need one
// check before use.
template <class T>
std::shared_ptr<T> poll_service(app_core::state::Scope& scope, const app_core::state::ServiceProvider<T>& provider) {
  auto found = scope.read(provider);
  return found ? *found : nullptr;
}

// A call whose answer nobody waits for and whose failure is dropped.
template <class T, class E>
void poll_dropped(app_core::async::Future<T, E> call) {
  // No anchor is passed, and none is needed: the callback captures nothing that could be gone when
  // the answer arrives.
  call.then(nullptr, [](typename app_core::async::Future<T, E>::Result) {});
}

// The values go in by position, so their order must follow the fields of AiOpenCandidateView. The
// same holds for dialog_candidate_view below.
AiOpenCandidateView poll_candidate_view(const bridge::AiOpenCandidate& candidate) {
  return {candidate.item_id, candidate.title, candidate.kind, candidate.subtitle};
}

vault_ui::ai::AiOpenCandidateView dialog_candidate_view(const AiOpenCandidateView& candidate) {
  return {candidate.item_id, candidate.title, candidate.kind, candidate.subtitle};
}

// Deny leaves the switch and shares the final return with any value outside the enumerators, so an
// unexpected choice can't turn into an approval. With no default label, compilers can warn when a
// new enumerator is not handled.
AiOpenChoice poll_choice_of(vault_ui::ai::AiOpenChoice choice) {
  switch (choice) {
    case vault_ui::ai::AiOpenChoice::AllowUnlock: return AiOpenChoice::allow_unlock;
    case vault_ui::ai::AiOpenChoice::AllowAlways: return AiOpenChoice::allow_always;
    case vault_ui::ai::AiOpenChoice::Deny: break;
  }
  return AiOpenChoice::deny;
}

// Built like the overload above: whatever is not one of the two saving choices ends as cancel.
AiDuplicateChoice poll_choice_of(vault_ui::ai::AiDuplicateChoice choice) {
  switch (choice) {
    case vault_ui::ai::AiDuplicateChoice::UseExisting: return AiDuplicateChoice::use_existing;
    case vault_ui::ai::AiDuplicateChoice::SaveNew: return AiDuplicateChoice::save_new;
    case vault_ui::ai::AiDuplicateChoice::Cancel: break;
  }
  return AiDuplicateChoice::cancel;
}

// The window manager keeps a window that stays on top (the pinned
// quick-access panel) above every other: while a card asks, the card's
// window is one of those, and the later raise puts it first.
void keep_above_others(QWidget& window, bool above) {
  // A widget has no window handle until its native window is created; before that there is nothing
  // to flag, and the call does nothing. bring_forward therefore shows a hidden window first.
  QWindow* handle = window.windowHandle();
  if (handle == nullptr) return;
  handle->setFlag(Qt::WindowStaysOnTopHint, above);
  // Qt writes the flag into the state of a window still to be mapped; a
  // shown one asks the window manager.
  if (window.isVisible()) platform::desktop::x11::keep_above(static_cast<std::uint32_t>(window.winId()), above);
}

// A client waits on the answer while the user is in another window, or
// the main window is closed to the tray: the window comes to the front
// with the keyboard, over the quick-access panel, until the answer.
QPointer<QWidget> bring_forward(QWidget& context) {
  // The top-level window is tracked by a QPointer because it can be destroyed while the card is
  // open; let_go then finds null.
  QPointer<QWidget> window = context.window();
  if (!window) return window;
  // The order matters: the window is restored and shown first, so that it has a handle to flag; it
  // is flagged as staying on top next; and only then raised, so the raise places it among the
  // windows that stay on top.
  if (window->isMinimized()) window->showNormal();
  if (window->isHidden()) window->show();
  keep_above_others(*window, true);
  window->raise();
  window->activateWindow();
  return window;
}

// Undoes the flag set by bring_forward. A window destroyed in the meantime reads as null and is
// skipped.
void let_go(const QPointer<QWidget>& window) {
  if (window) keep_above_others(*window, false);
}

// The dialog's answer in the poll's types; the dialogs never fail, they
// only close without a decision.
template <class PollDecision, class DialogDecision>
ShownAiDialog<PollDecision> poll_answer_of(vault_ui::ai::DecisionFuture<DialogDecision> shown,
                                           QPointer<QWidget> window) {
  // One promise serves both sides: the callback holds a copy that settles it, and the caller gets
  // its future.
  app_core::async::Promise<std::optional<PollDecision>, std::string> answered;
  shown.then(nullptr,
             [answered, window](typename vault_ui::ai::DecisionFuture<DialogDecision>::Result decided) mutable {
               // The window goes back to normal stacking before the answer is passed on, whether
               // or not there was a decision. Skipping this on one path would leave the main
               // window above all others.
               let_go(window);
               // Two things are checked: that the dialog's future succeeded, and that it holds a
               // decision. If either is missing the poll gets an empty optional, so its callers
               // read a failed dialog as one closed without a choice.
               if (decided && *decided) {
                 answered.complete(std::optional<PollDecision>(poll_decision_of(**decided)));
                 return;
               }
               answered.complete(std::optional<PollDecision>());
             });
  return answered.future();
}

}  // namespace

// The word sent to the core with resolve_ai_open_request, for example allow_always gives
// "allow_always". A value outside the enumerators gives "deny".
std::string ai_open_action(AiOpenChoice choice) {
  switch (choice) {
    case AiOpenChoice::allow_unlock: return "allow_unlock";
    case AiOpenChoice::allow_always: return "allow_always";
    case AiOpenChoice::deny: break;
  }
  return "deny";
}

// The counterpart for the duplicate question, sent through the same core call; the fallback word
// is "cancel".
std::string ai_duplicate_action(AiDuplicateChoice choice) {
  switch (choice) {
    case AiDuplicateChoice::use_existing: return "use_existing";
    case AiDuplicateChoice::save_new: return "save_new";
    case AiDuplicateChoice::cancel: break;
  }
  return "cancel";
}

// Sets the labels and the message of a plain write first, then lets the operation override them.
// "create", "edit", "delete" and unknown operations keep the write message; the others bring their
// own.
ConfirmTexts confirm_texts(const std::string& operation, core::AppLocale locale) {
  ConfirmTexts texts;
  texts.cancel_label = poll_text(locale, &AppLocalizations::request_polling_deny);
  texts.confirm_label = poll_text(locale, &AppLocalizations::request_polling_allow);
  texts.message = poll_text(locale, &AppLocalizations::request_polling_write_message);
  if (operation == "read") {
    texts.title = poll_text(locale, &AppLocalizations::request_polling_read_title);
    texts.icon = ds::ZelviIcons::eye;
    texts.message = poll_text(locale, &AppLocalizations::request_polling_read_message);
  } else if (operation == "fill") {
    texts.title = poll_text(locale, &AppLocalizations::request_polling_fill_title);
    texts.icon = ds::ZelviIcons::ai;
    // The one operation with three outcomes: once, until locked, or refused. The secondary label
    // set here is what adds the third, and answer_confirmation has a separate branch for "fill" to
    // tell them apart.
    texts.confirm_label = poll_text(locale, &AppLocalizations::request_polling_allow_once);
    texts.secondary_label = poll_text(locale, &AppLocalizations::request_polling_allow_until_locked);
    texts.message = poll_text(locale, &AppLocalizations::request_polling_fill_message);
  } else if (operation == "extension") {
    texts.title = poll_text(locale, &AppLocalizations::request_polling_extension_title);
    texts.icon = ds::ZelviIcons::browser;
    texts.message = poll_text(locale, &AppLocalizations::request_polling_extension_message);
  } else if (operation == "extension_once") {
    // A headless browser or an unnamed profile: allowed for this request only.
    texts.title = poll_text(locale, &AppLocalizations::request_polling_extension_title);
    texts.icon = ds::ZelviIcons::browser;
    texts.message = poll_text(locale, &AppLocalizations::request_polling_extension_once_message);
  } else if (operation == "extension_take") {
    texts.title = poll_text(locale, &AppLocalizations::request_polling_extension_take_title);
    texts.icon = ds::ZelviIcons::browser;
    texts.message = poll_text(locale, &AppLocalizations::request_polling_extension_take_message);
  } else if (operation == "passkey_create") {
    texts.title = poll_text(locale, &AppLocalizations::request_polling_passkey_create_title);
    texts.icon = ds::ZelviIcons::fingerprint;
    texts.message = poll_text(locale, &AppLocalizations::request_polling_passkey_create_message);
  } else if (operation == "passkey_sign_in") {
    texts.title = poll_text(locale, &AppLocalizations::request_polling_passkey_sign_in_title);
    texts.icon = ds::ZelviIcons::fingerprint;
    texts.message = poll_text(locale, &AppLocalizations::request_polling_passkey_sign_in_message);
  } else if (operation == "create") {
    texts.title = poll_text(locale, &AppLocalizations::request_polling_create_title);
    texts.icon = ds::ZelviIcons::plus;
  } else if (operation == "edit") {
    texts.title = poll_text(locale, &AppLocalizations::request_polling_edit_title);
    texts.icon = ds::ZelviIcons::edit;
  } else if (operation == "delete") {
    texts.title = poll_text(locale, &AppLocalizations::request_polling_delete_title);
    texts.icon = ds::ZelviIcons::trash;
    // Deleting is the one operation that changes the card's tone and marks the confirm button as
    // dangerous.
    texts.tone = ds::HintToneSeed::danger;
    texts.danger_confirm = true;
  } else {
    // An operation this function does not know still gets a card, with the general write title and
    // the alert icon, so it is asked about and not passed over.
    texts.title = poll_text(locale, &AppLocalizations::request_polling_write_title);
    texts.icon = ds::ZelviIcons::alert;
  }
  return texts;
}

namespace {

// The rows whose value is a secret (the core names its fields in the
// reply language, either one): shown as dots, as the secret field does
// until revealed.
bool secret_row(const QString& label) {
  // Built on the first call and then reused. Both languages are in the list because the label
  // follows the core's reply language, which need not be the one the interface uses.
  static const QStringList secret_labels = [] {
    QStringList labels;
    for (const AppLocalizations* table : {&AppLocalizations::en(), &AppLocalizations::zh()}) {
      labels << poll_qtext(table->request_polling_secret_password());
      labels << poll_qtext(table->request_polling_secret_code());
    }
    return labels;
  }();
  // The whole label is compared, with outer blanks and letter case ignored.
  return secret_labels.contains(label.trimmed(), Qt::CaseInsensitive);
}

}  // namespace

// Splits the core's summary into a headline and rows: the first line is the headline, and each
// later line is a label, a tab and a value. "Mail account\nUser\tanna" gives the headline "Mail
// account" and one row, "User" with "anna". An empty summary gives an empty headline and no rows.
ds::ConfirmDetails confirm_details_of(const std::string& summary) {
  const QStringList lines = QString::fromStdString(summary).split(QLatin1Char('\n'));
  ds::ConfirmDetails details;
  details.headline = lines.value(0);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype tab = lines[i].indexOf(QLatin1Char('\t'));
    // indexOf gives -1 for a line without a tab and 0 for one with an empty label; neither makes a
    // row.
    if (tab <= 0) continue;
    const QString label = lines[i].left(tab);
    // A secret is replaced by eight dots whatever its length, so the card does not give the length
    // away either. For other rows the value is all that follows the first tab, later tabs
    // included.
    details.rows.emplace_back(label, secret_row(label) ? QString(8, QChar(0x2022)) : lines[i].mid(tab + 1));
  }
  return details;
}

// Shown by answer_confirmation when the card closed because the client had stopped waiting.
QString confirm_timeout_text(core::AppLocale locale) {
  return poll_text(locale, &AppLocalizations::request_polling_timed_out);
}

// Turns the core's record into the presenter's view, keeping the order of the needs and of their
// candidates. The view's grant field is not set here and keeps the default from its declaration.
AiOpenRequestView open_request_view(const bridge::AiOpenRequest& request) {
  AiOpenRequestView view;
  view.client_name = request.client;
  view.client_identified = request.verified;
  for (const auto& need : request.needs) {
    AiOpenNeedView shown{need.query, need.reason, {}};
    for (const auto& candidate : need.candidates) shown.candidates.push_back(poll_candidate_view(candidate));
    view.needs.push_back(std::move(shown));
  }
  view.link_target = request.link_to;
  return view;
}

std::optional<AiDuplicateRequestView> duplicate_request_view(const bridge::AiOpenRequest& request) {
  // The duplicate question compares a new entry with an existing one; with no existing one there
  // is nothing to ask, and show_ai_request ends its turn on the empty result.
  if (!request.existing) return std::nullopt;
  return AiDuplicateRequestView{.client_name = request.client,
                                .client_identified = request.verified,
                                .project_capture = request.purpose == std::optional<std::string>("project_capture"),
                                .new_title = request.new_title.value_or(""),
                                .existing = poll_candidate_view(*request.existing),
                                .matching = request.fields,
                                .project = request.project,
                                .queued_while_away = request.from_inbox,
                                .grant = false};
}

// Renames the fields for the dialog; note that the poll's grant becomes on_paired_device, and
// link_target becomes link_to.
vault_ui::ai::AiOpenRequestView ai_dialog_view_of(const AiOpenRequestView& view) {
  vault_ui::ai::AiOpenRequestView shown{.client = view.client_name,
                                        .verified = view.client_identified,
                                        .needs = {},
                                        .link_to = view.link_target,
                                        .on_paired_device = view.grant};
  for (const auto& need : view.needs) {
    vault_ui::ai::AiOpenNeedView need_shown{need.what, need.why, {}};
    for (const auto& candidate : need.candidates) need_shown.candidates.push_back(dialog_candidate_view(candidate));
    shown.needs.push_back(std::move(need_shown));
  }
  return shown;
}

// Same mapping for the duplicate question: matching becomes same, and queued_while_away becomes
// stashed.
vault_ui::ai::AiDuplicateRequestView ai_dialog_view_of(const AiDuplicateRequestView& view) {
  return {.client = view.client_name,
          .verified = view.client_identified,
          .project_capture = view.project_capture,
          .new_title = view.new_title,
          .existing = dialog_candidate_view(view.existing),
          .same = view.matching,
          .project = view.project,
          .stashed = view.queued_while_away,
          .on_paired_device = view.grant};
}

// The way back from dialog to poll. It is used twice for one decision: when the dialog sends it
// through the resolver, and when the dialog's future reports it to the poller.
AiOpenDecision poll_decision_of(const vault_ui::ai::AiOpenDecision& decision) {
  return {poll_choice_of(decision.choice), decision.picks, decision.show_secret};
}

AiDuplicateDecision poll_decision_of(const vault_ui::ai::AiDuplicateDecision& decision) {
  return {poll_choice_of(decision.choice), decision.show_secret};
}

// The presenter over the real dialogs.

struct DialogRequestPresenter::Toasts {
  // The widget the manager was built for. It turns null when that widget is destroyed, so the next
  // toast builds a new manager even if the new page has the same address.
  QPointer<QWidget> page;
  std::unique_ptr<ds::ToastManager> manager;
};

DialogRequestPresenter::DialogRequestPresenter(QWidget* root, app_core::state::Scope& scope,
                                               app_core::time::TimerScheduler& timers)
    : root_(root), scope_(scope), timers_(timers), toasts_(std::make_unique<Toasts>()) {}

// Defined here, where Toasts is a complete type, as destroying the object behind toasts_ requires.
DialogRequestPresenter::~DialogRequestPresenter() = default;

// The root can be replaced at any time; a card already open keeps the context it was given, and
// the next request reads the new one.
void DialogRequestPresenter::set_root(QWidget* root) { root_ = root; }

void DialogRequestPresenter::set_zoom(ds::Zoom* zoom) { zoom_ = zoom; }

// Without a zoom object the dialogs use the default scale.
ds::Scale DialogRequestPresenter::scale() const { return zoom_ ? zoom_->scale() : ds::Scale(); }

// Null when no root is set or the root was destroyed, so callers must check it before showing
// anything.
QWidget* DialogRequestPresenter::root_context() { return root_.data(); }

ShownConfirm DialogRequestPresenter::confirm(QWidget& context, ds::ConfirmOptions options) {
  // The window is brought up before the dialog is created over it, and stays on top until the
  // callback below lets it go.
  QPointer<QWidget> window = bring_forward(context);
  app_core::async::Promise<ds::ConfirmAnswer, std::string> answered;
  ds::ConfirmDialog::show(context, std::move(options), scale())
      .then(nullptr, [answered, window](ds::ConfirmFuture::Result result) mutable {
        let_go(window);
        // A failed dialog is turned into an empty answer, which the poller treats as not approved.
        answered.complete(result ? *result : ds::ConfirmAnswer());
      });
  return answered.future();
}

void DialogRequestPresenter::toast(QWidget& context, const QString& message) {
  // The manager belongs to one page. It is rebuilt when the context changes, with the old one
  // removed before page points to the new widget.
  if (toasts_->page != &context || !toasts_->manager) {
    toasts_->manager.reset();
    toasts_->page = &context;
    toasts_->manager = std::make_unique<ds::ToastManager>(context, timers_);
  }
  ds::ToastOptions options;
  options.tone = ds::ToastTone::info;
  options.icon = ds::ZelviIcons::info;
  toasts_->manager->show(message, std::move(options));
}

// Long enough to read the whole text: two seconds and a little more for each character.
void DialogRequestPresenter::notice(QWidget& context, const QString& message) {
  if (toasts_->page != &context || !toasts_->manager) {
    toasts_->manager.reset();
    toasts_->page = &context;
    toasts_->manager = std::make_unique<ds::ToastManager>(context, timers_);
  }
  ds::ToastOptions options;
  options.tone = ds::ToastTone::warning;
  options.icon = ds::ZelviIcons::alert;
  options.whole_message = true;
  // A message of 50 characters stays for 2000 + 60 * 50 = 5000 ms. size() counts UTF-16 units, so
  // a character outside the basic plane adds its time twice.
  options.duration = notice_base_time + notice_time_per_character * message.size();
  toasts_->manager->show(message, std::move(options));
}

// The dialogs show the failed send's toast only while the context is
// mounted, so the toast never outlives it.
std::function<void(const std::string&)> DialogRequestPresenter::toast_over(QWidget& context) {
  return [this, &context](const std::string& message) { toast(context, QString::fromStdString(message)); };
}

ShownAiDialog<AiOpenDecision> DialogRequestPresenter::handle_ai_open_request(QWidget& context,
                                                                             const AiOpenRequestView& view,
                                                                             AiOpenResolver resolve) {
  // The dialog gets this function to send the decision itself. The future returned at the end only
  // tells the poller how the dialog ended, so the poller must not send the decision again.
  auto send = [resolve = std::move(resolve)](const vault_ui::ai::AiOpenDecision& decision) {
    return resolve(poll_decision_of(decision));
  };
  QPointer<QWidget> window = bring_forward(context);
  auto shown =
      vault_ui::ai::handle_ai_open_request(context, ai_dialog_view_of(view), vault_ui::l10n::localizations_in(scope_),
                                           scale(), std::move(send), toast_over(context));
  return poll_answer_of<AiOpenDecision>(std::move(shown), window);
}

ShownAiDialog<AiDuplicateDecision> DialogRequestPresenter::handle_ai_duplicate_request(
    QWidget& context, const AiDuplicateRequestView& view, AiDuplicateResolver resolve) {
  // As in the open request, the resolver takes the poll's type, so the dialog's decision is
  // converted just before it is sent.
  auto send = [resolve = std::move(resolve)](const vault_ui::ai::AiDuplicateDecision& decision) {
    return resolve(poll_decision_of(decision));
  };
  QPointer<QWidget> window = bring_forward(context);
  auto shown = vault_ui::ai::handle_ai_duplicate_request(context, ai_dialog_view_of(view),
                                                         vault_ui::l10n::localizations_in(scope_), scale(),
                                                         std::move(send), toast_over(context));
  return poll_answer_of<AiDuplicateDecision>(std::move(shown), window);
}

// The tick.

struct RequestPoller::Confirmation {
  // The state of one open card. The callback waiting for the user's answer owns it, and the
  // repeating check only looks at it through a weak pointer.
  explicit Confirmation(app_core::time::TimerScheduler& timers) : waiting_check(timers) {}
  std::uint64_t id = 0;
  std::string operation;
  QPointer<QWidget> context;
  // Completed when the client no longer waits; the dialog gets its future as dismiss_when and
  // closes on it.
  app_core::async::Promise<void, std::monostate> gone;
  // Tells a card that was withdrawn from one the user closed, since both arrive as an answer from
  // the dialog.
  bool expired = false;
  app_core::time::Timer waiting_check;
};

RequestPoller::RequestPoller(bridge::ZelviBridgeApi& api, app_core::state::Scope& scope,
                             std::shared_ptr<RequestPresenter> presenter, app_core::time::TimerScheduler& timers,
                             PollEffects effects)
    : api_(api), scope_(scope), presenter_(std::move(presenter)), timers_(timers), effects_(std::move(effects)) {
  // Only effects the caller left empty get a default. Each default looks its service up when it
  // runs, not here, and does nothing if the service is missing.
  if (!effects_.reload_items) {
    effects_.reload_items = [this] {
      if (auto vault = poll_service(scope_, core::vault_service_provider)) poll_dropped(vault->refresh());
    };
  }
  if (!effects_.schedule_sync) {
    effects_.schedule_sync = [this] {
      if (auto sync = poll_service(scope_, core::auto_sync_provider)) sync->schedule();
    };
  }
  if (!effects_.schedule_rescan) {
    effects_.schedule_rescan = [this] {
      if (auto rescan = poll_service(scope_, core::watchtower_auto_rescan_provider)) rescan->schedule();
    };
  }
  // Kept AI requests belong to the unlocked session, so locking drops them before they could be
  // shown after the next unlock.
  lock_listener_ = scope_.listen(core::is_unlocked_provider, [this](bool, bool unlocked) {
    if (!unlocked) ai_kept_.clear();
  });
}

RequestPoller::~RequestPoller() = default;

// True when no tick is under way, the latest one took nothing, no card is open and no AI request
// is kept. Ticks are counted, not flagged, because they can overlap: with an AI dialog open, tick
// 1 is still running while tick 2 starts and ends, which leaves 2 started and 1 ended.
bool RequestPoller::quiet() const noexcept {
  return ticks_started_ == ticks_ended_ && !took_something_ && !confirming_ && !ai_requesting_ && ai_kept_.empty();
}

// Must be called once for each tick started; a path that misses it keeps quiet() false for good.
void RequestPoller::end_tick() { ++ticks_ended_; }

// Ends the card and its tick together. Marking something as taken keeps quiet() false until a
// later tick has found nothing, as more requests may have queued up behind the card.
void RequestPoller::clear_confirming() {
  confirming_ = false;
  took_something_ = true;
  end_tick();
}

// The same for the AI dialog, whose tick has been open since the request was found.
void RequestPoller::clear_ai_requesting() {
  ai_requesting_ = false;
  took_something_ = true;
  end_tick();
}

// Does nothing while a confirmation is open or the vault is locked. An open AI dialog does not
// stop it: copy, lock and confirmation requests are still served, and poll_confirmation leaves out
// the AI step.
void RequestPoller::tick() {
  if (!mounted() || confirming_ || !scope_.read(core::is_unlocked_provider)) return;
  ++ticks_started_;
  took_something_ = false;
  external_change();
}

// A failed call counts as no change, and the tick goes on to the popup's requests either way.
void RequestPoller::external_change() {
  api_.take_external_mutation().then(anchor_.get(), [this](bridge::Future<bool>::Result changed) {
    if (changed && *changed) {
      took_something_ = true;
      reload_items(true, true);
    }
    popup_requests();
  });
}

// The flags differ by cause: an outside change asks for both, an approved AI request for a sync
// without a rescan, and an approved read for neither.
void RequestPoller::reload_items(bool schedule_sync, bool schedule_rescan) {
  effects_.reload_items();
  if (schedule_sync) effects_.schedule_sync();
  if (schedule_rescan) effects_.schedule_rescan();
}

namespace {

void log_popup_failure(const std::string& error) {
  base::log_line("[Orbalen] popup clipboard / lock request failed: " + error);
}

}  // namespace

// First the copy request, then the lock request. A failure in either is logged and skips the rest
// of the popup's part, but the tick still goes on to the confirmations, so a client waiting there
// is not held up.
void RequestPoller::popup_requests() {
  api_.take_popup_clipboard().then(
      anchor_.get(), [this](bridge::Future<std::optional<bridge::PopupClipboard>>::Result taken) {
        if (!taken) {
          log_popup_failure(taken.error().message());
          return poll_confirmation();
        }
        if (!*taken) return popup_lock();
        took_something_ = true;
        auto clipboard = poll_service(scope_, core::clipboard_security_service_provider);
        if (!clipboard) {
          log_popup_failure("clipboardSecurityServiceProvider is not bound");
          return poll_confirmation();
        }
        const std::int64_t setting = scope_.read(core::clipboard_clear_seconds_provider);
        // A setting of 30 clears after 30 seconds; 0 or less falls back to
        // popup_copy_fallback_seconds, so a copy made for the popup is always handed over with the
        // fallback time and not with zero.
        clipboard->copy_sensitive(std::move((*taken)->text), setting > 0 ? setting : popup_copy_fallback_seconds)
            .then(anchor_.get(), [this](core::Task<void>::Result copied) {
              if (!copied) {
                log_popup_failure(copied.error().message);
                return poll_confirmation();
              }
              // The lock is looked at only after the copy has finished, so when both were asked
              // for, the copy is made before the vault locks.
              popup_lock();
            });
      });
}

void RequestPoller::popup_lock() {
  api_.take_popup_lock_request().then(anchor_.get(), [this](bridge::Future<bool>::Result asked) {
    if (!asked) {
      log_popup_failure(asked.error().message());
      return poll_confirmation();
    }
    if (!*asked) return poll_confirmation();
    took_something_ = true;
    auto auto_lock = poll_service(scope_, core::auto_lock_service_provider);
    if (!auto_lock) {
      log_popup_failure("autoLockServiceProvider is not bound");
      return poll_confirmation();
    }
    auto_lock->lock_now(core::LockReason::Manual).then(anchor_.get(), [this](core::Task<void>::Result locked) {
      // After a lock there is nothing left to ask the user about, so confirmations and AI requests
      // are not polled in this tick. A lock that failed goes on to them as usual.
      if (locked) return end_tick();  // the tick ends with the lock
      log_popup_failure(locked.error().message);
      poll_confirmation();
    });
  });
}

void RequestPoller::poll_confirmation() {
  api_.poll_pending_cli_confirm().then(anchor_.get(),
                                       [this](bridge::Future<std::optional<bridge::CliConfirmRequest>>::Result polled) {
                                         // A failed poll just ends the tick; the next one asks
                                         // again.
                                         if (!polled) return end_tick();
                                         // AI requests come last, when no confirmation waits, and
                                         // only if no AI dialog is open already.
                                         if (!*polled) return ai_requesting_ ? end_tick() : next_ai_request();
                                         if (!mounted()) return end_tick();
                                         // A notice is shown and the poll goes on: it
                                         // never takes the turn of a card behind it.
                                         if ((*polled)->op == untrusted_browser_notice) {
                                           show_notice(**polled);
                                           // This is still the same tick: it asks again for the
                                           // next confirmation, so end_tick() must not be called
                                           // here.
                                           return poll_confirmation();
                                         }
                                         show_confirmation(**polled);
                                       });
}

// A notice from the core (a browser it will not serve): read, not answered.
void RequestPoller::show_notice(const bridge::CliConfirmRequest& request) {
  // Only the first line of the details is shown; any rows are left out. With no window the notice
  // is dropped, and nothing is sent back to the core.
  if (QWidget* context = presenter_->root_context())
    presenter_->notice(*context, confirm_details_of(request.details).headline);
}

void RequestPoller::show_confirmation(const bridge::CliConfirmRequest& request) {
  // Set before anything else, so ticks fired while the card is open return at once.
  // clear_confirming() resets it on each way out.
  confirming_ = true;
  QWidget* context = presenter_->root_context();
  // With no window nobody can be asked, so the request is refused straight away and the client
  // need not wait for a card that can't appear.
  if (context == nullptr) {
    poll_dropped(api_.resolve_cli_confirm(request.id, false));
    clear_confirming();
    return;
  }
  auto run = std::make_shared<Confirmation>(timers_);
  run->id = request.id;
  run->operation = request.op;
  run->context = context;
  const core::AppLocale locale = scope_.read(core::locale_provider);
  ConfirmTexts texts = confirm_texts(request.op, locale);
  ds::ConfirmOptions options{.confirm_label = texts.confirm_label,
                             .message = texts.message,
                             .title = texts.title,
                             .cancel_label = texts.cancel_label,
                             .danger_confirm = texts.danger_confirm,
                             .details = confirm_details_of(request.details),
                             .dismiss_when = run->gone.future(),
                             .icon = texts.icon,
                             .secondary_danger = false,
                             .secondary_label = texts.secondary_label,
                             .tone = texts.tone,
                             .focus_confirm = true};
  // The timer is a member of Confirmation, so a strong pointer in its own callback would make the
  // two keep each other alive.
  std::weak_ptr<Confirmation> weak = run;
  // Asks the core at intervals whether the client still waits, so that a card nobody needs any
  // more closes by itself.
  run->waiting_check.start_repeating(confirm_waiting_interval, [this, weak] {
    auto checked = weak.lock();
    if (!checked || checked->expired) return;
    api_.cli_confirm_waiting(checked->id).then(anchor_.get(), [weak](bridge::Future<bool>::Result waiting) {
      auto still = weak.lock();
      // Only a clear "no longer waiting" withdraws the card; a failed check leaves it open. Two
      // checks can be under way together, and the expired test stops the second from completing
      // gone again.
      if (!still || still->expired || !waiting || *waiting) return;
      // The flag is set before gone is completed, because completing it closes the dialog and
      // leads to answer_confirmation, which reads the flag.
      still->expired = true;
      still->gone.complete({});
    });
  });
  // This callback holds the strong pointer that keeps the card's state alive until the user
  // answers. The repeating check is stopped first, since it has no purpose once there is an
  // answer.
  presenter_->confirm(*context, std::move(options)).then(anchor_.get(), [this, run](ShownConfirm::Result answer) {
    run->waiting_check.cancel();
    if (!answer) return confirmation_failed(run->id, answer.error());
    answer_confirmation(run, *answer);
  });
}

void RequestPoller::answer_confirmation(const std::shared_ptr<Confirmation>& run, ds::ConfirmAnswer answer) {
  // The client has stopped waiting, so no answer is sent. The user is told why the card went away,
  // unless its page is gone too; confirming_ is cleared in both cases.
  if (run->expired) {
    if (run->context) presenter_->toast(*run->context, confirm_timeout_text(scope_.read(core::locale_provider)));
    clear_confirming();
    return;
  }
  if (run->operation == "fill") {
    // For "fill" the answer has three values: true is allow once (approved, not remembered), false
    // is the secondary button, allow until locked (approved and remembered), and empty is a
    // refusal.
    const bool approved = answer.has_value();
    const bool remember = answer == ds::ConfirmAnswer(false);
    api_.resolve_cli_confirm_remember(run->id, approved, remember)
        .then(anchor_.get(), [this, id = run->id](bridge::Future<void>::Result sent) {
          if (!sent) return confirmation_failed(id, sent.error().message());
          clear_confirming();
        });
    return;
  }
  // Elsewhere only true approves; false and an empty answer both refuse.
  const bool approved = answer == ds::ConfirmAnswer(true);
  api_.resolve_cli_confirm(run->id, approved)
      .then(anchor_.get(), [this, run, approved](bridge::Future<void>::Result sent) {
        if (!sent) return confirmation_failed(run->id, sent.error().message());
        // A refusal changes nothing in the vault, so the card ends now; an approval goes on to the
        // delayed reload.
        if (!approved) {
          clear_confirming();
          return;
        }
        end_confirmation(run);
      });
}

// An approved change: the list is read again once the client had time to
// write it.
void RequestPoller::end_confirmation(const std::shared_ptr<Confirmation>& run) {
  // The timer has to outlive this function, so delays_ owns it until it fires; the raw pointer is
  // used to find it there again.
  auto delay = std::make_unique<app_core::time::Timer>(timers_);
  app_core::time::Timer* timer = delay.get();
  delays_.push_back(std::move(delay));
  // confirming_ stays set during the delay, so no tick starts until the list has been read again.
  // An approved read still reloads the list, but with no sync or rescan, as !read is false.
  timer->start_once(after_approval_delay, [this, timer, read = run->operation == "read"] {
    if (mounted()) reload_items(!read, !read);
    clear_confirming();
    // Last on purpose: the erase destroys the timer whose callback is running, so nothing captured
    // may be used after it.
    std::erase_if(delays_, [timer](const auto& held) { return held.get() == timer; });
  });
}

void RequestPoller::confirmation_failed(std::uint64_t id, const std::string& error) {
  base::log_line("[Orbalen] CLI confirm dialog failed: " + error);
  // Reached when the dialog failed or its answer could not be sent; the request is refused. The
  // result of this call is dropped, so a second failure does not lead back here.
  poll_dropped(api_.resolve_cli_confirm(id, false));
  clear_confirming();
}

// A kept request goes before the core's next one.
void RequestPoller::next_ai_request() {
  if (ai_kept_.empty()) return poll_ai_request();
  // Moved out before the erase and kept as a local, because show_ai_request may put the request
  // back into ai_kept_, and a reference into the vector would not survive that.
  bridge::AiOpenRequest kept = std::move(ai_kept_.front());
  ai_kept_.erase(ai_kept_.begin());
  show_ai_request(kept);
}

void RequestPoller::poll_ai_request() {
  api_.poll_pending_ai_open_request().then(anchor_.get(),
                                           [this](bridge::Future<std::optional<bridge::AiOpenRequest>>::Result polled) {
                                             if (!polled || !*polled) return end_tick();
                                             if (!mounted()) {
                                               // The window went away while the core was answering;
                                               // the request is kept for a later tick instead of
                                               // being lost.
                                               keep_ai_request(**polled);
                                               return end_tick();
                                             }
                                             show_ai_request(**polled);
                                           });
}

void RequestPoller::keep_ai_request(const bridge::AiOpenRequest& request) {
  if (!scope_.read(core::is_unlocked_provider)) return;  // the lock took it from the core too
  base::log_line(fmt::format("[Orbalen] AI request {} kept until the window can show it", request.id));
  // Goes in at the front to keep its turn: with A and B kept, A is taken out, finds no window, and
  // returns ahead of B.
  ai_kept_.insert(ai_kept_.begin(), request);
}

void RequestPoller::show_ai_request(const bridge::AiOpenRequest& request) {
  // Stays set until the dialog ends, which holds back further AI requests while ticks go on
  // serving confirmations.
  ai_requesting_ = true;
  QWidget* context = presenter_->root_context();
  // Unlike a confirmation, an AI request without a window is not refused but kept for a later
  // tick, and quiet() stays false as long as it is.
  if (context == nullptr) {
    keep_ai_request(request);
    clear_ai_requesting();
    return;
  }
  // The callbacks run after the caller's request object may be gone, so they capture a copy of the
  // id and not the request.
  const std::uint64_t id = request.id;
  auto failed = [this](const std::string& error) {
    base::log_line("[Orbalen] AI open request dialog failed: " + error);
    clear_ai_requesting();
  };
  // Any kind other than "open" is handled as the duplicate question below.
  if (request.kind == "open") {
    // Called by the dialog with the user's decision; it turns the choice into the core's word and
    // returns the outcome, so the dialog can report a failed send.
    AiOpenResolver resolve = [this, id](const AiOpenDecision& decision) {
      return services::passed(
          api_.resolve_ai_open_request(id, ai_open_action(decision.choice), decision.item_ids, decision.show_secret));
    };
    base::log_line(fmt::format("[Orbalen] AI request {} shown to the user", id));
    presenter_->handle_ai_open_request(*context, open_request_view(request), std::move(resolve))
        .then(anchor_.get(), [this, failed](ShownAiDialog<AiOpenDecision>::Result decided) {
          if (!decided) return failed(decided.error());
          // A dialog closed without a decision counts the same as deny: no reload.
          ai_request_done(*decided && (*decided)->choice != AiOpenChoice::deny);
        });
    return;
  }
  auto view = duplicate_request_view(request);
  if (!view) {
    clear_ai_requesting();
    return;
  }
  AiDuplicateResolver resolve = [this, id](const AiDuplicateDecision& decision) {
    // The item list is empty because this question has no entries to pick, only a choice about the
    // one already shown.
    return services::passed(
        api_.resolve_ai_open_request(id, ai_duplicate_action(decision.choice), {}, decision.show_secret));
  };
  base::log_line(fmt::format("[Orbalen] AI request {} shown to the user", id));
  presenter_->handle_ai_duplicate_request(*context, *view, std::move(resolve))
      .then(anchor_.get(), [this, failed](ShownAiDialog<AiDuplicateDecision>::Result decided) {
        if (!decided) return failed(decided.error());
        ai_request_done(*decided && (*decided)->choice != AiDuplicateChoice::cancel);
      });
}

// Reloads the list and schedules a sync after an approval, but asks for no rescan. The AI turn is
// cleared in either case.
void RequestPoller::ai_request_done(bool approved) {
  if (approved && mounted()) reload_items(true, false);
  clear_ai_requesting();
}

}  // namespace apps::orbalen
