// Filling from the quick-access panel end to end: the vault test core with
// its socket server, the panel engine opened for a browser tab's origin,
// Enter on the suggested login, and the browser extension, through our real
// native host started by a browser, collecting the queued fill for that
// origin and no other.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_core/services/clipboard_security_service.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/reminder_notifications.hpp"
#include "app_core/services/remote_approval.hpp"
#include "app_core/services/usage_stats_service.hpp"
#include "app_core/tests/unknown_site_icons.hpp"
#include "apps/orbalen/bridge/bridge_client.hpp"
#include "apps/orbalen/main/qa_main.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "apps/orbalen/tests/core_hooks/test_core_hooks.h"
#include "apps/orbalen/tests/test_core_client.hpp"
#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"
#include "generated/apps/orbalen/bridge/generated/content_hash.hpp"
#include "generated/apps/orbalen/bridge/records/native.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "platform/desktop/channel_hub.hpp"
#include "platform/ipc_endpoint.hpp"
#include "platform/tests/framed_process.hpp"
#include "safecore/tests/socket_test_client.hpp"
#include "vault_ui/vault/quick_access_dialog.hpp"

namespace apps::orbalen {
namespace quick_access_fill_core_test {

namespace core = app_core::services;
namespace desktop = platform::desktop;
using base::SecretString;
using bridge::testing::process_events_until;
using test_core_client::await;
using test_core_client::test_core;

// The seeded account, the new vault and the unlock in SetUp all take this one value; if they
// differed, the unlock would be refused and no test body would run.
constexpr const char* password = "correct horse battery staple";
const QString channel = QStringLiteral("cn.tamsell.orbalen.qa_panel");

// Lets the clipboard service be built without touching the desktop's clipboard: a write reports
// success and keeps nothing, a read finds nothing.
struct NoClipboard final : core::ClipboardAdapter {
  core::Task<void> set_text(const SecretString&, bool, std::optional<std::int64_t>) override {
    return core::Task<void>::ready({});
  }
  core::Task<std::optional<SecretString>> get_text() override {
    return core::Task<std::optional<SecretString>>::ready(std::nullopt);
  }
};

// No session bus here: a connection to one that is still being set up when
// the process ends is left behind by Qt, which the leak checker counts.
struct NoNotificationBus final : core::NotificationBus {
  core::Task<bool> server_available() override { return core::Task<bool>::ready(false); }
  void notify(const std::string&, const std::string&) override {}
  void on_action(std::function<void(const std::string&)>) override {}
};

class PanelFillCore : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body but still run TearDown. dlerror()
    // puts the loader's own reason in the message when the core library could not be opened.
    ASSERT_NE(test_core(), nullptr) << dlerror();
    auto ready = client_.init(VAULT_TEST_CORE_NAME, bridge::generated::content_hash);
    ASSERT_TRUE(ready.has_value()) << ready.error().message();
    (void)await(api_->lock_vault());
    // decltype takes only the function's type from the hooks header, so this program needs no link
    // to the symbol; the address is looked up by name in the loaded core.
    auto seed = test_core_client::hook<decltype(&orbalen_test_seed_account)>(bridge::testing::hook_names::seed_account);
    ASSERT_EQ(seed(password), 0);
    ASSERT_TRUE(await(api_->create_vault(SecretString(password))).has_value());
    ASSERT_TRUE(await(api_->unlock(SecretString(password))).has_value());
    // Written before the socket server starts, so the permission is on disk before the server or
    // the native host could look for it.
    allow_the_extension();
    ASSERT_TRUE(await(api_->start_native_socket()).has_value());
    auto endpoint = platform::ipc_endpoint::current_endpoint();
    ASSERT_TRUE(endpoint.has_value()) << endpoint.error().display();
    endpoint_ = *endpoint;
    std::ifstream token_file(endpoint_.token);
    // Reads the whole token file. The check that follows shows that the running server has written
    // its token under this test's runtime folder.
    token_.assign(std::istreambuf_iterator<char>(token_file), std::istreambuf_iterator<char>());
    ASSERT_FALSE(token_.empty());

