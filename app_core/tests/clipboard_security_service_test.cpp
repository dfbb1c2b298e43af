// Clipboard protection over a fake clipboard on virtual time: one timer for
// the newest secret, a later copy of the user's left alone, an empty
// secret written plainly, and the failures that reach the caller.
#include "app_core/services/clipboard_security_service.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_core/tests/gui_test_support.hpp"

namespace app_core::services {
namespace clipboard_security_service_test {

using namespace std::chrono_literals;

// Holds the arguments of one set_text call as they arrived. The defaulted comparison lets a test
// match all three at once.
struct Write {
  std::string text;
  bool concealed;
  std::optional<std::int64_t> expires;
  friend bool operator==(const Write&, const Write&) = default;
};

// The clipboard's content and every write, shared with the test.
struct Board {
  // Unset means the clipboard holds no text at all, which differs from the empty string left
  // behind by a clearing.
  std::optional<std::string> content;
  std::vector<Write> writes;
  bool set_fails = false;
  bool get_fails = false;
};

// The service owns its adapter through a unique_ptr, so the state sits in a shared Board that the
// test can still read and change.
class FakeClipboard final : public ClipboardAdapter {
 public:
  explicit FakeClipboard(std::shared_ptr<Board> board) : board_(std::move(board)) {}
  Task<void> set_text(const base::SecretString& text, bool concealed, std::optional<std::int64_t> expires) override {
    // Fails before anything is recorded, so a refused write leaves both content and writes as they
    // were.
    if (board_->set_fails) return Task<void>::failed(ServiceError{"no clipboard"});
    board_->writes.push_back({std::string(text.view()), concealed, expires});
    board_->content = std::string(text.view());
    return Task<void>::ready({});
  }
  Task<std::optional<base::SecretString>> get_text() override {
    if (board_->get_fails) return Task<std::optional<base::SecretString>>::failed(ServiceError{"unreadable"});
    if (!board_->content) return Task<std::optional<base::SecretString>>::ready(std::nullopt);
    return Task<std::optional<base::SecretString>>::ready(base::SecretString(*board_->content));
  }

 private:
  std::shared_ptr<Board> board_;
};

class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ensure_application();
    service_ = std::make_shared<ClipboardSecurityService>(std::make_unique<FakeClipboard>(board_), timers_);
    // Stores the ownership at the moment of each notification, so flags_ shows the order of
    // changes and also how many notifications there were.
    service_->add_listener([this] { flags_.push_back(service_->owns_text()); });
  }
  // True needs a copy that has finished and succeeded; a pending task and a failed one both give
  // false.
  bool copied(const char* text, std::int64_t seconds) {
    auto task = service_->copy_sensitive(base::SecretString(text), seconds);
    return task.peek() != nullptr && task.peek()->has_value();
  }

  base::testing::TestClock clock_;
  time::testing::VirtualTimers timers_{clock_};
  std::shared_ptr<Board> board_ = std::make_shared<Board>();
  std::shared_ptr<ClipboardSecurityService> service_;
  std::vector<bool> flags_;
};

// A is due at 30 s and B, copied at 20 s, at 50 s. At 49 s B is still there, so A's timer was
// replaced, and one second later B is cleared.
TEST_F(Clipboard, ASecondSecretReplacesTheFirstAndOnlyItsTimerClears) {
  ASSERT_TRUE(copied("secret-A", 30));
  timers_.advance(20s);
  ASSERT_TRUE(copied("secret-B", 30));
  EXPECT_EQ(board_->writes[0], (Write{"secret-A", true, 30}));
  EXPECT_EQ(flags_, (std::vector<bool>{true}));  // copying over a secret does not notify
  timers_.advance(29s);                          // past A's deadline
  EXPECT_EQ(board_->content, "secret-B");
  EXPECT_TRUE(service_->owns_text());
  timers_.advance(1s);
  EXPECT_EQ(board_->content, "");
  EXPECT_EQ(board_->writes.back(), (Write{"", false, std::nullopt}));
  EXPECT_EQ(flags_, (std::vector<bool>{true, false}));
  EXPECT_EQ(timers_.pending(), 0u);
}

