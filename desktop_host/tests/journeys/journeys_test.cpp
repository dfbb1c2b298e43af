// Journeys through the desktop program as a person walks them, under Xvfb
// with openbox, with the real core in private folders. This one program is
// both sides: started with ORBALEN_JOURNEY set it is the desktop program
// itself (the same start as `Orbalen`, the same engines) and walks that
// journey from inside its event loop, pressing and typing on the live
// widgets it finds by name and waiting, step by step, for what the screen
// shows; the test side starts it, reads the steps it reports, reads the
// program's state through `orbalen`, and ends it by Ctrl+Q or a signal,
// checking the exit status.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "apps/orbalen/main/error_hooks.hpp"
#include "apps/orbalen/main/main_entry.hpp"
#include "design_system/text/balanced_text.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "design_system/widgets/zelvi_toast.hpp"
#include "desktop_host/host.hpp"
#include "desktop_host/tests/host_process.hpp"
#include "desktop_host/tests/journeys/journey_steps.hpp"
#include "vault_ui/mobile/date_picker.hpp"
#include "vault_ui/settings/import_export_page.hpp"
#include "vault_ui/shell/desktop_sidebar.hpp"
#include "vault_ui/shell/vault_switcher.hpp"
#include "vault_ui/vault/detail/item_detail_panel.hpp"
#include "vault_ui/vault/detail/item_more_menu.hpp"
#include "vault_ui/vault/list/item_list_panel.hpp"
#include "vault_ui/vault/quick_access_detail_pane.hpp"
#include "vault_ui/vault/quick_access_dialog.hpp"
#include "vault_ui/vault/stage_chip.hpp"

namespace journeys {

namespace list = vault_ui::vault::list;
namespace detail = vault_ui::vault::detail;
namespace qa = vault_ui::vault::quick_access;

// Made up for these scratch vaults.
const QString master_password = QStringLiteral("Journey-only-pass-58!");
const QString first_title = QStringLiteral("Alpha Mail");
const QString second_title = QStringLiteral("Bravo Bank");
const QString second_renamed = QStringLiteral("Bravo Bank Renamed");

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
  QListView* view = panel->list_view();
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
  window->grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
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

std::vector<Step> first_start_steps() {
  std::vector<Step> steps = vault_creation_steps(true);
  for (auto& step : create_login(first_title, QStringLiteral("ann"))) steps.push_back(std::move(step));
  for (auto& step : create_login(second_title, QStringLiteral("bob"))) steps.push_back(std::move(step));
  std::vector<Step> editing = {
      {"the first item is picked in the list", [] { return row_titled(first_title) >= 0; },
       [] { click_row(first_title); }},
      {"its detail shows; Edit", [] { return detail_ready_to_edit(first_title); },
       [] { click_named(QStringLiteral("detail_edit")); }},
      {"its editor opens; Cancel", editor_title_is(first_title),
       [] { click_named(QStringLiteral("item_edit_cancel")); }},
      {"its detail is back; the second item is picked", [] { return detail_and_selection_show(first_title); },
       [] { click_row(second_title); }},
      {"the second item's detail shows; Edit", [] { return detail_ready_to_edit(second_title); },
       [] { click_named(QStringLiteral("detail_edit")); }},
      {"the second item's editor opens; it is renamed and saved", editor_title_is(second_title),
       [] {
         type_into(QStringLiteral("item_edit_title"), second_renamed);
         click_named(QStringLiteral("item_edit_save"));
       },
       [] {
         return shown(QStringLiteral("item_edit_save")) != nullptr && text_in("item_edit_title") == first_title
                    ? QStringLiteral("the first item's editor opened")
                    : QString();
       }},
      {"the renamed item is listed and shown, the first one unchanged; Ctrl+Q",
       [] {
         return detail_and_selection_show(second_renamed) && row_titled(first_title) >= 0 &&
                row_titled(second_title) < 0;
       },
       [] { quit_by_keys(); }},
  };
  for (auto& step : editing) steps.push_back(std::move(step));
  return steps;
}

// ---- The generator card in the login editor.

using design_system::ZelviCheckbox;
using design_system::ZelviSegmented;

const QString generated_title = QStringLiteral("Generated Login");

bool generator_card_open() {
  return shown(QStringLiteral("generator_popover_layer")) != nullptr &&
         shown(QStringLiteral("generator_popover_card")) != nullptr;
}

QString generator_card_closed() {
  return generator_card_open() ? QString() : QStringLiteral("the generator card closed");
}

ZelviSegmented* generator_modes() { return shown<ZelviSegmented>(QStringLiteral("generator_mode_switch")); }

bool generator_mode_is(std::size_t index) {
  auto* modes = generator_modes();
  return modes != nullptr && modes->selected_index() == std::optional<std::size_t>(index);
}

void pick_generator_mode(std::size_t index) {
  auto* modes = generator_modes();
  if (modes == nullptr) return;
  QTest::mouseClick(modes, Qt::LeftButton, Qt::NoModifier, modes->segment_rect(index).center().toPoint());
}

bool only_digits(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (!c.isDigit()) return false;
  return true;
}

std::vector<Step> generator_steps() {
  std::vector<Step> steps = vault_creation_steps();
  struct Seen {
    bool symbols = false;
    QString password;
  };
  auto seen = std::make_shared<Seen>();
  append(steps, {
                    {"the window is made wide enough for the card", [] { return main_window() != nullptr; },
                     [] {
                       QWidget* window = main_window();
                       if (window->width() < 1240) window->resize(1240, std::max(window->height(), 760));
                     }},
                    {"the list's add button opens the kinds",
                     [] { return main_window()->width() >= 1200 && item_list() != nullptr; },
                     [] { click(item_list()->create_button()); }},
                    {"Login is chosen", [] { return shown(QStringLiteral("new_item_tile_login")) != nullptr; },
                     [] { click_named(QStringLiteral("new_item_tile_login")); }},
                    {"the editor takes a title and a user; the gear opens the generator",
                     [] {
                       return shown(QStringLiteral("item_edit_generator")) != nullptr &&
                              shown(QStringLiteral("item_edit_title")) != nullptr &&
                              shown(QStringLiteral("new_item_dialog")) == nullptr;
                     },
                     [] {
                       type_into(QStringLiteral("item_edit_title"), generated_title);
                       type_into(QStringLiteral("item_edit_username"), QStringLiteral("gen"));
                       click_named(QStringLiteral("item_edit_generator"));
                     }},
                    {"the card shows; symbols is clicked",
                     [] {
                       return generator_card_open() &&
                              shown<ZelviCheckbox>(QStringLiteral("generator_class_symbols")) != nullptr &&
                              generator_mode_is(0) && !text_in("item_edit_password").isEmpty();
                     },
                     [seen] {
                       auto* box = shown<ZelviCheckbox>(QStringLiteral("generator_class_symbols"));
                       seen->symbols = box->value();
                       click(box);
                     }},
                    {"symbols changed and the card stays; Passphrase is picked",
                     [seen] {
                       auto* box = shown<ZelviCheckbox>(QStringLiteral("generator_class_symbols"));
                       return box != nullptr && box->value() != seen->symbols;
                     },
                     [] { pick_generator_mode(1); }, generator_card_closed},
                    {"Passphrase is the mode and the card stays; PIN is picked", [] { return generator_mode_is(1); },
                     [] { pick_generator_mode(2); }, generator_card_closed},
                    {"PIN is the mode and the editor has a PIN; Escape closes the card",
                     [] { return generator_mode_is(2) && only_digits(text_in("item_edit_password")); },
                     [seen] {
                       seen->password = text_in("item_edit_password");
                       QTest::keyClick(shown(QStringLiteral("generator_popover_layer")), Qt::Key_Escape);
                     },
                     generator_card_closed},
                    {"the card is gone and the editor keeps the PIN; Save",
                     [seen] {
                       return shown(QStringLiteral("generator_popover_layer")) == nullptr &&
                              text_in("item_edit_password") == seen->password;
                     },
                     [] { click_named(QStringLiteral("item_edit_save")); }},
                    {"the saved login, fetched from the core, has the generated password; Ctrl+Q",
                     [seen] {
                       auto* panel = shown<detail::ItemDetailPanel>();
                       return detail_and_selection_show(generated_title) && panel->item()->password &&
                              QString::fromUtf8(panel->item()->password->view().data(),
                                                static_cast<qsizetype>(panel->item()->password->view().size())) ==
                                  seen->password;
                     },
                     [] { quit_by_keys(); }},
                });
  return steps;
}

// ---- An item's history, and a restore of an older version.

const QString history_first = QStringLiteral("Hist One");
const QString history_second = QStringLiteral("Hist Two");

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

std::vector<Step> history_steps() {
  std::vector<Step> steps = vault_creation_steps();
  append(steps, create_login(history_first, QStringLiteral("hana")));
  append(steps, rename_shown_item(history_first, history_second, 1));
  append(steps, {
                    {"the edited item shows; its more menu opens",
                     [] {
                       auto* panel = shown<detail::ItemDetailPanel>();
                       return detail_and_selection_show(history_second) && panel->item()->version >= 2 &&
                              shown(QStringLiteral("detail_more")) != nullptr;
                     },
                     [] { click_named(QStringLiteral("detail_more")); }},
                    {"the menu shows; History, its first entry, is picked", [] { return menu_open(); },
                     [] { pick_menu_entry(0); }},
                    {"the history lists both saves; the first one is clicked",
                     [] {
                       return shown(QStringLiteral("item_history_dialog")) != nullptr &&
                              shown(QStringLiteral("history_row_0")) != nullptr &&
                              shown(QStringLiteral("history_row_1")) != nullptr;
                     },
                     [] { click_named(QStringLiteral("history_row_1")); }},
                    {"that version shows over the history; it is restored",
                     [] {
                       return shown(QStringLiteral("version_dialog")) != nullptr &&
                              shown(QStringLiteral("item_history_dialog")) != nullptr &&
                              shown(QStringLiteral("restore_version")) != nullptr;
                     },
                     [] { click_named(QStringLiteral("restore_version")); }},
                    {"the dialogs are gone and the detail shows the older title; Ctrl+Q",
                     [] {
                       return shown(QStringLiteral("version_dialog")) == nullptr &&
                              shown(QStringLiteral("item_history_dialog")) == nullptr &&
                              detail_title() == history_first && row_titled(history_first) >= 0 &&
                              row_titled(history_second) < 0;
                     },
                     [] { quit_by_keys(); }},
                });
  return steps;
}

// ---- A second vault, created and renamed through the switcher.

const QString second_vault = QStringLiteral("Travel");
const QString second_vault_renamed = QStringLiteral("Travel Plans");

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

std::vector<Step> vault_steps() {
  std::vector<Step> steps = vault_creation_steps();
  append(steps, {
                    {"the switcher shows the first vault; it opens", [] { return !switcher_label().isEmpty(); },
                     [] { click_named(QStringLiteral("vault_switcher")); }},
                    {"the menu shows; New vault, after the one vault, is picked", [] { return menu_open(); },
                     [] { pick_menu_entry(1); }},
                });
  append(steps, name_vault(QStringLiteral("create_vault_dialog"), second_vault));
  append(
      steps,
      {
          {"the switcher shows the new vault; it opens",
           [] { return shown(QStringLiteral("create_vault_dialog")) == nullptr && switcher_label() == second_vault; },
           [] { click_named(QStringLiteral("vault_switcher")); }},
          {"the menu shows; Rename current, after two vaults and New vault, is picked", [] { return menu_open(); },
           [] { pick_menu_entry(3); }},
      });
  append(steps, name_vault(QStringLiteral("rename_vault_dialog"), second_vault_renamed));
  append(steps, {
                    {"the switcher shows the renamed vault; Ctrl+Q",
                     [] {
                       return shown(QStringLiteral("rename_vault_dialog")) == nullptr &&
                              switcher_label() == second_vault_renamed;
                     },
                     [] { quit_by_keys(); }},
                });
  return steps;
}

std::vector<Step> unlock_steps() {
  return {
      {"the unlock page takes the master password",
       [] { return editor_in(QStringLiteral("unlock_password")) != nullptr; },
       [] {
         type_into(QStringLiteral("unlock_password"), master_password);
         QTest::keyClick(editor_in(QStringLiteral("unlock_password")), Qt::Key_Return);
       }},
      {"the home lists what was saved before",
       [] {
         const QStringList titles = listed_titles();
         return titles.contains(first_title) && titles.contains(second_renamed) && !titles.contains(second_title);
       },
       [] { click_row(second_renamed); }},
      {"the renamed item's detail, fetched from the core, has its user",
       [] {
         auto* panel = shown<detail::ItemDetailPanel>();
         return detail_and_selection_show(second_renamed) &&
                panel->item()->username == std::optional<std::string>("bob");
       },
       [] { say("waiting for the end"); }},
  };
}

std::vector<Step> locked_steps() {
  return {{"the unlock page shows", [] { return editor_in(QStringLiteral("unlock_password")) != nullptr; },
           [] { say("waiting for the end"); }}};
}

// ---- Lock and unlock without leaving the program.

std::vector<Step> lock_steps() {
  std::vector<Step> steps = vault_creation_steps();
  append(steps, create_login(first_title, QStringLiteral("ann")));
  append(steps,
         {
             {"the sidebar's lock is pressed", [] { return shown(QStringLiteral("sidebar_lock")) != nullptr; },
              [] { click_named(QStringLiteral("sidebar_lock")); }},
             {"the unlock page takes the master password",
              [] { return editor_in(QStringLiteral("unlock_password")) != nullptr && item_list() == nullptr; },
              [] {
                type_into(QStringLiteral("unlock_password"), master_password);
                QTest::keyClick(editor_in(QStringLiteral("unlock_password")), Qt::Key_Return);
              }},
             {"the home lists the item again; it is picked",
              [] { return editor_in(QStringLiteral("unlock_password")) == nullptr && row_titled(first_title) >= 0; },
              [] { click_row(first_title); }},
             {"its detail, fetched from the core after the unlock, has its user; Ctrl+Q",
              [] {
                auto* panel = shown<detail::ItemDetailPanel>();
                return detail_and_selection_show(first_title) &&
                       panel->item()->username == std::optional<std::string>("ann");
              },
              [] { quit_by_keys(); }},
         });
  return steps;
}

// ---- The quick-access panel: open by its hotkey, search, Enter copies.

const QString card_title = QStringLiteral("Visa Journey");
// A test card number (Luhn-valid, never issued).
const QString card_number = QStringLiteral("4242424242424242");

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

QString clipboard_text() { return QGuiApplication::clipboard()->text(); }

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

std::vector<Step> create_card(const QString& title, const QString& number) {
  return {
      {"the list's add button opens the kinds", [] { return item_list() != nullptr; },
       [] { click(item_list()->create_button()); }},
      {"Card is chosen", [] { return shown(QStringLiteral("new_item_tile_card")) != nullptr; },
       [] { click_named(QStringLiteral("new_item_tile_card")); }},
      {"the card editor takes a title and the number of " + title,
       [] {
         return shown(QStringLiteral("item_edit_title")) != nullptr &&
                editor_in(QStringLiteral("item_edit_extra_number")) != nullptr &&
                shown(QStringLiteral("new_item_dialog")) == nullptr;
       },
       [title, number] {
         type_into(QStringLiteral("item_edit_title"), title);
         type_into(QStringLiteral("item_edit_extra_number"), number);
         click_named(QStringLiteral("item_edit_month_year_picker"));
       }},
      {"the expiry's month and year wheels show; OK takes the month they start at",
       [] { return shown(QStringLiteral("month_wheel")) != nullptr && shown(QStringLiteral("date_ok")) != nullptr; },
       [] { click_named(QStringLiteral("date_ok")); }},
      {"the picker has gone; Save",
       [] { return shown(QStringLiteral("date_ok")) == nullptr && shown(QStringLiteral("item_edit_save")) != nullptr; },
       [] { click_named(QStringLiteral("item_edit_save")); }},
      // The expiry made a reminder, and its first save offers the reminders' notifications.
      {"the offer to turn on reminders shows; Not now",
       [] { return shown(QStringLiteral("guide_dismiss")) != nullptr; },
       [] { click_named(QStringLiteral("guide_dismiss")); }},
      {"the saved " + title + ", fetched from the core, has its number and expiry",
       [title, number] {
         const auto item = saved_item_titled(title);
         return row_titled(title) >= 0 && item && extra_of(*item, "number") == number &&
                !extra_of(*item, "expiry_month").isEmpty() && extra_of(*item, "expiry_year").size() == 4;
       }},
  };
}

std::vector<Step> panel_steps() {
  std::vector<Step> steps = vault_creation_steps();
  append(steps, create_login(first_title, QStringLiteral("ann")));
  append(steps, create_card(card_title, card_number));
  append(
      steps,
      {
          {"the clipboard is emptied; the hotkey opens the panel", [] { return true; },
           [] { QGuiApplication::clipboard()->clear(); }},
          {"the panel shows its search field; the card's name is typed", panel_opened_by_hotkey(),
           [] { QTest::keyClicks(panel_dialog()->search_field(), QStringLiteral("visa")); }},
          {"the card is the first row, its number masked in the pane and Enter's footer says so; Enter",
           [] {
             auto* dialog = panel_dialog();
             if (dialog == nullptr || dialog->list().rows.empty()) return false;
             auto* pane = dialog->detail_pane();
             bool masked_number = false;
             for (std::size_t at = 0; at < pane->field_card_count(); ++at)
               masked_number = masked_number || (pane->field_card_label(at) == QStringLiteral("Card number") &&
                                                 pane->field_card_value(at).endsWith(QStringLiteral("4242")) &&
                                                 !pane->field_card_value(at).contains(card_number));
             return QString::fromStdString(dialog->list().rows.front()->title) == card_title &&
                    dialog->footer_hint().contains(QStringLiteral("copy card number")) && masked_number;
           },
           [] { QTest::keyClick(panel_dialog()->search_field(), Qt::Key_Return); }},
          // Ctrl+Q belongs to the main window, which a person clicks first.
          {"the card number is on the clipboard and the panel has gone; the main window is clicked",
           [] { return clipboard_text() == card_number && panel_dialog() == nullptr; },
           [] {
             save_screen("journey_panel_copied");
             main_window()->activateWindow();
           }},
          {"the main window is active again; the clipboard is emptied and the hotkey opens the panel",
           [] { return QApplication::activeWindow() == main_window(); }, [] { QGuiApplication::clipboard()->clear(); }},
          {"the panel shows its search field again; the login's name is typed", panel_opened_by_hotkey(),
           [] { QTest::keyClicks(panel_dialog()->search_field(), QStringLiteral("alpha")); }},
          {"the login is the first row and Enter's footer says it copies its password; Enter",
           [] {
             auto* dialog = panel_dialog();
             return dialog != nullptr && !dialog->list().rows.empty() &&
                    QString::fromStdString(dialog->list().rows.front()->title) == first_title &&
                    dialog->footer_hint().contains(QStringLiteral("copy password"));
           },
           [] { QTest::keyClick(panel_dialog()->search_field(), Qt::Key_Return); }},
          {"the login's password is on the clipboard and the panel has gone; the main window is clicked",
           [] { return clipboard_text() == QStringLiteral("pw-ann") && panel_dialog() == nullptr; },
           [] {
             save_screen("journey_panel_login_copied");
             main_window()->activateWindow();
           }},
          {"the main window is active once more; Ctrl+Q", [] { return QApplication::activeWindow() == main_window(); },
           [] { quit_by_keys(); }},
      });
  return steps;
}

// ---- A note and an SSH key, each saved and read back from the core; the
// tray's Quit ends the program.

const QString note_title = QStringLiteral("Door codes");
const QString note_text = QStringLiteral("Front door 4711\nGarage 0815");
const QString ssh_title = QStringLiteral("Deploy key");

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

QMenu* tray_menu() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<QMenu*>(top)) {
      for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Quit")) return menu;
    }
  return nullptr;
}

