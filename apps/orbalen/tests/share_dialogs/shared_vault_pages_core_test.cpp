// The shared-vault pages end to end on the real core: two processes, each
// with its own data folder and account, meet on one shared local folder.
// The owner connects, turns sharing on and creates a vault through the
// shared vaults page, then adds the other user from the members page; the
// other side (this test binary again, as a child) connects and turns
// sharing on, later lists and accepts the invitation and sees both users
// on its members page; last the owner removes it from the members page.
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/shared_vault_service.hpp"
#include "apps/orbalen/bridge/bridge_client.hpp"
#include "apps/orbalen/services/ffi_shared_vault_service.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "apps/orbalen/tests/core_hooks/test_core_hooks.h"
#include "apps/orbalen/tests/test_core_client.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "generated/apps/orbalen/bridge/generated/content_hash.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "vault_ui/mobile/adaptive_menu.hpp"
#include "vault_ui/settings/shared_vault_dialogs.hpp"
#include "vault_ui/settings/shared_vault_list_page.hpp"
#include "vault_ui/settings/shared_vault_members_page.hpp"

extern char** environ;

namespace shared_vault_pages_core_test {

namespace bridge = apps::orbalen::bridge;
namespace core = app_core::services;
namespace ds = design_system;
namespace st = vault_ui::settings;
using base::SecretString;

constexpr const char* password = "correct horse battery staple";
// The owner's id sorts before the invited one. The expected member lists rely on that, because
// member_ids() returns them sorted.
constexpr const char* owner_id = "ann@example.com";
constexpr const char* invited_id = "bob@example.com";
// Names the environment variable that carries the shared folder's path to the child. Its presence
// is also what makes InvitedSide run instead of skipping.
constexpr const char* child_share = "ORBALEN_SV_E2E_SHARE";

// Records toasts with an action too, by their message alone, since the tests wait for texts
// whichever way they were shown.
class Toasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string& message, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {
    shown.push_back(message);
  }
  void show_error(const std::string& message) override { shown.push_back("error: " + message); }
  std::vector<std::string> shown;
};

using bridge::testing::wait_core;

// Runs events until the condition holds or 20 seconds pass. It returns false on a timeout without
// failing the test, so the caller decides what that means.
bool wait_for(const std::function<bool()>& done) {
  return bridge::testing::process_events_until(done, std::chrono::seconds(20));
}

