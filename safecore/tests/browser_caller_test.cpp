// Who may make the browser extension's requests, over the real socket: a
// process of the user that holds the token (a Python script, this test
// process) is refused without a card; the real orbalen-native-host started
// by a browser is served for an extension the user allowed, and for an
// unknown one only after the card in the window allows it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/log.hpp"
#include "platform/tests/framed_process.hpp"
#include "safecore/attention/user_attention.hpp"
#include "safecore/cli_confirm/summary.hpp"
#include "safecore/l10n/desktop_texts.hpp"
#include "safecore/native_socket/browser_caller.hpp"
#include "safecore/tests/browser_support.hpp"
#include "vault_core/access_log/ai_access_log.hpp"

namespace browser_caller_test {

namespace fs = std::filesystem;

const safecore::l10n::CoreLocalizations& texts() { return safecore::l10n::desktop_texts(); }

// A card's line as the desktop's language writes it.
std::string card_line(std::string_view label, std::string_view value) {
  return std::string(label) + "\t" + std::string(value);
}
namespace native = safecore::native_socket;
using nlohmann::json;
using safecore::test::login_item;

constexpr std::string_view allowed_extension = "chrome-extension://abcdefghijklmnopabcdefghijklmnop/";
constexpr std::string_view unknown_extension = "chrome-extension://ponmlkjihgfedcbaponmlkjihgfedcba/";
constexpr std::string_view totp_secret = "JBSWY3DPEHPK3PXP";
// The uid and gid of a user who is not root, for a program a user wrote.
constexpr uid_t nobody = 65534;
constexpr const char* made_by_root = "a browser out of the user's reach is made only by root";

// The log lines a test collects (the sink is a plain function, called on
// the server's threads).
std::mutex logged_mutex;
std::vector<std::string>& logged_lines() {
  static std::vector<std::string> lines;
  return lines;
}
void collect_line(std::string_view line) {
  std::lock_guard hold(logged_mutex);
  logged_lines().emplace_back(line);
}

// The refusal in either language (the host sends no language of its own).
bool is_browser_refusal(const std::string& error) {
  return error.starts_with("forbidden: ") && error.find("orbalen-native-host") != std::string::npos;
}

class BrowserCaller : public safecore::test::BrowserVaults {
 protected:
  void SetUp() override {
    safecore::test::BrowserVaults::SetUp();
    answerer.reset();  // the cards are answered here, one by one
    vault_core::ItemPayload payload = login_item("Bank", "alice", "s3cret-pw");
    auto& login = std::get<vault_core::LoginBody>(payload.body.value);
    login.urls.push_back(
        vault_core::LoginUrl{vault_core::Text("https://bank.example"), vault_core::UrlMatchMode::BaseDomain});
    login.totp = vault_core::Text(std::string(totp_secret));
    bank_ = put(std::move(payload));
    std::filesystem::create_directories(dir / "profile");
    profile_ = fs::weakly_canonical(dir / "profile").string();
    ASSERT_TRUE(allowed_list_.allow({"Chromium", std::string(allowed_extension), profile_}, 1));
  }

  native::BrowserAdmission browser_admission() override {
    return [this](const auto& peer, const auto& claim, native::BrowserNeed need) {
      return gate_.admit(peer, claim, need);
    };
  }