QAction* tray_quit() {
  QMenu* menu = tray_menu();
  if (menu == nullptr) return nullptr;
  for (QAction* action : menu->actions())
    if (action->text() == QStringLiteral("Quit")) return action;
  return nullptr;
}

bool note_saved(const app_core::models::VaultItem& item) {
  return item.notes && QString::fromStdString(*item.notes) == note_text;
}

// An Ed25519 key pair made on save; after a restart, the same one.
bool key_saved(const app_core::models::VaultItem& item) {
  const QString fingerprint = extra_of(item, "fingerprint");
  const QString expected = qEnvironmentVariable("ORBALEN_JOURNEY_KEY_FINGERPRINT");
  return extra_of(item, "private_key").contains(QStringLiteral("OPENSSH PRIVATE KEY")) &&
         extra_of(item, "public_key").startsWith(QStringLiteral("ssh-ed25519 ")) && !fingerprint.isEmpty() &&
         (expected.isEmpty() || fingerprint == expected);
}

std::vector<Step> note_and_key_steps() {
  std::vector<Step> steps = vault_creation_steps();
  append(steps, new_item_of(QStringLiteral("new_item_tile_note")));
  append(steps, {
                    {"the note editor takes a title and two lines", [] { return editor_ready(); },
                     [] {
                       type_into(QStringLiteral("item_edit_title"), note_title);
                       type_text_into(QStringLiteral("item_edit_notes"), note_text);
                       click_named(QStringLiteral("item_edit_save"));
                     }},
                    {"the saved note, fetched from the core, has both lines",
                     [] {
                       const auto item = saved_item_titled(note_title);
                       return item && note_saved(*item);
                     }},
                });
  append(steps, new_item_of(QStringLiteral("new_item_tile_ssh_key")));
  append(steps,
         {
             {"the SSH key editor takes a title, the key left to be made on save", [] { return editor_ready(); },
              [] {
                type_into(QStringLiteral("item_edit_title"), ssh_title);
                click_named(QStringLiteral("item_edit_save"));
              }},
             {"the saved key has an Ed25519 key pair and its fingerprint; the tray menu opens",
              [] {
                const auto item = saved_item_titled(ssh_title);
                return item && key_saved(*item) && tray_quit() != nullptr;
              },
              [] {
                // The restart checks that the same key comes back.
                say("key fingerprint " + extra_of(*saved_item_titled(ssh_title), "fingerprint"));
                tray_menu()->popup(main_window()->geometry().center());
              }},
             {"the tray menu shows; Quit is clicked", [] { return tray_menu() != nullptr && tray_menu()->isVisible(); },
              [] {
                save_screen("journey_note_and_key");
                QMenu* menu = tray_menu();
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(tray_quit()).center());
              }},
         });
  return steps;
}

// ---- A project: three variables typed with Tab from each name to its value.

const QString project_title = QStringLiteral("Web shop");
const std::vector<std::pair<QString, QString>> project_variables{
    {QStringLiteral("DB_HOST"), QStringLiteral("db1.internal")},
    {QStringLiteral("DB_PORT"), QStringLiteral("5432")},
    {QStringLiteral("API_URL"), QStringLiteral("https://api.example.com")}};
const QString staging_host = QStringLiteral("db2.internal");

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

// The editor's stage chips (not its add chip), in their order.
std::vector<vault_ui::vault::StageChip*> stage_chips() {
  std::vector<vault_ui::vault::StageChip*> chips;
  QWidget* editor = shown(QStringLiteral("item_edit_project"));
  if (editor == nullptr) return chips;
  for (auto* chip : editor->findChildren<vault_ui::vault::StageChip*>())
    if (chip->isVisible() && chip->objectName() != QStringLiteral("project_add_environment")) chips.push_back(chip);
  return chips;
}

vault_ui::vault::StageChip* stage_chip(const QString& name) {
  for (auto* chip : stage_chips())
    if (chip->options().label == name) return chip;
  return nullptr;
}

QStringList stage_names() {
  QStringList names;
  for (auto* chip : stage_chips()) names << chip->options().label;
  return names;
}

bool stage_selected(const QString& name) {
  auto* chip = stage_chip(name);
  return chip != nullptr && chip->options().selected;
}

QString secret_text(const base::SecretString& secret) {
  return QString::fromUtf8(secret.view().data(), static_cast<qsizetype>(secret.view().size()));
}

// The value a variable holds for that stage (none: the value of every stage).
std::optional<QString> variable_value(const app_core::models::ProjectVariable& variable,
                                      const std::optional<std::string>& stage) {
  for (const auto& value : variable.values)
    if (value.stage == stage) return secret_text(value.value);
  return std::nullopt;
}

// The project as the journey saved it: two stages, the three variables in
// order with their development values, the first with its own for staging.
bool project_saved(const app_core::models::VaultItem& item) {
  if (!item.project || item.project->variables.size() != project_variables.size()) return false;
  const auto& environments = item.project->environments;
  if (environments.size() != 2 || environments[0].stage != "development" || environments[1].stage != "staging")
    return false;
  for (std::size_t at = 0; at < project_variables.size(); ++at) {
    const auto& variable = item.project->variables[at];
    if (QString::fromStdString(variable.key) != project_variables[at].first ||
        variable_value(variable, "development") != std::optional<QString>(project_variables[at].second))
      return false;
  }
  return variable_value(item.project->variables[0], "staging") == std::optional<QString>(staging_host);
}

