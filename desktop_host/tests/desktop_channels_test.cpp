// The desktop channels in-process on the offscreen platform: replies of
// each method, the deep-link road, and the saved vault size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTest>

#include <sys/stat.h>

#include <fstream>
#include <optional>

#include "app_core/tests/gui_test_support.hpp"
#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"
#include "desktop_host/desktop_channels.hpp"
#include "desktop_host/main_window.hpp"
#include "desktop_host/tests/widget_application.hpp"
#include "platform/desktop/autostart.hpp"

namespace desktop_channels_test {

namespace desktop = platform::desktop;
using desktop::ChannelEnd;
using desktop::ChannelError;
using desktop::ChannelReply;
using desktop_host::DesktopChannels;
namespace names = desktop_host::channel_names;

// Holds both ends of the hub in one process: tests call as the host's client through call() and
// play the UI by setting handlers on the ui end.
class DesktopChannelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt reads XDG_CONFIG_HOME once per process; each case has its own folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString((folder_ / "config").string()));
    // Window and channels sit in optionals so that they are made only after the settings path is
    // set. The window comes first because the channels take a reference to it.
    window_.emplace();
    channels_.emplace(hub_, *window_, desktop_host::ChannelSetup{program_, entry_, false});
  }

  // The reply comes through a callback that may run later, so the event loop turns until it has.
  // With no reply the expectation fails and NotImplemented is returned, so even a test that
  // expects NotImplemented cannot pass by silence.
  ChannelReply call(const QString& channel, const QString& method, const QVariant& arguments = {}) {
    std::optional<ChannelReply> reply;
    hub_.call(ChannelEnd::host, channel, method, arguments, [&](const ChannelReply& r) { reply = r; });
    EXPECT_TRUE(app_core::testing::process_events_until([&] { return reply.has_value(); }));
    return reply.value_or(desktop::NotImplemented{});
  }

  // The links the UI received so far.
  QStringList links() {
    // A fixed number of rounds, not a wait for a condition: tests also use this to show that no
    // link came, and for that there is nothing to wait for.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return links_;
  }

  void listen_for_links() {
    hub_.set_handler(ChannelEnd::ui, names::deep_link, [this](const QString& method, const QVariant& arguments) {
      links_ << method + " " + desktop::ChannelArguments(arguments).text("url").value_or("<none>");
      return ChannelReply(QVariant());
    });
  }

  // Made first: the window needs the application.
  bool application_ = (desktop_host_testing::ensure_full_hd_application(), true);
  // Members are made in order of declaration, and config_ and entry_ build their paths from this
  // one. Destruction runs the other way, so the folder outlasts the window and the channels.
  base::testing::TempDir folder_;
  base::testing::ScopedEnv config_{"XDG_CONFIG_HOME", (folder_ / "config").c_str()};
  std::filesystem::path program_ = "/opt/orbalen/bin/Orbalen";
  std::filesystem::path entry_ = desktop::autostart::entry_path(folder_ / "config");
  desktop::ChannelHub hub_;
  std::optional<desktop_host::MainWindow> window_;
  // Comes after hub_ and window_, which it uses, and so is destroyed before them.
  std::optional<DesktopChannels> channels_;
  QStringList links_;
};

// An existing file gets "unsupported", while a missing file and a missing path both get
// "bad_args": the file check comes before the refusal.
TEST_F(DesktopChannelsTest, InstallUpdateAndQuitRunsNothingAndKeepsRunning) {
  std::ofstream(folder_ / "installer.run") << "#!/bin/sh\n";
  EXPECT_EQ(call(names::window, "installUpdateAndQuit",
                 QVariantMap{{"path", QString::fromStdString((folder_ / "installer.run").string())}}),
            ChannelReply(ChannelError{"unsupported", "updates are installed by the system's package manager"}));
  EXPECT_EQ(call(names::window, "installUpdateAndQuit", QVariantMap{{"path", "/no/such/installer"}}),
            ChannelReply(ChannelError{"bad_args", "installer not found"}));
  EXPECT_EQ(call(names::window, "installUpdateAndQuit"), ChannelReply(ChannelError{"bad_args", "installer not found"}));
}

