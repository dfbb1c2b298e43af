// The channel hub delivers queued, answers unknown channels with "not
// implemented", and reads arguments by the absent rule.
#include <gtest/gtest.h>

#include <QVariantMap>

#include <vector>

#include "app_core/tests/gui_test_support.hpp"
#include "platform/desktop/channel_hub.hpp"
#include "platform/desktop/tests/desktop_test_support.hpp"

namespace channel_hub_test {

using platform::desktop::ChannelArguments;
using platform::desktop::ChannelEnd;
using platform::desktop::ChannelError;
using platform::desktop::ChannelHub;
using platform::desktop::ChannelReply;
using platform::desktop::NotImplemented;

TEST(ChannelHub, ACallRunsLaterFromTheEventLoopAndGetsItsReply) {
  desktop_test_support::ensure_gui_application();
  ChannelHub hub;
  std::vector<QString> seen;
  hub.set_handler(ChannelEnd::host, "demo", [&](const QString& method, const QVariant& arguments) -> ChannelReply {
    seen.push_back(method + ":" + arguments.toString());
    return QVariant(42);
  });
  std::optional<ChannelReply> reply;
  hub.call(ChannelEnd::host, "demo", "ask", QString("x"), [&](const ChannelReply& r) { reply = r; });
  EXPECT_TRUE(seen.empty()) << "delivered inside the caller";
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return reply.has_value(); }));
  EXPECT_EQ(seen, std::vector<QString>{"ask:x"});
  ASSERT_TRUE(std::holds_alternative<QVariant>(*reply));
  EXPECT_EQ(std::get<QVariant>(*reply).toInt(), 42);
}

TEST(ChannelHub, ACallMadeFromAHandlerWaitsUntilTheHandlerReturned) {
  desktop_test_support::ensure_gui_application();
  ChannelHub hub;
  std::vector<QString> order;
  hub.set_handler(ChannelEnd::ui, "demo", [&](const QString& method, const QVariant&) -> ChannelReply {
    order.push_back("enter " + method);
    if (method == "first") hub.call(ChannelEnd::ui, "demo", "second");
    order.push_back("leave " + method);
    return QVariant();
  });
  hub.call(ChannelEnd::ui, "demo", "first");
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return order.size() == 4; }));
  EXPECT_EQ(order, (std::vector<QString>{"enter first", "leave first", "enter second", "leave second"}));
}

TEST(ChannelHub, EndsAreApartAndAMissingHandlerAnswersNotImplemented) {
  desktop_test_support::ensure_gui_application();
  ChannelHub hub;
  hub.set_handler(ChannelEnd::ui, "demo", [](const QString&, const QVariant&) -> ChannelReply {
    return ChannelError{"bad_args", "expect {text}"};
  });
  std::vector<ChannelReply> replies;
  hub.call(ChannelEnd::host, "demo", "m", {}, [&](const ChannelReply& r) { replies.push_back(r); });
  hub.call(ChannelEnd::ui, "demo", "m", {}, [&](const ChannelReply& r) { replies.push_back(r); });
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return replies.size() == 2; }));
  EXPECT_EQ(replies[0], ChannelReply(NotImplemented{}));
  EXPECT_EQ(replies[1], ChannelReply(ChannelError{"bad_args", "expect {text}"}));
  hub.remove_handler(ChannelEnd::ui, "demo");
  EXPECT_FALSE(hub.has_handler(ChannelEnd::ui, "demo"));
}

struct AbsentCase {
  const char* name;
  QVariant arguments;
  std::optional<QString> text;
  std::optional<bool> flag;
};

TEST(ChannelArguments, AMissingKeyAnotherTypeOrNoMapCountsAsAbsent) {
  const std::vector<AbsentCase> cases = {
      {"both present", QVariantMap{{"text", "hi"}, {"enabled", true}}, QString("hi"), true},
      {"empty text is present", QVariantMap{{"text", ""}, {"enabled", false}}, QString(""), false},
      {"missing keys", QVariantMap{{"other", "x"}}, std::nullopt, std::nullopt},
      {"other types", QVariantMap{{"text", 5}, {"enabled", "true"}}, std::nullopt, std::nullopt},
      {"bool for text, int for flag", QVariantMap{{"text", true}, {"enabled", 1}}, std::nullopt, std::nullopt},
      {"null values", QVariantMap{{"text", QVariant()}, {"enabled", QVariant()}}, std::nullopt, std::nullopt},
      {"a list, no map", QVariantList{"hi", true}, std::nullopt, std::nullopt},
      {"a bare text", QString("hi"), std::nullopt, std::nullopt},
      {"nothing", QVariant(), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const ChannelArguments arguments(c.arguments);
    EXPECT_EQ(arguments.text("text"), c.text) << c.name;
    EXPECT_EQ(arguments.flag("enabled"), c.flag) << c.name;
  }
}

TEST(ChannelReplies, AFailureReadsAsOneLineAndAValueAsNone) {
  using platform::desktop::failure_text;
  EXPECT_EQ(failure_text(ChannelReply(QVariant())), std::nullopt);
  EXPECT_EQ(failure_text(ChannelReply(QVariant(false))), std::nullopt);
  EXPECT_EQ(failure_text(ChannelReply(platform::desktop::ChannelError{"locked", "the keyring is locked"})),
            "locked: the keyring is locked");
  EXPECT_EQ(failure_text(ChannelReply(platform::desktop::ChannelError{"busy", ""})), "busy");
  EXPECT_EQ(failure_text(ChannelReply(platform::desktop::NotImplemented{})), "not implemented");
}

}  // namespace channel_hub_test
