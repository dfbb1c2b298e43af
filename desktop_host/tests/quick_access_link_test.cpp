// The links the host takes itself, their query values and the `shown`
// payload built from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop_host/quick_access_link.hpp"

namespace quick_access_link_test {

using desktop_host::cut_utf8;
using desktop_host::panel_request_for_link;
using desktop_host::PanelShowRequest;
using desktop_host::query_param;
using desktop_host::shown_payload;

// QMap hands out its keys in ascending order, so two failure messages from the same payload read
// alike.
QStringList keys_of(const QVariantMap& map) { return map.keys(); }

// A name must match a whole piece of the query, so `xrequest=no` does not answer for `request`,
// and the first match wins. A missing query, a missing name, a bare name and an empty value all
// give the same empty string.
TEST(QuickAccessLink, QueryValuesAreDecodedFromTheFirstMatchingPiece) {
  struct Case {
    const char* link;
    const char* name;
    std::string value;
  };
  // In the second row both cases of the hex digits decode to a slash and the plus becomes a space.
  // Broken escapes stay as written: "100%" and "%zz%4" come back unchanged. In the `%ff%41` row
  // the expected text is split into two literals because a hex escape would otherwise swallow the
  // A as one more digit.
  const std::vector<Case> cases = {
      {"orbalen://unlock?request=abc&client=cli", "client", "cli"},
      {"orbalen://unlock?request=a%2Fb%2fc+d", "request", "a/b/c d"},
      {"orbalen://unlock?request=one&request=two", "request", "one"},
      {"orbalen://unlock?xrequest=no&request=yes", "request", "yes"},
      {"orbalen://unlock?request", "request", ""},
      {"orbalen://unlock?request=", "request", ""},
      {"orbalen://unlock", "request", ""},
      {"orbalen://unlock?request=100%", "request", "100%"},
      {"orbalen://unlock?request=%zz%4", "request", "%zz%4"},
      // Bytes that are no UTF-8 become U+FFFD, one a byte.
      {"orbalen://unlock?request=%ff%41", "request",
       "\xEF\xBF\xBD"
       "A"},
      {"orbalen://unlock?request=%E4%B8%AD", "request", "中"},
  };
  for (const auto& c : cases) EXPECT_EQ(query_param(c.link, c.name), c.value) << c.link;
}

// `nullopt` means the link is not one of ours; a link of ours without usable values gives a
// request with default fields instead.
TEST(QuickAccessLink, OnlyUnlockAndQuickAccessLinksAreTaken) {
  EXPECT_EQ(panel_request_for_link("orbalen://item/abc"), std::nullopt);
  EXPECT_EQ(panel_request_for_link("https://orbalen.example/unlock"), std::nullopt);
  // An unlock link fills the three wake fields, and its origin is dropped even when given.
  EXPECT_EQ(panel_request_for_link("orbalen://unlock?client=cli&request=r1&remote=ph&origin=https://x.example"),
            (PanelShowRequest{.wake_client = "cli", .wake_request = "r1", .wake_remote = "ph"}));
  // The reverse holds here: the origin is decoded and `request=r` is ignored. Search is on for the
  // exact value 1, so `true` in the next check leaves it off.
  EXPECT_EQ(panel_request_for_link("orbalen://quick-access?origin=https%3A%2F%2Fa.example&search=1&request=r"),
            (PanelShowRequest{.fill_origin = "https://a.example", .fill_search = true}));
  EXPECT_EQ(panel_request_for_link("orbalen://quick-access?origin=https://a.example&search=true"),
            (PanelShowRequest{.fill_origin = "https://a.example", .fill_search = false}));
  // Capitals are still ours, but the names are matched exactly.
  EXPECT_EQ(panel_request_for_link("ORBALEN://UNLOCK?REQUEST=up&request=low"),
            (PanelShowRequest{.wake_request = "low"}));
  EXPECT_EQ(panel_request_for_link("Orbalen://Quick-Access"), PanelShowRequest{});
}

TEST(QuickAccessLink, CutsKeepWholeCharacters) {
  EXPECT_EQ(cut_utf8("abc", 2), "ab");
  EXPECT_EQ(cut_utf8("abc", 5), "abc");
  // The limit counts bytes. This text has 1 + 3 = 4 bytes, so a limit of 3 falls inside the second
  // character, which is dropped whole. The four bytes of the emoji below leave nothing at that
  // limit.
  EXPECT_EQ(cut_utf8("a中", 3), "a");
  EXPECT_EQ(cut_utf8("a中", 4), "a中");
  EXPECT_EQ(cut_utf8("😀x", 3), "");
}

TEST(QuickAccessLink, PayloadKeysFollowTheirConditions) {
  const platform::desktop::ForegroundAppInfo app{"firefox-esr", "Firefox ESR", QByteArray("\x89PNG")};
  const std::string ascii(200, 'r');
  // The loop stops at 67 characters, 201 bytes, the first multiple of three that reaches 200.
  std::string chinese;
  while (chinese.size() < 200) chinese += "中";  // 3 bytes each
  struct Case {
    const char* name;
    std::string link;
    QVariantMap expected;
  };
  // The request is cut to 120 bytes, which is 120 ASCII letters or 40 of these Chinese characters,
  // and the remote to 64, so 70 letters lose six. `wakeClient` goes along with a request even when
  // empty, but a client alone sends nothing. An origin that does not start with lower-case https
  // takes the search key down with it.
  const std::vector<Case> cases = {
      {"an encoded https origin with search 1",
       "orbalen://quick-access?origin=https%3A%2F%2Flogin.example.com&search=1",
       {{"fillOrigin", "https://login.example.com"}, {"fillSearch", true}}},
      {"an https origin without search",
       "orbalen://quick-access?origin=https://a.example",
       {{"fillOrigin", "https://a.example"}}},
      {"an http origin sends neither key", "orbalen://quick-access?origin=http%3A%2F%2Fa.example&search=1", {}},
      {"a capital scheme in the origin is no https origin", "orbalen://quick-access?origin=HTTPS://a.example", {}},
      {"200 ASCII in request",
       "orbalen://unlock?request=" + ascii + "&client=cli",
       {{"wakeRequest", QString::fromStdString(ascii.substr(0, 120))}, {"wakeClient", "cli"}}},
      {"200 bytes of Chinese in request",
       "orbalen://unlock?request=" + chinese,
       {{"wakeRequest", QString::fromStdString(chinese.substr(0, 120))}, {"wakeClient", ""}}},
      {"a client without a request", "orbalen://unlock?client=cli", {}},
      {"a remote alone", "orbalen://unlock?remote=" + std::string(70, 'p'), {{"wakeRemote", QString(64, 'p')}}},
  };
  for (const auto& c : cases) {
    const auto request = panel_request_for_link(c.link);
    // The assertion has to come before the dereference, which is undefined on an empty optional.
    ASSERT_TRUE(request) << c.name;
    EXPECT_EQ(shown_payload({}, *request), c.expected)
        << c.name << ": " << keys_of(shown_payload({}, *request)).join(',').toStdString();
  }
  const QVariantMap with_app = shown_payload(app, {});
  EXPECT_EQ(with_app, (QVariantMap{{"identity", "firefox-esr"},
                                   {"name", "Firefox ESR"},
                                   {"frontmostApp", "Firefox ESR"},
                                   {"iconPng", QByteArray("\x89PNG")}}));
  EXPECT_EQ(with_app.value("iconPng").typeId(), QMetaType::QByteArray);
  // An app without an icon leaves the key out instead of sending empty bytes.
  EXPECT_FALSE(shown_payload({"tool", "tool", {}}, {}).contains("iconPng"));
}

}  // namespace quick_access_link_test
