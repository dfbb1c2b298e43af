// The browser gate against Debian's own Chromium: an unpacked extension
// with the public key of an allowed one has the same id, so a script can
// load it into a fresh, headless profile. Our real orbalen-native-host,
// started by that Chromium through its native messaging manifest, must not
// be served without a card that names the profile and says it is headless.
// On many systems Chromium rewrites its process title (its arguments joined
// with spaces into one text); the browser here is made to do so too.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "safecore/l10n/desktop_texts.hpp"
#include "safecore/native_socket/browser_caller.hpp"
#include "safecore/tests/browser_support.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "vault_core/access_log/ai_access_log.hpp"

extern char** environ;

namespace browser_chromium_test {

namespace fs = std::filesystem;

const safecore::l10n::CoreLocalizations& texts() { return safecore::l10n::desktop_texts(); }

// A card's line as the desktop's language writes it.
std::string card_line(std::string_view label, std::string_view value) {
  return std::string(label) + "\t" + std::string(value);
}
namespace native = safecore::native_socket;
using safecore::test::login_item;

constexpr const char* chromium = "/usr/bin/chromium";
// Any extension's public key gives its id: the first 16 bytes of the
// key's SHA-256, one letter a-p per half byte.
constexpr std::string_view extension_key =
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEArhPiyFZhntxN+nk1kZdvSn+MTDwii3QMsJx4GwToSyEdCeNnNZ0JoGDIdX+"
    "TtXeNoc2ZJhkE5"
    "Y2WGBEr6y5tXj1ZO3q30FcTZcKa8jR0W6FIFnHEDi0nqKrx/Jh8J/qaaMORTlReA6AvAVGlRsxYGfgwV1pPjxkNeT0ktOgXbo1qMKYyV/"
    "S2N3T4whxBLJvkAwsCuAnyg7/STcLOQNGORb8KUZg2W8ZH/"
    "qR7lMhOMI9v+luD5gSU668TkYDDVqU7g3P68QMCN5j6CvbgMaLVVn+9cpYuSkJUKhPEM/"
    "F6ypFh+9MGRAlRB0EaVzRkXUWt7N+KHb99rNHp5UjCqV3cOQIDAQAB";
constexpr std::string_view extension_origin = "chrome-extension://iejmdechkpkkmhabgajhpjjlegogpkkp/";

// How the browser is started: headless or on an X display, with its own
// folder or the user's default one, its title rewritten or kept.
struct Start {
  bool headless = true;
  std::optional<fs::path> profile;
  bool rewritten_title = true;
};

class RealChromium : public safecore::test::BrowserVaults {
 protected:
  void SetUp() override {
    if (!fs::exists(chromium)) GTEST_SKIP() << "Debian's chromium is not installed";
    safecore::test::BrowserVaults::SetUp();
    answerer.reset();  // the cards are answered here
    vault_core::ItemPayload payload = login_item("Bank", "alice", "s3cret-pw");
    auto& login = std::get<vault_core::LoginBody>(payload.body.value);
    login.urls.push_back(
        vault_core::LoginUrl{vault_core::Text("https://bank.example"), vault_core::UrlMatchMode::BaseDomain});
    login.totp = vault_core::Text(std::string("JBSWY3DPEHPK3PXP"));
    bank_ = put(std::move(payload));
    // The user allowed the real extension once, in the browser they use
    // every day: Chromium's default profile.
    fs::create_directories(own_profile());
    ASSERT_TRUE(allowed_list_.allow({"Chromium", std::string(extension_origin), own_profile().string()}, 1));
  }

  void TearDown() override {
    if (browser_ > 0) {
      ::kill(-browser_, SIGKILL);  // the browser's own process group, helpers and our host included
      ::waitpid(browser_, nullptr, 0);
    }
    if (display_server_ > 0) {
      ::kill(display_server_, SIGKILL);
      ::waitpid(display_server_, nullptr, 0);
    }
    if (!IsSkipped()) safecore::test::BrowserVaults::TearDown();
  }

  // Chromium's default user data folder under this test's configuration folder.
  fs::path own_profile() { return fs::weakly_canonical(dir / "config") / "chromium"; }

  native::BrowserAdmission browser_admission() override {
    return [this](const auto& peer, const auto& claim, native::BrowserNeed need) {
      return gate_.admit(peer, claim, need);
    };
  }

