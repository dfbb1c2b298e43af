/*
 * Runs the editor page around an ItemEditModel: text controllers write each edit into the model's
 * form, and load_controllers carries model values back to them. The constructor builds the model,
 * or takes one held over a lock, then the controllers and last the form view; the first show event
 * schedules the prefill cleanup and the fetch of the full item. Whatever changes the item's kind
 * must rebuild the extra controllers and the project controller before the form that draws them.
 * Leaving goes through confirm_exit, which may call save, and save stores the item before its
 * reminder. Dialogs and saves outlive a single event, so their continuations check that the page
 * still exists.
 */
#include "vault_ui/vault/item_edit_page.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include <QCloseEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "app_core/services/account_tools.hpp"
#include "app_core/services/auth_service.hpp"
#include "app_core/services/favicon_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/services/watchtower.hpp"
#include "app_core/state/collaborator.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/mobile/adaptive_menu.hpp"
#include "vault_ui/router/leave_guard.hpp"
#include "vault_ui/settings/rate_prompt.hpp"
#include "vault_ui/shell/sidebar_selection.hpp"
#include "vault_ui/utils/guide_dialog.hpp"
#include "vault_ui/vault/detail/kind_change_request.hpp"
#include "vault_ui/vault/editor_focus_requests.hpp"
#include "vault_ui/vault/held_editor_draft.hpp"
#include "vault_ui/vault/home/pending_prefills.hpp"
#include "vault_ui/vault/item_edit_form.hpp"
#include "vault_ui/vault/item_edit_save.hpp"
#include "vault_ui/vault/item_kind_convert.hpp"
#include "vault_ui/vault/item_kind_fields.hpp"
#include "vault_ui/vault/item_kind_table.hpp"
#include "vault_ui/vault/project_editor_controller.hpp"
#include "vault_ui/vault/smart_paste_flow.hpp"

