/*
 * Runs the attachments controller and its section widget against fakes for the vault, the file
 * picker and the save dialog. A test sets what the fakes will answer, waits for the task a
 * controller call returns, and then compares the strings noted by the fakes and the toast
 * recorder, along with the controller's busy and error state. The fakes are reached through
 * provider overrides in one scope, which is set up before the controller. Real files live in a
 * temporary folder that the fixture creates and removes.
 */
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QObject>
#include <QVBoxLayout>
#include <QWidget>

#include "app_core/services/vault_providers.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/time.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "vault_ui/tests/project_fakes.hpp"
#include "vault_ui/utils/save_file.hpp"
#include "vault_ui/vault/attachments/attachment_logic.hpp"
#include "vault_ui/vault/attachments/attachments_controller.hpp"
#include "vault_ui/vault/attachments/attachments_section.hpp"

namespace attachments_controller_test {

namespace att = vault_ui::vault::attachments;
namespace models = app_core::models;
namespace svc = app_core::services;
using app_core::l10n::AppLocalizations;

class AttachmentVault final : public app_core::testing::MemoryVaultService {
 public:
  explicit AttachmentVault(const base::Clock& clock) : app_core::testing::MemoryVaultService(clock) {}
  svc::Task<models::AttachmentMeta> add_attachment(const std::string& id, base::SecretBytes bytes,
                                                   const std::string& name, const std::string& mime) override {
    // Joins id, name, type and size into one string, such as i1/itinerary.txt/text/plain/13, so
    // that a single comparison covers a whole call; the bytes themselves are not kept.
    added.push_back(id + "/" + name + "/" + mime + "/" + std::to_string(bytes.size()));
    return svc::Task<models::AttachmentMeta>::ready(
        models::AttachmentMeta{"a9", name, mime, static_cast<std::int64_t>(bytes.size())});
  }
  // Only the id missing fails; other ids yield the two bytes of hi, whatever size the metadata
  // gives.
  svc::Task<base::SecretBytes> read_attachment(const std::string&, const std::string& attachment_id) override {
    if (attachment_id == "missing")
      return svc::Task<base::SecretBytes>::failed(svc::ServiceError{"reworded", svc::ErrorKind::NotFound});
    return svc::Task<base::SecretBytes>::ready(base::SecretBytes{'h', 'i'});
  }
  svc::Task<void> remove_attachment(const std::string&, const std::string& attachment_id) override {
    removed.push_back(attachment_id);
    return svc::done_task();
  }
  std::vector<std::string> added;
  std::vector<std::string> removed;
};

class Picker final : public att::AttachmentFilePicker {
 public:
  // Without hold the answer is ready at once, and an unset next means the user cancelled. With
  // hold a fresh promise is made, and its future stays pending until the test completes it.
  svc::Task<std::optional<std::filesystem::path>> choose() override {
    if (!hold) return svc::Task<std::optional<std::filesystem::path>>::ready(next);
    held.emplace();
    return held->future();
  }
  std::optional<std::filesystem::path> next;
  bool hold = false;  // the dialog stays open until the test answers through `held`
  std::optional<app_core::async::Promise<std::optional<std::filesystem::path>, svc::ServiceError>> held;
};

class SaveDialog final : public vault_ui::utils::SaveDialog {
 public:
  svc::Task<std::optional<std::filesystem::path>> choose(const std::string& suggested,
                                                         const std::vector<vault_ui::utils::FileTypeGroup>&) override {
    suggestions.push_back(suggested);
    return svc::Task<std::optional<std::filesystem::path>>::ready(target);
  }
  std::vector<std::string> suggestions;
  // Unset stands for a cancelled dialog, which is also the starting state.
  std::optional<std::filesystem::path> target;
};

struct AttachmentsSection : ::testing::Test {
  AttachmentsSection() {
    design_system::testing::ensure_widget_application();
    // Process id and test name together keep this folder apart from those of other tests and of
    // runs going on at the same time.
    folder = std::filesystem::temp_directory_path() / ("attachments_controller_" + std::to_string(::getpid()) + "_" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    vault = std::make_shared<AttachmentVault>(clock);
    scope = std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
        app_core::state::override_value(svc::vault_service_provider,
                                        std::static_pointer_cast<svc::VaultService>(vault)),
        app_core::state::override_value(att::attachment_file_picker_provider,
                                        std::static_pointer_cast<att::AttachmentFilePicker>(picker)),
        app_core::state::override_value(vault_ui::utils::save_dialog_provider,
                                        std::static_pointer_cast<vault_ui::utils::SaveDialog>(dialog)),
    });
    // Built last because it takes pointers to page, toasts and scope; it is also the last member,
    // so it is destroyed before them. The first callback notes the question and answers with the
    // value confirm has at that moment, so a test can change the answer between calls.
    controller = std::make_unique<att::AttachmentsController>(
        vault_ui::utils::ActionView{&page, &AppLocalizations::en(), &toasts, scope.get()}, "i1",
        [this](const std::string& title, const std::string& message) {
          asked.push_back(title + ": " + message);
          return svc::Task<bool>::ready(confirm);
        },
        [this] { ++changes; });
  }
  ~AttachmentsSection() override { std::filesystem::remove_all(folder); }
  // ftruncate sets the length without writing data, so a 50 MiB file needs hardly any disk space
  // where sparse files are supported. If the file cannot be opened, fd is -1 and the expectation
  // on ftruncate fails.
  std::filesystem::path sparse(const std::string& name, std::int64_t size) {
    const auto path = folder / name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    return path;
  }
  void run(svc::Task<void> task) { app_core::testing::wait_for(std::move(task)); }