  // The four requests that hand out secrets.
  std::vector<std::string> secret_requests() const {
    return {R"({"id":"1","type":"popup_list","query":"Bank"})",
            R"({"id":"2","type":"fetch_credentials","item_id":")" + bank_ + R"(","origin":"https://bank.example"})",
            R"({"id":"3","type":"popup_reveal","item_id":")" + bank_ + R"(","field":"password"})",
            R"({"id":"4","type":"get_totp_code","item_id":")" + bank_ + R"(","origin":"https://bank.example"})"};
  }

  std::string fetch() const {
    return R"({"id":"f","lang":"en","type":"fetch_credentials","item_id":")" + bank_ +
           R"(","origin":"https://bank.example"})";
  }

  // A browser: a shell named like one, which starts the host as its child
  // (not by exec), as a browser does, with the browser's switches after the
  // host's arguments, holding a file of its profile folder open as a
  // browser does. Made by root, it stands where only root writes, as an
  // installed browser does.
  fs::path browser_named(const std::string& name) {
    const fs::path browser = dir / "browsers" / name / name;
    fs::create_directories(browser.parent_path());
    fs::copy_file(fs::canonical("/bin/sh"), browser, fs::copy_options::overwrite_existing);
    fs::permissions(browser, fs::perms::owner_all);
    return browser;
  }
  std::unique_ptr<platform::testing::FramedProcess> host_started_by(const fs::path& browser, std::string_view extension,
                                                                    std::vector<std::string> switches = {}) {
    if (switches.empty()) switches.push_back("--user-data-dir=" + profile_);
    std::string script;
    for (const auto& given : switches) {
      constexpr std::string_view user_data = "--user-data-dir=";
      if (!given.starts_with(user_data)) continue;
      const fs::path folder = given.substr(user_data.size());
      fs::create_directories(folder);
      std::ofstream(folder / "Local State") << "{}";
      script += "exec 9<'" + (folder / "Local State").string() + "'; ";
    }
    script += "\"$0\" \"$1\"; exit $?";
    std::vector<std::string> arguments{"-c", script, ORBALEN_NATIVE_HOST_PATH, std::string(extension)};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    return std::make_unique<platform::testing::FramedProcess>(browser.string(), arguments);
  }

  // The next card, waiting up to ten seconds for one.
  std::optional<safecore::cli_confirm::PendingConfirm> next_card() {
    for (int i = 0; i < 1000; ++i) {
      if (auto card = confirmations.poll()) return card;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }

  std::vector<vault_core::AiAccessEntry> access_log() {
    auto& h = handle("default");
    return vault_core::ai_access_log::read(h.manager.root(), h.keys).entries;
  }

  std::string bank_;
  std::string profile_;  // the profile the extension is allowed in
  native::ExtensionAllowList allowed_list_{
      [this]() -> std::expected<fs::path, std::string> { return dir / "orbalen" / "browser_extensions.json"; }};
  native::BrowserCallerGate gate_{
      native::BrowserCallerGate::Checks{native::runs_program(ORBALEN_NATIVE_HOST_PATH), native::system_browser_of},
      allowed_list_, confirmations, clock};
};

TEST_F(BrowserCaller, AScriptHoldingTheTokenIsRefusedWithoutACard) {
  const fs::path script = dir / "client.py";
  std::ofstream(script) << "import json, socket, struct, sys\n"
                           "token = open(sys.argv[1]).read().strip()\n"
                           "s = socket.socket(socket.AF_UNIX)\n"
                           "s.connect(sys.argv[2])\n"
                           "def read(n):\n"
                           "    data = b''\n"
                           "    while len(data) < n:\n"
                           "        part = s.recv(n - len(data))\n"
                           "        if not part: sys.exit('closed')\n"
                           "        data += part\n"
                           "    return data\n"
                           "for line in sys.stdin:\n"
                           "    request = json.loads(line)\n"
                           "    request['token'] = token\n"
                           "    request['client'] = sys.argv[3]\n"
                           "    body = json.dumps(request).encode()\n"
                           "    s.sendall(struct.pack('<I', len(body)) + body)\n"
                           "    while True:\n"
                           "        reply = json.loads(read(struct.unpack('<I', read(4))[0]))\n"
                           "        if reply.get('type') != 'event': break\n"
                           "    print(json.dumps(reply))\n";
  const fs::path requests = dir / "requests.txt";
  {
    std::ofstream out(requests);
    for (const auto& request : secret_requests()) out << request << '\n';
  }
  const std::string replies = safecore::test::run_command(
      "python3 '" + script.string() + "' '" + token_path().string() + "' '" + socket_path().string() + "' '" +
      std::string(allowed_extension) + "' < '" + requests.string() + "'");
  std::istringstream lines(replies);
  std::string line;
  int answered = 0;
  while (std::getline(lines, line)) {
    const json reply = json::parse(line);
    EXPECT_FALSE(reply.value("ok", true)) << line;
    EXPECT_TRUE(is_browser_refusal(reply.value("error", std::string()))) << line;
    ++answered;
  }
  EXPECT_EQ(answered, 4) << replies;
  EXPECT_EQ(replies.find("s3cret-pw"), std::string::npos);
  // Nor does this process, which holds the token too, get anything.
  for (const auto& request : secret_requests()) EXPECT_TRUE(is_browser_refusal(error_of(request))) << request;
  EXPECT_FALSE(confirmations.poll()) << "no card for a caller that is not our host";
}

