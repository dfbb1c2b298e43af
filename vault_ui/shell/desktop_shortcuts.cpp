/*
 * Turns key presses in the shell window into shell commands and brings keyboard focus back to the
 * item list. An application-wide event filter maps the key to an intent, checks it against facts
 * read at that moment, and hands it to the command runner, which calls back into this object for
 * navigation, copying and dialogs. Focus changes take a second path: when the shell or a container
 * around the list ends up with the focus, it is passed on to the list, at once or after a short
 * wait. The pane holders at the end tell this code which widgets to focus.
 */
#include "vault_ui/shell/desktop_shortcuts.hpp"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "design_system/widgets/overlay.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/shell/shortcut_sheet.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::shell {

namespace core = app_core::services;
using core::Task;

// Pure mapping from key to command; whether the command makes sense now is decided in
// shell_intent_enabled. The held modifiers must match exactly, so Ctrl+Shift+N gives nothing even
// though Ctrl+N does.
std::optional<ShellIntent> shell_intent_for(int key, Qt::KeyboardModifiers modifiers) noexcept {
  const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
  // Leaves out the keypad flag, which would otherwise make the exact comparisons below fail.
  const auto held = modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  const auto command = [](ShellCommand c, int index = 0) { return std::optional<ShellIntent>(ShellIntent{c, index}); };
  if (held == Qt::ControlModifier) {
    switch (key) {
      case Qt::Key_F: return command(ShellCommand::search);
      case Qt::Key_N: return command(ShellCommand::new_item);
      case Qt::Key_E: return command(ShellCommand::edit);
      case Qt::Key_C: return command(ShellCommand::copy_username);
      case Qt::Key_R: return command(ShellCommand::reveal);
      case Qt::Key_Comma: return command(ShellCommand::settings);
      default: break;
    }
    // The key codes for digits are consecutive, so Ctrl+3 gives index 2. Digits from the keypad
    // are excluded.
    if (key >= Qt::Key_1 && key <= Qt::Key_9 && !keypad) return command(ShellCommand::switch_vault, key - Qt::Key_1);
    return std::nullopt;
  }
  if (held == (Qt::ControlModifier | Qt::ShiftModifier)) {
    switch (key) {
      case Qt::Key_C: return command(ShellCommand::copy_password);
      case Qt::Key_F: return command(ShellCommand::open_and_fill);
      case Qt::Key_L: return command(ShellCommand::lock);
      case Qt::Key_D: return command(ShellCommand::toggle_sidebar);
      // Shift+/ types "?" on a US layout, which is how the key arrives.
      case Qt::Key_Slash:
      case Qt::Key_Question: return command(ShellCommand::shortcuts);
      default: return std::nullopt;
    }
  }
  if (held == (Qt::ControlModifier | Qt::AltModifier) && key == Qt::Key_C) return command(ShellCommand::copy_code);
  if (held == Qt::AltModifier && key == Qt::Key_Left) return command(ShellCommand::back);
  if (held == Qt::AltModifier && key == Qt::Key_Right) return command(ShellCommand::forward);
  return std::nullopt;
}

// Climbs from the focused widget, because the focus may sit on an inner part of an editor. The
// first line, text or spin editor met decides, and a read-only one counts as no input.
bool is_text_input_focused(const QWidget* focus) noexcept {
  for (const QWidget* at = focus; at != nullptr; at = at->parentWidget()) {
    if (const auto* line = qobject_cast<const QLineEdit*>(at)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(at)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(at)) return !plain->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(at)) return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(at)) {
      // A combo box that cannot be edited does not end the search; its ancestors are still
      // checked.
      if (combo->isEditable()) return true;
    }
    if (at->isWindow()) break;
  }
  return false;
}

// A disabled intent is not consumed, so the key carries on to the focused widget.
bool shell_intent_enabled(const ShellIntent& intent, const ShortcutFacts& facts) noexcept {
  const bool selected = facts.selected != nullptr;
  switch (intent.command) {
    case ShellCommand::edit: return selected && !facts.selected->in_trash();
    // While text is being edited, Ctrl+C has to stay the editor's own copy.
    case ShellCommand::copy_username: return selected && !facts.text_input_focused;
    case ShellCommand::copy_password:
    case ShellCommand::copy_code:
    case ShellCommand::open_and_fill:
    case ShellCommand::reveal: return selected;
    case ShellCommand::back: return facts.can_go_back;
    case ShellCommand::forward: return facts.can_go_forward;
    // A vault position the list does not have leaves the key alone.
    case ShellCommand::switch_vault:
      // With 3 vaults Ctrl+3 (index 2) passes and Ctrl+4 (index 3) does not. While the count is
      // unknown, any position passes.
      return !facts.vault_count || static_cast<std::size_t>(intent.index) < *facts.vault_count;
    default: return true;
  }
}

