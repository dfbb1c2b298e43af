// A login's fill values with its current one-time code.
#include "safecore/login_fill/login_fill.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "generated/safecore/api/vault/functions.hpp"
#include "safecore/tests/item_fixture.hpp"
#include "safecore/totp/codes.hpp"

namespace safecore::test {
namespace totp_for_item_test {

// RFC 6238's SHA-1 secret "12345678901234567890".
constexpr std::string_view rfc_secret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

// Tests start with the "default" vault open and replies in English, so the wordings compared below
// are fixed. A test that wants the other language switches it itself.
class TotpForItem : public ItemVaults {
 protected:
  void SetUp() override {
    open_vault("default");
    state.reply_language().set_chinese(false);
  }

  // Stores a login for ada and returns its id. The secret goes into the body as given and is not
  // checked here, so a test can store text that yields no code; nullopt leaves the login without
  // one.
  std::string login_with(std::optional<std::string> totp, std::string title = "Mail") {
    auto body = login_body({{"https://mail.example", dto::UrlMatchModeDto::base_domain}}, "ada", "s3cret");
    if (totp) std::get<dto::ItemBodyDto::Login>(body.value()).totp = base::SecretString(*totp);
    return create(input_of(std::move(title), std::move(body)));
  }

  // Unwraps the result, so it suits calls that must succeed; refusals are read with error_of
  // instead.
  dto::LoginFillDto fill(std::string_view id, std::optional<std::int64_t> at = std::nullopt) {
    return value_of(login_fill::fill_for_item(state, id, at));
  }
};

TEST_F(TotpForItem, TheCodeIsTheOneOfTheLoginsSecret) {
  // The expected code is worked out from the same text with the totp functions directly. That ties
  // the fill to this login's secret and to the given time, while the fixed value after the loop
  // ties both to the RFC.
  for (std::int64_t at : {59LL, 1'111'111'109LL, 2'000'000'000LL}) {
    const std::string secret = "otpauth://totp/Example:ada?secret=" + std::string(rfc_secret) + "&digits=8";
    const std::string id = login_with(secret);
    const auto got = fill(id, at);
    auto parsed = totp::parse_secret_text(secret);
    ASSERT_TRUE(parsed);
    auto expected = totp::code_at_time(*parsed, static_cast<std::uint64_t>(at));
    ASSERT_TRUE(expected);
    ASSERT_TRUE(got.totp_code);
    EXPECT_EQ(got.totp_code->view(), expected->code.view()) << at;
    EXPECT_EQ(got.remaining_seconds, expected->remaining_seconds);
  }
  // RFC 6238, SHA-1 at T = 59.
  const auto at_59 = fill(login_with("otpauth://totp/x?secret=" + std::string(rfc_secret) + "&digits=8"), 59);
  EXPECT_EQ(at_59.totp_code->view(), "94287082");
  // 59 is the last second of the step 30 to 59: 30 - 59 % 30 = 1.
  EXPECT_EQ(at_59.remaining_seconds, 1u);
}

TEST_F(TotpForItem, TheFillCarriesTheIdAsGivenAndTheLoginsValues) {
  std::string id = login_with("jbsw y3dp ehpk 3pxp");
  // The id is looked up in capitals and must come back in capitals. A reply built from the stored
  // id would differ wherever that holds a lower-case letter.
  std::ranges::transform(id, id.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const auto got = fill(id, 30);
  EXPECT_EQ(got.item_id, id);
  EXPECT_EQ(got.title, "Mail");
  EXPECT_EQ(got.username, "ada");
  ASSERT_TRUE(got.password);
  EXPECT_EQ(got.password->view(), "s3cret");
  ASSERT_TRUE(got.totp_code);
  EXPECT_EQ(got.totp_code->size(), 6u);
  // A step begins exactly at 30, so its whole length remains.
  EXPECT_EQ(got.remaining_seconds, 30u);
}

TEST_F(TotpForItem, WithoutAUsableSecretThereIsNoCode) {
  // No secret, text that is not Base32, and a link whose period lies below the lowest allowed
  // value of 1. None of them makes the fill fail: the other values still come, with the code and
  // its seconds both empty.
  for (std::optional<std::string> secret : {std::optional<std::string>(), std::optional<std::string>("not base32 !"),
                                            std::optional<std::string>("otpauth://totp/x?secret=JBSWY3DP&period=0")}) {
    const auto got = fill(login_with(secret));
    EXPECT_EQ(got.username, "ada");
    EXPECT_FALSE(got.totp_code);
    EXPECT_FALSE(got.remaining_seconds);
  }
}

TEST_F(TotpForItem, TheUseIsRecorded) {
  const std::string id = login_with(std::string(rfc_secret));
  auto& h = handle();
  auto before = h.manager.load_manifest(h.keys);
  ASSERT_TRUE(before);
  EXPECT_FALSE(before->find(*base::parse_uuid(id))->last_used_at);
  fill(id);
  // The manifest has to be loaded again, since the one in `before` was read ahead of the fill.
  auto after = h.manager.load_manifest(h.keys);
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->find(*base::parse_uuid(id))->last_used_at);
}

TEST_F(TotpForItem, Refusals) {
  const std::string note = create(input_of("Diary", note_body()));
  EXPECT_EQ(error_of(login_fill::fill_for_item(state, note)), FfiError(FfiError::InvalidInput{"not a login item"}));
  EXPECT_EQ(error_of(login_fill::fill_for_item(state, "0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6071")),
            FfiError(FfiError::NotFound{}));

  // With the vault locked, the note that was refused for its kind is now refused for the lock.
  lock_vault("default");
  EXPECT_EQ(error_of(login_fill::fill_for_item(state, note)), FfiError(FfiError::NotUnlocked{}));
  for (bool chinese : {true, false}) {
    state.reply_language().set_chinese(chinese);
    // The vault is still locked here, yet the answer is about the id: its form is checked before
    // the lock.
    EXPECT_EQ(error_of(login_fill::fill_for_item(state, "12-34")),
              FfiError(FfiError::InvalidInput{chinese ? "条目编号不对" : "Invalid item ID"}));
  }
}

TEST_F(TotpForItem, TheApiEndAnswersInTheProcesssDefaultLanguage) {
  // This call takes no state, so the language and the open vault of the fixture do not reach it. A
  // malformed id gets the Chinese wording, and a well-formed one below gets as far as the check
  // for an unlocked vault.
  EXPECT_EQ(api::vault::generate_totp_for_item("12-34"),
            std::unexpected(FfiError(FfiError::InvalidInput{"条目编号不对"})));
  EXPECT_EQ(api::vault::generate_totp_for_item("0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6071"),
            std::unexpected(FfiError(FfiError::NotUnlocked{})));
}

}  // namespace totp_for_item_test
}  // namespace safecore::test