TEST_F(BrowserCaller, OurHostStartedByABrowserIsServedForAnAllowedExtension) {
  if (::geteuid() != 0) GTEST_SKIP() << made_by_root;
  auto host = host_started_by(browser_named("chromium"), allowed_extension);
  ASSERT_TRUE(host->send(fetch()));
  const auto reply = host->receive();
  ASSERT_TRUE(reply) << host->errors();
  const json parsed = json::parse(*reply);
  ASSERT_TRUE(parsed.value("ok", false)) << *reply;
  EXPECT_EQ(parsed["data"]["password"], "s3cret-pw");
  EXPECT_FALSE(confirmations.poll());
  // The reveal is in the access log, naming the browser and the extension.
  const auto log = access_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].client, "Chromium " + std::string(allowed_extension));
  EXPECT_EQ(log[0].action, "fill");
  EXPECT_FALSE(log[0].unverified);
}

// A script of the user can copy a shell into a folder of its own, name it
// like a browser and start our host for an extension the user allowed. The
// refusal says why, and so does the desktop's log, once for the program: a
// browser the user unpacked in their own folders otherwise just fails.
TEST_F(BrowserCaller, ABrowserTheUserCouldHaveWrittenIsNoBrowser) {
  if (::geteuid() != 0) GTEST_SKIP() << made_by_root;
  const fs::path browser = browser_named("chromium");
  const std::string program = fs::canonical(browser).string();
  logged_lines().clear();
  base::testing::set_log_sink(collect_line);
  (void)safecore::attention::user_attention().drain();
  struct Case {
    const char* what;
    std::function<void()> open_it;
  };
  const Case cases[] = {
      {"the program belongs to the user", [&] { ASSERT_EQ(::chown(browser.c_str(), nobody, nobody), 0); }},
      {"its folder belongs to the user", [&] { ASSERT_EQ(::chown(browser.parent_path().c_str(), nobody, nobody), 0); }},
      {"its folder is open to the group",
       [&] { fs::permissions(browser.parent_path(), fs::perms::group_write, fs::perm_options::add); }},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(native::installed_out_of_users_reach(browser)) << c.what;
    c.open_it();
    EXPECT_FALSE(native::installed_out_of_users_reach(browser)) << c.what;
    auto host = host_started_by(browser, allowed_extension);
    ASSERT_TRUE(host->send(fetch())) << c.what;
    const auto reply = host->receive();
    ASSERT_TRUE(reply) << c.what << host->errors();
    EXPECT_TRUE(json::parse(*reply)
                    .value("error", std::string())
                    .starts_with("forbidden: the browser at " + program +
                                 " is not trusted: it is installed where your user can write"))
        << c.what << *reply;
    EXPECT_EQ(reply->find("s3cret-pw"), std::string::npos) << c.what;
    // Closed again for the next case.
    ASSERT_EQ(::chown(browser.c_str(), 0, 0), 0);
    ASSERT_EQ(::chown(browser.parent_path().c_str(), 0, 0), 0);
    fs::permissions(browser.parent_path(), fs::perms::group_write, fs::perm_options::remove);
  }
  base::testing::set_log_sink(nullptr);
  std::lock_guard hold(logged_mutex);
  // Said once in the window too, as a notice nobody answers.
  const auto notice = confirmations.poll();
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->action, "untrusted_browser");
  EXPECT_TRUE(notice->notice);
  // The window's own words, without the reply's "forbidden:" code.
  EXPECT_EQ(notice->detail, safecore::cli_confirm::format_summary(texts().browser_not_trusted_notice(program), {}));
  EXPECT_FALSE(notice->detail.starts_with("forbidden"));
  EXPECT_TRUE(safecore::attention::user_attention().drain()) << "the window is woken to show it when posted";
  EXPECT_FALSE(confirmations.waiting(notice->id));
  EXPECT_FALSE(confirmations.poll()) << "no card for a program that may not be a browser";
  const auto said = std::count_if(logged_lines().begin(), logged_lines().end(), [&](const std::string& line) {
    return line == "[native] " + texts().browser_not_trusted_notice(program);
  });
  EXPECT_EQ(said, 1) << "logged once for the program";
}

