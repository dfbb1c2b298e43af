/*
 * Tests read_written_entry, a reader for manifest entries in the form their writer gives them,
 * against the general JSON reader. Both tests take their entries from cases() and turn them into
 * text with written(). The first wraps the text in brackets and checks the entry and the end
 * position that come back. The second damages the texts at random and, where the reader still
 * accepts one, gives the same bytes to base::json::read and compares the two entries.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/json/codec.hpp"
#include "base/uuid.hpp"
#include "vault_core/records/manifest_payload.hpp"
#include "vault_core/records/written_entry.hpp"

namespace written_entry_test {

using namespace vault_core;

struct Case {
  std::string name;
  ItemMetadata entry;
  bool read_as_written = true;  // false: left to the general reader
};

// Sets an id, a kind and a title and leaves the rest at its defaults, so a case built on it
// differs just in the fields it sets itself.
ItemMetadata entry_of(ItemKind kind) {
  ItemMetadata entry;
  entry.id = *base::parse_uuid("0190b5d2-7f00-7000-8000-0000000000aa");
  entry.item_type = kind;
  entry.title = Text("Title");
  return entry;
}

std::vector<Case> cases() {
  std::vector<Case> out;
  // The cast from index to ItemKind relies on item_kind_names standing in the order of the enum.
  for (std::size_t kind = 0; kind < item_kind_names.size(); ++kind)
    out.push_back({std::string(item_kind_names[kind]), entry_of(static_cast<ItemKind>(kind))});
  auto full = entry_of(ItemKind::Login);
  full.title = Text("\xc3\x84rzte \xe6\x9d\x8e \xf0\x9f\x94\x91");
  full.subtitle = Text("user@example.com");
  full.favorite = full.watchtower_ignored = full.ai_readable = full.ai_use_only = true;
  full.tags = {Text("work"), Text(""), Text("\xe5\xae\xb6")};
  full.version = std::numeric_limits<std::uint32_t>::max();
  full.created_at = -1;
  // Eighteen nines, the longest time still expected to be read; archived_at below takes the same
  // value negated. The 19-digit cases further down are expected to be left alone.
  full.updated_at = 999'999'999'999'999'999;
  full.last_used_at = 0;
  full.archived_at = -999'999'999'999'999'999;
  full.deleted_at = 1;
  full.reminder_due_at = 1'700'000'000'000;
  full.reminder_lead_days = 0;
  full.host = Text("login.example.com");
  out.push_back({"every field set", full});
  auto empty_texts = entry_of(ItemKind::SecureNote);
  empty_texts.title = Text("");
  empty_texts.subtitle = Text("");
  empty_texts.host = Text("");
  out.push_back({"empty texts", empty_texts});
  auto escaped = entry_of(ItemKind::Login);
  escaped.title = Text("say \"hi\"\\\n");
  out.push_back({"a title with escapes", escaped, false});
  auto long_time = entry_of(ItemKind::Login);
  long_time.updated_at = std::numeric_limits<std::int64_t>::max();
  out.push_back({"a time of 19 digits", long_time, false});
  auto lowest = entry_of(ItemKind::Login);
  lowest.created_at = std::numeric_limits<std::int64_t>::min();
  out.push_back({"the lowest time", lowest, false});
  return out;
}

std::string written(const ItemMetadata& entry) { return std::string(base::json::to_text(entry).view()); }

// Entries as the manifest's writer writes them read back as they were, to
// the end of their text; those it cannot read plainly are left whole.
TEST(WrittenEntry, EntriesReadBackAsTheyWereWritten) {
  for (const auto& [name, entry, read_as_written] : cases()) {
    // The brackets put the entry at offset 1 with a byte after it, so the end position is really
    // tested: an entry of n bytes makes a text of n + 2, and the end must be n + 1, the index of
    // "]".
    const std::string text = "[" + written(entry) + "]";
    ItemMetadata read;
    auto end = read_written_entry(text, 1, read);
    if (!read_as_written) {
      EXPECT_FALSE(end) << name;
      continue;
    }
    ASSERT_TRUE(end) << name;
    EXPECT_EQ(*end, text.size() - 1) << name;
    EXPECT_EQ(read, entry) << name;
  }
}

// Whatever a damaged or otherwise written text holds, an entry it reads is
// the entry the general reader reads from the same bytes: it never takes
// what that reader refuses, nor reads a value differently.
TEST(WrittenEntry, WhatItReadsTheGeneralReaderReadsAlike) {
  std::vector<std::string> texts;
  for (const auto& c : cases()) texts.push_back(written(c.entry));
  const std::string bytes = "\"\\,:{}[] -.eE0159afzn\x01\x7f\x80\xbf\xc0\xc3\xa9\xed\xa0\xf4\x90\xff";
  // A fixed seed repeats the same damage on each run with the same standard library, so a failure
  // can be reproduced.
  std::mt19937 random(20261231);
  // The count must not be 0: count - 1 would wrap to the largest size_t and the index would fall
  // outside the text.
  const auto pick = [&](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };
  std::size_t read_count = 0;
  std::size_t refused_count = 0;
  for (int round = 0; round < 40'000; ++round) {
    std::string text = texts[pick(texts.size())];
    const std::size_t changes = pick(4) == 0 ? 2 : 1;
    for (std::size_t change = 0; change < changes; ++change) {
      const std::size_t at = pick(text.size());
      switch (pick(4)) {
        case 0: text[at] = bytes[pick(bytes.size())]; break;
        case 1: text.insert(at, 1, bytes[pick(bytes.size())]); break;
        case 2: text.erase(at, 1); break;
        default: text.insert(at, text.substr(pick(text.size()), 1 + pick(12))); break;
      }
      // Erasing may leave nothing, and the next change would then call pick(0).
      if (text.empty()) text = "{";
    }
    ItemMetadata fast;
    auto end = read_written_entry(text, 0, fast);
    if (!end) {
      ++refused_count;
      continue;
    }
    ++read_count;
    auto general = base::json::read<ItemMetadata>(std::string_view(text).substr(0, *end));
    ASSERT_TRUE(general) << text << ": " << general.error().message;
    ASSERT_EQ(fast, *general) << text;
  }
  // Both kinds of outcome were met many times.
  EXPECT_GT(read_count, 500u);
  // The loop compares entries just in the rounds that were read, so without these floors a reader
  // that refused everything would pass.
  EXPECT_GT(refused_count, 1000u);
}

}  // namespace written_entry_test
