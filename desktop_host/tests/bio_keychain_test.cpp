// The "cn.tamsell.orbalen.bio_keychain" channel on the file-backed test
// authenticator: the argument check, values that leave only after a check,
// replacement, cancel, delete, the methods of this platform, the prompt
// count that keeps the panel up, and both engines on one store.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QVariantMap>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_core/tests/gui_test_support.hpp"
#include "base/tests/temp_dir.hpp"
#include "desktop_host/bio_keychain.hpp"
#include "desktop_host/panel_controller.hpp"
#include "desktop_host/tests/quick_access_fakes.hpp"
#include "platform/desktop/file_authenticator.hpp"

namespace bio_keychain_test {

namespace desktop = platform::desktop;
using desktop::ChannelEnd;
using desktop::ChannelError;
using desktop::ChannelReply;
using desktop::NotImplemented;

// Replies are compared as whole maps, so an extra key, such as a value that should not be there,
// fails a test.
QVariantMap status_map(const QString& status) { return {{"status", status}}; }

QVariantMap ok_with(const QString& value) { return {{"status", "ok"}, {"value", value}}; }

// Wires a real BioKeychain and PanelController to a hub, with the user's check played by a file.
// Tests choose the outcome of the next check by writing a word with answer: "ok", "canceled",
// "error", or "hold" for a check that stays open.
class BioKeychainTest : public ::testing::Test {
 protected:
  BioKeychainTest() {
    app_core::testing::ensure_application();
    // The file has to exist for the check to count as available, so it is written before the
    // authenticator is made.
    answer("ok");
    panel_.emplace(desktop_host::PanelHooks{}, [this](desktop::ChannelHub&, desktop_host::PanelController&) {
      auto surface = std::make_unique<quick_access_fakes::FakeSurface>(QRect(0, 0, 1280, 800));
      surface_ = surface.get();
      return surface;
    });
    // The callback does two jobs: it records each count for the tests and passes it to the panel,
    // which must therefore be built first.
    keychain_.emplace(desktop::testing::make_file_authenticator(answer_file()), [this](int count) {
      counts_.push_back(count);
      panel_->set_prompt_count(count);
    });
    keychain_->register_channel(hub_);
  }

  std::filesystem::path answer_file() const { return folder_.path() / "answer"; }
  void answer(const std::string& word) { std::ofstream(answer_file()) << word << "\n"; }

  // Sends a call; the reply once it came (none while it is pending).
  std::shared_ptr<std::optional<ChannelReply>> send(const QString& method, const QVariant& arguments = {},
                                                    desktop::ChannelHub* hub = nullptr) {
    // The callback holds its own share of the reply, so it can still write there after send has
    // returned.
    auto reply = std::make_shared<std::optional<ChannelReply>>();
    (hub != nullptr ? *hub : hub_)
        .call(ChannelEnd::host, desktop_host::channel_names::bio_keychain, method, arguments,
              [reply](const ChannelReply& r) { *reply = r; });
    return reply;
  }

  ChannelReply call(const QString& method, const QVariant& arguments = {}, desktop::ChannelHub* hub = nullptr) {
    auto reply = send(method, arguments, hub);
    EXPECT_TRUE(app_core::testing::process_events_until([&] { return reply->has_value(); })) << method.toStdString();
    // If no reply came, the expectation above has already failed the test; the fallback only
    // avoids reading an empty optional.
    return reply->value_or(NotImplemented{});
  }

  // For checking that something has not happened: there is no condition to wait for, so it runs a
  // fixed ten rounds of events.
  void settle() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  }

  base::testing::TempDir folder_{"orbalen-bio-keychain"};
  desktop::ChannelHub hub_;
  // The panel and the keychain are optionals so that they are constructed only after
  // ensure_application has run.
  std::optional<desktop_host::PanelController> panel_;
  quick_access_fakes::FakeSurface* surface_ = nullptr;
  std::optional<desktop_host::BioKeychain> keychain_;
  // The prompt counts in the order they were reported; empty means that no check was started.
  std::vector<int> counts_;
};

