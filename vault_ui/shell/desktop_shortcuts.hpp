// The main window's keyboard commands: the key table with exact modifiers,
// when each binding is enabled (a disabled one leaves its key to the
// focused control), the viewed-items history fed by every selection
// change, and the focus hand-off from the shell to the item list with its
// reclaim after focus fell back to the page.
#pragma once

#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "app_core/state/providers.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/shell/shell_commands.hpp"
#include "vault_ui/utils/item_actions.hpp"

namespace vault_ui::shell {

// The command a key press stands for: Ctrl, Shift and Alt exactly as the
// table gives them, never Meta; the shifted "?" and "+" forms count as
// their unshifted keys; Ctrl+1 … Ctrl+9 on the main block only.
std::optional<ShellIntent> shell_intent_for(int key, Qt::KeyboardModifiers modifiers) noexcept;

// An editable text control has the focus, or a control inside one.
bool is_text_input_focused(const QWidget* focus) noexcept;

struct ShortcutFacts {
  app_core::models::VaultItemPtr selected;
  bool text_input_focused = false;
  bool can_go_back = false;
  bool can_go_forward = false;
  std::optional<std::size_t> vault_count;  // none while the list loads
};
bool shell_intent_enabled(const ShellIntent& intent, const ShortcutFacts& facts) noexcept;

// A pane's focus target: the pane attaches the widget that takes focus.
class PaneFocus {
 public:
  void attach(QWidget* target) { target_ = target; }
  QWidget* target() const { return target_.data(); }

 private:
  QPointer<QWidget> target_;
};
extern const app_core::state::ServiceProvider<PaneFocus> list_pane_focus_provider;
extern const app_core::state::ServiceProvider<PaneFocus> detail_pane_focus_provider;
// The item list's search field, which the search command focuses.
extern const app_core::state::ServiceProvider<PaneFocus> search_focus_provider;

inline constexpr int hand_off_tries = 20;
inline constexpr std::chrono::milliseconds hand_off_interval{100};

struct ShortcutParts {
  app_core::state::Scope& scope;
  app_core::time::TimerScheduler& timers;
  utils::ToastPresenter* toasts = nullptr;
  design_system::Scale scale{};
};

// Lives with the shell view (`shell`, which is also the shell's focus
// node): an application event filter for the keys of `shell`'s window.
class DesktopShortcuts final : public QObject, public ShellCommandSink {
 public:
  DesktopShortcuts(QWidget& shell, ShortcutParts parts);
  ~DesktopShortcuts() override;

  ViewedHistory& history() noexcept { return history_; }
  ShellCommands& commands() noexcept { return commands_; }
  ShortcutFacts facts() const;
  void set_scale(const design_system::Scale& scale) { parts_.scale = scale; }

  bool eventFilter(QObject* watched, QEvent* event) override;

  // ShellCommandSink
  bool mounted() const override { return !shell_.isNull(); }
  void navigate(const std::string& path) override;
  void after_next_frame(std::function<void()> callback) override;
  void focus_search() override;
  app_core::services::Task<bool> copy_item_field(app_core::models::VaultItemPtr item,
                                                 utils::ItemCopyField field) override;
  app_core::services::Task<bool> open_website_and_fill(app_core::models::VaultItemPtr item) override;
  app_core::services::Task<void> show_keyboard_shortcuts() override;
  void show_error(const std::string& message) override;

 private:
  bool in_shell_window(QObject* watched) const;
  void hand_focus_to_list(int tries_left);
  void reclaim_focus(QWidget* now);
  bool parked_on_route(QWidget* focus) const;
  bool parked_above_list(QWidget* focus) const;
  QWidget* list_target() const;
  utils::ActionView action_view() const;

  QPointer<QWidget> shell_;
  ShortcutParts parts_;
  ViewedHistory history_;
  ShellCommands commands_;
  utils::DesktopUrlLauncher launcher_;
  app_core::time::Timer hand_off_;
  app_core::state::Subscription recording_;
  std::optional<ShellIntent> claimed_;
};

}  // namespace vault_ui::shell
