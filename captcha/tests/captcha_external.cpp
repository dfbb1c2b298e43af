// Against outside tools: python3-cryptography's AESGCM opens a sealed
// payload with the key SHA-256(token ‖ label) and the token as associated
// data; and on an Xvfb display xdotool drags the real handle, and the
// stand-in receives a check whose trail samples lie at least 8 ms apart.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>

#include <cstdio>
#include <fstream>

#include "app_core/tests/gui_test_support.hpp"
#include "base/encoding.hpp"
#include "base/tests/temp_dir.hpp"
#include "captcha/seal.hpp"
#include "captcha/tests/captcha_test_support.hpp"
#include "captcha/view/tandacheck_view.hpp"
#include "design_system/testing/screenshot.hpp"

namespace captcha_external {

// Runs a shell command and returns what it printed. The 2>&1 folds stderr into the same string, so
// a Python traceback shows up in the failed comparison. The exit status is dropped, and a pipe
// that cannot be opened gives an empty string, so a caller can judge only by the text. The command
// reaches the shell as written, so its arguments must not need quoting.
std::string run(const std::string& command) {
  std::string output;
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  ::pclose(pipe);
  return output;
}

TEST(SealExternal, PythonCryptographyOpensTheSealedPayload) {
  base::testing::TempDir dir("captcha-seal");
  // The non-ASCII bytes make the check cover the key hash and the associated data over raw bytes,
  // on both the C++ and the Python side.
  const std::string token = "tok-\xe2\x9c\x93-42";
  const std::string label = captcha::default_sdk_label;
  const std::string payload =
      R"({"distance":101.25,"trail":[[0,0.0,0.0],[16,4.5,-0.5]],"duration":420,"pointer":"touch"})";
  auto sealed = captcha::seal_payload(token, label, payload);
  ASSERT_TRUE(sealed);
  const auto script = dir.path() / "open.py";
  // The temporary stream closes at the end of the statement, so the script is flushed to disk
  // before Python reads it. The script cuts the decoded blob at byte 12: the nonce comes first,
  // then the ciphertext with its tag, which is the layout AESGCM.decrypt takes.
  std::ofstream(script) << "import base64, hashlib, sys\n"
                           "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
                           "token, label, sealed = (open(p, 'rb').read() for p in sys.argv[1:4])\n"
                           "raw = base64.b64decode(sealed, validate=True)\n"
                           "key = hashlib.sha256(token + label).digest()\n"
                           "sys.stdout.write(AESGCM(key).decrypt(raw[:12], raw[12:], token).decode('utf-8'))\n";
  // The inputs travel as files opened in binary mode, so neither the shell nor newline translation
  // can alter a byte that the key or the tag depends on.
  std::ofstream(dir.path() / "token", std::ios::binary) << token;
  std::ofstream(dir.path() / "label", std::ios::binary) << label;
  std::ofstream(dir.path() / "sealed", std::ios::binary) << *sealed;
  const std::string opened =
      run(std::string(ORBALEN_SYSTEM_PYTHON3) + " " + script.string() + " " + (dir.path() / "token").string() + " " +
          (dir.path() / "label").string() + " " + (dir.path() / "sealed").string());
  EXPECT_EQ(opened, payload);
}

// Opens a check request's body the way the service would: the token stands in the clear, and with
// the label it gives the key for the base64 data. Text that does not parse, decode or open gives
// an empty string. Both members must be present as strings.
std::string open_check(const std::string& body) {
  auto parsed = base::json::parse_value(body);
  if (!parsed) return {};
  const std::string token(parsed->find("token")->if_string()->view());
  auto raw = base::base64_decode(parsed->find("data")->if_string()->view(), base::Base64Form::standard_padded);
  if (!raw) return {};
  const std::span<const std::uint8_t> whole(raw->data(), raw->size());
  auto opened = captcha::aes_256_gcm_open(captcha::payload_key(token, captcha::default_sdk_label), whole.first(12),
                                          std::span(reinterpret_cast<const std::uint8_t*>(token.data()), token.size()),
                                          whole.subspan(12));
  return opened ? std::string(opened->begin(), opened->end()) : std::string();
}

TEST(XdotoolDrag, TheHandleFollowsARealPointerAndTheTrailKeepsItsGaps) {
  // Qt refers to argc and argv for as long as the application lives, so they are locals declared
  // ahead of it.
  int argc = 1;
  char name[] = "captcha_external_tests";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  base::testing::TempDir dir("captcha-xdotool");
  test_support::HttpsStandIn site(dir.path(), [](const test_support::StandInRequest& request) {
    if (request.path == "/api/v1/captcha/get")
      return test_support::StandInReply{200, captcha_test_support::challenge_json("tok-x")};
    return test_support::StandInReply{200, R"({"success": true, "validate": "pass-x"})"};
  });
  auto timers = app_core::time::make_system_timers();
  captcha::TandacheckViewOptions options;
  options.language = "en";
  options.settings = captcha_test_support::settings_for(site);
  std::optional<std::string> passed;
  // The callback writes to a local declared before the window, so the target outlives the view
  // that calls it.
  options.on_result = [&](const captcha::TandacheckResult& result) { passed = result.validate; };
  QWidget window;
  window.setWindowFlag(Qt::FramelessWindowHint);
  window.setGeometry(100, 100, 360, 260);
  auto* view = new captcha::TandacheckView(std::move(options), *timers, &window);
  view->setGeometry(20, 20, 320, 212);
  window.show();
  // The handle can be dragged only once the puzzle has loaded, so the pointer must not start
  // before the status is idle.
  ASSERT_TRUE(app_core::testing::process_events_until(
      [&] { return view->puzzle().status() == captcha::PuzzleStatus::idle; }, std::chrono::seconds(20)));
  // xdotool works in screen coordinates, so the handle's centre is mapped out of the view after
  // the window is shown.
  const QPoint start = view->mapToGlobal(view->handle_rect().center().toPoint());
  // With --sync xdotool waits for the pointer to arrive, so the button goes down on the handle and
  // not at the old position.
  QStringList arguments = {"mousemove", "--sync", QString::number(start.x()), QString::number(start.y()),
                           "mousedown", "1"};
  // Moves far enough apart that a loaded machine still delivers each one
  // rather than merging them into the last.
  for (int step = 1; step <= 20; ++step) {
    // Twenty steps of 7 pixels end 140 to the right, while step % 3 moves the pointer up and down
    // by 0 to 2 pixels. Pauses of 30 ms leave room for the 8 ms rule.
    arguments << "sleep"
              << "0.03"
              << "mousemove" << QString::number(start.x() + step * 7) << QString::number(start.y() + (step % 3));
  }
  arguments << "sleep"
            << "0.02"
            << "mouseup"
            << "1";
  QProcess xdotool;
  // The tool runs as a separate process while this one keeps pumping events; blocking here would
  // leave the view unable to follow the pointer.
  xdotool.start("xdotool", arguments);
  ASSERT_TRUE(xdotool.waitForStarted(5000)) << "xdotool is missing";
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return passed.has_value(); }, std::chrono::seconds(20)));
  xdotool.waitForFinished(5000);
  EXPECT_EQ(passed, std::optional<std::string>("pass-x"));
  const auto requests = site.requests();
  // One fetch and one check, in that order, which is why the body below is taken from index 1.
  ASSERT_EQ(requests.size(), 2u);
  auto payload = base::json::parse_value(open_check(requests[1].body));
  ASSERT_TRUE(payload);
  const auto* trail = payload->find("trail")->if_array();
  ASSERT_NE(trail, nullptr);
  ASSERT_GE(trail->size(), 3u);
  // A sample is an array with its time in milliseconds first. The parser may hold that integer as
  // signed or unsigned, so both forms are read.
  const auto time_of = [](const base::json::Value& sample) -> std::int64_t {
    const auto& t = (*sample.if_array())[0];
    if (const auto* s = t.if_signed()) return *s;
    return static_cast<std::int64_t>(*t.if_unsigned());
  };
  // The last sample is left out because the release is recorded however soon it follows the one
  // before. With three samples only the first gap is compared.
  for (std::size_t index = 1; index + 1 < trail->size(); ++index)
    EXPECT_GE(time_of((*trail)[index]) - time_of((*trail)[index - 1]), 8) << index;
  const auto* distance = payload->find("distance");
  ASSERT_NE(distance, nullptr);
  // The view is as wide as the 320 pixel picture, so the 20 × 7 = 140 screen pixels are also the
  // distance in picture units, give or take one.
  EXPECT_NEAR(*distance->if_double(), 140, 1.0);
}

}  // namespace captcha_external
