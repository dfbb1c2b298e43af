// The extension popup over a real socket: browsing with the site's logins,
// favourites and recent items; ranked search; one item's fields; revealing
// and copying values through the desktop hand-over.
#include <gtest/gtest.h>

#include <chrono>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "safecore/l10n/desktop_texts.hpp"
#include "safecore/tests/browser_support.hpp"

namespace browser_popup_test {

using nlohmann::json;
using safecore::test::login_item;
using safecore::test::t0;

// Titles come back in the order of the reply, so comparing the result checks the ranking as well
// as the content. The reply is const and the section must exist in it, which is why the callers
// first assert that the request succeeded.
std::vector<std::string> titles_in(const json& reply, const std::string& section) {
  std::vector<std::string> titles;
  for (const auto& entry : reply["data"][section]) titles.push_back(entry["title"].get<std::string>());
  return titles;
}

// Only the title, the security code and the expiry are filled in. The casts narrow without a
// check, so the month must fit 8 bits and the year 16.
vault_core::ItemPayload card(std::string title, std::int64_t month, std::int64_t year) {
  vault_core::ItemPayload payload;
  payload.title = vault_core::Text(std::move(title));
  vault_core::CreditCardBody body;
  body.cvv = vault_core::Text("123");
  body.expiry_month = static_cast<std::uint8_t>(month);
  body.expiry_year = static_cast<std::uint16_t>(year);
  payload.body.value = std::move(body);
  return payload;
}

class BrowserPopup : public safecore::test::BrowserVaults {};

TEST_F(BrowserPopup, BrowsingShowsSiteFavoritesAndRecent) {
  // The "b" favourite is stored and marked before the "A" one, so the expected order of titles
  // cannot come from the order of creation.
  const auto site = put(login_item("Site login", "me", "pw", {"https://example.com"}));
  const auto fav_b = put(login_item("b favourite", "b", "pw"));
  const auto fav_a = put(login_item("A favourite", "a", "pw", {"https://a.example.org"}));
  set_favorite(site);
  set_favorite(fav_b);
  set_favorite(fav_a);
  // The two vaults take turns: default i is used at t0 + 2i and team i one step later. The newest
  // is therefore team 9 at t0 + 19, then default 9 at t0 + 18, and the list stops at eight of the
  // twenty.
  for (int i = 0; i < 10; ++i) {
    set_last_used(put(login_item(fmt::format("default {}", i), "u", "pw")), t0 + 2 * i);
    set_last_used(put(login_item(fmt::format("team {}", i), "u", "pw"), "v_team"), t0 + 2 * i + 1, "v_team");
  }
  // A query of spaces counts as no query: the browsing sections are filled and results stays
  // empty.
  const json reply = ask(R"({"type":"popup_list","query":"   ","host":"example.com"})");
  ASSERT_TRUE(reply.value("ok", false)) << reply.dump();
  EXPECT_EQ(titles_in(reply, "site"), (std::vector<std::string>{"Site login"}));
  // The entry in the site section says false although the item was marked above, and the
  // favourites list below leaves the item out. Its last use is null because none was ever set.
  EXPECT_EQ(reply["data"]["site"][0]["favorite"], false);
  EXPECT_TRUE(reply["data"]["site"][0]["last_used_at"].is_null());
  EXPECT_EQ(titles_in(reply, "favorites"), (std::vector<std::string>{"A favourite", "b favourite"}));
  EXPECT_EQ(reply["data"]["favorites"][0]["subtitle"], "a");
  EXPECT_EQ(reply["data"]["favorites"][0]["url"], "https://a.example.org");
  EXPECT_EQ(titles_in(reply, "recent"), (std::vector<std::string>{"team 9", "default 9", "team 8", "default 8",
                                                                  "team 7", "default 7", "team 6", "default 6"}));
  EXPECT_EQ(reply["data"]["results"], json::array());
  EXPECT_EQ(ask(R"({"type":"popup_list","host":"  "})")["data"]["site"], json::array());
}

TEST_F(BrowserPopup, SearchRanksTitlesBeforeDeeperMatches) {
  // Stored in an order that matches neither the expected ranking nor its reverse. A title equal to
  // the query comes first, then mail after a hyphen, then mail inside Gmail, then a match in the
  // address, and last one in the notes. The best match sits in the other vault, so the ranking
  // runs across both.
  put(login_item("Gmail", "g", "pw"));
  put(login_item("Mail", "m", "pw"), "v_team");
  put(login_item("my-mail", "x", "pw"));
  put(login_item("Post office", "p", "pw", {"https://mail.post.example"}));
  put(login_item("Letters", "l", "pw", {}, "about mail"));
  const json reply = ask(R"({"type":"popup_list","query":" mail "})");
  ASSERT_TRUE(reply.value("ok", false)) << reply.dump();
  EXPECT_EQ(titles_in(reply, "results"),
            (std::vector<std::string>{"Mail", "my-mail", "Gmail", "Post office", "Letters"}));
  EXPECT_EQ(reply["data"]["site"], json::array());
  // Both words must match; the rank is against the whole phrase.
  put(login_item("Work mail", "w", "pw"));
  // One word is in the title and the other only in the notes. That is enough to match, but it
  // ranks below the title that holds the whole phrase; items with only one of the two words drop
  // out.
  put(login_item("Work", "w", "pw", {}, "mail notes"));
  EXPECT_EQ(titles_in(ask(R"({"type":"popup_list","query":"work mail"})"), "results"),
            (std::vector<std::string>{"Work mail", "Work"}));
}

TEST_F(BrowserPopup, ItemFieldsConcealSecretsAndPadTheExpiry) {
  const auto id = put(card("Visa", 3, 2027));
  // The year is shown by its last two digits, padded: 2105 leaves 5 and becomes 05, next to the
  // month 03.
  const auto far = put(card("Far card", 3, 2105));
  const json reply = ask(R"({"type":"popup_item","item_id":")" + id + R"("})");
  ASSERT_TRUE(reply.value("ok", false)) << reply.dump();
  std::map<std::string, json> fields;
  for (const auto& field : reply["data"]["fields"]) fields[field["key"].get<std::string>()] = field;
  // Asserted first because operator[] on the map would quietly add a null entry for a missing key.
  ASSERT_TRUE(fields.contains("cvv"));
  EXPECT_EQ(fields["cvv"]["concealed"], true);
  EXPECT_TRUE(fields["cvv"]["value"].is_null());
  // The request names no lang, and the label comes in Chinese.
  EXPECT_EQ(fields["cvv"]["label"], "安全码");
  EXPECT_EQ(fields["expiry"]["value"], "03/27");
  const json far_reply = ask(R"({"type":"popup_item","item_id":")" + far + R"(","lang":"en"})");
  for (const auto& field : far_reply["data"]["fields"]) {
    if (field["key"] == "expiry") {
      EXPECT_EQ(field["value"], "03/05");
    }
  }
  // The value that popup_item held back is given out here for one named field. The remaining
  // seconds are null because a security code does not run out as a one-time code does.
  const json cvv = ask(R"({"type":"popup_reveal","item_id":")" + id + R"(","field":"cvv"})");
  EXPECT_EQ(cvv["data"]["value"], "123");
  EXPECT_TRUE(cvv["data"]["remaining_seconds"].is_null());
  EXPECT_EQ(error_of(R"({"type":"popup_item","item_id":"nope"})"), "invalid_item_id");
}

TEST_F(BrowserPopup, LoginFieldsAndOneTimeCode) {
  auto login = login_item("Coded", "me", "pw", {"https://example.com"}, "some notes");
  // std::get throws if the body is of another kind, so this works only on a payload made by
  // login_item.
  std::get<vault_core::LoginBody>(login.body.value).totp = vault_core::Text("JBSWY3DPEHPK3PXP");
  const auto id = put(std::move(login));
  const auto plain = put(login_item("Plain", "me", ""));
  const json item = ask(R"({"type":"popup_item","item_id":")" + id + R"("})");
  std::vector<std::string> keys;
  for (const auto& field : item["data"]["fields"]) keys.push_back(field["key"].get<std::string>());
  EXPECT_EQ(keys, (std::vector<std::string>{"username", "password", "totp", "notes"}));
  const json code = ask(R"({"type":"popup_reveal","item_id":")" + id + R"(","field":"totp"})");
  // Only the length is compared, since the code itself changes with time.
  EXPECT_EQ(code["data"]["value"].get<std::string>().size(), 6u);
  EXPECT_TRUE(code["data"]["remaining_seconds"].is_number());
  // Two kinds of absence are told apart: a login without a one-time secret is no_totp, while its
  // empty password is field_empty.
  EXPECT_EQ(error_of(R"({"type":"popup_reveal","item_id":")" + plain + R"(","field":"totp"})"), "no_totp");
  EXPECT_EQ(error_of(R"({"type":"popup_reveal","item_id":")" + plain + R"(","field":"password"})"), "field_empty");
  // A secret that makes no code is told as such, never in the core's error forms.
  auto broken = login_item("Broken code", "me", "pw");
  // The address has a secret parameter with nothing in it. Storing it succeeds, so the failure
  // shows only when a code is asked for.
  std::get<vault_core::LoginBody>(broken.body.value).totp = vault_core::Text("otpauth://totp/x?secret=");
  const auto broken_id = put(std::move(broken));
  EXPECT_EQ(error_of(R"({"type":"popup_reveal","item_id":")" + broken_id + R"(","field":"totp"})"),
            safecore::l10n::desktop_texts().browser_totp_unreadable());
}

TEST_F(BrowserPopup, CopyIsHandedToTheDesktop) {
  const auto id = put(login_item("Site", "me", "copied-pw"));
  // Must run before the request: ask blocks this thread until somebody takes the copy, and without
  // a taker it would end in a timeout as in the next test.
  start_taking_copies();
  const json reply = ask(R"({"type":"popup_copy","item_id":")" + id + R"(","field":"password"})");
  ASSERT_TRUE(reply.value("ok", false)) << reply.dump();
  EXPECT_EQ(reply["data"]["copied"], true);
  EXPECT_EQ(taken_copies(), (std::vector<std::string>{"copied-pw"}));
  // A copy that was taken counts as a use of the item.
  EXPECT_TRUE(summary(id).last_used_at.has_value());
}

TEST_F(BrowserPopup, CopyNobodyTakesTimesOutAndLeavesNothing) {
  const auto id = put(login_item("Site", "me", "copied-pw"));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(error_of(R"({"type":"popup_copy","item_id":")" + id + R"(","field":"password"})"), "copy_timeout");
  // Only a lower bound is checked, so a slow machine cannot fail the test, and the steady clock is
  // untouched by changes to the system time.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2900));
  // Once the request has given up, a late poll must not find the password still waiting.
  EXPECT_FALSE(popup.take_clipboard().has_value());
}

TEST_F(BrowserPopup, ItemsThatBlockTheClipboardAreNotCopied) {
  auto login = login_item("Blocked", "me", "pw");
  login.security_flags.block_clipboard = true;
  const auto id = put(std::move(login));
  // The taker runs so that the empty list below means nothing was offered, not that nobody was
  // there to take it.
  start_taking_copies();
  EXPECT_EQ(error_of(R"({"type":"popup_copy","item_id":")" + id + R"(","field":"password"})"), "clipboard_blocked");
  EXPECT_TRUE(taken_copies().empty());
}

TEST_F(BrowserPopup, PopupRefusesAiClientsAndKeepsLockRequests) {
  EXPECT_EQ(error_of(R"({"id":"mcp","client":"agent","type":"popup_list"})"), "forbidden");
  const json lock = ask(R"({"type":"popup_lock"})");
  EXPECT_EQ(lock["data"]["requested"], true);
  // The request is kept in the popup state until it is taken, so it is still there after the reply
  // has gone out.
  EXPECT_TRUE(popup.take_lock_request());
}

}  // namespace browser_popup_test
