// The shared helpers: index letters, highlight spans (with a character
// whose lower case is longer), the security alert and the change-password
// offer, the API language header and the split breakpoint.
#include "vault_ui/utils/ui_helpers.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/time.hpp"

namespace ui_helpers_test {

using vault_ui::utils::TextSpan;

// Leading white space is skipped first, including the no-break, em and ideographic spaces, and the
// first character after it alone decides. An ASCII letter gives its capital, a Chinese character
// with a known reading gives that reading's initial (银 gives "Y"), and everything else gives "#".
// So "Éclair" isn't filed under "E", and a broken byte isn't skipped to reach the 北 behind it.
TEST(TitleFirstLetter, SpacesDigitsChineseEmojiBrokenBytesAndEmpty) {
  struct Case {
    std::string title;
    std::string letter;
  };
  const std::vector<Case> cases{
      {"  apple", "A"},    {"9 lives", "#"},   {"中国银行", "Z"}, {"银", "Y"},
      {"😀 party", "#"},    {"", "#"},          {"   ", "#"},      {"zebra", "Z"},
      {"Éclair", "#"},     {"한글", "#"},      {"\t\nbank", "B"}, {"\u00a0apple", "A"},
      {"\u3000中国", "Z"}, {" \u00a0 ", "#"},  {"綠色", "L"},     {"\u2003 北京", "B"},
      {"\xff北京", "#"},   {" \xe4\xb8", "#"}, {"\u3400", "#"},
  };
  for (const auto& c : cases) EXPECT_EQ(vault_ui::utils::title_first_letter(c.title), c.letter) << c.title;
}

std::vector<TextSpan> spans(const char* text, const char* query) {
  return vault_ui::utils::highlight_spans(QString::fromUtf8(text), QString::fromUtf8(query));
}

// The spans joined in order give back the text exactly, in its own case. Matches that touch stay
// separate spans, and a text without a match comes back as one plain span.
TEST(HighlightSpans, MatchesWithoutCaseAndKeepsTheTextsCharacters) {
  EXPECT_EQ(spans("Bank login", "bank"), (std::vector<TextSpan>{{"Bank", true}, {" login", false}}));
  EXPECT_EQ(spans("Bank login", "card"), (std::vector<TextSpan>{{"Bank login", false}}));
  // "an" is found at 1 and again at 3, just where the first match ended, so two marked spans
  // follow each other and the last "a" is left over.
  EXPECT_EQ(spans("Banana", "an"), (std::vector<TextSpan>{{"B", false}, {"an", true}, {"an", true}, {"a", false}}));
  EXPECT_EQ(spans("aaa", "aa"), (std::vector<TextSpan>{{"aa", true}, {"a", false}}));  // no overlap
  EXPECT_EQ(spans("Bank", ""), (std::vector<TextSpan>{{"Bank", false}}));
  // "İ" lower-cases to two characters; the span after it still lands on "bank".
  EXPECT_EQ(spans("İstanbul bank", "bank"),
            (std::vector<TextSpan>{{QString::fromUtf8("İstanbul "), false}, {"bank", true}}));
  // Each "İ" grows by one when lower-cased, so "bank" starts at 5 in the lower-cased text but at 3
  // in the original. Positions taken straight from the lower-cased text would cut two characters
  // too late.
  EXPECT_EQ(spans("İİ Bank", "BANK"), (std::vector<TextSpan>{{QString::fromUtf8("İİ "), false}, {"Bank", true}}));
  // Matching is by lower case, not by full case folding: "ß" never equals "ss".
  EXPECT_EQ(spans("Straße", "STRASSE"), (std::vector<TextSpan>{{QString::fromUtf8("Straße"), false}}));
  // Accents count as well: the text holds a plain "Υ" where the query has "ύ".
  EXPECT_EQ(spans("ΣΊΣΥΦΟΣ", "σύ"), (std::vector<TextSpan>{{QString::fromUtf8("ΣΊΣΥΦΟΣ"), false}}));
  EXPECT_EQ(spans("我的银行", "银行"),
            (std::vector<TextSpan>{{QString::fromUtf8("我的"), false}, {QString::fromUtf8("银行"), true}}));
}

// Every item made here has the id "i1" until a test changes it, and the alert test relies on that
// to make two copies of one item. An empty password is still a present one.
std::shared_ptr<app_core::models::VaultItem> login(std::string password, std::vector<std::string> urls) {
  auto item = std::make_shared<app_core::models::VaultItem>();
  item->id = "i1";
  item->kind = app_core::models::ItemKind::Login;
  item->password = base::SecretString(password);
  item->urls = std::move(urls);
  return item;
}

TEST(ChangePasswordOffer, Table) {
  using app_core::models::ItemKind;
  struct Case {
    const char* what;
    std::shared_ptr<app_core::models::VaultItem> item;
    bool findings;
    bool expected;
  };
  // The pointer is copied but the item isn't, so the flags are set on the item passed in. Each row
  // hands over a freshly made login, which keeps the rows apart.
  auto flagged = [](auto item, auto set) {
    set(item->flags);
    return item;
  };
  auto note = login("abc", {"https://a.example"});
  note->kind = ItemKind::SecureNote;
  // The empty secret has to be removed here, or the row would test an empty password instead of a
  // missing one.
  auto no_password = login("", {"https://a.example"});
  no_password->password.reset();
  // Fewer than 8 characters is reason enough for an offer, counted in characters and not bytes:
  // the seven Chinese ones take 21 bytes in UTF-8 and are still too short. The flag rows use 12
  // characters so that only the flag can cause the offer. The last two rows have every reason for
  // one and are refused for the item's kind and for having no website.
  const std::vector<Case> cases{
      {"6 characters", login("abcdef", {"https://a.example"}), false, true},
      {"7 characters", login("abcdefg", {"https://a.example"}), false, true},
      {"8 characters", login("abcdefgh", {"https://a.example"}), false, false},
      {"12 characters", login("abcdefghijkl", {"https://a.example"}), false, false},
      {"7 Chinese characters", login("密码密码密码密", {"https://a.example"}), false, true},
      {"no password", no_password, false, false},
      {"findings", login("abcdefghijkl", {"https://a.example"}), true, true},
      {"breached", flagged(login("abcdefghijkl", {"https://a"}), [](auto& f) { f.pwned = true; }), false, true},
      {"in an AI history", flagged(login("abcdefghijkl", {"https://a"}), [](auto& f) { f.ai_chat_exposed = true; }),
       false, true},
      {"weak", flagged(login("abcdefghijkl", {"https://a"}), [](auto& f) { f.weak = true; }), false, true},
      {"reused", flagged(login("abcdefghijkl", {"https://a"}), [](auto& f) { f.reused = true; }), false, true},
      {"secure note", note, true, false},
      {"no websites, breached", flagged(login("abc", {}), [](auto& f) { f.pwned = true; }), true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vault_ui::utils::should_offer_change_password(*c.item, c.findings), c.expected) << c.what;
}

TEST(WatchtowerAlert, TheListsFlagsCountForTheItem) {
  app_core::testing::ensure_application();
  base::testing::TestClock clock;
  app_core::testing::MemoryVaultService vault(clock);
  auto listed = login("correct horse battery staple", {"https://a.example"});
  listed->flags.pwned = true;
  vault.create(listed);
  // It shares the id "i1" with the listed item and has no flag of its own, so the alert can come
  // only from the vault's entry.
  auto stale = login("correct horse battery staple", {"https://a.example"});  // the flags of an old copy
  EXPECT_TRUE(vault_ui::utils::has_watchtower_alert(vault, *stale));
  auto other = login("correct horse battery staple", {"https://a.example"});
  // With an id the vault doesn't hold, only the item's own flags are left to decide: none at
  // first, then weak.
  other->id = "elsewhere";
  EXPECT_FALSE(vault_ui::utils::has_watchtower_alert(vault, *other));
  other->flags.weak = true;
  EXPECT_TRUE(vault_ui::utils::has_watchtower_alert(vault, *other));
}

// The split needs a width of at least 600 and a height of at least 500, both inclusive. One side
// falling short by a single pixel is enough to refuse it, however large the other is.
TEST(ApiLanguageAndSplit, HeaderAndBreakpoint) {
  using app_core::services::AppLocale;
  EXPECT_EQ(vault_ui::utils::api_language_header(AppLocale::En).at("Accept-Language"), "en");
  EXPECT_EQ(vault_ui::utils::api_language_header(AppLocale::Zh).at("Accept-Language"), "zh");
  EXPECT_TRUE(vault_ui::utils::mobile_split_of({600, 500}));
  EXPECT_FALSE(vault_ui::utils::mobile_split_of({599, 900}));
  EXPECT_FALSE(vault_ui::utils::mobile_split_of({900, 499}));
}

}  // namespace ui_helpers_test
