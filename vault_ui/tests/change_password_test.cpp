// The change-password page: the origin table, which connected addresses an
// item's host allows, and the probe against a loopback HTTPS server with
// the test certificate authority (statuses, redirects, a stall, a hop to
// http, and a public name that resolves to loopback).
#include "vault_ui/utils/change_password.hpp"
#include "vault_ui/utils/change_password_button.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app_core/tests/gui_test_support.hpp"
#include "base/tests/temp_dir.hpp"
#include "design_system/testing/screenshot.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/tests/support/probe_stand_in.hpp"

namespace change_password_test {

using vault_ui::utils::ProbeOutcome;

TEST(ChangePasswordOrigin, Table) {
  struct Case {
    std::string url;
    std::optional<std::string> origin;
  };
  const std::vector<Case> cases{
      {"bank.example/login", "https://bank.example"},
      {"  https://bank.example/a?b#c ", "https://bank.example"},
      {"https://bank.example:8443/x", "https://bank.example:8443"},
      {"https://bank.example:443/x", "https://bank.example"},
      {"http://bank.example/x", "https://bank.example"},
      {"http://bank.example:80/x", "https://bank.example"},
      {"http://bank.example:443/x", "https://bank.example"},
      {"http://bank.example:8080/x", "https://bank.example:8080"},
      {"https://user:secret@bank.example/", "https://bank.example"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"https://", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(vault_ui::utils::change_password_origin(c.url), c.origin) << c.url;
  EXPECT_EQ(vault_ui::utils::change_password_probe_url("https://a.example"),
            "https://a.example/.well-known/change-password");
}

TEST(ChangePasswordOrigin, InternalAddressesOnlyForAnInternalHost) {
  struct Case {
    std::string connected, host;
    bool allowed;
  };
  const std::vector<Case> cases{
      {"93.184.216.34", "bank.example", true},
      {"127.0.0.1", "bank.example", false},
      {"10.1.2.3", "bank.example", false},
      {"172.16.0.1", "bank.example", false},
      {"172.32.0.1", "bank.example", true},
      {"192.168.1.1", "bank.example", false},
      {"169.254.169.254", "bank.example", false},
      {"::1", "bank.example", false},
      {"fe80::1", "bank.example", false},
      {"fd00::5", "bank.example", false},
      {"::ffff:127.0.0.1", "bank.example", false},
      {"2001:db8::1", "bank.example", true},
      {"127.0.0.1", "127.0.0.1", true},
      {"192.168.1.1", "192.168.1.1", true},
      {"127.0.0.1", "localhost", true},
      {"::1", "[::1]", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vault_ui::utils::probe_address_allowed(c.connected, c.host), c.allowed) << c.connected << " " << c.host;
}

class Probe : public ::testing::Test {
 protected:
  void SetUp() override { app_core::testing::ensure_application(); }

  ProbeOutcome outcome(vault_ui::utils::ChangePasswordProber& prober, const std::string& url) {
    auto result = app_core::testing::wait_for(prober.probe(url), std::chrono::seconds(20));
    EXPECT_TRUE(result && *result);
    return result && *result ? **result : ProbeOutcome::Failed;
  }

  std::string pem(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  base::testing::TempDir folder_{"orbalen-probe"};
};

TEST_F(Probe, StatusesRedirectsAndAStall) {
  using probe_stand_in::Answer;
  const std::string wk = "/.well-known/change-password";
  const auto answer = [](int status, std::string location = {}, std::chrono::milliseconds delay = {}) {
    return Answer{status, std::move(location), delay};
  };
  std::map<std::string, Answer> answers{
      {"/ok" + wk, answer(200)},
      {"/moved" + wk, answer(302, "/ok" + wk)},
      {"/missing" + wk, answer(404)},
      {"/broken" + wk, answer(500)},
      // Twice the 4 s limit: the limit is checked as curl reports progress,
      // about once a second, later still on a loaded machine.
      {"/stall" + wk, answer(200, "", std::chrono::milliseconds(8000))},
      {"/plain" + wk, answer(302, "http://127.0.0.1:9/")},
      {"/loop1" + wk, answer(302, "/loop2" + wk)},
      {"/loop2" + wk, answer(302, "/loop3" + wk)},
      {"/loop3" + wk, answer(302, "/loop4" + wk)},
      {"/loop4" + wk, answer(302, "/ok" + wk)},
  };
  probe_stand_in::ProbeServer server(folder_ / "certs", answers);
  vault_ui::utils::CurlChangePasswordProber prober({.trust_pem = pem(server.ca_file()), .resolve = {}});
  const auto at = [&](const std::string& name) { return server.origin() + "/" + name + wk; };
  EXPECT_EQ(outcome(prober, at("ok")), ProbeOutcome::Exists);
  EXPECT_EQ(outcome(prober, at("moved")), ProbeOutcome::Exists);
  EXPECT_EQ(outcome(prober, at("missing")), ProbeOutcome::Missing);
  EXPECT_EQ(outcome(prober, at("broken")), ProbeOutcome::Missing);
  EXPECT_EQ(outcome(prober, at("stall")), ProbeOutcome::Failed);  // 4 s to the response
  EXPECT_EQ(outcome(prober, at("plain")), ProbeOutcome::Refused);
  EXPECT_EQ(outcome(prober, at("loop1")), ProbeOutcome::Failed);  // a fourth redirect
  for (const auto& request : server.requests()) EXPECT_TRUE(request.starts_with("HEAD ")) << request;
  // An address without https is never asked.
  EXPECT_EQ(outcome(prober, "http://127.0.0.1:" + std::to_string(server.port()) + "/ok" + wk), ProbeOutcome::Refused);
}

TEST_F(Probe, APublicNameThatResolvesToLoopbackIsRefused) {
  probe_stand_in::ProbeServer server(folder_ / "certs",
                                     {{"/.well-known/change-password", probe_stand_in::Answer{200, "", {}}}});
  const auto port = std::to_string(server.port());
  vault_ui::utils::CurlChangePasswordProber prober(
      {.trust_pem = pem(server.ca_file()), .resolve = {"example.test:" + port + ":127.0.0.1"}});
  EXPECT_EQ(outcome(prober, "https://example.test:" + port + "/.well-known/change-password"), ProbeOutcome::Refused);
  EXPECT_TRUE(server.requests().empty());
}

// Records which address the browser was asked to open.
struct RecordingLauncher final : vault_ui::utils::UrlLauncher {
  std::vector<std::string> opened;
  app_core::services::Task<bool> open_external(const QUrl& url) override {
    opened.push_back(url.toString().toStdString());
    return app_core::services::Task<bool>::ready(true);
  }
};

struct FixedProber final : vault_ui::utils::ChangePasswordProber {
  ProbeOutcome answer = ProbeOutcome::Missing;
  std::vector<std::string> asked;
  app_core::services::Task<ProbeOutcome> probe(const std::string& url) override {
    asked.push_back(url);
    return app_core::services::Task<ProbeOutcome>::ready(answer);
  }
};

TEST_F(Probe, TheProbeOpensWhenItExistsElseTheOrigin) {
  RecordingLauncher launcher;
  FixedProber prober;
  (void)app_core::testing::wait_for(vault_ui::utils::open_change_password_page("bank.example/x", prober, launcher));
  prober.answer = ProbeOutcome::Exists;
  (void)app_core::testing::wait_for(vault_ui::utils::open_change_password_page("bank.example/x", prober, launcher));
  prober.answer = ProbeOutcome::Refused;
  (void)app_core::testing::wait_for(vault_ui::utils::open_change_password_page("bank.example/x", prober, launcher));
  (void)app_core::testing::wait_for(vault_ui::utils::open_change_password_page("  ", prober, launcher));
  EXPECT_EQ(launcher.opened,
            (std::vector<std::string>{"https://bank.example", "https://bank.example/.well-known/change-password",
                                      "https://bank.example"}));
  EXPECT_EQ(prober.asked.size(), 3u);
}

// A probe the test answers.
struct HeldProber final : vault_ui::utils::ChangePasswordProber {
  app_core::async::Promise<ProbeOutcome, app_core::services::ServiceError> answer;
  app_core::services::Task<ProbeOutcome> probe(const std::string&) override { return answer.future(); }
};

struct RefusingLauncher final : vault_ui::utils::UrlLauncher {
  app_core::services::Task<bool> open_external(const QUrl&) override {
    return app_core::services::Task<bool>::failed(app_core::services::ServiceError{"no browser"});
  }
};

TEST(ChangePasswordButton, BusyUntilTheBrowserWasAskedAndAFailureGoesToTheCaller) {
  design_system::testing::ensure_widget_application();
  const auto& en = vault_ui::l10n::localizations_for(app_core::services::AppLocale::En);
  auto item = std::make_shared<app_core::models::VaultItem>();
  item->urls = {"bank.example/login"};
  HeldProber prober;
  RecordingLauncher launcher;
  vault_ui::utils::ChangePasswordButton button(item, en, prober, launcher);
  EXPECT_EQ(button.button()->options().label, QStringLiteral("Change password on website"));
  button.button()->click();
  EXPECT_TRUE(button.busy());
  EXPECT_EQ(button.button()->options().label, QStringLiteral("Opening…"));
  EXPECT_TRUE(button.button()->options().disabled);
  prober.answer.complete(ProbeOutcome::Exists);
  EXPECT_FALSE(button.busy());
  EXPECT_EQ(launcher.opened, (std::vector<std::string>{"https://bank.example/.well-known/change-password"}));

  HeldProber second;
  RefusingLauncher refusing;
  std::vector<std::string> errors;
  vault_ui::utils::ChangePasswordButton failing(
      item, vault_ui::l10n::localizations_for(app_core::services::AppLocale::Zh), second, refusing,
      [&errors](const app_core::services::ServiceError& error) { errors.push_back(error.message); });
  EXPECT_EQ(failing.button()->options().label, QStringLiteral("去网站修改密码"));
  failing.button()->click();
  second.answer.complete(ProbeOutcome::Missing);
  EXPECT_FALSE(failing.busy());
  EXPECT_EQ(errors, (std::vector<std::string>{"no browser"}));
}

}  // namespace change_password_test
