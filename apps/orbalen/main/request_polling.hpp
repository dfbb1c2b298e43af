// The poll tick of the main window: the core never calls the UI, so every
// 500 ms while unlocked the coordinator asks it, in a fixed order, for what
// local clients left for the user (a change made by a client, the browser
// popup's copy and lock requests, a confirmation a command-line or AI
// client waits on, an AI open or save request) and sends the user's answer
// back. One flag per kind keeps a tick from opening a second dialog of a
// kind while one shows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "app_core/services/preferences_service.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/scale.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "vault_ui/ai/ai_request_rules.hpp"

namespace apps::orbalen {

namespace bridge {
class ZelviBridgeApi;
struct AiOpenRequest;
struct CliConfirmRequest;
}  // namespace bridge

// The view models the AI request dialogs take.
struct AiOpenCandidateView {
  std::string item_id;
  std::string title;
  std::string kind;
  std::string subtitle;
  friend bool operator==(const AiOpenCandidateView&, const AiOpenCandidateView&) = default;
};
struct AiOpenNeedView {
  std::string what;
  std::optional<std::string> why;
  std::vector<AiOpenCandidateView> candidates;
  friend bool operator==(const AiOpenNeedView&, const AiOpenNeedView&) = default;
};
struct AiOpenRequestView {
  std::string client_name;
  bool client_identified = false;
  std::vector<AiOpenNeedView> needs;
  std::optional<std::string> link_target;
  bool grant = false;
  friend bool operator==(const AiOpenRequestView&, const AiOpenRequestView&) = default;
};
struct AiDuplicateRequestView {
  std::string client_name;
  bool client_identified = false;
  bool project_capture = false;
  std::string new_title;
  AiOpenCandidateView existing;
  std::vector<std::string> matching;
  std::optional<std::string> project;
  bool queued_while_away = false;
  bool grant = false;
  friend bool operator==(const AiDuplicateRequestView&, const AiDuplicateRequestView&) = default;
};

enum class AiOpenChoice { allow_unlock, allow_always, deny };
struct AiOpenDecision {
  AiOpenChoice choice = AiOpenChoice::deny;
  std::vector<std::string> item_ids;
  bool show_secret = false;
};
enum class AiDuplicateChoice { use_existing, save_new, cancel };
struct AiDuplicateDecision {
  AiDuplicateChoice choice = AiDuplicateChoice::cancel;
  bool show_secret = false;
};

// The wire action of each choice.
std::string ai_open_action(AiOpenChoice choice);
std::string ai_duplicate_action(AiDuplicateChoice choice);

using AiOpenResolver = std::function<app_core::services::Task<void>(const AiOpenDecision&)>;
using AiDuplicateResolver = std::function<app_core::services::Task<void>(const AiDuplicateDecision&)>;
// A dialog's answer, or why it could not be shown.
using ShownConfirm = app_core::async::Future<design_system::ConfirmAnswer, std::string>;
template <class Decision>
using ShownAiDialog = app_core::async::Future<std::optional<Decision>, std::string>;

// What the tick shows. The AI handlers run the resolver with a decision
// (a failing resolver is their toast and yields none) and yield none when
// dismissed.
class RequestPresenter {
 public:
  virtual ~RequestPresenter() = default;
  // The root navigator's context: the main window's root widget while it
  // exists; none otherwise.
  virtual QWidget* root_context() = 0;
  virtual ShownConfirm confirm(QWidget& context, design_system::ConfirmOptions options) = 0;
  virtual void toast(QWidget& context, const QString& message) = 0;
  // A notice from the core: shown whole, for as long as it takes to read.
  virtual void notice(QWidget& context, const QString& message) = 0;
  virtual ShownAiDialog<AiOpenDecision> handle_ai_open_request(QWidget& context, const AiOpenRequestView& view,
                                                               AiOpenResolver resolve) = 0;
  virtual ShownAiDialog<AiDuplicateDecision> handle_ai_duplicate_request(QWidget& context,
                                                                         const AiDuplicateRequestView& view,
                                                                         AiDuplicateResolver resolve) = 0;
};

// The poll's request views as the AI dialogs take them (a running grant is
// what the dialogs word as an answer from a paired device), and their
// decisions back.
vault_ui::ai::AiOpenRequestView ai_dialog_view_of(const AiOpenRequestView& view);
vault_ui::ai::AiDuplicateRequestView ai_dialog_view_of(const AiDuplicateRequestView& view);
AiOpenDecision poll_decision_of(const vault_ui::ai::AiOpenDecision& decision);
AiDuplicateDecision poll_decision_of(const vault_ui::ai::AiDuplicateDecision& decision);

// The confirmation dialog, a toast and the AI request dialogs over the root
// widget, in the scope's language.
class DialogRequestPresenter final : public RequestPresenter {
 public:
  DialogRequestPresenter(QWidget* root, app_core::state::Scope& scope, app_core::time::TimerScheduler& timers);
  ~DialogRequestPresenter() override;

