// The one screen that creates an item of any kind or changes one: a route
// page of its own, or the vault home's editor pane. It holds the form's
// model and text controllers, fetches the full item after its first frame,
// scores the password after typing pauses, changes the kind, saves,
// closes and asks before a changed form is left. The form's layout is
// ItemEditFormView's.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include "app_core/models/item_kind.hpp"
#include "app_core/models/vault_item.hpp"
#include "app_core/services/smart_paste.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/scale.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "design_system/widgets/text_controller.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/item_edit_model.hpp"
#include "vault_ui/vault/item_edit_services.hpp"
#include "vault_ui/vault/plain_clipboard.hpp"
#include "vault_ui/vault/reminder_draft.hpp"

namespace app_core::services {
class FaviconService;
class PasswordGeneratorService;
class TotpService;
}  // namespace app_core::services

namespace vault_ui::vault {

class ItemEditFormView;
class ProjectEditorController;

struct ItemEditPageParts {
  app_core::state::Scope* scope = nullptr;
  app_core::time::TimerScheduler* timers = nullptr;
  utils::ToastPresenter* toasts = nullptr;
  const app_core::l10n::AppLocalizations* table = nullptr;  // none: the scope's language
  design_system::Scale scale{};
  ItemEditServices services{};
  utils::UrlLauncher* launcher = nullptr;  // the project section's links
  PlainClipboard* clipboard = nullptr;     // the project section's ".env" paste
  // A route page pops its route; an embedded page clears the home's
  // editing or creating provider instead.
  std::function<void()> pop_route{};
  // The questions and the kind menu; none: the design system's own.
  std::function<design_system::ConfirmFuture(QWidget&, design_system::ConfirmOptions)> confirm{};
  std::function<app_core::async::Future<std::optional<app_core::models::ItemKind>, std::monostate>(
      QWidget& page, QWidget* anchor, std::vector<app_core::models::ItemKind> kinds)>
      pick_kind{};
  // The review of several pasted accounts: how many it saved, none when
  // cancelled; none: a paste of several accounts does nothing.
  std::function<app_core::services::Task<std::optional<int>>(std::vector<app_core::services::SmartPastePrefill>)>
      review_groups{};
};

struct ItemEditTarget {
  std::optional<std::string> id{};
  app_core::models::ItemKind kind = app_core::models::ItemKind::Login;  // of a new item
  bool embedded = false;
};

// Takes the item, password-generator, one-time-code and favicon services
// from the scope when made.
class ItemEditPage final : public QWidget, private ReminderDraftHost {
 public:
  ItemEditPage(ItemEditTarget target, ItemEditPageParts parts, QWidget* parent = nullptr);
  ~ItemEditPage() override;

  // True when the editor may be left; asks first for a changed form and may save.
  app_core::services::Task<bool> confirm_exit();
  // Asks confirm_exit and closes when it allows.
  void maybe_pop();
  // Saves, and closes when that worked and the page is still shown.
  void save_and_close();
  // Gives true when the item was created or written.
  app_core::services::Task<bool> save();
  void change_kind(QWidget* anchor);
  void confirm_trash();
  // Changes of the form against the item it started from (project included).
  bool dirty() const;

  const ItemEditModel& model() const noexcept { return model_; }
  ItemEditModel& model() noexcept { return model_; }
  const ItemEditTarget& target() const noexcept { return target_; }
  const ItemEditPageParts& parts() const noexcept { return parts_; }
  const app_core::l10n::AppLocalizations& table() const noexcept { return *table_; }
  ItemEditFormView* form_view() const noexcept { return form_; }
  ReminderDraft& reminder_draft() noexcept { return *reminder_; }
  ProjectEditorController* project_controller() const noexcept { return project_.get(); }
  const std::optional<std::string>& initial_stage() const noexcept { return initial_stage_; }
  int strength() const noexcept { return strength_; }
  bool show_password() const noexcept { return show_password_; }
  void toggle_show_password();
  bool url_missing() const noexcept { return url_missing_; }
  void set_url_missing(bool missing);

