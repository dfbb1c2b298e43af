/*
 * Checks the preview pager's page arithmetic on its own, then drives the preview dialog in a shown
 * window against an in-memory vault. A dialog test puts bytes into the fake vault under an id,
 * opens the dialog with metadata carrying that id, pumps the event loop until the body stops
 * loading, and then reads the dialog's state or looks up child widgets by object name. The bytes
 * go in before the dialog opens, because an id the fake does not hold is answered as NotFound.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QBuffer>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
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
#include "vault_ui/vault/attachments/attachment_decode.hpp"
#include "vault_ui/vault/attachments/attachment_preview.hpp"
#include "vault_ui/vault/attachments/attachments_section.hpp"
#include "vault_ui/vault/attachments/preview_pager.hpp"

namespace attachment_preview_test {

namespace att = vault_ui::vault::attachments;
namespace models = app_core::models;
namespace svc = app_core::services;
using app_core::l10n::AppLocalizations;

// ---------------------------------------------------------------- pager

TEST(PreviewPager, MovesOnlyWithinTheDocumentAndOnlyWhenTheViewReports) {
  att::PreviewPager pager;
  EXPECT_EQ(pager.go_to(2), std::nullopt);  // no document yet
  EXPECT_FALSE(pager.shows_bar());
  pager.set_page_count(3);
  EXPECT_TRUE(pager.shows_bar());
  EXPECT_EQ(pager.page_text(), "1 / 3");
  // One row per request: the page the view last reported, the page asked for, and the page to move
  // to, where nullopt means staying put.
  struct Case {
    int current;
    int asked;
    std::optional<int> target;
  };
  // With three pages a request is brought into 1..3 and dropped if it then equals the current
  // page. From 1, asking for 9 gives 3, while 0 and -5 come out as 1 and give nothing; from 3,
  // asking for 4 comes out as 3 and gives nothing either.
  for (const auto& c : std::vector<Case>{{1, 2, 2},
                                         {1, 0, std::nullopt},
                                         {1, -5, std::nullopt},
                                         {1, 9, 3},
                                         {3, 4, std::nullopt},
                                         {3, 3, std::nullopt},
                                         {3, 2, 2},
                                         {2, 1, 1}}) {
    pager.page_shown(c.current);
    EXPECT_EQ(pager.go_to(c.asked), c.target) << c.current << " -> " << c.asked;
  }
  pager.page_shown(1);
  EXPECT_FALSE(pager.can_go_back());
  EXPECT_TRUE(pager.can_go_forward());
  pager.page_shown(3);
  EXPECT_TRUE(pager.can_go_back());
  EXPECT_FALSE(pager.can_go_forward());
  EXPECT_EQ(pager.next(), std::nullopt);
  EXPECT_EQ(pager.previous(), 2);
  att::PreviewPager single;
  single.set_page_count(1);
  EXPECT_FALSE(single.shows_bar());
}

// ---------------------------------------------------------------- dialog

std::vector<std::uint8_t> pdf_with_pages(int pages) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  {
    // The inner block ends the painter before the writer, as locals die in reverse order. Ending
    // the painter finishes the document, so out must not be read until the block is closed.
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A5));
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPixelSize(36);
    painter.setFont(font);
    for (int page = 1; page <= pages; ++page) {
      // A writer starts with its first page already open, so newPage runs one time fewer than the
      // page count: twice for three pages.
      if (page > 1) writer.newPage();
      painter.fillRect(QRect(40, 40, 200, 120), QColor(0x33, 0x66, 0xcc));
      painter.drawText(QRect(40, 200, 300, 60), Qt::AlignLeft, QStringLiteral("Page %1").arg(page));
    }
  }
  return {out.begin(), out.end()};
}

// Reads a test data file as raw bytes. A file that cannot be opened yields an empty vector, not an
// error, and PreviewVault turns an empty entry into a refused read, so a missing fixture shows up
// as a wrong dialog body.
std::vector<std::uint8_t> fixture(const std::string& name) {
  std::ifstream in(std::string(ORBALEN_TESTDATA_DIR) + "/attachments/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Answers reads in three ways: an unknown id fails as NotFound, an entry with no bytes is refused
// as some other failure, and the rest return a copy of their bytes. The item id is ignored.
class PreviewVault final : public app_core::testing::MemoryVaultService {
 public:
  explicit PreviewVault(const base::Clock& clock) : app_core::testing::MemoryVaultService(clock) {}
  svc::Task<base::SecretBytes> read_attachment(const std::string&, const std::string& attachment_id) override {
    // Counted before the lookup, so failed reads count as well and zero means the vault was not
    // asked.
    ++reads;
    // Uses find, since operator[] would insert an empty entry for an unknown id and turn NotFound
    // into a refusal. The dialog has to choose its message by the error kind, not by the error's
    // own text.
    const auto found = files.find(attachment_id);
    if (found == files.end())
      return svc::Task<base::SecretBytes>::failed(svc::ServiceError{"reworded", svc::ErrorKind::NotFound});
    if (found->second.empty()) return svc::refused_task<base::SecretBytes>("disk on fire");
    return svc::Task<base::SecretBytes>::ready(base::SecretBytes(found->second.begin(), found->second.end()));
  }
  std::map<std::string, std::vector<std::uint8_t>> files;
  int reads = 0;
};

class CancelledSave final : public vault_ui::utils::SaveDialog {
 public:
  svc::Task<std::optional<std::filesystem::path>> choose(const std::string& suggested,
                                                         const std::vector<vault_ui::utils::FileTypeGroup>&) override {
    suggestions.push_back(suggested);
    return svc::Task<std::optional<std::filesystem::path>>::ready(std::nullopt);
  }
  std::vector<std::string> suggestions;
};

// The typed vault and save_dialog pointers are kept beside the scope, which gets them as
// base-class pointers. A test can thus fill files or read suggestions while the dialog goes
// through the providers.
struct AttachmentPreview : ::testing::Test {
  AttachmentPreview() {
    vault = std::make_shared<PreviewVault>(clock);
    scope = std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
        app_core::state::override_value(svc::vault_service_provider,
                                        std::static_pointer_cast<svc::VaultService>(vault)),
        app_core::state::override_value(vault_ui::utils::save_dialog_provider,
                                        std::static_pointer_cast<vault_ui::utils::SaveDialog>(save_dialog)),
    });
    design_system::install_theme(window, design_system::ZelviTheme::of(design_system::Brightness::light));
    window.resize(1200, 760);
    window.show();
  }

  // Opens a dialog over the fixture window unless a host is given, and counts download requests in
  // saves instead of saving anything.
  att::AttachmentPreviewDialog* open(const models::AttachmentMeta& meta, QWidget* host = nullptr) {
    auto* dialog = new att::AttachmentPreviewDialog(
        {.host = host ? host : &window, .view = {&page, &AppLocalizations::en(), &toasts, scope.get()}}, "i1", meta,
        [this] { ++saves; });
    dialog->open();
    return dialog;
  }
  // Waits in two steps: first for the body to leave loading, then 20 ms more with a condition that
  // is never true, so that queued events get to run. The outcome of the first wait is not
  // returned, so a test that depends on it checks body() itself.
  void settle(att::AttachmentPreviewDialog& dialog) {
    app_core::testing::process_events_until([&] { return dialog.body() != att::PreviewBody::loading; });
    app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(20));
  }
  // sendEvent delivers at once and straight to the target, so keyboard focus does not matter. It
  // does not take ownership, which is why the event can live on the stack.
  static void press(QWidget& target, int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &event);
  }
  QWidget* part(att::AttachmentPreviewDialog& dialog, const char* name) {
    return dialog.findChild<QWidget*>(QString::fromLatin1(name));
  }

  // Declared ahead of window because a QWidget needs the application object to exist first;
  // members are destroyed in reverse, so the window also goes before it.
  project_fakes::WidgetApplication application;
  base::testing::TestClock clock;
  std::shared_ptr<PreviewVault> vault;
  std::shared_ptr<CancelledSave> save_dialog = std::make_shared<CancelledSave>();
  std::unique_ptr<app_core::state::Scope> scope;
  QObject page;
  project_fakes::TextToasts toasts;
  QWidget window;
  int saves = 0;
};

TEST_F(AttachmentPreview, OnePagePdfHasNoPageBar) {
  vault->files["p1"] = pdf_with_pages(1);
  auto* dialog = open({"p1", "one.pdf", "application/pdf", 100});
  settle(*dialog);
  ASSERT_EQ(dialog->body(), att::PreviewBody::pdf);
  EXPECT_EQ(dialog->pager().page_count(), 1);
  auto* bar = part(*dialog, "attachment_preview_page_bar");
  EXPECT_TRUE(bar == nullptr || !bar->isVisible());
  dialog->close_preview();
}

TEST_F(AttachmentPreview, RightOnTheLastPageOfThreeStays) {
  vault->files["p3"] = pdf_with_pages(3);
  auto* dialog = open({"p3", "three.pdf", "application/pdf", 100});
  settle(*dialog);
  ASSERT_EQ(dialog->body(), att::PreviewBody::pdf);
  ASSERT_EQ(dialog->pager().page_count(), 3);
  ASSERT_NE(part(*dialog, "attachment_preview_page_bar"), nullptr);
  EXPECT_TRUE(part(*dialog, "attachment_preview_page_bar")->isVisible());
  EXPECT_FALSE(part(*dialog, "attachment_preview_previous")->isEnabled());
  for (int expected : {2, 3}) {
    press(*dialog, Qt::Key_Right);
    EXPECT_TRUE(app_core::testing::process_events_until([&] { return dialog->pager().current_page() == expected; }));
  }
  EXPECT_FALSE(part(*dialog, "attachment_preview_next")->isEnabled());
  EXPECT_EQ(dynamic_cast<QLabel*>(part(*dialog, "attachment_preview_page"))->text(), QStringLiteral("3 / 3"));
  // A key that should do nothing leaves no condition to wait for. Waiting for page 3 would succeed
  // at once and miss a late move, so events run for 50 ms before the check.
  press(*dialog, Qt::Key_Right);
  app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(dialog->pager().current_page(), 3);
  press(*dialog, Qt::Key_Left);
  EXPECT_TRUE(app_core::testing::process_events_until([&] { return dialog->pager().current_page() == 2; }));
  dialog->close_preview();
}

TEST_F(AttachmentPreview, BodiesAndMessagesByKindAndReadResult) {
  const auto& en = AppLocalizations::en();
  vault->files["png"] = fixture("preview.png");
  vault->files["heic"] = fixture("preview.heic");
  vault->files["txt"] = {'o', 'k', 0xff};
  vault->files["bad_pdf"] = {'%', 'P', 'D', 'F', '-', '1', '.', '7', '\n', 'x'};
  vault->files["bad_png"] = {0x89, 'P', 'N', 'G'};
  vault->files["broken"] = {};  // a read that fails for another reason
  struct Case {
    models::AttachmentMeta meta;
    att::PreviewBody body;
    std::optional<std::string> message;
  };
  // The name has to decide the kind where the MIME type is application/octet-stream, as in the
  // .heic and .log rows. The ids gone and zip have no bytes in the vault: the first gets the
  // not-synced text through a NotFound read, the second the no-preview text.
  const std::vector<Case> cases = {
      {{"png", "photo.PNG", "image/png", 1}, att::PreviewBody::image, std::nullopt},
      {{"heic", "IMG_0001.heic", "application/octet-stream", 1}, att::PreviewBody::image, std::nullopt},
      {{"txt", "server.log", "application/octet-stream", 3}, att::PreviewBody::text, std::nullopt},
      {{"bad_pdf", "scan.pdf", "application/pdf", 10}, att::PreviewBody::message, att::unreadable_preview_message(en)},
      {{"bad_png", "cut.png", "image/png", 4}, att::PreviewBody::message, att::unreadable_preview_message(en)},
      {{"gone", "later.pdf", "application/pdf", 4}, att::PreviewBody::message, att::not_synced_message(en)},
      {{"zip", "backup.zip", "application/zip", 4}, att::PreviewBody::message, att::no_preview_message(en)},
  };
  for (const auto& c : cases) {
    auto* dialog = open(c.meta);
    settle(*dialog);
    EXPECT_EQ(dialog->body(), c.body) << c.meta.name;
    EXPECT_EQ(dialog->message(), c.message) << c.meta.name;
    dialog->close_preview();
  }
  auto* dialog = open({"broken", "notes.txt", "text/plain", 1});
  settle(*dialog);
  ASSERT_TRUE(dialog->message());
  EXPECT_FALSE(dialog->message()->empty());
  dialog->close_preview();
}

TEST_F(AttachmentPreview, UnpreviewableFilesAreNeverRead) {
  auto* dialog = open({"zip", "backup.zip", "application/zip", 4});
  settle(*dialog);
  // The message for a zip comes from the metadata alone; settling first gives a late read the
  // chance to be counted.
  EXPECT_EQ(vault->reads, 0);
  dialog->close_preview();
}

TEST_F(AttachmentPreview, TextIsReadOnlyWithMalformedBytesReplaced) {
  // Seven bytes become five characters: o, k, U+FFFD for the stray 0xff, a space, and one
  // character from the three bytes e4 bd a0.
  vault->files["txt"] = {'o', 'k', 0xff, ' ', 0xe4, 0xbd, 0xa0};
  auto* dialog = open({"txt", "notes.txt", "text/plain", 7});
  settle(*dialog);
  auto* text = dynamic_cast<QPlainTextEdit*>(part(*dialog, "attachment_preview_text"));
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->isReadOnly());
  EXPECT_EQ(text->toPlainText(), QString::fromUtf8("ok\xEF\xBF\xBD 你"));
  dialog->close_preview();
}

TEST_F(AttachmentPreview, EscapeClosesAndDownloadRunsTheSave) {
  vault->files["png"] = fixture("preview.png");
  // This entry point returns a task that finishes when the dialog closes, not a dialog pointer,
  // hence the lookup by object name below.
  auto closed =
      att::show_attachment_preview({.host = &window, .view = {&page, &AppLocalizations::en(), &toasts, scope.get()}},
                                   "i1", {"png", "photo.png", "image/png", 1}, [this] { ++saves; });
  auto* dialog =
      dynamic_cast<att::AttachmentPreviewDialog*>(window.findChild<QWidget*>(QStringLiteral("attachment_preview")));
  ASSERT_NE(dialog, nullptr);
  settle(*dialog);
  dynamic_cast<QAbstractButton*>(part(*dialog, "attachment_preview_download"))->click();
  EXPECT_EQ(saves, 1);
  press(*dialog, Qt::Key_Escape);
  EXPECT_TRUE(app_core::testing::wait_for(std::move(closed)).has_value());
}

TEST_F(AttachmentPreview, TheSectionOpensItOverTheWindowAndItsDownloadSavesThroughTheSection) {
  vault->files["txt"] = {'h', 'i'};
  auto item = std::make_shared<models::VaultItem>();
  item->id = "i1";
  item->attachments = {{"txt", "notes.txt", "text/plain", 2}};
  // The preview callback is left empty, so the section opens the dialog itself, and the dialog is
  // then found under window.
  auto* section =
      new att::AttachmentsSection(vault_ui::utils::ActionView{nullptr, &AppLocalizations::en(), &toasts, scope.get()},
                                  item, {}, design_system::Scale(), &window);
  section->tap_row(0);
  auto* dialog =
      dynamic_cast<att::AttachmentPreviewDialog*>(window.findChild<QWidget*>(QStringLiteral("attachment_preview")));
  ASSERT_NE(dialog, nullptr);
  settle(*dialog);
  EXPECT_EQ(dialog->body(), att::PreviewBody::text);
  dynamic_cast<QAbstractButton*>(part(*dialog, "attachment_preview_download"))->click();
  EXPECT_TRUE(app_core::testing::process_events_until([&] { return !save_dialog->suggestions.empty(); }));
  EXPECT_EQ(save_dialog->suggestions, std::vector<std::string>{"notes.txt"});
  dialog->close_preview();
}

TEST_F(AttachmentPreview, CardIsAtMostAThousandWideWithItsMargins) {
  vault->files["p3"] = pdf_with_pages(3);
  auto* dialog = open({"p3", "three.pdf", "application/pdf", 100});
  settle(*dialog);
  auto* card = part(*dialog, "attachment_preview_card");
  // 1200 - 64 = 1136 would be available, so the limit of 1000 applies, while the height takes the
  // full 760 - 64 = 696.
  EXPECT_EQ(card->width(), 1000);
  EXPECT_EQ(card->geometry().top(), 32);
  EXPECT_EQ(card->height(), 760 - 64);
  EXPECT_EQ(part(*dialog, "attachment_preview_title_bar")->height(), 52);
  // Now 600 - 64 = 536 is below the limit, so the card follows the window once events have run.
  window.resize(600, 500);
  app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(20));
  EXPECT_EQ(card->width(), 600 - 64);
  dialog->close_preview();
}

TEST_F(AttachmentPreview, Screenshots) {
  vault->files["p3"] = pdf_with_pages(3);
  vault->files["png"] = fixture("preview.png");
  for (const auto brightness : {design_system::Brightness::light, design_system::Brightness::dark}) {
    const std::string tone = brightness == design_system::Brightness::light ? "light" : "dark";
    QWidget host;
    design_system::install_theme(host, design_system::ZelviTheme::of(brightness));
    host.resize(1100, 720);
    host.show();
    for (const auto& [meta, name] : std::vector<std::pair<models::AttachmentMeta, std::string>>{
             {{"p3", "passport-scan with a rather long file name.pdf", "application/pdf", 100}, "pdf"},
             {{"png", "photo.png", "image/png", 1}, "image"}}) {
      auto* dialog = open(meta, &host);
      settle(*dialog);
      ASSERT_TRUE(design_system::testing::grab_to_png(host, "attachment_preview_" + name + "_" + tone));
      dialog->close_preview();
      // Lets pending events of the closed dialog run before another one opens over the same host
      // and is captured.
      app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(10));
    }
  }
}

}  // namespace attachment_preview_test
