#include "base/secret.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace secret_test {

// Each block handed back through the wiping path, as the observer saw it.
struct WipedBlock {
  std::size_t size;
  bool all_zero;
};
std::vector<WipedBlock>* observed = nullptr;

void observe(const void* data, std::size_t size) {
  if (observed == nullptr) return;
  const auto* p = static_cast<const std::uint8_t*>(data);
  observed->push_back({size, std::all_of(p, p + size, [](std::uint8_t b) { return b == 0; })});
}

class SecretWipe : public ::testing::Test {
 protected:
  void SetUp() override {
    observed = &blocks;
    base::testing::set_wipe_observer(observe);
  }
  void TearDown() override {
    base::testing::set_wipe_observer(nullptr);
    observed = nullptr;
  }
  bool all_blocks_zero() const {
    return std::all_of(blocks.begin(), blocks.end(), [](const WipedBlock& b) { return b.all_zero; });
  }
  std::vector<WipedBlock> blocks;
};

TEST_F(SecretWipe, GrowingStringWipesEveryOldBuffer) {
  {
    base::SecretString secret("correct horse");
    for (int i = 0; i < 2000; ++i) secret.push_back(static_cast<char>('a' + i % 26));
    secret.append(std::string(5000, 'x'));
  }
  EXPECT_GE(blocks.size(), 5u);  // several reallocations and the final release
  EXPECT_TRUE(all_blocks_zero());
}

TEST_F(SecretWipe, ShortStringsNeverSitInTheObject) {
  base::SecretString secret("pin");
  EXPECT_GT(secret.capacity(), 15u);
  base::SecretString moved(std::move(secret));
  EXPECT_EQ(moved.view(), "pin");
  secret.append("again");  // a moved-from string goes back to the heap before it is written
  EXPECT_GT(secret.capacity(), 15u);
}

TEST_F(SecretWipe, EmptyStringsTakeNoBlockUntilWritten) {
  struct Case {
    const char* name;
    base::SecretString (*make)();
  };
  const Case cases[] = {
      {"default", [] { return base::SecretString(); }},
      {"from an empty view", [] { return base::SecretString(std::string_view()); }},
      {"assigned empty",
       [] {
         base::SecretString s;
         s = std::string_view();
         return s;
       }},
  };
  using Write = void (*)(base::SecretString&);
  const Write writes[] = {
      [](base::SecretString& s) { s.push_back('p'); },
      [](base::SecretString& s) { s.append("pin"); },
      [](base::SecretString& s) { s.append(2, 'p'); },
      [](base::SecretString& s) { s.resize(3, 'p'); },
      [](base::SecretString& s) { s = std::string_view("pin"); },
      [](base::SecretString& s) {
        s.reserve(4);
        s += "pin";
      },
  };
  for (const auto& c : cases) {
    base::SecretString empty = c.make();
    EXPECT_TRUE(empty.empty()) << c.name;
    EXPECT_LE(empty.capacity(), 15u) << c.name;
    for (const Write write : writes) {
      base::SecretString s = c.make();
      write(s);
      EXPECT_FALSE(s.empty()) << c.name;
      EXPECT_GT(s.capacity(), 15u) << c.name << ": a written text sits in the object";
    }
  }
  EXPECT_TRUE(all_blocks_zero());
  base::SecretString large(std::string(5000, 'x'));
  blocks.clear();
  large = base::SecretString();  // how a holder lets its room go
  EXPECT_LE(large.capacity(), 15u);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_GE(blocks[0].size, 5000u);
  EXPECT_TRUE(all_blocks_zero());
}

TEST_F(SecretWipe, MoveLeavesNoCopyInTheSource) {
  base::SecretString source(std::string(40, 's'));
  const char* old_data = source.data();
  base::SecretString target = std::move(source);
  EXPECT_EQ(target.data(), old_data);  // the heap buffer moved, nothing copied
  EXPECT_TRUE(source.empty());
  base::SecretString assigned("other secret value here");
  assigned = std::move(target);
  EXPECT_EQ(assigned.view(), std::string(40, 's'));
  EXPECT_TRUE(all_blocks_zero());
}

TEST_F(SecretWipe, ClearAndShrinkWipeTheDroppedCharacters) {
  base::SecretString secret("hunter2hunter2hunter2");
  secret.resize(3);
  EXPECT_EQ(secret.view(), "hun");
  const char* tail = secret.data() + 4;
  EXPECT_TRUE(std::all_of(tail, tail + 17, [](char c) { return c == 0; }));
  secret.clear();
  EXPECT_TRUE(std::all_of(secret.data(), secret.data() + secret.capacity(), [](char c) { return c == 0; }));
}

TEST_F(SecretWipe, BytesWipeOnReallocationAndRelease) {
  {
    base::SecretBytes bytes;
    for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<std::uint8_t>(i | 1));
  }
  EXPECT_GE(blocks.size(), 5u);
  EXPECT_TRUE(all_blocks_zero());
}

TEST_F(SecretWipe, KeyWipesOnDestructionAndMove) {
  std::array<std::uint8_t, 32> raw;
  raw.fill(0xa5);
  {
    base::SecretKey32 key(raw);
    base::SecretKey32 moved(std::move(key));
    EXPECT_TRUE(std::all_of(key.bytes().begin(), key.bytes().end(), [](auto b) { return b == 0; }));
    EXPECT_EQ(moved.bytes()[31], 0xa5);
  }
  ASSERT_GE(blocks.size(), 3u);  // the move source, then both destructions
  EXPECT_TRUE(all_blocks_zero());
  for (const auto& b : blocks) EXPECT_EQ(b.size, 32u);
}

TEST(Secret, KeysCompareByValue) {
  std::array<std::uint8_t, 32> a{}, b{};
  b[31] = 1;
  EXPECT_TRUE(base::SecretKey32(a) == base::SecretKey32(a));
  EXPECT_FALSE(base::SecretKey32(a) == base::SecretKey32(b));
  EXPECT_TRUE(base::SecretKey32(a).clone() == base::SecretKey32(a));
}

}  // namespace secret_test
