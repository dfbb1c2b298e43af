// The journeys' driver: the program's side (the finders, the shared walks,
// the walk on the event loop and its start by journey name), the test
// side's shared parts, and the one main of both.
#include <gtest/gtest.h>

#include <map>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "apps/orbalen/main/error_hooks.hpp"
#include "apps/orbalen/main/main_entry.hpp"
#include "design_system/testing/png_file.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_toast.hpp"
#include "desktop_host/host.hpp"
#include "desktop_host/tests/journeys/journeys.hpp"
#include "vault_ui/settings/import_export_page.hpp"
#include "vault_ui/shell/desktop_sidebar.hpp"
#include "vault_ui/shell/vault_switcher.hpp"
#include "vault_ui/vault/detail/item_detail_panel.hpp"
#include "vault_ui/vault/list/item_list_panel.hpp"
#include "vault_ui/vault/quick_access_dialog.hpp"

namespace journeys {

namespace list = vault_ui::vault::list;
namespace detail = vault_ui::vault::detail;
namespace qa = vault_ui::vault::quick_access;

// ---------------------------------------------------------------------------
// The program's side: the steps, walked on its own event loop.

QLineEdit* editor_in(const QString& name) {
  QWidget* field = shown(name);
  if (field == nullptr) return nullptr;
  if (auto* edit = qobject_cast<QLineEdit*>(field)) return edit;
  return field->findChild<QLineEdit*>();
}

void click(QWidget* widget) {
  if (widget == nullptr) {
    // A step's wait names what it clicks; a click on nothing would be lost.
    std::fputs("journey: nothing shown to click\n", stderr);
    return;
  }
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

void click_named(const QString& name) { click(shown(name)); }

void type_into(const QString& name, const QString& text) {
  QLineEdit* edit = editor_in(name);
  if (edit == nullptr) return;
  edit->setFocus(Qt::MouseFocusReason);
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

QString text_in(const QString& name) {
  QLineEdit* edit = editor_in(name);
  return edit != nullptr ? edit->text() : QString();
}

list::ItemListPanel* item_list() { return shown<list::ItemListPanel>(); }

// The titles of the list's item rows, in its order.
QStringList listed_titles() {
  QStringList titles;
  auto* panel = item_list();
  if (panel == nullptr) return titles;
  const auto& entries = panel->rows().entries();
  for (int row = 0; row < static_cast<int>(entries.size()); ++row)
    if (!entries[static_cast<std::size_t>(row)].is_header()) titles << panel->rows().display(row).title;
  return titles;
}

// The row (headers counted) of the item titled so, or -1.
int row_titled(const QString& title) {
  auto* panel = item_list();
  if (panel == nullptr) return -1;
  const auto& entries = panel->rows().entries();
  for (int row = 0; row < static_cast<int>(entries.size()); ++row)
    if (!entries[static_cast<std::size_t>(row)].is_header() && panel->rows().display(row).title == title) return row;
  return -1;
}

// The title of the row the list shows selected.
QString selected_title() {
  auto* panel = item_list();
  if (panel == nullptr || !panel->rows().selected()) return {};
  const int row = panel->rows().row_of(*panel->rows().selected());
  return row < 0 ? QString() : panel->rows().display(row).title;
}

void click_row(const QString& title) {
  auto* panel = item_list();
  const int row = row_titled(title);
  if (panel == nullptr || row < 0) return;
  list::ItemListView* view = panel->list_view();
  const QModelIndex index = view->model()->index(row, 0);
  view->scrollTo(index);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
}

// The item the detail pane shows, by its title.
QString detail_title() {
  auto* panel = shown<detail::ItemDetailPanel>();
  return panel != nullptr && panel->item() ? QString::fromStdString(panel->item()->title) : QString();
}

QWidget* main_window() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->windowTitle() == QStringLiteral("Orbalen")) return top;
  return nullptr;
}

void save_screen(const QString& name) {
  QWidget* window = main_window();
  const char* folder = std::getenv("ORBALEN_SCREENSHOT_DIR");
  if (window == nullptr || folder == nullptr) return;
  std::filesystem::create_directories(folder);
  (void)design_system::testing::write_png(window->grab(),
                                          std::filesystem::path(folder) / (name.toStdString() + ".png"));
}

// Walks the steps on a short timer: each waits for its state (long enough
// for a loaded machine), acts, and says so; a step that never comes, or a
// wrong screen, ends the program with a failure and a screenshot.
class Walk final : public QObject {
 public:
  Walk(QString journey, std::vector<Step> steps, QObject* parent)
      : QObject(parent), journey_(std::move(journey)), steps_(std::move(steps)) {
    timer_.setInterval(50);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_.start();
    deadline_.setRemainingTime(step_limit_ms);
  }

