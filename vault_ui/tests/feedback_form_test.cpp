// The feedback form's rules with fake captcha, picker and submission:
// validation before the captcha, screenshot limits and sizes, the sync
// prefill, and what success and failure leave behind; then the page
// offscreen with three thumbnails at both themes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <deque>
#include <fstream>

#include "app_core/tests/gui_test_support.hpp"
#include "app_core/time/timers.hpp"
#include "base/tests/temp_dir.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/settings/feedback_form.hpp"
#include "vault_ui/settings/feedback_page.hpp"

namespace feedback_form_test {

namespace settings = vault_ui::settings;
namespace services = app_core::services;
using TokenFuture = app_core::async::Future<std::optional<std::string>, std::monostate>;

const app_core::l10n::AppLocalizations& english() { return vault_ui::l10n::localizations_for(services::AppLocale::En); }

// A candidate of `size` bytes that records whether it was read.
settings::ScreenshotCandidate candidate(std::string name, std::uint64_t size, std::shared_ptr<int> reads = nullptr) {
  // The size is what the candidate declares, not what it holds, which lets a test offer a file of
  // several megabytes cheaply.
  settings::ScreenshotCandidate c;
  c.name = std::move(name);
  c.size = size;
  // Yields at most 64 bytes whatever the declared size: 10 gives 10 bytes, 6 MiB gives 64. The
  // limit passed in is ignored, and the counter is shared because the callback may be copied along
  // with its candidate.
  c.read = [size, reads](std::uint64_t) -> settings::ScreenshotRead {
    if (reads) ++*reads;
    return std::vector<std::uint8_t>(static_cast<std::size_t>(std::min<std::uint64_t>(size, 64)), 7);
  };
  return c;
}

// Holds a form whose outside world is faked: captcha and submission stay pending until a test
// completes their promises, while picks, toasts and leaving are answered or recorded at once.
class FeedbackFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_core::testing::ensure_application();
    make();
  }
  // Replaces the form but keeps everything recorded so far. After a second make() the old toasts,
  // requests and promises are still there, so tests clear the toasts and take the newest promise
  // with back(). The texts are held by address and must outlive the form.
  void make(std::optional<std::string> diagnostics = std::nullopt,
            const app_core::l10n::AppLocalizations& texts = english()) {
    settings::FeedbackFormParts parts;
    parts.texts = &texts;
    parts.app_version = "1.4.2+17";
    parts.os_version = "Debian GNU/Linux 12";
    // Every call adds a new unanswered promise, so a test can look at the form while the puzzle is
    // still open.
    parts.captcha = [this] {
      ++captcha_calls;
      captcha_answers.emplace_back();
      return captcha_answers.back().future();
    };
    parts.submit = [this](services::FeedbackRequest request) {
      requests.push_back(std::move(request));
      submissions.emplace_back();
      return submissions.back().future();
    };
    // The pick is answered from next_pick, which is left as it was; calling add_images() twice
    // therefore offers the same files again.
    parts.pick = [this] { return services::Task<std::vector<settings::ScreenshotCandidate>>::ready(next_pick); };
    parts.toast = [this](const settings::FeedbackToast& toast) { toasts.push_back(toast); };
    parts.leave = [this] { ++left; };
    form = std::make_unique<settings::FeedbackForm>(std::move(parts), std::move(diagnostics));
  }
  // Both fields carry outer spaces so that tests can tell the trimmed values that are sent from
  // the raw text the form keeps.
  void fill() {
    form->set_details("  The sync button does nothing.  ");
    form->set_email(" me@example.com ");
  }
  std::vector<std::string> toast_texts() const {
    std::vector<std::string> out;
    for (const auto& toast : toasts) out.push_back(toast.text);
    return out;
  }

  std::unique_ptr<settings::FeedbackForm> form;
  int captcha_calls = 0;
  // A deque, so that adding a promise leaves references to the earlier ones valid; front() is the
  // first request of the test and back() the latest.
  std::deque<app_core::async::Promise<std::optional<std::string>, std::monostate>> captcha_answers;
  std::vector<services::FeedbackRequest> requests;
  std::deque<app_core::async::Promise<std::string, services::FeedbackError>> submissions;
  std::vector<settings::ScreenshotCandidate> next_pick;
  std::vector<settings::FeedbackToast> toasts;
  int left = 0;
};

