#include "vault_ui/vault/home/vault_home_page.hpp"

#include <utility>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "app_core/async/after_repaint.hpp"
#include "app_core/services/quick_actions.hpp"
#include "app_core/services/vault_providers.hpp"
#include "design_system/widgets/secure_field.hpp"
#include "design_system/widgets/zelvi_skeleton.hpp"
#include "vault_ui/router/app_routes.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/shell/adaptive_scaffold.hpp"
#include "vault_ui/shell/desktop_shortcuts.hpp"
#include "vault_ui/shell/shell_commands.hpp"
#include "vault_ui/utils/ui_helpers.hpp"
#include "vault_ui/vault/home/home_new_item_host.hpp"
#include "vault_ui/vault/home/quick_action_runner.hpp"
#include "vault_ui/vault/home/taken_back_notice.hpp"
#include "vault_ui/vault/list/item_list_panel.hpp"
#include "vault_ui/vault/panes/home_pane_views.hpp"

namespace vault_ui::vault::home {

namespace {

namespace svc = app_core::services;
namespace models = app_core::models;
using shell::LayoutMode;
using svc::Task;

// The page as the new-item flow sees it: its layout, and its open editor
// to leave first.
class PageNewItemHost final : public HomeNewItemHost {
 public:
  PageNewItemHost(VaultHomePage* page, const VaultHomeParts& parts)
      : HomeNewItemHost(page, home_new_item_parts(parts)), page_(page) {}
  LayoutMode layout_mode() const override { return page_ ? page_->mode() : LayoutMode::desktop; }
  Task<bool> confirm_editor_exit() override { return page_ ? page_->confirm_editor_exit() : Task<bool>::ready(false); }