 private:
  static constexpr int step_limit_ms = 120000;

  void tick() {
    if (index_ >= steps_.size()) return;
    Step& step = steps_[index_];
    if (step.wrong) {
      if (const QString why = step.wrong(); !why.isEmpty()) return fail(step.name + ": " + why);
    }
    if (!step.ready()) {
      if (deadline_.hasExpired()) fail(step.name + ": never came");
      return;
    }
    say("step " + step.name);
    ++index_;
    deadline_.setRemainingTime(step_limit_ms);
    if (index_ == steps_.size()) {
      save_screen("journey_" + journey_);
      say("walked");
    }
    if (step.act) step.act();
  }

  void fail(const QString& why) {
    timer_.stop();
    save_screen("journey_" + journey_ + "_failed");
    say("failed at " + why);
    QCoreApplication::exit(3);
  }

  QString journey_;
  std::vector<Step> steps_;
  std::size_t index_ = 0;
  QTimer timer_;
  QDeadlineTimer deadline_;
};

bool detail_and_selection_show(const QString& title) {
  return detail_title() == title && selected_title() == title && shown(QStringLiteral("item_edit_page")) == nullptr;
}

// The pane names its item as soon as it has it, and shows its buttons once
// the toolkit has shown the rebuilt header: a person presses Edit only then.
bool detail_ready_to_edit(const QString& title) {
  return detail_and_selection_show(title) && shown(QStringLiteral("detail_edit")) != nullptr;
}

std::vector<Step> create_login(const QString& title, const QString& user) {
  return {
      {"the list's add button opens the kinds", [] { return item_list() != nullptr; },
       [] { click(item_list()->create_button()); }},
      {"Login is chosen", [] { return shown(QStringLiteral("new_item_tile_login")) != nullptr; },
       [] { click_named(QStringLiteral("new_item_tile_login")); }},
      {"the login editor takes a title, user and password " + title,
       [] {
         return shown(QStringLiteral("item_edit_title")) != nullptr &&
                shown(QStringLiteral("item_edit_save")) != nullptr &&
                shown(QStringLiteral("new_item_dialog")) == nullptr;
       },
       [title, user] {
         type_into(QStringLiteral("item_edit_title"), title);
         type_into(QStringLiteral("item_edit_username"), user);
         type_into(QStringLiteral("item_edit_password"), QStringLiteral("pw-") + user);
         click_named(QStringLiteral("item_edit_save"));
       }},
      {"the saved " + title + " is listed, selected and shown",
       [title] { return row_titled(title) >= 0 && detail_and_selection_show(title); }},
  };
}

// The autostart entry of this run's configuration folder.
bool starts_at_login() {
  return std::filesystem::exists(std::filesystem::path(qEnvironmentVariable("XDG_CONFIG_HOME").toStdString()) /
                                 "autostart" / "orbalen.desktop");
}

// A person reads the kit for more than a moment: the first start turns start
// at login on while the onboarding pages still show.
// With `kit_key`, the key the kit shows is kept there (a person writes it down).
std::vector<Step> vault_creation_steps(bool read_the_kit, std::shared_ptr<QString> kit_key) {
  return {
      // A start after the data folder was lost may skip the intro it saw before.
      {"the intro is skipped",
       [] {
         return shown(QStringLiteral("intro_skip")) != nullptr || shown(QStringLiteral("welcome_create")) != nullptr;
       },
       [] {
         if (shown(QStringLiteral("intro_skip")) != nullptr) click_named(QStringLiteral("intro_skip"));
       }},
      {"welcome: create a vault", [] { return shown(QStringLiteral("welcome_create")) != nullptr; },
       [] { click_named(QStringLiteral("welcome_create")); }},
      {"the master password is typed twice", [] { return editor_in(QStringLiteral("create_password")) != nullptr; },
       [] {
         type_into(QStringLiteral("create_password"), master_password);
         type_into(QStringLiteral("create_confirmation"), master_password);
         click_named(QStringLiteral("create_button"));
       }},
      {"the master password's notice is understood", [] { return shown(QStringLiteral("confirm_dialog")) != nullptr; },
       [] { click(shown(QStringLiteral("confirm_dialog"))->findChild<QWidget*>(QStringLiteral("confirm_button"))); }},
      {read_the_kit ? "the emergency kit shows a recovery key while start at login is turned on"
                    : "the emergency kit shows a recovery key",
       [read_the_kit, kit_key] {
         auto* key = shown<QLabel>(QStringLiteral("kit_key"));
         return key != nullptr && shown(QStringLiteral("kit_finish")) != nullptr &&
                (!read_the_kit || starts_at_login()) &&
                (kit_key == nullptr || key->text().startsWith(QStringLiteral("OB-")));
       },
       [kit_key] {
         if (kit_key != nullptr) *kit_key = shown<QLabel>(QStringLiteral("kit_key"))->text();
         click_named(QStringLiteral("kit_finish"));
       }},
      {"the empty home", [] { return item_list() != nullptr && listed_titles().isEmpty(); }},
  };
}

// The editor has the item once its password is there: the list's copy
// it opens with has none, and a save waits for the rest.
std::function<bool()> editor_title_is(const QString& title) {
  return [title] {
    return shown(QStringLiteral("item_edit_save")) != nullptr && text_in("item_edit_title") == title &&
           !text_in("item_edit_password").isEmpty();
  };
}

void quit_by_keys() {
  QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : main_window();
  QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
}

void append(std::vector<Step>& steps, std::vector<Step> more) {
  for (auto& step : more) steps.push_back(std::move(step));
}

bool generator_card_open() {
  return shown(QStringLiteral("generator_popover_layer")) != nullptr &&
         shown(QStringLiteral("generator_popover_card")) != nullptr;
}

bool menu_open() {
  QWidget* overlay = shown(QStringLiteral("zelvi_menu_overlay"));
  return overlay != nullptr && !overlay->testAttribute(Qt::WA_TransparentForMouseEvents);
}

// Picks the menu's entry `index` by keys, as the arrows walk it from none.
void pick_menu_entry(int index) {
  QWidget* overlay = shown(QStringLiteral("zelvi_menu_overlay"));
  for (int i = 0; i <= index; ++i) QTest::keyClick(overlay, Qt::Key_Down);
  QTest::keyClick(overlay, Qt::Key_Return);
}

// The item is renamed once the detail shows its saved version (the pane
// shows the list's copy of a new save first, and Edit waits for the save).
std::vector<Step> rename_shown_item(const QString& from, const QString& to, std::int64_t version) {
  return {
      {"the detail of " + from + " shows; Edit",
       [from, version] {
         auto* panel = shown<detail::ItemDetailPanel>();
         return detail_ready_to_edit(from) && panel->item()->version >= version;
       },
       [] { click_named(QStringLiteral("detail_edit")); }},
      {"its editor opens; renamed to " + to, editor_title_is(from),
       [to] {
         type_into(QStringLiteral("item_edit_title"), to);
         click_named(QStringLiteral("item_edit_save"));
       }},
  };
}

QString switcher_label() {
  auto* switcher = shown<vault_ui::shell::VaultSwitcher>(QStringLiteral("vault_switcher"));
  return switcher != nullptr ? switcher->label_text() : QString();
}

std::vector<Step> name_vault(const QString& dialog, const QString& name) {
  return {
      {"the " + dialog + " takes the name " + name,
       [dialog] { return shown(dialog) != nullptr && editor_in(QStringLiteral("vault_name_input")) != nullptr; },
       [dialog, name] {
         QLineEdit* edit = editor_in(QStringLiteral("vault_name_input"));
         edit->setFocus(Qt::MouseFocusReason);
         edit->selectAll();
         QTest::keyClick(edit, Qt::Key_Backspace);
         QTest::keyClicks(edit, name);
         click(shown(dialog)->findChild<QWidget*>(QStringLiteral("confirm_button")));
       }},
  };
}

qa::QuickAccessDialog* panel_dialog() {
  auto* dialog = shown<qa::QuickAccessDialog>(QStringLiteral("quick_access_dialog"));
  return dialog != nullptr && !dialog->ended() ? dialog : nullptr;
}

// The hotkey as the X server gives it to the program's grab. A press lost
// while the program is busy is pressed again after a while.
std::function<bool()> panel_opened_by_hotkey() {
  auto pressed = std::make_shared<QDeadlineTimer>(0);
  return [pressed] {
    if (panel_dialog() != nullptr && panel_dialog()->search_field()->isVisible()) return true;
    if (pressed->hasExpired()) {
      QProcess::startDetached(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+space")});
      pressed->setRemainingTime(5000);
    }
    return false;
  };
}

// The detail pane's item as the core gave it back, once it is the one titled so.
app_core::models::VaultItemPtr saved_item_titled(const QString& title) {
  auto* panel = shown<detail::ItemDetailPanel>();
  if (panel == nullptr || !detail_and_selection_show(title)) return nullptr;
  return panel->item();
}

QString extra_of(const app_core::models::VaultItem& item, std::string_view key) {
  const auto* value = app_core::models::find_extra(item.extra, key);
  return value != nullptr ? QString::fromUtf8(value->view().data(), static_cast<qsizetype>(value->view().size()))
                          : QString();
}

// Types as the keyboard does into a single- or multi-line input found by name.
void type_text_into(const QString& name, const QString& text) {
  QWidget* input = shown(name);
  if (input == nullptr) return;
  QWidget* target = input->findChild<QPlainTextEdit*>();
  if (target == nullptr) target = input->findChild<QTextEdit*>();
  if (target == nullptr) target = editor_in(name);
  if (target == nullptr) return;
  target->setFocus(Qt::MouseFocusReason);
  // Return between the lines, as the keyboard has no key for a line feed.
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (i > 0) QTest::keyClick(target, Qt::Key_Return);
    QTest::keyClicks(target, lines[i]);
  }
}

std::vector<Step> new_item_of(const QString& tile) {
  return {
      {"the list's add button opens the kinds", [] { return item_list() != nullptr; },
       [] { click(item_list()->create_button()); }},
      {"the kind is chosen: " + tile, [tile] { return shown(tile) != nullptr; }, [tile] { click_named(tile); }},
  };
}

bool editor_ready() {
  return shown(QStringLiteral("item_edit_title")) != nullptr && shown(QStringLiteral("item_edit_save")) != nullptr &&
         shown(QStringLiteral("new_item_dialog")) == nullptr;
}

// Whether the keyboard's focus is in the input named so (or inside it).
bool focus_in(const QString& name) {
  for (QWidget* at = QApplication::focusWidget(); at != nullptr; at = at->parentWidget())
    if (at->objectName() == name) return true;
  return false;
}

int shown_count(const QString& name) {
  int count = 0;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible())
      for (QWidget* widget : top->findChildren<QWidget*>(name))
        if (widget->isVisible()) ++count;
  return count;
}

