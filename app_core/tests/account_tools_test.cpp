// The defaults that run without a core: the stub generators' pools, draws
// and scores (and their refusal outside test builds), the stub one-time
// code and the blank-secret rule, the unconfigured services' messages, the
// stub vault registry, the short vault id and the per-data-folder names.
#include "app_core/services/account_tools.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "app_core/services/biometric_service.hpp"
#include "app_core/services/data_dir_names.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/shared_vault_service.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace app_core::services {
namespace account_tools_test {

// Flattens two layers of failure into one: wait_for gives nothing when the task has not finished
// in time, and otherwise the task's own value or error. The first case becomes a ServiceError with
// its own text, so a test compares one kind of result and can tell a late task from a refusal.
template <class T>
std::expected<T, ServiceError> result_of(Task<T> task) {
  auto result = testing::wait_for(std::move(task));
  if (!result) return std::unexpected(ServiceError{"no result in time"});
  return std::move(*result);
}

const l10n::AppLocalizations& chinese_texts() { return l10n::AppLocalizations::zh(); }

// Bytes from a fixed list, then failures.
struct ScriptedBytes {
  // Handed out once, in order; the position carries over from one call to the next, so a draw that
  // is thrown away still uses up its byte.
  std::vector<std::uint8_t> bytes;
  std::size_t next = 0;
  bool operator()(std::span<std::uint8_t> out) {
    for (auto& b : out) {
      // A request longer than what is left fails part way, with the first bytes already written,
      // so the caller must go by the returned value and not by the buffer.
      if (next >= bytes.size()) return false;
      b = bytes[next++];
    }
    return true;
  }
};

class AccountTools : public ::testing::Test {
 protected:
  void SetUp() override { testing::ensure_application(); }
  // Allowed to generate, with the Chinese texts; the refusal messages compared below depend on
  // this choice.
  StubPasswordGeneratorService stub_{true, chinese_texts};
};

TEST_F(AccountTools, TheStubDrawsFromThePoolOfTheChosenClasses) {
  struct Case {
    PasswordGenOptions options;
    std::string pool;
  };
  // Length is set high so that the set of characters seen can be compared with the whole pool.
  // With even draws, the chance of missing one of ten digits in 1000 is around 1 in 10^44, and of
  // missing one of the 87 characters of the full pool in 2000 is below 1 in 10^8. Shorter lengths
  // would make the test fail now and then.
  PasswordGenOptions digits_only{.length = 1000, .lowercase = false, .uppercase = false, .symbols = false};
  PasswordGenOptions digits_unambiguous = digits_only;
  digits_unambiguous.avoid_ambiguous = true;
  PasswordGenOptions letters_unambiguous{.length = 2000, .digits = false, .symbols = false, .avoid_ambiguous = true};
  PasswordGenOptions with_custom = digits_only;
  with_custom.custom_charset = "xyz";  // not used by the stub
  const std::vector<Case> cases = {
      {digits_only, "0123456789"},
      {digits_unambiguous, "23456789"},
      {letters_unambiguous, "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ"},
      {with_custom, "0123456789"},
      {PasswordGenOptions{.length = 2000},
       "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!@#$%^&*()-_=+[]{};:,.<>?"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.pool);
    auto made = result_of(stub_.generate(row.options));
    ASSERT_TRUE(made.has_value()) << made.error().message;
    EXPECT_EQ(made->password.size(), static_cast<std::size_t>(row.options.length));
    const std::set<char> seen(made->password.begin(), made->password.end());
    // Every character from the pool, and (over this many draws) every pool character seen.
    EXPECT_EQ(seen, std::set<char>(row.pool.begin(), row.pool.end()));
  }
}

TEST_F(AccountTools, TheStubRefusesAnEmptyPoolAndScoresByLength) {
  auto none = result_of(stub_.generate({.lowercase = false, .uppercase = false, .digits = false, .symbols = false}));
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message, "至少需要选择一种字符类别");
  // The score of a generated password rises at 12 and again at 16 characters, so each step is
  // checked on both sides: 11 gives 2 and 12 gives 3, 15 gives 3 and 16 gives 4.
  for (const auto& [length, score] : std::vector<std::pair<int, int>>{{11, 2}, {12, 3}, {15, 3}, {16, 4}, {20, 4}}) {
    EXPECT_EQ(result_of(stub_.generate({.length = length}))->score, score) << length;
  }
  // A typed text scores lower than a generated one of the same length, with steps at 8, 12 and 16.
  // Length counts characters and not UTF-8 bytes: the seven Chinese characters take 21 bytes,
  // which would score 3 if bytes were counted, yet they score 0.
  for (const auto& [text, score] : std::vector<std::pair<std::string, int>>{{"1234567", 0},
                                                                            {"12345678", 1},
                                                                            {"12345678901", 1},
                                                                            {"123456789012", 2},
                                                                            {std::string(16, 'a'), 3},
                                                                            {"密码密码密码密", 0},
                                                                            {"密码密码密码密码", 1}}) {
    EXPECT_EQ(*result_of(stub_.evaluate_score(base::SecretString(text))), score) << text;
  }
}

