// The progress a KeePass import reports while it runs: every entry and every
// attached file is a step, counted once it is stored, and the poll reads 0
// of 0 once the import is over.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vault_core/import/convert_helpers.hpp"
#include "vault_core/import/kdbx/import.hpp"
#include "vault_core/manager/import_batches.hpp"
#include "vault_core/manager/import_progress.hpp"
#include "vault_core/tests/import_language.hpp"
#include "vault_core/tests/vault_fixture.hpp"

namespace import_progress_test {

using namespace vault_core;
using namespace vault_core::testing;
namespace kdbx = vault_core::import::kdbx;

kdbx::Entry entry(std::string_view title, int attachments) {
  kdbx::Entry made;
  made.fields.push_back(
      {base::SecretString(std::string("Title")), kdbx::FieldKind::plain_text, base::SecretString(title), nullptr});
  made.fields.push_back({base::SecretString(std::string("Password")), kdbx::FieldKind::protected_text,
                         base::SecretString(std::string("pw")), nullptr});
  for (int i = 0; i < attachments; ++i) {
    auto bytes = std::make_shared<base::SecretBytes>(base::SecretBytes{'f', static_cast<std::uint8_t>(i)});
    made.fields.push_back({base::SecretString("file" + std::to_string(i) + ".txt"), kdbx::FieldKind::attached_data,
                           base::SecretString(), bytes});
  }
  return made;
}

// Files first, then a plain entry, then files again.
kdbx::Database database() {
  kdbx::Database db;
  db.root.name = base::SecretString(std::string("Root"));
  db.root.children.emplace_back(entry("Scans", 40));
  db.root.children.emplace_back(entry("Mail", 0));
  db.root.children.emplace_back(entry("Photos", 3));
  return db;
}

class KdbxImportProgress : public EnglishVaultTest {};

TEST_F(KdbxImportProgress, CountsEachEntryAndFileOnceStored) {
  const kdbx::Database db = database();
  std::vector<manager::ImportProgressSnapshot> seen;
  const import::CreateItem stored = import::create_in(vault(), keys_);
  const import::CreateItem create = [&](ItemPayload payload) {
    seen.push_back(manager::import_progress_snapshot());
    return stored(std::move(payload));
  };
  auto result = kdbx::import_opened(vault(), keys_, db, create, import_language());
  ASSERT_TRUE(result) << error_text(result);
  EXPECT_EQ(result->imported, 3u);
  // The plain entry is handed over after the first entry and its 40 files.
  EXPECT_EQ(seen, (std::vector<manager::ImportProgressSnapshot>{{41, 46}}));
  EXPECT_EQ(manager::import_progress_snapshot(), (manager::ImportProgressSnapshot{46, 46}));

  // The batch the UI's call runs ends at 0 of 0, whatever was done.
  auto batch = manager::import_kdbx_batch(vault(), keys_, db, import_language());
  ASSERT_TRUE(batch) << error_text(batch);
  EXPECT_EQ(manager::import_progress_snapshot(), manager::ImportProgressSnapshot{});
}

}  // namespace import_progress_test