TEST_F(DesktopChannelsTest, UnknownMethodsAndBadArgumentsGetTheirReplies) {
  EXPECT_EQ(call(names::window, "maximise"), ChannelReply(desktop::NotImplemented{}));
  // urlOpened is a message from the host to the UI; called in the other direction it is just an
  // unknown method.
  EXPECT_EQ(call(names::deep_link, "urlOpened"), ChannelReply(desktop::NotImplemented{}));
  // A value of the wrong type is refused here, while an extra key, as in the next call, is
  // ignored.
  EXPECT_EQ(call(names::secure_clipboard, "setConcealed", QVariantMap{{"text", 42}}),
            ChannelReply(ChannelError{"bad_args", "expect {text}"}));
  EXPECT_EQ(call(names::secure_clipboard, "setConcealed", QVariantMap{{"text", "v"}, {"extra", 1}}),
            ChannelReply(QVariant()));
  // The badge call, unlike the clipboard call, answers a number in place of text with plain
  // success.
  EXPECT_EQ(call(names::system_idle, "setGrantBadge", QVariantMap{{"text", 3}}), ChannelReply(QVariant()));
}

TEST_F(DesktopChannelsTest, IdleSecondsIsNullWhenUnknownNeverZero) {
  // The offscreen platform has no idle source.
  const auto reply = call(names::system_idle, "idleSeconds");
  // Must stop the test on failure, because std::get on a reply of another kind would throw.
  ASSERT_TRUE(std::holds_alternative<QVariant>(reply));
  // An invalid QVariant stands for null. A zero would claim that the user was active just now.
  EXPECT_FALSE(std::get<QVariant>(reply).isValid());
}

TEST_F(DesktopChannelsTest, LaunchAtLoginGetAndSetThroughTheEntry) {
  const QVariantMap off{{"supported", true}, {"enabled", false}};
  const QVariantMap on{{"supported", true}, {"enabled", true}};
  EXPECT_EQ(call(names::launch_at_login, "get"), ChannelReply(QVariant(off)));
  EXPECT_EQ(call(names::launch_at_login, "set", QVariantMap{{"enabled", true}}), ChannelReply(QVariant(on)));
  EXPECT_TRUE(std::filesystem::exists(entry_));
  // Adds the line by which a desktop entry counts as deleted. The file still exists, so "get" has
  // to read its content and not just look for it.
  std::ofstream(entry_, std::ios::app) << "Hidden=true\n";
  EXPECT_EQ(call(names::launch_at_login, "get"), ChannelReply(QVariant(off))) << "disabled by the user";
  // Switching on again has to get rid of the added Hidden line, or the reply would still say off.
  EXPECT_EQ(call(names::launch_at_login, "set", QVariantMap{{"enabled", true}}), ChannelReply(QVariant(on)));
  EXPECT_EQ(call(names::launch_at_login, "set", QVariantMap{{"enabled", "yes"}}), ChannelReply(QVariant(off)))
      << "a flag of another type is absent: off";
  EXPECT_FALSE(std::filesystem::exists(entry_));
  // Works only because the call before removed the entry: a plain file at this path would make
  // create_directories fail.
  std::filesystem::create_directories(entry_);  // a folder where the entry goes cannot be replaced
  EXPECT_EQ(call(names::launch_at_login, "set", QVariantMap{{"enabled", true}}),
            ChannelReply(ChannelError{"registry", "write Run key failed"}));
}

// Until flutterReady one link is held. "old" is replaced by "new", the empty link neither replaces
// nor clears it, and the ready call releases it. From then on links go straight to the UI.
TEST_F(DesktopChannelsTest, ALinkBeforeTheReadyCallWaitsAndOnlyTheNewestStays) {
  listen_for_links();
  channels_->deliver_deep_link("orbalen://old");
  channels_->deliver_deep_link("orbalen://new");
  channels_->deliver_deep_link("");
  EXPECT_TRUE(links().isEmpty());
  EXPECT_EQ(call(names::deep_link, "flutterReady"), ChannelReply(QVariant()));
  EXPECT_EQ(links(), QStringList{"urlOpened orbalen://new"});
  channels_->take_handoff("orbalen://later", "");
  // A hand-off with a token but no link sends nothing, so the list below ends with "later".
  channels_->take_handoff("", "token");
  EXPECT_EQ(links(), (QStringList{"urlOpened orbalen://new", "urlOpened orbalen://later"}));
}