QString secret_text(const base::SecretString& secret) {
  return QString::fromUtf8(secret.view().data(), static_cast<qsizetype>(secret.view().size()));
}

QWidget* panel_window() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->objectName() == QStringLiteral("ORBALEN_QA_PANEL")) return top;
  return nullptr;
}

void save_whole_screen(const QString& name) {
  const char* folder = std::getenv("ORBALEN_SCREENSHOT_DIR");
  if (folder == nullptr || QGuiApplication::primaryScreen() == nullptr) return;
  std::filesystem::create_directories(folder);
  (void)design_system::testing::write_png(QGuiApplication::primaryScreen()->grabWindow(0),
                                          std::filesystem::path(folder) / (name.toStdString() + ".png"));
}

// The sidebar's entry of that key, once it shows.
vault_ui::shell::SidebarNavEntry* sidebar_entry(const QString& key) {
  return shown<vault_ui::shell::SidebarNavEntry>(QStringLiteral("nav_") + key);
}

bool sidebar_selects(const QString& key) {
  auto* entry = sidebar_entry(key);
  return entry != nullptr && entry->entry().selected;
}

// The journey's own files (what is attached, the backups, what is saved
// back), in the home folder where the file dialogs open, never in the data
// folder.
std::filesystem::path journey_file(const QString& name) {
  return std::filesystem::path(qEnvironmentVariable("ORBALEN_JOURNEY_FILES").toStdString()) / name.toStdString();
}

