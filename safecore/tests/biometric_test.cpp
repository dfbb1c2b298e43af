/*
 * Checks that biometric unlock can be turned on, used, replaced and turned off against a real
 * account in a temporary data folder. Enabling writes an envelope into that folder and hands out a
 * wrapper key, which the fixture keeps in a separate folder in place of an authenticator. A case
 * then locks the account, takes the key back and unlocks with it, so that both halves have to
 * match. The failure cases change or remove one half and check which error comes back and whether
 * the account stays locked.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <regex>

#include "safecore/api/biometric/biometric.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/tests/file_authenticator.hpp"
#include "safecore/tests/lifecycle_support.hpp"

namespace safecore::api::biometric {
namespace biometric_test {

namespace fs = std::filesystem;
using test::error_of;
using test::read_text;
using test::write_text;

class Biometric : public ::testing::Test, public test::DataDirFixture {
 protected:
  void SetUp() override {
    create();
    create("v_b");
  }
  // Turns biometric unlock on, keeping the key where the authenticator does.
  BiometricEnableOutput enable() {
    // Failures throw because gtest's ASSERT macros work only in functions returning void, and the
    // callers need the output.
    auto out = enable_biometric_unlock(state);
    if (!out) throw std::runtime_error("enable failed: " + out.error().describe());
    authenticator.store(out->wrapper_key);
    return std::move(*out);
  }
  CoreResult<void> unlock_from_authenticator(std::optional<std::string> vault_id = std::nullopt) {
    // `key` must outlive the call below, which gets only a view of its text.
    auto key = authenticator.release();
    if (!key) throw std::runtime_error("nothing stored");
    return unlock_with_biometric(state, key->view(), std::move(vault_id));
  }

  // Must stay declared before `authenticator`, whose initializer uses this path; members are built
  // in declaration order.
  test::TempDir store_dir;
  test::FileAuthenticator authenticator{store_dir / "wrapper.key"};
};

TEST_F(Biometric, EnableWritesTheEnvelopeAndHandsOutTheKeyOnce) {
  EXPECT_FALSE(is_biometric_enabled().value());
  auto out = enable();
  EXPECT_TRUE(std::regex_match(std::string(out.wrapper_key.view()), std::regex("[0-9a-f]{64}")));
  EXPECT_EQ(out.envelope_path, (*this / "account.biometric.json").string());
  EXPECT_TRUE(is_biometric_enabled().value());

  // The raw text is checked as well as the parsed form, since parsing loses the order of the
  // members, the indentation and the missing final newline.
  const std::string text = read_text(*this / "account.biometric.json");
  EXPECT_TRUE(text.starts_with("{\n  \"version\": 2,\n  \"account_id\": [\n"));
  EXPECT_FALSE(text.ends_with("\n"));
  auto json = nlohmann::json::parse(text);
  EXPECT_EQ(json.size(), 3u);
  EXPECT_EQ(json["account_id"].size(), 16u);
  EXPECT_TRUE(json["wrapped_ark"].contains("nonce"));
  // The key must not stand in the envelope, or the file alone would be enough to open the account.
  EXPECT_EQ(text.find(std::string(out.wrapper_key.view())), std::string::npos);
}

TEST_F(Biometric, UnlockOpensTheAccountAsThePasswordDoes) {
  enable();
  ASSERT_TRUE(vault::lock_vault(state));
  ASSERT_TRUE(unlock_from_authenticator("default"));
  EXPECT_TRUE(state.account_unlocked().value());
  EXPECT_EQ(state.current_vault_id().value(), "default");
  EXPECT_TRUE(vault::is_unlocked(state).value());
  // The unlock named only "default", yet a session for the second vault is ready too.
  EXPECT_TRUE(state.take_session("v_b").value().has_value());
}

// What a lock read ahead serves this unlock too, and nothing of it stays.
TEST_F(Biometric, UnlockTakesTheManifestsReadWhileLocked) {
  enable();
  // Has to be on before the lock, because it is the lock that starts the reading ahead.
  state.manifest_prereader().set_enabled(true);
  ASSERT_TRUE(vault::lock_vault(state));
  // Without this wait the unlock could overtake the reader, and the count of one below would
  // depend on timing.
  state.manifest_prereader().wait_until_read();
  ASSERT_TRUE(unlock_from_authenticator("default"));
  EXPECT_EQ(state.manifest_prereader().reads_taken(), 1);
  EXPECT_FALSE(state.manifest_prereader().holding());
  EXPECT_TRUE(vault::is_unlocked(state).value());
  state.stop_background_work();
}

TEST_F(Biometric, EnableNeedsAnUnlockedAccount) {
  ASSERT_TRUE(vault::lock_vault(state));
  EXPECT_EQ(error_of(enable_biometric_unlock(state)), FfiError(FfiError::NotUnlocked{}));
  EXPECT_FALSE(is_biometric_enabled().value());
}

TEST_F(Biometric, AnotherEnableMakesTheStoredKeyStale) {
  auto first = enable();
  // Calls the API directly, so the authenticator still holds the first key; both keys are
  // therefore passed by hand below.
  auto second = enable_biometric_unlock(state).value();
  ASSERT_TRUE(vault::lock_vault(state));
  EXPECT_EQ(error_of(unlock_with_biometric(state, first.wrapper_key.view(), std::nullopt)),
            FfiError(FfiError::InvalidCredentials{}));
  EXPECT_FALSE(state.account_unlocked().value());
  EXPECT_TRUE(is_biometric_enabled().value());  // stale, still present
  // The failed attempt did no harm to the envelope: the newer key still opens it.
  ASSERT_TRUE(unlock_with_biometric(state, second.wrapper_key.view(), std::nullopt));
}

TEST_F(Biometric, DisableTwiceSucceedsAndThenUnlockIsNotFound) {
  enable();
  ASSERT_TRUE(disable_biometric_unlock());
  // With the envelope already gone, a second call still reports success.
  ASSERT_TRUE(disable_biometric_unlock());
  EXPECT_FALSE(is_biometric_enabled().value());
  ASSERT_TRUE(vault::lock_vault(state));
  // The authenticator still has its key, otherwise the helper would throw; NotFound thus comes
  // from the missing envelope.
  EXPECT_EQ(error_of(unlock_from_authenticator()), FfiError(FfiError::NotFound{}));
}

TEST_F(Biometric, TheKeyTextIsCheckedBeforeAnyFileIsRead) {
  // With the data folder gone, a file read before the key check would give a different error from
  // InvalidInput.
  fs::remove_all(data());
  const std::string length = "wrapper_key_hex must be 64 hex chars (32 bytes)";
  // Lengths 63 and 65 sit on both sides of the valid 64. The last two texts are 64 long, so they
  // pass the length check and fail on a character; the space is one that a lenient number parser
  // would skip.
  const std::vector<std::pair<std::string, std::string>> cases{
      {std::string(63, 'a'), length},
      {std::string(65, 'a'), length},
      {"", length},
      {std::string(63, 'a') + "g", "invalid hex char"},
      {std::string(62, '0') + " 1", "invalid hex char"},
  };
  for (const auto& [text, message] : cases)
    EXPECT_EQ(error_of(unlock_with_biometric(state, text, std::nullopt)), FfiError(FfiError::InvalidInput{message}))
        << text;
  // Upper and lower case digits are both accepted, even mixed in one key.
  EXPECT_TRUE(decode_wrapper_key(std::string(32, 'A') + std::string(32, 'f')));
}

TEST_F(Biometric, AnEnvelopeOfAnotherAccountOrADamagedOneIsRefused) {
  auto out = enable();
  ASSERT_TRUE(vault::lock_vault(state));
  auto json = nlohmann::json::parse(read_text(*this / "account.biometric.json"));
  // The modulo keeps the value a byte, 255 becoming 0, and the result differs from the old one in
  // every case.
  json["account_id"][0] = (json["account_id"][0].get<int>() + 1) % 256;
  write_text(*this / "account.biometric.json", json.dump(2));
  EXPECT_EQ(error_of(unlock_from_authenticator()), FfiError(FfiError::InvalidCredentials{}));

  // The account id is still the altered one, so getting UnsupportedSchema shows that the version
  // is judged first.
  json["version"] = 3;
  write_text(*this / "account.biometric.json", json.dump(2));
  EXPECT_EQ(error_of(unlock_from_authenticator()), FfiError(FfiError::UnsupportedSchema{3}));

  // The version is supported here but the other two members are missing, which counts as damage
  // and not as a wrong key.
  write_text(*this / "account.biometric.json", R"({"version":2})");
  EXPECT_TRUE(error_of(unlock_from_authenticator()).is<FfiError::Corrupted>());
  EXPECT_FALSE(state.account_unlocked().value());
}

TEST_F(Biometric, UnlockFirstSettlesAnInterruptedRotation) {
  enable();
  ASSERT_TRUE(vault::lock_vault(state));
  // Leaves what a rotation stopped halfway would leave: a staged account file, a journal and a
  // staged vault folder. The word "staged" is no valid account file, so the unlock can succeed
  // only if the leftovers are dropped and not swapped in.
  write_text(*this / "account.json.rekey", "staged");
  write_text(*this / "rekey.journal", R"({"swaps":[["default","default"]]})");
  write_text(*this / ".rekey" / "default" / "keyslot.json", "staged");
  ASSERT_TRUE(unlock_from_authenticator());
  EXPECT_FALSE(fs::exists(*this / "account.json.rekey"));
  EXPECT_FALSE(fs::exists(*this / "rekey.journal"));
  EXPECT_FALSE(fs::exists(*this / ".rekey"));
}

}  // namespace biometric_test
}  // namespace safecore::api::biometric