// The third stage goes; the second gets its own value for the first
// variable, typed after Tab from its name.
std::vector<Step> second_stage_steps() {
  return {
      {"the three rows hold their values; the production stage is picked",
       [] {
         return shown_count(QStringLiteral("project_variable_value")) == 3 &&
                stage_chip(QStringLiteral("production")) != nullptr;
       },
       [] { click(stage_chip(QStringLiteral("production"))); }},
      {"production is selected; it is deleted",
       [] {
         return stage_selected(QStringLiteral("production")) &&
                shown(QStringLiteral("project_delete_environment")) != nullptr;
       },
       [] { click_named(QStringLiteral("project_delete_environment")); }},
      {"two stages are left and staging shows its variables not set; the first one is set",
       [] {
         return stage_names() == QStringList{QStringLiteral("development"), QStringLiteral("staging")} &&
                stage_selected(QStringLiteral("staging")) && shown_count(QStringLiteral("project_not_set")) == 3;
       },
       [] { click_named(QStringLiteral("project_not_set")); }},
      {"the first variable has a staging value; Tab from its name",
       [] {
         return shown_count(QStringLiteral("project_not_set")) == 2 &&
                shown_count(QStringLiteral("project_variable_value")) == 1 &&
                editor_in(QStringLiteral("project_variable_key")) != nullptr;
       },
       [] {
         QLineEdit* key = editor_in(QStringLiteral("project_variable_key"));
         key->setFocus(Qt::MouseFocusReason);
         QTest::keyClick(key, Qt::Key_Tab);
       }},
      {"Tab went to the staging value; it is typed and the project saved",
       [] { return focus_in(QStringLiteral("project_variable_value")); },
       [] {
         QTest::keyClicks(QApplication::focusWidget(), staging_host);
         click_named(QStringLiteral("item_edit_save"));
       }},
  };
}

std::vector<Step> project_steps() {
  std::vector<Step> steps = vault_creation_steps();
  append(steps, new_item_of(QStringLiteral("new_item_tile_project")));
  append(steps, {{"the project editor takes a title; a variable is added",
                  [] { return editor_ready() && shown(QStringLiteral("project_add_variable")) != nullptr; },
                  [] {
                    type_into(QStringLiteral("item_edit_title"), project_title);
                    click_named(QStringLiteral("project_add_variable"));
                  }}});
  for (std::size_t at = 0; at < project_variables.size(); ++at) {
    const QString key = project_variables[at].first;
    const QString value = project_variables[at].second;
    const int rows = static_cast<int>(at) + 1;
    append(steps, {
                      {"the new name has the keyboard; " + key + " and Tab",
                       [rows] {
                         return shown_count(QStringLiteral("project_variable_row")) == rows &&
                                focus_in(QStringLiteral("project_variable_key"));
                       },
                       [key] {
                         QTest::keyClicks(QApplication::focusWidget(), key);
                         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                       }},
                      {"Tab went to its value; " + value + " is typed",
                       [] { return focus_in(QStringLiteral("project_variable_value")); },
                       [value, last = at + 1 == project_variables.size()] {
                         QTest::keyClicks(QApplication::focusWidget(), value);
                         if (!last) click_named(QStringLiteral("project_add_variable"));
                       }},
                  });
  }
  append(steps, second_stage_steps());
  append(steps, {{"the saved project, fetched from the core, has both stages and the variables in order; Ctrl+Q",
                  [] {
                    const auto item = saved_item_titled(project_title);
                    return item && project_saved(*item);
                  },
                  [] { quit_by_keys(); }}});
  return steps;
}

// ---- A card whose expiry is turned on the wheels by pointer and keys,
// with a date field added through "Add field".

const QString expiry_card_title = QStringLiteral("Travel Card");
// A test card number (Luhn-valid, never issued).
const QString expiry_card_number = QStringLiteral("5555555555554444");
constexpr int expiry_month = 3;
constexpr int expiry_year = 2029;
const QString added_date_label = QStringLiteral("Valid from");
const QString added_date_value = QStringLiteral("2026-04-01");

vault_ui::mobile::DateWheels* date_wheels() {
  return shown<vault_ui::mobile::DateWheels>(QStringLiteral("date_wheels"));
}

// Clicks the wheel (it takes the keyboard) and turns it by Up and Down to that row.
void turn_wheel_to(design_system::ZelviWheel& wheel, int row) {
  QTest::mouseClick(&wheel, Qt::LeftButton, Qt::NoModifier, wheel.rect().center());
  const int from = wheel.current();
  for (int at = from; at != row; at += row > from ? 1 : -1)
    QTest::keyClick(&wheel, row > from ? Qt::Key_Down : Qt::Key_Up);
}

// No editor row is squeezed below the height it asks for.
bool editor_rows_keep_their_height() {
  int rows = 0;
  for (const QString& name : {QStringLiteral("item_edit_title"), QStringLiteral("item_edit_extra_number"),
                              QStringLiteral("item_edit_month_year_picker"), QStringLiteral("custom_field_row")}) {
    for (QWidget* top : QApplication::topLevelWidgets())
      for (QWidget* widget : top->findChildren<QWidget*>(name)) {
        if (!widget->isVisible()) continue;
        if (widget->height() < widget->sizeHint().height()) return false;
        ++rows;
      }
  }
  return rows >= 4;
}

bool card_saved(const app_core::models::VaultItem& item) {
  if (extra_of(item, "number") != expiry_card_number ||
      extra_of(item, "expiry_month") != QString::number(expiry_month) ||
      extra_of(item, "expiry_year") != QString::number(expiry_year) || item.custom_fields.size() != 1)
    return false;
  const auto& field = item.custom_fields.front();
  return QString::fromStdString(field.label) == added_date_label &&
         field.type == app_core::models::CustomFieldType::Date && secret_text(field.value) == added_date_value;
}

// Add field makes its row at once, so no row a while after the press is
// a press the program never took (seen on a loaded machine, cause not
// found): it is pressed again, as the panel's hotkey is.
std::function<bool()> added_field_row_shows() {
  auto pressed = std::make_shared<QDeadlineTimer>(5000);
  return [pressed] {
    if (shown_count(QStringLiteral("custom_field_row")) == 1)
      return editor_in(QStringLiteral("custom_field_name")) != nullptr;
    if (shown_count(QStringLiteral("custom_field_row")) == 0 && pressed->hasExpired()) {
      std::fputs("journey: Add field made no row; pressed again\n", stderr);
      click_named(QStringLiteral("item_edit_add_field"));
      pressed->setRemainingTime(5000);
    }
    return false;
  };
}

std::vector<Step> card_expiry_steps() {
  std::vector<Step> steps = vault_creation_steps();
  append(steps, new_item_of(QStringLiteral("new_item_tile_card")));
  append(steps,
         {
             {"the card editor takes a title and a number; the expiry's picker is clicked",
              [] { return editor_ready() && editor_in(QStringLiteral("item_edit_extra_number")) != nullptr; },
              [] {
                type_into(QStringLiteral("item_edit_title"), expiry_card_title);
                type_into(QStringLiteral("item_edit_extra_number"), expiry_card_number);
                click_named(QStringLiteral("item_edit_month_year_picker"));
              }},
             {"the month and year wheels show; each is clicked and turned by keys",
              [] { return date_wheels() != nullptr && shown(QStringLiteral("date_ok")) != nullptr; },
              [] {
                auto* wheels = date_wheels();
                turn_wheel_to(wheels->month_wheel(), expiry_month - 1);
                turn_wheel_to(wheels->year_wheel(), wheels->year_wheel().rows().indexOf(QString::number(expiry_year)));
              }},
             {"the wheels hold the month and year; OK",
              [] {
                auto* wheels = date_wheels();
                return wheels != nullptr && wheels->selection().month() == expiry_month &&
                       wheels->selection().year() == expiry_year;
              },
              [] { click_named(QStringLiteral("date_ok")); }},
             // The fields are made again with the picked expiry: Add field is pressed on those.
             {"the picker has gone and the expiry shows its month and year; Add field",
              [] {
                auto* expiry = shown<design_system::ZelviPickerField>(QStringLiteral("item_edit_month_year_picker"));
                return shown(QStringLiteral("date_ok")) == nullptr && expiry != nullptr &&
                       expiry->shown_text() == QStringLiteral("03/29") &&
                       shown(QStringLiteral("item_edit_add_field")) != nullptr;
              },
              [] { click_named(QStringLiteral("item_edit_add_field")); }},
             {"the added field's row shows; it is named and its type menu opened", added_field_row_shows(),
              [] {
                type_into(QStringLiteral("custom_field_name"), added_date_label);
                click_named(QStringLiteral("custom_field_type"));
              }},
             {"the type menu shows; Date, its sixth entry, is picked by keys", [] { return menu_open(); },
              [] { pick_menu_entry(5); }},
             {"the field takes a date; its value is typed",
              [] {
                QLineEdit* value = editor_in(QStringLiteral("custom_field_value"));
                return !menu_open() && value != nullptr && value->placeholderText() == QStringLiteral("YYYY-MM-DD") &&
                       text_in(QStringLiteral("custom_field_name")) == added_date_label;
              },
              [] { type_into(QStringLiteral("custom_field_value"), added_date_value); }},
             {"the form grew and no row is squeezed; Save", [] { return editor_rows_keep_their_height(); },
              [] { click_named(QStringLiteral("item_edit_save")); }},
             {"the offer to turn on reminders shows; Not now",
              [] { return shown(QStringLiteral("guide_dismiss")) != nullptr; },
              [] { click_named(QStringLiteral("guide_dismiss")); }},
             {"the saved card, fetched from the core, has its number, the turned expiry and the date field; Ctrl+Q",
              [] {
                const auto item = saved_item_titled(expiry_card_title);
                return item && card_saved(*item);
              },
              [] { quit_by_keys(); }},
         });
  return steps;
}

// ---- A terminal's write asked while the quick-access panel is pinned:
// the card comes above the panel with the keyboard, hides the new code,
// and the keys answer it.

// A one-time-code secret made up for this journey (Base32).
const QString terminal_code = QStringLiteral("JBSWY3DPEHPK3PXP");

QWidget* panel_window() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->objectName() == QStringLiteral("ORBALEN_QA_PANEL")) return top;
  return nullptr;
}

// The window manager's clients as the X server stacks them, bottom first.
QList<quint64> client_stacking() {
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
  QList<quint64> ids;
  if (!xprop.waitForFinished(10000)) return ids;
  static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
  for (auto match = hex.globalMatch(QString::fromUtf8(xprop.readAllStandardOutput())); match.hasNext();)
    ids << match.next().captured().toULongLong(nullptr, 16);
  return ids;
}

bool stacked_above(QWidget* upper, QWidget* lower) {
  if (upper == nullptr || lower == nullptr) return false;
  const QList<quint64> ids = client_stacking();
  const qsizetype up = ids.indexOf(static_cast<quint64>(upper->winId()));
  const qsizetype down = ids.indexOf(static_cast<quint64>(lower->winId()));
  return up >= 0 && down >= 0 && up > down;
}

QStringList confirm_detail_values() {
  QStringList values;
  QWidget* card = shown(QStringLiteral("confirm_dialog"));
  if (card == nullptr) return values;
  for (auto* value : card->findChildren<design_system::ZelviBalancedText*>(QStringLiteral("confirm_detail_value")))
    values << value->text();
  return values;
}

QWidget* confirm_card_button(const QString& name) {
  QWidget* card = shown(QStringLiteral("confirm_dialog"));
  return card != nullptr ? card->findChild<QWidget*>(name) : nullptr;
}

void save_whole_screen(const QString& name) {
  const char* folder = std::getenv("ORBALEN_SCREENSHOT_DIR");
  if (folder == nullptr || QGuiApplication::primaryScreen() == nullptr) return;
  std::filesystem::create_directories(folder);
  QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(folder) + "/" + name + ".png");
}

std::vector<Step> confirm_over_panel_steps() {
  std::vector<Step> steps = vault_creation_steps();
  append(steps, create_login(first_title, QStringLiteral("ann")));
  auto tabs = std::make_shared<int>(0);
  // Since the card showed: its Return counts only once it has been up a while.
  auto card_up = std::make_shared<QDeadlineTimer>();
  append(steps,
         {
             {"the panel shows; its pin keeps it on screen", panel_opened_by_hotkey(),
              [] { click_named(QStringLiteral("quick_access_pin")); }},
             {"the panel is pinned; a terminal asks to write",
              [] { return panel_dialog() && panel_dialog()->pinned(); }, [] { say("waiting for the terminal"); }},
             {"the card shows above the pinned panel, its window active",
              [] {
                return shown(QStringLiteral("confirm_dialog")) != nullptr && panel_window() != nullptr &&
                       QApplication::activeWindow() == main_window() && stacked_above(main_window(), panel_window());
              },
              [card_up] { card_up->setRemainingTime(design_system::keys_armed_after.count() * 2); }},
             {"the new code is dots, never the code; Tab until Allow has the keyboard",
              [] {
                const QStringList values = confirm_detail_values();
                return values.contains(QString(6, QChar(0x25CF))) &&
                       !values.join(QLatin1Char(' ')).contains(terminal_code);
              },
              [] { save_whole_screen("journey_confirm_card_over_panel"); }},
             {"Allow has the keyboard; Enter answers it once the card takes keys",
              [tabs, card_up] {
                QWidget* allow = confirm_card_button(QStringLiteral("confirm_button"));
                if (allow != nullptr && allow->hasFocus()) return card_up->hasExpired();
                // Tab walks the card's buttons; a few presses reach Allow.
                if (*tabs < 12 && QApplication::focusWidget() != nullptr) {
                  ++*tabs;
                  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                } else if (*tabs < 12 && allow != nullptr) {
                  ++*tabs;
                  QTest::keyClick(allow->window(), Qt::Key_Tab);
                }
                return false;
              },
              [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }},
             {"the card has gone; the login is picked",
              [] { return shown(QStringLiteral("confirm_dialog")) == nullptr && row_titled(first_title) >= 0; },
              [] { click_row(first_title); }},
             {"the login, fetched from the core, has the terminal's code; Ctrl+Q",
              [] {
                const auto item = saved_item_titled(first_title);
                return item && item->totp && secret_text(*item->totp) == terminal_code;
              },
              [] { quit_by_keys(); }},
         });
  return steps;
}

