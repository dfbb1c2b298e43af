/*
 * Checks the file layer of the vault store: error texts, path building, signature reads, folder
 * listings, moves and atomic writes. Most tests call the free functions directly, inside a
 * temporary folder made for the test, with no vault or keys; the last test needs a real item
 * update and so runs on the shared vault fixture. Expected failures are mostly compared as whole
 * message texts, so rewording an error breaks tests here. Two tests disturb their surroundings:
 * one forks writers and kills them, the other makes one chosen flush fail per round.
 */
#include <gtest/gtest.h>

#include "base/tests/temp_dir.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "base/io_fault.hpp"
#include "base/random.hpp"
#include "vault_core/ssh_key.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/store/paths.hpp"
#include "vault_fixture.hpp"

namespace vault_files_test {

using namespace vault_core;
using namespace vault_core::testing;

// Dereferenced unchecked during static initialization, so the literal must stay a parsable UUID.
const base::Uuid id = *base::parse_uuid("0190b5d2-7f00-7000-8000-0000000000aa");

class VaultFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = base::testing::make_temp_dir("orbalen-files");
    // An ASSERT here keeps the test body from running. With an empty dir_, `dir_ / "x.sig"` would
    // be a relative path and the tests would write into the working directory.
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    // The error_code overload keeps a failed cleanup from throwing out of the teardown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST(VaultErrors, DisplayTexts) {
  using crypto_core::CryptoError;
  // Rows stand in the order of the Kind enum, because the loop below takes the row index as the
  // kind's numeric value: not_found() is row 3 and must have the value 3. A new kind needs its row
  // at the matching place.
  const std::vector<std::pair<VaultError, std::string>> cases = {
      {VaultError::crypto(CryptoError(CryptoError::Kind::Decrypt)), "decrypt or authentication failed"},
      {VaultError::io("open x: No such device"), "io: open x: No such device"},
      {VaultError::serialization("missing field `id` at line 1 column 2"),
       "serialization: missing field `id` at line 1 column 2"},
      {VaultError::not_found(), "item not found"},
      {VaultError::version_conflict(3, 2), "version conflict: stored=3, expected=2"},
      {VaultError::invalid_argument("vault already exists at this path"),
       "invalid argument: vault already exists at this path"},
      {VaultError::invalid_data("x"), "invalid data: x"},
      {VaultError::unsupported_schema(5), "unsupported schema version: 5"},
      {VaultError::migration_failed("x"), "migration failed: x"},
      {VaultError::signature_invalid(), "signature invalid: vault integrity check failed"},
      {VaultError::unauthorized(), "unauthorized: role check failed"},
      {VaultError::invalid_credentials(), "invalid credentials"},
      {VaultError::already_exists(), "already exists"},
      {VaultError::corrupted(), "corrupted: integrity check failed"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(cases[i].first.describe(), cases[i].second);
    EXPECT_EQ(static_cast<std::size_t>(cases[i].first.kind()), i);
  }
}

TEST(VaultErrors, SshKeyCompletionFailuresMapToVaultErrors) {
  // A private key of blanks only makes the completion ask for random bytes, which is how the
  // failing random source is reached.
  ItemBody body = SshKeyBody{.private_key = Text("   ")};
  std::expected<void, SshKeyError> filled;
  {
    // The fault lasts for this block only, so the checks below run with a working random source.
    base::testing::ScopedRandomFailure no_random;
    filled = fill_ssh_key_fields(body);
  }
  ASSERT_FALSE(filled);
  const VaultError error = to_vault_error(filled.error());
  EXPECT_EQ(error.kind(), VaultError::Kind::Crypto);
  EXPECT_EQ(error.describe(), "system rng failed");
  // A failed completion must leave the body as it was, blanks included.
  EXPECT_EQ(body.get_if<SshKeyBody>()->private_key.view(), "   ");
  // A PEM failure maps to a serialization error that keeps its own text behind the prefix.
  EXPECT_EQ(to_vault_error(SshKeyError{SshKeyErrorKind::pem, "ssh keygen pem: bad", {}}).describe(),
            "serialization: ssh keygen pem: bad");
}

TEST_F(VaultFiles, PathsUseTheCanonicalIdForm) {
  const fs::path v = "/v";
  EXPECT_EQ(item_path(v, id), "/v/items/0190b5d2-7f00-7000-8000-0000000000aa.item");
  EXPECT_EQ(trash_sig_path(v, id), "/v/trash/0190b5d2-7f00-7000-8000-0000000000aa.sig");
  EXPECT_EQ(history_version_path(v, id, 7), "/v/history/0190b5d2-7f00-7000-8000-0000000000aa/7.item");
  // A history entry can carry a suffix, joined to the version by "~": version 7 with "00ff" gives
  // 7~00ff.sig, next to the plain 7.item form above.
  EXPECT_EQ(history_entry_sig_path(v, id, 7, "00ff"), "/v/history/0190b5d2-7f00-7000-8000-0000000000aa/7~00ff.sig");
  EXPECT_EQ(conflict_copy_path(v, id, 3), "/v/conflicts/0190b5d2-7f00-7000-8000-0000000000aa/3.item");
  EXPECT_EQ(superseded_copy_path(v, id, 3), "/v/superseded/0190b5d2-7f00-7000-8000-0000000000aa/3.item");
  EXPECT_EQ(sync_base_item_path(v, id), "/v/sync-base/0190b5d2-7f00-7000-8000-0000000000aa.item");
  EXPECT_EQ(attachment_blob_path(v, id), "/v/attachments/0190b5d2-7f00-7000-8000-0000000000aa.blob");
}

TEST_F(VaultFiles, SignatureFilesMustHoldExactly64Bytes) {
  const fs::path sig = dir_ / "x.sig";
  // The result has two layers: the read succeeds, and the optional inside it is empty. An absent
  // signature is thus told apart from a malformed one, which is an error.
  auto missing = read_signature_file(sig);
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
  // One byte short, empty, and one byte long.
  for (std::size_t length : {63u, 0u, 65u}) {
    write_text(sig, std::string(length, 'x'));
    EXPECT_EQ(error_text(read_signature_file(sig)),
              "invalid data: signature file has wrong length: " + std::to_string(length) + " bytes (expected 64)");
  }
  // A huge file is refused by its size, without being read whole.
  fs::resize_file(sig, std::uintmax_t{64} << 20);
  // 64 << 20 is 67108864, the size the message must report.
  EXPECT_EQ(error_text(read_signature_file(sig)),
            "invalid data: signature file has wrong length: 67108864 bytes (expected 64)");
  write_text(sig, std::string(64, '\x01'));
  auto good = read_signature_file(sig);
  ASSERT_TRUE(good && *good);
  // The two stars open the result and then the optional; index 63 is the last byte, so the
  // signature was copied to its end.
  EXPECT_EQ((**good)[63], 1);
}

TEST_F(VaultFiles, ListingsTakeOnlyTheirNames) {
  const fs::path items = dir_ / "items";
  fs::create_directories(items);
  // Three names count: the hyphenated form, 32 bare hex digits in capitals, and the braced form.
  // The rest fail on the stem or on the extension, which is matched by case: taking `.ITEM` would
  // list the id ending in aa twice.
  for (std::string name :
       {"0190b5d2-7f00-7000-8000-0000000000aa.item", "0190B5D27F0070008000000000000BB0.item",
        "{0190b5d2-7f00-7000-8000-0000000000cc}.item", "word.item", "3~x.item",
        "0190b5d2-7f00-7000-8000-0000000000dd.tmp", "0190b5d2-7f00-7000-8000-0000000000ee.sig",
        ".0190b5d2-7f00-7000-8000-0000000000ff.item.tmp.1.2", "0190b5d2-7f00-7000-8000-0000000000aa.ITEM"})
    write_text(items / name, "x");
  auto ids = list_item_ids(items);
  ASSERT_TRUE(ids);
  std::vector<std::string> texts;
  for (const auto& i : *ids) texts.push_back(i.to_string());
  // Folder iteration has no fixed order, so the texts are sorted before the comparison.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts,
            (std::vector<std::string>{"0190b5d2-7f00-7000-8000-0000000000aa", "0190b5d2-7f00-7000-8000-0000000000cc",
                                      "0190b5d2-7f00-7000-8000-000000000bb0"}));

