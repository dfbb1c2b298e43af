// The setup-prompt card offscreen: the introduction only in full form, the
// copied text equal to the shown one, the toast, and its screenshots.
#include "vault_ui/settings/ai_rules_card.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_core/services/mcp_setup_service.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/settings/ai_rules.hpp"

namespace ai_rules_card_test {

namespace ds = design_system;
namespace settings = vault_ui::settings;
using app_core::l10n::AppLocalizations;

// Keeps the copied text in a plain field, so the tests leave the system clipboard alone.
class Clipboard final : public vault_ui::vault::PlainClipboard {
 public:
  void set_text(const QString& text) override { held = text; }
  QString text() const override { return held; }
  QString held;
};

// Puts all three kinds of toast into one list without noting the kind, so a size check counts any
// toast at all.
class Toasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string& message, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {
    shown.push_back(message);
  }
  void show_error(const std::string& message) override { shown.push_back(message); }
  std::vector<std::string> shown;
};

// Places one card in a window of its own, with recording fakes for clipboard and toasts. The
// window is the card's parent and deletes it; `card` only points to it. The window starts hidden,
// so a test that needs a visible card has to call show() itself.
struct Card {
  explicit Card(const AppLocalizations& texts, bool compact) {
    card = new settings::AiRulesCard({&texts, ds::Scale(), clipboard, &toasts, {}}, compact, &window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(card);
  }
  // The application exists before the first widget member.
  bool application = (ds::testing::ensure_widget_application(), true);
  QWidget window;
  std::shared_ptr<Clipboard> clipboard = std::make_shared<Clipboard>();
  Toasts toasts;
  settings::AiRulesCard* card = nullptr;
};

TEST(AiRulesCard, CopiesExactlyTheShownPromptAndSaysSo) {
  for (const auto* texts : {&AppLocalizations::en(), &AppLocalizations::zh()}) {
    Card screen(*texts, false);
    screen.window.show();
    // The language is told by address, which relies on zh() returning the same object on each
    // call.
    const bool zh = texts == &AppLocalizations::zh();
    // The expected text looks the program up too, so the test holds whether or not the machine has
    // it.
    EXPECT_EQ(screen.card->shown_prompt().toStdString(),
              settings::ai_install_text_for(zh, app_core::services::McpSetupService::locate_cli()));
    // The checks follow with no event loop turn, so the copy and its toast must be done when
    // click() returns.
    screen.card->findChild<ds::ZelviButton*>("ai_rules_copy")->click();
    EXPECT_EQ(screen.clipboard->held, screen.card->shown_prompt());
    ASSERT_EQ(screen.toasts.shown.size(), 1u);
    EXPECT_EQ(screen.toasts.shown[0],
              zh ? "已复制，粘到任何 AI 助手的对话里即可" : "Copied. Paste it into any AI assistant chat.");
  }
}

TEST(AiRulesCard, CompactFormLeavesOutTheIntroduction) {
  Card full(AppLocalizations::en(), false);
  Card compact(AppLocalizations::en(), true);
  EXPECT_NE(full.card->findChild<QLabel*>("ai_rules_intro"), nullptr);
  EXPECT_EQ(compact.card->findChild<QLabel*>("ai_rules_intro"), nullptr);
  // This reads the limit set on the box, as neither window is shown or laid out here. The
  // screenshot test checks the real height.
  EXPECT_LE(full.card->findChild<QPlainTextEdit*>("ai_rules_box")->maximumHeight(), 260);
}

TEST(AiRulesCard, HiddenCardCopiesWithoutAToast) {
  Card screen(AppLocalizations::en(), true);
  // The window was not shown before this call. The text must reach the clipboard all the same;
  // only the toast is left out.
  screen.card->copy_prompt();
  EXPECT_FALSE(screen.clipboard->held.isEmpty());
  EXPECT_TRUE(screen.toasts.shown.empty());
}

TEST(AiRulesCard, Screenshots) {
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    Card screen(AppLocalizations::en(), false);
    ds::install_theme(screen.window, ds::ZelviTheme::of(brightness));
    screen.window.resize(640, 460);
    screen.window.show();
    // A window that is not yet exposed may not be laid out or painted, so the height check and the
    // picture wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen.window));
    ASSERT_TRUE(app_core::testing::process_pending_events());
    const auto box = screen.card->findChild<QPlainTextEdit*>("ai_rules_box");
    EXPECT_LE(box->height(), 260);
    ASSERT_TRUE(ds::testing::grab_to_png(
        screen.window, brightness == ds::Brightness::light ? "ai_rules_card_light" : "ai_rules_card_dark"));
  }
}

}  // namespace ai_rules_card_test
