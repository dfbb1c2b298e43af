// The program as processes in scratch XDG folders (offscreen): one
// instance per user, the hand-off of links, a takeover after a crash, a
// copy that finds no core, and the hotkeys through a desktop portal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QFile>
#include <QStandardPaths>

#include <filesystem>
#include <string>

#include "desktop_host/tests/host_process.hpp"
#include "platform/desktop/handoff_frame.hpp"
#include "platform/desktop/tests/portal_stand_in.hpp"
#include "platform/unix_socket.hpp"

namespace host_process_test {

using desktop_host_testing::HostFolders;
using desktop_host_testing::HostProcess;

// The whole line the program prints once the UI's flutterReady call is answered. The tests wait
// for it before they act, and compare it both as a prefix and as a full line.
const QString ready_reply = QStringLiteral("reply orbalen/deeplink flutterReady null");
// Only the start of the line: the JSON argument follows after a space, so tests append it when
// they need an exact match.
const QString url_opened = QStringLiteral("ui orbalen/deeplink urlOpened");

// Meant for the list from lines(), which also holds the lines wait_for_line has already taken. A
// count of 1 after such a wait therefore means that one line and no duplicate.
qsizetype count_of(const QStringList& lines, const QString& prefix) {
  return std::count_if(lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith(prefix); });
}

