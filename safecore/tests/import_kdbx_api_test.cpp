// The KeePass import entry point's checks, in their order: the database
// before the credentials, a password of spaces as given, a key file of one
// byte enough on its own; then the vault's state and the reader's verdict.
#include <gtest/gtest.h>

#include <string>

#include "safecore/api/vault/import.hpp"
#include "safecore/tests/item_fixture.hpp"

namespace import_kdbx_api_test {

using namespace safecore;
using namespace safecore::test;
namespace api = safecore::api::vault;

class ImportKdbxApi : public ItemVaults {
 protected:
  void SetUp() override {
    open_vault("default");
    state.reply_language().set_chinese(false);
  }
  void TearDown() override { state.reply_language().set_chinese(true); }
  static constexpr std::string_view empty_file = "The .kdbx file is empty";
};

TEST_F(ImportKdbxApi, ChecksComeInOrderInEitherLanguage) {
  const std::vector<std::uint8_t> database{'x'};
  for (const bool chinese : {true, false}) {
    state.reply_language().set_chinese(chinese);
    const FfiError empty(FfiError::InvalidInput{chinese ? "kdbx 文件为空" : std::string(empty_file)});
    EXPECT_EQ(error_of(api::import_kdbx_database(state, {}, base::SecretString(""), std::nullopt)), empty);
    // No password and no key file is a credential KeePass allows: the reader judges the file.
    for (const auto& key_file :
         {std::optional<base::SecretBytes>(), std::optional<base::SecretBytes>(base::SecretBytes{})})
      EXPECT_EQ(error_of(api::import_kdbx_database(state, database, base::SecretString(""), key_file)).kind_name(),
                "Corrupted");
  }
}

TEST_F(ImportKdbxApi, AnyCredentialReachesTheReader) {
  const std::vector<std::uint8_t> database{'n', 'o', 't', ' ', 'k', 'd', 'b', 'x'};
  const std::vector<std::pair<std::string, std::optional<base::SecretBytes>>> credentials{
      {"   ", std::nullopt}, {"", base::SecretBytes{'k'}}, {"pw", base::SecretBytes{'k', 'e', 'y'}}};
  for (const auto& [password, key_file] : credentials) {
    const FfiError error = error_of(api::import_kdbx_database(state, database, base::SecretString(password), key_file));
    // The reader's reason, after what to do about it.
    EXPECT_EQ(error, FfiError(FfiError::Corrupted{"This file is not a KeePass database. Choose the .kdbx file that "
                                                  "KeePass or KeePassXC saved.\nnot a KeePass database"}))
        << error.debug();
  }
}

TEST_F(ImportKdbxApi, LockedVaultAnswersNotUnlockedAfterTheInputChecks) {
  lock_vault("default");
  state.reply_language().set_chinese(false);
  const std::vector<std::uint8_t> database{'x'};
  EXPECT_EQ(error_of(api::import_kdbx_database(state, {}, base::SecretString("pw"), std::nullopt)),
            FfiError(FfiError::InvalidInput{std::string(empty_file)}));
  EXPECT_EQ(error_of(api::import_kdbx_database(state, database, base::SecretString("pw"), std::nullopt)),
            FfiError(FfiError::NotUnlocked{}));
}

}  // namespace import_kdbx_api_test