  // The controllers the inputs show; writes go straight to the model.
  design_system::TextController& title_ctrl() noexcept { return title_; }
  design_system::TextController& username_ctrl() noexcept { return username_; }
  design_system::ColoredPasswordController& password_ctrl() noexcept { return password_; }
  design_system::TextController& website_ctrl() noexcept { return website_; }
  design_system::TextController& notes_ctrl() noexcept { return notes_; }
  design_system::TextController& totp_ctrl() noexcept { return totp_; }
  design_system::TextController* extra_ctrl(const std::string& key) const;
  // The texts of the kind's date and month/year fields, in table order.
  std::vector<QString> picked_texts() const;
  // Kind fields whose secret is shown in clear.
  bool extra_revealed(const std::string& key) const { return revealed_extras_.contains(key); }
  void toggle_extra_revealed(const std::string& key);
  // A kind field's error changed, or the title's or one-time code's.
  void refresh_errors();
  // The site icon of the stored website (the key): what the icon service
  // holds in memory, else empty while it is fetched once; the head cell is
  // redrawn when it arrives.
  QByteArray favicon_bytes(const std::string& key);
  // A user's edit of the title or the user name of a new login: a long
  // paste of one account fills the form, of several opens the review.
  void maybe_expand_pasted_blob(const QString& text, design_system::TextController& field);
  // Runs after the first frame once; the fetch for an existing item.
  bool fetch_started() const noexcept { return fetch_started_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The reminder draft's view of the form.
  app_core::models::ItemKind kind() const override { return model_.kind(); }
  std::string field_text(std::string_view storage_key) const override;
  std::optional<app_core::models::ItemReminder> stored_reminder() const override;

  void hold_draft_if_locked();
  void load_controllers();
  void rebuild_extra_controllers();
  void make_project_controller();
  void rebuild_form();
  void after_first_frame();
  void take_prefills();
  void fetch_detail();
  void on_password_changed();
  void bind_shortcuts();
  void close_editor();
  void show_outcome_toast(int tone, const std::string& text);
  app_core::services::Task<bool> save_unchanged();
  app_core::services::Task<void> store_reminder(const std::string& id, bool is_new);
  void after_create(const std::string& id);
  design_system::ConfirmFuture ask(design_system::ConfirmOptions options);

  ItemEditTarget target_;
  ItemEditPageParts parts_;
  std::shared_ptr<app_core::services::VaultService> vault_;
  std::shared_ptr<app_core::services::PasswordGeneratorService> generator_;
  std::shared_ptr<app_core::services::TotpService> totp_service_;
  std::shared_ptr<app_core::services::FaviconService> favicon_service_;
  const app_core::l10n::AppLocalizations* table_;
  ItemEditModel model_;
  std::unique_ptr<ReminderDraft> reminder_;
  std::unique_ptr<ProjectEditorController> project_;
  std::optional<std::string> initial_stage_{};
  design_system::TextController title_;
  design_system::TextController username_;
  design_system::ColoredPasswordController password_;
  design_system::TextController website_;
  design_system::TextController notes_;
  design_system::TextController totp_;
  std::vector<std::pair<std::string, std::unique_ptr<design_system::TextController>>> extras_;
  std::set<std::string> revealed_extras_;
  app_core::time::Timer strength_timer_;
  int strength_ = 0;
  bool show_password_ = false;
  bool url_missing_ = false;
  bool focus_reminder_ = false;
  bool focus_expiry_ = false;
  bool open_kind_menu_ = false;
  bool took_focus_requests_ = false;
  bool first_frame_done_ = false;
  bool fetch_started_ = false;
  // The vault was unlocked when the editor opened.
  bool opened_unlocked_ = false;
  // The form came back from a lock.
  bool restored_draft_ = false;
  // Clears the pending prefills this editor took, and shows their toasts.
  std::function<void()> after_first_frame_prefills_{};
  // The window's close asks confirm_exit while the page lives.
  std::shared_ptr<void> leave_guard_{};
  std::map<std::string, QByteArray> favicons_;
  std::set<std::string> favicon_requests_;
  ItemEditFormView* form_ = nullptr;
};

}  // namespace vault_ui::vault