  // The unpacked copy: the same key, and a background that asks for the
  // login's secrets one request after the other.
  fs::path write_extension() {
    const fs::path folder = dir / "unpacked";
    fs::create_directories(folder);
    const nlohmann::json manifest = {{"manifest_version", 3},
                                     {"name", "Orbalen"},
                                     {"version", "1.0"},
                                     {"key", extension_key},
                                     {"permissions", {"nativeMessaging"}},
                                     {"background", {{"service_worker", "background.js"}}}};
    std::ofstream(folder / "manifest.json") << manifest.dump();
    const nlohmann::json requests = {
        {{"id", "1"}, {"type", "fetch_credentials"}, {"item_id", bank_}, {"origin", "https://bank.example"}},
        {{"id", "2"}, {"type", "get_totp_code"}, {"item_id", bank_}, {"origin", "https://bank.example"}},
        {{"id", "3"}, {"type", "popup_reveal"}, {"item_id", bank_}, {"field", "password"}},
        {{"id", "4"}, {"type", "popup_copy"}, {"item_id", bank_}, {"field", "password"}}};
    std::ofstream(folder / "background.js")
        << "const requests = " << requests.dump() << ";\n"
        << "const port = chrome.runtime.connectNative('cn.tamsell.orbalen.host');\n"
           "port.onMessage.addListener((reply) => { if (reply.type !== 'event' && requests.length) "
           "port.postMessage(requests.shift()); });\n"
           "port.postMessage(requests.shift());\n";
    return folder;
  }

  // A profile that knows our host, as install-native-host writes it.
  fs::path write_profile(const fs::path& profile) {
    fs::create_directories(profile / "NativeMessagingHosts");
    const nlohmann::json host = {{"name", "cn.tamsell.orbalen.host"},
                                 {"description", "Orbalen"},
                                 {"path", fs::absolute(ORBALEN_NATIVE_HOST_PATH).string()},
                                 {"type", "stdio"},
                                 {"allowed_origins", {extension_origin}}};
    std::ofstream(profile / "NativeMessagingHosts" / "cn.tamsell.orbalen.host.json") << host.dump(2);
    return profile;
  }