TEST_F(BioKeychainTest, EachCallAnswersAsTheTableSaysAndOnlyAReadWithAValueAsksForACheck) {
  struct Row {
    const char* what;
    QString method;
    QVariant arguments;
    ChannelReply reply;
  };
  const ChannelError bad_args{"bad_args", "expect {name, value}"};
  // The rows below depend on this value: it is the one "has" finds, and the failed writes must not
  // disturb it.
  call("write", QVariantMap{{"name", "kept"}, {"value", "v1"}});
  const std::vector<Row> rows = {
      {"write without a value", "write", QVariantMap{{"name", "k"}}, bad_args},
      {"write with an empty value", "write", QVariantMap{{"name", "k"}, {"value", ""}}, bad_args},
      {"write with an empty name", "write", QVariantMap{{"name", ""}, {"value", "v"}}, bad_args},
      {"write with a value of another type", "write", QVariantMap{{"name", "k"}, {"value", 5}}, bad_args},
      {"write with arguments that are no map", "write", QVariant(QStringLiteral("k")), bad_args},
      {"read of a name never written", "read", QVariantMap{{"name", "never"}}, QVariant(status_map("not_found"))},
      {"has of a name never written", "has", QVariantMap{{"name", "never"}}, QVariant(false)},
      {"has of a written name", "has", QVariantMap{{"name", "kept"}}, QVariant(true)},
      {"delete of a missing name", "delete", QVariantMap{{"name", "never"}}, QVariant()},
      {"cancel with nothing pending", "cancel", QVariant(), QVariant()},
      {"an unknown method", "seal", QVariantMap{{"name", "kept"}}, NotImplemented{}},
  };
  answer("hold");  // a check would hang: every row must answer at once
  for (const auto& row : rows) {
    EXPECT_EQ(call(row.method, row.arguments), row.reply) << row.what;
  }
  // This covers the setup write as well, so storing a value is shown to need no check either.
  EXPECT_TRUE(counts_.empty()) << "a row asked for the user's check";
  // The failed writes left the earlier value as it was.
  answer("ok");
  EXPECT_EQ(call("read", QVariantMap{{"name", "kept"}}), ChannelReply(QVariant(ok_with("v1"))));
}

// The second value holds characters outside ASCII, so the read also shows that such text comes
// back unchanged.
TEST_F(BioKeychainTest, ASecondWriteReplacesTheValueAndDeleteForgetsIt) {
  EXPECT_EQ(call("has", QVariantMap{{"name", "key"}}), ChannelReply(QVariant(false)));
  EXPECT_EQ(call("write", QVariantMap{{"name", "key"}, {"value", "first"}}), ChannelReply(QVariant(status_map("ok"))));
  EXPECT_EQ(call("write", QVariantMap{{"name", "key"}, {"value", "second 秘密"}}),
            ChannelReply(QVariant(status_map("ok"))));
  EXPECT_EQ(call("has", QVariantMap{{"name", "key"}}), ChannelReply(QVariant(true)));
  // A "prompt" argument changes nothing.
  EXPECT_EQ(call("read", QVariantMap{{"name", "key"}, {"prompt", "Unlock"}}),
            ChannelReply(QVariant(ok_with("second 秘密"))));
  EXPECT_EQ(call("delete", QVariantMap{{"name", "key"}}), ChannelReply(QVariant()));
  EXPECT_EQ(call("has", QVariantMap{{"name", "key"}}), ChannelReply(QVariant(false)));
  EXPECT_EQ(call("read", QVariantMap{{"name", "key"}}), ChannelReply(QVariant(status_map("not_found"))));
}

// Refusal and failure stay distinct: the first is a bare "canceled" status, the second carries an
// error code. verify goes through the same check but has no value to return, so its success is the
// status alone.
TEST_F(BioKeychainTest, ACheckThatIsRefusedOrFailsReleasesNothing) {
  call("write", QVariantMap{{"name", "key"}, {"value", "secret"}});
  answer("canceled");
  EXPECT_EQ(call("read", QVariantMap{{"name", "key"}}), ChannelReply(QVariant(status_map("canceled"))));
  answer("error");
  EXPECT_EQ(call("read", QVariantMap{{"name", "key"}}),
            ChannelReply(QVariant(QVariantMap{{"status", "error"}, {"code", qint64(-1)}})));
  EXPECT_EQ(call("verify", QVariantMap{{"reason", "Show the password"}}),
            ChannelReply(QVariant(QVariantMap{{"status", "error"}, {"code", qint64(-1)}})));
  answer("ok");
  EXPECT_EQ(call("verify", QVariantMap{{"reason", "Show the password"}}), ChannelReply(QVariant(status_map("ok"))));
}