    bridge::ItemInput input;
    input.title = "GitHub";
    bridge::ItemBodyDto_Login login;
    login.username = "octocat";
    login.password = SecretString("hunter2-but-longer");
    login.urls = {{"https://github.com/login", bridge::UrlMatchModeDto{}}};
    input.body = login;
    auto created = await(api_->create_item(input, std::nullopt));
    ASSERT_TRUE(created.has_value());
    item_id_ = created->id;

    auto store = core::PreferencesStore::open(data_ / "preferences.json");
    // Preferences and usage statistics share one store, opened on a file in this test's own
    // folder, so no real settings are read or changed.
    seed_->process = {std::make_shared<core::PreferencesService>(store),
                      std::make_shared<core::UsageStatsService>(store, clock_),
                      std::make_shared<core::ClipboardSecurityService>(std::make_unique<NoClipboard>(), timers_),
                      std::make_shared<core::NoopRemoteApprovalService>()};
    seed_->api = api_;
    seed_->timers = &timers_;
    seed_->favicons = std::make_shared<app_core::testing::UnknownSiteIcons>();
    seed_->notification_bus = std::make_shared<NoNotificationBus>();
    // Stands in for the host end of the panel's channel: it answers with an empty value and notes
    // the method name. It is set before the panel opens, so that no early call goes unrecorded;
    // the test waits for "close" in this list.
    hub_.set_handler(desktop::ChannelEnd::host, channel, [this](const QString& method, const QVariant&) {
      calls_ << method;
      return desktop::ChannelReply(QVariant());
    });
  }
  // The core is the process's own: its socket server, left running, would
  // keep serving from this test's runtime folder to the suites after it.
  void TearDown() override {
    (void)await(api_->lock_vault());
    (void)await(api_->stop_native_socket());
  }

  // Null until the panel has built its card, so callers poll for it. The cast is unchecked: the
  // object name must stay on a QuickAccessDialog and on no other widget.
  vault_ui::vault::quick_access::QuickAccessDialog* card() {
    return static_cast<vault_ui::vault::quick_access::QuickAccessDialog*>(
        panel_.findChild<QWidget*>(QStringLiteral("quick_access_dialog")));
  }
  // The user allowed this extension in a Chromium profile once; the host is
  // linked beside this test program, as it is installed beside the desktop
  // program.
  void allow_the_extension() {
    std::filesystem::create_directories(data_ / "data" / "orbalen");
    std::filesystem::create_directories(data_ / "profile");
    // The same resolved spelling goes into the permission file, the browser's command line and the
    // file it holds open. With a symbolic link in the temporary path, two spellings of one folder
    // would not compare equal.
    profile_ = std::filesystem::weakly_canonical(data_ / "profile").string();
    // The file has to exist: the shell opens it with an exec redirection, and a failed one ends
    // the shell before the native host starts.
    std::ofstream(data_ / "profile" / "Local State") << "{}";
    // The profile path goes through the JSON library, which quotes and escapes it; the extension's
    // address has no character that needs escaping. The stream is a temporary, so the file is
    // closed when this statement ends.
    std::ofstream(data_ / "data" / "orbalen" / "browser_extensions.json")
        << R"({"allowed":[{"browser":"Chromium","extension":")" << extension_ << R"(","profile":)"
        << nlohmann::json(profile_).dump() << R"(,"allowed_at_ms":1}]})";
    // A copy of the shell named "chromium" acts as the browser: the native host's parent process
    // then runs from a file of that name. canonical() resolves /bin/sh first, as it is often a
    // link to another shell.
    std::filesystem::copy_file(std::filesystem::canonical("/bin/sh"), browser_);
    std::filesystem::permissions(browser_, std::filesystem::perms::owner_all);
  }
  // Asks as the extension would for one host's queued fill. The first call starts the native host
  // and later calls reuse it, so all of them speak over one connection. If sending fails the
  // result is a null value; if the host ends without a reply it is an empty object.
  nlohmann::json take_fill(const std::string& host) {
    if (!extension_host_) {
      // After -c and the script, the host's path becomes $0 and the extension's address $1; the
      // profile option is on the shell's command line only. The closing "exit $?" gives the shell
      // something left to do, so it stays alive as the host's parent instead of being replaced by
      // it.
      extension_host_ = std::make_unique<platform::testing::FramedProcess>(
          browser_.string(),
          // The browser holds a file of its profile open, as a browser does.
          std::vector<std::string>{"-c", "exec 9<'" + profile_ + "/Local State'; \"$0\" \"$1\"; exit $?",
                                   ORBALEN_NATIVE_HOST_PATH, extension_, "--user-data-dir=" + profile_});
    }
    if (!extension_host_->send(R"({"type":"get_pending_fill","host":")" + host + R"("})")) return {};
    std::optional<std::string> reply;
    // Events can arrive ahead of the reply on the same stream. They are skipped until another type
    // comes or the stream ends.
    do reply = extension_host_->receive();
    while (reply && nlohmann::json::parse(*reply).value("type", "") == "event");
    return nlohmann::json::parse(reply.value_or("{}"));
  }