// ---- An item moved to the trash and restored from it.

const QString trashed_title = QStringLiteral("Trash Me Login");

// The sidebar's entry of that key, once it shows.
vault_ui::shell::SidebarNavEntry* sidebar_entry(const QString& key) {
  return shown<vault_ui::shell::SidebarNavEntry>(QStringLiteral("nav_") + key);
}

bool sidebar_selects(const QString& key) {
  auto* entry = sidebar_entry(key);
  return entry != nullptr && entry->entry().selected;
}

// The detail's more menu ends with this action, for the item it shows.
bool more_menu_ends_with(std::string_view action, std::size_t from_end) {
  auto* panel = shown<detail::ItemDetailPanel>();
  if (panel == nullptr) return false;
  const auto entries = panel->more_menu();
  return entries.size() > from_end && entries[entries.size() - 1 - from_end].value == action;
}

// Picks the menu's entry `from_end` places before its last by keys, as Up
// walks it from none (the first Up takes the last entry).
void pick_menu_entry_from_end(int from_end) {
  QWidget* overlay = shown(QStringLiteral("zelvi_menu_overlay"));
  for (int i = 0; i <= from_end; ++i) QTest::keyClick(overlay, Qt::Key_Up);
  QTest::keyClick(overlay, Qt::Key_Return);
}

std::vector<Step> trash_steps() {
  std::vector<Step> steps = vault_creation_steps();
  append(steps, create_login(trashed_title, QStringLiteral("tess")));
  append(steps, {
                    {"the saved login shows as the core has it; its more menu opens",
                     [] {
                       const auto item = saved_item_titled(trashed_title);
                       return item && item->password && shown(QStringLiteral("detail_more")) != nullptr;
                     },
                     [] { click_named(QStringLiteral("detail_more")); }},
                    {"the menu shows; Move to Trash, its last entry, is picked",
                     [] { return menu_open() && more_menu_ends_with(detail::item_action::trash, 0); },
                     [] { pick_menu_entry_from_end(0); }},
                    {"the login has left All Items; the sidebar's Trash is clicked",
                     [] {
                       return !menu_open() && row_titled(trashed_title) < 0 &&
                              sidebar_entry(QStringLiteral("trash")) != nullptr;
                     },
                     [] { click(sidebar_entry(QStringLiteral("trash"))); }},
                    {"the trash lists the login; it is picked",
                     [] { return sidebar_selects(QStringLiteral("trash")) && row_titled(trashed_title) >= 0; },
                     [] { click_row(trashed_title); }},
                    {"its detail shows it in the trash; its more menu opens",
                     [] {
                       const auto item = saved_item_titled(trashed_title);
                       return item && item->in_trash() && shown(QStringLiteral("detail_more")) != nullptr;
                     },
                     [] { click_named(QStringLiteral("detail_more")); }},
                    {"the menu shows; Restore, the entry before Delete forever, is picked",
                     [] {
                       return menu_open() && more_menu_ends_with(detail::item_action::restore, 1) &&
                              more_menu_ends_with(detail::item_action::permanent_delete, 0);
                     },
                     [] { pick_menu_entry_from_end(1); }},
                    {"the trash no longer lists it; All Items is clicked",
                     [] {
                       return !menu_open() && sidebar_selects(QStringLiteral("trash")) &&
                              row_titled(trashed_title) < 0 && sidebar_entry(QStringLiteral("all")) != nullptr;
                     },
                     [] { click(sidebar_entry(QStringLiteral("all"))); }},
                    {"All Items lists the login again; it is picked",
                     [] { return sidebar_selects(QStringLiteral("all")) && row_titled(trashed_title) >= 0; },
                     [] { click_row(trashed_title); }},
                    {"its detail, fetched from the core, is out of the trash with its user and password",
                     [] {
                       const auto item = saved_item_titled(trashed_title);
                       return item && !item->in_trash() && item->username == std::optional<std::string>("tess") &&
                              item->password && item->password->view() == "pw-tess";
                     },
                     [] { quit_by_keys(); }},
                });
  return steps;
}

// ---- When something went wrong: a backup restored after the data folder
// was lost, a reset with the kit's recovery key after wrong passwords, and
// a KeePass database opened with its password typed into the dialog.

// Made up for these journeys.
const QString backup_password = QStringLiteral("Backup-only-pass-31!");
const QString new_master_password = QStringLiteral("Journey-new-pass-72?");
const QString first_attachment = QStringLiteral("boarding-pass.bin");
const QString second_attachment = QStringLiteral("itinerary.txt");
const QString first_backup = QStringLiteral("first.obvault");
const QString second_backup = QStringLiteral("second.obvault");
const QString keepass_file = QStringLiteral("ProtectedStrings.kdbx");
const QString keyed_keepass_file = QStringLiteral("KeyFileProtected.kdbx");
const QString keepass_key_file = QStringLiteral("KeyFileProtected.key");

// The journey's own files (what is attached, the backups, what is saved
// back), in the home folder where the file dialogs open, never in the data
// folder.
std::filesystem::path journey_file(const QString& name) {
  return std::filesystem::path(qEnvironmentVariable("ORBALEN_JOURNEY_FILES").toStdString()) / name.toStdString();
}

QString journey_path(const QString& name) { return QString::fromStdString(journey_file(name).string()); }

QString restored_copy(const QString& name) { return QStringLiteral("restored-") + name; }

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

std::vector<Step> export_backup(const QString& file, const QString& counts) {
  const QString row = QStringLiteral("Encrypted export (.obvault)");
  std::vector<Step> steps = import_export_row(row);
  append(steps, {{"the export password is typed twice; OK",
                  [] {
                    return dialog_field(QStringLiteral("export_password"), 1) != nullptr &&
                           dialog_button(QStringLiteral("export_password"), QStringLiteral("OK")) != nullptr;
                  },
                  [] {
                    type_into_editor(dialog_field(QStringLiteral("export_password"), 0), backup_password);
                    type_into_editor(dialog_field(QStringLiteral("export_password"), 1), backup_password);
                    click(dialog_button(QStringLiteral("export_password"), QStringLiteral("OK")));
                  }}});
  append(steps, choose_in_file_dialog(file));
  // The toast names the vault it wrote as the switcher shows it, then what it held.
  const QString saved = "Encrypted backup saved to " + journey_path(file) + " — the vault ";
  append(steps, {{"the toast says the backup of the shown vault was saved: " + counts,
                  [saved, counts, row, file] {
                    return toast_starting(saved + switcher_label() + ": " + counts) != nullptr &&
                           import_row(row) != nullptr && std::filesystem::exists(journey_file(file));
                  },
                  {},
                  error_toast}});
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

// The error toast of a flow that failed, until it goes (an error toast
// later is then another attempt's).
std::vector<Step> flow_failed(const QString& what, const QString& row) {
  return {
      {"an error toast says " + what,
       [row] {
         auto* toast = toast_starting(QStringLiteral("Operation failed: "));
         return toast != nullptr && toast->tone() == design_system::ToastTone::danger && import_row(row) != nullptr;
       }},
      {"the error toast goes", [] { return error_toast().isEmpty(); }},
  };
}

const QString restore_row = QStringLiteral("Restore from encrypted backup (.obvault)");

std::vector<Step> restore_backup(const QString& file, const QString& password, bool by_enter) {
  std::vector<Step> steps = import_export_row(restore_row);
  append(steps, choose_in_file_dialog(file));
  steps.push_back(password_into_dialog(QStringLiteral("backup_password"), QStringLiteral("OK"), password, by_enter));
  return steps;
}

std::vector<Step> backup_restored(const QString& restored) {
  std::vector<Step> steps{
      {"the toast says what came back: " + restored,
       [restored] { return toast_starting(restored) != nullptr && import_row(restore_row) != nullptr; },
       {},
       error_toast}};
  append(steps, back_to_all_items());
  return steps;
}

// The item is back with its fields and its one attachment, whose bytes are
// saved back through the row's download for the test to compare.
std::vector<Step> check_restored(const QString& title, const QString& user, const QString& file) {
  std::vector<Step> steps{
      {"All Items lists " + title + " alone; it is picked",
       [title] { return sidebar_selects(QStringLiteral("all")) && listed_titles() == QStringList{title}; },
       [title] { click_row(title); }},
      {title + ", fetched from the core, has its user, password and " + file + "; its download is clicked",
       [title, user, file] {
         const auto item = saved_item_titled(title);
         return item && item->username == std::optional<std::string>(user.toStdString()) && item->password &&
                secret_text(*item->password) == "pw-" + user && item->attachments.size() == 1 &&
                same_file(item->attachments.front(), file) && shown(QStringLiteral("attachment_download")) != nullptr;
       },
       [] { click_named(QStringLiteral("attachment_download")); }},
  };
  append(steps, choose_in_file_dialog(restored_copy(file)));
  append(steps, {{"the toast says the copy of " + file + " was saved",
                  [file] { return toast_starting("Saved to: " + journey_path(restored_copy(file))) != nullptr; },
                  {},
                  error_toast}});
  return steps;
}

std::vector<Step> create_vault(const QString& name, int entries_before) {
  std::vector<Step> steps{
      {"the switcher opens", [] { return !switcher_label().isEmpty(); },
       [] { click_named(QStringLiteral("vault_switcher")); }},
      {"the menu shows; New vault, after the vaults, is picked", [] { return menu_open(); },
       [entries_before] { pick_menu_entry(entries_before); }},
  };
  append(steps, name_vault(QStringLiteral("create_vault_dialog"), name));
  append(steps, {{"the switcher shows the new vault " + name + ", empty", [name] {
                    return shown(QStringLiteral("create_vault_dialog")) == nullptr && switcher_label() == name &&
                           item_list() != nullptr && listed_titles().isEmpty();
                  }}});
  return steps;
}

// Two vaults, each with a login and an attachment, each exported to its
// own backup; the test then deletes the data folder.
std::vector<Step> backup_steps() {
  std::vector<Step> steps = vault_creation_steps();
  append(steps, {{"the first vault's name is noted", [] { return !switcher_label().isEmpty(); },
                  [] { say("first vault " + switcher_label()); }}});
  append(steps, create_login(first_title, QStringLiteral("ann")));
  append(steps, attach_file(first_title, first_attachment));
  append(steps, export_backup(first_backup, QStringLiteral("1 item, 1 attachment")));
  append(steps, back_to_all_items());
  append(steps, create_vault(second_vault, 1));
  append(steps, create_login(second_title, QStringLiteral("bob")));
  append(steps, attach_file(second_title, second_attachment));
  append(steps, export_backup(second_backup, QStringLiteral("1 item, 1 attachment")));
  append(steps, {{"both backups are written; Ctrl+Q", [] { return true; }, [] { quit_by_keys(); }}});
  return steps;
}

// After the data folder was lost: a new vault takes the first backup, a
// second vault of the old name the second one; every item, attachment and
// vault is back, the first vault still holding only its own item.
std::vector<Step> restore_steps() {
  const QString first_vault = qEnvironmentVariable("ORBALEN_JOURNEY_FIRST_VAULT");
  std::vector<Step> steps = vault_creation_steps();
  append(steps, {{"the new first vault has the old one's name " + first_vault,
                  [first_vault] { return switcher_label() == first_vault; }}});
  // A mistyped backup password restores nothing and says so.
  append(steps, restore_backup(first_backup, QStringLiteral("Not-the-backup-pass"), false));
  append(steps, flow_failed("the backup did not open", restore_row));
  append(steps, back_to_all_items());
  append(steps, {{"the vault is still empty",
                  [] { return sidebar_selects(QStringLiteral("all")) && listed_titles().isEmpty(); }}});
  append(steps, restore_backup(first_backup, backup_password, true));
  // The toast names the vault each backup came from.
  append(steps, backup_restored("Restored from the backup of the vault " + first_vault + ": 1 item, 1 attachment"));
  append(steps, check_restored(first_title, QStringLiteral("ann"), first_attachment));
  append(steps, create_vault(second_vault, 1));
  append(steps, restore_backup(second_backup, backup_password, false));
  append(steps, backup_restored("Restored from the backup of the vault " + second_vault + ": 1 item, 1 attachment"));
  append(steps, check_restored(second_title, QStringLiteral("bob"), second_attachment));
  append(steps,
         {
             {"the switcher opens", [] { return !switcher_label().isEmpty() && !menu_open(); },
              [] { click_named(QStringLiteral("vault_switcher")); }},
             {"the menu shows; the first vault is picked", [] { return menu_open(); }, [] { pick_menu_entry(0); }},
             {"the first vault shows its own item alone; Ctrl+Q",
              [first_vault] {
                return !menu_open() && switcher_label() == first_vault && listed_titles() == QStringList{first_title};
              },
              [] { quit_by_keys(); }},
         });
  return steps;
}

// ---- Three wrong passwords, then a reset with the kit's recovery key.

QString unlock_error() {
  auto* error = shown<QLabel>(QStringLiteral("unlock_error"));
  return error != nullptr ? error->text() : QString();
}

bool unlock_refused() { return unlock_error().contains(QStringLiteral("incorrect")); }

std::vector<Step> wrong_passwords(int count) {
  std::vector<Step> steps;
  for (int attempt = 1; attempt <= count; ++attempt) {
    steps.push_back({"wrong password " + QString::number(attempt) + " is typed; Enter",
                     [attempt] {
                       return editor_in(QStringLiteral("unlock_password")) != nullptr && item_list() == nullptr &&
                              (attempt == 1 || unlock_refused());
                     },
                     [attempt] {
                       type_into(QStringLiteral("unlock_password"), "Wrong-guess-" + QString::number(attempt));
                       QTest::keyClick(editor_in(QStringLiteral("unlock_password")), Qt::Key_Return);
                     }});
  }
  return steps;
}

std::vector<Step> recovery_steps() {
  auto kit_key = std::make_shared<QString>();
  std::vector<Step> steps = vault_creation_steps(false, kit_key);
  append(steps, create_login(first_title, QStringLiteral("ann")));
  append(steps, {{"the sidebar's lock is pressed", [] { return shown(QStringLiteral("sidebar_lock")) != nullptr; },
                  [] { click_named(QStringLiteral("sidebar_lock")); }}});
  append(steps, wrong_passwords(3));
  append(steps,
         {
             {"the third is refused too; Reset with Recovery Key is clicked",
              [] {
                return unlock_refused() && shown(QStringLiteral("unlock_recovery_link")) != nullptr &&
                       item_list() == nullptr;
              },
              [] { click_named(QStringLiteral("unlock_recovery_link")); }},
             {"the dialog takes a mistyped key and a new master password twice; Reset",
              [] {
                return editor_in(QStringLiteral("recovery_key")) != nullptr &&
                       shown(QStringLiteral("recovery_submit")) != nullptr;
              },
              [kit_key] {
                QString mistyped = *kit_key;
                mistyped.back() = mistyped.back() == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
                type_into(QStringLiteral("recovery_key"), mistyped);
                type_into(QStringLiteral("recovery_new"), new_master_password);
                type_into(QStringLiteral("recovery_confirm"), new_master_password);
                click_named(QStringLiteral("recovery_submit"));
              }},
             {"the dialog stays and says why; the kit's key is typed; Reset",
              [] {
                auto* error = shown<QLabel>(QStringLiteral("recovery_error"));
                return error != nullptr && !error->text().isEmpty() &&
                       shown(QStringLiteral("recovery_dialog")) != nullptr;
              },
              [kit_key] {
                type_into(QStringLiteral("recovery_key"), *kit_key);
                type_into(QStringLiteral("recovery_new"), new_master_password);
                type_into(QStringLiteral("recovery_confirm"), new_master_password);
                click_named(QStringLiteral("recovery_submit"));
              }},
             {"the dialog has gone, the toast says the reset took; the new password is typed; Enter",
              [] {
                return shown(QStringLiteral("recovery_dialog")) == nullptr &&
                       toast_starting(QStringLiteral("Master password reset — unlock with your new password")) &&
                       text_in(QStringLiteral("unlock_password")).isEmpty() && unlock_error().isEmpty();
              },
              [] {
                type_into(QStringLiteral("unlock_password"), new_master_password);
                QTest::keyClick(editor_in(QStringLiteral("unlock_password")), Qt::Key_Return);
              },
              [] {
                auto* error = shown<QLabel>(QStringLiteral("recovery_error"));
                return error != nullptr ? QStringLiteral("the dialog says ") + error->text() : error_toast();
              }},
             {"the home lists the login; it is picked",
              [] { return editor_in(QStringLiteral("unlock_password")) == nullptr && row_titled(first_title) >= 0; },
              [] { click_row(first_title); }},
             {"its detail, fetched from the core, has its user and password; Ctrl+Q",
              [] {
                const auto item = saved_item_titled(first_title);
                return item && item->username == std::optional<std::string>("ann") && item->password &&
                       secret_text(*item->password) == QStringLiteral("pw-ann");
              },
              [] { quit_by_keys(); }},
         });
  return steps;
}

// After a restart the old master password is refused and the new one opens.
std::vector<Step> reopen_recovered_steps() {
  return {
      {"the unlock page takes the old master password",
       [] { return editor_in(QStringLiteral("unlock_password")) != nullptr; },
       [] {
         type_into(QStringLiteral("unlock_password"), master_password);
         QTest::keyClick(editor_in(QStringLiteral("unlock_password")), Qt::Key_Return);
       }},
      {"the old one is refused; the new one is typed", [] { return unlock_refused() && item_list() == nullptr; },
       [] {
         type_into(QStringLiteral("unlock_password"), new_master_password);
         QTest::keyClick(editor_in(QStringLiteral("unlock_password")), Qt::Key_Return);
       }},
      {"the home lists the login again; Ctrl+Q",
       [] { return editor_in(QStringLiteral("unlock_password")) == nullptr && row_titled(first_title) >= 0; },
       [] { quit_by_keys(); }},
  };
}

// ---- An unlock at ten thousand items, drawn once.

constexpr int large_vault_items = 10000;

// The item rows the list has (headers not counted).
int listed_count() {
  auto* panel = item_list();
  if (panel == nullptr) return 0;
  const auto& entries = panel->rows().entries();
  return static_cast<int>(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return !e.is_header(); }));
}