TEST_F(FeedbackFormTest, ValidationComesBeforeTheCaptcha) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"", "a@b", "Please describe the issue"},
      {"   \n\t ", "a@b", "Please describe the issue"},
      {"Broken", "", "Please enter an email address"},
      {"Broken", "   ", "Please enter an email address"},
      {"Broken", "no-at-sign", "Please enter an email address"},
  };
  // Each pass expects exactly one toast. Blank details are reported with an email that would pass,
  // and the email cases have valid details, so each message can be traced to one field.
  for (const auto& [details, email, text] : cases) {
    toasts.clear();
    form->set_details(details);
    form->set_email(email);
    form->submit();
    EXPECT_EQ(toast_texts(), std::vector<std::string>{text}) << details << "|" << email;
  }
  EXPECT_EQ(captcha_calls, 0);
  // The details are still "Broken" from the last case, so the email is the one thing that changes
  // before the captcha is reached.
  form->set_email("@");  // anything with "@" passes the page's check
  form->submit();
  EXPECT_EQ(captcha_calls, 1);
}

TEST_F(FeedbackFormTest, SendsTrimmedFieldsWithThePassTokenThenLeaves) {
  fill();
  next_pick = {candidate("one.png", 10), candidate("two.webp", 20)};
  form->add_images();
  form->submit();
  ASSERT_EQ(captcha_calls, 1);
  // An open puzzle does not count as sending; the state turns true when the pass token arrives.
  EXPECT_FALSE(form->sending());
  // Completing the promise runs the form's next step before the call returns, so the request can
  // be checked on the following lines without turning an event loop.
  captcha_answers.front().complete(std::optional<std::string>("pass-1"));
  EXPECT_TRUE(form->sending());
  ASSERT_EQ(requests.size(), 1u);
  const auto& sent = requests[0];
  EXPECT_EQ(sent.captcha, "pass-1");
  EXPECT_EQ(sent.content, "The sync button does nothing.");
  EXPECT_EQ(sent.email, "me@example.com");
  // The test sets no category, so this is the one a new form starts with.
  EXPECT_EQ(sent.category, services::FeedbackCategory::Suggestion);
  EXPECT_EQ(sent.app_version, std::optional<std::string>("1.4.2+17"));
  EXPECT_EQ(sent.os_version, "Debian GNU/Linux 12");
  ASSERT_EQ(sent.images.size(), 2u);
  EXPECT_EQ(sent.images[0].name, "one.png");
  EXPECT_EQ(sent.images[1].name, "two.webp");
  EXPECT_FALSE(sent.zh);
  submissions.front().complete(std::string("fb_1"));
  EXPECT_FALSE(form->sending());
  EXPECT_EQ(toast_texts().back(), "Received — we'll reply by email");
  EXPECT_EQ(left, 1);
}

TEST_F(FeedbackFormTest, ClosingThePuzzleKeepsTheFormAndSendsNothing) {
  fill();
  form->submit();
  // An empty optional is a completed answer without a token, meaning the puzzle was closed; it is
  // not an error, hence no toast.
  captcha_answers.front().complete(std::nullopt);
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(toasts.empty());
  // The text is compared with its outer spaces, because trimming applies to the request and not to
  // what the user typed.
  EXPECT_EQ(form->details(), "  The sync button does nothing.  ");
  form->submit();  // every Send asks for a fresh pass
  EXPECT_EQ(captcha_calls, 2);
}