  const fs::path history = dir_ / "history";
  fs::create_directories(history);
  // 7, 07 and +7 all read as 7. 4294967296 is one more than a 32-bit version can hold and is
  // skipped, not wrapped to 0; 3~ab is no plain number.
  for (std::string name :
       {"7.item", "07.item", "+7.item", "3~ab.item", "3.sig", "x.item", "4294967296.item", "12.item"})
    write_text(history / name, "x");
  auto versions = list_version_numbers(history);
  ASSERT_TRUE(versions);
  // Compared without sorting, so the function itself must return ascending numbers, with 12 after
  // 7 as numbers and not as text. Duplicates stay in the list.
  EXPECT_EQ(*versions, (std::vector<std::uint32_t>{7, 7, 7, 12}));

  auto none = list_item_ids(dir_ / "absent");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // A file where the folder should be is an error, not an empty vault.
  EXPECT_FALSE(list_item_ids(history / "7.item"));
}

TEST_F(VaultFiles, ReadsMovesAndFolders) {
  EXPECT_EQ(error_text(read_file(dir_ / "absent")), "item not found");
  EXPECT_EQ(error_text(move_file(dir_ / "absent", dir_ / "b")), "item not found");
  // The same absent source that fails move_file counts as success here.
  EXPECT_TRUE(move_file_if_present(dir_ / "absent", dir_ / "b"));

  ASSERT_TRUE(write_file_atomic(dir_ / "deep" / "er" / "a.item", "content"));
  // Neither target folder exists yet: the write and the move both have to create the missing
  // parents.
  ASSERT_TRUE(move_file(dir_ / "deep" / "er" / "a.item", dir_ / "new" / "folder" / "a.item"));
  EXPECT_FALSE(fs::exists(dir_ / "deep" / "er" / "a.item"));
  auto moved = read_file(dir_ / "new" / "folder" / "a.item");
  ASSERT_TRUE(moved);
  EXPECT_EQ(std::string(moved->begin(), moved->end()), "content");

  ASSERT_TRUE(create_vault_dirs(dir_ / "v"));
  ASSERT_TRUE(create_vault_dirs(dir_ / "v"));  // existing folders are fine
  EXPECT_EQ(tree(dir_ / "v"), (std::set<std::string>{"attachments/", "history/", "items/", "trash/"}));
  // The folders alone do not make a vault.
  EXPECT_FALSE(vault_exists(dir_ / "v"));
  EXPECT_FALSE(manifest_exists(dir_ / "v"));
}