TEST_F(DesktopChannelsTest, SystemWillLockReachesTheUiOnlyWithAHandler) {
  // No handler is set on this channel yet. The message is dropped, not held back as a link would
  // be, so "sleep" is missing from the list at the end.
  channels_->send_system_will_lock("sleep");
  QStringList reasons;
  hub_.set_handler(ChannelEnd::ui, names::system_idle, [&](const QString& method, const QVariant& arguments) {
    reasons << method + " " + arguments.toString();
    return ChannelReply(QVariant());
  });
  channels_->send_system_will_lock("screen_locked");
  EXPECT_TRUE(app_core::testing::process_events_until([&] { return !reasons.isEmpty(); }));
  EXPECT_EQ(reasons, QStringList{"systemWillLock screen_locked"});
}

// Walks one window through the modes in order, and each step relies on the size left by the one
// before: 940x600 as the vault default, 1000x700 after the resize, 820x540 in auth, and 1000x700
// again from the settings.
TEST_F(DesktopChannelsTest, ModesPlaceTheWindowAndTheVaultSizeIsSaved) {
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&*window_));
  EXPECT_EQ(window_->minimumSize(), QSize(640, 480));
  EXPECT_EQ(call(names::window, "setMode", QVariantMap{{"mode", "auth"}}), ChannelReply(QVariant()));
  EXPECT_EQ(window_->size(), QSize(820, 540));
  // A number is not a mode text, so it counts as absent and selects the vault.
  EXPECT_EQ(call(names::window, "setMode", QVariantMap{{"mode", 7}}), ChannelReply(QVariant())) << "absent: vault";
  EXPECT_EQ(channels_->current_mode(), "vault");
  EXPECT_EQ(window_->size(), QSize(940, 600));
  EXPECT_EQ(window_->minimumSize(), QSize(360, 560)) << "the vault window may shrink to the narrow layout";

  // No save is called for here: the resize alone must lead to one. It comes some time later, which
  // is why the settings are polled for up to three seconds below.
  window_->resize(1000, 700);
  call(names::window, "setMode", QVariantMap{{"mode", "vault"}});
  EXPECT_EQ(window_->size(), QSize(1000, 700)) << "the same mode again changes nothing";
  // A second settings object with the same format, scope and names, so it looks at the same file
  // as the host. sync() in the loop picks up what was written since.
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Tamsell", "Orbalen");
  EXPECT_TRUE(app_core::testing::process_events_until(
      [&] {
        settings.sync();
        return settings.value("VaultWidth").toInt() == 1000;
      },
      std::chrono::seconds(3)));
  EXPECT_EQ(settings.value("VaultHeight").toInt(), 700);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "config" / "Tamsell" / "Orbalen.ini"));

  call(names::window, "setMode", QVariantMap{{"mode", "auth"}});
  EXPECT_EQ(window_->size(), QSize(820, 540));
  // A size that differs from the saved one, so a wrong save in auth would show as 900 instead of
  // 1000.
  window_->resize(900, 650);
  channels_->save_vault_size();
  settings.sync();
  EXPECT_EQ(settings.value("VaultWidth").toInt(), 1000) << "never saved in auth";
  // A mode other than auth and vault takes the saved vault size, but keeps the larger minimum of
  // 640x480 instead of 360x560.
  call(names::window, "setMode", QVariantMap{{"mode", "list"}});
  EXPECT_EQ(window_->size(), QSize(1000, 700)) << "another mode sizes like vault";
  EXPECT_EQ(window_->minimumSize(), QSize(640, 480));
}