TEST_F(FeedbackFormTest, AFailureKeepsEverythingAndTheButtonUsable) {
  fill();
  next_pick = {candidate("a.png", 10)};
  form->add_images();
  using services::ErrorCause;
  // The first two errors carry a cause, and their toast is worded from it while "reworded" stays
  // hidden. The third has no cause, so its own text is shown.
  const std::vector<std::pair<services::FeedbackError, std::string>> failures = {
      {{"reworded", ErrorCause::FeedbackRateLimited}, "Too many submissions. Try again later."},
      {{"reworded", ErrorCause::FeedbackFailed}, "Couldn't send. Try again later."},
      {{"content too long"}, "content too long"},
  };
  for (const auto& [message, text] : failures) {
    toasts.clear();
    form->submit();
    // Each pass adds a fresh captcha and submission, so back() is the one just made. That a new
    // pair appears every time also shows that a failure leaves the form ready to send again.
    captcha_answers.back().complete(std::optional<std::string>("pass"));
    submissions.back().complete(std::unexpected(message));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].kind, settings::FeedbackToastKind::error);
    EXPECT_EQ(toasts[0].text, text);
    EXPECT_FALSE(form->sending());
  }
  EXPECT_EQ(form->details(), "  The sync button does nothing.  ");
  EXPECT_EQ(form->email(), " me@example.com ");
  EXPECT_EQ(form->screenshots().size(), 1u);
  EXPECT_EQ(left, 0);
}

TEST_F(FeedbackFormTest, ScreenshotLimitsAndSizes) {
  // Four files for three places: the first three are kept in the order they were picked.
  next_pick = {candidate("1.png", 1), candidate("2.png", 2), candidate("3.png", 3), candidate("4.png", 4)};
  form->add_images();
  ASSERT_EQ(form->screenshots().size(), 3u);
  EXPECT_EQ(form->screenshots()[2].name, "3.png");
  EXPECT_TRUE(toasts.empty());  // the fourth is dropped silently
  EXPECT_FALSE(form->can_add_screenshot());
  form->add_images();
  EXPECT_EQ(toast_texts(), std::vector<std::string>{"Up to 3 screenshots"});
  // Removes "2.png" from the middle; "3.png" moves from index 2 to index 1, so indexes taken
  // before a removal no longer hold.
  form->remove_screenshot(1);
  EXPECT_TRUE(form->can_add_screenshot());
  EXPECT_EQ(form->screenshots()[1].name, "3.png");

  // Starts with an empty form, since the two places already taken above would otherwise limit what
  // this pick can add.
  make();
  toasts.clear();
  auto big_reads = std::make_shared<int>(0);
  // The limit is 5 * 1024 * 1024 = 5,242,880 bytes and is inclusive: the edge file has exactly
  // that size and is kept, while one byte more is refused. A refused file does not stop the ones
  // after it.
  next_pick = {candidate("big.png", 6 * 1024 * 1024, big_reads), candidate("small.png", 1024 * 1024),
               candidate("edge.png", 5'242'880), candidate("over.png", 5'242'881)};
  form->add_images();
  ASSERT_EQ(form->screenshots().size(), 2u);
  EXPECT_EQ(form->screenshots()[0].name, "small.png");
  EXPECT_EQ(form->screenshots()[1].name, "edge.png");
  EXPECT_EQ(*big_reads, 0);  // refused by its size, never read
  // Two files were refused, big.png and over.png, yet one pick gives a single toast.
  EXPECT_EQ(toast_texts(), std::vector<std::string>{"Each screenshot must be under 5 MB"});
}

// The size toast follows the read's flag, never the words of its failure.
TEST_F(FeedbackFormTest, AFileGrownPastTheLimitIsToldByItsFlag) {
  struct Case {
    settings::ScreenshotReadError failure;
    bool size_toast;
  };
  // The texts work against the flags: the first failure is flagged but never says so plainly, the
  // second says "too large" without the flag. Matching on words would get the second one wrong.
  for (const Case& c : {Case{{.too_large = true, .text = "grew while chosen"}, true},
                        Case{{.too_large = false, .text = "too large"}, false}}) {
    make();
    toasts.clear();
    // The declared 1024 bytes pass the size check, so the form goes on to the read, where the
    // failure is planted.
    settings::ScreenshotCandidate grown = candidate("grown.png", 1024);
    grown.read = [failure = c.failure](std::uint64_t) -> settings::ScreenshotRead { return std::unexpected(failure); };
    next_pick = {grown};
    form->add_images();
    EXPECT_TRUE(form->screenshots().empty());
    ASSERT_EQ(toast_texts().size(), 1u);
    EXPECT_EQ(toast_texts()[0] == "Each screenshot must be under 5 MB", c.size_toast) << c.failure.text;
  }
}

