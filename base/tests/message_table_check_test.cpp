// The scan that finds which message rows a program reads: accessors called
// and member pointers taken, also where a row's name is pasted together in
// an expansion of the kind table.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/tests/message_table_check.hpp"

namespace message_table_check_test {

std::set<std::string> called_in(std::string_view text) {
  std::set<std::string> called;
  base::testing::message_scan::add_called_names(text, called);
  return called;
}

TEST(MessageTableCheck, FindsCallsAndMemberPointers) {
  EXPECT_EQ(called_in("t.item_title(); auto p = &Texts::item_hint; Upper(); word;"),
            (std::set<std::string>{"item_title", "item_hint"}));
}

TEST(MessageTableCheck, ARowPastedInTheKindTableReadsTheRowOfEveryKind) {
  for (const std::string_view text : {"#define ROW(Pascal, snake, camel) &Texts::item_kind_##snake,",
                                      "#define ROW(Pascal, snake, camel) t.item_kind_##snake(),"}) {
    const auto called = called_in(text);
    EXPECT_EQ(called.size(), base::item_kinds::count) << text;
    for (const std::string_view kind : base::item_kinds::names)
      EXPECT_TRUE(called.contains("item_kind_" + std::string(kind))) << text << ": " << kind;
  }
  // Pasted but not called, it names no row.
  EXPECT_EQ(called_in("x.item_kind_##snake;"), std::set<std::string>{});
}

}  // namespace message_table_check_test