// The shell is the QObject parent, so this object is deleted along with it.
DesktopShortcuts::DesktopShortcuts(QWidget& shell, ShortcutParts parts)
    : QObject(&shell),
      shell_(&shell),
      parts_(std::move(parts)),
      commands_(parts_.scope, *this, history_),
      hand_off_(parts_.timers) {
  shell.setObjectName(QStringLiteral("mainShell"));
  // Lets the shell widget take the focus itself, which the hand-over to the list starts from.
  shell.setFocusPolicy(Qt::StrongFocus);
  shell.installEventFilter(this);
  if (qApp != nullptr) {
    // A filter on the application sees keys for every widget, whichever has the focus.
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { reclaim_focus(now); });
  }
  // Records each change of selection in the history that the back and forward commands use.
  recording_ = parts_.scope.listen(core::selected_item_id_provider,
                                   [this](const std::optional<std::string>&, const std::optional<std::string>& next) {
                                     history_.on_selection_changed(parts_.scope, next);
                                   });
}

DesktopShortcuts::~DesktopShortcuts() {
  if (qApp != nullptr) qApp->removeEventFilter(this);
}

// Read afresh for each matching key, so nothing here can go stale.
ShortcutFacts DesktopShortcuts::facts() const {
  ShortcutFacts facts;
  facts.selected = parts_.scope.read(core::selected_item_provider);
  facts.text_input_focused = is_text_input_focused(QApplication::focusWidget());
  // Only asks whether there is a step in that direction; it does not take it.
  facts.can_go_back = commands_.step(-1).has_value();
  facts.can_go_forward = commands_.step(+1).has_value();
  const auto vaults = parts_.scope.read(core::vault_list_provider);
  // Stays unset while the list has no data, which shell_intent_enabled treats as unknown rather
  // than as zero.
  if (vaults.data()) facts.vault_count = vaults.data()->size();
  return facts;
}

bool DesktopShortcuts::in_shell_window(QObject* watched) const {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || shell_.isNull() || widget->window() != shell_->window()) return false;
  // Keys inside an open dialog layer belong to the dialog.
  for (QWidget* at = widget; at != nullptr; at = at->parentWidget())
    if (dynamic_cast<design_system::Overlay*>(at) != nullptr) return false;
  return true;
}

// Qt may first send a ShortcutOverride and then a KeyPress for the same key. Both go through the
// same checks, but only the press runs the command.
bool DesktopShortcuts::eventFilter(QObject* watched, QEvent* event) {
  // Returns false, so the shell still handles its own focus event.
  if (watched == shell_.data() && event->type() == QEvent::FocusIn) {
    hand_focus_to_list(hand_off_tries);
    return false;
  }
  const auto type = event->type();
  if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
  if (!in_shell_window(watched)) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const auto intent = shell_intent_for(key->key(), key->modifiers());
  // The facts are gathered only once the key has matched, which keeps ordinary typing cheap.
  if (!intent || !shell_intent_enabled(*intent, facts())) return false;
  // Claiming the override keeps the key from other shortcuts; the press
  // that follows runs the command and goes no further.
  if (type == QEvent::ShortcutOverride) {
    key->accept();
    return true;
  }
  key->accept();
  // The command may finish later. Its failure becomes an error toast, unless the shell is no
  // longer mounted by then.
  commands_.run(*intent).then(this, [this](Task<void>::Result done) {
    if (done || !mounted()) return;
    const auto& table = l10n::localizations_for(parts_.scope.read(core::locale_provider));
    show_error(utils::friendly_error(utils::failure_of(done.error()), {"", &table}));
  });
  return true;
}

void DesktopShortcuts::navigate(const std::string& path) {
  if (auto navigator = parts_.scope.read(router::navigator_provider)) (*navigator)->go(path);
}

// A zero timer runs once control is back in the event loop. With this object as context, the
// callback is dropped if the object is destroyed first.
void DesktopShortcuts::after_next_frame(std::function<void()> callback) {
  QTimer::singleShot(0, this, std::move(callback));
}

void DesktopShortcuts::focus_search() {
  if (auto search = parts_.scope.read(search_focus_provider)) {
    // The field may not be built yet, and then the key does nothing.
    if (QWidget* field = (*search)->target()) field->setFocus(Qt::ShortcutFocusReason);
  }
}

