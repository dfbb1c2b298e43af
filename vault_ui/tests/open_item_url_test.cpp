/*
 * Checks which addresses reach the browser and what the user is told when one does not. Each case
 * passes text through the fixture's open(), which waits for the task, and then reads two
 * recordings: the addresses handed to the launcher and the toasts shown. Both keep growing within
 * a case unless they are cleared.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QObject>
#include <QUrl>

#include "app_core/tests/gui_test_support.hpp"
#include "vault_ui/vault/detail/open_item_url.hpp"

namespace open_item_url_test {

namespace svc = app_core::services;
using app_core::l10n::AppLocalizations;

class Launcher final : public vault_ui::utils::UrlLauncher {
 public:
  // Records the address before it picks the outcome, so opened lists attempts, including those
  // that then fail.
  svc::Task<bool> open_external(const QUrl& url) override {
    opened.push_back(url.toString().toStdString());
    if (fail) return svc::refused_task<bool>("no browser");
    return svc::Task<bool>::ready(answer);
  }
  std::vector<std::string> opened;
  bool answer = true;
  bool fail = false;
};

class Toasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string& message, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {
    shown.push_back(message);
  }
  // The prefix lets a case tell an error toast from a plain one.
  void show_error(const std::string& message) override { shown.push_back("error: " + message); }
  std::vector<std::string> shown;
};

struct OpenItemUrl : ::testing::Test {
  OpenItemUrl() { app_core::testing::ensure_application(); }
  void open(std::string_view text) {
    app_core::testing::wait_for(vault_ui::vault::detail::open_item_url(view, launcher, text));
  }
  QObject page;
  Toasts toasts;
  Launcher launcher;
  // Holds the addresses of page and toasts, which are declared above it.
  vault_ui::utils::ActionView view{&page, &AppLocalizations::en(), &toasts, nullptr};
};

TEST_F(OpenItemUrl, LaunchesOnlyHttpAndHttps) {
  open("  example.com/login ");
  open("http://intranet.example:8080/a");
  open("HTTPS://Bank.example");
  // Surrounding blanks are trimmed, a missing scheme becomes https, an explicit port is kept, and
  // scheme and host come out in lower case.
  EXPECT_EQ(launcher.opened, (std::vector<std::string>{"https://example.com/login", "http://intranet.example:8080/a",
                                                       "https://bank.example"}));
  EXPECT_TRUE(toasts.shown.empty());
}

TEST_F(OpenItemUrl, RefusedSchemesRunNothing) {
  for (const auto* text : {"file:///etc/passwd", "javascript:alert(1)", "smb://nas/share", "orbalen://unlock",
                           "ms-settings:privacy", "vbscript:msgbox", "/usr/bin/xterm"}) {
    // Cleared on each round, so the single toast counted below belongs to this text.
    toasts.shown.clear();
    open(text);
    ASSERT_EQ(toasts.shown.size(), 1u) << text;
    EXPECT_TRUE(toasts.shown[0].starts_with("Could not open: ")) << text;
  }
  EXPECT_TRUE(launcher.opened.empty());
}

TEST_F(OpenItemUrl, BlankDoesNothingAndLaunchFailuresToast) {
  open("   ");
  EXPECT_TRUE(launcher.opened.empty());
  EXPECT_TRUE(toasts.shown.empty());
  // Two ways to fail: a launcher that answers false gives a plain toast with the completed
  // address, while a failed task goes through show_error.
  launcher.answer = false;
  open("example.com");
  EXPECT_EQ(toasts.shown.back(), "Could not open: https://example.com");
  launcher.fail = true;
  open("example.com");
  EXPECT_TRUE(toasts.shown.back().starts_with("error: ")) << toasts.shown.back();
}

}  // namespace open_item_url_test