// One user: the core on its own data folder with a fresh account, and the
// shared-vault pages over it in a window of their own.
struct Side {
  // ORBALEN_DATA_DIR must be set before a Side is built: the owner's test sets it itself, and the
  // child receives it in its environment. The checks are EXPECTs because gtest's fatal assertions
  // cannot be used in a constructor.
  Side() {
    ds::testing::ensure_widget_application();
    EXPECT_NE(test_core_client::test_core(), nullptr) << dlerror();
    auto ready = client.init(VAULT_TEST_CORE_NAME, bridge::generated::content_hash);
    EXPECT_TRUE(ready.has_value());
    api = std::make_unique<bridge::ZelviBridgeApiImpl>(client);
    wait_core(api->lock_vault());
    using Seed = decltype(&orbalen_test_seed_account);
    auto seed = reinterpret_cast<Seed>(dlsym(test_core_client::test_core(), bridge::testing::hook_names::seed_account));
    EXPECT_EQ(seed(password), 0);
    wait_core(api->create_vault(SecretString(password)));
    shared = std::make_shared<apps::orbalen::services::FfiSharedVaultService>(*api);
    calls = std::make_shared<apps::orbalen::services::FfiSharedVaultBridgeCalls>(*api);
    scope = std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
        app_core::state::override_value(core::shared_vault_service_provider,
                                        std::static_pointer_cast<core::SharedVaultService>(shared)),
        app_core::state::override_value(core::shared_vault_bridge_calls_provider,
                                        std::static_pointer_cast<core::SharedVaultBridgeCalls>(calls))});
    // The toasts are compared with English texts, so the language is fixed here.
    scope->set(core::locale_provider, core::AppLocale::En);
    // Low enough for the narrow layout, whose member menu is a sheet of rows.
    window.resize(460, 480);
    ds::install_theme(window, ds::ZelviTheme::of(ds::Brightness::light));
    window.show();
  }
  // Holds plain pointers to members of this Side, so the dialogs and the page callbacks that keep
  // a copy must not outlive it.
  st::DialogContext dialog_context() {
    return {&window, scope.get(), &app_core::l10n::AppLocalizations::en(), &toasts, ds::Scale()};
  }
  st::SharedVaultListPage* open_list() {
    st::SharedVaultListPageParts parts;
    parts.scope = scope.get();
    parts.toasts = &toasts;
    parts.dialogs = st::shared_vault_dialogs_for(dialog_context());
    // The window is the parent and deletes the page; the list member only points to it.
    list = new st::SharedVaultListPage(std::move(parts), &window);
    list->setGeometry(window.rect());
    list->show();
    return list;
  }
  st::SharedVaultMembersPage* open_members(const std::string& shared_id) {
    // find() takes the first visible match, so the list page is hidden to keep its widgets from
    // being picked in place of the members page's.
    if (list) list->hide();
    st::SharedVaultMembersPageParts parts;
    parts.scope = scope.get();
    parts.toasts = &toasts;
    parts.shared_vault_id = shared_id;
    const auto dialog = dialog_context();
    // Turns the dialog's task into the page's yes or no: done gets true only when the task
    // succeeded and its value is true, so a failure counts the same as a cancelled dialog. Context
    // and id are captured by value because the page calls this after open_members() has returned.
    parts.add_member = [dialog, shared_id](std::function<void(bool)> done) {
      st::show_add_shared_member_dialog(dialog, shared_id).then(nullptr, [done](core::Task<bool>::Result r) {
        done(r && *r);
      });
    };
    parts.remove_member = [dialog, shared_id](const core::SharedMember& member, std::function<void(bool)> done) {
      st::show_remove_member_dialog(dialog, shared_id, member).then(nullptr, [done](core::Task<bool>::Result r) {
        done(r && *r);
      });
    };
    members = new st::SharedVaultMembersPage(std::move(parts), &window);
    members->setGeometry(window.rect());
    members->show();
    return members;
  }
  template <class T = QWidget>
  T* find(const char* name) const {
    // Several widgets can carry the same object name, for example on a hidden page. Visibility is
    // judged relative to the window, and null means that none shows right now.
    for (auto* widget : window.findChildren<T*>(QString::fromLatin1(name)))
      if (widget->isVisibleTo(&window)) return widget;
    return nullptr;
  }
  // Waits first, because buttons appear only once a page has loaded its data. A failed ASSERT
  // leaves just this helper and not the test that called it; the caller goes on unless it checks
  // HasFatalFailure().
  void press(const char* name) {
    ASSERT_TRUE(wait_for([&] { return find<ds::ZelviButton>(name) != nullptr; })) << name;
    find<ds::ZelviButton>(name)->click();
  }
  void type(const char* name, const QString& text) {
    ASSERT_TRUE(wait_for([&] { return find<ds::ZelviInput>(name) != nullptr; })) << name;
    find<ds::ZelviInput>(name)->set_text(text);
  }
  // A dialog's own widget stays hidden (its content shows in its frame's
  // panel): the one whose panel shows.
  template <class D>
  D* dialog(const char* name) {
    const auto open = [&]() -> D* {
      for (auto* widget : window.findChildren<D*>(QString::fromLatin1(name)))
        if (widget->parentWidget() != nullptr && widget->parentWidget()->isVisibleTo(&window)) return widget;
      return nullptr;
    };
    // An EXPECT, since gtest's fatal assertions need a function returning void. After a timeout
    // the result is null, which the callers assert on.
    EXPECT_TRUE(wait_for([&] { return open() != nullptr; })) << name;
    return open();
  }
  // Looks through everything shown so far, as the list is not cleared. A text that was already
  // toasted once would therefore end a later wait immediately.
  bool toasted(const std::string& text) const {
    return std::find(toasts.shown.begin(), toasts.shown.end(), text) != toasts.shown.end();
  }
  QStringList member_ids() const {
    QStringList ids;
    for (auto* label : window.findChildren<QLabel*>("member_user_id"))
      if (label->isVisibleTo(&window)) ids << label->text();
    // Sorted, so the comparisons do not depend on the order in which the page lists its members.
    ids.sort();
    return ids;
  }

  // Connects the shared folder and turns sharing on, through the page.
  void connect_and_enable(const QString& folder, const char* user_id) {
    open_list();
    press("storage_connect");
    auto* connect = dialog<st::ConnectStorageDialog>("connect_storage_dialog");
    ASSERT_NE(connect, nullptr);
    // The kind is chosen before the folder is typed; type() then waits until the folder field
    // shows.
    connect->choose_kind("local_folder");
    type("connect_folder", folder);
    connect->submit();
    // The storage_change widget is the page's sign that the folder is connected. If it does not
    // appear, the dialog's own error text goes into the failure message.
    ASSERT_TRUE(wait_for([&] { return find("storage_change") != nullptr; })) << connect_error();
    press("identity_turn_on");
    auto* enable = dialog<st::IdentityDialog>("enable_sharing_dialog");
    ASSERT_NE(enable, nullptr);
    type("enable_email", user_id);
    type("enable_password", password);
    enable->submit();
    // The dialog stays open on a result view after success, so the published flag is read there
    // before finish_done() ends it.
    ASSERT_TRUE(wait_for([&] { return enable->showing_result(); })) << enable->error_text().toStdString();
    EXPECT_TRUE(enable->published());
    enable->finish_done();
    ASSERT_TRUE(wait_for([&] { return find("identity_fingerprint") != nullptr; }));
  }
  std::string connect_error() const {
    // Any visible label of this name will do, so this reports errors of other dialogs as well; the
    // add-member step uses it that way.
    auto* error = find<QLabel>("dialog_error");
    return error ? error->text().toStdString() : std::string();
  }

  // First, so the application exists before the window below is made.
  struct Application {
    Application() { ds::testing::ensure_widget_application(); }
  } application;
  // Members are built in this order and destroyed in reverse. The client therefore outlives the
  // api, and the api outlives the services that were given a reference to it.
  bridge::BridgeClient client;
  std::unique_ptr<bridge::ZelviBridgeApiImpl> api;
  std::shared_ptr<apps::orbalen::services::FfiSharedVaultService> shared;
  std::shared_ptr<apps::orbalen::services::FfiSharedVaultBridgeCalls> calls;
  std::unique_ptr<app_core::state::Scope> scope;
  Toasts toasts;
  // Declared after the scope and the toasts, so it is destroyed before them together with the
  // pages it owns, which hold pointers to both.
  QWidget window;
  st::SharedVaultListPage* list = nullptr;
  st::SharedVaultMembersPage* members = nullptr;
};

