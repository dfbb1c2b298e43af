// The header columns of CSV exports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vault_core/import/csv/reader.hpp"
#include "vault_core/tests/import_language.hpp"

namespace import_csv_reader_test {

namespace csv = vault_core::import::csv;

TEST(CsvColumns, FindsNamesExactlyAndFailsOnlyWhenATwiceNamedColumnIsFilledTwice) {
  vault_core::testing::set_import_language(false);
  const auto& texts = vault_core::import::Texts::of(vault_core::testing::import_language());
  constexpr std::string_view names[] = {"name", "url", "missing"};
  csv::Reader reader("url,Name, name,name,x,name\n");
  const csv::Columns columns(*reader.next(), names);
  EXPECT_TRUE(columns.has(0));
  EXPECT_FALSE(columns.has(2));

  auto record = [](std::vector<std::string_view> fields) {
    csv::Record r;
    for (auto f : fields) r.emplace_back(f);
    return r;
  };
  auto short_row = columns.pick(record({"u", "N", "n"}), texts);
  ASSERT_TRUE(short_row) << short_row.error();
  EXPECT_EQ((*short_row)[0].view(), "");  // "Name" and " name" are other columns
  EXPECT_EQ((*short_row)[1].view(), "u");
  EXPECT_EQ((*short_row)[2].view(), "");

  auto first_only = columns.pick(record({"u", "N", "n", "first"}), texts);
  ASSERT_TRUE(first_only);
  EXPECT_EQ((*first_only)[0].view(), "first");

  auto both = columns.pick(record({"u", "N", "n", "first", "x", "second", "beyond the header"}), texts);
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error(), "the header names the column \"name\" more than once");
  vault_core::testing::set_import_language(true);
}

}  // namespace import_csv_reader_test
