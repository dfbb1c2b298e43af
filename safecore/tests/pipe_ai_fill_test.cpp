// Website fills over the real socket: an AI fill is put to the user, then
// queued for the browser extension and opened through the recording
// opener; the site must be one of the login's and https; the answer "until
// lock" spares only a verified client the next question.
#include <gtest/gtest.h>

#include <string>

#include "safecore/native_socket/pipe_state.hpp"
#include "safecore/session/lock.hpp"
#include "safecore/tests/pipe_visibility_support.hpp"

namespace pipe_ai_fill_test {

using nlohmann::json;

class AiFillPipe : public safecore::test::VisibilityVaults {
 protected:
  // Takes the request by value, so adding the type leaves the caller's object alone. By default it
  // is sent as an AI's; with as_ai false it goes through ask, as a terminal's would, with a
  // language set.
  json fill(json request, bool as_ai = true) {
    request["type"] = "ai_fill_login";
    if (!as_ai) {
      request["lang"] = "en";
      return ask(request.dump());
    }
    return ask_as_ai(request.dump());
  }
  // Copies the list under fills_mutex, so a test compares a snapshot and holds no lock while it
  // does.
  std::vector<std::pair<std::string, std::string>> queued() {
    std::lock_guard hold(fills_mutex);
    return queued_fills;
  }
  std::vector<std::string> opened() {
    std::lock_guard hold(fills_mutex);
    return opened_urls;
  }
};

TEST_F(AiFillPipe, AnAiFillIsConfirmedQueuedAndOpened) {
  const json reply = fill({{"selector", "GitHub"}});
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  const std::string id = ids.at("GitHub");
  EXPECT_EQ(reply["data"]["item_id"], id);
  EXPECT_EQ(reply["data"]["url"], "https://github.com/login");
  EXPECT_EQ(reply["data"]["queued"], true);
  EXPECT_TRUE(reply["data"]["note"].get<std::string>().starts_with("Opened in the default browser."));
  // The question is a title line, then one label and value per line with a tab between them. It
  // names the site by host, while the reply and the queue carry the full address. Comparing the
  // whole list also shows that the user was asked exactly once.
  EXPECT_EQ(
      answerer->asked(),
      std::vector<std::string>{"AI 要用「GitHub」登录网站\nAI\tagent\n条目\tGitHub\n用户名\tocto\n网站\tgithub.com"});
  EXPECT_EQ(queued(), (std::vector<std::pair<std::string, std::string>>{{id, "https://github.com/login"}}));
  EXPECT_EQ(opened(), std::vector<std::string>{"https://github.com/login"});
}

TEST_F(AiFillPipe, TheSiteMustBeOneOfTheLoginsAndHttps) {
  // An address without a scheme gets https, and a subdomain of the saved github.com is accepted.
  // With open false the fill is queued but no browser is started, hence the different note.
  const json subdomain = fill({{"selector", "GitHub"}, {"url", "gist.github.com/x"}, {"open", false}});
  ASSERT_TRUE(subdomain["ok"]) << subdomain.dump();
  EXPECT_EQ(subdomain["data"]["url"], "https://gist.github.com/x");
  EXPECT_TRUE(subdomain["data"]["note"].get<std::string>().starts_with("Queued:"));
  EXPECT_TRUE(opened().empty());
  EXPECT_EQ(fill({{"selector", "GitHub"}, {"url", "https://evil.example/login"}})["error"],
            "https://evil.example/login isn't one of the websites saved for \"GitHub\" (https://github.com/login); "
            "Orbalen won't fill the password on another site");
  // The site does belong to this login, so the refusal below comes from its http scheme alone.
  ids["Plain web"] =
      put(safecore::test::open_to_ai(safecore::test::login_item("Plain web", "p", "pw", {"http://plain.example"})));
  EXPECT_EQ(fill({{"selector", "Plain web"}})["error"], "Only https websites are filled");
  EXPECT_EQ(fill({{"selector", "Zebra facts"}})["error"], "fill_login only works on login items that have a website");
  // The one entry is the subdomain fill from the start of the test.
  EXPECT_EQ(queued().size(), 1u) << "a refused fill was queued";
}

TEST_F(AiFillPipe, ARefusalFillsNothingAndTheTerminalIsNotAsked) {
  answerer->answer_with(false);
  EXPECT_EQ(fill({{"selector", "GitHub"}})["error"], "The user declined this fill in Orbalen");
  EXPECT_TRUE(queued().empty());
  // The answerer still declines at this point, so a terminal fill that goes through proves it was
  // never consulted; the count of questions stays at the 1 from the AI's fill.
  const json terminal = fill({{"selector", "GitHub"}, {"open", false}}, false);
  ASSERT_TRUE(terminal["ok"]) << terminal.dump();
  EXPECT_EQ(answerer->asked().size(), 1u);
  EXPECT_EQ(queued().size(), 1u);
}

// Questions add up over the whole test: 1 after two in-process requests, 3 after two over the
// socket, 4 after the memory is cleared. The socket requests are asked about although an approval
// for the same item is already remembered, and their own "until lock" answer doesn't spare the
// second one.
TEST_F(AiFillPipe, UntilLockSparesOnlyAVerifiedClientAndEndsWithTheLock) {
  answerer->answer_with(true, true);
  const std::string request = json{{"type", "ai_fill_login"}, {"selector", ids.at("GitHub")}, {"open", false}}.dump();
  ASSERT_TRUE(ask_in_process(request)["ok"]);
  ASSERT_TRUE(ask_in_process(request)["ok"]);
  EXPECT_EQ(answerer->asked().size(), 1u) << "the remembered answer was asked again";
  ASSERT_TRUE(fill({{"selector", "GitHub"}, {"open", false}})["ok"]);
  ASSERT_TRUE(fill({{"selector", "GitHub"}, {"open", false}})["ok"]);
  EXPECT_EQ(answerer->asked().size(), 3u) << "a name read from the socket was trusted";
  fill_memory.clear();  // what locking does
  ASSERT_TRUE(ask_in_process(request)["ok"]);
  EXPECT_EQ(answerer->asked().size(), 4u);
}

// The fill is queued before the browser is opened and isn't taken back when opening fails, so an
// error reply doesn't mean the queue is empty.
TEST_F(AiFillPipe, AFailedOpenLeavesTheFillQueued) {
  open_failure = "no browser";
  EXPECT_EQ(fill({{"selector", "GitHub"}})["error"], "Couldn't open the browser: no browser");
  EXPECT_EQ(queued().size(), 1u);
}

}  // namespace pipe_ai_fill_test