// The refusal the user can act on follows the chosen language, and the
// provider's stub follows a change of it.
TEST_F(AccountTools, TheStubSaysAnEmptyPoolInTheChosenLanguage) {
  const PasswordGenOptions no_class{.lowercase = false, .uppercase = false, .digits = false, .symbols = false};
  state::Scope scope;
  struct Case {
    AppLocale locale;
    const char* message;
  };
  for (const Case& c :
       {Case{AppLocale::En, "Select at least one character type"}, Case{AppLocale::Zh, "至少需要选择一种字符类别"}}) {
    // The locale is set before the provider is read, and the provider is read again in each round,
    // so the second round shows the stub that follows a change from English to Chinese.
    scope.set(locale_provider, c.locale);
    auto service = scope.read(password_generator_service_provider);
    ASSERT_TRUE(service.has_value());
    auto refused = result_of((*service)->generate(no_class));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, c.message);
  }
}

TEST_F(AccountTools, TheStubPassphraseRedrawsHighBytesAndAppendsOneDigit) {
  // 239 → word 19; 240..255 are redrawn; 0 → word 0; 21 → word 1; then word index 1, digit 7.
  StubPasswordGeneratorService scripted(true, chinese_texts, ScriptedBytes{{239, 240, 255, 0, 21, 1, 7}});
  auto phrase = result_of(
      scripted.generate_passphrase({.word_count = 3, .separator = "-", .capitalize = true, .include_number = true}));
  ASSERT_TRUE(phrase.has_value()) << phrase.error().message;
  // Words 19, 0 and 1 in the order drawn. The byte 1 picks the second word to carry the digit, and
  // the 7 lands directly behind it, before the separator.
  EXPECT_EQ(phrase->password.view(), "Vortex-Amber7-Bridge");
  EXPECT_EQ(phrase->score, 2);
  auto four = result_of(stub_.generate_passphrase({.word_count = 4, .separator = " "}));
  EXPECT_EQ(four->score, 4);
  // With no words there is none for the digit to follow, so the result is empty and not a lone
  // digit, and asking for it is not an error.
  auto empty = result_of(stub_.generate_passphrase({.word_count = 0, .separator = "-", .include_number = true}));
  EXPECT_EQ(empty->password.view(), "");
}

TEST_F(AccountTools, OutsideTestBuildsTheStubGeneratesNothing) {
  // The first argument is what switches generation off; both kinds of request must then end in an
  // error, never in a weak password that looks real.
  StubPasswordGeneratorService product(false, chinese_texts);
  for (auto made : {result_of(product.generate()), result_of(product.generate_passphrase({.word_count = 5}))}) {
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().message, "PasswordGeneratorService not wired to FFI");
  }
  EXPECT_TRUE(stub_generation_allowed());  // this is a test build
  // Pins the defaults by position: 20 characters, all four classes on, ambiguous characters kept
  // and no custom set. Reordering or adding fields in the struct breaks this line.
  EXPECT_EQ(PasswordGenOptions{}, (PasswordGenOptions{20, true, true, true, true, false, std::nullopt}));
}

class CountingTotp final : public TotpService {
 public:
  int calls = 0;
  bool fail = false;
  Task<TotpResult> generate(const base::SecretString&) override {
    // Counted before the outcome is chosen, so a failing call counts as well.
    ++calls;
    if (fail) return Task<TotpResult>::failed(ServiceError{"FfiError.invalidInput(field0: bad secret)"});
    return async::ready_future<TotpResult, ServiceError>(TotpResult{base::SecretString("123456"), 10, 30});
  }
};

TEST_F(AccountTools, ABlankSecretIsInvalidWithoutACallAndAFailingOneIsInvalid) {
  CountingTotp totp;
  // Tabs and line breaks count as blank too, not just spaces.
  EXPECT_FALSE(*result_of(totp_secret_valid(totp, base::SecretString(" \t \n"))));
  EXPECT_FALSE(*result_of(totp_secret_valid(totp, base::SecretString(""))));
  EXPECT_EQ(totp.calls, 0);
  EXPECT_TRUE(*result_of(totp_secret_valid(totp, base::SecretString(" JBSWY3DP "))));
  totp.fail = true;
  // The generator's error turns into a plain false: the outer result still holds a value, which is
  // why it can be dereferenced here.
  EXPECT_FALSE(*result_of(totp_secret_valid(totp, base::SecretString("JBSWY3DP"))));
  // One accepted secret and one failing one; the two blank ones added nothing.
  EXPECT_EQ(totp.calls, 2);
  StubTotpService stub;
  EXPECT_EQ(*result_of(stub.generate(base::SecretString("anything"))),
            (TotpResult{base::SecretString("------"), 0, 30}));
}

