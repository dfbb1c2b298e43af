// A temporary vault folder with random keys, for the vault store tests.
#pragma once

#include <gtest/gtest.h>

#include "base/tests/file_text.hpp"
#include "base/tests/temp_dir.hpp"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "crypto_core/keys.hpp"
#include "crypto_core/random.hpp"
#include "vault_core/error.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/tests/import_language.hpp"

namespace vault_core::testing {

namespace fs = std::filesystem;

// Two calls give unrelated key sets, so a second call serves as the wrong keys for a vault. Both
// ids start as zeros and are then filled with 16 random bytes.
inline crypto_core::VaultKeys random_vault_keys() {
  crypto_core::VaultKeys keys{
      *crypto_core::random_key32(), *crypto_core::random_key32(), *crypto_core::random_key32(), {}, {}};
  keys.account_id = *crypto_core::random_array<16>();
  keys.vault_id = *crypto_core::random_array<16>();
  return keys;
}

inline std::string read_text(const fs::path& path) { return base::testing::file_text(path); }

// Writes in place, as something outside the store would.
inline void write_text(const fs::path& path, std::string_view text) {
  // Binary mode keeps line ends as given, so bytes read with read_text and written back are the
  // same, which the signature tests rely on.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Every path below the folder, relative, folders with a trailing "/".
inline std::set<std::string> tree(const fs::path& folder) {
  // A set makes the comparison independent of the order in which the folder is walked.
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string name = entry.path().lexically_relative(folder).string();
    if (entry.is_directory()) name += "/";
    names.insert(name);
  }
  return names;
}

// Gives a fixed text for a success, so comparing with an expected error fails readably instead of
// reading the error of a result that has none.
template <class T>
std::string error_text(const VaultResult<T>& result) {
  return result ? std::string("(success)") : result.error().describe();
}

// The username goes in twice, as the subtitle and in the login body.
inline ItemPayload login_payload(std::string_view title, std::string_view username = "alice",
                                 std::string_view password = "hunter2", std::string_view url = "https://example.com/") {
  ItemPayload payload;
  payload.title = Text(title);
  payload.subtitle = Text(username);
  LoginBody body;
  body.username = Text(username);
  body.password = Text(password);
  body.urls.push_back(LoginUrl{Text(url), UrlMatchMode::BaseDomain});
  payload.body = std::move(body);
  return payload;
}

inline ItemPayload note_payload(std::string_view title, std::string_view content = "note text") {
  ItemPayload payload;
  payload.title = Text(title);
  payload.body = SecureNoteBody{Text(content)};
  return payload;
}

// Makes a new vault for each test, with its own keys and one open handle. Tests change it through
// vault() and use reopen() when a read must come from disk and not from what the first handle
// remembers.
class VaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = base::testing::make_temp_dir("orbalen-vault");
    ASSERT_FALSE(base_.empty());
    // The vault sits one level below the temporary folder, so tests can put files beside it
    // without their appearing in tree(root_).
    root_ = base_ / "vault";
    auto created = manager::VaultManager::create(root_, keys_, std::string("Personal"));
    ASSERT_TRUE(created) << created.error().describe();
    vault_.emplace(std::move(*created));
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(base_, ec);
  }

  // Valid only once SetUp has succeeded, since the optional is dereferenced unchecked.
  manager::VaultManager& vault() { return *vault_; }
  // A second handle over the same folder, with empty caches.
  manager::VaultManager reopen() { return std::move(*manager::VaultManager::open(root_)); }

  struct StoredItem {
    ItemMetadata meta;
    ItemPayload payload;
  };
  // Every item of the vault: live, archived and trashed.
  std::vector<StoredItem> every_item() {
    // ASSERT cannot be used in a function that returns a value, so failures are recorded with
    // EXPECT and the items that could be read are returned.
    std::vector<StoredItem> out;
    auto listed = vault().listing().list_items(keys_, manager::ItemListFilter::everything());
    EXPECT_TRUE(listed) << error_text(listed);
    if (!listed) return out;
    for (const auto& meta : *listed) {
      auto payload = vault().get_item(keys_, meta.id);
      EXPECT_TRUE(payload) << error_text(payload);
      if (payload) out.push_back(StoredItem{meta, std::move(*payload)});
    }
    return out;
  }

  ItemRecord create(ItemPayload payload) {
    auto record = vault().edits().create_item(keys_, std::move(payload));
    EXPECT_TRUE(record) << error_text(record);
    // On failure the test is already marked failed and goes on with a default record.
    return record ? *record : ItemRecord{};
  }

  fs::path base_;
  fs::path root_;
  // The test framework builds a new fixture object for each test, so this initializer gives every
  // test other keys. It runs before SetUp, which creates the vault with them.
  crypto_core::VaultKeys keys_ = random_vault_keys();
  std::optional<manager::VaultManager> vault_;
};

// A vault whose importers speak English, the language the tests' expected
// messages are written in; Chinese, the language the library starts in, is
// put back afterwards for the next test.
class EnglishVaultTest : public VaultTest {
 protected:
  // false selects English. A failed ASSERT in the base SetUp returns from that function only, so
  // the language is still switched.
  void SetUp() override {
    VaultTest::SetUp();
    vault_core::testing::set_import_language(false);
  }
  // The framework calls TearDown even after a failed SetUp, so the language is put back in that
  // case too.
  void TearDown() override {
    vault_core::testing::set_import_language(true);
    VaultTest::TearDown();
  }
};

}  // namespace vault_core::testing
