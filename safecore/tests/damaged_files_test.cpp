// Every kind of file in the data folder, damaged one at a time in every way
// a failing disk or an attacker would, then unlocked, listed and read: each
// case ends in the intact state or in a clear error of the right kind, never
// a wrong-password error for a damaged file nor a vault that silently goes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/secret.hpp"
#include "base/tests/sweep.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/api/vaults/registry.hpp"
#include "safecore/tests/lifecycle_support.hpp"
#include "vault_core/tests/vault_fixture.hpp"

namespace safecore::api::vault {
namespace damaged_files_test {

namespace fs = std::filesystem;
using vault_core::testing::note_payload;
using vault_core::testing::read_text;
using vault_core::testing::write_text;

constexpr const char* vault_ids[] = {"default", "v_b"};

void replace_with(const fs::path& path, std::string_view bytes) {
  fs::remove_all(path);
  write_text(path, bytes);
}

std::string replaced_once(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

struct Damage {
  const char* name;
  std::function<void(const fs::path&)> apply;
};

std::vector<Damage> damages() {
  return {
      {"truncated", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 2); }},
      {"flipped byte",
       [](const fs::path& p) {
         std::string bytes = read_text(p);
         bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
         write_text(p, bytes);
       }},
      {"garbage", [](const fs::path& p) { replace_with(p, std::string(300, '\xA7')); }},
      {"empty", [](const fs::path& p) { replace_with(p, ""); }},
      {"link to /etc/passwd",
       [](const fs::path& p) {
         fs::remove(p);
         fs::create_symlink("/etc/passwd", p);
       }},
      {"directory",
       [](const fs::path& p) {
         fs::remove(p);
         fs::create_directory(p);
       }},
      {"64 MiB", [](const fs::path& p) { fs::resize_file(p, 64u << 20); }},
      {"million-element array",
       [](const fs::path& p) {
         std::string json = "{\"schema_version\":[";
         for (int i = 0; i < 1'000'000; ++i) json += i ? ",0" : "0";
         replace_with(p, json + "]}");
       }},
      {"deep nesting",
       [](const fs::path& p) { replace_with(p, std::string(200'000, '[') + std::string(200'000, ']')); }},
      {"huge numbers",
       [](const fs::path& p) {
         std::string text = read_text(p);
         text = std::regex_replace(text, std::regex("[0-9]{2,}"), "184467440737095516161844674407370955161");
         write_text(p, text);
       }},
  };
}

// What a file's name says about its kind: ids and numbers left out.
std::string kind_of(const fs::path& relative) {
  static const std::regex id("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  static const std::regex number("/[0-9]+\\.");
  std::string kind = std::regex_replace(relative.string(), id, "<id>");
  return std::regex_replace(kind, number, "/<n>.");
}

class DamagedFiles : public ::testing::Test, public test::DataDirFixture {
 protected:
  void SetUp() override {
    create();
    create("v_b");
    for (const char* vault : vault_ids) {
      auto written = state.with_session(vault, [&](session::Session& s) -> vault_core::VaultResult<void> {
        std::vector<base::Uuid> ids;
        for (int i = 0; i < 10; ++i) {
          auto record = s.manager.edits().create_item(s.keys, note_payload("item " + std::to_string(i)));
          if (!record) return std::unexpected(record.error());
          ids.push_back(record->id);
        }
        if (auto updated = s.manager.edits().update_item(s.keys, ids[0], note_payload("changed"), 1); !updated)
          return std::unexpected(updated.error());
        const std::string bytes = "attached";
        if (auto attached = s.manager.attachments().add_attachment(s.keys, ids[1], "a.txt", "text/plain",
                                                                   vault_core::as_bytes(bytes));
            !attached)
          return std::unexpected(attached.error());
        if (auto trashed = s.manager.edits().trash_item(s.keys, ids[2]); !trashed) return trashed;
        changed_item_[vault] = ids[3];
        return {};
      });
      ASSERT_TRUE(written) << vault;
    }
    // Older genuine copies, for putting back after a later change.
    older_ = snapshot();
    for (const char* vault : vault_ids) {
      auto changed = state.with_session(vault, [&](session::Session& s) {
        return s.manager.edits().update_item(s.keys, changed_item_[vault], note_payload("newer"), 1);
      });
      ASSERT_TRUE(changed);
    }
    ASSERT_TRUE(lock_vault(state));
    intact_ = snapshot();
  }

  std::map<fs::path, std::string> snapshot() const {
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(data()))
      if (entry.is_regular_file()) files[entry.path().lexically_relative(data())] = read_text(entry.path());
    return files;
  }

  void restore_intact() {
    for (const auto& entry : fs::directory_iterator(data())) fs::remove_all(entry.path());
    for (const auto& [relative, bytes] : intact_) {
      fs::create_directories((data() / relative).parent_path());
      write_text(data() / relative, bytes);
    }
  }

  // One file of each kind: the account's files and those of the first vault.
  std::map<std::string, fs::path> one_file_of_each_kind() const {
    std::map<std::string, fs::path> files;
    for (const auto& [relative, bytes] : intact_) {
      if (relative.begin()->string() == "v_b") continue;
      files.emplace(kind_of(relative), relative);
    }
    return files;
  }

  // Unlocks, lists and reads everything; fails the test on a wrong-password
  // error or a vault that is neither open nor shown as unreadable.
  void unlock_and_read_all(const std::string& where, bool password_file_damaged = false) {
    test::LogCapture log;
    auto unlocked = unlock(state, base::SecretString(test::test_password), std::nullopt);
    if (!unlocked) {
      const FfiError error = test::error_of(unlocked);
      if (!password_file_damaged) {
        EXPECT_FALSE(error.is<FfiError::InvalidCredentials>()) << where;
      }
      return;
    }
    auto listed = api::vaults::list_vaults(state);
    ASSERT_TRUE(listed) << where;
    for (const char* vault : vault_ids) {
      auto items =
          state.with_session(vault, [](session::Session& s) { return s.manager.listing().list_items(s.keys, {}); });
      if (!items) {
        const FfiError error = test::error_of(items);
        EXPECT_FALSE(error.is<FfiError::InvalidCredentials>()) << where << " " << vault << ": " << error.debug();
        if (error.is<FfiError::NotUnlocked>()) {
          const bool shown = std::any_of(listed->begin(), listed->end(),
                                         [&](const auto& ref) { return ref.id == vault && ref.unreadable; });
          EXPECT_TRUE(shown) << where << ": " << vault << " left out without a word";
        }
        continue;
      }
      // Fewer items than were written (ten, one of them in the trash) is said
      // in the log, never silent.
      if (items->size() < 9) {
        const auto lines = log.lines();
        const bool said = std::any_of(lines.begin(), lines.end(),
                                      [&](const std::string& line) { return line.find(vault) != std::string::npos; });
        EXPECT_TRUE(said) << where << ": " << vault << " lists " << items->size() << " items silently";
      }
      for (const auto& entry : *items) {
        auto read =
            state.with_session(vault, [&](session::Session& s) { return s.manager.get_item(s.keys, entry.id); });
        if (!read) {
          EXPECT_FALSE(test::error_of(read).is<FfiError::InvalidCredentials>())
              << where << " " << vault << ": " << test::error_of(read).debug();
        }
      }
    }
    ASSERT_TRUE(lock_vault(state));
  }

  // Every damage of every kind of file in the long run. Otherwise every kind
  // is truncated and has a byte flipped (what a failing disk does), and the
  // rarer damages go round the kinds so that each meets several of them.
  void expect_a_clear_error_for_every_damage(base::testing::Sweep sweep) {
    const auto all_damages = damages();
    std::size_t kind_index = 0;
    for (const auto& [kind, relative] : one_file_of_each_kind()) {
      for (std::size_t damage_index = 0; damage_index < all_damages.size(); ++damage_index) {
        const Damage& damage = all_damages[damage_index];
        const std::string_view name = damage.name;
        const bool common = name == "truncated" || name == "flipped byte";
        if (sweep == base::testing::Sweep::subset && !common && (kind_index + damage_index) % 4 != 0) continue;
        restore_intact();
        damage.apply(data() / relative);
        // The wrapped account key cannot tell a changed byte from a wrong password.
        const bool password_file = kind == "account.json" && name == "flipped byte";
        unlock_and_read_all(kind + " " + damage.name, password_file);
        if (HasFailure()) return;
      }
      ++kind_index;
    }
  }

  std::map<std::string, base::Uuid> changed_item_;
  std::map<fs::path, std::string> older_;
  std::map<fs::path, std::string> intact_;
};

TEST_F(DamagedFiles, EveryDamageOfEveryKindOfFileGivesAClearError) {
  expect_a_clear_error_for_every_damage(base::testing::Sweep::subset);
}

class DamagedFilesLong : public DamagedFiles {};

TEST_F(DamagedFilesLong, EveryDamageOfEveryKindOfFileGivesAClearError) {
  expect_a_clear_error_for_every_damage(base::testing::Sweep::exhaustive);
}

// A damaged key slot or document is Corrupted naming the vault; the other
// vault opens and the registry shows the damaged one as unreadable.
TEST_F(DamagedFiles, AVaultLeftOutIsLoggedAndListedAsUnreadable) {
  restore_intact();
  write_text(*this / "v_b" / "keyslot.json", "{}");
  test::LogCapture log;
  ASSERT_TRUE(unlock(state, base::SecretString(test::test_password), std::nullopt));
  EXPECT_TRUE(log.contains("[Orbalen] v_b: left out at unlock: Corrupted")) << ::testing::PrintToString(log.lines());
  auto listed = api::vaults::list_vaults(state);
  ASSERT_TRUE(listed);
  for (const auto& ref : *listed)
    EXPECT_EQ(ref.unreadable, ref.id == "v_b" ? std::optional<std::string>("Corrupted") : std::nullopt) << ref.id;
}

TEST_F(DamagedFiles, AnotherVaultsDocumentIsCorruptedNamingTheVault) {
  restore_intact();
  fs::copy_file(*this / "v_b" / "vault.json", *this / "default" / "vault.json", fs::copy_options::overwrite_existing);
  ASSERT_TRUE(unlock(state, base::SecretString(test::test_password), std::string("default")));
  auto items =
      state.with_session("default", [](session::Session& s) { return s.manager.listing().list_items(s.keys, {}); });
  ASSERT_FALSE(items);
  const FfiError error = test::error_of(items);
  ASSERT_TRUE(error.is<FfiError::Corrupted>()) << error.debug();
  EXPECT_EQ(error.get_if<FfiError::Corrupted>()->text, "vault default: vault.json: does not authenticate");
}

// Clear fields edited in an item file, and an older genuine copy put back:
// the file is refused (named in the log), never re-signed or listed with the
// edited values.
TEST_F(DamagedFiles, EditedClearFieldsAndOlderCopiesAreRefused) {
  const std::string id = changed_item_["default"].to_string();
  const fs::path item = fs::path("default") / "items" / (id + ".item");
  const fs::path sig = fs::path("default") / "items" / (id + ".sig");
  struct Edit {
    const char* name;
    std::function<void()> apply;
  };
  const std::vector<Edit> edits = {
      {"version raised",
       [&] { write_text(data() / item, replaced_once(intact_[item], "\"version\": 2", "\"version\": 7")); }},
      {"deleted_at set",
       [&] { write_text(data() / item, replaced_once(intact_[item], "\"deleted_at\": null", "\"deleted_at\": 5")); }},
      {"older genuine copy",
       [&] {
         write_text(data() / item, older_[item]);
         write_text(data() / sig, older_[sig]);
       }},
  };
  for (const Edit& edit : edits) {
    restore_intact();
    edit.apply();
    test::LogCapture log;
    ASSERT_TRUE(unlock(state, base::SecretString(test::test_password), std::string("default"))) << edit.name;
    EXPECT_TRUE(log.contains("[Orbalen] default: item " + id + " refused: Corrupted"))
        << edit.name << ": " << ::testing::PrintToString(log.lines());
    auto entry = state.with_session("default", [&](session::Session& s) -> vault_core::VaultResult<std::uint32_t> {
      auto manifest = s.manager.load_manifest(s.keys);
      if (!manifest) return std::unexpected(manifest.error());
      const auto* found = manifest->find(changed_item_["default"]);
      if (found == nullptr || found->deleted_at) return std::unexpected(vault_core::VaultError::not_found());
      return found->version;
    });
    ASSERT_TRUE(entry) << edit.name;
    EXPECT_EQ(*entry, 2u) << edit.name;
    ASSERT_TRUE(lock_vault(state));
    // Still refused at the next unlock: nothing blessed it meanwhile.
    test::LogCapture again;
    ASSERT_TRUE(unlock(state, base::SecretString(test::test_password), std::string("default")));
    EXPECT_TRUE(again.contains("[Orbalen] default: item " + id + " refused: Corrupted")) << edit.name;
    ASSERT_TRUE(lock_vault(state));
  }
}

}  // namespace damaged_files_test
}  // namespace safecore::api::vault