TEST_F(Clipboard, TheUsersLaterCopySurvivesTheClearing) {
  ASSERT_TRUE(copied("secret-A", 30));
  // Changes the board directly, as another program would, so the service hears nothing of it until
  // it reads the clipboard back.
  board_->content = "user's own text";
  auto clearing = service_->clear_if_still_owned();
  auto cleared = clearing.peek();
  ASSERT_TRUE(cleared && cleared->has_value());
  // The outer dereference yields the task's value: false, as nothing was cleared. Ownership and
  // the timer are dropped all the same.
  EXPECT_FALSE(**cleared);
  EXPECT_EQ(board_->content, "user's own text");
  EXPECT_FALSE(service_->owns_text());
  EXPECT_EQ(flags_, (std::vector<bool>{true, false}));
  EXPECT_EQ(timers_.pending(), 0u);
}

// The concealed flag is off for an empty text, but the expiry of 30 is still passed on.
TEST_F(Clipboard, AnEmptySecretIsWrittenPlainlyAndStillOwned) {
  ASSERT_TRUE(copied("", 30));
  EXPECT_EQ(board_->writes, (std::vector<Write>{{"", false, 30}}));
  EXPECT_TRUE(service_->owns_text());
}

TEST_F(Clipboard, NothingOwnedClearsNothing) {
  auto clearing = service_->clear_if_still_owned();
  auto cleared = clearing.peek();
  ASSERT_TRUE(cleared && cleared->has_value());
  EXPECT_FALSE(**cleared);
  EXPECT_TRUE(board_->writes.empty());
  EXPECT_TRUE(flags_.empty());
}

// Zero does not clear inside the copy call. The clearing still goes through a timer, so the text
// stays until the timers next run, even with an advance of 0 ms.
TEST_F(Clipboard, ZeroSecondsClearsAsSoonAsTheLoopIsFree) {
  ASSERT_TRUE(copied("secret-A", 0));
  EXPECT_EQ(board_->content, "secret-A");
  timers_.advance(0ms);
  EXPECT_EQ(board_->content, "");
}

// Ownership and the timer follow a successful write, so a failure leaves neither behind.
TEST_F(Clipboard, AClipboardThatCannotBeSetFailsTheCopyAndOwnsNothing) {
  board_->set_fails = true;
  EXPECT_FALSE(copied("secret-A", 30));
  EXPECT_FALSE(service_->owns_text());
  EXPECT_EQ(timers_.pending(), 0u);
}

// Ownership is given up before the clipboard is read. When the read fails, the caller gets the
// error, the text stays on the board and the service no longer claims it.
TEST_F(Clipboard, AnUnreadableClipboardFailsTheClearingAfterTheTextWasForgotten) {
  ASSERT_TRUE(copied("secret-A", 30));
  board_->get_fails = true;
  auto clearing = service_->clear_if_still_owned();
  auto cleared = clearing.peek();
  ASSERT_TRUE(cleared);
  EXPECT_FALSE(cleared->has_value());
  EXPECT_FALSE(service_->owns_text());
  EXPECT_EQ(board_->content, "secret-A");
}

TEST_F(Clipboard, EachScopesFlagFollowsTheOneProcessService) {
  state::Scope main_window;
  state::Scope panel;
  // The returned binding keeps the scope's flag in step with the service. It is declared after the
  // scope, so it is destroyed before it.
  auto main_binding = bind_sensitive_clipboard_flag(main_window, service_);
  auto panel_binding = bind_sensitive_clipboard_flag(panel, service_);
  ASSERT_TRUE(copied("secret-A", 30));
  EXPECT_TRUE(main_window.read(has_sensitive_clipboard_provider));
  EXPECT_TRUE(panel.read(has_sensitive_clipboard_provider));
  (void)service_->clear_if_still_owned();
  EXPECT_FALSE(main_window.read(has_sensitive_clipboard_provider));
  EXPECT_FALSE(panel.read(has_sensitive_clipboard_provider));
  // Dropping the binding ends the updates for this scope, so its flag stays false through the next
  // copy.
  panel_binding.reset();
  ASSERT_TRUE(copied("secret-B", 30));
  EXPECT_FALSE(panel.read(has_sensitive_clipboard_provider));
}

}  // namespace clipboard_security_service_test
}  // namespace app_core::services
