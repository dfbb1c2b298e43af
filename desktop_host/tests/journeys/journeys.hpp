// The driver every journey's file shares. This one program is both sides:
// started with ORBALEN_JOURNEY set it is the desktop program itself (the
// same start as `Orbalen`, the same engines) and walks that journey from
// inside its event loop, pressing and typing on the live widgets it finds
// by name and waiting, step by step, for what the screen shows; the test
// side (the fixture below) starts it, reads the steps it reports, reads the
// program's state through `orbalen`, and ends it by Ctrl+Q or a signal,
// checking the exit status.
//
// Here: the step a walk waits on and takes, the widget finders and the
// walks many journeys take, how a file registers its journeys, and the
// fixture. Defined in journeys.cpp unless inline here.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "base/secret.hpp"
#include "desktop_host/tests/host_process.hpp"

class QAbstractButton;
class QFileDialog;
namespace design_system {
class ToastBody;
}
namespace vault_ui::vault::list {
class ItemListPanel;
}
namespace vault_ui::shell {
class SidebarNavEntry;
}
namespace vault_ui::settings {
class ImportActionRow;
}
namespace vault_ui::vault::quick_access {
class QuickAccessDialog;
}

namespace journeys {

// Made up for these scratch vaults.
inline const QString master_password = QStringLiteral("Journey-only-pass-58!");
inline const QString first_title = QStringLiteral("Alpha Mail");
inline const QString second_title = QStringLiteral("Bravo Bank");
inline const QString second_vault = QStringLiteral("Travel");

inline void say(const QString& line) { std::cout << "journey: " << line.toStdString() << std::endl; }

// The first shown widget of that type and name in a shown window (the
// screens' classes carry no meta-object of their own).
template <class T = QWidget>
T* shown(const QString& name = {}) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    for (QWidget* widget : top->findChildren<QWidget*>(name))
      if (auto* typed = dynamic_cast<T*>(widget); typed != nullptr && widget->isVisible()) return typed;
  }
  return nullptr;
}

struct Step {
  QString name;
  // What the screen shows once the step can be taken.
  std::function<bool()> ready;
  std::function<void()> act = {};
  // What the screen must never show while waiting: the walk fails at once.
  std::function<QString()> wrong = {};
};

QLineEdit* editor_in(const QString& name);
void click(QWidget* widget);
void click_named(const QString& name);
void type_into(const QString& name, const QString& text);
void type_into_editor(QLineEdit* edit, const QString& text);
void type_text_into(const QString& name, const QString& text);
QString text_in(const QString& name);
bool focus_in(const QString& name);
int shown_count(const QString& name);
vault_ui::vault::list::ItemListPanel* item_list();
QStringList listed_titles();
int row_titled(const QString& title);
QString selected_title();
void click_row(const QString& title);
QString detail_title();
QWidget* main_window();
void save_screen(const QString& name);
void save_whole_screen(const QString& name);
bool detail_and_selection_show(const QString& title);
bool detail_ready_to_edit(const QString& title);
std::function<bool()> editor_title_is(const QString& title);
bool editor_ready();
bool generator_card_open();
bool menu_open();
void pick_menu_entry(int index);
void quit_by_keys();
void append(std::vector<Step>& steps, std::vector<Step> more);
QString secret_text(const base::SecretString& secret);
QString extra_of(const app_core::models::VaultItem& item, std::string_view key);
app_core::models::VaultItemPtr saved_item_titled(const QString& title);
QString switcher_label();
vault_ui::vault::quick_access::QuickAccessDialog* panel_dialog();
QWidget* panel_window();
std::function<bool()> panel_opened_by_hotkey();
design_system::ToastBody* toast_starting(const QString& start);
QString error_toast();
QWidget* settings_row(const QString& title);
vault_ui::settings::ImportActionRow* import_row(const QString& title);
QLineEdit* dialog_field(const QString& dialog, qsizetype index);
QAbstractButton* dialog_button(const QString& dialog, const QString& label);
vault_ui::shell::SidebarNavEntry* sidebar_entry(const QString& key);
bool sidebar_selects(const QString& key);
QString unlock_error();
QFileDialog* file_dialog();
std::filesystem::path journey_file(const QString& name);
QString journey_path(const QString& name);
// The attachment is that file of the journey's, by its name and size.
bool same_file(const app_core::models::AttachmentMeta& meta, const QString& name);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// With `kit_key`, the key the kit shows is kept there (a person writes it down).
std::vector<Step> vault_creation_steps(bool read_the_kit = false, std::shared_ptr<QString> kit_key = nullptr);
std::vector<Step> create_login(const QString& title, const QString& user);
std::vector<Step> new_item_of(const QString& tile);
std::vector<Step> rename_shown_item(const QString& from, const QString& to, std::int64_t version);
std::vector<Step> name_vault(const QString& dialog, const QString& name);
std::vector<Step> choose_in_file_dialog(const QString& name);
std::vector<Step> import_export_row(const QString& row);
std::vector<Step> attach_file(const QString& title, const QString& file);
std::vector<Step> back_to_all_items();
Step password_into_dialog(const QString& dialog, const QString& button, const QString& password, bool by_enter);