namespace pipe_ai_fill_test {

TEST(AiFillLock, LockingForgetsFillApprovalsAndWebsiteChanges) {
  // This is the memory shared by the whole process, not one built for the test; the fresh item id
  // keeps entries from elsewhere out of the way.
  auto& memory = safecore::native_socket::pipe_state().fill_memory;
  const base::Uuid item = base::generate_uuid_v7().value();
  memory.allow_fill("agent", item.to_string());
  EXPECT_TRUE(memory.fill_allowed("agent", item.to_string()));
  // An approval holds for a pair of client and item, so another client name finds nothing.
  EXPECT_FALSE(memory.fill_allowed("other", item.to_string()));
  const auto steps = safecore::session::lock_steps();
  // The step is found by its state text, so rewording that text in the lock steps makes this test
  // fail.
  const auto step =
      std::ranges::find(steps, std::string_view("AI fill approvals until lock"), &safecore::session::LockStep::state);
  // Has to stop the test here: the next line dereferences the iterator.
  ASSERT_NE(step, steps.end());
  ASSERT_NE(step->clear, nullptr);
  memory.note_website_change(item, 1);
  EXPECT_FALSE(memory.fill_allowed("agent", item.to_string())) << "a changed website kept an earlier approval";
  // Approves again, since the website change just dropped the first approval and the lock step
  // would have nothing to forget.
  memory.allow_fill("agent", item.to_string());
  ASSERT_TRUE(step->clear(safecore::session::core_state()));
  EXPECT_FALSE(memory.fill_allowed("agent", item.to_string()));
  // The website change noted above has to go in the same step as the approvals.
  EXPECT_FALSE(memory.websites_changed_by_ai(item));
}

}  // namespace pipe_ai_fill_test