// What the screen did between Enter and the settled home.
struct UnlockWatch {
  QPointer<QAbstractItemModel> model;
  int lists = 0;   // list models seen (a new one is a list drawn anew)
  int resets = 0;  // resets of the one shown
  bool first_rows = false;
  int resets_after_first_rows = 0;
  QStringList errors;

  // Follows the list shown now; what the screen must never show on the way.
  QString check() {
    if (auto* panel = item_list(); panel != nullptr && panel->list_view()->model() != model) {
      model = panel->list_view()->model();
      ++lists;
      QObject::connect(model, &QAbstractItemModel::modelReset, model, [this] {
        ++resets;
        if (first_rows) ++resets_after_first_rows;
      });
    }
    const int listed = listed_count();
    if (!first_rows && listed == large_vault_items) first_rows = true;
    if (!first_rows && shown(QStringLiteral("get_started_card")) != nullptr)
      return QStringLiteral("the first-run card showed while the items loaded");
    if (auto* sidebar = shown<vault_ui::shell::DesktopSidebar>();
        sidebar != nullptr && sidebar->switcher()->label_text() == QStringLiteral("Vault"))
      return QStringLiteral("the vault showed as \"Vault\"");
    if (first_rows && sidebar_entry(QStringLiteral("all")) == nullptr) return QStringLiteral("the sidebar went blank");
    if (first_rows && listed != large_vault_items) return QStringLiteral("the list went blank");
    // The list's copy has no password: a pane that says what the item's
    // detail would (its security, its attachments) before it came lies.
    if (auto* pane = shown<detail::ItemDetailPanel>(); pane != nullptr && pane->item() && !pane->item()->password) {
      for (const auto& name : pane->section_names())
        if (name.startsWith(QStringLiteral("security")) || name == QStringLiteral("attachments"))
          return QStringLiteral("the detail pane showed ") + name + QStringLiteral(" before the item's fields");
    }
    return {};
  }
  int redraws() const { return resets + std::max(0, lists - 1); }
};

int count_of(const QString& key) {
  auto* entry = sidebar_entry(key);
  return entry != nullptr ? entry->entry().count : -1;
}

std::vector<Step> large_unlock_steps() {
  auto watch = std::make_shared<UnlockWatch>();
  auto wrong = [watch] { return watch->check(); };
  return {
      {"the unlock page takes the master password",
       [] { return editor_in(QStringLiteral("unlock_password")) != nullptr; },
       [] {
         type_into(QStringLiteral("unlock_password"), master_password);
         QTest::keyClick(editor_in(QStringLiteral("unlock_password")), Qt::Key_Return);
       }},
      {"the first rows of ten thousand show", [watch] { return watch->first_rows; }, {}, wrong},
      // Every login has the same short password: the facts derived from the
      // details and the core's scan both say so once they came.
      {"the derived facts and the scan came; the selected item's detail has its password",
       [] {
         auto* pane = shown<detail::ItemDetailPanel>();
         return count_of(QStringLiteral("weak")) == large_vault_items &&
                count_of(QStringLiteral("reused")) == large_vault_items && pane != nullptr && pane->item() &&
                pane->item()->password;
       },
       [watch] {
         say(QStringLiteral("list drawn anew %1 times, %2 after the first rows")
                 .arg(watch->redraws())
                 .arg(watch->resets_after_first_rows));
       },
       wrong},
      {"the list was drawn at most once after Enter, never after its first rows; Ctrl+Q",
       [watch] { return watch->redraws() <= 1 && watch->resets_after_first_rows == 0; }, [] { quit_by_keys(); },
       [watch] {
         return watch->redraws() > 1 || watch->resets_after_first_rows > 0
                    ? QStringLiteral("the list was drawn anew %1 times").arg(watch->redraws())
                    : QString();
       }},
  };
}

// ---- Locks at once after each unlock's first rows, several times over, while
// the facts and the scan of the unlock before are still being read.

constexpr int relock_items = 3000;
constexpr int relock_rounds = 4;

std::vector<Step> relock_steps() {
  auto on_home = [] { return editor_in(QStringLiteral("unlock_password")) == nullptr && item_list() != nullptr; };
  auto unlock_by_enter = [] {
    type_into(QStringLiteral("unlock_password"), master_password);
    QTest::keyClick(editor_in(QStringLiteral("unlock_password")), Qt::Key_Return);
  };
  std::vector<Step> steps{{"the unlock page takes the master password",
                           [] { return editor_in(QStringLiteral("unlock_password")) != nullptr; }, unlock_by_enter}};
  for (int round = 1; round <= relock_rounds; ++round)
    append(steps, {{QStringLiteral("unlock %1: the first rows show; the sidebar's lock is pressed at once").arg(round),
                    [on_home] { return on_home() && listed_count() == relock_items; },
                    [] { click_named(QStringLiteral("sidebar_lock")); }},
                   {QStringLiteral("lock %1: the unlock page takes the master password").arg(round),
                    [] { return editor_in(QStringLiteral("unlock_password")) != nullptr && item_list() == nullptr; },
                    unlock_by_enter}});
  append(steps, {{"the last unlock reaches the home and stays there once its facts and scan came; Ctrl+Q",
                  [on_home] {
                    return on_home() && listed_count() == relock_items &&
                           count_of(QStringLiteral("weak")) == relock_items &&
                           count_of(QStringLiteral("reused")) == relock_items;
                  },
                  [] { quit_by_keys(); }}});
  return steps;
}

// ---- A KeePass database, its master password typed into the dialog:
// first a wrong one, which the dialog's flow reports as an error.

const QString keepass_title = QStringLiteral("Sample Entry");

const QString keepass_row = QStringLiteral("KeePass .kdbx");

// The database picked, its key file too when it needs one, then its password.
std::vector<Step> keepass_unlock(const QString& password, bool by_enter, const QString& database = keepass_file,
                                 const QString& key_file = {}) {
  std::vector<Step> steps = import_export_row(keepass_row);
  append(steps, choose_in_file_dialog(database));
  if (!key_file.isEmpty()) {
    append(
        steps,
        {{"the KeePass dialog offers a key file; Choose Key File",
          [] { return dialog_button(QStringLiteral("keepass_unlock"), QStringLiteral("Choose Key File")) != nullptr; },
          [] { click(dialog_button(QStringLiteral("keepass_unlock"), QStringLiteral("Choose Key File"))); }}});
    append(steps, choose_in_file_dialog(key_file));
    append(steps, {{"the KeePass dialog shows the chosen key file", [key_file] {
                      auto* shown_key = shown<QLabel>(QStringLiteral("keepass_key_file"));
                      return file_dialog() == nullptr && shown_key != nullptr && shown_key->text().endsWith(key_file);
                    }}});
  }
  steps.push_back(
      password_into_dialog(QStringLiteral("keepass_unlock"), QStringLiteral("Unlock and import"), password, by_enter));
  return steps;
}