namespace vault_ui::vault {

namespace ds = design_system;
namespace models = app_core::models;
namespace svc = app_core::services;
using models::ItemKind;
using svc::Task;

namespace {

// The score is asked for only after typing has rested this long.
constexpr std::chrono::milliseconds strength_pause{200};

QString page_text(const std::string& text) { return QString::fromStdString(text); }
QString page_text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The model holds UTF-8 and the controllers hold QString, so each crossing converts.
std::string page_utf8(const QString& text) { return text.toUtf8().toStdString(); }
QString page_secret_text(const base::SecretString& value) {
  return QString::fromUtf8(value.view().data(), static_cast<qsizetype>(value.view().size()));
}

// Null when the list isn't loaded or lacks the id. The pointer is borrowed from the list and meant
// for use at once; for_existing copies the item.
const models::VaultItem* page_listed_item(app_core::state::Scope& scope, const std::string& id) {
  const auto items = scope.read(svc::vault_items_provider);
  if (!items) return nullptr;
  for (const auto& item : *items)
    if (item && item->id == id) return item.get();
  return nullptr;
}

ItemEditModel page_start_model(const ItemEditTarget& target, app_core::state::Scope& scope, models::TimeMs now,
                               const app_core::l10n::AppLocalizations& table) {
  if (!target.id) return ItemEditModel::for_new(target.kind, now);
  return ItemEditModel::for_existing(*target.id, page_listed_item(scope, *target.id), now, table);
}

template <class T>
std::shared_ptr<T> page_service(app_core::state::Scope& scope, const app_core::state::ServiceProvider<T>& provider) {
  // For services the page can do without: null when the scope has none.
  if (auto found = scope.read(provider)) return *found;
  return nullptr;
}

}  // namespace

// The order of the steps below matters. The project controller reads the model, prefills write
// into both, and load_controllers then shows the result. The main text controllers are connected
// only after that first load, and rebuild_form needs the layout to exist.
ItemEditPage::ItemEditPage(ItemEditTarget target, ItemEditPageParts parts, QWidget* parent)
    : QWidget(parent),
      target_(std::move(target)),
      parts_(std::move(parts)),
      vault_(app_core::state::collaborator(*parts_.scope, svc::vault_service_provider)),
      generator_(app_core::state::collaborator(*parts_.scope, svc::password_generator_service_provider)),
      totp_service_(app_core::state::collaborator(*parts_.scope, svc::totp_service_provider)),
      favicon_service_(app_core::state::collaborator(*parts_.scope, svc::favicon_service_provider)),
      table_(parts_.table ? parts_.table : &l10n::localizations_in(*parts_.scope)),
      model_(page_start_model(target_, *parts_.scope, parts_.timers->clock().unix_ms(), *table_)),
      strength_timer_(*parts_.timers) {
  setObjectName("item_edit_page");
  setFocusPolicy(Qt::StrongFocus);
  auto& scope = *parts_.scope;
  // Remembered for the destructor: only a page opened on an unlocked vault can have been closed by
  // a lock.
  opened_unlocked_ = scope.read(svc::is_unlocked_provider);
  // The form this editor had when the vault locked comes back as it was.
  if (auto held = take_held_editor_draft(scope, target_.id, target_.kind)) {
    model_ = std::move(*held);
    restored_draft_ = true;
  }
  // These are one-time requests left in the scope for this item. They are read here and cleared
  // after the first frame.
  if (target_.id) {
    focus_reminder_ = scope.read(reminder_focus_item_provider) == target_.id;
    focus_expiry_ = scope.read(expiry_focus_item_provider) == target_.id;
    open_kind_menu_ = scope.read(detail::kind_change_item_provider) == target_.id;
    took_focus_requests_ = focus_reminder_ || focus_expiry_ || open_kind_menu_;
  }
  reminder_ = std::make_unique<ReminderDraft>(static_cast<const ReminderDraftHost&>(*this), parts_.timers->clock());
  make_project_controller();
  // make_project_controller starts from the stored item, so the held draft's own project snapshot
  // is loaded over it.
  if (restored_draft_ && project_ && model_.form().project) project_->load(*model_.form().project);
  if (project_ && target_.id) {
    if (const auto stage = scope.read(project_view_stage_provider); stage && stage->item_id == *target_.id)
      initial_stage_ = stage->stage;
  }
  rebuild_extra_controllers();
  // A restored draft already has its texts; prefills would write over them.
  if (model_.is_new() && !restored_draft_) take_prefills();
  load_controllers();
  // Ties one controller to one form field. The reference captured is to a member of the page,
  // which also is the connection's context.
  auto write = [this](design_system::TextController& ctrl, auto apply) {
    connect(&ctrl, &design_system::TextController::changed, this, [&ctrl, apply] { apply(ctrl.text()); });
  };
  write(title_, [this](const QString& text) { model_.form().title = page_utf8(text); });
  write(username_, [this](const QString& text) { model_.form().username = page_utf8(text); });
  write(website_, [this](const QString& text) { model_.form().website = page_utf8(text); });
  write(notes_, [this](const QString& text) { model_.form().notes = page_utf8(text); });
  write(totp_, [this](const QString& text) { model_.form().totp = base::SecretString(page_utf8(text)); });
  write(password_, [this](const QString& text) {
    const auto next = base::SecretString(page_utf8(text));
    // Setting the same text again, as load_controllers can, must not restart the strength timer.
    if (next == model_.form().password) return;
    model_.form().password = next;
    on_password_changed();
  });
  // toggle_show_password switches this together with show_password_.
  password_.set_enabled(false);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  rebuild_form();
  on_password_changed();
  bind_shortcuts();
  if (auto guards = scope.read(router::leave_guards_provider); guards && *guards) {
    // The guard can be asked after the page is gone, so both callbacks go through a QPointer: a
    // missing page agrees to leave and isn't dirty.
    QPointer<ItemEditPage> self(this);
    leave_guard_ = (*guards)->add(
        [self]() -> Task<bool> {
          if (!self) return Task<bool>::ready(true);
          return self->confirm_exit().then(nullptr, [self](Task<bool>::Result may_leave) {
            const bool agreed = may_leave && *may_leave;
            // An agreed leave also closes the editor here, so that the state that opened it is
            // cleared.
            if (agreed && self) self->close_editor();
            return agreed;
          });
        },
        [self] { return self && self->dirty(); });
  }
}

ItemEditPage::~ItemEditPage() {
  // Comes first because it still reads the model and the project controller.
  hold_draft_if_locked();
  strength_timer_.cancel();
  // The forms' inputs point at the controllers: they go first, also the
  // replaced ones still waiting for deletion.
  form_ = nullptr;
  // Left to the QWidget destructor, the children would die only after this class's members, the
  // controllers among them.
  for (auto* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
}

// The vault locked under a changed form (the lock closes the editor with
// everything of the vault): the form waits for the next unlock.
void ItemEditPage::hold_draft_if_locked() {
  auto& scope = *parts_.scope;
  // Three ways to hold nothing: the page opened locked, the vault is still unlocked (an ordinary
  // close), or the form has no changes.
  if (!opened_unlocked_ || scope.read(svc::is_unlocked_provider) || !dirty()) return;
  ItemEditModel held = model_;
  held.end_save();  // a save cut off by the lock did not happen
  // The model knows project edits only as a snapshot, so the controller's current state is copied
  // into the held form.
  if (project_) held.form().project = project_->snapshot();
  hold_editor_draft(scope, {.item_id = target_.id, .kind = model_.kind(), .vault_id = {}, .model = std::move(held)});
}

// Works in two stages. The values go into the form and the project controller now; clearing the
// requests and showing the toasts waits for after_first_frame. Nothing is scheduled when no
// prefill was taken.
void ItemEditPage::take_prefills() {
  auto taken = home::take_pending_prefills(*parts_.scope, model_.kind(), model_.form(), project_.get());
  if (!taken.any()) return;
  if (taken.url_missing) url_missing_ = *taken.url_missing;
  after_first_frame_prefills_ = [this, taken] {
    home::clear_taken_prefills(*parts_.scope, taken);
    if (!parts_.toasts) return;
    for (const auto& toast : home::taken_prefill_toasts(*table_, taken)) parts_.toasts->show(toast);
  };
}

// Answers at once with what is at hand: first the page's own map, then what the service holds.
// Otherwise it starts a fetch and returns empty bytes; the head icon is refreshed when the fetch
// succeeds.
QByteArray ItemEditPage::favicon_bytes(const std::string& key) {
  if (key.empty()) return {};
  if (const auto found = favicons_.find(key); found != favicons_.end()) return found->second;
  if (const auto held = favicon_service_->peek(key))
    return QByteArray(reinterpret_cast<const char*>(held->data()), static_cast<qsizetype>(held->size()));
  // Each key is requested once per page. Calls made meanwhile, or after a failed fetch, get empty
  // bytes instead of a new request.
  if (!favicon_requests_.insert(key).second) return {};
  favicon_service_->fetch(key).then(this, [this, key](svc::IconTask::Result bytes) {
    if (!bytes || !*bytes) return;
    favicons_[key] =
        QByteArray(reinterpret_cast<const char*>((*bytes)->data()), static_cast<qsizetype>((*bytes)->size()));
    if (form_) form_->refresh_head_icon();
  });
  return {};
}

void ItemEditPage::maybe_expand_pasted_blob(const QString& text, design_system::TextController& field) {
  // Filling this form is allowed only for a new login. The action is worked out before the field
  // is cleared, since the clear empties the text it came from.
  auto action = pasted_blob_action(page_utf8(text), model_.is_new() && model_.kind() == ItemKind::Login);
  if (!action) return;
  field.clear();
  if (auto* fill = std::get_if<PastedBlobFill>(&*action)) {
    // Writes into the model only; the controllers and the strength follow in the next two calls.
    const auto url_missing = apply_smart_paste(model_.form(), ItemKind::Login, fill->account);
    load_controllers();
    on_password_changed();
    set_url_missing(url_missing.value_or(false));
    if (parts_.toasts) parts_.toasts->show(std::string(table_->smart_paste_filled()));
    return;
  }
  if (!parts_.review_groups) return;
  auto groups = std::move(std::get<SmartPasteReview>(*action).groups);
  // The dialog opens once the input's own edit has finished.
  QPointer<ItemEditPage> self(this);
  QTimer::singleShot(0, this, [self, groups = std::move(groups)]() mutable {
    if (!self) return;
    self->parts_.review_groups(std::move(groups)).then(self.data(), [self](Task<std::optional<int>>::Result saved) {
      // There are three ways to have no count: a failed task, a dismissed review and zero saved
      // accounts. None of them shows a toast or closes the editor.
      if (!self || !saved || !*saved || **saved <= 0) return;
      if (self->parts_.toasts) self->parts_.toasts->show(self->table_->smart_paste_saved_accounts(**saved));
      // The accounts were saved elsewhere, so an untouched editor has no more use; one with
      // changes stays open.
      if (!self->dirty()) self->close_editor();
    });
  });
}

void ItemEditPage::make_project_controller() {
  project_.reset();
  // project_ stays null for other kinds, and the rest of the page tests it for that.
  if (model_.kind() != ItemKind::Project) return;
  const auto& original = model_.original();
  // Default data is for new projects only. An existing one without data starts empty, so that
  // defaults don't pass for stored content before the fetch.
  auto project_data = original.project
                          ? *original.project
                          : (model_.is_new() ? ProjectEditorController::default_project_data() : models::ProjectData{});
  project_ = std::make_unique<ProjectEditorController>(std::move(project_data));
}

void ItemEditPage::rebuild_extra_controllers() {
  std::vector<std::pair<std::string, std::unique_ptr<design_system::TextController>>> next;
  for (const auto& [key, value] : model_.form().extras) {
    auto ctrl = std::make_unique<design_system::TextController>(page_secret_text(value));
    auto* raw = ctrl.get();
    // The handler finds its entry by key on each edit, because apply_fetched and conversions
    // replace the extras and a kept pointer would dangle.
    connect(raw, &design_system::TextController::changed, this, [this, extra_key = key, raw] {
      for (auto& [stored_key, stored] : model_.form().extras)
        if (stored_key == extra_key) stored = base::SecretString(page_utf8(raw->text()));
    });
    next.emplace_back(key, std::move(ctrl));
  }
  // The old form still points at the old controllers until it is rebuilt.
  auto old = std::move(extras_);
  // The new set is in place before the old one is given up, so extra_ctrl finds only the new
  // controllers from here on.
  extras_ = std::move(next);
  for (auto& [key, ctrl] : old) ctrl.release()->deleteLater();
}

design_system::TextController* ItemEditPage::extra_ctrl(const std::string& key) const {
  for (const auto& [stored_key, ctrl] : extras_)
    if (stored_key == key) return ctrl.get();
  return nullptr;
}

// Reads the date and month cells from their controllers, not from the model. A missing controller
// adds an empty text, so lists taken before and after a load line up.
std::vector<QString> ItemEditPage::picked_texts() const {
  std::vector<QString> texts;
  for (const auto& spec : item_field_specs(model_.kind())) {
    if (spec.input != ItemFieldInput::date && spec.input != ItemFieldInput::month_year) continue;
    for (const auto key : spec.storage_keys()) {
      const auto* ctrl = extra_ctrl(std::string(key));
      texts.push_back(ctrl ? ctrl->text() : QString());
    }
  }
  return texts;
}

// Copies the model's form into the controllers and must run after rebuild_extra_controllers, or
// the new kind's cells are not found and are skipped.
void ItemEditPage::load_controllers() {
  const auto& form = model_.form();
  title_.set_text(page_text(form.title));
  username_.set_text(page_text(form.username));
  password_.set_text(page_secret_text(form.password));
  website_.set_text(page_text(form.website));
  notes_.set_text(page_text(form.notes));
  totp_.set_text(page_secret_text(form.totp));
  for (const auto& [key, value] : form.extras)
    if (auto* ctrl = extra_ctrl(key)) ctrl->set_text(page_secret_text(value));
}

// The old view is hidden and deleted later, not at once, because the call may come from one of its
// own controls.
void ItemEditPage::rebuild_form() {
  auto* old = form_;
  form_ = new ItemEditFormView(*this, this);
  layout()->addWidget(form_);
  if (old) {
    layout()->removeWidget(old);
    old->hide();
    old->deleteLater();
  }
}

std::string ItemEditPage::field_text(std::string_view storage_key) const {
  if (const auto* value = models::find_extra(model_.form().extras, storage_key)) return std::string(value->view());
  return {};
}

std::optional<models::ItemReminder> ItemEditPage::stored_reminder() const {
  if (model_.is_new()) return std::nullopt;
  return model_.original().reminder.as_optional();
}

void ItemEditPage::toggle_show_password() {
  show_password_ = !show_password_;
  password_.set_enabled(show_password_);
  // Queued so that the control that was pressed finishes its event before its form is replaced.
  QMetaObject::invokeMethod(
      this, [this] { rebuild_form(); }, Qt::QueuedConnection);
}

void ItemEditPage::set_url_missing(bool missing) {
  url_missing_ = missing;
  if (form_) form_->refresh_website_hint();
}

void ItemEditPage::toggle_extra_revealed(const std::string& key) {
  // erase gives 0 when the key wasn't revealed, and then it is added.
  if (!revealed_extras_.erase(key)) revealed_extras_.insert(key);
}

void ItemEditPage::refresh_errors() {
  if (form_) form_->refresh_errors();
}

// The model's own dirty doesn't look at project data, so the controller is asked as well.
bool ItemEditPage::dirty() const { return model_.dirty() || (project_ && project_->dirty()); }

void ItemEditPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A new item is typed at once, from its title (Ctrl+N, the new-item menu).
  QWidget* title =
      model_.is_new() && !first_frame_done_ && form_ && form_->title_input() ? form_->title_input()->editor() : nullptr;
  if (title != nullptr && title->isVisible()) {
    title->setFocus(Qt::OtherFocusReason);
  } else {
    // The page takes the focus itself so that its shortcuts work before any field is clicked.
    setFocus(Qt::OtherFocusReason);
  }
  if (first_frame_done_) return;
  // Later shows, such as a return to the page, must not fetch again or take the prefills twice.
  first_frame_done_ = true;
  // After the first frame: a zero-delay timer that ends with the page.
  QTimer::singleShot(0, this, [this] { after_first_frame(); });
}

void ItemEditPage::after_first_frame() {
  // Runs before the fetch, so the prefills are settled when the fetched item arrives.
  if (auto prefills = std::move(after_first_frame_prefills_)) prefills();
  if (took_focus_requests_) {
    auto& scope = *parts_.scope;
    // Cleared so that the next editor opened for this item doesn't act on an old request; the
    // flags read in the constructor still serve this page.
    scope.set(reminder_focus_item_provider, std::optional<std::string>());
    scope.set(expiry_focus_item_provider, std::optional<std::string>());
    scope.set(detail::kind_change_item_provider, std::optional<std::string>());
  }
  if (target_.id) fetch_detail();
}

void ItemEditPage::fetch_detail() {
  fetch_started_ = true;
  vault_->fetch_detail(*target_.id).then(this, [this](Task<models::VaultItemPtr>::Result fetched) {
    // Without an item detail_loaded stays false, and change_kind goes on refusing.
    if (!fetched || !*fetched) return;
    const auto& item = **fetched;
    // Taken before apply_fetched, which can replace the placeholder's kind.
    const auto kind_before = model_.kind();
    // A draft held over a lock already has the item it was started from:
    // the fetch must not fill the fields the user emptied.
    const bool keep_draft = restored_draft_ && model_.detail_loaded();
    if (!keep_draft) model_.apply_fetched(item);
    if (keep_draft) {
      // Only the reminder below comes from the fetch.
    } else if (model_.kind() != kind_before) {
      // The placeholder was never the item: everything kind-bound anew.
      rebuild_extra_controllers();
      // Builds from the model's original, which by now is the fetched item, so this branch needs
      // no separate load of project data.
      make_project_controller();
      load_controllers();
      rebuild_form();
    } else {
      // apply_fetched changed only the model, so the controllers still hold the old texts until
      // the next call.
      const auto picked_before = picked_texts();
      load_controllers();
      // A picker shows its value as drawn: one the fetch filled in (a
      // card's expiry, a passport's dates) needs its cells drawn again.
      if (form_ && picked_texts() != picked_before) form_->rebuild_fields();
      if (project_ && item.project) project_->load(*item.project);
    }
    // A reminder already in the draft wins over the fetched one. after_details_loaded follows, so
    // it sees the final draft.
    if (!reminder_->reminder() && item.reminder) reminder_->apply_reminder_to_draft(*item.reminder);
    reminder_->after_details_loaded(focus_reminder_);
    if (form_) form_->refresh_lists();
    if (focus_reminder_ && form_) {
      QPointer<ItemEditPage> self(this);
      // Scrolling waits for the event loop, because the lists and cells were just redrawn.
      QTimer::singleShot(0, this, [self] {
        if (self && self->form_) self->form_->scroll_to(self->form_->reminder_section());
      });
    } else if (focus_expiry_ && form_) {
      QTimer::singleShot(0, this, [this] {
        if (form_) form_->scroll_to(form_->expiry_cell() ? form_->expiry_cell() : form_->reminder_section());
      });
    }
    // Opened only here, since change_kind turns away an existing item whose details are missing.
    // The flag is cleared first, so the menu opens once.
    if (open_kind_menu_) {
      open_kind_menu_ = false;
      QTimer::singleShot(0, this, [this] {
        QWidget* anchor = form_ ? form_->kind_switcher() : nullptr;
        // A hidden switcher can't hold a menu, so the menu then opens without an anchor.
        change_kind(anchor && anchor->isVisible() ? anchor : nullptr);
      });
    }
  });
}

// Each change cancels the waiting timer, so a run of keystrokes leads to one evaluation. An empty
// password scores 0 at once, without asking the generator.
void ItemEditPage::on_password_changed() {
  strength_timer_.cancel();
  if (model_.form().password.empty()) {
    strength_ = 0;
    if (form_) form_->refresh_strength();
    return;
  }
  if (form_) form_->refresh_strength();
  strength_timer_.start_once(strength_pause, [this, text = model_.form().password] {
    generator_->evaluate_score(text).then(this, [this](Task<int>::Result score) {
      if (!score) return;
      // Keeps the score within 0 to 4: a 5 would count as 4.
      strength_ = std::clamp(*score, 0, 4);
      if (form_) form_->refresh_strength();
    });
  });
}

void ItemEditPage::bind_shortcuts() {
  const auto add = [this](QKeySequence keys, std::function<void()> action) {
    auto* shortcut = new QShortcut(keys, this);
    // Limits the keys to when the focus is in this page or a child, so other parts of the window
    // keep theirs.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, std::move(action));
  };
  add(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { save_and_close(); });
  // Qt tells the main Return key from the keypad's Enter, so each combination is bound twice.
  add(QKeySequence(Qt::CTRL | Qt::Key_Return), [this] { save_and_close(); });
  add(QKeySequence(Qt::CTRL | Qt::Key_Enter), [this] { save_and_close(); });
  add(QKeySequence(Qt::META | Qt::Key_Return), [this] { save_and_close(); });
  add(QKeySequence(Qt::META | Qt::Key_Enter), [this] { save_and_close(); });
  add(QKeySequence(Qt::Key_Escape), [this] { maybe_pop(); });
}

ds::ConfirmFuture ItemEditPage::ask(ds::ConfirmOptions options) {
  // A supplied confirm replaces the dialog entirely, with the same options and the same kind of
  // answer.
  if (parts_.confirm) return parts_.confirm(*this, std::move(options));
  return ds::ConfirmDialog::show(*this, std::move(options), parts_.scale);
}

// True means the editor may close. The dialog's answer has three states: true saves, false
// discards, and none stays. With changes and "save" chosen, the result is that of the save, so a
// failed one keeps the editor open.
Task<bool> ItemEditPage::confirm_exit() {
  if (!dirty()) return Task<bool>::ready(true);
  const auto question = exit_question(model_, *table_);
  ds::ConfirmOptions options;
  options.title = page_text(question.title);
  options.message = page_text(question.message);
  options.confirm_label = page_text(question.save);
  options.secondary_label = page_text(question.discard);
  options.secondary_danger = true;
  options.cancel_label = page_text(question.cancel);
  options.tone = ds::HintToneSeed::warning;
  QPointer<ItemEditPage> self(this);
  // The answer either settles the result at once or leads to a save that ends later; the promise
  // joins both paths into one task.
  app_core::async::Promise<bool, svc::ServiceError> done;
  ask(std::move(options)).then(this, [self, done](ds::ConfirmFuture::Result answer) mutable {
    if (!self || !answer || !answer->has_value()) return done.complete(false);
    if (!**answer) return done.complete(true);
    self->save().then(nullptr, [done](Task<bool>::Result saved) mutable { done.complete(saved && *saved); });
  });
  return done.future();
}

void ItemEditPage::maybe_pop() {
  // The first task may already have saved; close_editor only closes.
  confirm_exit().then(this, [this](Task<bool>::Result may_leave) {
    if (may_leave && *may_leave) close_editor();
  });
}

void ItemEditPage::save_and_close() {
  save().then(this, [this](Task<bool>::Result saved) {
    if (saved && *saved) close_editor();
  });
}

void ItemEditPage::show_outcome_toast(int tone, const std::string& text) {
  if (!parts_.toasts || text.empty()) return;
  switch (static_cast<SaveToastTone>(tone)) {
    case SaveToastTone::Error: parts_.toasts->show_error(text); break;
    case SaveToastTone::Info: parts_.toasts->show_info(text, std::chrono::milliseconds(3000)); break;
    case SaveToastTone::Success: parts_.toasts->show(text); break;
    case SaveToastTone::None: break;
  }
}

Task<bool> ItemEditPage::save() {
  // The services are passed on by dereferencing. The continuation captures these pointers, so both
  // stay alive until the save ends even if the page goes first.
  auto vault = vault_;
  auto totp = totp_service_;
  // An existing project whose details never arrived has an incomplete controller. Leaving the
  // snapshot out then keeps the stored project data.
  if (project_ && (model_.is_new() || model_.detail_loaded())) model_.form().project = project_->snapshot();
  const ItemSaveServices services{*vault, *totp, parts_.timers->clock()};
  const bool is_new = model_.is_new();
  QPointer<ItemEditPage> self(this);
  // Applies only once the details are loaded. A new item always goes through save_item.
  if (!is_new && model_.detail_loaded() && !dirty()) return save_unchanged();
  return save_item(model_, services, this, *table_)
      .then(this, [self, vault, totp, is_new](Task<ItemSaveOutcome>::Result outcome) -> Task<bool> {
        if (!self || !outcome) return Task<bool>::ready(false);
        if (!outcome->saved) {
          self->refresh_errors();
          self->show_outcome_toast(static_cast<int>(outcome->tone), outcome->toast);
          return Task<bool>::ready(false);
        }
        // A new item has its lasting id only after the save; until then the model carries the
        // draft id.
        const auto id = outcome->created_id.value_or(self->model_.original().id);
        const auto toast = outcome->toast;
        const auto tone = static_cast<int>(outcome->tone);
        // The reminder comes second because it is stored under the item's id. The success toast
        // waits until that step has ended.
        return self->store_reminder(id, is_new).then(self.data(), [self, id, is_new, toast, tone](auto) {
          // The item is saved by now, so a closed page still reports true.
          if (!self) return true;
          if (is_new) self->after_create(id);
          self->show_outcome_toast(tone, toast);
          if (auto controller = page_service(*self->parts_.scope, svc::watchtower_controller_provider))
            controller->rescan();
          return true;
        });
      });
}

// Nothing of the item changed: it is not written again (a write would add
// a version that differs in nothing), and no toast claims a save. A changed
// reminder is still stored, and said so.
Task<bool> ItemEditPage::save_unchanged() {
  // The reminder can follow an expiry, so it is brought in line before being compared.
  reminder_->sync_reminder_with_expiry();
  const bool reminder_changed = reminder_->reminder_changed(reminder_->reminder_from_draft());
  QPointer<ItemEditPage> self(this);
  return store_reminder(model_.original().id, false).then(this, [self, reminder_changed](auto) {
    if (self && reminder_changed)
      self->show_outcome_toast(static_cast<int>(SaveToastTone::Success),
                               update_toast_text(svc::EditSaveResult::Saved, *self->table_));
    return true;
  });
}

Task<void> ItemEditPage::store_reminder(const std::string& id, bool is_new) {
  reminder_->sync_reminder_with_expiry();
  const auto next = reminder_->reminder_from_draft();
  // A new item has no stored reminder, so only a set one is written. For an existing item a
  // removal counts as a change too.
  const bool write = is_new ? next.has_value() : reminder_->reminder_changed(next);
  if (!write) return svc::done_task();
  // Captures the vault, the id and the reminder but not the page, so it can run after the page has
  // closed.
  auto store = [vault = vault_, id, next] { vault->set_reminder(id, next); };
  // Removing a reminder needs no permission, so it is done directly.
  if (!next) {
    store();
    return svc::done_task();
  }
  const utils::ActionView view{QPointer<QObject>(this), table_, parts_.toasts, parts_.scope};
  // Passed on by reference, so the last continuation holds these shared pointers to keep them
  // alive while the permission question is open.
  auto dialogs = std::make_shared<utils::WidgetGuidePresenter>(*this, parts_.scale);
  auto opener = std::make_shared<utils::SystemSettingsOpener>();
  // The item was written: the reminder is stored even if the page is gone.
  return ensure_reminder_permission(view, *dialogs, *opener, parts_.timers->clock())
      .then(nullptr, [store, dialogs, opener](Task<void>::Result) -> std::expected<void, svc::ServiceError> {
        // Runs whatever the permission step returned: a refusal doesn't lose the reminder.
        store();
        return {};
      });
}

void ItemEditPage::after_create(const std::string& id) {
  auto& scope = *parts_.scope;
  const auto kind = model_.kind();
  const auto selection = scope.read(shell::sidebar_selection_provider);
  // The sidebar moves only when its current list would hide the new item. A login created under
  // "all" or under the login category leaves it alone; from any other selection it switches to the
  // item's category.
  const bool shows_it = selection.section == shell::SidebarSection::all ||
                        (selection.section == shell::SidebarSection::category && selection.kind == kind);
  if (!shows_it)
    scope.set(shell::sidebar_selection_provider, shell::SidebarSelection{shell::SidebarSection::category, kind});
  scope.set(svc::selected_item_id_provider, std::optional<std::string>(id));
  settings::maybe_ask_enjoy(scope, parts_.timers->clock());
}

// Closes without asking, so callers settle unsaved changes first. An embedded editor is open
// because a scope value says so, and clearing that value closes it; otherwise the route is popped.
void ItemEditPage::close_editor() {
  if (!target_.embedded) {
    if (parts_.pop_route) parts_.pop_route();
    return;
  }
  if (model_.is_new()) {
    parts_.scope->set(svc::creating_new_item_kind_provider, std::optional<ItemKind>());
  } else {
    parts_.scope->set(svc::editing_item_id_provider, std::optional<std::string>());
  }
}

void ItemEditPage::change_kind(QWidget* anchor) {
  if (!can_change_item_kind(model_.original())) return;
  // Converting before the details arrive would work on a partial item and leave out fields not yet
  // loaded.
  if (!model_.is_new() && !model_.detail_loaded()) {
    if (parts_.toasts) parts_.toasts->show(detail_loading_text(*table_));
    return;
  }
  const auto current = model_.kind();
  // The current kind heads the list so that the menu can mark it; picking it again changes
  // nothing.
  std::vector<ItemKind> kinds{current};
  for (const auto kind : changeable_kinds(current)) kinds.push_back(kind);
  QPointer<ItemEditPage> self(this);
  // Called on the spot, so that both ways of asking give one future. Capturing by reference holds
  // because nothing of it outlives the call.
  auto chosen = [&]() -> app_core::async::Future<std::optional<ItemKind>, std::monostate> {
    if (parts_.pick_kind) return parts_.pick_kind(*this, anchor, kinds);
    std::vector<mobile::AdaptiveMenuItem<ItemKind>> items;
    for (const auto kind : kinds)
      items.push_back({kind, page_text(l10n::item_kind_label(*table_, kind)), item_kind_icon(kind)});
    return mobile::show_adaptive_menu<ItemKind>(*this, std::move(items),
                                                {.anchor = anchor,
                                                 .min_width = 180,
                                                 .sheet_title = page_text(table_->item_edit_change_type()),
                                                 .scope = parts_.scope,
                                                 .scale = parts_.scale},
                                                current);
  }();
  chosen.then(this, [self, current](std::expected<std::optional<ItemKind>, std::monostate> picked) {
    if (!self || !picked || !*picked || **picked == current) return;
    const auto target = **picked;
    auto& table = *self->table_;
    // Converts what the form holds now, typed text included. The model stays untouched until apply
    // runs, so cancelling the question costs nothing.
    auto conversion = convert_item_kind(self->model_.draft_from_form(), target, table);
    const auto label = std::string(l10n::item_kind_label(table, target));
    auto apply = [self, label, item = conversion.item]() {
      if (!self) return;
      // The model goes first, since each following step reads the new kind or its texts from it.
      // The form comes last because it draws the new controllers.
      self->model_.apply_conversion(item);
      // The revealed keys belong to the old kind; a key shared by both kinds would otherwise start
      // uncovered.
      self->revealed_extras_.clear();
      self->rebuild_extra_controllers();
      self->make_project_controller();
      self->load_controllers();
      self->rebuild_form();
      if (self->parts_.toasts) self->parts_.toasts->show(self->table_->item_edit_kind_changed(label));
    };
    // With no added labels there is nothing to ask about, so the change applies at once.
    if (conversion.added_labels.empty()) {
      apply();
      return;
    }
    std::string joined;
    for (const auto& added : conversion.added_labels) {
      // The separator goes between labels only, so one label stands alone.
      if (!joined.empty()) joined += table.item_edit_field_separator();
      joined += added;
    }
    ds::ConfirmOptions options;
    options.title = page_text(table.item_edit_kind_change_title(label));
    options.message = page_text(table.item_edit_kind_change_message(joined, label));
    options.confirm_label = page_text(table.item_edit_change_confirm());
    options.cancel_label = page_text(table.item_edit_cancel());
    options.icon = ds::ZelviIcons::edit;
    options.tone = ds::HintToneSeed::info;
    self->ask(std::move(options)).then(self.data(), [self, apply](ds::ConfirmFuture::Result answer) {
      // Anything but a clear yes leaves the old kind and the form as they were.
      if (self && answer && answer->has_value() && **answer) apply();
    });
  });
}

void ItemEditPage::confirm_trash() {
  // A new item isn't in the store yet, so there is nothing to move to the trash.
  if (model_.is_new()) return;
  ds::ConfirmOptions options;
  options.title = page_text(table_->item_edit_trash_title(model_.original().title));
  options.message = page_text(table_->item_edit_trash_message());
  options.confirm_label = page_text(table_->item_edit_move_to_trash());
  options.cancel_label = page_text(table_->item_edit_cancel());
  options.danger_confirm = true;
  options.icon = ds::ZelviIcons::trash;
  options.tone = ds::HintToneSeed::danger;
  QPointer<ItemEditPage> self(this);
  ask(std::move(options)).then(this, [self](ds::ConfirmFuture::Result answer) {
    if (!self || !answer || !answer->has_value() || !**answer) return;
    self->vault_->delete_item(self->model_.original().id);
    if (self->parts_.toasts) self->parts_.toasts->show_error(std::string(self->table_->item_edit_trashed()));
    // No exit question follows: confirming the trash also gives up unsaved edits.
    self->close_editor();
  });
}

}  // namespace vault_ui::vault