// The other process: started with pipes; prints one line per step.
class Child {
 public:
  // Starts this same binary with one pipe as its standard input and another as its standard
  // output.
  Child(const std::string& data, const std::string& share) {
    int in[2], out[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copies made by adddup2 do
    // not carry the flag and stay open as its input and output. Otherwise the child would hold the
    // write end of its own input and could not see it end.
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view line(*entry);
      // Old entries for both variables are dropped before the new ones are added. This process
      // already has its own ORBALEN_DATA_DIR, and with two entries of one name the child might
      // read the owner's folder.
      if (line.starts_with("ORBALEN_DATA_DIR=") || line.starts_with(child_share)) continue;
      env.emplace_back(line);
    }
    env.push_back("ORBALEN_DATA_DIR=" + data);
    env.push_back(std::string(child_share) + "=" + share);
    std::vector<char*> envp;
    // The pointers refer to the strings in env, so they are taken only once env is complete; a
    // later push_back could move the strings. The list must end with a null pointer.
    for (auto& line : env) envp.push_back(line.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    // Limits the child to the invited user's test. Without the filter it would run every test in
    // the binary, this one included. The strings are local variables because argv needs writable
    // characters.
    std::string filter = "--gtest_filter=SharedVaultPagesCore.InvitedSide";
    char* argv[] = {self.data(), filter.data(), nullptr};
    // On Linux this path leads to the running binary, whatever the working directory or the name
    // it was started with.
    EXPECT_EQ(::posix_spawn(&pid_, "/proc/self/exe", &actions, nullptr, argv, envp.data()), 0);
    // The child has its copies by now, so its ends are closed here. If the write end of its output
    // stayed open in this process, next() would wait forever after the child had exited.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  // Also runs when the test returns early on a failed ASSERT, so the child is still waited for.
  // After an explicit finish() the call does nothing more, since both the descriptor and the pid
  // are already -1.
  ~Child() {
    finish();
    ::close(output_);
  }
  // Ends its input and waits: its exit status (gtest's 0 when its side passed).
  int finish() {
    // The input is closed before waiting: a child blocked in hear() then sees the end of its input
    // and moves on. Waiting first could leave both processes stuck.
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    if (pid_ > 0 && ::waitpid(pid_, &status_, 0) == pid_) pid_ = -1;
    // The status is kept in a member, so a repeated call gives the same answer. A child ended by a
    // signal gives -1.
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  void send(const std::string& line) {
    const auto text = line + "\n";
    EXPECT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // The next line starting with "sv " (gtest's own output goes to the error
  // output).
  std::string next() {
    // Blocks without a time limit and without running Qt events. One read can bring several lines
    // or part of one: after "sv enabled\nsv jo" the call returns "enabled", and "sv jo" stays in
    // the buffer until the rest arrives.
    while (true) {
      const auto end = buffer_.find('\n');
      if (end != std::string::npos) {
        auto line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        if (line.starts_with("sv ")) return line.substr(3);
        // Its test output, so that a failure on its side shows in this run's log.
        std::fprintf(stderr, "[invited side] %s\n", line.c_str());
        continue;
      }
      char chunk[512];
      const auto got = ::read(output_, chunk, sizeof chunk);
      // The end of the output or a read error gives an empty string, which fails the caller's
      // comparison with the expected step.
      if (got <= 0) return {};
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  int input_ = -1;
  int output_ = -1;
  std::string buffer_;
};

void say(const std::string& line) {
  // The prefix is what next() looks for to tell a step from the rest of the output.
  std::printf("sv %s\n", line.c_str());
  // Standard output is a pipe here and therefore buffered in blocks; without the flush the step
  // could sit in the buffer while the other process waits for it.
  std::fflush(stdout);
}

// Reads up to the newline that send() adds. If the input ends first, it returns what has arrived,
// which is an empty string when there was nothing.
std::string hear() {
  std::string line;
  int c = 0;
  while ((c = std::getchar()) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  return line;
}

TEST(SharedVaultPagesCore, TwoUsersShareAVaultThroughThePages) {
  QTemporaryDir data;
  QTemporaryDir other;
  QTemporaryDir share;
  ASSERT_TRUE(data.isValid() && other.isValid() && share.isValid());
  // Has to come before the Side below, whose constructor starts the core.
  qputenv("ORBALEN_DATA_DIR", data.path().toUtf8());
  Side ann;
  ann.connect_and_enable(share.path(), owner_id);
  // The ASSERTs in connect_and_enable() return only from that function, so the test has to stop
  // itself here.
  if (HasFatalFailure()) return;

  // Creating: storage and identity are there, so only the create dialog opens.
  ann.press("vaults_new");
  auto* create = ann.dialog<st::CreateSharedVaultDialog>("create_shared_vault_dialog");
  ASSERT_NE(create, nullptr);
  ann.type("create_name", "Family");
  ann.type("create_password", password);
  create->submit();
  ASSERT_TRUE(wait_for([&] { return ann.find("vault_row") != nullptr; }));
  EXPECT_TRUE(ann.toasted("Created \"Family\" — switch to it from the vault switcher"));
  const auto vaults = ann.scope->read(core::my_shared_vaults_provider);
  ASSERT_TRUE(vaults.data() && vaults.data()->size() == 1u);
  const auto shared_id = vaults.data()->front().shared_vault_id;

  Child bob(other.path().toStdString(), share.path().toStdString());
  // The owner can add the other user only after that side has published its identity, which
  // happens while it turns sharing on. This step is the signal for it.
  ASSERT_EQ(bob.next(), "enabled");

  ann.open_members(shared_id);
  ASSERT_TRUE(wait_for([&] { return ann.member_ids() == QStringList{owner_id}; }));
  ann.press("members_add");
  auto* add = ann.dialog<st::AddSharedMemberDialog>("add_member_dialog");
  ASSERT_NE(add, nullptr);
  ann.type("add_email", invited_id);
  add->next();
  // next() starts the lookup of the typed user; the password and the confirmation follow once an
  // identity has been found.
  ASSERT_TRUE(wait_for([&] { return add->form().identity().has_value(); })) << add->error_text().toStdString();
  add->set_ticked(true);
  ann.type("add_password", password);
  add->add();
  ASSERT_TRUE(wait_for([&] { return ann.toasted("Member added"); })) << ann.connect_error();
  ASSERT_TRUE(wait_for([&] { return ann.member_ids() == QStringList({owner_id, invited_id}); }));

  // Sent only after the member is listed, because the other side refreshes its invitations once
  // and then waits for the entry to appear.
  bob.send("join");
  EXPECT_EQ(bob.next(), "joined Family");
  EXPECT_EQ(bob.next(), std::string("members ") + owner_id + "," + invited_id);

  // The removal: the member's menu (a sheet in this narrow window), then the dialog.
  ann.press("member_more");
  ASSERT_TRUE(wait_for([&] { return ann.window.findChild<vault_ui::mobile::AdaptiveMenuRow*>() != nullptr; }));
  // Takes the first row of the sheet. That it is the removal is confirmed by the dialog awaited
  // below.
  auto* remove_row = ann.window.findChild<vault_ui::mobile::AdaptiveMenuRow*>();
  QTest::mouseClick(remove_row, Qt::LeftButton);
  auto* remove = ann.dialog<st::RemoveMemberDialog>("remove_member_dialog");
  ASSERT_NE(remove, nullptr);
  remove->password_field()->set_text(password);
  remove->submit();
  ASSERT_TRUE(wait_for([&] { return ann.toasted(std::string("Removed ") + invited_id); }))
      << remove->error_text().toStdString();
  ASSERT_TRUE(wait_for([&] { return ann.member_ids() == QStringList{owner_id}; }));
  // The other side has been waiting in hear() since it reported its members, so it stays alive
  // throughout the removal. It does not check the word, only that a line arrives.
  bob.send("quit");
  EXPECT_EQ(bob.next(), "done");
  // Zero means that the checks in the child passed too; failures there do not reach this process
  // in any other way than its exit status and its printed output.
  EXPECT_EQ(bob.finish(), 0) << "the invited side failed (its output is above)";
}

// The invited user's side, run only as the child of the test above.
TEST(SharedVaultPagesCore, InvitedSide) {
  const char* share = std::getenv(child_share);
  // Skipping keeps an ordinary run of the whole binary from connecting to no folder and then
  // blocking on standard input.
  if (share == nullptr) GTEST_SKIP() << "runs as the other process of TwoUsersShareAVaultThroughThePages";
  Side bob;
  bob.connect_and_enable(QString::fromUtf8(share), invited_id);
  if (HasFatalFailure()) return;
  say("enabled");
  // Blocks until the owner has added this user. If the owner's test ends early, its pipe closes,
  // hear() returns an empty string and this side fails instead of hanging.
  ASSERT_EQ(hear(), "join");
  bob.press("invites_refresh");
  ASSERT_TRUE(wait_for([&] { return bob.find("invite_join") != nullptr; }));
  bob.press("invite_join");
  auto* accept = bob.dialog<st::AcceptInviteDialog>("accept_invite_dialog");
  ASSERT_NE(accept, nullptr);
  accept->set_ticked(true);
  accept->password_field()->set_text(password);
  accept->submit();
  ASSERT_TRUE(wait_for([&] { return bob.toasted("Joined \"Family\" — switch to it from the vault switcher"); }))
      << accept->error_text().toStdString();
  say("joined Family");
  // The join invalidated the list: its id once it has been read again.
  std::string shared_id;
  // Reads the provider anew on each turn, since one early read could still find no vault. On a
  // timeout the id stays empty, and the member list reported below gives that away.
  wait_for([&] {
    const auto vaults = bob.scope->read(core::my_shared_vaults_provider);
    if (vaults.data() && !vaults.data()->empty()) shared_id = vaults.data()->front().shared_vault_id;
    return !shared_id.empty();
  });
  bob.open_members(shared_id);
  // The outcome is not asserted here: after a timeout the reported line carries fewer ids, and the
  // comparison in the owner's test fails.
  wait_for([&] { return bob.member_ids().size() == 2; });
  say("members " + bob.member_ids().join(",").toStdString());
  hear();
  say("done");
}

}  // namespace shared_vault_pages_core_test
