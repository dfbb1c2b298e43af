// A large record's item file is made and signed in chunks: the same bytes
// and the same signature as a whole text, and a write stopped at any of its
// file operations leaves the item as it was or as it was to be.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/io_fault.hpp"
#include "crypto_core/signing.hpp"
#include "vault_core/store/item_files.hpp"
#include "vault_core/store/paths.hpp"
#include "vault_core/tests/vault_fixture.hpp"

namespace large_item_text_test {

using namespace vault_core;
using namespace vault_core::testing;

// What the callback of make_item_text received: the chunks joined in order, the size of the
// largest, and how many there were.
struct Chunks {
  std::string text;
  std::size_t largest = 0;
  std::size_t count = 0;
};

Chunks chunks_of(const ItemRecord& record) {
  Chunks chunks;
  make_item_text(record, [&](std::string_view chunk) {
    // Copied during the call, so nothing here relies on the view after the callback returns.
    chunks.text += chunk;
    chunks.largest = std::max(chunks.largest, chunk.size());
    ++chunks.count;
  });
  return chunks;
}

// Takes the generator by reference, so successive calls go on in one sequence and give different
// bytes. The cast keeps the low eight bits of each number.
std::vector<std::uint8_t> random_bytes(std::size_t size, std::mt19937& random) {
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// The ciphertexts are random and were never sealed, so this record serves for comparing texts and
// cannot be decrypted. With every_field unset the three later times stay empty, which covers both
// shapes of the text.
ItemRecord record_of(std::size_t sealed_size, bool every_field, std::mt19937& random) {
  ItemRecord record;
  record.id = *base::generate_uuid_v7();
  record.vault_id = *base::generate_uuid_v7();
  record.version = 7;
  record.created_at = 1'700'000'000'123;
  record.updated_at = 1'700'000'000'456;
  if (every_field) {
    record.last_used_at = 1'700'000'000'789;
    record.archived_at = 1'700'000'001'000;
    record.deleted_at = 1'700'000'002'000;
  }
  record.encrypted_blob.wrapped_item_key.ciphertext = random_bytes(48, random);
  record.encrypted_blob.blob.ciphertext = random_bytes(sealed_size, random);
  return record;
}

TEST(LargeItemText, IsTheWholeTextOfEachRecord) {
  std::mt19937 random(113);
  // The sizes take in an empty ciphertext, both neighbours of 4096, and 1,048,579 bytes, which is
  // three more than a whole mebibyte.
  for (const std::size_t size : {0u, 1u, 16u, 4095u, 4096u, 4097u, 70'000u, (1u << 20) + 3}) {
    for (const bool every_field : {false, true}) {
      const ItemRecord record = record_of(size, every_field, random);
      const Chunks chunks = chunks_of(record);
      // Compared without printing: a mismatch would print megabytes.
      EXPECT_TRUE(chunks.text == record.serialize()) << size << " sealed bytes, every field " << every_field;
      // Small records may come in a few chunks, so only the large ones must show that the text was
      // really split and that no chunk exceeds 65,536 bytes.
      if (size >= 70'000) {
        EXPECT_GT(chunks.count, 10u) << size;
        EXPECT_LE(chunks.largest, 64u * 1024) << size;
      }
    }
  }
}

class LargeItemFiles : public VaultTest {
 protected:
  // A note of random letters: its sealed bytes are about its size.
  static ItemPayload note_of(std::size_t size, char first) {
    // Only the first letter comes from the argument. The generator is seeded with the size, so
    // notes 'A' and 'B' of one size have the same tail and differ in a single byte. A size of 0
    // would lose that letter.
    std::string text(size, first);
    std::mt19937 random(static_cast<unsigned>(size));
    for (std::size_t i = 1; i < size; ++i) text[i] = static_cast<char>('a' + random() % 26);
    return note_payload("large", text);
  }

  // The file is the record's whole text, and its signature the one the
  // vault's key gives that text in one call.
  void expect_files_of(const manager::VaultManager& vault, const ItemRecord& record, const std::string& where) {
    const std::string text = read_text(item_path(root_, record.id));
    EXPECT_TRUE(text == record.serialize()) << where;
    const std::string signature = read_text(item_sig_path(root_, record.id));
    // The guard has to outlive the use of key() below. A failed ASSERT here leaves only this
    // helper; the calling test goes on.
    auto guard = vault.signing_key(keys_);
    ASSERT_TRUE(guard) << where;
    const auto expected = crypto_core::sign(guard->key(), as_bytes(text));
    EXPECT_TRUE(signature == std::string(expected.begin(), expected.end())) << where;
  }

  // Looks through all folders under the root, since a temporary is made beside the file it is to
  // replace.
  bool has_temporaries() const {
    for (const auto& entry : fs::recursive_directory_iterator(root_))
      if (entry.path().filename().string().find(".tmp.") != std::string::npos) return true;
    return false;
  }
};

TEST_F(LargeItemFiles, AreTheWholeTextAndItsSignatureOnEitherSideOfTheThreshold) {
  for (const std::size_t size : {large_item_text_from / 2, large_item_text_from + 4096}) {
    const std::string where = std::to_string(size) + " bytes of note";
    auto created = vault().edits().create_item(keys_, note_of(size, 'A'));
    ASSERT_TRUE(created) << where << ": " << error_text(created);
    // Proves that the two notes really fall on either side of the threshold once sealed, as the
    // sealed size differs from the size of the note.
    EXPECT_EQ(created->encrypted_blob.blob.ciphertext.size() >= large_item_text_from, size > large_item_text_from)
        << where;
    expect_files_of(vault(), *created, where);
    auto updated = vault().edits().update_item(keys_, created->id, note_of(size, 'B'), 1);
    ASSERT_TRUE(updated) << where << ": " << error_text(updated);
    expect_files_of(vault(), *updated, where + ", updated");
    // A new handle reads the item back, so the check rests on the files and not on what the
    // writing handle remembers.
    auto read = reopen().get_item(keys_, created->id);
    ASSERT_TRUE(read) << where << ": " << error_text(read);
    const auto* note = read->body.get_if<SecureNoteBody>();
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->content == note_of(size, 'B').body.get_if<SecureNoteBody>()->content) << where;
  }
  EXPECT_FALSE(has_temporaries());
}

TEST_F(LargeItemFiles, AnUpdateStoppedAtAnyFileOperationLeavesTheOldItemOrTheNew) {
  const std::size_t size = large_item_text_from + 4096;
  auto created = vault().edits().create_item(keys_, note_of(size, 'A'));
  ASSERT_TRUE(created) << error_text(created);
  const base::Uuid id = created->id;
  // Has to lie outside root_, which every round below deletes and fills again from this copy.
  const fs::path start = base_ / "start";
  fs::copy(root_, start, fs::copy_options::recursive);
  auto update = [&](const manager::VaultManager& vault) {
    return vault.edits().update_item(keys_, id, note_of(size, 'B'), 1);
  };
  std::uint64_t operations = 0;
  {
    // A fault set at the largest number is never reached, so this run succeeds and only counts the
    // file operations of one update.
    base::testing::ScopedIoFault counter(std::numeric_limits<std::uint64_t>::max());
    ASSERT_TRUE(update(vault()));
    operations = counter.operations();
  }
  ASSERT_GT(operations, 0u);
  std::uint64_t refusals = 0;
  // Operations are numbered from 1, so the last round stops the final one. Each round starts from
  // the same files, which keeps the numbering in step with the counted run.
  for (std::uint64_t nth = 1; nth <= operations; ++nth) {
    const std::string where = "stopped at operation " + std::to_string(nth);
    fs::remove_all(root_);
    fs::copy(start, root_, fs::copy_options::recursive);
    bool refused = false;
    {
      // Opened before the fault is set, so its own file operations do not count. The block ends
      // the fault before the checks below touch the files.
      auto vault = reopen();
      base::testing::ScopedIoFault fault(nth);
      refused = !update(vault);
      EXPECT_TRUE(fault.fired()) << where;
    }
    // A kept change whose clearing of set-aside files fails leaves them to the next unlock.
    if (refused) {
      EXPECT_FALSE(has_temporaries()) << where;
    }
    // Without a single refusal the loop would have shown nothing about going back to the old item,
    // hence the total checked at the end.
    refusals += refused ? 1 : 0;
    auto read = reopen().get_item(keys_, id);
    ASSERT_TRUE(read) << where << ": " << error_text(read);
    // The first letter is enough to tell which version survived: 'A' must go with a refused update
    // and 'B' with one reported as done.
    const char first = read->body.get_if<SecureNoteBody>()->content.view().front();
    EXPECT_EQ(first, refused ? 'A' : 'B') << where;
  }
  EXPECT_GT(refusals, 0u);
}

}  // namespace large_item_text_test