std::vector<Step> keepass_steps() {
  std::vector<Step> steps = vault_creation_steps();
  append(steps, keepass_unlock(QStringLiteral("not-the-password"), false));
  // A wrong password asks again in the dialog, with what was typed still there.
  append(steps, {{"the KeePass dialog asks again: the password or the key file is wrong",
                  [] {
                    auto* wrong = shown<QLabel>(QStringLiteral("keepass_wrong_key"));
                    return wrong != nullptr && wrong->text().startsWith("The password or the key file is wrong") &&
                           dialog_field(QStringLiteral("keepass_unlock"), 0) != nullptr;
                  },
                  {},
                  [] {
                    return toast_starting(QStringLiteral("KeePass: ")) != nullptr ? QStringLiteral("a result toast")
                                                                                  : QString();
                  }}});
  steps.push_back(password_into_dialog(QStringLiteral("keepass_unlock"), QStringLiteral("Unlock and import"),
                                       QStringLiteral("masterpw"), true));
  append(steps, {{"the toast says one entry came in",
                  [] {
                    auto* toast = toast_starting(QStringLiteral("KeePass: 1 imported / 0 skipped"));
                    return toast != nullptr && toast->tone() == design_system::ToastTone::success &&
                           import_row(keepass_row) != nullptr;
                  },
                  {},
                  error_toast}});
  append(steps, back_to_all_items());
  append(steps,
         {
             {"All Items lists the entry alone; it is picked",
              [] { return sidebar_selects(QStringLiteral("all")) && listed_titles() == QStringList{keepass_title}; },
              [] { click_row(keepass_title); }},
             {"the entry, fetched from the core, has its protected user, password and address",
              [] {
                const auto item = saved_item_titled(keepass_title);
                return item && item->username == std::optional<std::string>("Protected User Name") && item->password &&
                       secret_text(*item->password) == QStringLiteral("ProtectedPassword") &&
                       item->urls == std::vector<std::string>{"http://www.somesite.com/"};
              }},
         });
  // A database locked by a password and a key file, both given in the dialog.
  append(steps, keepass_unlock(QStringLiteral("a"), false, keyed_keepass_file, keepass_key_file));
  append(steps, {{"the toast says its two entries came in",
                  [] {
                    auto* toast = toast_starting(QStringLiteral("KeePass: 2 imported / 0 skipped"));
                    return toast != nullptr && toast->tone() == design_system::ToastTone::success &&
                           import_row(keepass_row) != nullptr;
                  },
                  {},
                  error_toast}});
  append(steps, back_to_all_items());
  append(steps, {{"All Items lists the three entries; Ctrl+Q",
                  [] {
                    QStringList titles = listed_titles();
                    titles.sort();
                    return sidebar_selects(QStringLiteral("all")) &&
                           titles == QStringList{keepass_title, QStringLiteral("entry1"), QStringLiteral("entry2")};
                  },
                  [] { quit_by_keys(); }}});
  return steps;
}

// ---- A lock by its hotkey over an unsaved new login with the generator
// card open; and the session's one SIGTERM over an unsaved login and the panel.

const QString draft_title = QStringLiteral("Draft Over Lock");

// Ctrl+N, as a person presses it in the main window.
void new_login_by_keys() {
  QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : main_window();
  QTest::keyClick(target, Qt::Key_N, Qt::ControlModifier);
}

// The editor opened with the cursor in its title: typing goes there.
bool title_has_the_cursor() {
  QLineEdit* title = editor_in(QStringLiteral("item_edit_title"));
  return title != nullptr && QApplication::focusWidget() == title && shown(QStringLiteral("item_edit_save"));
}

// What shows of the main window besides the sign-in page (its widgets
// by name), and any other window shown.
QString shown_besides_sign_in() {
  QWidget* window = main_window();
  QWidget* page = window != nullptr ? window->findChild<QWidget*>(QStringLiteral("page_unlock")) : nullptr;
  if (page == nullptr || !page->isVisible()) return QStringLiteral("no sign-in page");
  QStringList left;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top != window && top->isVisible()) left << QStringLiteral("window ") + top->objectName();
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (!widget->isVisible() || widget == page || page->isAncestorOf(widget) || widget->isAncestorOf(page)) continue;
    left << (widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                            : widget->objectName());
  }
  return left.join(QStringLiteral(", "));
}

// The lock hotkey as the X server gives it to the program's grab, pressed
// again after a while when the press was lost.
std::function<bool()> locked_by_hotkey() {
  auto pressed = std::make_shared<QDeadlineTimer>(0);
  return [pressed] {
    if (editor_in(QStringLiteral("unlock_password")) != nullptr && item_list() == nullptr) return true;
    if (pressed->hasExpired()) {
      QProcess::startDetached(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+l")});
      pressed->setRemainingTime(5000);
    }
    return false;
  };
}

std::vector<Step> lock_layers_steps() {
  std::vector<Step> steps = vault_creation_steps();
  auto generated = std::make_shared<QString>();
  auto panel_opened = panel_opened_by_hotkey();
  append(steps,
         {
             {"the window is made wide enough for the card", [] { return main_window() != nullptr; },
              [] {
                QWidget* window = main_window();
                if (window->width() < 1240) window->resize(1240, std::max(window->height(), 760));
              }},
             {"Ctrl+N", [] { return main_window()->width() >= 1200 && item_list() != nullptr; },
              [] { new_login_by_keys(); }},
             {"the new login has the cursor in its title; a title and a user are typed, the gear clicked",
              [] { return title_has_the_cursor() && shown(QStringLiteral("item_edit_generator")) != nullptr; },
              [] {
                QTest::keyClicks(QApplication::focusWidget(), draft_title);
                type_into(QStringLiteral("item_edit_username"), QStringLiteral("dora"));
                click_named(QStringLiteral("item_edit_generator"));
              }},
             {"the card shows with a generated password; the lock hotkey",
              [] { return generator_card_open() && !text_in("item_edit_password").isEmpty(); },
              [generated] { *generated = text_in("item_edit_password"); }},
             {"the sign-in page shows nothing of the vault; the master password is typed", locked_by_hotkey(),
              [] {
                save_screen("journey_lock_layers_signin");
                type_into(QStringLiteral("unlock_password"), master_password);
                QTest::keyClick(editor_in(QStringLiteral("unlock_password")), Qt::Key_Return);
              },
              [] {
                if (editor_in(QStringLiteral("unlock_password")) == nullptr) return QString();
                const QString left = shown_besides_sign_in();
                return left.isEmpty() ? QString() : QStringLiteral("over the sign-in page: ") + left;
              }},
             {"the editor is back with the title, user and generated password; Save",
              [generated] {
                return editor_in(QStringLiteral("unlock_password")) == nullptr &&
                       text_in("item_edit_title") == draft_title && text_in("item_edit_username") == "dora" &&
                       text_in("item_edit_password") == *generated && shown(QStringLiteral("item_edit_save"));
              },
              [] { click_named(QStringLiteral("item_edit_save")); }},
             {"the saved login, fetched from the core, has the generated password",
              [generated] {
                auto* panel = shown<detail::ItemDetailPanel>();
                return detail_and_selection_show(draft_title) && panel->item()->password &&
                       QString::fromUtf8(panel->item()->password->view().data(),
                                         static_cast<qsizetype>(panel->item()->password->view().size())) == *generated;
              }},
             {"the panel shows by its hotkey; its pin keeps it on screen", panel_opened,
              [] { click_named(QStringLiteral("quick_access_pin")); }},
             {"the panel is pinned; the sidebar's lock is pressed",
              [] {
                return panel_dialog() && panel_dialog()->pinned() && shown(QStringLiteral("sidebar_lock")) != nullptr;
              },
              [] { click_named(QStringLiteral("sidebar_lock")); }},
             // Ctrl+Q belongs to the main window, which a person clicks first.
             {"the sign-in page shows and the panel with its items has gone; the main window is clicked",
              [] { return editor_in(QStringLiteral("unlock_password")) != nullptr && panel_window() == nullptr; },
              [] { main_window()->activateWindow(); }},
             {"the main window is active again; Ctrl+Q", [] { return QApplication::activeWindow() == main_window(); },
              [] { quit_by_keys(); }},
         });
  return steps;
}

std::vector<Step> end_over_panel_steps() {
  std::vector<Step> steps = vault_creation_steps();
  auto panel_opened = panel_opened_by_hotkey();
  append(steps, {
                    {"the window is closed to the tray", [] { return main_window() != nullptr; },
                     [] { main_window()->close(); }},
                    {"it is hidden; a second start", [] { return main_window() == nullptr; },
                     [] { QProcess::startDetached(QCoreApplication::applicationFilePath(), {}); }},
                    {"the second start brought it back; Ctrl+N",
                     [] { return main_window() != nullptr && item_list() != nullptr; }, [] { new_login_by_keys(); }},
                    {"the new login opens; a title is typed and left unsaved",
                     [] { return editor_in(QStringLiteral("item_edit_title")) != nullptr; },
                     [] { type_into(QStringLiteral("item_edit_title"), draft_title); }},
                    {"the hotkey opens the panel over it",
                     [panel_opened] { return text_in("item_edit_title") == draft_title && panel_opened(); }},
                    {"the panel shows; the session may end", [] { return panel_dialog() != nullptr; },
                     [] { say("waiting for the end"); }},
                });
  return steps;
}

// ---- An AI agent's requests for items it cannot see, through `orbalen mcp`.

const QString agent_name = QStringLiteral("journey-agent");
const QString third_title = QStringLiteral("Charlie Cloud");
// What the two sides hand each other: the test side's marks, in the
// journey's files, and the steps it waits for.
const QString second_asked_mark = QStringLiteral("second-asked");
const QString answers_read_mark = QStringLiteral("answers-read");
const QString wake_link_mark = QStringLiteral("wake-link");
const QString answers_after_unlock_mark = QStringLiteral("answers-after-unlock");
const QString agent_asks_step = QStringLiteral("the window is minimized; the agent asks for ") + first_title;
const QString first_shows_step = QStringLiteral("the first request brings the window up with its item and client");
const QString locked_step = QStringLiteral("the sign-in page shows; the agent asks for ") + third_title;
const QString third_shows_step = QStringLiteral("after the unlock the request made while locked shows");

bool marked(const QString& mark) { return std::filesystem::exists(journey_file(mark)); }

// The open-request dialog over the main window, when one shows.
QWidget* ai_dialog() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->objectName() == QStringLiteral("ai_open_request_dialog")) return top;
  return nullptr;
}

QStringList ai_dialog_texts(const QString& name) {
  QStringList texts;
  if (QWidget* dialog = ai_dialog())
    for (QWidget* label : dialog->findChildren<QWidget*>(name)) texts << label->property("text").toString();
  return texts;
}

// The dialog asks for that item first, names who asks, and is the active
// window over the main window.
bool ai_dialog_asks_for(const QString& title) {
  const QStringList client = ai_dialog_texts(QStringLiteral("ai_client_title"));
  return ai_dialog() != nullptr && main_window() != nullptr && QApplication::activeWindow() == ai_dialog() &&
         ai_dialog_texts(QStringLiteral("ai_candidate_title")).value(0) == title && client.size() == 1 &&
         (client.front().contains(agent_name) || client.front().contains(QStringLiteral("unrecognized")));
}

// The item a program Orbalen does not know asks for is picked by hand:
// "None of these" is picked for it at first.
void pick_in_ai_dialog(const QString& title) {
  QWidget* dialog = ai_dialog();
  if (dialog == nullptr) return;
  for (QWidget* pickable : dialog->findChildren<QWidget*>()) {
    if (!pickable->isVisible() || !pickable->objectName().startsWith(QStringLiteral("ai_pickable"))) continue;
    auto* tile_title = pickable->findChild<QWidget*>(QStringLiteral("ai_candidate_title"));
    if (tile_title == nullptr || tile_title->property("text").toString() != title) continue;
    if (pickable->objectName() == QStringLiteral("ai_pickable")) click(pickable);
    return;
  }
}

// The item is picked, then the first button, as a person reads the row:
// "Allow" for a program Orbalen knows, "Allow, don't ask again" (and its
// confirmation) for one it does not.
void allow_in_ai_dialog(const QString& title) {
  pick_in_ai_dialog(title);
  QApplication::processEvents();
  QWidget* dialog = ai_dialog();
  if (dialog == nullptr) return click(nullptr);
  QWidget* allow = dialog->findChild<QWidget*>(QStringLiteral("ai_open_allow_unlock"));
  click(allow != nullptr ? allow : dialog->findChild<QWidget*>(QStringLiteral("ai_open_allow_always")));
  QApplication::processEvents();
  for (QWidget* confirm : dialog->findChildren<QWidget*>(QStringLiteral("confirm_dialog")))
    if (confirm->isVisible()) click(confirm->findChild<QWidget*>(QStringLiteral("confirm_button")));
}

std::vector<Step> ai_request_steps() {
  std::vector<Step> steps = vault_creation_steps();
  append(steps, create_login(first_title, QStringLiteral("ann")));
  append(steps, create_login(second_title, QStringLiteral("bob")));
  append(steps, create_login(third_title, QStringLiteral("cat")));
  append(
      steps,
      {
          {agent_asks_step, [] { return main_window() != nullptr && ai_dialog() == nullptr; },
           [] { main_window()->showMinimized(); }},
          {first_shows_step, [] { return ai_dialog_asks_for(first_title); },
           [] { save_whole_screen("journey_ai_request_over_window"); }},
          {"the second request came while the first shows; Allow",
           [] { return marked(second_asked_mark) && ai_dialog_asks_for(first_title); },
           [] { allow_in_ai_dialog(first_title); }},
          {"the second request shows next with its own item; Allow", [] { return ai_dialog_asks_for(second_title); },
           [] { allow_in_ai_dialog(second_title); }},
          {"the dialog has gone; the agent read its answers; the sidebar's lock is pressed",
           [] { return ai_dialog() == nullptr && marked(answers_read_mark) && shown(QStringLiteral("sidebar_lock")); },
           [] { click_named(QStringLiteral("sidebar_lock")); }},
          {locked_step,
           [] { return editor_in(QStringLiteral("unlock_password")) != nullptr && item_list() == nullptr; }},
          {"the agent's call woke the program; the master password is typed",
           [] { return marked(wake_link_mark) && editor_in(QStringLiteral("unlock_password")) != nullptr; },
           [] {
             type_into(QStringLiteral("unlock_password"), master_password);
             QTest::keyClick(editor_in(QStringLiteral("unlock_password")), Qt::Key_Return);
           }},
          {third_shows_step, [] { return item_list() != nullptr && ai_dialog_asks_for(third_title); },
           [] { allow_in_ai_dialog(third_title); }},
          {"the dialog has gone; the agent read its answer; Ctrl+Q",
           [] { return ai_dialog() == nullptr && marked(answers_after_unlock_mark); },
           [] {
             main_window()->activateWindow();
             quit_by_keys();
           }},
      });
  return steps;
}

