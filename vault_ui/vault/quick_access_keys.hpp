// The quick-access panel's keyboard and slash commands apart from its
// widgets: the key table as a pure function of the key and the dialog's
// state, the command list with its filtering, and running a command on the
// target item over small interfaces.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <Qt>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/vault_service.hpp"
#include "base/secret.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::vault::quick_access {

// --- keys -----------------------------------------------------------------------

enum class QaKey : std::uint8_t { Other, W, C, O, Escape, Left, Right, Up, Down, Enter, Digit };

struct QaKeyPress {
  QaKey key = QaKey::Other;
  int digit = 0;  // 1 … 9 for QaKey::Digit
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool repeat = false;
};

// A Qt key press as the table sees it: Return and the keypad's Enter are
// Enter; Ctrl is the Control modifier (never Meta); only the main block's
// digits are digits.
QaKeyPress qa_key_press(int qt_key, Qt::KeyboardModifiers modifiers, bool auto_repeat);

struct QaKeyState {
  bool composing = false;  // an input-method composition is under way
  bool query_empty = true;
  bool field_has_selection = false;
  bool caret_at_end = true;
  bool command_mode = false;
  bool saved_query = false;
  std::size_t visible_commands = 0;
  std::size_t command_index = 0;
  bool has_active_item = false;
  std::size_t list_size = 0;
  std::size_t active_index = 0;
  bool fill_mode = false;
};

enum class QaKeyAction : std::uint8_t {
  NotHandled,  // left to the field and the toolkit
  Handled,     // taken, nothing to do
  CloseDialog,
  LeaveCommandMode,
  ClearQuery,
  CommandDown,
  CommandUp,
  RunSelectedCommand,
  SwitchVault,  // with `vault_position`
  CopyPassword,
  CopyCode,
  CopyUsername,
  OpenInMain,
  FillCurrentTab,
  OpenAndFill,
  EnterCommandMode,
  MoveDown,
  MoveUp,
  FillActive,            // fill mode: fill the active item into the tab
  CopyPasswordAndClose,  // else: copy its password and close
};

struct QaKeyOutcome {
  QaKeyAction action = QaKeyAction::NotHandled;
  int vault_position = 0;
  bool handled() const noexcept { return action != QaKeyAction::NotHandled; }
  friend bool operator==(const QaKeyOutcome&, const QaKeyOutcome&) = default;
};

QaKeyOutcome decide_key(const QaKeyPress& press, const QaKeyState& state);

// One step of the active row or command index, kept in range.
std::size_t step_down(std::size_t index, std::size_t count) noexcept;
std::size_t step_up(std::size_t index, std::size_t count) noexcept;

// --- commands -------------------------------------------------------------------

enum class QaCmd : std::uint8_t { CopyUser, CopyPass, CopyTotp, CopyUrl, Edit, Favorite, Delete, Share };

// A text of the message table, read from the table in use.
using QaText = std::string_view (app_core::l10n::AppLocalizations::*)() const noexcept;

struct QaCmdInfo {
  QaCmd cmd;
  std::string_view slash_word;
  QaText label;
  design_system::ZelviIcons icon;
  bool danger = false;
};

std::span<const QaCmdInfo> qa_commands() noexcept;
const QaCmdInfo& info_of(QaCmd cmd) noexcept;

bool is_command_mode(std::string_view search_text) noexcept;
// The text after "/", trimmed and lower-cased; empty outside command mode.
std::string command_query(std::string_view search_text);
// The commands whose slash word or label in the UI language contains the query.
std::vector<QaCmd> visible_commands(std::string_view cmd_query, const app_core::l10n::AppLocalizations& texts);
// Back in range after a build: the last position when past the end.
std::size_t clamp_command_index(std::size_t index, std::size_t visible) noexcept;

// --- running a command ----------------------------------------------------------

using app_core::models::VaultItemPtr;
using app_core::services::Task;

// A code the detail pane shows, with its seconds left.
struct ShownCode {
  base::SecretString code;
  std::int64_t seconds_left = 0;
};

// What the commands need of the dialog and the engine.
class QaCommandHost {
 public:
  virtual ~QaCommandHost() = default;
  virtual const app_core::l10n::AppLocalizations& texts() const = 0;
  virtual bool dialog_exists() const = 0;
  virtual void close_dialog() = 0;
  // The detail pane's loaded detail (null when none) and its current code.
  virtual VaultItemPtr loaded_detail() const = 0;
  virtual std::optional<ShownCode> shown_code() const = 0;
  virtual Task<VaultItemPtr> fetch_detail(const std::string& id) = 0;
  virtual Task<base::SecretString> generate_code(const base::SecretString& secret) = 0;
  virtual void toast(const std::string& text) = 0;
  // Copies under the label (recording a use of the item), then closes.
  virtual Task<void> copy_value_and_close(const std::string& label, base::SecretString value,
                                          const std::string& item_id) = 0;
  virtual Task<void> copy_password_and_close(const VaultItemPtr& item) = 0;
  virtual void toggle_favorite(const std::string& id) = 0;
  virtual void delete_item(const std::string& id) = 0;
  virtual void restore_item(const std::string& id) = 0;
  virtual Task<bool> confirm_trash(const std::string& title, const std::string& message,
                                   const std::string& confirm_label) = 0;
  // On the panel's root view, outliving the dialog; `ended` runs once when
  // the message has gone (run out or its action used).
  virtual void show_root_action_toast(const std::string& text, std::chrono::milliseconds duration,
                                      const std::string& action_label, std::function<void()> on_action,
                                      std::function<void()> ended) = 0;
  // On the panel's root view; completes when the share dialog has closed.
  virtual Task<void> show_share(const std::string& id, const std::string& title) = 0;
  // Opens the item in the main window's editor (through the host when
  // hosted, else by the selection cells).
  virtual Task<void> open_in_editor(const std::string& id) = 0;
  // Keeps the panel window up until `lingering` completes.
  virtual void hold_close(Task<void> lingering) = 0;
};

inline constexpr std::chrono::milliseconds trash_undo_duration{5000};

std::string trash_message(const app_core::l10n::AppLocalizations& texts, std::string_view title);

// Runs the command on `target` (none: the "pick an item" toast). The host
// is kept until the command has finished; it says whether the dialog is
// still there after each wait.
Task<void> run_command(std::shared_ptr<QaCommandHost> host, QaCmd cmd, const VaultItemPtr& target);

// Enter on an item outside fill mode: the password for the password kinds,
// else the kind's main value (the card number, the private key, ...) under
// its name, then close; a missing value says so and the dialog stays.
Task<void> copy_main_and_close(std::shared_ptr<QaCommandHost> host, const VaultItemPtr& item);

}  // namespace vault_ui::vault::quick_access