// Both processes get the same scratch folders, so they meet at one socket. Waiting for the ready
// reply first settles which of them is the running instance; without it either could win.
TEST(HostProcess, ASecondStartHandsItsLinkOverAndExitsZero) {
  HostFolders folders;
  HostProcess first(folders.environment(), {});
  ASSERT_TRUE(first.wait_for_line(ready_reply)) << first.error_output().toStdString();
  HostProcess second(folders.environment(), {"orbalen://item/x"});
  // wait_for_exit gives none on a timeout or a crash, and none never equals 0, so this one
  // comparison covers a hang, a crash and a wrong code.
  EXPECT_EQ(second.wait_for_exit(), 0) << second.error_output().toStdString();
  const auto delivered = first.wait_for_line(url_opened);
  ASSERT_TRUE(delivered);
  EXPECT_EQ(*delivered, url_opened + R"( {"url":"orbalen://item/x"})");
  // The half second leaves time for a second delivery to show up before counting.
  EXPECT_EQ(count_of(first.lines(500), url_opened), 1);
}

// The upper-case scheme has to be accepted and passed on unchanged, and --autostart beside it must
// not count as a link.
TEST(HostProcess, ALinkOfTheFirstStartArrivesOnceAfterTheReadyCall) {
  HostFolders folders;
  HostProcess first(folders.environment(), {"ORBALEN://item/y", "--autostart"});
  ASSERT_TRUE(first.wait_for_line(url_opened)) << first.error_output().toStdString();
  const QStringList lines = first.lines(500);
  const auto ready_at = lines.indexOf(ready_reply);
  const auto link_at = lines.indexOf(url_opened + R"( {"url":"ORBALEN://item/y"})");
  // indexOf gives -1 for a missing line. Without this check a missing ready reply would let any
  // link position pass the next comparison; a missing link still fails there, as -1 is not above
  // ready_at.
  ASSERT_GE(ready_at, 0);
  EXPECT_GT(link_at, ready_at);
  EXPECT_EQ(count_of(lines, url_opened), 1);
}

TEST(HostProcess, UnlockAndQuickAccessLinksOpenThePanelNotTheUi) {
  HostFolders folders;
  HostProcess first(folders.environment(), {"orbalen://unlock?request=r-1&client=cli"});
  ASSERT_TRUE(first.wait_for_line("panel_ready")) << first.error_output().toStdString();
  const auto woken = first.wait_for_line("ui cn.tamsell.orbalen.qa_panel shown");
  ASSERT_TRUE(woken);
  // The link's query becomes the panel's JSON argument: request=r-1 turns into wakeRequest and
  // client=cli into wakeClient.
  EXPECT_EQ(*woken, R"(ui cn.tamsell.orbalen.qa_panel shown {"wakeClient":"cli","wakeRequest":"r-1"})");
  HostProcess second(folders.environment(), {"ORBALEN://Quick-Access?origin=https%3A%2F%2Fa.example&search=1"});
  EXPECT_EQ(second.wait_for_exit(), 0);
  // The same prefix as for the first link. That earlier line is already taken, so this can only
  // match the panel being shown again for the second link.
  const auto filled = first.wait_for_line("ui cn.tamsell.orbalen.qa_panel shown");
  ASSERT_TRUE(filled);
  EXPECT_EQ(*filled, R"(ui cn.tamsell.orbalen.qa_panel shown {"fillOrigin":"https://a.example","fillSearch":true})");
  EXPECT_EQ(count_of(first.lines(500), url_opened), 0);
  // The panel's close hides it and tells the main engine.
  first.send("panel-call cn.tamsell.orbalen.qa_panel close");
  EXPECT_TRUE(first.wait_for_line("ui cn.tamsell.orbalen.qa_panel hidden"));
  // Lines are taken in order, so this also expects the main engine to be told after the panel was
  // hidden.
  EXPECT_TRUE(first.wait_for_line("ui orbalen/hotkey syncLockState"));
}

TEST(HostProcess, AnEmptySecondStartDeliversNothing) {
  HostFolders folders;
  HostProcess first(folders.environment(), {});
  ASSERT_TRUE(first.wait_for_line(ready_reply));
  HostProcess empty(folders.environment(), {});
  // Having no link to hand over is no error: the second start still ends with 0 because an
  // instance is running.
  EXPECT_EQ(empty.wait_for_exit(), 0);
  HostProcess flag_only(folders.environment(), {"--autostart"});
  EXPECT_EQ(flag_only.wait_for_exit(), 0);
  EXPECT_EQ(count_of(first.lines(700), url_opened), 0);
  // The instance still takes the next link.
  HostProcess linked(folders.environment(), {"orbalen://item/z"});
  EXPECT_EQ(linked.wait_for_exit(), 0);
  EXPECT_TRUE(first.wait_for_line(url_opened));
}

// The inner block ends the first process completely before the next one starts.
TEST(HostProcess, AfterAHardKillTheNextStartWins) {
  HostFolders folders;
  {
    HostProcess first(folders.environment(), {});
    ASSERT_TRUE(first.wait_for_line(ready_reply));
    first.kill_hard();
  }
  // This is the precondition of the test: with no socket file left over, the next start would be
  // an ordinary first start and prove nothing about the takeover.
  EXPECT_TRUE(std::filesystem::exists(folders.runtime() / "orbalen" / "main.sock")) << "a stale socket stays";
  HostProcess next(folders.environment(), {});
  ASSERT_TRUE(next.wait_for_line(ready_reply)) << next.error_output().toStdString();
  // The ready reply alone would not show that the new instance listens where others look. A third
  // start handing its link over does.
  HostProcess linked(folders.environment(), {"orbalen://item/after"});
  EXPECT_EQ(linked.wait_for_exit(), 0);
  EXPECT_TRUE(next.wait_for_line(url_opened + R"( {"url":"orbalen://item/after"})"));
}

// Bytes as one write on a fresh connection to the instance.
platform::unix_socket::UniqueFd send_raw(const std::filesystem::path& socket, const std::string& bytes) {
  auto connection = platform::unix_socket::connect_to(socket);
  EXPECT_TRUE(connection.has_value());
  // EXPECT does not stop the function, and ASSERT cannot be used in one that returns a value, so a
  // failed connection leaves here with an empty descriptor.
  if (!connection) return {};
  const std::span<const std::uint8_t> parts[] = {
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())};
  EXPECT_TRUE(platform::unix_socket::write_all(connection->get(), parts).has_value());
  // The caller owns the connection. Ignoring the result closes it at the end of that statement;
  // keeping it holds the connection open.
  return std::move(*connection);
}

TEST(HostProcess, DamagedOrSlowHandOffsAreDroppedAndTheNextOneIsTaken) {
  HostFolders folders;
  HostProcess first(folders.environment(), {});
  ASSERT_TRUE(first.wait_for_line(ready_reply));
  const auto socket = folders.runtime() / "orbalen" / "main.sock";
  // The length is passed because the literal contains zero bytes, where a plain C string would
  // end. The frame is a 4-byte tag, a little-endian length of 16 and then only 10 of those 16
  // bytes: 4 + 4 + 10 = 18.
  const auto slow = send_raw(socket, std::string("OBLN\x10\0\0\0orbalen://", 18));    // truncated, kept open
  // Only the tag is wrong: the length 3 fits "a:b", and four zero bytes follow.
  send_raw(socket, std::string("OBLX\x03\0\0\0a:b\0\0\0\0", 15));                     // wrong tag
  send_raw(socket, std::string("OBLN\xff\xff\x00\x00", 8) + std::string(1000, 'a'));  // longer than 64 KiB
  auto good = platform::desktop::encode_handoff({"orbalen://item/good", ""});
  send_raw(socket, std::string(good.begin(), good.end()));
  ASSERT_TRUE(first.wait_for_line(url_opened + R"( {"url":"orbalen://item/good"})"));
  // The truncated frame's connection is closed after 3 seconds, delivering nothing.
  const timeval patience{10, 0};
  // The receive limit of 10 seconds keeps the read below from blocking forever if the connection
  // is never closed, and is well above the 3 seconds expected.
  ASSERT_EQ(::setsockopt(slow.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience), 0);
  std::uint8_t byte = 0;
  const auto end = platform::unix_socket::read_exact(slow.get(), std::span(&byte, 1));
  ASSERT_TRUE(end.has_value());
  // End of file before the one requested byte means that the instance closed the connection and
  // sent nothing back.
  EXPECT_EQ(*end, platform::unix_socket::ReadEnd::end_of_file);
  EXPECT_EQ(count_of(first.lines(300), url_opened), 1);
}

TEST(HostProcess, SigtermQuitsAndRemovesTheSocket) {
  HostFolders folders;
  HostProcess first(folders.environment(), {});
  ASSERT_TRUE(first.wait_for_line(ready_reply));
  ::kill(pid_t(first.pid()), SIGTERM);
  // A process ended by the signal itself would give none, so 0 shows that SIGTERM was handled as a
  // normal quit.
  EXPECT_EQ(first.wait_for_exit(), 0);
  EXPECT_FALSE(std::filesystem::exists(folders.runtime() / "orbalen" / "main.sock"));
  // The lock file outlives a clean exit, so its mere existence does not mean that an instance is
  // running.
  EXPECT_TRUE(std::filesystem::exists(folders.runtime() / "orbalen" / "main.lock"));
}

TEST(HostProcess, ACopyWithoutTheCoreExitsOneWithTheReasonOnStandardError) {
  struct Case {
    const char* locale;
    const char* title;
  };
  const Case cases[] = {{"zh_CN.UTF-8", "Orbalen — 启动失败"}, {"en_US.UTF-8", "Orbalen — Failed to start"}};
  for (const Case& c : cases) {
    HostFolders folders;
    // The program is copied alone into an empty folder, so the core library is not beside it.
    const auto copy = folders.root() / "bin" / "Orbalen";
    std::filesystem::create_directories(copy.parent_path());
    ASSERT_TRUE(std::filesystem::copy_file(ORBALEN_RECORDING_HOST, copy));
    auto environment = folders.environment();
    // LANGUAGE takes precedence over LC_ALL when the language of messages is chosen, so one
    // inherited from the tester's shell could override the case's locale.
    environment.remove("LANGUAGE");
    environment.insert("LC_ALL", c.locale);
    HostProcess lonely(environment, {}, QString::fromStdString(copy.string()));
    EXPECT_EQ(lonely.wait_for_exit(), 1);
    const QString error = lonely.error_output();
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.title))) << error.toStdString();
    EXPECT_TRUE(error.contains("libsafecore.so")) << error.toStdString();
    EXPECT_FALSE(std::filesystem::exists(folders.runtime() / "orbalen" / "main.sock"));
  }
}

TEST(HostProcess, AHandOffFromAnotherUserIsRefused) {
  const QString runuser = QStandardPaths::findExecutable("runuser");
  // runuser can switch users only when started by root, so elsewhere the test is skipped rather
  // than failed.
  if (::geteuid() != 0 || runuser.isEmpty()) GTEST_SKIP() << "needs root and runuser to act as another user";
  HostFolders folders;
  HostProcess first(folders.environment(), {});
  ASSERT_TRUE(first.wait_for_line(ready_reply));
  // Opened up after the start, so that the other user can reach the socket
  // at all: what is left to refuse it is the server's own uid check.
  namespace fs = std::filesystem;
  for (const auto& folder : {folders.root(), folders.runtime(), folders.runtime() / "orbalen"}) {
    // Mode 0711: passing through a folder needs only its execute bit, and every folder on the way
    // to the socket needs it.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  }
  // On Linux, connecting to a Unix socket needs write permission on its file.
  fs::permissions(folders.runtime() / "orbalen" / "main.sock", fs::perms::all);
  const auto frame = platform::desktop::encode_handoff({"orbalen://item/foreign", ""});
  const QString socket = QString::fromStdString((folders.runtime() / "orbalen" / "main.sock").string());
  QProcess other;
  other.start(runuser,
              {"-u", "nobody", "--", "python3", "-c",
               "import socket, sys\n"
               "s = socket.socket(socket.AF_UNIX)\n"
               "s.connect(sys.argv[1])\n"
               "try:\n    s.sendall(bytes.fromhex(sys.argv[2]))\nexcept OSError:\n    pass\n"
               "print('sent')\n",
               socket, QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size())).toHex()});
  ASSERT_TRUE(other.waitForFinished(20000));
  // The script ignores errors only while sending, as the instance may close first. A failed
  // connect raises before "sent" is printed, so this proves the other user did reach the socket.
  EXPECT_EQ(QString::fromUtf8(other.readAllStandardOutput()).trimmed(), "sent")
      << other.readAllStandardError().toStdString();
  EXPECT_EQ(count_of(first.lines(700), url_opened), 0);
  // Together with the count of 0, this shows that the link was turned away by the user check and
  // not lost on the way.
  EXPECT_TRUE(first.error_output().contains("refused a hand-off from another user"));
}

TEST(HostProcess, PortalShortcutsToggleThePanelAndLock) {
  if (!desktop_test_support::PortalStandIn::tools_present())
    GTEST_FAIL() << "needs dbus-daemon and gdbus (scripts/setup installs them)";
  desktop_test_support::PortalStandIn portal;
  ASSERT_FALSE(portal.address().isEmpty());
  // The portal must be on the bus before the program starts and binds its shortcuts.
  ASSERT_TRUE(portal.start_portal());
  HostFolders folders;
  QProcessEnvironment env = folders.environment();
  env.insert("DBUS_SESSION_BUS_ADDRESS", portal.address());
  HostProcess host(env, {});
  ASSERT_TRUE(host.wait_for_line(ready_reply)) << host.error_output().toStdString();
  // What the portal received, in its own notation; the label checked below is the same
  // quick-access shortcut as shown to the user, Ctrl+Shift+Space.
  EXPECT_EQ(portal.next_line(), "bound lock=CTRL+SHIFT+l quick_access=CTRL+SHIFT+space");
  host.send("call cn.tamsell.orbalen.hotkey.config currentLabel");
  const auto label = host.wait_for_line("reply cn.tamsell.orbalen.hotkey.config currentLabel");
  ASSERT_TRUE(label);
  EXPECT_TRUE(label->contains(R"("registered":"Ctrl+Shift+Space")")) << label->toStdString();

  portal.press("quick_access");
  EXPECT_TRUE(host.wait_for_line("ui cn.tamsell.orbalen.qa_panel shown"));
  // The same shortcut again: it hides the panel only because the wait above made sure it was
  // showing.
  portal.press("quick_access");
  EXPECT_TRUE(host.wait_for_line("ui cn.tamsell.orbalen.qa_panel hidden"));
  portal.press("lock");
  EXPECT_TRUE(host.wait_for_line("ui orbalen/hotkey lockNow"));
}

}  // namespace host_process_test

namespace host_process_test {

// Whether any file under `folder` holds `needle`.
bool some_file_holds(const std::filesystem::path& folder, const std::string& needle) {
  // With an error code, a folder that cannot be opened gives an empty walk instead of an
  // exception, and so the answer false.
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
    // Skips folders and also the instance's socket, which lies under the same root while the
    // program runs.
    if (!entry.is_regular_file(error)) continue;
    QFile file(QString::fromStdString(entry.path().string()));
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle.c_str())) return true;
  }
  return false;
}

