/*
 * Calls the message, argument and profile functions directly, with no process or socket, and
 * checks what each returns. Messages go through prepare_for_app, which gives either a frame to
 * forward or a refusal with its reply; the profile cases feed profile_of a made-up launch instead
 * of the real parent process. Most tests walk a table and print the row's message or label when a
 * row fails. Forwarded objects are compared as parsed JSON, so key order is free, while the host's
 * own replies are compared as exact text. No test leaves state behind for another, so their order
 * does not matter.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "native_host/app_connection.hpp"
#include "native_host/browser_message.hpp"
#include "native_host/browser_profile.hpp"

namespace browser_message_test {

namespace nh = native_host;

// A row with `forwarded` false also has its reply compared with one fixed text, so a new refused
// row must carry the id "1".
struct TypeCase {
  const char* message;
  bool forwarded;
};

// Wire names of the extension's requests pass; every other request, and
// every other form of "type" (numbers too), is the host's to refuse.
const TypeCase type_cases[] = {
    {R"({"id":"1","type":"get_status"})", true},
    {R"({"id":"1","type":"open_quick_access"})", true},
    {R"({"id":"1","type":"webauthn_get"})", true},
    {R"({"id":"1","type":0})", false},
    {R"({"id":"1","type":23})", false},
    {R"({"id":"1","type":40})", false},
    {R"({"id":"1","type":"cli_get"})", false},
    {R"({"id":"1","type":"cli_resolve_ref"})", false},
    {R"({"id":"1","type":"project_set_var"})", false},
    {R"({"id":"1","type":11})", false},
    {R"({"id":"1","type":24})", false},
    {R"({"id":"1","type":41})", false},
    {R"({"id":"1","type":-1})", false},
    {R"({"id":"1","type":1.0})", false},
    {R"({"id":"1","type":"GET_STATUS"})", false},
    {R"({"id":"1","type":null})", false},
    {R"({"id":"1"})", false},
    {R"({"id":"1","type":"get_status","type":"cli_get"})", false},
};

// The last row has two "type" keys, an allowed one and then "cli_get", and must be refused: a
// check that settled for the first value would let the second one through. "GET_STATUS" shows that
// the name is matched with its case.
TEST(BrowserMessage, ForwardsOnlyTheExtensionsRequestTypes) {
  const std::optional<base::SecretString> token = base::SecretString("tok");
  for (const auto& c : type_cases) {
    auto prepared = nh::prepare_for_app(c.message, token);
    EXPECT_EQ(std::holds_alternative<nh::Forward>(prepared), c.forwarded) << c.message;
    // get_if gives null for a forwarded message, so the reply is compared for refusals alone; a
    // row that lands on the wrong side has already failed one line above.
    if (auto* refused = std::get_if<nh::Refuse>(&prepared)) {
      EXPECT_EQ(refused->reply, R"({"id":"1","ok":false,"error":"permission_denied"})") << c.message;
    }
  }
}

// Of the keys the browser sent, "_peer", "client", "term" and "project" must be gone and "token"
// must hold our value, not "forged". "query" and "lang" stay. No launcher is passed, so no client
// is put in place of the dropped one.
TEST(BrowserMessage, SetsTheTokenAndDropsTheCallerKeys) {
  const char* message = R"({"id":"9","type":"popup_list","query":"bank","_peer":"x","client":"claude","term":"tty:1",)"
                        R"("project":"p","token":"forged","lang":"zh"})";
  auto prepared = nh::prepare_for_app(message, base::SecretString("real-token"));
  ASSERT_TRUE(std::holds_alternative<nh::Forward>(prepared));
  // Comparing the whole object, rather than single keys, also catches a key that should have been
  // dropped but was left in.
  const auto sent = nlohmann::json::parse(std::get<nh::Forward>(prepared).frame.view());
  EXPECT_EQ(sent,
            nlohmann::json::parse(R"({"id":"9","type":"popup_list","query":"bank","token":"real-token","lang":"zh"})"));
}

// Having no token of our own is no reason to let the caller's through: "forged" is still removed,
// and the key is absent rather than null or empty.
TEST(BrowserMessage, WithoutATokenFileNoTokenGoes) {
  auto prepared = nh::prepare_for_app(R"({"id":"9","type":"get_status","token":"forged"})", std::nullopt);
  ASSERT_TRUE(std::holds_alternative<nh::Forward>(prepared));
  EXPECT_EQ(nlohmann::json::parse(std::get<nh::Forward>(prepared).frame.view()),
            nlohmann::json::parse(R"({"id":"9","type":"get_status"})"));
}

// Text that is not a JSON object has no place for a token, so it goes on as it came and the server
// answers it. The last sample is an object cut off in the middle, which counts as no object.
TEST(BrowserMessage, NonObjectsPassUnchanged) {
  for (const char* message : {"", "not json", "[1,2]", "\"text\"", " 7 ", "{\"id\":"}) {
    auto prepared = nh::prepare_for_app(message, base::SecretString("t"));
    // ASSERT and not EXPECT, since std::get on the other alternative would throw and hide which
    // message failed.
    ASSERT_TRUE(std::holds_alternative<nh::Forward>(prepared)) << message;
    // Compared byte for byte: " 7 " must keep both its spaces, which a parse and a new dump would
    // lose.
    EXPECT_EQ(std::get<nh::Forward>(prepared).frame.view(), message);
  }
}

// A number, a null, a missing id and text that is no object all give no id, and own_error_reply
// then writes "id":null. A string id must survive both directions of escaping.
TEST(BrowserMessage, ReplyIdOnlyFromAStringId) {
  EXPECT_EQ(nh::reply_id(R"({"id":"7","type":"get_status"})"), "7");
  // The id arrives as a\"b in the JSON text and is returned as the three characters a"b; the reply
  // built from those three characters further down must escape the quote again.
  EXPECT_EQ(nh::reply_id(R"( {"id":"a\"b"} )"), "a\"b");
  for (const char* message : {R"({"id":7})", R"({"id":null})", R"({"type":"x"})", "[\"7\"]", "", "oops"})
    EXPECT_EQ(nh::reply_id(message), std::nullopt) << message;
  EXPECT_EQ(nh::own_error_reply(std::string("a\"b"), "timeout"), R"({"id":"a\"b","ok":false,"error":"timeout"})");
  EXPECT_EQ(nh::own_error_reply(std::nullopt, "vault_unavailable"),
            R"({"id":null,"ok":false,"error":"vault_unavailable"})");
}

// Goes through both steps, from the system's error number to a ConnectError and from there to the
// code the extension sees. A missing socket and a refused connection give the same code.
TEST(BrowserMessage, ConnectionErrorsMapToTheirCodes) {
  struct Case {
    int os_error;
    const char* code;
  };
  // Each row is given the text "too many", but it may show up only in the last one: EMFILE has no
  // code of its own, so the text follows "io_error:".
  const Case cases[] = {{ENOENT, "vault_unavailable"}, {ECONNREFUSED, "vault_unavailable"},
                        {EACCES, "permission_denied"}, {EPERM, "permission_denied"},
                        {EAGAIN, "timeout"},           {ETIMEDOUT, "timeout"},
                        {EMFILE, "io_error:too many"}};
  for (const auto& c : cases)
    EXPECT_EQ(nh::error_code(nh::connect_error_from(c.os_error, "too many")), c.code) << c.os_error;
}

}  // namespace browser_message_test

namespace browser_message_test {

// The message claims "claude" as its client, and the launcher's extension must take that place.
// The empty braces give a profile with no folder and not headless.
TEST(BrowserMessage, TheExtensionWeWereStartedForGoesAsTheClient) {
  const char* message = R"({"id":"9","type":"fetch_credentials","client":"claude","item_id":"x","origin":"https://a"})";
  auto prepared =
      nh::prepare_for_app(message, base::SecretString("t"),
                          nh::Launcher{std::string("chrome-extension://abcdefghijklmnopabcdefghijklmnop/"), {}});
  ASSERT_TRUE(std::holds_alternative<nh::Forward>(prepared));
  // Only this key is compared. Were it missing, the lookup would give null and the comparison
  // would fail without a crash.
  EXPECT_EQ(nlohmann::json::parse(std::get<nh::Forward>(prepared).frame.view())["client"],
            "chrome-extension://abcdefghijklmnopabcdefghijklmnop/");
}

// The extension is either the first argument, as a chrome-extension address, or the second, after
// the path of a manifest. A manifest path alone or a lone switch must not be taken for an
// extension.
TEST(BrowserMessage, TheExtensionComesFromTheBrowsersArguments) {
  struct Case {
    // A vector has no null pointer after its last element, as main's argv has, so the count passed
    // along is the only bound on reading it.
    std::vector<const char*> argv;
    std::optional<std::string> extension;
  };
  const std::vector<Case> cases = {
      {{"host", "chrome-extension://abcdefghijklmnopabcdefghijklmnop/"},
       "chrome-extension://abcdefghijklmnopabcdefghijklmnop/"},
      {{"host", "chrome-extension://abcdefghijklmnopabcdefghijklmnop/", "--parent-window=0"},
       "chrome-extension://abcdefghijklmnopabcdefghijklmnop/"},
      {{"host", "/home/u/.mozilla/native-messaging-hosts/cn.tamsell.orbalen.host.json", "orbalen@tamsell.cn"},
       "orbalen@tamsell.cn"},
      {{"host"}, std::nullopt},
      {{"host", "--anything"}, std::nullopt},
      {{"host", "/x/manifest.json"}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nh::extension_from_arguments(static_cast<int>(c.argv.size()), c.argv.data()), c.extension)
        << c.argv.size();
}

}  // namespace browser_message_test

namespace browser_message_test {

// The profile the browser runs, as each browser works it out from its
// switches and its environment.
TEST(BrowserProfile, TheProfileFolderAndHeadlessComeFromTheBrowsersLaunch) {
  // The rows keep pointers to these three maps, so the maps must outlive the table.
  const std::map<std::string, std::string> environment = {{"HOME", "/home/u"}};
  // XDG_CONFIG_HOME wins over the .config folder in HOME: the expected default becomes
  // /home/u/conf/chromium.
  const std::map<std::string, std::string> xdg = {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/home/u/conf"}};
  // The row that uses this map has no headless switch, so the variable alone must turn the flag
  // on.
  const std::map<std::string, std::string> moz = {{"HOME", "/home/u"}, {"MOZ_HEADLESS", "1"}};
  // What each browser holds open: a file or two of its profile.
  const std::vector<std::string> default_chromium = {"/home/u/.config/chromium/Default/Cookies", "/dev/null"};
  // Also serves the rows where the browser names another folder than the one it holds files in,
  // which must give no folder.
  const std::vector<std::string> fresh = {"/srv/p/Default/Login Data", "/srv/p/Local State"};
  // Fits /srv/my profile but not /srv/my: the last row shows that a shared start of the text is
  // not enough, the match has to end where a path part ends.
  const std::vector<std::string> spaced = {"/srv/my profile/Default/Cookies"};
  struct Case {
    const char* what;
    std::string executable;
    // Several elements stand for an untouched command line, a single element holding spaces for a
    // rewritten title.
    std::vector<std::string> arguments;
    const std::map<std::string, std::string>* env;
    // None means the open files could not be read, and then no folder is named even if a switch
    // gives one.
    std::optional<std::vector<std::string>> open;
    // Independent of `headless`: a row can expect no folder and still expect the flag to be true.
    std::optional<std::string> folder;
    bool headless;
  };
  // In the row with two folder switches /a is passed over, /srv/p/ loses its last slash, and the
  // held /srv/p/Default/Login Data confirms it. In the title with "--user-data-dir=/srv/my profile
  // --no-first-run" the folder could end at /srv/my, at /srv/my profile or after the next switch;
  // the held Cookies file lies only in the second.
  const std::vector<Case> cases = {
      {"Chromium's default",
       "/usr/lib/chromium/chromium",
       {"chromium"},
       &environment,
       default_chromium,
       "/home/u/.config/chromium",
       false},
      {"under XDG_CONFIG_HOME",
       "/usr/lib/chromium/chromium",
       {"chromium"},
       &xdg,
       std::vector<std::string>{"/home/u/conf/chromium/Default/History"},
       "/home/u/conf/chromium",
       false},
      {"the last --user-data-dir, headless",
       "/usr/lib/chromium/chromium",
       {"chromium", "--user-data-dir=/a", "--headless=new", "--user-data-dir=/srv/p/"},
       &environment,
       fresh,
       "/srv/p",
       true},
      {"one dash, relative to the working folder",
       "/usr/lib/chromium/chromium",
       {"chromium", "-user-data-dir=prof", "-headless"},
       &environment,
       std::vector<std::string>{"/work/prof/Default/Cookies"},
       "/work/prof",
       true},
      {"after -- is a page",
       "/usr/lib/chromium/chromium",
       {"chromium", "--", "--user-data-dir=/x", "--headless"},
       &environment,
       default_chromium,
       "/home/u/.config/chromium",
       false},
      {"Chrome beta",
       "/opt/google/chrome-beta/chrome",
       {"chrome"},
       &environment,
       std::vector<std::string>{"/home/u/.config/google-chrome-beta/Default/Cookies"},
       "/home/u/.config/google-chrome-beta",
       false},
      {"Brave",
       "/opt/brave.com/brave/brave",
       {"brave"},
       &environment,
       std::vector<std::string>{"/home/u/.config/BraveSoftware/Brave-Browser/Default/Cookies"},
       "/home/u/.config/BraveSoftware/Brave-Browser",
       false},
      {"Firefox's profiles",
       "/usr/lib/firefox-esr/firefox-esr",
       {"firefox-esr"},
       &environment,
       std::vector<std::string>{"/home/u/.mozilla/firefox/abc.default-esr/places.sqlite"},
       "/home/u/.mozilla/firefox",
       false},
      {"Firefox -profile, MOZ_HEADLESS",
       "/usr/lib/firefox-esr/firefox-esr",
       {"firefox-esr", "-profile", "/srv/ff"},
       &moz,
       std::vector<std::string>{"/srv/ff/places.sqlite"},
       "/srv/ff",
       true},
      {"Firefox -P names no folder",
       "/usr/lib/firefox/firefox",
       {"firefox", "-P", "work", "--headless"},
       &environment,
       std::vector<std::string>{"/home/u/.mozilla/firefox/abc.work/places.sqlite"},
       std::nullopt,
       true},
      {"no browser",
       "/usr/bin/python3",
       {"python3", "--user-data-dir=/x", "--headless"},
       &environment,
       std::vector<std::string>{"/x/Default/Cookies"},
       std::nullopt,
       false},
      // Chromium's rewritten title: one text, its arguments joined with spaces.
      {"a rewritten title, headless with a fresh folder",
       "/usr/lib/chromium/chromium",
       {"/usr/lib/chromium/chromium --enable-remote-extensions about:blank --headless --user-data-dir=/srv/p "
        "--load-extension=/srv/ext"},
       &environment,
       fresh,
       "/srv/p",
       true},
      {"a rewritten title, a folder with a space",
       "/usr/lib/chromium/chromium",
       {"/usr/lib/chromium/chromium --user-data-dir=/srv/my profile --no-first-run"},
       &environment,
       spaced,
       "/srv/my profile",
       false},
      {"a rewritten title, headed with its default folder",
       "/usr/lib/chromium/chromium",
       {"/usr/lib/chromium/chromium --enable-gpu-rasterization about:blank"},
       &environment,
       default_chromium,
       "/home/u/.config/chromium",
       false},
      {"a rewritten Firefox title with -profile",
       "/usr/lib/firefox-esr/firefox-esr",
       {"firefox-esr -profile /srv/my profile -headless"},
       &environment,
       spaced,
       "/srv/my profile",
       true},
      // A title can say anything: a folder the browser holds nothing in is
      // not its profile, and without its open files nothing is named.
      {"the default folder the browser holds nothing in",
       "/usr/lib/chromium/chromium",
       {"/usr/lib/chromium/chromium --headless"},
       &environment,
       fresh,
       std::nullopt,
       true},
      {"a --user-data-dir the browser holds nothing in",
       "/usr/lib/chromium/chromium",
       {"chromium", "--user-data-dir=/home/u/.config/chromium"},
       &environment,
       fresh,
       std::nullopt,
       false},
      {"open files that could not be read",
       "/usr/lib/chromium/chromium",
       {"chromium", "--user-data-dir=/srv/p"},
       &environment,
       std::nullopt,
       std::nullopt,
       false},
      {"a folder next to the one held, sharing its start",
       "/usr/lib/chromium/chromium",
       {"chromium", "--user-data-dir=/srv/my"},
       &environment,
       spaced,
       std::nullopt,
       false},
  };
  for (const auto& c : cases) {
    const auto* env = c.env;
    // The working folder is /work in every row, which turns the relative "prof" into /work/prof.
    const nh::BrowserProfile profile =
        nh::profile_of(nh::BrowserLaunch{c.arguments, c.executable, "/work",
                                         [env](const char* name) -> std::optional<std::string> {
                                           const auto found = env->find(name);
                                           // An unset variable is reported as none, apart from one
                                           // that is set but empty.
                                           if (found == env->end()) return std::nullopt;
                                           return found->second;
                                         },
                                         c.open});
    EXPECT_EQ(profile.folder, c.folder) << c.what;
    EXPECT_EQ(profile.headless, c.headless) << c.what;
  }
}

// The message brings its own folder and a false headless flag. With a real folder both must be
// replaced, and with none the forged path must still not get through.
TEST(BrowserMessage, TheProfileGoesWithEveryRequestAndCannotBeForged) {
  const char* message =
      R"({"id":"9","type":"get_candidates","origin":"https://a","browser_profile":"/forged","browser_headless":false})";
  const struct {
    nh::BrowserProfile profile;
    // A JSON null stands for no folder.
    nlohmann::json folder;
    bool headless;
  } cases[] = {{{"/home/u/.config/chromium", true}, "/home/u/.config/chromium", true},
               {{std::nullopt, false}, nullptr, false}};
  for (const auto& c : cases) {
    auto prepared = nh::prepare_for_app(message, std::nullopt, nh::Launcher{std::nullopt, c.profile});
    ASSERT_TRUE(std::holds_alternative<nh::Forward>(prepared));
    const auto sent = nlohmann::json::parse(std::get<nh::Forward>(prepared).frame.view());
    // A missing key and a null one are both accepted as no folder. The check with contains comes
    // first because `sent` is const, and looking up an absent key in a const object is not
    // allowed.
    EXPECT_EQ(sent.contains("browser_profile") ? sent["browser_profile"] : nlohmann::json(nullptr), c.folder);
    EXPECT_EQ(sent.value("browser_headless", false), c.headless);
  }
}

}  // namespace browser_message_test