QString journey_path(const QString& name) { return QString::fromStdString(journey_file(name).string()); }

// Types as the keyboard does, replacing what the editor held.
void type_into_editor(QLineEdit* edit, const QString& text) {
  if (edit == nullptr) return;
  edit->setFocus(Qt::MouseFocusReason);
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

QFileDialog* file_dialog() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QFileDialog*>(top); dialog != nullptr && dialog->isVisible()) return dialog;
  return nullptr;
}

QLineEdit* file_name_field() {
  QFileDialog* dialog = file_dialog();
  return dialog != nullptr ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
}

// The system's file dialog, opened in the home folder, takes the name of
// a file there typed over what its name field holds (Ctrl+A, then the
// name), and Enter. An Enter its completer takes only closes the
// completer, so Enter is pressed again while the dialog stays.
std::vector<Step> choose_in_file_dialog(const QString& name) {
  auto pressed = std::make_shared<QDeadlineTimer>(0);
  return {
      {"the file dialog takes the name " + name, [] { return file_name_field() != nullptr; },
       [name] {
         QLineEdit* field = file_name_field();
         field->setFocus(Qt::MouseFocusReason);
         QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
         QTest::keyClicks(field, name);
       }},
      {"Enter closes the file dialog with " + name + " chosen",
       [name, pressed] {
         if (file_dialog() == nullptr) return true;
         QLineEdit* field = file_name_field();
         if (field != nullptr && field->text() == name && pressed->hasExpired()) {
           QTest::keyClick(field, Qt::Key_Return);
           pressed->setRemainingTime(3000);
         }
         return false;
       }},
  };
}

