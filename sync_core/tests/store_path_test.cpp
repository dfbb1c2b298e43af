#include "sync_core/store_path.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StorePath, OnlyRelativeNamesOfOneFileEach) {
  using namespace std::string_literals;
  const std::pair<std::string, bool> cases[] = {
      {"v1/sync.manifest.enc", true},
      {"v1/items/0195-a.3.blob", true},
      {"a", true},
      {"..a/b..", true},  // dots inside a name are part of it
      {"", false},
      {"/v1/a", false},
      {"v1//a", false},
      {"v1/a/", false},
      {"v1/../a", false},
      {"../a", false},
      {"./a", false},
      {"v1/.", false},
      {"v1\\a", false},
      {"v1/a\0b"s, false},
  };
  for (const auto& [path, valid] : cases) EXPECT_EQ(sync_core::is_store_path(path), valid) << path;
}

}  // namespace