  void set_root(QWidget* root);
  // The window's zoom, which the confirmation card and the AI dialogs are
  // built at; 1 while none is set.
  void set_zoom(design_system::Zoom* zoom);
  QWidget* root_context() override;
  ShownConfirm confirm(QWidget& context, design_system::ConfirmOptions options) override;
  void toast(QWidget& context, const QString& message) override;
  void notice(QWidget& context, const QString& message) override;
  ShownAiDialog<AiOpenDecision> handle_ai_open_request(QWidget& context, const AiOpenRequestView& view,
                                                       AiOpenResolver resolve) override;
  ShownAiDialog<AiDuplicateDecision> handle_ai_duplicate_request(QWidget& context, const AiDuplicateRequestView& view,
                                                                 AiDuplicateResolver resolve) override;

 private:
  struct Toasts;
  std::function<void(const std::string&)> toast_over(QWidget& context);
  design_system::Scale scale() const;

  QPointer<QWidget> root_;
  QPointer<design_system::Zoom> zoom_;
  app_core::state::Scope& scope_;
  app_core::time::TimerScheduler& timers_;
  std::unique_ptr<Toasts> toasts_;
};

// The texts and look of a confirmation, by operation and language.
struct ConfirmTexts {
  QString title;
  QString message;
  QString confirm_label;
  std::optional<QString> secondary_label;
  QString cancel_label;
  design_system::ZelviIcons icon = design_system::ZelviIcons::alert;
  design_system::HintToneSeed tone = design_system::HintToneSeed::warning;
  bool danger_confirm = false;
};
ConfirmTexts confirm_texts(const std::string& operation, app_core::services::AppLocale locale);
// The summary's first line as the headline; every later line with a tab
// after its first character as a row (label before the first tab, value
// after it); other lines left out.
design_system::ConfirmDetails confirm_details_of(const std::string& summary);
QString confirm_timeout_text(app_core::services::AppLocale locale);
AiOpenRequestView open_request_view(const bridge::AiOpenRequest& request);
// None without an existing item.
std::optional<AiDuplicateRequestView> duplicate_request_view(const bridge::AiOpenRequest& request);

inline constexpr std::chrono::milliseconds confirm_waiting_interval{1000};
inline constexpr std::chrono::milliseconds after_approval_delay{500};
inline constexpr std::int64_t popup_copy_fallback_seconds = 86'400;

// What a tick changes besides the core. Left empty, each acts on the
// scope's item list, automatic sync and security rescan.
struct PollEffects {
  std::function<void()> reload_items{};
  std::function<void()> schedule_sync{};
  std::function<void()> schedule_rescan{};
};

class RequestPoller {
 public:
  RequestPoller(bridge::ZelviBridgeApi& api, app_core::state::Scope& scope, std::shared_ptr<RequestPresenter> presenter,
                app_core::time::TimerScheduler& timers, PollEffects effects = {});
  ~RequestPoller();
  RequestPoller(const RequestPoller&) = delete;
  RequestPoller& operator=(const RequestPoller&) = delete;

  // The coordinator: the tick runs while it is in the view tree.
  void set_view(QObject* view) { view_ = view; }
  // One poll tick; it goes on asynchronously.
  void tick();

  bool confirming() const noexcept { return confirming_; }
  bool ai_requesting() const noexcept { return ai_requesting_; }
  // Ticks that ran to their end (those that found the vault locked or a
  // confirmation showing never start).
  std::uint64_t ticks_ended() const noexcept { return ticks_ended_; }
  // No tick under way, none since the last took anything, and no dialog of
  // ours showing: nothing more waits until the core raises its signal again.
  // No AI request kept back for a dialog, either.
  bool quiet() const noexcept;

 private:
  struct Confirmation;
  bool mounted() const { return !view_.isNull(); }
  void end_tick();
  void clear_confirming();
  void clear_ai_requesting();
  void external_change();
  void popup_requests();
  void popup_lock();
  void poll_confirmation();
  void show_confirmation(const bridge::CliConfirmRequest& request);
  void show_notice(const bridge::CliConfirmRequest& request);
  void answer_confirmation(const std::shared_ptr<Confirmation>& run, design_system::ConfirmAnswer answer);
  void confirmation_failed(std::uint64_t id, const std::string& error);
  void end_confirmation(const std::shared_ptr<Confirmation>& run);
  void next_ai_request();
  void poll_ai_request();
  void keep_ai_request(const bridge::AiOpenRequest& request);
  void show_ai_request(const bridge::AiOpenRequest& request);
  void ai_request_done(bool approved);
  void reload_items(bool schedule_sync, bool schedule_rescan);

  bridge::ZelviBridgeApi& api_;
  app_core::state::Scope& scope_;
  std::shared_ptr<RequestPresenter> presenter_;
  app_core::time::TimerScheduler& timers_;
  PollEffects effects_;
  QPointer<QObject> view_;
  bool confirming_ = false;
  bool ai_requesting_ = false;
  std::uint64_t ticks_started_ = 0;
  std::uint64_t ticks_ended_ = 0;
  // Set by a tick that took something (and by a closed dialog, whose kind
  // may have more waiting); cleared when the next tick starts.
  bool took_something_ = false;
  std::vector<std::unique_ptr<app_core::time::Timer>> delays_;
  // The core hands each AI request out once: one taken while nothing could
  // show it waits here, oldest first, until a tick can. The lock empties
  // it, as it empties the core's requests.
  std::vector<bridge::AiOpenRequest> ai_kept_;
  app_core::state::Subscription lock_listener_;
  // Declared last: continuations that arrive after the poller is gone are dropped.
  std::unique_ptr<QObject> anchor_ = std::make_unique<QObject>();
};

}  // namespace apps::orbalen
