#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_core/services/smart_paste.hpp"
#include "app_core/text/ui_regex.hpp"

namespace smart_paste_test {

using app_core::services::guess_title_from_pairs;
using app_core::services::LabeledPair;
using app_core::services::parse_labeled_pairs;
using app_core::services::parse_smart_paste_groups;
using app_core::services::section_header_title;
using app_core::services::smart_paste_host_of;
using app_core::services::SmartPastePrefill;
namespace detail = app_core::services::smart_paste_detail;

using Text = std::optional<std::string>;

struct Group {
  Text title, url, username, password, notes, ssid;
  bool guessed = false;
};

Text text_of(const std::optional<base::SecretString>& s) { return s ? Text(std::string(s->view())) : std::nullopt; }

struct GroupCase {
  const char* name;
  std::string text;
  std::vector<Group> expected;
};

void expect_groups(const GroupCase& c) {
  const auto groups = parse_smart_paste_groups(c.text);
  ASSERT_EQ(groups.size(), c.expected.size()) << c.name;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const auto& got = groups[i];
    const auto& want = c.expected[i];
    EXPECT_EQ(got.title, want.title) << c.name << " #" << i;
    EXPECT_EQ(got.url, want.url) << c.name << " #" << i;
    EXPECT_EQ(got.username, want.username) << c.name << " #" << i;
    EXPECT_EQ(text_of(got.password), want.password) << c.name << " #" << i;
    EXPECT_EQ(text_of(got.notes), want.notes) << c.name << " #" << i;
    EXPECT_EQ(got.ssid, want.ssid) << c.name << " #" << i;
    EXPECT_EQ(got.password_guessed, want.guessed) << c.name << " #" << i;
  }
}

const Text none = std::nullopt;

TEST(SmartPasteGroups, EdgeCases) {
  const std::vector<GroupCase> cases = {
      {"empty", "", {}},
      {"blank lines", " \n\t\n\u3000", {}},
      {"prose only", "We met at the cafe\nIt was raining\nNothing else happened", {}},
      {"repeated labels split groups",
       "user: alice\npassword: one1\nuser: bob\npassword: two2",
       {{"alice", none, "alice", "one1", none, none}, {"bob", none, "bob", "two2", none, none}}},
      {"second heading becomes a note",
       "Github\nuser: alice\npassword: pw1\nGitlab\nuser: bob\npassword: pw2",
       {{"Github", none, "alice", "pw1", "Gitlab", none}, {"bob", none, "bob", "pw2", none, none}}},
      {"labels inline",
       "Email: a@example.com Password: s3cret!",
       {{"a@example.com", none, "a@example.com", "s3cret!", none, none}}},
      {"chinese labels split by spaces on one line",
       "账号 alice 密码 pw123",
       {{"alice", none, "alice", "pw123", none, none}}},
      {"chinese labels need a colon across lines",
       "账号 alice 密码 pw123\n备注: x",
       {{"alice 密码 pw123", none, "alice 密码 pw123", none, "x", none}}},
      {"full-width colons", "账号：alice\n密码：pw123", {{"alice", none, "alice", "pw123", none, none}}},
      {"shapes give the roles",
       "Netflix\nme@example.com\nHunter2!x",
       {{"Netflix", none, "me@example.com", "Hunter2!x", none, none, true}}},
      {"a bare domain heads the group",
       "example.com\nme@example.com\nHunter2!x",
       {{"example.com", "example.com", "me@example.com", "Hunter2!x", none, none, true}}},
      {"an empty password label changes nothing", "Password:\nuser: bob", {{"bob", none, "bob", none, none, none}}},
      {"ssid makes wi-fi", "ssid: HomeNet\nPassword: pw-12345", {{"HomeNet", none, none, "pw-12345", none, "HomeNet"}}},
      {"table with a header",
       "Site\tUsername\tPassword\nhttps://a.example.com/login\talice\tpw1\nwww.b.example.org\tbob\tpw2",
       {{"a.example.com", "https://a.example.com/login", "alice", "pw1", none, none},
        {"b.example.org", "www.b.example.org", "bob", "pw2", none, none}}},
      {"table without a header",
       "a@example.com  pass-1\nb@example.com  pass-2",
       {{"a@example.com", none, "a@example.com", "pass-1", none, none, true},
        {"b@example.com", none, "b@example.com", "pass-2", none, none, true}}},
      {"half-labelled rows are no table",
       "user\tab12cd34\npassword\tzz99yy88",
       {{"ab12cd34", none, "ab12cd34", "zz99yy88", none, none}}},
      {"a header and one row are no table",
       "Site\tUsername\tPassword\nexample.com\talice\tpw1",
       {{"Username\tPassword", "Username\tPassword", none, none, "example.com\talice\tpw1", none}}},
      {"an address inside chinese prose",
       "这是我们的网站 https://example.com/a。",
       {{"example.com", "https://example.com/a", none, none, "这是我们的网站", none}}},
      {"blank lines separate accounts",
       "user: a\npassword: p1\n \t\nuser: b\npassword: p2",
       {{"a", none, "a", "p1", none, none}, {"b", none, "b", "p2", none, none}}},
  };
  for (const auto& c : cases) expect_groups(c);
}

