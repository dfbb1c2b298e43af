/*
 * Checks how titles become searchable pinyin, at three levels. The converter's full and initial
 * forms are compared with fixture rows, the hay built from those forms is checked for its layout,
 * its late start and its cache, and the letter a list files an ideograph under is compared with
 * the initial the converter reads. Each test makes its own converter or hay, because whether one
 * has started and what it has cached are part of what is checked.
 */
#include "app_core/services/pinyin.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app_core/models/vault_item.hpp"
#include "app_core/tests/pinyin_fixture.hpp"
#include "base/title_order.hpp"

namespace app_core::services {
namespace pinyin_test {

TEST(Pinyin, FixtureTitlesReadAsTheOutsideConverterReadsThem) {
  const auto rows = testing::pinyin_fixture::read_rows();
  ASSERT_GE(rows.size(), 250u) << "testdata/pinyin/titles.tsv is missing";
  PinyinConverter converter;
  int checked = 0;
  int traditional = 0;
  for (const auto& row : rows) {
    // Rows that name a character with several readings are left out, as the converter may pick
    // another reading than the fixture did. The counts at the end make sure enough rows remain,
    // traditional ones among them.
    if (!row.polyphonic.empty()) continue;
    PinyinForms forms;
    ASSERT_TRUE(converter.convert(row.title, forms)) << row.title;
    EXPECT_EQ(forms.full, row.full) << row.title;
    EXPECT_EQ(forms.initials, row.initials) << row.title;
    ++checked;
    traditional += row.form == "traditional" ? 1 : 0;
  }
  EXPECT_GE(checked, 120);
  EXPECT_GE(traditional, 50);
}

TEST(Pinyin, HayJoinsFullAndInitialFormsOfTitleAndSubtitle) {
  PinyinHay hay;
  // The order is full title, full subtitle, title initials, subtitle initials, joined by single
  // spaces. Latin letters are lower-cased and stay whole in the initials, so "GO" gives "go" in
  // both forms.
  EXPECT_EQ(hay.of_text("绿色GO", "邮箱"), "lvsego youxiang lsgo yx");
  // An empty subtitle keeps its separators, hence the two spaces in the middle and the one at the
  // end.
  EXPECT_EQ(hay.of_text("綠色", ""), "lvse  ls ");
  EXPECT_EQ(hay.of_text("Mail", "inbox"), "");
  EXPECT_EQ(hay.of_text("かな", ""), "");  // no CJK unified ideograph
  EXPECT_TRUE(has_cjk_ideograph("a中b"));
  EXPECT_FALSE(has_cjk_ideograph("ab\xE3\x80\x80"));
}

TEST(Pinyin, TheTransliteratorIsBuiltOnlyForItemsWithIdeographs) {
  const auto list_of = [](std::vector<std::pair<std::string, std::optional<std::string>>> texts) {
    std::vector<models::VaultItemPtr> items;
    for (auto& [title, subtitle] : texts) {
      models::VaultItem item;
      item.title = std::move(title);
      item.subtitle = std::move(subtitle);
      items.push_back(models::share(std::move(item)));
    }
    return items;
  };
  PinyinHay hay;
  // Kana and accented Latin letters must not start the converter; only ideographs do.
  hay.expect_items(list_of({{"Mail", "inbox"}, {"かな", std::nullopt}, {"Éclair", "crème"}}));
  EXPECT_EQ(hay.of_text("Mail", "inbox"), "");
  EXPECT_FALSE(hay.converter_started());
  // One ideograph in a subtitle is enough, and the start comes from expect_items itself, before
  // any text is converted.
  hay.expect_items(list_of({{"Mail", std::nullopt}, {"Work", "邮箱"}}));
  EXPECT_TRUE(hay.converter_started());
  EXPECT_EQ(hay.of_text("绿色GO", "邮箱"), "lvsego youxiang lsgo yx");

  // A converter used directly has no such announcement and starts inside its first convert.
  PinyinConverter at_first_need;
  EXPECT_FALSE(at_first_need.started());
  PinyinForms forms;
  ASSERT_TRUE(at_first_need.convert("邮箱", forms));
  EXPECT_EQ(forms.initials, "yx");
  EXPECT_TRUE(at_first_need.started());
}

TEST(Pinyin, HayIsConvertedOncePerTitleAndSubtitle) {
  PinyinHay cached;
  models::VaultItem item;
  item.title = "微信";
  const std::string first = cached.of(item);
  EXPECT_EQ(cached.of(item), first);
  EXPECT_EQ(cached.cached_count(), 1u);
  // The subtitle is part of the cache key, so the same title with a new subtitle is a second
  // entry.
  item.subtitle = "聊天";
  cached.of(item);
  EXPECT_EQ(cached.cached_count(), 2u);
  item.title = "Plain";
  item.subtitle.reset();
  cached.of(item);
  EXPECT_EQ(cached.cached_count(), 2u);  // nothing to convert, nothing kept

  PinyinHay uncached(false);
  item.title = "微信";
  EXPECT_EQ(uncached.of(item), first);
  EXPECT_EQ(uncached.cached_count(), 0u);
}

// The list files a title under its first ideograph's letter from a table
// read when the project builds; the search reads the same character's
// initial. They must agree on every ideograph, or a title would be listed
// under one letter and found by another.
TEST(Pinyin, TheListsLetterOfEveryIdeographIsTheInitialOfItsReading) {
  PinyinConverter converter(false);
  std::size_t lettered = 0;
  for (char32_t c = 0x4E00; c <= 0x9FFF; ++c) {
    std::string text;
    // Encodes the code point as UTF-8 by hand; the whole range takes three bytes. U+4E2D gives E4
    // B8 AD.
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
    PinyinForms forms;
    const bool read = converter.convert(text, forms) && !forms.initials.empty();
    // An ideograph without a reading counts as '#', so the table must have no letter for it
    // either.
    const char initial = read ? base::ascii_title_letter(forms.initials.front()) : '#';
    ASSERT_EQ(base::ideograph_title_letter(c), initial)
        << "U+" << std::hex << static_cast<std::uint32_t>(c) << " " << text;
    lettered += initial != '#';
  }
  // Guards against a pass in which both sides answer '#' throughout.
  EXPECT_GT(lettered, 20'000u);
  EXPECT_EQ(base::ideograph_title_letter(U'a'), '#');
  EXPECT_EQ(base::ideograph_title_letter(0x3400), '#') << "an extension's ideograph has no letter";
}

}  // namespace pinyin_test
}  // namespace app_core::services