TEST(HostProcess, ABiometricValueStaysInMemoryAndIsGoneAfterARestart) {
  HostFolders folders;
  QFile answer(QString::fromStdString((folders.runtime() / "orbalen-test-authenticator").string()));
  ASSERT_TRUE(answer.open(QIODevice::WriteOnly));
  answer.write("ok\n");
  // Closing flushes the answer to disk before the program starts and can look for it.
  answer.close();
  const std::string marker = "wrapper-key-5f1c9e2a7b";
  const QString channel = QStringLiteral("cn.tamsell.orbalen.bio_keychain");
  {
    HostProcess first(folders.environment(), {});
    ASSERT_TRUE(first.wait_for_line(ready_reply)) << first.error_output().toStdString();
    // The raw string ends just after the value's opening quote, so the closing quote and brace
    // come from the last, escaped literal.
    first.send("call " + channel + R"( write {"name":"bio","value":")" + QString::fromStdString(marker) + "\"}");
    EXPECT_EQ(first.wait_for_line("reply " + channel + " write"), "reply " + channel + R"( write {"status":"ok"})");
    first.send("call " + channel + R"( has {"name":"bio"})");
    EXPECT_EQ(first.wait_for_line("reply " + channel + " has"), "reply " + channel + " has true");
    first.send("call " + channel + R"( read {"name":"bio"})");
    const auto read = first.wait_for_line("reply " + channel + " read");
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->contains(QString::fromStdString(marker)));
    // Searched while the program still runs, after the value was written and read; the search
    // after the exit covers anything saved on quitting.
    EXPECT_FALSE(some_file_holds(folders.root(), marker)) << "the value reached a file";
    first.send("quit");
    EXPECT_EQ(first.wait_for_exit(), 0);
    // Only standard error is checked, since the read reply rightly carries the value on standard
    // output.
    EXPECT_FALSE(QString(first.error_output()).contains(QString::fromStdString(marker))) << "the value was logged";
  }
  EXPECT_FALSE(some_file_holds(folders.root(), marker)) << "the value reached a file at quit";
  // The same folders, with the authenticator's answer still in place, so only the restart can
  // explain the missing value.
  HostProcess second(folders.environment(), {});
  ASSERT_TRUE(second.wait_for_line(ready_reply)) << second.error_output().toStdString();
  second.send("call " + channel + R"( has {"name":"bio"})");
  EXPECT_EQ(second.wait_for_line("reply " + channel + " has"), "reply " + channel + " has false");
  second.send("call " + channel + R"( read {"name":"bio"})");
  EXPECT_EQ(second.wait_for_line("reply " + channel + " read"), "reply " + channel + R"( read {"status":"not_found"})");
}

}  // namespace host_process_test