TEST(BrowserCallerParts, InstalledProgramsAreOutOfTheUsersReach) {
  EXPECT_TRUE(native::installed_out_of_users_reach("/bin/sh"));
  EXPECT_TRUE(native::installed_out_of_users_reach("/usr/bin/env"));
  EXPECT_FALSE(native::installed_out_of_users_reach("/usr/bin")) << "a folder is no program";
  EXPECT_FALSE(native::installed_out_of_users_reach("/nonexistent/chromium"));
}

TEST_F(BrowserCaller, OurHostNotStartedByABrowserOrForNoExtensionIsRefused) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<platform::testing::FramedProcess>()> start;
  };
  const Case cases[] = {
      {"started by this test",
       [&] {
         return std::make_unique<platform::testing::FramedProcess>(
             ORBALEN_NATIVE_HOST_PATH, std::vector<std::string>{std::string(allowed_extension)});
       }},
      {"started by a program that is no browser",
       [&] { return host_started_by(browser_named("helper"), allowed_extension); }},
      {"named no extension", [&] { return host_started_by(browser_named("chromium"), "not-an-extension"); }},
  };
  for (const auto& c : cases) {
    auto host = c.start();
    ASSERT_TRUE(host->send(fetch())) << c.what;
    const auto reply = host->receive();
    ASSERT_TRUE(reply) << c.what << host->errors();
    EXPECT_TRUE(is_browser_refusal(json::parse(*reply).value("error", std::string()))) << c.what;
  }
  EXPECT_FALSE(confirmations.poll());
}

TEST_F(BrowserCaller, AnUnknownExtensionIsServedOnlyOnceTheCardAllowsIt) {
  if (::geteuid() != 0) GTEST_SKIP() << made_by_root;
  auto host = host_started_by(browser_named("chromium"), unknown_extension);
  ASSERT_TRUE(host->send(fetch()));
  const auto card = next_card();
  ASSERT_TRUE(card);
  EXPECT_EQ(card->action, "extension");
  EXPECT_NE(card->detail.find("Chromium"), std::string::npos) << card->detail;
  EXPECT_NE(card->detail.find(unknown_extension), std::string::npos) << card->detail;
  EXPECT_TRUE(confirmations.waiting(card->id)) << "the request waits for the answer";
  EXPECT_EQ(allowed_list_.contains({"Chromium", std::string(unknown_extension), profile_}), false);
  confirmations.resolve(card->id, true, false);
  const auto reply = host->receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ(json::parse(*reply)["data"]["password"], "s3cret-pw");

  // Remembered: the next request and a new host for it are served without a card.
  EXPECT_EQ(allowed_list_.contains({"Chromium", std::string(unknown_extension), profile_}), true);
  ASSERT_TRUE(host->send(fetch()));
  ASSERT_TRUE(host->receive());
  EXPECT_FALSE(confirmations.poll());

  // Revoked: asked again, and a denial gives nothing.
  EXPECT_EQ(allowed_list_.revoke({"Chromium", std::string(unknown_extension), profile_}), true);
  ASSERT_TRUE(host->send(fetch()));
  const auto again = next_card();
  ASSERT_TRUE(again);
  confirmations.resolve(again->id, false, false);
  const auto refused = host->receive();
  ASSERT_TRUE(refused);
  EXPECT_EQ(json::parse(*refused).value("error", std::string()), "The user declined this in Orbalen");
  EXPECT_EQ(refused->find("s3cret-pw"), std::string::npos);
}