// The toast on screen whose text starts so, if any.
design_system::ToastBody* toast_starting(const QString& start) {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible())
      for (auto* toast : top->findChildren<design_system::ToastBody*>())
        if (toast->isVisible() && toast->message().startsWith(start)) return toast;
  return nullptr;
}

// An error toast is a wrong screen where success is awaited.
QString error_toast() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible())
      for (auto* toast : top->findChildren<design_system::ToastBody*>())
        if (toast->isVisible() && toast->tone() == design_system::ToastTone::danger)
          return QStringLiteral("an error toast: ") + toast->message();
  return {};
}

// The settings row of that title, clicked where a person clicks it.
QWidget* settings_row(const QString& title) {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible())
      for (auto* label : top->findChildren<QLabel*>(QStringLiteral("row_title")))
        if (label->isVisible() && label->text() == title) return label->parentWidget();
  return nullptr;
}

// The import and export page's row of that title, while it takes a click.
vault_ui::settings::ImportActionRow* import_row(const QString& title) {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible())
      for (QWidget* widget : top->findChildren<QWidget*>())
        if (auto* row = dynamic_cast<vault_ui::settings::ImportActionRow*>(widget);
            row != nullptr && row->isVisible() && row->has_action() && row->title() == title)
          return row;
  return nullptr;
}

// The dialog's `index`th text field, in the order it shows them.
QLineEdit* dialog_field(const QString& dialog, qsizetype index) {
  QWidget* frame = shown(dialog);
  if (frame == nullptr) return nullptr;
  const auto fields = frame->findChildren<QLineEdit*>();
  return index < fields.size() ? fields[index] : nullptr;
}

QAbstractButton* dialog_button(const QString& dialog, const QString& label) {
  QWidget* frame = shown(dialog);
  if (frame == nullptr) return nullptr;
  for (auto* button : frame->findChildren<QAbstractButton*>())
    if (auto* zelvi = dynamic_cast<design_system::ZelviButton*>(button);
        zelvi != nullptr && zelvi->isVisible() && zelvi->options().label == label)
      return zelvi;
  return nullptr;
}

std::vector<Step> import_export_row(const QString& row) {
  return {
      {"the sidebar's settings open", [] { return shown(QStringLiteral("sidebar_settings")) != nullptr; },
       [] { click_named(QStringLiteral("sidebar_settings")); }},
      {"the settings list Import & Export; it opens",
       [] { return settings_row(QStringLiteral("Import & Export")) != nullptr; },
       [] { click(settings_row(QStringLiteral("Import & Export"))); }},
      {"the page offers " + row + "; it is clicked", [row] { return import_row(row) != nullptr; },
       [row] { click(import_row(row)); }},
  };
}

std::vector<Step> back_to_all_items() {
  return {{"All Items is clicked", [] { return sidebar_entry(QStringLiteral("all")) != nullptr; },
           [] { click(sidebar_entry(QStringLiteral("all"))); }}};
}

bool same_file(const app_core::models::AttachmentMeta& meta, const QString& name) {
  std::error_code error;
  const auto size = std::filesystem::file_size(journey_file(name), error);
  return !error && QString::fromStdString(meta.name) == name && meta.size == static_cast<std::int64_t>(size);
}