utils::ActionView DesktopShortcuts::action_view() const {
  return utils::ActionView{shell_.data(), &l10n::localizations_for(parts_.scope.read(core::locale_provider)),
                           parts_.toasts, &parts_.scope};
}

Task<bool> DesktopShortcuts::copy_item_field(app_core::models::VaultItemPtr item, utils::ItemCopyField field) {
  return utils::copy_item_field(action_view(), std::move(item), field);
}

Task<bool> DesktopShortcuts::open_website_and_fill(app_core::models::VaultItemPtr item) {
  return utils::open_website_and_fill(action_view(), launcher_, std::move(item));
}

Task<void> DesktopShortcuts::show_keyboard_shortcuts() {
  // With the shell gone there is no window to show the sheet in, so this counts as done.
  if (shell_.isNull()) return core::done_task();
  return shell::show_keyboard_shortcuts(*shell_, parts_.scope, parts_.scale);
}

void DesktopShortcuts::show_error(const std::string& message) {
  if (parts_.toasts != nullptr) parts_.toasts->show_error(message);
}

QWidget* DesktopShortcuts::list_target() const {
  auto list = parts_.scope.read(list_pane_focus_provider);
  return list ? (*list)->target() : nullptr;
}

// The list may be built a little after the shell took focus: wait for it
// (on the scheduler's timers) while the shell still holds the focus.
void DesktopShortcuts::hand_focus_to_list(int tries_left) {
  // With 3 tries left and no list, it waits and tries again with 2 and then 1, where it stops. It
  // also stops waiting as soon as the focus leaves the shell.
  if (shell_.isNull()) return;
  QWidget* list = list_target();
  const bool shell_focused = QApplication::focusWidget() == shell_.data();
  if (list == nullptr && shell_focused && tries_left > 1) {
    hand_off_.start_once(hand_off_interval, [this, tries_left] { hand_focus_to_list(tries_left - 1); });
    return;
  }
  if (list == nullptr) return;
  QWidget* focus = QApplication::focusWidget();
  // Takes the focus only from the shell or a container around the list, never from a control the
  // user has moved to.
  if (focus == shell_.data() || parked_above_list(focus)) list->setFocus(Qt::OtherFocusReason);
}

// True when the focus sits on a widget that contains the shell.
bool DesktopShortcuts::parked_on_route(QWidget* focus) const {
  if (focus == nullptr || shell_.isNull() || focus == shell_.data()) return false;
  return focus->isAncestorOf(shell_.data());
}

// True when the focus sits between the shell and the list, on a container holding the list.
bool DesktopShortcuts::parked_above_list(QWidget* focus) const {
  QWidget* list = list_target();
  if (focus == nullptr || list == nullptr || focus == list || shell_.isNull()) return false;
  return focus->isAncestorOf(list) && (focus == shell_.data() || shell_->isAncestorOf(focus));
}

// Focus that fell back to the page (a closed dialog, a removed control)
// returns to the list after the frame, if it is still there.
void DesktopShortcuts::reclaim_focus(QWidget* now) {
  // Focus in another window, such as a separate dialog, is left alone.
  if (shell_.isNull() || now == nullptr || now->window() != shell_->window()) return;
  if (parked_on_route(now)) {
    after_next_frame([this] {
      // Checked again, because the focus may have moved on during the wait.
      if (!shell_.isNull() && parked_on_route(QApplication::focusWidget())) shell_->setFocus(Qt::OtherFocusReason);
    });
  } else if (parked_above_list(now)) {
    after_next_frame([this] {
      // Looked up again, since the list may have been replaced in the meantime.
      QWidget* list = list_target();
      if (list != nullptr && parked_above_list(QApplication::focusWidget())) list->setFocus(Qt::OtherFocusReason);
    });
  }
}

}  // namespace vault_ui::shell

namespace vault_ui::shell {

// The holder is shared through the scope, so the code that builds a pane and the code that focuses
// it need not know each other.
const app_core::state::ServiceProvider<PaneFocus> list_pane_focus_provider("listPaneFocusProvider",
                                                                           [](app_core::state::Watch&) {
                                                                             return std::make_shared<PaneFocus>();
                                                                           });

const app_core::state::ServiceProvider<PaneFocus> detail_pane_focus_provider("detailPaneFocusProvider",
                                                                             [](app_core::state::Watch&) {
                                                                               return std::make_shared<PaneFocus>();
                                                                             });

// Read by focus_search, which asks for the target on each use.
const app_core::state::ServiceProvider<PaneFocus> search_focus_provider("searchFocusNodeProvider",
                                                                        [](app_core::state::Watch&) {
                                                                          return std::make_shared<PaneFocus>();
                                                                        });

}  // namespace vault_ui::shell