// A character whose lower case is shorter in UTF-8 before a label must not
// move the cut: the value is cut from the original text.
TEST(SmartPasteGroups, CaseMappingKeepsCuts) {
  const auto groups = parse_smart_paste_groups("İİ\nUSER: İİAlice PASSWORD: SeCrEt\nİnfo");
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].username, "İİAlice");
  EXPECT_EQ(text_of(groups[0].password), "SeCrEt");
  const auto line = detail::match_labeled_line("PASSWORD:  ÄbC");
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->value, "ÄbC");
}

TEST(SmartPasteShapes, Table) {
  struct Case {
    const char* text;
    bool url, email, sentence;
  };
  const std::vector<Case> cases = {
      {"https://example.com/x", true, false, false}, {"HTTP://EXAMPLE.COM", true, false, false},
      {"www.example.com", true, false, false},       {"example.com/path", true, false, false},
      {"Hello.World", true, false, false},           {"a@example.com", false, true, false},
      {"a b@example.com", false, false, false},      {"example.c", false, false, false},
      {"exampſe.com", false, false, false},  // no long s for an ASCII letter
      {"one, two, three", false, false, true},       {"一句话。", false, false, true},
      {"one，two，three", false, false, false},      {"a,b\nc,d", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::looks_like_url(c.text), c.url) << c.text;
    EXPECT_EQ(detail::looks_like_email(c.text), c.email) << c.text;
    EXPECT_EQ(detail::looks_like_sentence(c.text), c.sentence) << c.text;
  }
  EXPECT_TRUE(detail::looks_like_sentence(std::string(61, 'a')));
  EXPECT_FALSE(detail::looks_like_sentence(std::string(60, 'a')));
}

TEST(SmartPasteShapes, HostsAndInlineAddresses) {
  EXPECT_EQ(smart_paste_host_of(" HTTPS://WWW.Example.com:8443/a/b "), "Example.com:8443");
  EXPECT_EQ(smart_paste_host_of("user@host.example/x"), "user@host.example");
  EXPECT_EQ(smart_paste_host_of("https://"), std::nullopt);
  EXPECT_TRUE(smart_paste_host_of("https://\xff\xfe.example/x").has_value());  // malformed UTF-8 read, not trusted
  EXPECT_EQ(parse_smart_paste_groups("user: \xff\xc3\npassword: \xe4\xb8").size(), 1u);
  const auto found = detail::extract_inline_url("see (https://example.com/a), ok");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->address, "https://example.com/a");
  EXPECT_EQ(found->rest, "see ( , ok");
  EXPECT_FALSE(detail::extract_inline_url("go www.a.b.").has_value());  // shorter than 8 once trimmed
}

TEST(SmartPasteShapes, LabeledLinesAndTitles) {
  using detail::LabelField;
  EXPECT_FALSE(detail::match_labeled_line("passport 12345").has_value());
  EXPECT_FALSE(detail::match_labeled_line("password123").has_value());
  const auto user = detail::match_labeled_line("  user bob");
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(user->field, LabelField::user);
  EXPECT_EQ(user->value, "bob");
  const auto longest = detail::match_labeled_line("Wi-Fi Password - x");
  ASSERT_TRUE(longest.has_value());
  EXPECT_EQ(longest->field, LabelField::pass);
  EXPECT_EQ(longest->value, "x");

  const auto title = detail::split_title_line("My Bank example.com");
  ASSERT_TRUE(title.has_value());
  EXPECT_EQ(title->title, "My Bank");
  EXPECT_EQ(title->address, "example.com");
  EXPECT_FALSE(detail::split_title_line("Site2").has_value());
  EXPECT_FALSE(detail::split_title_line("a: b").has_value());
  EXPECT_TRUE(detail::split_title_line("我的 银行").has_value());

  const std::vector<detail::InlinePart> parts = {{LabelField::user, "alice"}, {LabelField::pass, "x y"}};
  EXPECT_EQ(detail::split_inline(LabelField::user, "alice password = x y", false), parts);
}

