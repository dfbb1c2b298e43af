// Fills into Android devices against a fake adb (a shell script that plays
// the devices and replays the typing script with dash, recording what
// "input text" would type): the device chosen, the focused field judged,
// an app change refused, the iOS and platform answers, and every printable
// ASCII character typed back exactly.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/tests/scoped_env.hpp"
#include "safecore/native_socket/device_fill/adb.hpp"
#include "safecore/tests/pipe_visibility_support.hpp"

namespace pipe_device_fill_test {

using nlohmann::json;
namespace fill = safecore::native_socket::device_fill;

// Every call is logged; "devices" and each shell command answer from files
// of the fake's folder; "dumpsys window" reads window.N on its N-th call
// when that file exists; the typing shell defines `input` and runs its
// standard input under dash.
constexpr std::string_view fake_adb = R"SH(#!/bin/sh
d="$FAKE_ADB_DIR"
echo "$*" >> "$d/calls"
if [ "$1" = devices ]; then cat "$d/devices"; exit 0; fi
shift 3
if [ $# -eq 0 ]; then
  { printf '%s\n' 'input() { [ "$1" = text ] || exit 9; printf "%s" "$2" | sed "s/%s/ /g" >> "$FAKE_ADB_DIR/typed"; }'; cat; } | dash
  exit $?
fi
case "$1" in
  "getprop ro.product.model") cat "$d/model" ;;
  "dumpsys window | grep mCurrentFocus")
    n=$(cat "$d/window_calls" 2>/dev/null || echo 0); n=$((n + 1)); echo "$n" > "$d/window_calls"
    if [ -f "$d/window.$n" ]; then cat "$d/window.$n"; else cat "$d/window"; fi ;;
  "dumpsys input_method") cat "$d/input_method" ;;
  "settings get secure default_input_method") cat "$d/ime" ;;
  *) echo "unknown: $1" >&2; exit 1 ;;
esac
)SH";

// Builds the part of the input method dump that describes the focused field. The type is given as
// hex digits: "81" is a masked password and "91" a visible one, the difference on which the
// password check turns.
std::string editor(const std::string& type) {
  return "  mServedView=x\n  mCurrentEditorInfo: EditorInfo{packageName=com.example.app, inputType=0x" + type +
         ", imeOptions=0x6}\n";
}

