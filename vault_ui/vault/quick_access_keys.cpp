#include "vault_ui/vault/quick_access_keys.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "app_core/async/future.hpp"
#include "vault_ui/vault/quick_access_detail.hpp"

namespace vault_ui::vault::quick_access {

namespace models = app_core::models;
namespace services = app_core::services;
using design_system::ZelviIcons;

namespace {

using Texts = app_core::l10n::AppLocalizations;

constexpr std::array<QaCmdInfo, 8> commands{{
    {QaCmd::CopyUser, "copy-user", &Texts::quick_copy_username, ZelviIcons::copy},
    {QaCmd::CopyPass, "copy-pass", &Texts::quick_copy_password, ZelviIcons::copy},
    {QaCmd::CopyTotp, "copy-totp", &Texts::qa_command_copy_code, ZelviIcons::clock},
    {QaCmd::CopyUrl, "copy-url", &Texts::qa_command_copy_website, ZelviIcons::external},
    {QaCmd::Edit, "edit", &Texts::quick_edit, ZelviIcons::edit},
    {QaCmd::Favorite, "favorite", &Texts::qa_command_favorite, ZelviIcons::star},
    {QaCmd::Delete, "delete", &Texts::qa_command_trash, ZelviIcons::trash, true},
    {QaCmd::Share, "share", &Texts::qa_command_share, ZelviIcons::globe},
}};

bool is_enter(const QaKeyPress& press) { return press.key == QaKey::Enter; }

// Rules 1 to 7: what command mode takes (rule 1 and 2 apply in both modes).
std::optional<QaKeyOutcome> command_mode_rule(const QaKeyPress& press, const QaKeyState& state) {
  if (!state.command_mode) return std::nullopt;
  switch (press.key) {
    case QaKey::Left:
      if (state.saved_query) return QaKeyOutcome{QaKeyAction::LeaveCommandMode};
      return QaKeyOutcome{};
    case QaKey::Down: return QaKeyOutcome{state.visible_commands > 0 ? QaKeyAction::CommandDown : QaKeyAction::Handled};
    case QaKey::Up: return QaKeyOutcome{state.visible_commands > 0 ? QaKeyAction::CommandUp : QaKeyAction::Handled};
    case QaKey::Enter:
      if (state.command_index < state.visible_commands) return QaKeyOutcome{QaKeyAction::RunSelectedCommand};
      return QaKeyOutcome{};
    default: return QaKeyOutcome{};
  }
}

// Rules 8 to 16: the chords, on key-down only.
std::optional<QaKeyOutcome> chord_rule(const QaKeyPress& press, const QaKeyState& state) {
  if (press.repeat) return std::nullopt;
  if (press.ctrl && press.key == QaKey::Digit && !press.shift && !press.alt)
    return QaKeyOutcome{QaKeyAction::SwitchVault, press.digit - 1};
  if (!state.has_active_item) return std::nullopt;
  if (press.ctrl && press.key == QaKey::C) {
    if (press.shift) return QaKeyOutcome{QaKeyAction::CopyPassword};
    if (press.alt) return QaKeyOutcome{QaKeyAction::CopyCode};
    if (state.field_has_selection) return QaKeyOutcome{};
    return QaKeyOutcome{QaKeyAction::CopyUsername};
  }
  if (press.ctrl && press.shift && press.key == QaKey::O) return QaKeyOutcome{QaKeyAction::OpenInMain};
  if (is_enter(press) && press.shift && !press.ctrl) return QaKeyOutcome{QaKeyAction::FillCurrentTab};
  if (is_enter(press) && press.alt) return QaKeyOutcome{QaKeyAction::OpenAndFill};
  if (press.key == QaKey::Right && state.caret_at_end) return QaKeyOutcome{QaKeyAction::EnterCommandMode};
  return std::nullopt;
}

// Rules 17 to 20: moving in the list and acting on the active row.
QaKeyOutcome list_rule(const QaKeyPress& press, const QaKeyState& state) {
  switch (press.key) {
    case QaKey::Down: return {state.list_size > 0 ? QaKeyAction::MoveDown : QaKeyAction::Handled};
    case QaKey::Up: return {state.list_size > 0 ? QaKeyAction::MoveUp : QaKeyAction::Handled};
    case QaKey::Enter:
      if (state.list_size == 0 || state.active_index >= state.list_size) return {};
      return {state.fill_mode ? QaKeyAction::FillActive : QaKeyAction::CopyPasswordAndClose};
    default: return {};
  }
}

}  // namespace

QaKeyPress qa_key_press(int qt_key, Qt::KeyboardModifiers modifiers, bool auto_repeat) {
  QaKeyPress press;
  press.ctrl = modifiers.testFlag(Qt::ControlModifier);
  press.shift = modifiers.testFlag(Qt::ShiftModifier);
  press.alt = modifiers.testFlag(Qt::AltModifier);
  press.repeat = auto_repeat;
  const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
  switch (qt_key) {
    case Qt::Key_W: press.key = QaKey::W; break;
    case Qt::Key_C: press.key = QaKey::C; break;
    case Qt::Key_O: press.key = QaKey::O; break;
    case Qt::Key_Escape: press.key = QaKey::Escape; break;
    case Qt::Key_Left: press.key = QaKey::Left; break;
    case Qt::Key_Right: press.key = QaKey::Right; break;
    case Qt::Key_Up: press.key = QaKey::Up; break;
    case Qt::Key_Down: press.key = QaKey::Down; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: press.key = QaKey::Enter; break;
    default:
      if (!keypad && qt_key >= Qt::Key_1 && qt_key <= Qt::Key_9) {
        press.key = QaKey::Digit;
        press.digit = qt_key - Qt::Key_0;
      }
      break;
  }
  return press;
}

QaKeyOutcome decide_key(const QaKeyPress& press, const QaKeyState& state) {
  if (state.composing) return {};
  if (press.ctrl && press.key == QaKey::W) return {press.repeat ? QaKeyAction::NotHandled : QaKeyAction::CloseDialog};
  if (press.key == QaKey::Escape) {
    if (state.command_mode) return {QaKeyAction::LeaveCommandMode};
    return {state.query_empty ? QaKeyAction::CloseDialog : QaKeyAction::ClearQuery};
  }
  if (auto outcome = command_mode_rule(press, state)) return *outcome;
  if (auto outcome = chord_rule(press, state)) return *outcome;
  return list_rule(press, state);
}

std::size_t step_down(std::size_t index, std::size_t count) noexcept {
  if (count == 0) return 0;
  return std::min(index + 1, count - 1);
}

std::size_t step_up(std::size_t index, std::size_t count) noexcept {
  if (count == 0) return 0;
  // From beyond the list (it shrank) the step lands on the last row.
  return index == 0 ? 0 : std::min(index - 1, count - 1);
}

// --- commands -------------------------------------------------------------------

std::span<const QaCmdInfo> qa_commands() noexcept { return commands; }

const QaCmdInfo& info_of(QaCmd cmd) noexcept { return commands[static_cast<std::size_t>(cmd)]; }

bool is_command_mode(std::string_view search_text) noexcept { return search_text.starts_with('/'); }

std::string command_query(std::string_view search_text) {
  if (!is_command_mode(search_text)) return {};
  return models::lower_text(models::trim_text(search_text.substr(1)));
}

std::vector<QaCmd> visible_commands(std::string_view cmd_query, const app_core::l10n::AppLocalizations& texts) {
  std::vector<QaCmd> shown;
  for (const auto& command : commands) {
    if (cmd_query.empty() || command.slash_word.find(cmd_query) != std::string_view::npos ||
        models::lower_text((texts.*command.label)()).find(cmd_query) != std::string::npos)
      shown.push_back(command.cmd);
  }
  return shown;
}

std::size_t clamp_command_index(std::size_t index, std::size_t visible) noexcept {
  if (index < visible) return index;
  return visible == 0 ? 0 : visible - 1;
}

// --- running a command ----------------------------------------------------------

std::string trash_message(const app_core::l10n::AppLocalizations& texts, std::string_view title) {
  return texts.trash_confirm_message(title);
}

namespace {

using HostPtr = std::shared_ptr<QaCommandHost>;

std::string text(const QaCommandHost& host, QaText row) { return std::string((host.texts().*row)()); }

// The pane's detail when it is the target's, else a fresh fetch (null on failure).
Task<VaultItemPtr> detail_for(QaCommandHost& host, const VaultItemPtr& target) {
  auto loaded = host.loaded_detail();
  if (loaded && loaded->id == target->id) return Task<VaultItemPtr>::ready(loaded);
  return host.fetch_detail(target->id);
}

VaultItemPtr detail_or(const Task<VaultItemPtr>::Result& fetched, const VaultItemPtr& target) {
  return fetched && *fetched ? *fetched : target;
}

Task<void> copy_user(const HostPtr& host, const VaultItemPtr& target) {
  return detail_for(*host, target).then(nullptr, [host, target](Task<VaultItemPtr>::Result fetched) -> Task<void> {
    const auto item = detail_or(fetched, target);
    auto name = item->username.value_or("");
    if (name.empty()) name = target->username.value_or("");
    if (!host->dialog_exists()) return services::done_task();
    if (name.empty()) {
      host->toast(text(*host, &Texts::copy_empty_username));
      return services::done_task();
    }
    return host->copy_value_and_close(text(*host, &Texts::copy_field_username), base::SecretString(name), target->id);
  });
}

void finish_code(const HostPtr& host, const VaultItemPtr& target, const base::SecretString& code) {
  if (!host->dialog_exists()) return;
  if (code.view().empty()) {
    host->toast(text(*host, &Texts::copy_empty_code));
    return;
  }
  host->copy_value_and_close(text(*host, &Texts::copy_field_code), code, target->id);
}

Task<void> copy_code(const HostPtr& host, const VaultItemPtr& target) {
  base::SecretString code;
  const auto loaded = host->loaded_detail();
  if (loaded && loaded->id == target->id) {
    if (auto shown = host->shown_code()) {
      code = shown->code;
      if (!code.view().empty() && shown->seconds_left > 2) {
        finish_code(host, target, code);
        return services::done_task();
      }
    }
  }
  return detail_for(*host, target).then(nullptr, [host, target, code](Task<VaultItemPtr>::Result fetched) {
    const auto item = detail_or(fetched, target);
    const auto& secret = item->totp && !item->totp->view().empty() ? item->totp : target->totp;
    if (!secret || secret->view().empty()) return finish_code(host, target, code);
    host->generate_code(*secret).then(nullptr, [host, target, code](Task<base::SecretString>::Result made) {
      // A failed generation keeps the code the pane showed.
      finish_code(host, target, made ? *made : code);
    });
  });
}

Task<void> copy_url(const HostPtr& host, const VaultItemPtr& target) {
  return detail_for(*host, target).then(nullptr, [host, target](Task<VaultItemPtr>::Result fetched) -> Task<void> {
    const auto item = detail_or(fetched, target);
    const auto& urls = item->urls.empty() ? target->urls : item->urls;
    if (!host->dialog_exists()) return services::done_task();
    if (urls.empty()) {
      host->toast(text(*host, &Texts::qa_no_website));
      return services::done_task();
    }
    return host->copy_value_and_close(text(*host, &Texts::qa_field_website), base::SecretString(urls.front()),
                                      target->id);
  });
}

Task<void> favorite(const HostPtr& host, const VaultItemPtr& target) {
  host->toggle_favorite(target->id);
  if (!host->dialog_exists()) return services::done_task();
  host->toast(text(*host, target->favorite ? &Texts::qa_unfavorited : &Texts::detail_favorited));
  host->close_dialog();
  return services::done_task();
}

Task<void> move_to_trash(const HostPtr& host, const VaultItemPtr& target) {
  const auto title = text(*host, &Texts::trash_confirm_title);
  return host->confirm_trash(title, trash_message(host->texts(), target->title), title)
      .then(nullptr, [host, target](Task<bool>::Result confirmed) {
        if (!confirmed || !*confirmed || !host->dialog_exists()) return;
        host->delete_item(target->id);
        if (!host->dialog_exists()) return;
        // The window stays until the undo message has gone: hiding it would take the only undo.
        app_core::async::Promise<void, services::ServiceError> gone;
        host->hold_close(gone.future());
        host->close_dialog();
        const auto id = target->id;
        host->show_root_action_toast(
            text(*host, &Texts::trash_moved), trash_undo_duration, text(*host, &Texts::trash_undo),
            [weak = std::weak_ptr<QaCommandHost>(host), id] {
              if (auto alive = weak.lock()) alive->restore_item(id);
            },
            [gone]() mutable { gone.complete({}); });
      });
}

Task<void> share(const HostPtr& host, const VaultItemPtr& target) {
  app_core::async::Promise<void, services::ServiceError> closed;
  host->hold_close(closed.future());
  host->close_dialog();
  return host->show_share(target->id, target->title).then(nullptr, [closed](Task<void>::Result) mutable {
    closed.complete({});
  });
}

}  // namespace

Task<void> run_command(HostPtr host, QaCmd cmd, const VaultItemPtr& target) {
  if (!target) {
    host->toast(text(*host, &Texts::qa_pick_item_first));
    return services::done_task();
  }
  switch (cmd) {
    case QaCmd::CopyUser: return copy_user(host, target);
    case QaCmd::CopyPass: return host->copy_password_and_close(target);
    case QaCmd::CopyTotp: return copy_code(host, target);
    case QaCmd::CopyUrl: return copy_url(host, target);
    case QaCmd::Edit: host->close_dialog(); return host->open_in_editor(target->id);
    case QaCmd::Favorite: return favorite(host, target);
    case QaCmd::Delete: return move_to_trash(host, target);
    case QaCmd::Share: return share(host, target);
  }
  return services::done_task();
}

Task<void> copy_main_and_close(HostPtr host, const VaultItemPtr& item) {
  const auto main = main_secret_of(item->kind);
  if (main.source == MainValue::Password) return host->copy_password_and_close(item);
  if (main.source == MainValue::OpenInMain) return services::done_task();
  return detail_for(*host, item).then(nullptr, [host, item, main](Task<VaultItemPtr>::Result fetched) -> Task<void> {
    // The list's copy carries no kind fields: without the detail there is nothing to copy.
    const auto detail = fetched && *fetched ? *fetched : nullptr;
    if (!host->dialog_exists()) return services::done_task();
    auto value = detail ? main_secret_value(*detail, main) : base::SecretString();
    if (value.view().empty()) {
      host->toast(missing_main_text(main, host->texts().language() == app_core::l10n::Language::Zh));
      return services::done_task();
    }
    return host->copy_value_and_close(std::string(main_text(host->texts(), main.label)), std::move(value), item->id);
  });
}

}  // namespace vault_ui::vault::quick_access