 private:
  QPointer<VaultHomePage> page_;
};

// The pane being replaced may be the sender of the change (an Edit or a
// Close button): it goes once the event has been handled.
void discard(QWidget* pane) {
  pane->hide();
  pane->setParent(nullptr);
  pane->deleteLater();
}

QWidget* stand_in(const char* name, QWidget* parent) {
  auto* widget = new QWidget(parent);
  widget->setObjectName(name);
  return widget;
}

// What the pane shows while an item's detail is on its way: the list's copy
// of it lacks the fields and attachments, so drawing it would tell of an
// item without them.
QWidget* detail_skeleton(const design_system::Scale& scale, QWidget* parent) {
  auto* pane = stand_in("detail_skeleton", parent);
  auto* column = new QVBoxLayout(pane);
  column->setContentsMargins(scale.px(32), scale.px(28), scale.px(32), scale.px(28));
  column->setSpacing(scale.px(14));
  auto* header = new QHBoxLayout;
  header->setSpacing(scale.px(14));
  header->addWidget(new design_system::ZelviSkeleton(48, 48, 12, scale, pane));
  auto* title = new QVBoxLayout;
  title->setSpacing(scale.px(8));
  title->addWidget(new design_system::ZelviSkeleton(180, 18, 6, scale, pane));
  title->addWidget(new design_system::ZelviSkeleton(110, 12, 6, scale, pane));
  header->addLayout(title);
  header->addStretch(1);
  column->addLayout(header);
  column->addSpacing(scale.px(10));
  for (int row = 0; row < 3; ++row)
    column->addWidget(new design_system::ZelviSkeleton(std::nullopt, 44, 10, scale, pane));
  column->addStretch(1);
  return pane;
}

}  // namespace

VaultHomePage::VaultHomePage(VaultHomeParts parts, QWidget* parent) : QWidget(parent), parts_(std::move(parts)) {
  setObjectName("vault_home_page");
  parts_.pane.scope = &parts_.scope;
  parts_.pane.table = parts_.table;
  parts_.pane.scale = parts_.scale;
  if (!parts_.pane.toasts) parts_.pane.toasts = parts_.toasts;
  stack_ = new QStackedLayout(this);
  auto rebuild = [this](const auto&, const auto&) { arrange(); };
  auto& scope = parts_.scope;
  subscriptions_.push_back(scope.listen(svc::creating_new_item_kind_provider, rebuild));
  subscriptions_.push_back(scope.listen(svc::editing_item_id_provider, rebuild));
  subscriptions_.push_back(scope.listen(svc::selected_item_id_provider, rebuild));
  subscriptions_.push_back(scope.listen(svc::selected_item_provider, rebuild));
  subscriptions_.push_back(scope.listen(svc::selected_item_detail_provider, rebuild));
  subscriptions_.push_back(
      scope.listen(svc::pending_quick_action_provider,
                   [this](const std::optional<std::string>&, const std::optional<std::string>& next) {
                     consume_quick_action(next);
                   }));
  qApp->installEventFilter(this);
  arrange();
}

// A page without a parent has no window of its own to size it: the route
// makes it before the shell places it, so it waits for its place. The shell
// itself is made before it is put in the window: arranged there, the page
// would build the narrow home for the default size and keep it, hidden,
// rebuilding it on every change of the items.
bool VaultHomePage::placed() const {
  if (held_in_ && parentWidget() == held_in_) return false;
  return (parentWidget() != nullptr || isVisible()) && shell::window_has_size(*this);
}

VaultHomePage::~VaultHomePage() {
  qApp->removeEventFilter(this);
  subscriptions_.clear();
}

LayoutMode VaultHomePage::mode() const { return shell::layout_mode_of(*this, parts_.scale); }

DetailFacts VaultHomePage::facts() const {
  auto& scope = parts_.scope;
  return {scope.read(svc::creating_new_item_kind_provider), scope.read(svc::editing_item_id_provider),
          scope.read(svc::selected_item_id_provider)};
}

void VaultHomePage::arrange() {
  if (!placed()) return;
  // A change that arrives while arranging (a list made now publishing its
  // selection) is arranged for once this pass ends, not dropped.
  if (arranging_) {
    rearrange_ = true;
    return;
  }
  arranging_ = true;
  for (int pass = 0; pass < 3; ++pass) {
    rearrange_ = false;
    const LayoutMode now = mode();
    const bool just_narrowed = history_.just_narrowed(now);
    if (now == LayoutMode::mobile)
      arrange_narrow(just_narrowed);
    else
      arrange_wide();
    if (!rearrange_) break;
  }
  arranging_ = false;
}

void VaultHomePage::arrange_narrow(bool just_narrowed) {
  const DetailFacts now = facts();
  if (now.creating || now.editing) {
    editor_shown_narrow_ = true;
    if (!narrow_editor_host_) {
      narrow_editor_host_ = stand_in("narrow_editor", this);
      new QVBoxLayout(narrow_editor_host_);
      narrow_editor_host_->layout()->setContentsMargins(0, 0, 0, 0);
      stack_->addWidget(narrow_editor_host_);
    }
    const EditorTarget target =
        now.creating ? EditorTarget{now.creating, std::nullopt} : EditorTarget{std::nullopt, now.editing};
    QWidget* editor = editor_for(target, narrow_editor_host_);
    if (narrow_editor_host_->layout()->indexOf(editor) < 0) narrow_editor_host_->layout()->addWidget(editor);
    editor->show();
    stack_->setCurrentWidget(narrow_editor_host_);
    return;
  }
  const QSize logical(static_cast<int>(window()->width() / parts_.scale.factor()),
                      static_cast<int>(window()->height() / parts_.scale.factor()));
  if (pushes_selected_item_page(
          {just_narrowed, editor_shown_narrow_, now.selected.has_value(), utils::mobile_split_of(logical)}))
    push_selected_after_frame();
  editor_shown_narrow_ = false;
  drop_editor();
  if (!narrow_home_) {
    narrow_home_ = parts_.narrow_home ? parts_.narrow_home(this) : stand_in("narrow_home", this);
    stack_->addWidget(narrow_home_);
  }
  stack_->setCurrentWidget(narrow_home_);
}

void VaultHomePage::arrange_wide() {
  editor_shown_narrow_ = false;
  ensure_wide();
  stack_->setCurrentWidget(wide_);
  update_detail();
}

void VaultHomePage::ensure_wide() {
  if (wide_) return;
  wide_ = stand_in("vault_home_wide", this);
  list::ItemListPanelParts list_parts{parts_.scope, parts_.timers, parts_.toasts, parts_.table, parts_.scale};
  list_parts.on_select = [this](models::VaultItemPtr item) { on_list_select(item); };
  list_parts.on_selection_due_changed = [this] { arrange(); };
  list_parts.on_create = [this] { open_new_item_menu(); };
  if (parts_.configure_list) parts_.configure_list(list_parts);
  list_ = new list::ItemListPanel(std::move(list_parts));
  detail_host_ = stand_in("vault_home_detail", nullptr);
  detail_host_->setFocusPolicy(Qt::ClickFocus);
  detail_layout_ = new QVBoxLayout(detail_host_);
  detail_layout_->setContentsMargins(0, 0, 0, 0);
  if (auto focus = parts_.scope.read(shell::detail_pane_focus_provider)) (*focus)->attach(detail_host_);
  // Ctrl+R reveals every secret of the pane.
  auto* reveal = new design_system::SecureRevealScope(*detail_host_, parts_.scope.read(shell::reveal_secrets_provider));
  subscriptions_.push_back(parts_.scope.listen(shell::reveal_secrets_provider,
                                               [reveal](bool, bool revealed) { reveal->set_revealed(revealed); }));
  scaffold_ = new shell::AdaptiveScaffold(list_, detail_host_, parts_.scale.factor(), wide_);
  auto* layout = new QVBoxLayout(wide_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scaffold_);
  stack_->addWidget(wide_);
}

void VaultHomePage::prepare(QWidget& waiting_place, QSize size) {
  held_in_ = &waiting_place;
  setParent(&waiting_place);
  ensure_wide();
  if (size.isEmpty()) return;
  wide_->resize(size);
  QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
  wide_->render(&drawn);
  // Qt's render() shows the parts shown while it draws (the scaffold's
  // detail pane) as if the page were on screen, and leaves them flagged so
  // under their hidden page; a hide cannot clear the flag of a widget not
  // yet created. A part so flagged takes the shows meant for a window on
  // screen: a query of the pointer to the X server for every pane put in
  // it, and a fade of nothing. Cleared, it shows with the page.
  for (QWidget* part : wide_->findChildren<QWidget*>())
    if (part->isVisible() && !part->isWindow()) part->setAttribute(Qt::WA_WState_Visible, false);
}

QWidget* VaultHomePage::editor_for(const EditorTarget& target, QWidget* parent) {
  if (editor_widget_ && editor_target_ == target) {
    if (editor_widget_->parentWidget() != parent) editor_widget_->setParent(parent);
    return editor_widget_;
  }
  drop_editor();
  editor_ = parts_.editor ? parts_.editor(target, parent) : EditorPane{};
  if (!editor_.widget) editor_.widget = stand_in("editor_placeholder", parent);
  editor_widget_ = editor_.widget;
  editor_target_ = target;
  return editor_.widget;
}

void VaultHomePage::drop_editor() {
  if (editor_widget_) {
    if (detail_widget_ == editor_widget_) detail_widget_ = nullptr;
    discard(editor_widget_.data());
  }
  editor_ = {};
  editor_widget_ = nullptr;
  editor_target_.reset();
}

QWidget* VaultHomePage::make_detail(const models::VaultItemPtr& item) {
  // The pane names its item when pressed: it may show another one by then.
  auto on_edit = [this](const std::string& id) {
    if (!id.empty()) parts_.scope.set(svc::editing_item_id_provider, std::optional<std::string>(id));
  };
  forget_detail_pane();
  detail_pane_ = parts_.detail ? parts_.detail(item, on_edit, detail_host_) : DetailPane{};
  if (!detail_pane_.widget) detail_pane_.widget = stand_in("detail_placeholder", detail_host_);
  detail_item_ = item;
  return detail_pane_.widget;
}

// The new pane's content is placed a frame after it is made, and the pane
// comes in a frame after that: each step is short enough to let a click or
// a frame of the list's entrance through.
void VaultHomePage::show_detail_when_ready(QWidget* pane, bool fade) {
  if (!detail_pane_.when_ready) return set_detail_widget(pane, fade);
  unshown_detail_ = pane;
  detail_pane_.when_ready([this, made = QPointer<QWidget>(pane), fade] {
    app_core::async::run_after_repaint(*this, [this, made, fade] {
      if (!made || made != unshown_detail_) return;
      unshown_detail_ = nullptr;
      set_detail_widget(made, fade);
    });
  });
}

void VaultHomePage::forget_detail_pane() {
  if (unshown_detail_) discard(unshown_detail_.data());
  unshown_detail_ = nullptr;
  detail_pane_ = {};
  detail_item_ = nullptr;
}

void VaultHomePage::update_detail() {
  if (!detail_host_) return;
  const DetailFacts now = facts();
  const DetailContent next = detail_content_for(now);
  const bool same = content_shown_ && next == content_;
  const bool fade = content_shown_ && fade_key(next) != fade_key(content_);
  switch (next) {
    case DetailContent::new_item_editor:
    case DetailContent::item_editor: {
      const EditorTarget target =
          now.creating ? EditorTarget{now.creating, std::nullopt} : EditorTarget{std::nullopt, now.editing};
      const bool kept = editor_widget_ && editor_target_ == target && detail_widget_ == editor_widget_;
      if (!kept) set_detail_widget(editor_for(target, detail_host_), fade);
      forget_detail_pane();
      break;
    }
    case DetailContent::empty: {
      drop_editor();
      forget_detail_pane();
      // A list with items selects its first one after this frame: the pane
      // stays blank until then, as the first-run card or the hint to pick
      // an item would show for that one frame only.
      const bool selection_due = list_ && list_->selection_due();
      const char* wanted = selection_due ? "selection_due" : "no_selection_pane";
      if (!same || !detail_widget_ || detail_widget_->objectName() != QLatin1String(wanted))
        set_detail_widget(selection_due ? stand_in(wanted, detail_host_)
                                        : new panes::NoSelectionPane(parts_.pane, true, detail_host_),
                          fade);
      break;
    }
    case DetailContent::detail: {
      drop_editor();
      const auto loaded = parts_.scope.read(svc::selected_item_detail_provider);
      const models::VaultItemPtr listed = parts_.scope.read(svc::selected_item_provider);
      const models::VaultItemPtr fetched =
          loaded.data() && *loaded.data() && listed && (*loaded.data())->id == listed->id ? *loaded.data() : nullptr;
      // The detail of the item selected before is older news: this one's is
      // on its way (the list's entry of a new selection may be read first).
      const bool of_another = loaded.data() && *loaded.data() && listed && !fetched;
      if (!fetched && listed && (loaded.is_loading() || of_another)) {
        // Fetched again (after a save, a move to the trash): the pane keeps
        // the item as it was until the new copy comes; another item waits
        // behind a skeleton. A failed fetch shows the list's copy.
        const bool showing_it = same && detail_widget_ && detail_item_ && detail_item_->id == listed->id;
        if (!showing_it && !(same && detail_widget_ && detail_widget_->objectName() == "detail_skeleton")) {
          forget_detail_pane();
          set_detail_widget(detail_skeleton(parts_.scale, detail_host_), fade);
        }
        break;
      }
      models::VaultItemPtr item = fetched ? fetched : listed;
      if (same && detail_widget_ && detail_pane_.show_item) {
        if (item != detail_item_) detail_pane_.show_item(item);
        detail_item_ = item;
      } else if (!same || !detail_widget_ || item != detail_item_) {
        show_detail_when_ready(make_detail(item), fade);
      }
      break;
    }
  }
  content_ = next;
  content_shown_ = true;
}

void VaultHomePage::set_detail_widget(QWidget* widget, bool fade) {
  const bool animate = fade && detail_host_->isVisible();
  if (animate) {
    transition_ =
        std::make_unique<design_system::SnapshotTransition>(*detail_host_, parts_.timers, detail_fade_duration);
    transition_->begin();
    ++fades_;
  }
  if (detail_widget_ && detail_widget_ != widget) {
    detail_layout_->removeWidget(detail_widget_);
    if (detail_widget_ == editor_widget_)
      drop_editor();
    else
      discard(detail_widget_.data());
  }
  detail_widget_ = widget;
  if (detail_layout_->indexOf(widget) < 0) detail_layout_->addWidget(widget);
  widget->show();
  if (animate) transition_->play();
}

void VaultHomePage::on_list_select(const models::VaultItemPtr& item) {
  if (!item || !tap_needs_exit_confirm(facts(), item->id)) return;
  confirm_editor_exit().then(this, [this](Task<bool>::Result may_leave) {
    if (!may_leave || !*may_leave) return;
    parts_.scope.set(svc::editing_item_id_provider, std::optional<std::string>());
    parts_.scope.set(svc::creating_new_item_kind_provider, std::optional<models::ItemKind>());
  });
}

Task<bool> VaultHomePage::confirm_editor_exit() {
  if (!editor_widget_ || !editor_.confirm_exit) return Task<bool>::ready(true);
  return editor_.confirm_exit();
}

void VaultHomePage::open_new_item_menu() {
  NewItemFlow flow{&parts_.scope, new_item_host(), parts_.table, parts_.recognise};
  home::open_new_item_menu(std::move(flow));
}

std::shared_ptr<NewItemHost> VaultHomePage::new_item_host() { return std::make_shared<PageNewItemHost>(this, parts_); }

void VaultHomePage::consume_quick_action(const std::optional<std::string>& action) {
  if (!action) return;
  take_quick_action(parts_.scope, mode(), action);
}

void VaultHomePage::push_selected_after_frame() {
  const auto id = parts_.scope.read(svc::selected_item_id_provider);
  if (!id) return;
  after_frame([this, id = *id] {
    auto navigator = parts_.scope.read(router::navigator_provider);
    if (!navigator) return;
    const auto top = (*navigator)->top_location();
    if (top && *top != "/") return;
    (*navigator)->push(router::AppRoutes::item_path(id));
  });
}

void VaultHomePage::after_frame(std::function<void()> task) { QTimer::singleShot(0, this, std::move(task)); }

void VaultHomePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

void VaultHomePage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  arrange();
  if (took_first_action_) return;
  took_first_action_ = true;
  after_frame([this] { consume_quick_action(parts_.scope.read(svc::pending_quick_action_provider)); });
  if (parts_.table != nullptr) show_taken_back_notices(parts_.scope, *parts_.table, parts_.toasts, this);
}

bool VaultHomePage::eventFilter(QObject* watched, QEvent* event) {
  // The layout mode follows the window, which can change size (or become
  // another window) while this page keeps its own size.
  if (event->type() == QEvent::ParentChange && watched == this) {
    arrange();
    return false;
  }
  // Shown in its window at last, after waiting for a sized one.
  if (event->type() == QEvent::Show && watched == this && stack_->currentWidget() == nullptr) {
    arrange();
    return false;
  }
  if (event->type() == QEvent::Resize && watched != this && watched == window()) {
    arrange();
    return false;
  }
  if (event->type() != QEvent::KeyPress || !detail_host_ || !detail_host_->isVisible()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Left || key->modifiers() != Qt::NoModifier) return false;
  QWidget* focus = QApplication::focusWidget();
  if (!focus || focus != watched || !(focus == detail_host_ || detail_host_->isAncestorOf(focus))) return false;
  if (shell::is_text_input_focused(focus)) return false;
  auto list_focus = parts_.scope.read(shell::list_pane_focus_provider);
  if (!list_focus || !(*list_focus)->target()) return false;
  (*list_focus)->target()->setFocus(Qt::OtherFocusReason);
  return true;
}

}  // namespace vault_ui::vault::home