// Puts the fake adb where an Android SDK would have it and points ANDROID_HOME there, so the code
// under test finds and runs it like the real tool. Each test then changes the answer files to play
// another device, app or field.
class DeviceFillPipe : public safecore::test::VisibilityVaults {
 protected:
  void SetUp() override {
    VisibilityVaults::SetUp();
    std::filesystem::create_directories(tools);
    // A newly written file is not executable, so the mode is set right after; without it the
    // script could not be started.
    safecore::test::write_text(tools / "adb", fake_adb);
    ::chmod((tools / "adb").c_str(), 0755);
    // One device in each state: only emulator-5554 is online, the others are offline or not
    // authorised. With a single candidate a request need not name a device.
    put_file("devices", "List of devices attached\nemulator-5554\tdevice\nR58M\toffline\nZX1\tunauthorized\n\n");
    put_file("model", "Pixel 7\n");
    put_file("window", "  mCurrentFocus=Window{1f2e u0 com.example.app/com.example.app.LoginActivity}\n");
    put_file("input_method", editor("81"));  // a masked text password
    put_file("ime", "com.android.inputmethod.latin/.LatinIME\n");
  }
  void put_file(const std::string& name, const std::string& text) { safecore::test::write_text(fake / name, text); }
  // A missing file reads as an empty string, so tests that must tell "nothing typed" from "typed
  // nothing" check for the file itself.
  std::string read_file(const std::string& name) {
    std::ifstream in(fake / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Takes the request by value, so adding the type leaves the caller's object alone. It goes out
  // as an AI client's request.
  json fill_app(json request, const std::string& lang = "en") {
    request["type"] = "ai_fill_app";
    return ask_as_ai(request.dump(), lang);
  }

  // The order of these members matters: tools is built from sdk, and the two variables take their
  // text from sdk and fake, so the paths must be initialised first.
  std::filesystem::path fake = dir.path() / "fake-adb";
  std::filesystem::path sdk = dir.path() / "sdk";
  std::filesystem::path tools = sdk / "platform-tools";
  base::testing::ScopedEnv android_home{"ANDROID_HOME", sdk.c_str()};
  base::testing::ScopedEnv fake_dir{"FAKE_ADB_DIR", fake.c_str()};
};

// Follows one password from request to device: choose the device, read its state, ask the user,
// read the state again, then type. The reply names the item, device and app but does not contain
// the password.
TEST_F(DeviceFillPipe, TheOnlyOnlineDeviceIsChosenAskedForAndTypedInto) {
  const json reply = fill_app({{"selector", "GitHub"}, {"field", "password"}});
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  EXPECT_EQ(reply["data"], json({{"item_id", ids.at("GitHub")},
                                 {"title", "GitHub"},
                                 {"device", "emulator-5554"},
                                 {"model", "Pixel 7"},
                                 {"app", "com.example.app"},
                                 {"field", "password"},
                                 {"filled", true},
                                 {"note",
                                  "Filled the password into com.example.app's field on Pixel 7(emulator-5554); "
                                  "the value never passed through the AI. Tap sign in next."}}));
  EXPECT_EQ(read_file("typed"), "gh-password-1");
  // The question is in Chinese although the request asked for English, so lang governs the reply
  // and not the dialog. Its layout is a heading, then one label, tab and value per line.
  EXPECT_EQ(answerer->asked().at(0),
            "AI 要把「GitHub」的密码填进安卓 App\nAI\tagent\n条目\tGitHub\n用户名\tocto\n设备\tPixel "
            "7(emulator-5554)\nApp\tcom.example.app\n填入\t密码");
  // devices, four reads before the question and four after, one typing shell.
  EXPECT_EQ(std::ranges::count(read_file("calls"), '\n'), 10);
}

// A name from the request is trimmed, so " R58M " is looked up as R58M. An attached but offline
// device counts as not connected, and the error lists those that are online. With two online,
// leaving the name out is an error and not a free choice.
TEST_F(DeviceFillPipe, TheDeviceMustBeOnlineAndNamedAmongSeveral) {
  EXPECT_EQ(fill_app({{"selector", "GitHub"}, {"field", "username"}, {"device", " R58M "}})["error"],
            "Device R58M isn't connected (online: emulator-5554)");
  // With nobody online the list in the message is replaced by a word for none, here in Chinese.
  put_file("devices", "List of devices attached\nR58M\toffline\n");
  EXPECT_EQ(fill_app({{"selector", "GitHub"}, {"field", "username"}, {"device", "R58M"}}, "zh")["error"],
            "设备 R58M 没连上(在线的:无)");
  put_file("devices", "List of devices attached\nA1\tdevice\nB2\tdevice\n");
  EXPECT_EQ(fill_app({{"selector", "GitHub"}, {"field", "username"}})["error"],
            "Several devices are connected; say which one with device: A1, B2");
  EXPECT_FALSE(std::filesystem::exists(fake / "typed"));
}

// Plays four attempts in a row on the same answer files, so each step builds on the files and
// counters left by the one before.
TEST_F(DeviceFillPipe, APasswordGoesOnlyIntoAMaskedFieldAndNotAfterAnAppChange) {
  put_file("input_method", editor("91"));  // visible password
  EXPECT_EQ(fill_app({{"selector", "GitHub"}, {"field", "password"}})["error"],
            "The focused field isn't a masked password field, so Orbalen won't put the password there (a normal field "
            "would show it in plain text)");
  EXPECT_TRUE(answerer->asked().empty()) << "the user was asked about a field that was refused";
  // The field still shows its text openly, which is refused for a password but accepted for a
  // username.
  ASSERT_TRUE(fill_app({{"selector", "GitHub"}, {"field", "username"}})["ok"]);
  EXPECT_EQ(read_file("typed"), "octo");
  // Starts the count of window reads again. The next fill then reads window on call 1, before the
  // question, and window.2 on call 2, after it, and so sees the app change in between.
  std::filesystem::remove(fake / "window_calls");
  put_file("window.2", "  mCurrentFocus=Window{9 u0 com.evil.app/com.evil.app.Main}\n");
  EXPECT_EQ(fill_app({{"selector", "GitHub"}, {"field", "username"}})["error"],
            "The foreground app changed from com.example.app to com.evil.app; nothing was filled. Call fill_app again");
  // The fake appends to this file, so a second fill would have made it "octoocto".
  EXPECT_EQ(read_file("typed"), "octo");
  // Type 0x0 means that no text field has the focus. window.2 no longer interferes, because the
  // counter already stands at 2 and later reads fall back to window.
  put_file("input_method", "  mCurrentEditorInfo: inputType=0x0\n");
  EXPECT_EQ(fill_app({{"selector", "GitHub"}, {"field", "username"}})["error"],
            "Nothing on the device is focused for typing: tap the field to fill first, then call fill_app");
}

// The order of the checks shows in the messages: a bad field name comes first, and a missing
// one-time code is reported before the Mac platform is refused. Field and platform names are
// case-sensitive, but spaces around a platform are dropped, as " ios " shows.
TEST_F(DeviceFillPipe, PlatformsFieldsAndValuesAreCheckedBeforeAnyDevice) {
  EXPECT_EQ(fill_app({{"selector", "GitHub"}, {"field", "Password"}})["error"],
            "field must be username / password / totp, not Password");
  EXPECT_EQ(fill_app({{"selector", "GitHub"}, {"field", "totp"}, {"platform", "mac"}})["error"],
            "“GitHub” has no one-time code");
  EXPECT_EQ(fill_app({{"selector", "GitHub"}, {"field", "password"}, {"platform", "mac"}})["error"],
            "platform=mac only works on a Mac");
  EXPECT_EQ(fill_app({{"selector", "GitHub"}, {"field", "password"}, {"platform", "Android"}})["error"],
            "platform must be android / mac / ios, not Android");
  EXPECT_EQ(fill_app({{"selector", "GitHub"}, {"field", "totp"}, {"platform", "ios"}})["error"],
            "platform=ios only fills usernames and passwords for now; ask the user to enter the one-time code on the "
            "phone");
  // On iOS the request succeeds without filling anything: filled is false, the model is empty, and
  // the note carries the steps for the user.
  const json ios = fill_app({{"selector", "GitHub"}, {"field", "password"}, {"platform", " ios "}});
  ASSERT_TRUE(ios["ok"]) << ios.dump();
  EXPECT_EQ(ios["data"]["device"], "ios");
  EXPECT_EQ(ios["data"]["filled"], false);
  EXPECT_EQ(ios["data"]["model"], "");
  EXPECT_NE(ios["data"]["note"].get<std::string>().find("type \"GitHub\" (or part"), std::string::npos);
  EXPECT_NE(ios["data"]["note"].get<std::string>().find("shows it (username octo); (6) back in the app, check that the "
                                                        "username field shows octo and the password field shows dots"),
            std::string::npos);
  // The fake logs each run, so a missing log proves that adb was not started by any request so
  // far.
  EXPECT_FALSE(std::filesystem::exists(fake / "calls"));
  EXPECT_TRUE(answerer->asked().empty());
  EXPECT_EQ(fill_app({{"selector", "Zebra facts"}, {"field", "password"}})["error"],
            "fill_app only works on login items");
  // Sent with plain ask, without the client name that ask_as_ai adds, so the request does not
  // count as coming from an AI.
  const json terminal = ask(R"({"type":"ai_fill_app","selector":"GitHub","field":"password","lang":"en"})");
  EXPECT_EQ(terminal["error"], "fill_app is for AI clients only");
}

// The keyboard's id is read from the device and repeated in the warning, which is added at the end
// of the usual note. The fill itself still counts as done.
TEST_F(DeviceFillPipe, AWeTypeKeyboardIsNamedInTheNote) {
  put_file("ime", "com.tencent.wetype/.plugin.hld.WxHldService\n");
  const json reply = fill_app({{"selector", "GitHub"}, {"field", "username"}});
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  EXPECT_TRUE(reply["data"]["note"].get<std::string>().ends_with(
      " This device's keyboard (com.tencent.wetype/.plugin.hld.WxHldService) may swallow simulated typing; if "
      "nothing appeared, switch to the system keyboard and retry."));
}

// Gives the typing tests a suite name of their own on the same fixture.
class TypingScript : public DeviceFillPipe {};

TEST_F(TypingScript, DashReplaysEveryPrintableAsciiCharacterExactly) {
  const auto adb = fill::find_adb();
  ASSERT_TRUE(adb);
  std::string all;
  // Covers the 95 printable characters from space to tilde. The loop ends when c reaches 127,
  // which still fits a signed char.
  for (char c = 32; c <= 126; ++c) all += c;
  // These values aim at two layers of escaping: "%s" is how input text spells a space, and a
  // single quote ends a quoted word in the shell.
  std::vector<std::string> values{all, "%s", "a%%sb", "it's", " lead and trail ", "'''", "%"};
  for (char c = 32; c <= 126; ++c) values.emplace_back(1, c);
  for (const auto& value : values) {
    // The fake appends what it types, so the file must go before each value or the texts would run
    // together.
    std::filesystem::remove(fake / "typed");
    ASSERT_TRUE(fill::type_value(*adb, "emulator-5554", base::SecretString(value))) << value;
    EXPECT_EQ(read_file("typed"), value);
  }
  // Text outside printable ASCII is refused and not typed in part: here an accented letter in
  // UTF-8, and below a line feed.
  EXPECT_FALSE(fill::type_value(*adb, "emulator-5554", base::SecretString("caf\xc3\xa9")));
  EXPECT_FALSE(fill::type_value(*adb, "emulator-5554", base::SecretString("two\nlines")));
  // The space becomes %s. A literal "%s" would be typed as a space, so the text is split between
  // the two characters: the first command ends in "%" and the second begins with "s". The quote in
  // c'd is written as '\'', which closes the word, adds an escaped quote and opens it again. The
  // exit line ends the device's shell.
  EXPECT_EQ(std::string(fill::typing_script("a b%sc'd").view()), "input text 'a%sb%'\ninput text 'sc'\\''d'\nexit\n");
}

}  // namespace pipe_device_fill_test