std::vector<Step> attach_file(const QString& title, const QString& file) {
  std::vector<Step> steps{
      {"the detail of " + title + " offers to add a file; it is clicked",
       [title] {
         const auto item = saved_item_titled(title);
         return item && item->attachments.empty() && shown(QStringLiteral("attachments_add")) != nullptr;
       },
       [] { click_named(QStringLiteral("attachments_add")); }},
  };
  append(steps, choose_in_file_dialog(file));
  append(steps, {{"the detail of " + title + ", as the core has it, holds " + file, [title, file] {
                    const auto item = saved_item_titled(title);
                    return item && item->attachments.size() == 1 && same_file(item->attachments.front(), file);
                  }}});
  return steps;
}

// The dialog's one password field takes the password; its button or Enter sends it.
Step password_into_dialog(const QString& dialog, const QString& button, const QString& password, bool by_enter) {
  return {"the " + dialog + " dialog takes a password; " + (by_enter ? QStringLiteral("Enter") : button),
          [dialog, button] { return dialog_field(dialog, 0) != nullptr && dialog_button(dialog, button) != nullptr; },
          [dialog, button, password, by_enter] {
            QLineEdit* field = dialog_field(dialog, 0);
            type_into_editor(field, password);
            if (by_enter)
              QTest::keyClick(field, Qt::Key_Return);
            else
              click(dialog_button(dialog, button));
          }};
}

QString unlock_error() {
  auto* error = shown<QLabel>(QStringLiteral("unlock_error"));
  return error != nullptr ? error->text() : QString();
}

using SavedCheck = std::function<bool(const app_core::models::VaultItem&)>;

std::vector<Step> reopened_steps(std::vector<std::pair<QString, SavedCheck>> items) {
  std::vector<Step> steps{
      {"the unlock page takes the master password",
       [] { return editor_in(QStringLiteral("unlock_password")) != nullptr; },
       [] {
         type_into(QStringLiteral("unlock_password"), master_password);
         QTest::keyClick(editor_in(QStringLiteral("unlock_password")), Qt::Key_Return);
       }},
  };
  for (auto& [title, saved] : items) {
    append(steps,
           {
               {"the home lists " + title + "; it is picked",
                [title] { return editor_in(QStringLiteral("unlock_password")) == nullptr && row_titled(title) >= 0; },
                [title] { click_row(title); }},
               {title + ", fetched from the core after the restart, is as it was saved",
                [title, saved] {
                  const auto item = saved_item_titled(title);
                  return item && saved(*item);
                }},
           });
  }
  steps.push_back({"everything is there; Ctrl+Q", [] { return true; }, [] { quit_by_keys(); }});
  return steps;
}

// The journeys the files registered, by name.
std::map<QString, Registered::Steps>& registered_journeys() {
  static std::map<QString, Registered::Steps> journeys;
  return journeys;
}

Registered::Registered(std::initializer_list<std::pair<QString, Steps>> journeys) {
  for (const auto& [name, steps] : journeys) registered_journeys().emplace(name, steps);
}

int run_program(int argc, char** argv, const QString& journey) {
  desktop_host::Engines engines{.main = &apps::orbalen::main, .panel = &apps::orbalen::qa_main};
  engines.application = [journey](int& count, char** values) -> std::unique_ptr<QApplication> {
    auto application = std::make_unique<apps::orbalen::GuardedApplication>(count, values);
    std::vector<Step> steps;
    if (const auto found = registered_journeys().find(journey); found != registered_journeys().end())
      steps = found->second();
    new Walk(journey, std::move(steps), application.get());
    return application;
  };
  return desktop_host::run_host(argc, argv, engines);
}

// ---------------------------------------------------------------------------
// The test's side.

// A journey walked to its end in one start, closed by Ctrl+Q.
void DesktopJourneys::walk_and_quit(const QString& journey) {
  auto program = walk(journey);
  expect_walked(*program, QStringLiteral("walked"));
  if (HasFatalFailure()) return;
  EXPECT_EQ(program->wait_for_exit(60000), std::optional<int>(0)) << program->error_output().toStdString();
}

// The journeys' own files in the home folder: what is attached, the
// backups, the copies saved back, the KeePass database.
std::filesystem::path DesktopJourneys::journey_files() {
  const auto folder = folders_.root() / "home";
  env_.insert("ORBALEN_JOURNEY_FILES", QString::fromStdString(folder.string()));
  return folder;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace journeys

int main(int argc, char** argv) {
  if (const QString journey = qEnvironmentVariable("ORBALEN_JOURNEY"); !journey.isEmpty())
    return journeys::run_program(argc, argv, journey);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