TEST_F(VaultFiles, AtomicWritesLeaveNoTemporaryBehind) {
  ASSERT_TRUE(write_file_atomic(dir_ / "vault.json", "one"));
  // The second write replaces an existing file, and the listing below must show the target and
  // nothing else.
  ASSERT_TRUE(write_file_atomic(dir_ / "vault.json", "two"));
  EXPECT_EQ(read_text(dir_ / "vault.json"), "two");
  EXPECT_EQ(tree(dir_), (std::set<std::string>{"vault.json"}));
}

// A writer killed at any moment leaves the previous or the new content whole.
TEST_F(VaultFiles, KilledWriterLeavesOldOrNewContent) {
  const fs::path target = dir_ / "items" / "0190b5d2-7f00-7000-8000-0000000000aa.item";
  const std::string a(256 * 1024, 'a');
  const std::string b(256 * 1024, 'b');
  // Gives the first round an old content to fall back on.
  ASSERT_TRUE(write_file_atomic(target, a));
  for (int round = 0; round < 12; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child loops until it is killed and so never returns into the test runner, which would
      // run the remaining tests a second time.
      for (int i = 0;; ++i) (void)write_file_atomic(target, i % 2 ? a : b);
    }
    // The delay grows from 3 to 25 ms over the twelve rounds, so the kills land at different
    // points of the write loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 + round * 2));
    ::kill(child, SIGKILL);
    // The child is reaped before the target is read, so nothing is still writing to it.
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string content = read_text(target);
    // A torn write would show as a mix of letters or as a length other than 262144.
    EXPECT_TRUE(content == a || content == b) << "round " << round << ": " << content.size() << " bytes";
  }
}

class NewFolders : public VaultTest {};

// The first change of an item makes its history/<id>/ folder; that folder
// is flushed into history/ (and history/ into the vault folder when it is
// new too) before the change stands: each of those flushes, failed, fails
// the change and names the folder it flushed.
TEST_F(NewFolders, AnItemsNewHistoryFolderIsFlushedIntoItsParent) {
  const ItemRecord item = create(note_payload("a"));
  const fs::path history = root_ / "history";
  // With history/ gone, the update has to create both that folder and the item's folder in it.
  fs::remove_all(history);
  std::uint64_t flushes = 0;
  {
    // No update reaches this flush number, so nothing fails and the object only counts.
    base::testing::ScopedFlushFault counter(std::numeric_limits<std::uint64_t>::max());
    ASSERT_TRUE(vault().edits().update_item(keys_, item.id, note_payload("b"), 1));
    flushes = counter.flushes();
  }
  ASSERT_TRUE(fs::is_directory(item_history_dir(root_, item.id)));
  std::vector<std::string> flushed_folders;
  // The item was created at version 1 and the counted update raised it to 2.
  std::uint32_t version = 2;
  // Runs the same update once per counted flush, failing the first flush, then the second, and so
  // on.
  for (std::uint64_t nth = 1; nth <= flushes; ++nth) {
    fs::remove_all(history);
    base::testing::ScopedFlushFault fault(nth);
    auto updated = vault().edits().update_item(keys_, item.id, note_payload("c" + std::to_string(nth)), version);
    // Not every failed flush has to fail the change; a successful round just moves the expected
    // version on.
    if (updated) {
      version = updated->version;
      continue;
    }
    // A failed update may or may not have raised the stored version. It is read back, or the next
    // round could end in a version conflict before any flush. front() is the right item because
    // the vault holds only one.
    auto listed = vault().listing().list_items(keys_, manager::ItemListFilter::everything());
    ASSERT_TRUE(listed) << error_text(listed);
    version = listed->front().version;
    flushed_folders.emplace_back(updated.error().text());
  }
  // The colon closes the folder name: without it, a failure on history/ would also count for the
  // vault folder, whose path is its prefix.
  const auto names = [&](const fs::path& folder) {
    return std::any_of(flushed_folders.begin(), flushed_folders.end(), [&](const std::string& text) {
      return text.starts_with("fsync folder " + folder.string() + ":");
    });
  };
  EXPECT_TRUE(names(root_)) << ::testing::PrintToString(flushed_folders);
  EXPECT_TRUE(names(history)) << ::testing::PrintToString(flushed_folders);
}

}  // namespace vault_files_test
