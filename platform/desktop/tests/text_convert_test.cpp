#include <gtest/gtest.h>

#include "platform/desktop/text_convert.hpp"

namespace text_convert_test {

using platform::desktop::from_utf8;
using platform::desktop::to_utf8;

TEST(TextConvert, AnUnpairedSurrogateGivesTheEmptyText) {
  const QChar high(0xD83D), low(0xDE00);
  EXPECT_EQ(to_utf8(QString("a") + high), "");
  EXPECT_EQ(to_utf8(QString(low) + "a"), "");
  EXPECT_EQ(to_utf8(QString(high) + "x" + low), "");
  EXPECT_EQ(to_utf8(QString(high) + low), "\xF0\x9F\x98\x80");
  EXPECT_EQ(to_utf8("orbalen://奥柏伦"), "orbalen://奥柏伦");
  EXPECT_EQ(to_utf8(QString()), "");
}

TEST(TextConvert, MalformedUtf8BecomesTheReplacementCharacter) {
  EXPECT_EQ(from_utf8("a\xff"
                      "b"),
            QString("a") + QChar(0xFFFD) + "b");
  EXPECT_EQ(from_utf8("奥柏伦"), QString("奥柏伦"));
}

}  // namespace text_convert_test