// ---- After a restart: what a journey saved, each item read back from the core.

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

std::vector<Step> reopened_steps_of(const QString& journey) {
  if (journey == QStringLiteral("reopen_note_and_key"))
    return reopened_steps({{note_title, note_saved}, {ssh_title, key_saved}});
  if (journey == QStringLiteral("reopen_card")) return reopened_steps({{expiry_card_title, card_saved}});
  if (journey == QStringLiteral("reopen_project")) return reopened_steps({{project_title, project_saved}});
  return {};
}

int run_program(int argc, char** argv, const QString& journey) {
  desktop_host::Engines engines{.main = &apps::orbalen::main, .panel = &apps::orbalen::qa_main};
  engines.application = [journey](int& count, char** values) -> std::unique_ptr<QApplication> {
    auto application = std::make_unique<apps::orbalen::GuardedApplication>(count, values);
    std::vector<Step> steps;
    if (journey == QStringLiteral("first_start")) steps = first_start_steps();
    if (journey == QStringLiteral("unlock")) steps = unlock_steps();
    if (journey == QStringLiteral("locked")) steps = locked_steps();
    if (journey == QStringLiteral("generator")) steps = generator_steps();
    if (journey == QStringLiteral("history")) steps = history_steps();
    if (journey == QStringLiteral("vaults")) steps = vault_steps();
    if (journey == QStringLiteral("lock")) steps = lock_steps();
    if (journey == QStringLiteral("panel")) steps = panel_steps();
    if (journey == QStringLiteral("note_and_key")) steps = note_and_key_steps();
    if (journey == QStringLiteral("project")) steps = project_steps();
    if (journey == QStringLiteral("trash")) steps = trash_steps();
    if (journey == QStringLiteral("card_expiry")) steps = card_expiry_steps();
    if (journey == QStringLiteral("confirm_over_panel")) steps = confirm_over_panel_steps();
    if (journey == QStringLiteral("backup")) steps = backup_steps();
    if (journey == QStringLiteral("restore")) steps = restore_steps();
    if (journey == QStringLiteral("recovery")) steps = recovery_steps();
    if (journey == QStringLiteral("reopen_recovered")) steps = reopen_recovered_steps();
    if (journey == QStringLiteral("keepass")) steps = keepass_steps();
    if (journey == QStringLiteral("ai_requests")) steps = ai_request_steps();
    if (journey == QStringLiteral("lock_layers")) steps = lock_layers_steps();
    if (journey == QStringLiteral("end_over_panel")) steps = end_over_panel_steps();
    if (journey == QStringLiteral("large_unlock")) steps = large_unlock_steps();
    if (journey == QStringLiteral("relock")) steps = relock_steps();
    if (journey.startsWith(QStringLiteral("reopen_")) && steps.empty()) steps = reopened_steps_of(journey);
    if (steps.empty()) steps = more_journey_steps(journey);
    new Walk(journey, std::move(steps), application.get());
    return application;
  };
  return desktop_host::run_host(argc, argv, engines);
}

// ---------------------------------------------------------------------------
// The test's side.

// First start to a vault with two logins, the second renamed through the
// detail pane's Edit after another item's editor was cancelled; quit by
// Ctrl+Q. The next start unlocks to the same items, as the core gives
// them, while `orbalen` sees it unlocked; SIGTERM ends it. A third start
// waits on the lock screen for SIGINT. Each exits 0 and leaves neither its
// socket nor its token file.
TEST_F(DesktopJourneys, FirstStartTwoLoginsEditTheRightOneQuitAndFindThemAfterARestart) {
  {
    auto program = walk(QStringLiteral("first_start"));
    expect_walked(*program, QStringLiteral("walked"));
    if (HasFatalFailure()) return;
    EXPECT_EQ(program->wait_for_exit(60000), std::optional<int>(0)) << program->error_output().toStdString();
    EXPECT_TRUE(program->error_output().contains("[Orbalen] locked on quit"));
    EXPECT_EQ(endpoint_files_left(), std::vector<std::string>{}) << "after Ctrl+Q";
    // The first start turned start at login on, as onboarding does once.
    EXPECT_TRUE(std::filesystem::exists(folders_.root() / "config" / "autostart" / "orbalen.desktop"))
        << program->error_output().toStdString();
  }
  auto program = walk(QStringLiteral("unlock"));
  expect_walked(*program, QStringLiteral("waiting for the end"));
  if (HasFatalFailure()) return;
  EXPECT_TRUE(status().value("unlocked").toBool());
  ASSERT_EQ(::kill(static_cast<pid_t>(program->pid()), SIGTERM), 0);
  EXPECT_EQ(program->wait_for_exit(60000), std::optional<int>(0)) << program->error_output().toStdString();
  // The unlocked vault was locked before the end (the core wiped its keys).
  EXPECT_TRUE(program->error_output().contains("[Orbalen] locked on quit")) << program->error_output().toStdString();
  EXPECT_EQ(endpoint_files_left(), std::vector<std::string>{}) << "after SIGTERM";
  // From the lock screen, SIGINT (a terminal's Ctrl+C) ends it cleanly too.
  program = walk(QStringLiteral("locked"));
  expect_walked(*program, QStringLiteral("waiting for the end"));
  if (HasFatalFailure()) return;
  EXPECT_FALSE(status().value("unlocked").toBool(true));
  ASSERT_EQ(::kill(static_cast<pid_t>(program->pid()), SIGINT), 0);
  EXPECT_EQ(program->wait_for_exit(60000), std::optional<int>(0)) << program->error_output().toStdString();
  EXPECT_EQ(endpoint_files_left(), std::vector<std::string>{}) << "after SIGINT";
}

// A journey walked to its end in one start, closed by Ctrl+Q.
void DesktopJourneys::walk_and_quit(const QString& journey) {
  auto program = walk(journey);
  expect_walked(*program, QStringLiteral("walked"));
  if (HasFatalFailure()) return;
  EXPECT_EQ(program->wait_for_exit(60000), std::optional<int>(0)) << program->error_output().toStdString();
}

// A login's password from the editor's generator card: a checkbox and the
// mode control keep the card open, the PIN it makes is saved.
TEST_F(DesktopJourneys, ALoginTakesItsPasswordFromTheGeneratorCard) { walk_and_quit(QStringLiteral("generator")); }

// An edited item restores its first version from its history, picked by
// mouse in the dialog, the History entry picked by keys in the menu.
TEST_F(DesktopJourneys, AnEditedItemRestoresAnOlderVersionFromItsHistory) { walk_and_quit(QStringLiteral("history")); }

// A second vault is created and renamed from the vault switcher.
TEST_F(DesktopJourneys, ASecondVaultIsCreatedAndRenamedFromTheSwitcher) { walk_and_quit(QStringLiteral("vaults")); }

// Locked from the sidebar, the same session unlocks to the same item.
TEST_F(DesktopJourneys, TheSidebarLocksAndTheSameSessionUnlocks) { walk_and_quit(QStringLiteral("lock")); }

// A note and an SSH key whose key pair is made on save, each read back as
// the core stores it; the tray menu's Quit ends the program cleanly.
// After the restart, both come back from the core, the key the same one.
TEST_F(DesktopJourneys, ANoteAndAnSshKeyAreSavedAndTheTraysQuitEndsTheProgram) {
  {
    auto program = walk(QStringLiteral("note_and_key"));
    expect_walked(*program, QStringLiteral("step the tray menu shows; Quit is clicked"));
    if (HasFatalFailure()) return;
    EXPECT_EQ(program->wait_for_exit(60000), std::optional<int>(0)) << program->error_output().toStdString();
    EXPECT_TRUE(program->error_output().contains("[Orbalen] locked on quit")) << program->error_output().toStdString();
  }
  const QString fingerprint = said_after(QStringLiteral("journey: key fingerprint "));
  ASSERT_FALSE(fingerprint.isEmpty());
  env_.insert("ORBALEN_JOURNEY_KEY_FINGERPRINT", fingerprint);
  walk_and_quit(QStringLiteral("reopen_note_and_key"));
}

// A project's three variables, each typed with Tab from its name to its
// value; the third stage deleted, the second gets its own value for the
// first variable, typed after Tab. Saved, and the same after a restart.
TEST_F(DesktopJourneys, AProjectWithTwoStagesTakesItsVariablesTypedWithTab) {
  walk_and_quit(QStringLiteral("project"));
  if (HasFailure()) return;
  walk_and_quit(QStringLiteral("reopen_project"));
}

// The quick-access panel by its hotkey: a search finds a card, its pane
// shows the number masked, and Enter copies the number, not a password;
// opened again, a login's Enter copies its password.
TEST_F(DesktopJourneys, ThePanelCopiesACardsNumberAndALoginsPasswordByEnter) { walk_and_quit(QStringLiteral("panel")); }

// A card's expiry turned on the picker's wheels by pointer and keys, and a
// date field added through "Add field" without squeezing the form; saved,
// and the same after a restart.
TEST_F(DesktopJourneys, ACardTakesItsExpiryFromTheWheelsAndAnAddedDateField) {
  walk_and_quit(QStringLiteral("card_expiry"));
  if (HasFailure()) return;
  walk_and_quit(QStringLiteral("reopen_card"));
}

// A terminal's write while the quick-access panel is pinned: the card
// comes above the panel with the keyboard, shows the new one-time-code
// secret as dots, and Tab and Enter allow it; `orbalen` gets its answer.
TEST_F(DesktopJourneys, ATerminalsCardComesAboveThePinnedPanelAndKeysAnswerIt) {
  auto program = walk(QStringLiteral("confirm_over_panel"));
  expect_walked(*program, QStringLiteral("waiting for the terminal"));
  if (HasFatalFailure()) return;
  QProcess terminal;
  auto typed_by_a_person = env_;
  typed_by_a_person.insert("ORBALEN_CALLER", "human");
  terminal.setProcessEnvironment(typed_by_a_person);
  terminal.start(QStringLiteral(ORBALEN_CLI_PROGRAM), {"edit", "Alpha", "totp", "JBSWY3DPEHPK3PXP"});
  expect_walked(*program, QStringLiteral("walked"));
  if (HasFatalFailure()) {
    terminal.kill();
    terminal.waitForFinished(10000);
    ADD_FAILURE() << "orbalen said: " << terminal.readAllStandardOutput().toStdString()
                  << terminal.readAllStandardError().toStdString();
    return;
  }
  ASSERT_TRUE(terminal.waitForFinished(60000));
  EXPECT_EQ(terminal.exitCode(), 0) << terminal.readAllStandardError().toStdString();
  EXPECT_EQ(program->wait_for_exit(60000), std::optional<int>(0)) << program->error_output().toStdString();
}

// Ctrl+N puts the cursor in the new login's title; the lock hotkey over it
// with the generator card open leaves nothing of the vault on the sign-in
// page, and the unlock brings the editor back with what was typed and
// generated, which is then saved. A lock from the sidebar under the
// pinned panel takes the panel away too.
TEST_F(DesktopJourneys, ALockOverTheGeneratorCardShowsNothingAndKeepsTheDraft) {
  walk_and_quit(QStringLiteral("lock_layers"));
}

// Closed to the tray, started again, an unsaved new login and the panel by
// its hotkey: the session's one SIGTERM locks and ends the program.
TEST_F(DesktopJourneys, OneSigtermEndsTheProgramOverTheEditorAndThePanel) {
  auto program = walk(QStringLiteral("end_over_panel"));
  expect_walked(*program, QStringLiteral("waiting for the end"));
  if (HasFatalFailure()) return;
  EXPECT_TRUE(status().value("unlocked").toBool());
  ASSERT_EQ(::kill(static_cast<pid_t>(program->pid()), SIGTERM), 0);
  EXPECT_EQ(program->wait_for_exit(60000), std::optional<int>(0)) << program->error_output().toStdString();
  EXPECT_TRUE(program->error_output().contains("[Orbalen] locked on quit")) << program->error_output().toStdString();
}

// A login moved to the trash from the detail's more menu leaves All Items,
// shows in the trash, and comes back from there with its fields as the core
// gives them back; Ctrl+Q ends the program.
TEST_F(DesktopJourneys, ALoginGoesToTheTrashAndIsRestoredFromIt) { walk_and_quit(QStringLiteral("trash")); }