// The file of the settings, replaced whole on each write: its inode says
// whether it was written.
ino_t inode_of(const std::filesystem::path& file) {
  struct stat status {};
  // 0 means that the file is missing, which is why the caller asserts a value other than 0 before
  // comparing.
  return ::stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

TEST_F(DesktopChannelsTest, AnUnlockAtTheSavedSizeLeavesTheSettingsFileAsItWas) {
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&*window_));
  call(names::window, "setMode", QVariantMap{{"mode", "vault"}});
  window_->resize(1000, 700);
  channels_->save_vault_size();
  const auto file = folder_ / "config" / "Tamsell" / "Orbalen.ini";
  const ino_t saved = inode_of(file);
  ASSERT_NE(saved, 0u);

  // The way through auth and back makes the window restore its size from the settings, as an
  // unlock does.
  call(names::window, "setMode", QVariantMap{{"mode", "auth"}});
  call(names::window, "setMode", QVariantMap{{"mode", "vault"}});
  // If the restored size differed, the next save would rightly write, and the inode check would
  // fail for the wrong reason.
  ASSERT_EQ(window_->size(), QSize(1000, 700));
  channels_->save_vault_size();
  EXPECT_EQ(inode_of(file), saved) << "the size saved is not written again";

  // The counter-check: a new width must change the inode, which shows that the comparison above
  // can notice a write.
  window_->resize(1100, 700);
  channels_->save_vault_size();
  EXPECT_NE(inode_of(file), saved);
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Tamsell", "Orbalen");
  EXPECT_EQ(settings.value("VaultWidth").toInt(), 1100);
  EXPECT_EQ(settings.value("VaultHeight").toInt(), 700);
}

// Only a change from the vault to the sign-in page is a lock: the first
// mode at start is not (a panel a link opened stays), the same mode again
// is not.
TEST_F(DesktopChannelsTest, GoingFromTheVaultToTheSignInPageTellsOfTheLock) {
  int locks = 0;
  desktop_host::ChannelSetup setup{program_, entry_, false};
  // SetUp made its channels without this callback, so they are ended and made again on the same
  // hub and window.
  setup.on_locked = [&locks] { ++locks; };
  channels_.reset();
  channels_.emplace(hub_, *window_, std::move(setup));
  window_->show();
  // The modes go auth, vault, vault, auth, auth, and the count goes 0, 0, 0, 1, 1: it rises only
  // on the step from vault to auth.
  call(names::window, "setMode", QVariantMap{{"mode", "auth"}});
  EXPECT_EQ(locks, 0);
  call(names::window, "setMode", QVariantMap{{"mode", "vault"}});
  call(names::window, "setMode", QVariantMap{{"mode", "vault"}});
  EXPECT_EQ(locks, 0);
  call(names::window, "setMode", QVariantMap{{"mode", "auth"}});
  EXPECT_EQ(locks, 1);
  call(names::window, "setMode", QVariantMap{{"mode", "auth"}});
  EXPECT_EQ(locks, 1);
}

// The title follows the language, not the territory: both Chinese locales give the same one, and
// Japanese falls back to the Latin name.
TEST(MainWindow, TitleByLanguageAndStartGeometry) {
  EXPECT_EQ(desktop_host::app_title_for(QLocale(QLocale::Chinese, QLocale::China)), "奥柏伦");
  EXPECT_EQ(desktop_host::app_title_for(QLocale(QLocale::Chinese, QLocale::Taiwan)), "奥柏伦");
  EXPECT_EQ(desktop_host::app_title_for(QLocale(QLocale::English, QLocale::UnitedStates)), "Orbalen");
  EXPECT_EQ(desktop_host::app_title_for(QLocale(QLocale::Japanese, QLocale::Japan)), "Orbalen");
  // This test has no fixture to do it, and Qt needs an application object before the first widget.
  desktop_host_testing::ensure_full_hd_application();
  desktop_host::MainWindow window;
  EXPECT_EQ(window.windowTitle(), desktop_host::app_title_for(QLocale::system()));
  // The start size equals the auth size, 820x540.
  EXPECT_EQ(window.geometry(), QRect(10, 10, 820, 540));
}

}  // namespace desktop_channels_test