  // An X server of the test's own (it picks a free display); its display name.
  std::string start_display() {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    const std::string fd = std::to_string(ready[1]);
    std::vector<std::string> arguments = {"Xvfb", "-displayfd", fd, "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    EXPECT_EQ(::posix_spawnp(&display_server_, "Xvfb", &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    std::string number;
    char c = 0;
    while (::read(ready[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    ::close(ready[0]);
    EXPECT_FALSE(number.empty()) << "Xvfb did not start";
    return ":" + number;
  }

  void start_chromium(const Start& start, const fs::path& extension) {
    std::vector<std::string> arguments = {chromium,
                                          "--no-first-run",
                                          "--disable-background-networking",
                                          "--disable-component-update",
                                          "--disable-sync",
                                          "--password-store=basic",
                                          "--load-extension=" + extension.string()};
    if (start.headless) arguments.emplace_back("--headless");
    if (start.profile) arguments.push_back("--user-data-dir=" + start.profile->string());
    if (::geteuid() == 0) arguments.emplace_back("--no-sandbox");
    arguments.emplace_back("about:blank");
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The user's environment, with the test's configuration folder (the
    // default profile's home) and, when headed, the test's display.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view kept(*entry);
      if (kept.starts_with("XDG_CONFIG_HOME=") || kept.starts_with("CHROME_CONFIG_HOME=") ||
          kept.starts_with("DISPLAY=") || kept.starts_with("WAYLAND_DISPLAY=") || kept.starts_with("LD_PRELOAD="))
        continue;
      environment.emplace_back(kept);
    }
    environment.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
    if (!start.headless) environment.push_back("DISPLAY=" + start_display());
    if (start.rewritten_title) environment.push_back(std::string("LD_PRELOAD=") + CHROMIUM_TITLE_REWRITE_PATH);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string log = (dir / "chromium.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    ASSERT_EQ(::posix_spawn(&browser_, chromium, &actions, &attributes, argv.data(), envp.data()), 0);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }

  std::string chromium_log() { return safecore::test::read_text(dir / "chromium.log").substr(0, 2000); }

  // Waits until the vault's access log has at least `count` entries.
  std::vector<vault_core::AiAccessEntry> access_log_of_at_least(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto log = access_log();
    while (log.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      log = access_log();
    }
    return log;
  }

  // The next card, waiting up to a minute (the browser starts first).
  std::optional<safecore::cli_confirm::PendingConfirm> next_card() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto card = confirmations.poll()) return card;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

  std::vector<vault_core::AiAccessEntry> access_log() {
    auto& h = handle("default");
    return vault_core::ai_access_log::read(h.manager.root(), h.keys).entries;
  }

  std::string bank_;
  pid_t browser_ = 0;
  pid_t display_server_ = 0;
  native::ExtensionAllowList allowed_list_{
      [this]() -> std::expected<fs::path, std::string> { return dir / "orbalen" / "browser_extensions.json"; }};
  native::BrowserCallerGate gate_{
      native::BrowserCallerGate::Checks{native::runs_program(ORBALEN_NATIVE_HOST_PATH), native::system_browser_of},
      allowed_list_, confirmations, clock};
};

// With its title kept or rewritten alike.
class RealChromiumTitles : public RealChromium, public ::testing::WithParamInterface<bool> {};

TEST_P(RealChromiumTitles, AnUnpackedCopyInAFreshHeadlessProfileIsAskedForEveryTime) {
  const fs::path profile = write_profile(dir / "fresh-profile");
  start_chromium(Start{true, profile, GetParam()}, write_extension());
  // Each of the four requests is asked for; only the one allowed is served.
  for (int request = 0; request < 4; ++request) {
    const auto card = next_card();
    ASSERT_TRUE(card) << "request " << request << " was not asked for; " << chromium_log();
    EXPECT_EQ(card->action, "extension_once");
    EXPECT_TRUE(card->detail.starts_with(texts().confirm_headless_browser_caller("Chromium"))) << card->detail;
    EXPECT_NE(card->detail.find(card_line(texts().confirm_label_profile(), fs::canonical(profile).string()) + "\n"),
              std::string::npos)
        << card->detail;
    EXPECT_NE(card->detail.find(card_line(texts().confirm_label_window(), texts().confirm_window_headless())),
              std::string::npos)
        << card->detail;
    EXPECT_NE(card->detail.find(extension_origin), std::string::npos) << card->detail;
    if (request == 0) EXPECT_TRUE(access_log().empty()) << "served before the answer";
    confirmations.resolve(card->id, request == 0, false);
  }
  // Only the allowed fetch reached the vault; nothing was kept for this profile.
  const auto log = access_log_of_at_least(1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].action, "fill");
  EXPECT_EQ(log[0].client, "Chromium " + std::string(extension_origin));
  EXPECT_EQ(allowed_list_.list()->size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Title, RealChromiumTitles, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "rewritten" : "kept"; });

TEST_F(RealChromium, AHeadedBrowserWithAnotherProfileIsAskedForOnceAndNamed) {
  const fs::path profile = write_profile(dir / "work-profile");
  start_chromium(Start{false, profile, true}, write_extension());
  const auto card = next_card();
  ASSERT_TRUE(card) << chromium_log();
  EXPECT_EQ(card->action, "extension");
  EXPECT_TRUE(card->detail.starts_with(texts().confirm_browser_caller("Chromium"))) << card->detail;
  EXPECT_NE(card->detail.find(card_line(texts().confirm_label_profile(), fs::canonical(profile).string()) + "\n"),
            std::string::npos)
      << card->detail;
  EXPECT_NE(card->detail.find(card_line(texts().confirm_label_window(), texts().confirm_window_shown())),
            std::string::npos)
      << card->detail;
  EXPECT_TRUE(access_log().empty()) << "served before the answer";
  confirmations.resolve(card->id, true, false);
  // Allowed once for this profile: the rest are served without a card.
  const auto log = access_log_of_at_least(1);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].action, "fill");
  const auto kept = allowed_list_.list();
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->size(), 2u);
  EXPECT_EQ(kept->back().caller.profile, fs::canonical(profile).string());
  EXPECT_FALSE(confirmations.poll());
}

TEST_F(RealChromium, TheUsersOwnBrowserIsServedWithoutACard) {
  write_profile(own_profile());
  start_chromium(Start{false, std::nullopt, true}, write_extension());
  const auto log = access_log_of_at_least(1);
  ASSERT_FALSE(log.empty()) << chromium_log();
  EXPECT_EQ(log[0].action, "fill");
  EXPECT_FALSE(confirmations.poll());
  EXPECT_EQ(allowed_list_.list()->size(), 1u);
}

}  // namespace browser_chromium_test