TEST_F(FeedbackFormTest, AFileIsNamedWithoutItsFoldersAndReadOnlyUpToTheLimit) {
  base::testing::TempDir dir("feedback-files");
  const auto path = dir.path() / "private folder" / "Screen Shot 1.png";
  std::filesystem::create_directories(path.parent_path());
  {
    std::ofstream out(path, std::ios::binary);
    out << std::string(100, 'x');
  }
  // The size is taken when the file is chosen and the content when read() is called, which is why
  // read() needs a limit of its own.
  auto picked = settings::screenshot_from_file(path.string());
  EXPECT_EQ(picked.name, "Screen Shot 1.png");
  EXPECT_EQ(picked.size, 100u);
  // A limit equal to the file's length is enough: 100 bytes pass with 100 and fail with 99.
  EXPECT_EQ(picked.read(100)->size(), 100u);
  EXPECT_TRUE(picked.read(99).error().too_large);  // grown past the limit since it was chosen
  // No such file is created; the name comes from the path alone. The backslash is an ordinary
  // character in a name here, so it must not be cut as if it were a folder separator.
  EXPECT_EQ(settings::screenshot_from_file((dir.path() / "a\\b.png").string()).name, "a\\b.png");
}

TEST_F(FeedbackFormTest, APickerFailureIsAFriendlyErrorToast) {
  // Builds a form with just the texts, the picker and the toast, the parts this path uses. The
  // toasts still land in the fixture's list.
  settings::FeedbackFormParts parts;
  parts.texts = &english();
  parts.pick = [] {
    return services::Task<std::vector<settings::ScreenshotCandidate>>::failed(
        {"gone", services::ErrorKind::Network, services::ErrorCause::HostUnreachable});
  };
  parts.toast = [this](const settings::FeedbackToast& toast) { toasts.push_back(toast); };
  settings::FeedbackForm failing(std::move(parts), std::nullopt);
  failing.add_images();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].kind, settings::FeedbackToastKind::error);
  // The wording comes from the error's kind and cause; its own text, "gone", does not appear.
  EXPECT_EQ(toasts[0].text, "Couldn't reach the server. Check your network and try again.");
}

TEST_F(FeedbackFormTest, DiagnosticsPrefillOnce) {
  make("backend: webdav\nerror: 503");
  // Diagnostics given at construction stay unused until prefill(), which sets the category and
  // writes the details in one go.
  form->prefill();
  EXPECT_EQ(form->category(), services::FeedbackCategory::Sync);
  EXPECT_EQ(
      form->details(),
      "Sync keeps failing. Could you take a look?\n\nDiagnostics (no passwords included):\nbackend: webdav\nerror: "
      "503");
  form->set_details("my own words");
  form->set_category(services::FeedbackCategory::Bug);
  // The second call must change nothing, or coming back to the prefill would wipe out what the
  // user has written since.
  form->prefill();
  EXPECT_EQ(form->details(), "my own words");
  EXPECT_EQ(form->category(), services::FeedbackCategory::Bug);
  // The lead-in follows the form's language, while the diagnostics, here just "d", are appended as
  // they are.
  make("d", vault_ui::l10n::localizations_for(services::AppLocale::Zh));
  form->prefill();
  EXPECT_EQ(form->details(), "同步一直失败，请帮我看看。\n\n诊断信息（不含任何密码）：\nd");
  // Without diagnostics prefill() leaves a new form as it was: default category and empty details.
  make();
  form->prefill();
  EXPECT_EQ(form->category(), services::FeedbackCategory::Suggestion);
  EXPECT_EQ(form->details(), "");
}

TEST_F(FeedbackFormTest, ResultsAfterThePageClosedChangeNothing) {
  fill();
  form->submit();
  // Closed while the puzzle is open: the token that arrives next must not lead to a submission.
  form->close();
  captcha_answers.front().complete(std::optional<std::string>("pass"));
  EXPECT_TRUE(requests.empty());
  make();
  fill();
  form->submit();
  // Uses back() because the first half's promise is still at the front. This time the form closes
  // one stage later, with the submission under way, and its success must neither show a toast nor
  // leave the page.
  captcha_answers.back().complete(std::optional<std::string>("pass"));
  form->close();
  submissions.back().complete(std::string("fb"));
  EXPECT_TRUE(toasts.empty());
  EXPECT_EQ(left, 0);
}