  base::testing::TestClock clock;
  std::filesystem::path folder;
  std::shared_ptr<AttachmentVault> vault;
  std::shared_ptr<Picker> picker = std::make_shared<Picker>();
  std::shared_ptr<SaveDialog> dialog = std::make_shared<SaveDialog>();
  std::unique_ptr<app_core::state::Scope> scope;
  QObject page;
  project_fakes::TextToasts toasts;
  std::vector<std::string> asked;
  bool confirm = true;
  int changes = 0;
  std::unique_ptr<att::AttachmentsController> controller;
};

TEST_F(AttachmentsSection, FiftyMibIsAddedAndOneByteMoreIsRefusedUnsent) {
  // The limit itself is allowed: 50 * 1024 * 1024 = 52428800 bytes, the size in the recorded call.
  // The upper-case .PNG still has to give image/png.
  picker->next = sparse("Scan.PNG", att::max_attachment_bytes);
  run(controller->add_file());
  EXPECT_EQ(vault->added, std::vector<std::string>{"i1/Scan.PNG/image/png/52428800"});
  EXPECT_EQ(toasts.shown, std::vector<std::string>{"Added: Scan.PNG"});
  EXPECT_FALSE(controller->busy());
  EXPECT_FALSE(controller->error());

  picker->next = sparse("big.bin", att::max_attachment_bytes + 1);
  run(controller->add_file());
  // The one entry is from the first half; the 52428801 bytes do not reach the vault. busy has to
  // be cleared on this path as well.
  EXPECT_EQ(vault->added.size(), 1u);
  EXPECT_EQ(controller->error(), att::too_large_message(AppLocalizations::en()));
  EXPECT_FALSE(controller->busy());
}

// The item's detail read anew while its file dialog is open draws the
// section again: the file chosen still goes to the item and says so.
TEST_F(AttachmentsSection, AFileChosenWhileTheSectionIsDrawnAgainIsStillAdded) {
  QWidget window;
  auto* section = new QWidget(&window);
  // A separate controller tied to section, so that both can be destroyed without touching the
  // fixture's.
  auto drawn = std::make_unique<att::AttachmentsController>(
      vault_ui::utils::ActionView{section, &AppLocalizations::en(), &toasts, scope.get()}, "i1",
      [](const std::string&, const std::string&) { return svc::Task<bool>::ready(false); }, [] {});
  picker->hold = true;
  auto added = drawn->add_file();
  ASSERT_TRUE(picker->held.has_value());
  // The add task is waiting on the picker at this point, so the rest of it runs with the
  // controller and its widget gone and may use neither.
  drawn.reset();
  delete section;
  const auto file = folder / "itinerary.txt";
  // The temporary stream closes at the end of the statement, so all 13 bytes are in the file
  // before the picker answers.
  std::ofstream(file) << "Flight OB 123";
  picker->held->complete(std::optional(file));
  run(std::move(added));
  EXPECT_EQ(vault->added, std::vector<std::string>{"i1/itinerary.txt/text/plain/13"});
  EXPECT_EQ(toasts.shown, std::vector<std::string>{"Added: itinerary.txt"});
}

TEST_F(AttachmentsSection, CancelledPickerChangesNothing) {
  run(controller->add_file());
  EXPECT_TRUE(vault->added.empty());
  EXPECT_EQ(changes, 0);
}

