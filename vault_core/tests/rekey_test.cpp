/*
 * Builds vaults under one set of keys, moves them to another and checks what then opens, what
 * stays and what is dropped. The tests use two ways: rekey_vault rewrites a folder in place,
 * usually a plain copy of the live one, while rekey_vault_into reads the live folder and writes a
 * new one beside it. Both return counts that the tests compare with the files they laid out.
 * verify_rekeyed_vault then checks the result against a given set of keys, and so has to run after
 * the rekey. The fixture's root_ and keys_ stand for the live vault and its old keys.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include <string>
#include <thread>
#include <vector>

#include "crypto_core/kept_seal.hpp"
#include "staging_fixture.hpp"
#include "vault_core/access_log/ai_access_log.hpp"
#include "vault_core/history/labels.hpp"
#include "vault_core/manager/kept_files.hpp"
#include "vault_core/manager/rekey.hpp"
#include "vault_core/manager/upkeep_stamp.hpp"
#include "vault_core/records/vault_doc.hpp"

namespace rekey_test {

using namespace vault_core;
using namespace vault_core::testing;
using Kind = VaultError::Kind;

// Sealing binds a file to an id, so the same value has to be used when the file is sealed, when it
// is listed for the rekey and when it is opened afterwards.
constexpr crypto_core::RawId sync_secrets_id = {9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9};

// Dereferences the parsed record without a check, so it is meant for files that are known to hold
// a sealed blob.
crypto_core::EncryptedItemBlob blob_of(const fs::path& path) {
  return *read_record<crypto_core::EncryptedItemBlob>(read_text(path));
}

// Adds to the vault fixture what a rekey needs: a second set of keys, extra sealed files and a
// copy to work on.
class Rekey : public VaultTest {
 protected:
  // The secrets are fresh but the vault id and account id are carried over. Without the first,
  // rekey_vault refuses with "rekey: vault id mismatch", as RefusalsAndFailures shows.
  crypto_core::VaultKeys new_keys() {
    crypto_core::VaultKeys keys = random_vault_keys();
    keys.vault_id = keys_.vault_id;
    keys.account_id = keys_.account_id;
    return keys;
  }
  void seal_file(const fs::path& path, std::string_view text, const crypto_core::RawId& id) {
    put_file(path, record_to_compact(*crypto_core::seal_item(as_bytes(text), id, keys_)));
  }
  // What a lock keeps for the next unlock, under the old keys.
  void keep_index() {
    // The && keeps *sealed from being evaluated when sealing failed. ASSERT_TRUE returns from this
    // helper alone, so the calling test continues but is marked as failed.
    auto sealed = crypto_core::seal_kept(keys_, crypto_core::kept_index_labels, as_bytes("texts"));
    ASSERT_TRUE(sealed && manager::write_kept_file(root_, manager::kept_index_file_name, *sealed));
  }
  // A copy of the vault, as the master-password change stages it.
  fs::path staged_copy() {
    // The files are really copied, not linked, so an in-place rekey of the copy cannot reach
    // root_, which the tests keep as the untouched reference.
    const fs::path copy = base_ / "staged";
    fs::copy(root_, copy, fs::copy_options::recursive);
    return copy;
  }
};

TEST_F(Rekey, EverySealedFileMovesToTheNewKeys) {
  const ItemRecord item = create(login_payload("Mail"));
  ASSERT_TRUE(vault().edits().update_item(keys_, item.id, login_payload("Mail 2"), 1));  // history copy 1
  const ItemRecord trashed = create(note_payload("Old"));
  ASSERT_TRUE(vault().edits().trash_item(keys_, trashed.id));
  // Adding an attachment also stores a history copy of the item. Together with the update above
  // there are two numbered versions, 1 and 2.
  auto attachment = vault().attachments().add_attachment(keys_, item.id, "a.txt", "text/plain", as_bytes("attached"));
  ASSERT_TRUE(attachment);
  const std::string conflict = sealed_record_bytes(keys_, item.id, 2, note_payload("theirs"));
  put_file(conflict_copy_path(root_, item.id, 2), conflict);
  // The label is taken from the bytes of the conflict copy, yet the file stored under it has other
  // content. The rekey changes the sealed bytes of that file but must keep its name, which is
  // checked further down.
  const std::string label = history_label_of(as_bytes(conflict));
  const std::string labelled = sealed_record_bytes(keys_, item.id, 1, note_payload("labelled"));
  put_file(history_entry_path(root_, item.id, 1, label), labelled);  // unsigned labelled copy
  put_file(superseded_copy_path(root_, item.id, 1), sealed_record_bytes(keys_, item.id, 1, note_payload("s")));
  // The sync base starts as a copy of the item's file under the old keys. The rekeyed folder is
  // expected not to contain it.
  put_file(sync_base_item_path(root_, item.id), read_text(item_path(root_, item.id)));
  seal_file(root_ / ai_access_log_file_name, "[]", ai_access_log_seal_id);
  seal_file(root_ / "sync.secrets.enc", "{}", sync_secrets_id);
  keep_index();
  const VaultDoc old_doc = *load_vault_doc(root_);

  const fs::path copy = staged_copy();
  const auto keys = new_keys();
  // This file belongs to the caller and not to the vault's own layout, so its name and sealing id
  // have to be handed in for it to be resealed.
  const std::vector<SealedVaultFile> caller{{"sync.secrets.enc", sync_secrets_id}};
  auto report = manager::rekey_vault(copy, keys_, keys, caller);
  ASSERT_TRUE(report) << error_text(report);
  // items 1, trash 1, history 3 (numbered 1 and 2, one labelled), conflicts 1, superseded 1.
  EXPECT_EQ(report->items, 7u);
  EXPECT_EQ(report->attachments, 1u);
  // The access log and the caller's file account for two of these. The staging test below lays out
  // the same kind of vault without the log and expects 2.
  EXPECT_EQ(report->sealed_files, 3u);
  // The signed ones: item, trash, numbered history (two: versions 1 and 2), manifest.
  EXPECT_EQ(report->signatures, 5u);
  EXPECT_FALSE(fs::exists(sync_base_dir(copy)));
  EXPECT_FALSE(fs::exists(copy / manager::kept_folder_name));
  // The labelled copy keeps its name; every item file is now compact.
  EXPECT_TRUE(fs::exists(history_entry_path(copy, item.id, 1, label)));
  EXPECT_EQ(read_text(item_path(copy, item.id)).find('\n'), std::string::npos);
  const VaultDoc doc = *load_vault_doc(copy);
  // The signing key is replaced along with the sealing keys, while the vault keeps its identity.
  EXPECT_NE(doc.signing_pubkey, old_doc.signing_pubkey);
  EXPECT_EQ(doc.vault_id, old_doc.vault_id);

  // The second call, in the streamed message, runs when the assertion fails and not otherwise.
  ASSERT_TRUE(manager::verify_rekeyed_vault(copy, keys)) << error_text(manager::verify_rekeyed_vault(copy, keys));
  // The counterpart to the check above: the old keys must be turned away with a crypto error,
  // which proves that the verification depends on the keys it is given.
  auto with_old = manager::verify_rekeyed_vault(copy, keys_);
  ASSERT_FALSE(with_old);
  EXPECT_EQ(with_old.error().kind(), Kind::Crypto);

  // What was not checked by the verification opens too.
  auto rekeyed = *manager::VaultManager::open(copy);
  // "attached" is 8 bytes long, so the size shows that the whole content was decrypted.
  EXPECT_EQ(rekeyed.attachments().read_attachment(keys, item.id, attachment->id).value().size(), 8u);
  EXPECT_TRUE(rekeyed.history().open_history_version(keys, item.id, 1));
  EXPECT_TRUE(rekeyed.sync_staging().read_conflict_copy(keys, item.id, 2));
  auto log = blob_of(copy / ai_access_log_file_name);
  EXPECT_TRUE(crypto_core::open_item(log, ai_access_log_seal_id, keys));
  EXPECT_TRUE(crypto_core::open_item(blob_of(copy / "sync.secrets.enc"), sync_secrets_id, keys));
  // The original folder is untouched and still opens with the old keys.
  EXPECT_TRUE(manager::verify_rekeyed_vault(root_, keys_));
}

// Records appended to the AI access log extend its old file under the old
// keys: the rekey folds them in, in place and into a staged copy alike.
TEST_F(Rekey, AiAccessLogRecordsAreFoldedUnderTheNewKeys) {
  // Entries differ in their time alone, so the counts below depend on each append being kept.
  const auto entry = [](std::int64_t at) {
    AiAccessEntry e;
    e.at = at;
    e.client = "claude";
    e.item_id = *base::parse_uuid("0190f5c2-7a1b-7c3d-8e4f-a1b2c3d4e5f6");
    e.action = "get";
    return e;
  };
  constexpr std::int64_t now = 1'800'000'000'000;
  ASSERT_TRUE(ai_access_log::append(root_, keys_, entry(now), now));
  ASSERT_TRUE(ai_access_log::append(root_, keys_, entry(now + 1), now + 1));
  // Confirms that appended records sit in a separate file. If they did not, the rekeys below would
  // have nothing to fold in.
  ASSERT_TRUE(fs::exists(ai_access_log::added_path(root_)));
  const auto keys = new_keys();
  const fs::path staged = base_ / "staged";
  // The staged rekey has to come first: it reads root_ with the old keys, which stop working there
  // once the in-place rekey has run.
  ASSERT_TRUE(manager::rekey_vault_into(root_, staged, keys_, keys, {}, {}));
  EXPECT_EQ(ai_access_log::read(staged, keys).entries.size(), 2u);
  EXPECT_EQ(ai_access_log::read(root_, keys_).entries.size(), 2u);
  ASSERT_TRUE(manager::rekey_vault(root_, keys_, keys, {}));
  EXPECT_EQ(ai_access_log::read(root_, keys).entries.size(), 2u);
  // The log must accept new records after folding: two folded ones and this one make three.
  ASSERT_TRUE(ai_access_log::append(root_, keys, entry(now + 2), now + 2));
  EXPECT_EQ(ai_access_log::read(root_, keys).entries.size(), 3u);
}

// Tells whether two paths are the same file on disk, as hard links are. Inode numbers have meaning
// within one file system, and 0 stands for a path that stat could not read.
std::uint64_t inode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(Rekey, StagingIntoANewFolderLeavesTheLiveOneAsItWas) {
  const ItemRecord item = create(login_payload("Mail"));
  ASSERT_TRUE(vault().edits().update_item(keys_, item.id, login_payload("Mail 2"), 1));  // history copy 1
  auto attachment = vault().attachments().add_attachment(keys_, item.id, "a.txt", "text/plain", as_bytes("attached"));
  ASSERT_TRUE(attachment);
  put_file(sync_base_item_path(root_, item.id), read_text(item_path(root_, item.id)));
  seal_file(root_ / "sync.secrets.enc", "{}", sync_secrets_id);
  // One file that is neither sealed nor signed and should be carried over, and one in a folder
  // that the call is told to leave out.
  put_file(root_ / "notes" / "kept.json", "kept");
  put_file(root_ / "lan-share" / "served.item", "served");
  keep_index();
  // Keyed by path because directory iteration has no fixed order. Comparing the two maps reveals
  // added, removed and changed files alike.
  std::map<std::string, std::string> before;
  for (const auto& entry : fs::recursive_directory_iterator(root_))
    if (entry.is_regular_file()) before[entry.path().string()] = read_text(entry.path());

  const fs::path staged = base_ / "staged";
  const auto keys = new_keys();
  const std::vector<SealedVaultFile> caller{{"sync.secrets.enc", sync_secrets_id}};
  // Paths here are relative to the vault folder.
  const std::vector<fs::path> left_out{"lan-share"};
  auto report = manager::rekey_vault_into(root_, staged, keys_, keys, caller, left_out);
  ASSERT_TRUE(report) << error_text(report);
  // The item and two history copies (the update's and the attachment's),
  // each signed, and the signed manifest.
  EXPECT_EQ(report->items, 3u);
  EXPECT_EQ(report->attachments, 1u);
  EXPECT_EQ(report->sealed_files, 2u);
  EXPECT_EQ(report->signatures, 4u);

  // The live folder: the same files with the same content, still under the old keys.
  std::map<std::string, std::string> after;
  for (const auto& entry : fs::recursive_directory_iterator(root_))
    if (entry.is_regular_file()) after[entry.path().string()] = read_text(entry.path());
  EXPECT_EQ(after, before);
  EXPECT_TRUE(manager::verify_rekeyed_vault(root_, keys_));

  // The staged one: rewritten files of its own, the rest shared, the sync
  // base, what was kept for the next unlock and what was left out not there.
  ASSERT_TRUE(manager::verify_rekeyed_vault(staged, keys)) << error_text(manager::verify_rekeyed_vault(staged, keys));
  EXPECT_TRUE(crypto_core::open_item(blob_of(staged / "sync.secrets.enc"), sync_secrets_id, keys));
  // The paths name the live files; lexically_relative turns each into its place under the staged
  // folder.
  for (const fs::path& rewritten :
       {item_path(root_, item.id), item_sig_path(root_, item.id), history_version_path(root_, item.id, 1),
        manifest_path(root_), vault_doc_path(root_), attachment_blob_path(root_, attachment->id)}) {
    const fs::path copy = staged / rewritten.lexically_relative(root_);
    ASSERT_TRUE(fs::exists(copy)) << copy;
    // A rewritten file must have its own inode. If it were still a link, writing the new version
    // would have changed the live vault as well.
    EXPECT_NE(inode_of(copy), inode_of(rewritten)) << copy;
  }
  // Equal inodes mean that the file was linked instead of copied. The live file exists, so a
  // missing staged one would give 0 and fail here.
  EXPECT_EQ(inode_of(staged / "notes" / "kept.json"), inode_of(root_ / "notes" / "kept.json"));
  EXPECT_FALSE(fs::exists(sync_base_dir(staged)));
  EXPECT_FALSE(fs::exists(staged / manager::kept_folder_name));
  EXPECT_FALSE(fs::exists(staged / "lan-share"));
  auto rekeyed = *manager::VaultManager::open(staged);
  EXPECT_EQ(rekeyed.attachments().read_attachment(keys, item.id, attachment->id).value().size(), 8u);
  EXPECT_TRUE(rekeyed.history().open_history_version(keys, item.id, 1));
}

TEST_F(Rekey, SameKeysStillResealAndResign) {
  create(note_payload("n"));
  const fs::path copy = staged_copy();
  const std::string before = read_text(manifest_path(copy));
  const std::string sig_before = read_text(manifest_sig_path(copy));
  ASSERT_TRUE(manager::rekey_vault(copy, keys_, keys_, {}));
  // Equal keys are no reason to skip the work. The same manifest sealed again has different bytes,
  // and the signature changes with it.
  EXPECT_NE(read_text(manifest_path(copy)), before);
  EXPECT_NE(read_text(manifest_sig_path(copy)), sig_before);
  EXPECT_TRUE(manager::verify_rekeyed_vault(copy, keys_));
}

TEST_F(Rekey, AnUnsignedVaultStaysUnsigned) {
  create(note_payload("n"));
  VaultDoc doc = *load_vault_doc(root_);
  // An unsigned vault has neither the public key nor the wrapped seed in its document, and no .sig
  // files, so all of these are removed before copying.
  doc.signing_pubkey.reset();
  doc.wrapped_signing_seed.reset();
  ASSERT_TRUE(VaultDoc::write(doc, root_));
  for (const auto& entry : fs::recursive_directory_iterator(root_))
    if (entry.path().extension() == ".sig") fs::remove(entry.path());
  const fs::path copy = staged_copy();
  auto report = manager::rekey_vault(copy, keys_, new_keys(), {});
  ASSERT_TRUE(report) << error_text(report);
  EXPECT_EQ(report->signatures, 0u);
  EXPECT_EQ(count_files(copy, ".sig"), 0u);
  // The document must come through unchanged: the rekey may not introduce a signing key that the
  // vault did not have.
  EXPECT_EQ(*load_vault_doc(copy), doc);
}

TEST_F(Rekey, RefusalsAndFailures) {
  create(note_payload("n"));
  const fs::path copy = staged_copy();
  const auto before = tree(copy);
  const std::string doc_before = read_text(vault_doc_path(copy));

  // Used without new_keys(), so its vault id differs. The unchanged tree shows that the refusal
  // comes before anything is written.
  crypto_core::VaultKeys other = random_vault_keys();
  auto mismatch = manager::rekey_vault(copy, keys_, other, {});
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().text(), "rekey: vault id mismatch");
  EXPECT_EQ(tree(copy), before);

  // A blob whose name is no id stops the rekey after the items were rewritten;
  // the document still names the old signing key.
  const std::string item_before = read_text(item_path(copy, *vault().upkeep().list_live_item_ids()->begin()));
  put_file(attachments_dir(copy) / "notes.blob", "{}");
  auto stopped = manager::rekey_vault(copy, keys_, new_keys(), {});
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind(), Kind::InvalidArgument);
  EXPECT_EQ(stopped.error().text(), "rekey: attachment name is not a uuid");
  EXPECT_NE(read_text(item_path(copy, *vault().upkeep().list_live_item_ids()->begin())), item_before);
  // The vault document is not yet rewritten when the attachments are processed. A rekey that stops
  // there leaves a mixed folder, which is a reason to work on a staged copy.
  EXPECT_EQ(read_text(vault_doc_path(copy)), doc_before);

  EXPECT_EQ(manager::rekey_vault(base_ / "none", keys_, keys_, {}).error().kind(), Kind::NotFound);
  EXPECT_EQ(manager::verify_rekeyed_vault(base_ / "none", keys_).error().kind(), Kind::NotFound);
}

TEST_F(Rekey, CollectsFilesByExactExtensionAtAnyDepth) {
  // Near misses such as "e.items", "f.item.tmp" and "g.ITEM" must stay out, while the hidden
  // "b/.h.item" has the extension and counts.
  for (const char* name : {"b/x.item", "a.item", "b/c/d.item", "e.items", "f.item.tmp", "g.ITEM", "b/.h.item"})
    put_file(base_ / "tree" / name, "");
  // If the link were followed, the files of "b" would be listed a second time. fs::relative
  // resolves links, so they would appear as duplicates.
  fs::create_directory_symlink(base_ / "tree" / "b", base_ / "tree" / "link");
  auto found = collect_files_with_extension(base_ / "tree", "item");
  ASSERT_TRUE(found);
  std::vector<std::string> names;
  for (const auto& path : *found) names.push_back(fs::relative(path, base_ / "tree").string());
  // The order is part of the expectation: paths come sorted, with '.' before letters.
  EXPECT_EQ(names, (std::vector<std::string>{"a.item", "b/.h.item", "b/c/d.item", "b/x.item"}));
  // A missing folder gives an empty list and not an error.
  EXPECT_TRUE(collect_files_with_extension(base_ / "missing", "item")->empty());
}

}  // namespace rekey_test

namespace rekey_test {

// What the check of a rekeyed copy verified is in its stamp, each file with
// the check that passed: the first unlock under the new keys verifies none
// of them again while they stay as they are.
TEST_F(Rekey, TheCheckOfARekeyedCopyStampsEverySignatureItVerified) {
  create(login_payload("Mail"));
  const ItemRecord trashed = create(login_payload("Old"));
  ASSERT_TRUE(vault().edits().trash_item(keys_, trashed.id));
  const fs::path staged = base_ / "staged";
  const auto keys = new_keys();
  ASSERT_TRUE(manager::rekey_vault_into(root_, staged, keys_, keys, {}, {}));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // files of the last clock tick are never stamped

  ASSERT_TRUE(manager::verify_rekeyed_vault(staged, keys));
  const auto stamp = manager::read_upkeep_stamp(staged, keys);
  // One entry for the live item and one for the trashed item.
  ASSERT_EQ(stamp.files.size(), 2u);
  for (const auto& [key, file] : stamp.files) EXPECT_TRUE(file.verified) << key.first.to_string();

  manager::UpkeepRun run;
  auto plan = run.plan(staged, keys);
  ASSERT_TRUE(plan);
  // The plan reads the stamp back, and known_verified uses the same index as files(). True for an
  // entry means that its signature need not be checked again.
  for (std::size_t i = 0; i < (*plan)->files().size(); ++i) EXPECT_TRUE((*plan)->known_verified(i)) << i;
}

}  // namespace rekey_test