TEST_F(AccountTools, TheUnconfiguredServicesRefuseWithTheirMessages) {
  UnconfiguredItemShareService share;
  UnconfiguredImportService import;
  // The refusal comes back as the task's error, so a caller handles it like any other failed call;
  // the arguments play no part in it.
  EXPECT_EQ(result_of(share.create_envelope("i1", 900)).error().message, "ItemShareService not wired to FFI");
  EXPECT_EQ(result_of(share.open_envelope("e", base::SecretString("k"))).error().message,
            "ItemShareService not wired to FFI");
  EXPECT_EQ(result_of(import.import_kdbx({1, 2}, std::nullopt, base::SecretString("pw"))).error().message,
            "ImportService not wired to FFI");
  EXPECT_EQ(result_of(import.import_1pux(base::SecretBytes{1})).error().message, "ImportService not wired to FFI");
}

TEST_F(AccountTools, TheStubRegistryKnowsOneDefaultVault) {
  base::testing::TestClock clock;
  StubVaultInfoService stub(clock);
  EXPECT_EQ(*result_of(stub.get()), (VaultInfo{"00000000-0000-0000-0000-000000000000", 1, std::nullopt}));
  EXPECT_EQ(*result_of(stub.current_vault_id()), "default");
  // The id is built from the injected clock, so it can be compared exactly as long as the test
  // does not advance that clock.
  EXPECT_EQ(*result_of(stub.new_vault_id()), "v_" + std::to_string(clock.unix_ms()));
  // Listing gives nothing although a current vault id exists, so callers cannot count on finding
  // the current vault in the list.
  EXPECT_TRUE(result_of(stub.list_vaults())->empty());
  EXPECT_EQ(*result_of(stub.create_named_vault("Work", "v_1")), (VaultListEntry{"v_1", "Work", false, false}));
  EXPECT_EQ(result_of(stub.restore_deleted_vault("d1")).error().message, "stub");
  EXPECT_EQ(result_of(stub.setup_recovery_key()).error().message,
            "StubVaultInfoService 不能生成恢复密钥 —— app 入口必须 override 成 FFI 实现");
  EXPECT_EQ(*result_of(stub.move_all_items("a", "b")), 0);
  // The call succeeds and holds an empty optional: having no fingerprint is an answer, not an
  // error.
  EXPECT_EQ(*result_of(stub.account_fingerprint()), std::nullopt);
}

TEST_F(AccountTools, TheShortVaultIdKeepsEightCharacters) {
  EXPECT_EQ(vault_id_short("default"), "default");
  EXPECT_EQ(vault_id_short("abcdefgh"), "abcdefgh");
  // Only ids longer than eight characters are cut; they get an ellipsis on top of the eight, so
  // the result is nine characters long.
  EXPECT_EQ(vault_id_short("v_0190a0b0c0d0e0f0a1b2c3d4e5f60718"), "v_0190a0\u2026");
  EXPECT_EQ(vault_id_short(""), "");
}

TEST_F(AccountTools, NamesPerDataFolderReplaceEveryOtherCharacter) {
  EXPECT_EQ(per_data_dir_name("orbalen.relay_auth_key", std::nullopt), "orbalen.relay_auth_key");
  // An empty folder counts as no folder, so no trailing dot is added.
  EXPECT_EQ(per_data_dir_name("orbalen.relay_auth_key", std::string()), "orbalen.relay_auth_key");
  // Each replaced character gives its own underscore and runs are not merged: the colon and the
  // backslash after C become two.
  EXPECT_EQ(per_data_dir_name("orbalen_biom_wrapper_default", std::string("C:\\Users\\Ann Lee\\data")),
            "orbalen_biom_wrapper_default.C__Users_Ann_Lee_data");
  // The last three underscores stand for the slash and the two Chinese characters, one for each
  // character and not for each of their bytes.
  EXPECT_EQ(per_data_dir_name("k", std::string("/home/ann/my vault/数据")), "k._home_ann_my_vault___");
  ::setenv("ORBALEN_DATA_DIR", "/tmp/a b", 1);
  // The variable is read at each call and not remembered, which the changes between these checks
  // rely on.
  EXPECT_EQ(wrapper_key_name(), "orbalen_biom_wrapper_default._tmp_a_b");
  ::setenv("ORBALEN_DATA_DIR", "", 1);
  EXPECT_EQ(wrapper_key_name(), "orbalen_biom_wrapper_default");
  ::unsetenv("ORBALEN_DATA_DIR");
  // The checks here do not stop the test on failure, so the variable is removed in any case and
  // does not leak into later tests.
  EXPECT_EQ(wrapper_key_name(), "orbalen_biom_wrapper_default");
}

TEST_F(AccountTools, AnInviteFromSelfIsConfirmedWhateverTheBoxShows) {
  SharedInvite own{"sv1", "Family", "ann@example.org", "F1", std::nullopt, true};
  // Differs from the first invite in nothing but its origin, so the results below can only come
  // from that flag and the box.
  SharedInvite other = own;
  other.from_self = false;
  EXPECT_TRUE(invite_confirmation(own, false));
  EXPECT_FALSE(invite_confirmation(other, false));
  EXPECT_TRUE(invite_confirmation(other, true));
  EXPECT_EQ(to_string(BiometricUnlockResult::NoKeyHeld), "BiometricUnlockResult.noKeyHeld");
  EXPECT_EQ(to_string(BiometricUnlockResult::Success), "BiometricUnlockResult.success");
}

}  // namespace account_tools_test
}  // namespace app_core::services