TEST_F(BioKeychainTest, ACancelEndsThePendingCheckAndAnswersAtOnce) {
  call("write", QVariantMap{{"name", "key"}, {"value", "secret"}});
  answer("hold");
  auto read = send("read", QVariantMap{{"name", "key"}});
  // Lets the read get as far as its check; without this the next line could pass merely because
  // nothing had been processed yet.
  settle();
  EXPECT_FALSE(read->has_value()) << "the check did not wait for the user";
  EXPECT_EQ(call("cancel"), ChannelReply(QVariant()));
  // No events are processed between the cancel's reply and this line, so the read must have been
  // answered by the time the cancel was.
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ(**read, ChannelReply(QVariant(status_map("canceled"))));
  // The next check runs anew.
  answer("ok");
  EXPECT_EQ(call("read", QVariantMap{{"name", "key"}}), ChannelReply(QVariant(ok_with("secret"))));
}

TEST_F(BioKeychainTest, ANewCheckEndsTheOneBeforeItAsCanceled) {
  call("write", QVariantMap{{"name", "key"}, {"value", "secret"}});
  answer("hold");
  auto first = send("read", QVariantMap{{"name", "key"}});
  settle();
  // The answer is still "hold", so this check stays open too, and the first can only have ended
  // because the second began. The pair also shows that a verify displaces a read, not just another
  // read.
  auto second = send("verify", QVariantMap{{"reason", "again"}});
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return first->has_value(); }));
  EXPECT_EQ(**first, ChannelReply(QVariant(status_map("canceled"))));
  EXPECT_FALSE(second->has_value());
  call("cancel");
  EXPECT_EQ(**second, ChannelReply(QVariant(status_map("canceled"))));
  // The displaced check must give up its place in the count as well: two checks began and both
  // ended, which leaves 0.
  EXPECT_EQ(keychain_->prompt_count(), 0);
}

// Follows one check from start to end: the count rises to 1, the panel ignores the loss of focus,
// the count returns to 0, and the same loss of focus then hides the panel.
TEST_F(BioKeychainTest, ThePromptCountKeepsThePanelUpWhileACheckRuns) {
  call("write", QVariantMap{{"name", "key"}, {"value", "secret"}});
  panel_->show({});
  ASSERT_TRUE(panel_->visible());
  answer("hold");
  auto read = send("read", QVariantMap{{"name", "key"}});
  settle();
  EXPECT_EQ(keychain_->prompt_count(), 1);
  panel_->deactivated();  // the prompt took the focus
  EXPECT_TRUE(panel_->visible());
  call("cancel");
  EXPECT_EQ(keychain_->prompt_count(), 0);
  // Exactly one rise and one fall; the write at the start added no entry.
  EXPECT_EQ(counts_, (std::vector<int>{1, 0}));
  // The same call as before, now with a count of 0, so the count is what made the difference.
  panel_->deactivated();
  EXPECT_FALSE(panel_->visible());
}

TEST_F(BioKeychainTest, BothEnginesShareOneStoreAndThePlatformsKind) {
  desktop::ChannelHub panel_hub;
  // One keychain serves two hubs here, as with two engines; the last argument of call picks the
  // hub, and without it the fixture's own is used.
  keychain_->register_channel(panel_hub);
  call("write", QVariantMap{{"name", "key"}, {"value", "from main"}});
  EXPECT_EQ(call("has", QVariantMap{{"name", "key"}}, &panel_hub), ChannelReply(QVariant(true)));
  EXPECT_EQ(call("read", QVariantMap{{"name", "key"}}, &panel_hub), ChannelReply(QVariant(ok_with("from main"))));
  EXPECT_EQ(call("available"), ChannelReply(QVariant(true)));
  EXPECT_EQ(call("kind"), ChannelReply(QVariant(QStringLiteral("system"))));
  // No usable check: unavailable, no kind, and nothing leaves.
  std::filesystem::remove(answer_file());
  EXPECT_EQ(call("available"), ChannelReply(QVariant(false)));
  EXPECT_EQ(call("kind"), ChannelReply(QVariant(QString())));
  // Kept in a named variable because get_if returns a pointer into it.
  const auto refused = call("read", QVariantMap{{"name", "key"}}, &panel_hub);
  const auto* map = std::get_if<QVariant>(&refused);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->toMap().value("status"), "error");
  // The value was written and read earlier in this test, so its absence here comes from the
  // missing check and not from a missing entry.
  EXPECT_FALSE(map->toMap().contains("value"));
}

}  // namespace bio_keychain_test
