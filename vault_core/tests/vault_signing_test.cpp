/*
 * Checks that a vault's signatures catch changed, missing or swapped files, and that an unsigned
 * vault becomes a signed one on its first write. The tests create items through the fixture's
 * handle, edit files or the vault document behind its back, and then read again. Most reads after
 * such an edit use a reopened handle, whose caches are empty; the tests about caching keep one
 * handle on purpose. Refusals are compared by their text, which tells a failed signature from
 * content that is validly signed but belongs to another item.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/file_identity.hpp"
#include "base/tests/sweep.hpp"
#include "vault_core/records/vault_doc.hpp"
#include "vault_fixture.hpp"

namespace vault_signing_test {

using namespace vault_core;
using namespace vault_core::testing;
using Kind = VaultError::Kind;

// Wrong, missing and stripped signatures are all expected to give this one text.
const std::string signature_invalid = "signature invalid: vault integrity check failed";

// Adds direct access to the vault document. write_doc changes the file without telling the open
// handle, so tests reopen the vault before they judge the effect.
class VaultSigning : public VaultTest {
 protected:
  VaultDoc doc() { return *load_vault_doc(root_); }
  void write_doc(const VaultDoc& d) { ASSERT_TRUE(VaultDoc::write(d, root_)); }

  // Turns the vault into one from before signatures: no key in its document
  // and no signature file anywhere.
  void make_legacy() {
    VaultDoc d = doc();
    d.signing_pubkey.reset();
    d.wrapped_signing_seed.reset();
    // Schema 3 goes with an unsigned document and 4 with a signed one; the migration test expects
    // to see 4 again.
    d.schema_version = 3;
    write_doc(d);
    for (const auto& entry : fs::recursive_directory_iterator(root_))
      if (entry.path().extension() == ".sig") fs::remove(entry.path());
  }

  void expect_changed_bytes_fail(base::testing::Sweep sweep);
};

// Every byte instead of a subset.
class VaultSigningLong : public VaultSigning {};

// A new vault is already signed and has an empty manifest, and the names are compared as a whole
// set, so any extra file fails.
TEST_F(VaultSigning, NewVaultHasExactlyItsFilesAndFolders) {
  EXPECT_EQ(tree(root_), (std::set<std::string>{"attachments/", "history/", "items/", "manifest.enc", "manifest.sig",
                                                "trash/", "vault.json"}));
  const VaultDoc d = doc();
  EXPECT_EQ(d.schema_version, 4);
  // The id in the document comes from the keys given to create.
  EXPECT_EQ(d.vault_id.bytes, keys_.vault_id);
  EXPECT_EQ(d.display_name, std::optional<std::string>("Personal"));
  EXPECT_EQ(d.created_at, d.updated_at);
  EXPECT_TRUE(d.signing_pubkey && d.wrapped_signing_seed);
  EXPECT_EQ(fs::file_size(root_ / "manifest.sig"), 64u);
  EXPECT_EQ(read_text(root_ / "manifest.enc").find('\n'), std::string::npos);  // compact
  auto manifest = vault().load_manifest(keys_);
  ASSERT_TRUE(manifest) << error_text(manifest);
  EXPECT_TRUE(manifest->items.empty());
  EXPECT_EQ(manifest->vault_kind, VaultKind::Individual);
}

TEST_F(VaultSigning, CreateRefusesAnExistingVaultAndOpenNeedsOne) {
  const std::string before = read_text(root_ / "vault.json");
  // Other keys are offered, so a create that went ahead would have replaced the document; the
  // bytes compared below show that it did not.
  EXPECT_EQ(error_text(manager::VaultManager::create(root_, random_vault_keys(), std::nullopt)),
            "invalid argument: vault already exists at this path");
  EXPECT_EQ(read_text(root_ / "vault.json"), before);
  EXPECT_EQ(error_text(manager::VaultManager::open(base_ / "nothing")), "item not found");
}

// Flips bytes of an item file and of the manifest, each in turn; every
// change must fail the signature check.
void VaultSigning::expect_changed_bytes_fail(base::testing::Sweep sweep) {
  const ItemRecord record = create(login_payload("Mail"));
  auto check_every_byte = [&](const fs::path& file, auto&& read) {
    const std::string original = read_text(file);
    // The last point is size - 1, so the file must not be empty. The sweep decides whether every
    // offset is visited or a selection.
    for (const std::uint64_t i : base::testing::sweep_points(0, original.size() - 1, sweep)) {
      std::string changed = original;
      // Flipping the lowest bit always gives a different byte: "{" (0x7b) becomes "z" (0x7a).
      changed[i] = static_cast<char>(changed[i] ^ 0x01);
      write_text(file, changed);
      // Reads through the handle that made the item, so nothing it remembers may hide the change.
      // A failed ASSERT leaves only the lambda.
      ASSERT_EQ(read(), signature_invalid) << file.filename() << " byte " << i;
    }
    // Restored for the two final reads, which show that earlier failures do not stick to the
    // handle.
    write_text(file, original);
  };
  check_every_byte(item_path(root_, record.id), [&] { return error_text(vault().read_item_record(keys_, record.id)); });
  check_every_byte(manifest_path(root_), [&] { return error_text(vault().load_manifest(keys_)); });
  EXPECT_TRUE(vault().read_item_record(keys_, record.id));
  EXPECT_TRUE(vault().load_manifest(keys_));
}

TEST_F(VaultSigning, AnyChangedItemOrManifestByteFailsTheCheck) {
  expect_changed_bytes_fail(base::testing::Sweep::subset);
}

TEST_F(VaultSigningLong, AnyChangedItemOrManifestByteFailsTheCheck) {
  expect_changed_bytes_fail(base::testing::Sweep::exhaustive);
}

TEST_F(VaultSigning, MissingSignaturesFailInASignedVault) {
  const ItemRecord record = create(note_payload("N"));
  // A removed signature must count as a failed check, not as an unsigned vault.
  fs::remove(item_sig_path(root_, record.id));
  EXPECT_EQ(error_text(reopen().read_item_record(keys_, record.id)), signature_invalid);
  fs::remove(manifest_sig_path(root_));
  EXPECT_EQ(error_text(reopen().load_manifest(keys_)), signature_invalid);
}

TEST_F(VaultSigning, SigningCannotBeSwitchedOffByEditingTheDocument) {
  const ItemRecord record = create(note_payload("N"));
  VaultDoc d = doc();
  // The public key stays while the wrapped seed goes: half a key pair must not pass for a vault
  // from before signatures.
  d.wrapped_signing_seed.reset();
  write_doc(d);
  auto fresh = reopen();
  EXPECT_EQ(error_text(fresh.read_item_record(keys_, record.id)), signature_invalid);
  EXPECT_EQ(error_text(fresh.load_manifest(keys_)), signature_invalid);
  // Writing is refused as well, so no item can be added while the signing data is incomplete.
  EXPECT_EQ(error_text(fresh.edits().create_item(keys_, note_payload("M"))), signature_invalid);

  // Without the public key too, the signatures on disk still show a signed vault.
  d.signing_pubkey.reset();
  write_doc(d);
  EXPECT_EQ(error_text(reopen().read_item_record(keys_, record.id)), signature_invalid);
  // Asking for the signing key must refuse too, and the document read afterwards must still hold
  // no seed.
  EXPECT_EQ(error_text(reopen().signing_key(keys_)), signature_invalid);
  // A file tampered with meanwhile is never signed by a new key.
  EXPECT_EQ(doc().wrapped_signing_seed, std::nullopt);
}

TEST_F(VaultSigning, LegacyVaultIsReadUncheckedAndMigratesOnItsFirstWrite) {
  const ItemRecord first = create(login_payload("A"));
  const ItemRecord second = create(note_payload("B"));
  const ItemRecord stray = create(note_payload("stray"));
  // Together with the trashed item below, this gives the migration three kinds of file to sign:
  // live items, a history version and trash.
  ASSERT_TRUE(vault().edits().update_item(keys_, first.id, login_payload("A2"), 1));  // a numbered history copy
  ASSERT_TRUE(vault().edits().trash_item(keys_, second.id));
  make_legacy();
  // A copied file does not prove genuine: the migration must not sign it.
  write_text(item_path(root_, stray.id), read_text(item_path(root_, first.id)));

  // This handle only reads. An unsigned vault is readable without signatures, yet the stray file
  // still fails, because its content belongs to the first item and not to the id in its name.
  auto legacy = reopen();
  EXPECT_TRUE(legacy.read_item_record(keys_, first.id));
  EXPECT_TRUE(legacy.read_trash_record(keys_, second.id));
  EXPECT_TRUE(legacy.load_manifest(keys_));
  EXPECT_EQ(error_text(legacy.read_item_record(keys_, stray.id)), "corrupted: integrity check failed");

  auto migrating = reopen();
  // The first write is what triggers the migration, so creating an unrelated item must leave the
  // older files signed too.
  auto third = migrating.edits().create_item(keys_, note_payload("C"));
  ASSERT_TRUE(third) << error_text(third);
  const VaultDoc d = doc();
  EXPECT_EQ(d.schema_version, 4);
  ASSERT_TRUE(d.signing_pubkey && d.wrapped_signing_seed);

  // A new handle has to find the signatures on disk.
  auto checked = reopen();
  EXPECT_TRUE(checked.read_item_record(keys_, first.id));
  EXPECT_TRUE(checked.read_trash_record(keys_, second.id));
  EXPECT_TRUE(checked.history().read_history_version(keys_, first.id, 1));
  EXPECT_TRUE(checked.load_manifest(keys_));
  EXPECT_FALSE(fs::exists(item_sig_path(root_, stray.id)));
  // Same file as before the migration but another error: it now fails for lack of a signature,
  // before its content is judged.
  EXPECT_EQ(error_text(checked.read_item_record(keys_, stray.id)), signature_invalid);

  const std::string original = read_text(item_path(root_, first.id));
  // Swaps the last character for a blank and a brace, making the file one byte longer. The
  // signature covers the stored bytes, so even a change of spacing must fail.
  write_text(item_path(root_, first.id), original.substr(0, original.size() - 1) + " }");
  EXPECT_EQ(error_text(reopen().read_item_record(keys_, first.id)), signature_invalid);
}

TEST_F(VaultSigning, PublicKeyNotOfTheWrappedSeedFailsEveryCheck) {
  const ItemRecord record = create(note_payload("N"));
  VaultDoc d = doc();
  // The public key of a freshly generated, unrelated seed; the wrapped seed in the document stays
  // as it was.
  d.signing_pubkey = crypto_core::generate_signing_seed()->verifying_key();
  write_doc(d);
  auto fresh = reopen();
  // Unwrapping the seed still works, since it does not depend on the public key in the document.
  // Only the checks against that key fail.
  EXPECT_TRUE(fresh.signing_key(keys_));
  EXPECT_EQ(error_text(fresh.read_item_record(keys_, record.id)), signature_invalid);
  EXPECT_EQ(error_text(fresh.load_manifest(keys_)), signature_invalid);
}

TEST_F(VaultSigning, NewerDocumentSchemaStopsSigningButNotReading) {
  const ItemRecord record = create(note_payload("N"));
  VaultDoc d = doc();
  // One above the schema that new vaults get.
  d.schema_version = 5;
  write_doc(d);
  auto fresh = reopen();
  EXPECT_TRUE(fresh.read_item_record(keys_, record.id));
  // Reading the record worked, so the refusal comes from the schema and not from the item.
  EXPECT_EQ(error_text(fresh.write_item_signed(keys_, record)), "unsupported schema version: 5");
}

TEST_F(VaultSigning, WrongKeysCannotUnwrapTheSeed) {
  const ItemRecord record = create(note_payload("N"));
  auto other = random_vault_keys();
  // Keeps the vault's id, so the failure can only come from the other key material and not from a
  // mismatched vault.
  other.vault_id = keys_.vault_id;
  auto r = reopen().read_item_record(other, record.id);
  ASSERT_FALSE(r);
  // A seed that cannot be unwrapped is a crypto error, distinct from a signature that does not
  // match.
  EXPECT_EQ(r.error().kind(), Kind::Crypto);
}

TEST_F(VaultSigning, OneHandleServesSeveralThreads) {
  std::vector<ItemRecord> records;
  for (int i = 0; i < 4; ++i) records.push_back(create(note_payload("N" + std::to_string(i))));
  auto shared = reopen();  // empty caches: the threads race to fill them
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (const auto& record : records)
    threads.emplace_back([&, id = record.id] {
      // Four threads make five rounds each over the one shared handle. Failures are counted in an
      // atomic and judged after the joins, so the threads make no test assertions of their own.
      for (int round = 0; round < 5; ++round)
        if (!shared.get_item(keys_, id) || !shared.signing_key(keys_)) ++failures;
    });
  // The threads hold references to locals of this test and must end before those go.
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

// Polls until the files' last changes are past the file clock's tick, when
// a handle may keep what it read from them.
void wait_until_settled(const std::vector<fs::path>& files) {
  auto settled = [&] {
    const std::int64_t now = base::file_clock_now_ns();
    for (const auto& file : files) {
      const auto identity = base::file_identity(file);
      // A file without an identity, such as one that is absent, does not hold up the wait.
      if (identity && !base::identity_settled(*identity, now)) return false;
    }
    return true;
  };
  while (!settled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A handle keeps the records it checked; every change of the files after
// that is still caught by the same handle.
TEST_F(VaultSigning, AFileCheckedBeforeStillFailsWhenItChangesLater) {
  const ItemRecord record = create(login_payload("Mail"));
  const ItemRecord other = create(login_payload("Bank"));
  const fs::path file = item_path(root_, record.id), sig = item_sig_path(root_, record.id);
  const std::string original = read_text(file), original_sig = read_text(sig);
  // One way of changing the files, with the error it must cause. The changes capture this test's
  // locals by reference and run later, inside the loop.
  struct Case {
    std::string name;
    std::function<void()> change;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a byte changed in place",
       [&] {
         std::string changed = original;
         changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x01);
         write_text(file, changed);
       },
       signature_invalid},
      {"the signature removed", [&] { fs::remove(sig); }, signature_invalid},
      {"another item's signature written over it", [&] { write_text(sig, read_text(item_sig_path(root_, other.id))); },
       signature_invalid},
      {"another item's signed files renamed over it",
       [&] {
         // The copies are made beside the vault and renamed over the files. The signature then
         // matches the bytes, so that check passes, and the read must still fail because the
         // record belongs to another item.
         fs::copy_file(item_path(root_, other.id), base_ / "other.item");
         fs::copy_file(item_sig_path(root_, other.id), base_ / "other.sig");
         fs::rename(base_ / "other.sig", sig);
         fs::rename(base_ / "other.item", file);
       },
       "corrupted: integrity check failed"},
  };
  // One handle serves all the cases: reopening it inside the loop would drop the remembered
  // records the test is about.
  auto handle = reopen();
  for (const auto& c : cases) {
    write_text(file, original);
    write_text(sig, original_sig);
    // Without the wait the handle might not keep the record, and the case would only test a plain
    // read.
    wait_until_settled({file, sig});
    auto before = handle.read_item_record(keys_, record.id);
    ASSERT_TRUE(before) << c.name << ": " << error_text(before);
    // The first read must give the true record; it also gives the handle its chance to remember
    // it.
    ASSERT_EQ(*before, record) << c.name;
    c.change();
    EXPECT_EQ(error_text(handle.read_item_record(keys_, record.id)), c.error) << c.name;
    // get_item takes the same files further, to the payload, and must not answer from memory
    // either.
    EXPECT_EQ(error_text(handle.get_item(keys_, record.id)), c.error) << c.name;
  }
}

TEST_F(VaultSigning, WritesLeaveNoTemporaryFiles) {
  const ItemRecord record = create(login_payload("A"));
  // Rewrites files that already exist, so replacing is covered along with creating.
  ASSERT_TRUE(vault().edits().set_favorite(keys_, record.id, true, 1));
  for (const auto& name : tree(root_)) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

}  // namespace vault_signing_test