TEST_F(AttachmentsSection, SavingOffersASafeNameAndCancellingShowsNothing) {
  // The directory part and the line break must not reach the save dialog, so the name is offered
  // as x.txt. target is still unset, so this first save ends as cancelled.
  run(controller->download({"a1", "../x\n.txt", "text/plain", 2}));
  EXPECT_EQ(dialog->suggestions, std::vector<std::string>{"x.txt"});
  EXPECT_TRUE(toasts.shown.empty());
  dialog->target = folder / "copy.txt";
  run(controller->download({"a1", "copy.txt", "text/plain", 2}));
  EXPECT_EQ(toasts.shown, std::vector<std::string>{"Saved to: " + (folder / "copy.txt").string()});
  EXPECT_TRUE(std::filesystem::exists(folder / "copy.txt"));
}

TEST_F(AttachmentsSection, ReadFailuresSetTheErrorLine) {
  run(controller->download({"missing", "gone.pdf", "application/pdf", 2}));
  ASSERT_TRUE(controller->error());
  EXPECT_TRUE(toasts.shown.empty());
}

TEST_F(AttachmentsSection, DeleteAsksFirst) {
  confirm = false;
  run(controller->remove({"a1", "id.pem", "text/plain", 2}));
  // The first answer is no, so the question is recorded and the vault stays untouched; the same
  // call with confirm set then removes a1.
  EXPECT_EQ(asked, std::vector<std::string>{"Delete attachment: Delete \"id.pem\"?"});
  EXPECT_TRUE(vault->removed.empty());
  confirm = true;
  run(controller->remove({"a1", "id.pem", "text/plain", 2}));
  EXPECT_EQ(vault->removed, std::vector<std::string>{"a1"});
  EXPECT_EQ(toasts.shown, std::vector<std::string>{"Deleted"});
}

models::VaultItemPtr item_with(std::vector<models::AttachmentMeta> attachments) {
  models::VaultItem item;
  item.id = "i1";
  item.attachments = std::move(attachments);
  return models::share(std::move(item));
}

TEST_F(AttachmentsSection, RowsPreviewWhenTheyCanElseSave) {
  std::vector<std::string> previewed;
  // The .log name makes the first row previewable in spite of its generic type, while blob has no
  // extension to go by and gets no preview widget in its row.
  att::AttachmentsSection section(vault_ui::utils::ActionView{nullptr, &AppLocalizations::en(), &toasts, scope.get()},
                                  item_with({{"a1", "server.log", "application/octet-stream", 1023},
                                             {"a2", "blob", "application/octet-stream", 9}}),
                                  [&](const models::AttachmentMeta& meta) { previewed.push_back(meta.id); });
  EXPECT_NE(section.findChild<QWidget*>("attachment_row_a1")->findChild<QWidget*>("attachment_preview"), nullptr);
  EXPECT_EQ(section.findChild<QWidget*>("attachment_row_a2")->findChild<QWidget*>("attachment_preview"), nullptr);
  section.tap_row(0);
  EXPECT_EQ(previewed, std::vector<std::string>{"a1"});
  section.tap_row(1);
  // The preview callback has run by the time tap_row returns, but the save is a task, so events
  // are pumped until the save dialog has been asked.
  app_core::testing::process_events_until([&] { return !dialog->suggestions.empty(); });
  EXPECT_EQ(dialog->suggestions, std::vector<std::string>{"blob"});
}

TEST_F(AttachmentsSection, Screenshots) {
  for (const auto brightness : {design_system::Brightness::light, design_system::Brightness::dark}) {
    const std::string tone = brightness == design_system::Brightness::light ? "light" : "dark";
    QWidget window;
    design_system::install_theme(window, design_system::ZelviTheme::of(brightness));
    window.resize(480, 300);
    auto* column = new QVBoxLayout(&window);
    // The sizes fall in different ranges: 1'048'576 is exactly 1 MiB, 1023 is one byte short of 1
    // KiB, and 5'242'880 is 5 MiB. The window is the parent and deletes the section.
    auto* section = new att::AttachmentsSection(
        vault_ui::utils::ActionView{nullptr, &AppLocalizations::en(), &toasts, scope.get()},
        item_with({{"a1", "passport-scan.pdf", "application/pdf", 1'048'576},
                   {"a2", "id_ed25519.pub", "application/octet-stream", 1023},
                   {"a3", "backup.zip", "application/zip", 5'242'880}}),
        [](const models::AttachmentMeta&) {}, design_system::Scale(), &window);
    column->addWidget(section);
    auto* empty = new att::AttachmentsSection(
        vault_ui::utils::ActionView{nullptr, &AppLocalizations::en(), &toasts, scope.get()}, item_with({}),
        [](const models::AttachmentMeta&) {}, design_system::Scale(), &window);
    column->addWidget(empty);
    // Takes up the spare height, so the two sections stay together at the top.
    column->addStretch();
    window.show();
    app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(20));
    ASSERT_TRUE(design_system::testing::grab_to_png(window, "attachments_section_" + tone));
  }
}

}  // namespace attachments_controller_test