// An extension id is public (an unpacked copy with the same key has it), so
// an approval holds for the profile it was given in: another profile, a
// headless browser or an approval kept from before profiles were recorded
// is asked for, and the card says which browser, profile and window.
TEST_F(BrowserCaller, AnApprovalHoldsForItsProfileAndNeverForAHeadlessBrowser) {
  if (::geteuid() != 0) GTEST_SKIP() << made_by_root;
  const std::string other = fs::weakly_canonical(dir / "fresh-profile").string();
  struct Case {
    const char* what;
    std::vector<std::string> switches;
    std::string profile;  // as the card names it
    bool headless;
  };
  const Case cases[] = {
      {"another profile", {"--user-data-dir=" + other}, other, false},
      {"the approved profile, headless", {"--headless", "--user-data-dir=" + profile_}, profile_, true},
      {"the approved profile, new headless", {"--user-data-dir=" + profile_, "--headless=new"}, profile_, true},
  };
  for (const auto& c : cases) {
    auto host = host_started_by(browser_named("chromium"), allowed_extension, c.switches);
    for (const bool allow : {false, true}) {
      ASSERT_TRUE(host->send(fetch())) << c.what;
      const auto card = next_card();
      ASSERT_TRUE(card) << c.what;
      EXPECT_EQ(card->action, c.headless ? "extension_once" : "extension") << c.what;
      EXPECT_NE(card->detail.find(card_line(texts().confirm_label_browser(), "Chromium")), std::string::npos)
          << card->detail;
      EXPECT_NE(card->detail.find(card_line(texts().confirm_label_profile(), c.profile) + "\n"), std::string::npos)
          << card->detail;
      EXPECT_NE(
          card->detail.find(card_line(texts().confirm_label_window(),
                                      c.headless ? texts().confirm_window_headless() : texts().confirm_window_shown())),
          std::string::npos)
          << card->detail;
      EXPECT_NE(card->detail.find(allowed_extension), std::string::npos) << card->detail;
      confirmations.resolve(card->id, allow, false);
      const auto reply = host->receive();
      ASSERT_TRUE(reply) << c.what << host->errors();
      const json parsed = json::parse(*reply);
      if (allow)
        EXPECT_EQ(parsed["data"]["password"], "s3cret-pw") << c.what << *reply;
      else
        EXPECT_EQ(reply->find("s3cret-pw"), std::string::npos) << c.what << *reply;
    }
    // A profile's approval is kept; a headless browser's never is: asked again.
    ASSERT_TRUE(host->send(fetch())) << c.what;
    if (c.headless) {
      const auto again = next_card();
      ASSERT_TRUE(again) << c.what;
      confirmations.resolve(again->id, false, false);
    }
    ASSERT_TRUE(host->receive()) << c.what;
    EXPECT_FALSE(confirmations.poll()) << c.what;
  }
  const auto kept = allowed_list_.list();
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->size(), 2u) << "the other profile's, beside the first; no headless one";
  EXPECT_EQ((*kept)[1].caller.profile, other);
}

// A card a headless browser gets allows the one request it was shown for:
// requests at the same time do not ride on it.
TEST_F(BrowserCaller, EachRequestOfAHeadlessBrowserHasACardOfItsOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << made_by_root;
  const std::vector<std::string> headless = {"--headless", "--user-data-dir=" + profile_};
  const fs::path browser = browser_named("chromium");
  auto first = host_started_by(browser, allowed_extension, headless);
  auto second = host_started_by(browser, allowed_extension, headless);
  ASSERT_TRUE(first->send(fetch()));
  ASSERT_TRUE(second->send(fetch()));
  const auto one = next_card();
  const auto other = next_card();
  ASSERT_TRUE(one && other) << "two requests, two cards";
  EXPECT_NE(one->id, other->id);
  confirmations.resolve(one->id, true, false);
  confirmations.resolve(other->id, false, false);
  const auto a = first->receive();
  const auto b = second->receive();
  ASSERT_TRUE(a && b);
  const int served = (a->find("s3cret-pw") != std::string::npos) + (b->find("s3cret-pw") != std::string::npos);
  EXPECT_EQ(served, 1) << *a << "\n" << *b;
}

TEST_F(BrowserCaller, AnApprovalFromBeforeProfilesWereRecordedAsksAgain) {
  if (::geteuid() != 0) GTEST_SKIP() << made_by_root;
  std::ofstream(dir / "orbalen" / "browser_extensions.json", std::ios::trunc)
      << R"({"allowed":[{"browser":"Chromium","extension":")" << allowed_extension << R"(","allowed_at_ms":1}]})";
  ASSERT_EQ(allowed_list_.list()->size(), 1u) << "still listed, to be revoked";
  auto host = host_started_by(browser_named("chromium"), allowed_extension);
  ASSERT_TRUE(host->send(fetch()));
  const auto card = next_card();
  ASSERT_TRUE(card) << "an approval without a profile admits none";
  EXPECT_NE(card->detail.find(card_line(texts().confirm_label_profile(), profile_)), std::string::npos) << card->detail;
  confirmations.resolve(card->id, true, false);
  ASSERT_TRUE(host->receive());
  EXPECT_EQ(allowed_list_.contains({"Chromium", std::string(allowed_extension), profile_}), true);
  // Revoked in the settings: gone from every profile.
  EXPECT_EQ(allowed_list_.revoke_everywhere("Chromium", allowed_extension), true);
  EXPECT_TRUE(allowed_list_.list()->empty());
}