// The journeys' own files in the home folder: what is attached, the
// backups, the copies saved back, the KeePass database.
std::filesystem::path DesktopJourneys::journey_files() {
  const auto folder = folders_.root() / "home";
  env_.insert("ORBALEN_JOURNEY_FILES", QString::fromStdString(folder.string()));
  return folder;
}

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Two vaults, each with a login and an attachment, each exported to an
// encrypted backup; the data folder is deleted; a new start creates a vault,
// where a mistyped backup password restores nothing and says so, restores
// the first backup, creates the second vault again and restores the second.
// Every item, attachment (its bytes saved back through its download) and
// vault is back.
TEST_F(DesktopJourneys, TwoVaultsComeBackFromTheirBackupsAfterTheDataFolderIsDeleted) {
  const auto files = journey_files();
  std::string scan;
  for (int at = 0; at < 3000; ++at) scan.push_back(static_cast<char>((at * 7 + 3) % 256));
  write_file(files / first_attachment.toStdString(), scan);
  write_file(files / second_attachment.toStdString(), "Flight OB 123, seat 14C\nHotel on the 3rd\n");
  {
    auto program = walk(QStringLiteral("backup"));
    expect_walked(*program, QStringLiteral("walked"));
    if (HasFatalFailure()) return;
    EXPECT_EQ(program->wait_for_exit(60000), std::optional<int>(0)) << program->error_output().toStdString();
  }
  ASSERT_TRUE(std::filesystem::exists(files / first_backup.toStdString()));
  ASSERT_TRUE(std::filesystem::exists(files / second_backup.toStdString()));
  const QString first_vault = said_after(QStringLiteral("journey: first vault "));
  ASSERT_FALSE(first_vault.isEmpty());
  ASSERT_TRUE(std::filesystem::exists(folders_.root() / "data"));
  std::filesystem::remove_all(folders_.root() / "data");
  env_.insert("ORBALEN_JOURNEY_FIRST_VAULT", first_vault);
  walk_and_quit(QStringLiteral("restore"));
  if (HasFailure()) return;
  for (const QString& name : {first_attachment, second_attachment})
    EXPECT_EQ(file_bytes(files / restored_copy(name).toStdString()), file_bytes(files / name.toStdString()))
        << name.toStdString();
}

// Three wrong master passwords, then "Reset with Recovery Key": a mistyped
// key keeps the dialog open with its error, the key the emergency kit
// showed sets the new master password, which unlocks at once and after a
// restart, where the old one is refused.
TEST_F(DesktopJourneys, ThreeWrongPasswordsThenTheKitsRecoveryKeySetsANewMasterPassword) {
  walk_and_quit(QStringLiteral("recovery"));
  if (HasFailure()) return;
  walk_and_quit(QStringLiteral("reopen_recovered"));
}

// A KeePass database picked in the file dialog, its master password typed
// into the unlock dialog: a wrong one ends in an error toast and nothing
// imported, the right one brings its entry in with its protected fields.
// A second database needs its key file too, chosen from the same dialog.
TEST_F(DesktopJourneys, AKeePassDatabaseIsImportedWithItsPasswordTypedIntoTheDialog) {
  const auto files = journey_files();
  for (const QString& name : {keepass_file, keyed_keepass_file, keepass_key_file})
    std::filesystem::copy_file(std::filesystem::path(ORBALEN_TESTDATA_DIR) / "import" / "real" / name.toStdString(),
                               files / name.toStdString());
  walk_and_quit(QStringLiteral("keepass"));
}

// One call of vault_request_access as an MCP client makes it through
// `orbalen mcp`, kept open until it answers.
class AgentCall {
 public:
  AgentCall(const QProcessEnvironment& environment, const QString& title) {
    agent_.setProcessEnvironment(environment);
    agent_.start(QStringLiteral(ORBALEN_CLI_PROGRAM), {QStringLiteral("mcp")});
    agent_.waitForStarted(30000);
    QJsonObject client{{"name", agent_name}, {"version", "1.0"}};
    send({{"jsonrpc", "2.0"},
          {"id", 1},
          {"method", "initialize"},
          {"params",
           QJsonObject{{"protocolVersion", "2025-06-18"}, {"capabilities", QJsonObject{}}, {"clientInfo", client}}}});
    send({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
    QJsonObject need{{"name", title}, {"reason", "to sign in for the user"}};
    send({{"jsonrpc", "2.0"},
          {"id", 2},
          {"method", "tools/call"},
          {"params",
           QJsonObject{{"name", "vault_request_access"}, {"arguments", QJsonObject{{"needs", QJsonArray{need}}}}}}});
  }
  ~AgentCall() {
    agent_.closeWriteChannel();
    if (!agent_.waitForFinished(10000)) agent_.kill();
    agent_.waitForFinished(10000);
  }

  // The call's tool result; empty when none came.
  QJsonObject answer(int timeout_ms = 150000) {
    QDeadlineTimer deadline(timeout_ms);
    while (!deadline.hasExpired()) {
      while (agent_.canReadLine()) {
        const QJsonObject reply = QJsonDocument::fromJson(agent_.readLine()).object();
        if (reply.value("id").toInt() == 2) return reply.value("result").toObject();
      }
      if (agent_.state() == QProcess::NotRunning) break;
      agent_.waitForReadyRead(100);
    }
    return {};
  }
  QString errors() { return QString::fromUtf8(agent_.readAllStandardError()); }

 private:
  // QProcess writes from its event loop, which the walk's waits do not
  // run: the line goes out now, or the agent never hears it.
  void send(const QJsonObject& message) {
    agent_.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + "\n");
    while (agent_.bytesToWrite() > 0 && agent_.waitForBytesWritten(30000)) {
    }
  }
  QProcess agent_;
};

// The desktop program's log, gathered as it comes, until it has said
// `text` that many times.
bool log_says(HostProcess& program, QString& log, const QString& text, qsizetype times) {
  QDeadlineTimer deadline(120000);
  for (;;) {
    log += program.error_output();
    if (log.count(text) >= times) return true;
    if (deadline.hasExpired()) return false;
    QTest::qWait(50);
  }
}

void mark(const std::filesystem::path& folder, const QString& name) {
  std::ofstream(folder / name.toStdString()) << "1\n";
}

// A call whose first answer was granted, or still waiting if the user was
// slower than its wait; the same call again gets the user's decision.
void expect_granted_on_the_next_call(const QJsonObject& first_result, const QProcessEnvironment& agents,
                                     const QString& title) {
  const QJsonObject first = first_result.value("structuredContent").toObject();
  const QString status = first.value("status").toString();
  EXPECT_TRUE(status == "granted" || status == "waiting") << QJsonDocument(first_result).toJson().toStdString();
  AgentCall again(agents, title);
  const QJsonObject next = again.answer().value("structuredContent").toObject();
  EXPECT_EQ(next.value("status").toString(), QStringLiteral("granted"))
      << title.toStdString() << ": " << QJsonDocument(next).toJson().toStdString() << again.errors().toStdString();
  EXPECT_EQ(next.value("request_id"), first.value("request_id")) << title.toStdString();
  const QJsonArray items = next.value("items").toArray();
  ASSERT_EQ(items.size(), 1) << title.toStdString();
  EXPECT_EQ(items.first().toObject().value("title").toString(), title);
}

// An AI agent asks through `orbalen mcp` for three logins it cannot see.
// The first request brings the minimized window up with the item and the
// client; the second, asked while the first shows, shows once the first
// is allowed; the third, asked while locked, shows after the unlock its
// wake link asked for. Each call's next try gets the user's answer, and
// the desktop's log says when each was queued and shown.
TEST_F(DesktopJourneys, AnAgentsRequestsShowOneByOneAndAfterTheUnlockAndItsNextCallsGetTheAnswers) {
  const auto files = journey_files();
  // The agent's wake link is noted where the program looks for it.
  const auto tools = folders_.root() / "tools";
  std::filesystem::create_directories(tools);
  {
    std::ofstream opener(tools / "xdg-open");
    opener << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (files / wake_link_mark.toStdString()).string() << "'\n";
  }
  std::filesystem::permissions(tools / "xdg-open", std::filesystem::perms::owner_all);
  auto agents = env_;
  agents.insert("PATH", QString::fromStdString(tools.string()) + ":" + env_.value("PATH"));
  agents.remove("ORBALEN_MCP_NO_WAKE");

  auto program = walk(QStringLiteral("ai_requests"));
  QString log;
  expect_walked(*program, "step " + agent_asks_step);
  if (HasFatalFailure()) return;
  AgentCall first(agents, first_title);
  expect_walked(*program, "step " + first_shows_step);
  if (HasFatalFailure()) {
    ADD_FAILURE() << "the agent was told: " << QJsonDocument(first.answer(5000)).toJson().toStdString()
                  << first.errors().toStdString() << "\nthe program logged: " << program->error_output().toStdString();
    return;
  }
  AgentCall second(agents, second_title);
  ASSERT_TRUE(log_says(*program, log, QStringLiteral("queued for the user's decision"), 2)) << log.toStdString();
  mark(files, second_asked_mark);
  const QJsonObject first_answer = first.answer();
  const QJsonObject second_answer = second.answer();
  expect_granted_on_the_next_call(first_answer, agents, first_title);
  expect_granted_on_the_next_call(second_answer, agents, second_title);
  EXPECT_NE(first_answer.value("structuredContent").toObject().value("request_id"),
            second_answer.value("structuredContent").toObject().value("request_id"));
  mark(files, answers_read_mark);

  expect_walked(*program, "step " + locked_step);
  if (HasFatalFailure()) return;
  AgentCall third(agents, third_title);
  expect_walked(*program, "step " + third_shows_step);
  if (HasFatalFailure()) return;
  expect_granted_on_the_next_call(third.answer(), agents, third_title);
  mark(files, answers_after_unlock_mark);
  expect_walked(*program, QStringLiteral("walked"));
  if (HasFatalFailure()) return;
  EXPECT_EQ(program->wait_for_exit(60000), std::optional<int>(0));
  log += program->error_output();
  EXPECT_EQ(log.count(QStringLiteral("queued for the user's decision")), 3) << log.toStdString();
  EXPECT_EQ(log.count(QStringLiteral("shown to the user")), 3) << log.toStdString();
}

#ifdef ORBALEN_CORE_DRIVER_PATH
// Ten thousand logins the core writes: Enter on the unlock page draws the
// list once; the facts and scan results that come later change rows, not
// the list, the sidebar stays, no first-run card or stand-in vault name
// shows while the items load, and the selected item's pane shows its fields
// before anything its detail would say.
TEST_F(DesktopJourneys, TenThousandItemsUnlockToAListDrawnOnceWithoutAFirstRunCard) {
  const auto data = folders_.root() / "vault";
  std::filesystem::create_directories(data);
  env_.insert("ORBALEN_DATA_DIR", QString::fromStdString(data.string()));
  QProcess driver;
  driver.setProcessEnvironment(env_);
  driver.start(QStringLiteral(ORBALEN_CORE_DRIVER_PATH), {});
  driver.write((master_password + QStringLiteral("\nseed many %1\nstop\n").arg(large_vault_items)).toUtf8());
  driver.closeWriteChannel();
  ASSERT_TRUE(driver.waitForFinished(300000));
  ASSERT_EQ(driver.exitCode(), 0) << driver.readAllStandardError().toStdString();
  ASSERT_TRUE(driver.readAllStandardOutput().contains("seeded many"));
  walk_and_quit(QStringLiteral("large_unlock"));
  EXPECT_TRUE(said_after("journey: list drawn anew ").startsWith("0 times") ||
              said_after("journey: list drawn anew ").startsWith("1 times"))
      << said_after("journey: list drawn anew ").toStdString();
}

// Three thousand logins the core writes, locked at once after each
// unlock's first rows: every unlock reaches the home, and the last stays
// there once what the earlier ones had asked for answers.
TEST_F(DesktopJourneys, ThreeThousandItemsLockedAtOnceAfterEachUnlockReachTheHomeEachTime) {
  const auto data = folders_.root() / "vault";
  std::filesystem::create_directories(data);
  env_.insert("ORBALEN_DATA_DIR", QString::fromStdString(data.string()));
  QProcess driver;
  driver.setProcessEnvironment(env_);
  driver.start(QStringLiteral(ORBALEN_CORE_DRIVER_PATH), {});
  driver.write((master_password + QStringLiteral("\nseed many %1\nstop\n").arg(relock_items)).toUtf8());
  driver.closeWriteChannel();
  ASSERT_TRUE(driver.waitForFinished(300000));
  ASSERT_EQ(driver.exitCode(), 0) << driver.readAllStandardError().toStdString();
  ASSERT_TRUE(driver.readAllStandardOutput().contains("seeded many"));
  walk_and_quit(QStringLiteral("relock"));
}
#endif

}  // namespace journeys

int main(int argc, char** argv) {
  if (const QString journey = qEnvironmentVariable("ORBALEN_JOURNEY"); !journey.isEmpty())
    return journeys::run_program(argc, argv, journey);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