// After a restart: the unlock, then each item read back from the core and
// checked as its journey saved it; Ctrl+Q.
using SavedCheck = std::function<bool(const app_core::models::VaultItem&)>;
std::vector<Step> reopened_steps(std::vector<std::pair<QString, SavedCheck>> items);

// A file registers the journeys it walks, each by the name the test side
// starts the program with (ORBALEN_JOURNEY), with one of these at
// namespace scope.
struct Registered {
  using Steps = std::function<std::vector<Step>()>;
  Registered(std::initializer_list<std::pair<QString, Steps>> journeys);
};

// ---------------------------------------------------------------------------
// The test's side.

using desktop_host_testing::HostFolders;
using desktop_host_testing::HostProcess;

class DesktopJourneys : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_host_testing::ensure_core_application();
    ASSERT_FALSE(qEnvironmentVariable("DISPLAY").isEmpty()) << "run under an X server (scripts/testing/with-xvfb)";
    env_ = folders_.environment(qEnvironmentVariable("DISPLAY"));
    env_.insert("LANG", "C.UTF-8");
    env_.remove("LANGUAGE");
    env_.remove("LC_ALL");
    env_.insert("ORBALEN_CORE_LIBRARY", QStringLiteral(ORBALEN_CORE_PATH));
    env_.insert("ORBALEN_SCREENSHOT_DIR", QStringLiteral(ORBALEN_SCREENSHOT_DIR));
  }

  std::unique_ptr<HostProcess> walk(const QString& journey) {
    auto environment = env_;
    environment.insert("ORBALEN_JOURNEY", journey);
    return std::make_unique<HostProcess>(environment, QStringList{}, QCoreApplication::applicationFilePath());
  }

  // Every step the program reports until `last`; a failure ends the wait.
  void expect_walked(HostProcess& program, const QString& last) {
    for (;;) {
      const auto line = program.wait_for_line(QStringLiteral("journey: "), 240000);
      ASSERT_TRUE(line.has_value()) << "no step for four minutes; " << program.error_output().toStdString();
      std::cout << line->toStdString() << std::endl;
      said_ << *line;
      ASSERT_FALSE(line->startsWith("journey: failed")) << line->toStdString() << "\n"
                                                        << program.error_output().toStdString();
      if (*line == "journey: " + last) return;
    }
  }

  // What `orbalen status` reads from the running program's core.
  QJsonObject status() {
    QProcess cli;
    cli.setProcessEnvironment(env_);
    cli.start(QStringLiteral(ORBALEN_CLI_PROGRAM), {"status", "--json"});
    if (!cli.waitForFinished(60000)) return {};
    return QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
  }

  void walk_and_quit(const QString& journey);
  std::filesystem::path journey_files();

  // The local socket and the caller-token file the program leaves behind
  // in its socket folder; an orderly end leaves neither.
  std::vector<std::string> endpoint_files_left() const {
    std::vector<std::string> left;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folders_.root() / "runtime" / "orbalen", error)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_socket(error) || name.ends_with(".token")) left.push_back(name);
    }
    return left;
  }

  // What the program said after `prefix`, the last time it said it.
  QString said_after(const QString& prefix) const {
    for (auto line = said_.crbegin(); line != said_.crend(); ++line)
      if (line->startsWith(prefix)) return line->mid(prefix.size());
    return {};
  }

  HostFolders folders_;
  QProcessEnvironment env_;
  QStringList said_;
};

}  // namespace journeys