TEST_F(BrowserCaller, WhileLockedAnUnknownExtensionIsNotAskedFor) {
  if (::geteuid() != 0) GTEST_SKIP() << made_by_root;
  lock_vault("default");
  lock_vault("v_team");
  auto host = host_started_by(browser_named("chromium"), unknown_extension);
  ASSERT_TRUE(host->send(fetch()));
  const auto reply = host->receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ(json::parse(*reply).value("error", std::string()), "vault_locked");
  // The unlock window still opens for it.
  ASSERT_TRUE(host->send(R"({"id":"u","type":"popup_unlock"})"));
  const auto unlock = host->receive();
  ASSERT_TRUE(unlock);
  EXPECT_FALSE(is_browser_refusal(json::parse(*unlock).value("error", std::string())));
  EXPECT_FALSE(confirmations.poll());
}

// ---- The pieces the gate is made of.

TEST(BrowserCallerParts, BrowsersAreKnownByTheirProgramsName) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/usr/lib/chromium/chromium", "Chromium"},      {"/opt/google/chrome/chrome", "Google Chrome"},
      {"/usr/lib/firefox-esr/firefox-esr", "Firefox"}, {"/opt/microsoft/msedge/msedge", "Microsoft Edge"},
      {"/usr/bin/python3.11", std::nullopt},           {"/tmp/chromium (deleted)", std::nullopt},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(native::browser_name_of(path), name) << path;
}

TEST(BrowserCallerParts, ExtensionOriginsHaveTheirBrowsersForm) {
  const std::pair<std::string_view, bool> cases[] = {
      {allowed_extension, true},
      {"chrome-extension://abcdefghijklmnopabcdefghijklmnoq/", false},  // q is no id letter
      {"chrome-extension://abcdefghijklmnopabcdefghijklmno/", false},
      {"chrome-extension://abcdefghijklmnopabcdefghijklmnop", false},
      {"orbalen@tamsell.cn", true},
      {"{8d2f1c3a-1111-2222-3333-444455556666}", true},
      {"https://evil.example", false},
      {"", false},
      {"a@b\n", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(native::is_extension_origin(text), valid) << text;
}

TEST(BrowserCallerParts, TheAllowListIsOneFileReplacedWhole) {
  safecore::test::TempDir dir;
  const fs::path file = dir / "data" / "browser_extensions.json";
  native::ExtensionAllowList list([&]() -> std::expected<fs::path, std::string> { return file; });
  EXPECT_EQ(list.contains({"Chromium", std::string(allowed_extension), "/p"}), false);
  ASSERT_TRUE(list.allow({"Chromium", std::string(allowed_extension), "/p"}, 5));
  ASSERT_TRUE(list.allow({"Chromium", std::string(allowed_extension), "/p"}, 6));  // once only
  ASSERT_TRUE(list.allow({"Firefox", "orbalen@tamsell.cn", "/p"}, 7));
  // Another list over the same file (a restarted program) reads the same.
  native::ExtensionAllowList again([&]() -> std::expected<fs::path, std::string> { return file; });
  auto listed = again.list();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].caller.browser, "Chromium");
  EXPECT_EQ((*listed)[0].allowed_at_ms, 5);
  // Allowed in one browser is not allowed in another.
  EXPECT_EQ(again.contains({"Google Chrome", std::string(allowed_extension), "/p"}), false);
  EXPECT_EQ(again.revoke({"Chromium", std::string(allowed_extension), "/p"}), true);
  EXPECT_EQ(again.revoke({"Chromium", std::string(allowed_extension), "/p"}), false);
  EXPECT_EQ(list.contains({"Chromium", std::string(allowed_extension), "/p"}), false);
  EXPECT_EQ(list.contains({"Firefox", "orbalen@tamsell.cn", "/p"}), true);
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600);
  // A damaged file refuses rather than reading as empty or allowing.
  std::ofstream(file) << "{not json";
  EXPECT_FALSE(list.contains({"Firefox", "orbalen@tamsell.cn", "/p"}));
}

}  // namespace browser_caller_test