std::vector<std::pair<std::string, std::string>> plain(const std::vector<LabeledPair>& pairs) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& pair : pairs) out.emplace_back(pair.label, std::string(pair.value.view()));
  return out;
}

TEST(SmartPastePairs, LabelsHeadingsAndTitles) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  const auto section = parse_labeled_pairs("Prod:\nhost: db.example.com\nport: 5432");
  EXPECT_EQ(plain(section), (Pairs{{"", "Prod:"}, {"host", "db.example.com"}, {"port", "5432"}}));
  const auto heading = section_header_title(section);
  ASSERT_TRUE(heading.has_value());
  EXPECT_EQ(heading->title, "Prod");
  EXPECT_EQ(heading->line, "Prod:");

  EXPECT_EQ(plain(parse_labeled_pairs("Password:\nhunter2")), (Pairs{{"Password", "hunter2"}}));
  EXPECT_EQ(plain(parse_labeled_pairs("Password:\nnote: x")), (Pairs{{"", "Password:"}, {"note", "x"}}));
  EXPECT_EQ(plain(parse_labeled_pairs("https://example.com")), (Pairs{{"https", "//example.com"}}));
  EXPECT_EQ(plain(parse_labeled_pairs("note: one, two, three")), (Pairs{{"", "note: one, two, three"}}));

  EXPECT_EQ(guess_title_from_pairs(parse_labeled_pairs("x\nMy Server\nhost: a")), "My Server");
  EXPECT_EQ(guess_title_from_pairs(parse_labeled_pairs("12\nhost: a")), std::nullopt);
}

TEST(SmartPastePairs, CustomItemPrefill) {
  using app_core::services::build_custom_item_prefill;
  const auto headed = build_custom_item_prefill("Router:\n型号：AX3000\n序列号：SN-1\n12345");
  EXPECT_EQ(headed.title, "Router");
  ASSERT_EQ(headed.fields.size(), 2u);
  EXPECT_EQ(headed.fields[0].label, "型号");
  EXPECT_EQ(headed.fields[1].value.view(), "SN-1");
  ASSERT_TRUE(headed.notes.has_value());
  EXPECT_EQ(headed.notes->view(), "12345");  // the heading line is not a note

  const auto titled = build_custom_item_prefill("Locker\nthird floor");
  EXPECT_EQ(titled.title, "Locker");
  EXPECT_EQ(titled.notes, base::SecretString("third floor"));
  EXPECT_FALSE(titled.is_empty());

  const auto title_only = build_custom_item_prefill("Locker");
  EXPECT_EQ(title_only.title, "Locker");
  EXPECT_TRUE(title_only.is_empty());  // the title does not count
}

// Long runs of one character parse in one pass; a quadratic step would take
// minutes here.
TEST(SmartPasteGroups, LongRunsFinish) {
  for (const char c : {'1', '.', ' ', ','}) {
    const std::string run(100'000, c);
    EXPECT_TRUE(parse_smart_paste_groups(run).empty());
    (void)parse_labeled_pairs(run);
  }
  std::string labelled = "user: a";
  for (int i = 0; i < 5000; ++i) labelled += " note: n";
  EXPECT_EQ(parse_smart_paste_groups(labelled).size(), 1u);
}

TEST(UiRegexCaseless, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(app_core::text::ascii_caseless_pattern(R"(^ab[a-c\x41]\x{FEFF}$)"), R"(^[aA][bB][a-cA-C\x41]\x{FEFF}$)");
  const auto spans = app_core::text::UiRegex::compile("b+").value().find_all("é😀bb·b");
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0][0].begin, 6u);
  EXPECT_EQ(spans[0][0].end, 8u);
  EXPECT_EQ(spans[1][0].begin, 10u);
}

}  // namespace smart_paste_test