  // Members are built in the order they are declared, and a QWidget needs a QApplication. The
  // comma expression creates it ahead of panel_.
  bool application_ = (bridge::testing::ensure_widget_application(), true);
  base::testing::TempDir data_{"orbalen-panel-fill-core"};
  base::testing::ScopedEnv data_dir_{"ORBALEN_DATA_DIR", (data_ / "data").c_str()};
  base::testing::ScopedEnv runtime_dir_{"XDG_RUNTIME_DIR", data_.path().c_str()};
  base::testing::TestClock clock_;
  app_core::time::testing::VirtualTimers timers_{clock_};
  bridge::BridgeClient client_;
  std::shared_ptr<bridge::ZelviBridgeApiImpl> api_ = std::make_shared<bridge::ZelviBridgeApiImpl>(client_);
  QObject owner_;
  PanelSeed* seed_ = new PanelSeed(&owner_);
  desktop::ChannelHub hub_;
  QWidget panel_;
  QStringList calls_;
  platform::ipc_endpoint::Endpoint endpoint_;
  std::string token_;
  std::string item_id_;
  const std::string extension_ = "chrome-extension://abcdefghijklmnopabcdefghijklmnop/";
  const std::filesystem::path browser_ = data_ / "chromium";
  std::string profile_;  // the profile the extension is allowed in
  // Declared last and so destroyed first: the browser process is let go before the temporary
  // folder that holds its program and profile.
  std::unique_ptr<platform::testing::FramedProcess> extension_host_;
};

TEST_F(PanelFillCore, EnterInFillModeQueuesAFillThatOnlyThatOriginCollects) {
  panel_.resize(820, 600);
  qa_panel_main(hub_, panel_, *seed_);
  // The search flag keeps the panel waiting for the user.
  hub_.call(desktop::ChannelEnd::ui, channel, QStringLiteral("shown"),
            QVariantMap{{QStringLiteral("fillOrigin"), QStringLiteral("https://github.com")},
                        {QStringLiteral("fillSearch"), true}});
  // The card and its suggestions arrive through the event loop. The null test comes first in the
  // condition because the card may not exist yet.
  ASSERT_TRUE(process_events_until([&] { return card() != nullptr && card()->list().suggestion_count == 1; }));
  ASSERT_EQ(card()->list().rows.front()->id, item_id_);
  // Sent straight to the field, so the test doesn't depend on the window system giving the panel
  // focus.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(card()->search_field(), &enter);
  ASSERT_TRUE(process_events_until([&] { return calls_.contains("close"); }));

  // The wrong hosts ask first on purpose: if either request used up the fill, the github.com
  // request below would come back empty. That later answer also shows that the same native host
  // does reply.
  EXPECT_EQ(take_fill("evil.example")["data"]["item_id"], nullptr);
  EXPECT_EQ(take_fill("github.io")["data"]["item_id"], nullptr);
  const auto taken = take_fill("github.com");
  EXPECT_EQ(taken["data"]["item_id"], item_id_) << taken.dump();
  EXPECT_EQ(taken["data"]["field"], "all");
  EXPECT_EQ(take_fill("github.com")["data"]["item_id"], nullptr) << "taken once";
}

}  // namespace quick_access_fill_core_test
}  // namespace apps::orbalen
