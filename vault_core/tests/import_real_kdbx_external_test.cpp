// KeePass databases that KeePass and KeePassXC wrote (testdata/import/real),
// imported whole and held against keepassxc-cli's own CSV export of each
// (read by Python's csv): every entry comes in with its title, user name,
// password, address, notes and one-time code, and what lay in the recycle
// bin lands in the trash.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <compare>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "vault_core/import/kdbx/format.hpp"
#include "vault_core/manager/import_batches.hpp"
#include "vault_core/tests/command_output.hpp"
#include "vault_core/tests/import_language.hpp"
#include "vault_core/tests/vault_fixture.hpp"

namespace import_real_kdbx_external_test {

using namespace vault_core;
using namespace vault_core::testing;
using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

fs::path real_file(std::string_view name) { return fs::path(ORBALEN_TESTDATA_DIR) / "import" / "real" / name; }

Bytes file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// keepassxc-cli's CSV export, as a list of objects by column name.
Json reference_rows(const fs::path& database, std::string_view password, std::string_view key_file) {
  const fs::path pass = fs::temp_directory_path() / ("orbalen-kdbx-pass-" + std::to_string(getpid()));
  {
    std::ofstream out(pass, std::ios::binary);
    out << password << "\n";
  }
  std::string command = "keepassxc-cli export -q -f csv ";
  if (!key_file.empty()) command += "-k '" + real_file(key_file).string() + "' ";
  if (password.empty() && !key_file.empty()) command += "--no-password ";
  command += "'" + database.string() + "' < '" + pass.string() +
             "' | /usr/bin/python3 -c 'import csv, json, sys; print(json.dumps(list(csv.DictReader(sys.stdin))))'";
  const std::string out = command_output(command);
  fs::remove(pass);
  return Json::parse(out, nullptr, false);
}

class RealKdbx : public EnglishVaultTest {};

// What keepassxc-cli's CSV gives of an entry, and what we keep of it.
struct Facts {
  std::string title, username, password, url, notes;
  bool has_code = false;
  bool trashed = false;
  auto operator<=>(const Facts&) const = default;
};

// Our importer trims these; KeePass keeps them as typed.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::ostream& operator<<(std::ostream& out, const Facts& f) {
  return out << "{" << f.title << " | " << f.username << " | " << f.password << " | " << f.url << " | " << f.notes
             << " | code " << f.has_code << " | trashed " << f.trashed << "}";
}