// Encodes a real PNG in memory, since the page has to decode the bytes to draw a thumbnail. The
// white ellipse sits a quarter in from each side: a 120 by 90 image gets one at (30, 22), 60 by 45
// in size.
std::vector<std::uint8_t> png(QColor colour, int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(colour);
  QPainter painter(&image);
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRect(width / 4, height / 4, width / 2, height / 2));
  // Drawing has to be finished before the image is encoded below.
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

TEST(FeedbackPageTest, ThreeThumbnailsInACardOfAtMost560) {
  design_system::testing::ensure_widget_application();
  // The clock and timers live outside the loop so that they outlast each window and the page it
  // owns.
  base::testing::TestClock clock;
  app_core::time::testing::VirtualTimers timers(clock);
  for (const bool dark : {false, true}) {
    settings::FeedbackFormParts parts;
    parts.texts = &english();
    std::vector<settings::ScreenshotCandidate> shots;
    const QColor colours[] = {QColor(0x4a, 0x90, 0xd9), QColor(0xf5, 0xa6, 0x23), QColor(0x34, 0xc7, 0x59)};
    for (int index = 0; index < 3; ++index) {
      // The widths are 120, 160 and 200 at the same height, so the thumbnails differ in shape as
      // well as colour.
      auto bytes = png(colours[index], 120 + index * 40, 90);
      settings::ScreenshotCandidate c;
      c.name = "shot" + std::to_string(index) + ".png";
      c.size = bytes.size();
      c.read = [bytes](std::uint64_t) -> settings::ScreenshotRead { return bytes; };
      shots.push_back(std::move(c));
    }
    parts.pick = [shots] { return services::Task<std::vector<settings::ScreenshotCandidate>>::ready(shots); };
    QWidget window;
    design_system::install_theme(window, dark ? design_system::ZelviTheme::dark() : design_system::ZelviTheme::light());
    window.resize(720, 900);
    // The window is the page's parent and deletes it at the end of each pass, so the raw pointer
    // needs no delete.
    auto* page =
        new settings::FeedbackPage(std::move(parts), std::nullopt, timers, nullptr, design_system::Scale(), &window);
    page->resize(720, 900);
    window.show();
    QApplication::processEvents();
    ASSERT_NE(window.findChild<design_system::ZelviButton*>("feedback-add-screenshot"), nullptr);
    auto* sync_chip = window.findChild<QAbstractButton*>("feedback-chip-2");
    ASSERT_NE(sync_chip, nullptr);
    sync_chip->click();
    EXPECT_EQ(page->form().category(), services::FeedbackCategory::Sync);
    // Destroys whatever was released with deleteLater, which processEvents() alone may leave
    // alive. The chip is then looked up again by name, as the pointer from before the click may no
    // longer be valid.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* chosen = window.findChild<QAbstractButton*>("feedback-chip-2");
    ASSERT_NE(chosen, nullptr);
    EXPECT_TRUE(chosen->isChecked());
    EXPECT_EQ(chosen->accessibleName(), "Sync issue");
    page->form().set_details("The export button is greyed out.");
    page->form().add_images();
    QApplication::processEvents();
    // Clears out replaced widgets before counting; leftovers still waiting for deletion would be
    // found by name too and spoil both checks below.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.findChildren<QWidget*>("feedback-thumb").size(), 3);
    // With three screenshots the form is full, so the add button is taken away rather than merely
    // disabled; removing one below brings it back.
    EXPECT_EQ(window.findChild<design_system::ZelviButton*>("feedback-add-screenshot"), nullptr);
    auto* card = window.findChild<QWidget*>("feedback-card");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->width(), settings::feedback_card_max_width);  // 720 wide, less the padding, is more
    ASSERT_TRUE(design_system::testing::grab_to_png(window, dark ? "feedback-form-dark" : "feedback-form-light"));
    page->form().remove_screenshot(0);
    QApplication::processEvents();
    EXPECT_NE(window.findChild<design_system::ZelviButton*>("feedback-add-screenshot"), nullptr);
  }
}

}  // namespace feedback_form_test