TEST_F(RealKdbx, EveryEntryAsKeepassxcReadsIt) {
  struct Case {
    std::string_view file;
    std::string_view password;
    std::string_view key_file = {};
    std::size_t attachments = 0;
    // keepassxc-cli does not read KeePass's own "TimeOtp-" fields, which
    // we take as the code; Steam's codes have no standard form here and
    // stay custom fields, with a line in the details. Both named by the
    // entry's user name.
    std::set<std::string> keepass_codes = {};
    std::set<std::string> steam_codes = {};
  };
  const Case cases[] = {
      {"Compressed.kdbx", ""},
      {"Format300.kdbx", "a"},
      {"Format400.kdbx", "t", {}, 1},
      {"NewDatabase.kdbx", "a", {}, 1},
      {"RecycleBinWithData.kdbx", "123"},
      {"ProtectedStrings.kdbx", "masterpw"},
      {"NonAscii.kdbx", "Δöض"},
      {"KeyFileProtectedNoPassword.kdbx", "", "KeyFileProtectedNoPassword.key"},
      {"keepass.kdbx", "correct horse battery staple", {}, 2, {"Fai1equu"}, {"Xoh5Abai"}},
      {"EmptyAttachment.kdbx", "a", {}, 1},
      // A version 2 XML key file alone (the other key-file databases of
      // this set are KDBX 2, refused in RealExports).
      {"FileKeyXmlV2.kdbx", "", "FileKeyXmlV2.keyx"},
      {"KeyFileProtected.kdbx", "a", "KeyFileProtected.key"},
      {"NewDatabase2.kdbx", "a"},
      {"NewDatabaseMulti.kdbx", "a"},
      {"NewDatabaseBrowser.kdbx", "a"},
      {"SyncDatabase.kdbx", "a", {}, 1},
      {"SyncDatabaseDifferentPassword.kdbx", "b", {}, 1},
      {"MergeDatabase.kdbx", "a"},
      {"RecycleBinDisabled.kdbx", "123"},
      {"RecycleBinEmpty.kdbx", "123"},
      {"RecycleBinNotYetCreated.kdbx", "123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file));
    fs::remove_all(root_);
    auto fresh = manager::VaultManager::create(root_, keys_, std::string("Personal"));
    ASSERT_TRUE(fresh);
    vault_.emplace(std::move(*fresh));
    const Json rows = reference_rows(real_file(c.file), c.password, c.key_file);
    ASSERT_TRUE(rows.is_array()) << "keepassxc-cli did not export it";
    std::optional<Bytes> key;
    if (!c.key_file.empty()) key = file_bytes(real_file(c.key_file));
    std::optional<std::span<const std::uint8_t>> key_span;
    if (key) key_span = std::span<const std::uint8_t>(*key);
    auto result = manager::import_kdbx_batch(vault(), keys_, file_bytes(real_file(c.file)), c.password, key_span,
                                             vault_core::testing::import_language());
    ASSERT_TRUE(result) << error_text(result);
    EXPECT_EQ(result->imported, rows.size());
    EXPECT_EQ(result->skipped, 0u);
    // Steam's codes cannot be made here: each such entry is named in the details.
    std::vector<std::string> steam_lines;
    for (const auto& row : rows)
      if (c.steam_codes.contains(trimmed(row["Username"].get<std::string>())))
        steam_lines.push_back("“" + trimmed(row["Title"].get<std::string>()) +
                              "”: one-time code kept as text: format not supported");
    EXPECT_EQ(result->messages, steam_lines);

    std::multiset<Facts> want, got;
    for (const auto& row : rows) {
      const auto column = [&](const char* name) { return trimmed(row[name].get<std::string>()); };
      Facts f{column("Title"), column("Username"), row["Password"].get<std::string>(), column("URL"), column("Notes")};
      f.has_code = !row["TOTP"].get<std::string>().empty();
      f.trashed = row["Group"].get<std::string>().find("Recycle Bin") != std::string::npos;
      if (c.keepass_codes.contains(f.username)) f.has_code = true;
      if (c.steam_codes.contains(f.username)) f.has_code = false;
      want.insert(std::move(f));
    }
    auto listed = vault().listing().list_items(keys_, manager::ItemListFilter::everything());
    ASSERT_TRUE(listed) << error_text(listed);
    std::size_t attachments = 0;
    const auto text = [](const OptionalText& value) { return value ? std::string(value->view()) : std::string(); };
    for (const auto& meta : *listed) {
      auto payload = vault().get_item(keys_, meta.id);
      ASSERT_TRUE(payload) << error_text(payload);
      attachments += payload->attachments.size();
      const auto* login = payload->body.get_if<LoginBody>();
      ASSERT_NE(login, nullptr);
      EXPECT_LE(login->urls.size(), 1u);
      got.insert(Facts{std::string(payload->title.view()), text(login->username), text(login->password),
                       login->urls.empty() ? std::string() : std::string(login->urls.front().url.view()),
                       text(login->notes), login->totp.has_value(), meta.is_trashed()});
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(attachments, c.attachments);
  }
}

// What keepassxc-cli says opening a database: whether it opened, and its
// verdict on stderr.
struct KeepassxcVerdict {
  bool opened = false;
  std::string said;
};

KeepassxcVerdict keepassxc_opens(const fs::path& database, std::string_view password) {
  const fs::path pass = fs::temp_directory_path() / ("orbalen-kdbx-pass-" + std::to_string(getpid()));
  {
    std::ofstream out(pass, std::ios::binary);
    out << password << "\n";
  }
  const std::string command =
      "keepassxc-cli ls '" + database.string() + "' < '" + pass.string() + "' 2>&1 >/dev/null; echo \"exit $?\"";
  const std::string out = command_output(command);
  fs::remove(pass);
  return {out.ends_with("exit 0\n"), out};
}

// Damaged headers, and a database that needs a YubiKey's response besides
// its password: keepassxc-cli refuses each, and we refuse each the same way,
// as a wrong key where it reports invalid credentials and as damage
// otherwise. A KDBX 4 header is covered twice: by its SHA-256, and, when
// that is made to fit, by its HMAC under the key.
TEST_F(RealKdbx, RefusesWhatKeepassxcRefusesAndHow) {
  const Bytes format400 = file_bytes(real_file("Format400.kdbx"));
  const auto header = import::kdbx::format::read_outer_header(format400);
  ASSERT_TRUE(header);
  ASSERT_EQ(header->encryption_iv.size(), 12u);
  const std::size_t iv_at = static_cast<std::size_t>(header->encryption_iv.data() - format400.data());
  Bytes iv_changed = format400;
  iv_changed[iv_at] ^= 0x40;
  Bytes iv_changed_digest_fitted = iv_changed;
  const auto digest = import::kdbx::format::sha256({std::span(iv_changed).first(header->size)});
  std::copy(digest.bytes().begin(), digest.bytes().end(), iv_changed_digest_fitted.begin() + header->size);

  const std::string damaged_header =
      "The database's header does not match the hash recorded for it: the file is damaged or was altered. Import an "
      "undamaged copy, such as a backup";
  struct Case {
    std::string name;
    Bytes file;
    std::string_view password;
    std::string_view says;  // empty for a wrong key
  };
  const Case cases[] = {
      {"BrokenHeaderHash.kdbx", file_bytes(real_file("BrokenHeaderHash.kdbx")), "", damaged_header},
      {"Format400 IV changed", iv_changed, "t", damaged_header},
      {"Format400 IV changed, digest fitted", iv_changed_digest_fitted, "t", {}},
      {"YubiKeyProtectedPasswords.kdbx", file_bytes(real_file("YubiKeyProtectedPasswords.kdbx")), "a", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = base_ / "refused.kdbx";
    {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(c.file.data()), static_cast<std::streamsize>(c.file.size()));
    }
    const KeepassxcVerdict keepassxc = keepassxc_opens(path, c.password);
    fs::remove(path);
    ASSERT_FALSE(keepassxc.opened) << keepassxc.said;
    const bool keepassxc_says_wrong_key = keepassxc.said.find("Invalid credentials") != std::string::npos;
    EXPECT_EQ(keepassxc_says_wrong_key, c.says.empty()) << keepassxc.said;

    auto result = manager::import_kdbx_batch(vault(), keys_, c.file, c.password, std::nullopt,
                                             vault_core::testing::import_language());
    ASSERT_FALSE(result) << "imported " << result->imported;
    if (c.says.empty()) {
      EXPECT_EQ(result.error().kind(), VaultError::Kind::Crypto) << result.error().describe();
    } else {
      EXPECT_EQ(result.error().kind(), VaultError::Kind::InvalidData) << result.error().describe();
      EXPECT_EQ(result.error().text(), c.says);
    }
  }
  auto listed = vault().listing().list_items(keys_, manager::ItemListFilter::everything());
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->empty());
}

}  // namespace import_real_kdbx_external_test
