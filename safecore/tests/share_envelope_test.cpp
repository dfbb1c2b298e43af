// Item sharing: creating, opening and importing envelopes, expiry to the
// second, the bilingual refusals and what an imported item keeps.
#include "safecore/sharing/envelope.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "base/time.hpp"
#include "crypto_core/share.hpp"
#include "generated/safecore/api/vault/functions.hpp"
#include "safecore/tests/item_fixture.hpp"
#include "safecore/tests/rotation_support.hpp"

namespace safecore::test {
namespace share_envelope_test {

// Passed in as the current time, so expiry can be tested to the second without waiting.
constexpr std::uint64_t now = 1'750'000'000;
// Seven days of 86,400 seconds, the longest lifetime create_share_envelope accepts.
constexpr std::uint64_t week = 604'800;
// Well formed but not stored in any vault, so it passes the id check and reaches the checks behind
// it.
constexpr std::string_view some_id = "0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6071";

struct Texts {
  std::string_view chinese;
  std::string_view english;
};

// Each test starts with the "default" vault open and English replies. Items are stored straight
// through the vault handle, while the sharing calls under test go through the state; a test that
// changes the language has to set it back before it relies on English again.
class ShareEnvelope : public ItemVaults {
 protected:
  void SetUp() override {
    open_vault("default");
    state.reply_language().set_chinese(false);
  }

  // A login with every switch a sender can set, and an attachment reference.
  vault_core::ItemPayload full_item() {
    // Switches and optional parts are set on purpose, so that the import test can tell what is
    // kept from what is reset. The attachment is only a reference; no file content is stored for
    // it.
    vault_core::ItemPayload item;
    item.title = base::SecretString("Mail");
    item.subtitle = base::SecretString("work");
    item.favorite = true;
    item.watchtower_ignored = true;
    item.ai_readable = true;
    item.ai_use_only = true;
    item.tags.emplace_back("Work");
    item.security_flags = {true, true, true, true};
    vault_core::LoginBody login;
    login.username = base::SecretString("ada");
    login.password = base::SecretString("s3cret");
    item.body.value = std::move(login);
    vault_core::CustomField pin;
    pin.id = *base::parse_uuid("0190a0b0-c0d0-7e0f-8a1b-000000000001");
    pin.label = base::SecretString("PIN");
    pin.field_type = vault_core::CustomFieldType::Password;
    pin.value = base::SecretString("1234");
    item.custom_fields.push_back(std::move(pin));
    vault_core::Reminder reminder;
    reminder.due_at = 1'800'000'000'000;
    item.reminder = std::move(reminder);
    vault_core::AttachmentRef file;
    file.id = *base::parse_uuid("0190a0b0-c0d0-7e0f-8a1b-000000000002");
    file.filename = base::SecretString("scan.pdf");
    file.mime_type = base::SecretString("application/pdf");
    file.size_bytes = 10;
    file.created_at = 1'700'000'000'000;
    item.attachments.push_back(std::move(file));
    return item;
  }

  // Throws on failure, since a function returning a string can't use a fatal assertion.
  std::string stored_item(vault_core::ItemPayload item) {
    auto& h = handle();
    auto record = h.manager.edits().create_item(h.keys, std::move(item));
    if (!record) throw std::runtime_error("create_item failed");
    return record->id.to_string();
  }

  api::vault::ShareEnvelopeDto share(const std::string& item_id, std::uint64_t ttl = week) {
    return value_of(sharing::create_share_envelope(state, item_id, ttl, now));
  }

  // Takes the reply language and no vault state, which is why opening also works while the vault
  // is locked.
  std::expected<base::SecretString, FfiError> open(const api::vault::ShareEnvelopeDto& envelope, std::uint64_t at) {
    return sharing::open_share_envelope(state.reply_language(), envelope.share_blob, envelope.share_key.view(), at);
  }

  // An envelope around any text, as a foreign sender could make one.
  static std::pair<std::string, base::SecretString> envelope_of(std::string_view plaintext) {
    // Sealing takes the moment of expiry, now + 60, where create_share_envelope takes a lifetime
    // and the current time. The envelope is live at now, so a refusal there is about its content.
    auto sealed = crypto_core::share::seal_share(
        {reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()}, now + 60);
    if (!sealed) throw std::runtime_error("seal_share failed");
    return {crypto_core::share::format_share_blob(sealed->blob), crypto_core::share::format_share_key(sealed->key)};
  }

  // The refusal in each language.
  template <class Call>
  void expect_invalid_input(Call&& call, Texts texts) {
    // The call runs once for each language because the text is chosen while it runs. It must
    // therefore be repeatable and give the same refusal both times.
    for (bool chinese : {true, false}) {
      state.reply_language().set_chinese(chinese);
      EXPECT_EQ(call(), FfiError(FfiError::InvalidInput{std::string(chinese ? texts.chinese : texts.english)}))
          << (chinese ? "Chinese" : "English");
    }
    state.reply_language().set_chinese(false);
  }
};

TEST_F(ShareEnvelope, ASevenDayEnvelopeOpensUntilItsLastSecond) {
  const std::string id = stored_item(full_item());
  const auto envelope = share(id, week);
  EXPECT_EQ(envelope.expires_at, now + week);
  EXPECT_TRUE(envelope.share_key.view().starts_with("OBS1"));

  // The last second still counts: with an expiry of 1,750,604,800 the envelope opens at that time
  // and is refused at 1,750,604,801.
  auto opened = open(envelope, now + week);
  ASSERT_TRUE(opened);
  // The envelope carries the stored payload in full, including the AI switches and attachment
  // references. Those are dropped on import, not when sharing.
  EXPECT_EQ(opened->view(), stored_payload(id).serialize().view());
  EXPECT_EQ(open(envelope, now + week + 1), std::unexpected(FfiError(FfiError::InvalidCredentials{})));

  const auto imported =
      sharing::import_share_envelope(state, envelope.share_blob, envelope.share_key.view(), now + week);
  ASSERT_TRUE(imported) << imported.error().describe();
  // Importing applies the same limit as opening, so an expired envelope can't get in that way.
  EXPECT_EQ(
      error_of(sharing::import_share_envelope(state, envelope.share_blob, envelope.share_key.view(), now + week + 1)),
      FfiError(FfiError::InvalidCredentials{}));
}

TEST_F(ShareEnvelope, ExpiryRefusalsComeFirstInEitherLanguage) {
  const std::string id = stored_item(full_item());
  auto create = [&](std::string_view item_id, std::uint64_t ttl) {
    return error_of(sharing::create_share_envelope(state, item_id, ttl, now));
  };
  // Both arguments are bad here, and the answer names the expiry: the lifetime is checked before
  // the id is parsed. The last case repeats the bad id with an allowed lifetime and gets the id's
  // refusal.
  expect_invalid_input([&] { return create("not a uuid", 0); },
                       {"有效期必须大于 0", "The expiry must be longer than 0"});
  // One second over the week, 604,801, is the first lifetime refused as too long.
  expect_invalid_input([&] { return create(id, week + 1); }, {"有效期最长 7 天", "The expiry can be at most 7 days"});
  expect_invalid_input([&] { return create("not a uuid", week); }, {"条目编号不对", "Invalid item ID"});
}

TEST_F(ShareEnvelope, AMalformedIdIsReportedWhileLockedAValidOneIsNotUnlocked) {
  lock_vault("default");
  expect_invalid_input([&] { return error_of(sharing::create_share_envelope(state, "xyz", 60, now)); },
                       {"条目编号不对", "Invalid item ID"});
  // The id is parsed before the session is looked up, so only a well-formed one gets as far as
  // NotUnlocked.
  EXPECT_EQ(error_of(sharing::create_share_envelope(state, some_id, 60, now)), FfiError(FfiError::NotUnlocked{}));
}

TEST_F(ShareEnvelope, AMissingItemIsNotFoundAndATrashedOneCanBeShared) {
  EXPECT_EQ(error_of(sharing::create_share_envelope(state, some_id, 60, now)), FfiError(FfiError::NotFound{}));
  const std::string id = stored_item(full_item());
  auto& h = handle();
  // Trashing leaves the item's record readable, and sharing doesn't ask whether it is in the
  // trash.
  ASSERT_TRUE(h.manager.edits().trash_item(h.keys, *base::parse_uuid(id)));
  const auto envelope = share(id, 60);
  EXPECT_TRUE(open(envelope, now));
}

TEST_F(ShareEnvelope, TheExpiryIsHeldAtTheLatestTimeInsteadOfWrapping) {
  const std::string id = stored_item(full_item());
  const std::uint64_t latest = std::numeric_limits<std::uint64_t>::max();
  // Plain unsigned addition would wrap: ten below the maximum plus 604,800 gives 604,789, a time
  // long past, and the envelope would be expired from the start. The sum is held at the maximum
  // instead.
  const auto envelope = value_of(sharing::create_share_envelope(state, id, week, latest - 10));
  EXPECT_EQ(envelope.expires_at, latest);
  EXPECT_TRUE(open(envelope, latest));
}

TEST_F(ShareEnvelope, BlobAndKeyFaultsInBothLanguages) {
  const auto envelope = share(stored_item(full_item()), 60);
  const Texts blob_fault{"分享链接格式不对", "The share link isn't valid"};
  const Texts key_fault{"分享密钥不对,或链接不完整", "The share key is wrong, or the link is incomplete"};
  auto open_texts = [&](std::string_view blob, std::string_view key) {
    auto opened = sharing::open_share_envelope(state.reply_language(), blob, key, now);
    // An unexpected success becomes an Internal error with its own text, so the comparison fails
    // readably and error() isn't called on a result that holds a value.
    return opened ? FfiError(FfiError::Internal{"opened"}) : opened.error();
  };
  auto import_texts = [&](std::string_view blob, std::string_view key) {
    return error_of(sharing::import_share_envelope(state, blob, key, now));
  };
  // The two lambdas have different types; wrapping both in the same std::function type lets one
  // list hold them.
  for (auto call : {std::function<FfiError(std::string_view, std::string_view)>(open_texts),
                    std::function<FfiError(std::string_view, std::string_view)>(import_texts)}) {
    // With both parts unreadable the blob is the one named, as it is parsed before the key.
    expect_invalid_input([&] { return call("garbage", "garbage"); }, blob_fault);
    expect_invalid_input([&] { return call("garbage", envelope.share_key.view()); }, blob_fault);
    // A key of the wrong shape is InvalidInput with a text. A well-formed key that doesn't fit the
    // blob is InvalidCredentials instead.
    expect_invalid_input([&] { return call(envelope.share_blob, "OBS1-123"); }, key_fault);
    expect_invalid_input([&] { return call(envelope.share_blob, ""); }, key_fault);
  }
}

TEST_F(ShareEnvelope, AnotherEnvelopesKeyOrAnAlteredBlobIsInvalidCredentials) {
  const std::string id = stored_item(full_item());
  const auto first = share(id, 60);
  const auto second = share(id, 60);
  // The same item shared twice gets a separate key each time, so one envelope's key doesn't open
  // the other.
  EXPECT_EQ(sharing::open_share_envelope(state.reply_language(), first.share_blob, second.share_key.view(), now),
            std::unexpected(FfiError(FfiError::InvalidCredentials{})));

  auto blob = crypto_core::share::parse_share_blob(first.share_blob);
  ASSERT_TRUE(blob);
  // The seal covers the expiry. Moving it on by one second makes the right key fail, so a receiver
  // can't lengthen an envelope's life by editing the blob.
  blob->exp += 1;
  EXPECT_EQ(sharing::open_share_envelope(state.reply_language(), crypto_core::share::format_share_blob(*blob),
                                         first.share_key.view(), now),
            std::unexpected(FfiError(FfiError::InvalidCredentials{})));
}

TEST_F(ShareEnvelope, OpeningNeedsNoVaultImportingThenIsNotUnlocked) {
  const auto envelope = share(stored_item(full_item()), 60);
  // The envelope has to be made before this, since creating one needs the vault's session.
  lock_vault("default");
  EXPECT_TRUE(open(envelope, now));
  EXPECT_EQ(error_of(sharing::import_share_envelope(state, envelope.share_blob, envelope.share_key.view(), now)),
            FfiError(FfiError::NotUnlocked{}));
}

TEST_F(ShareEnvelope, ImportingWhileAKeyRotationRefusesWritesAddsNothing) {
  const auto envelope = share(stored_item(full_item()), 60);
  // Taken after the item is stored and shared, so any difference later can only come from the
  // refused import.
  const auto before = test::picture(folder("default"));
  ASSERT_TRUE(state.refuse_item_writes(true));
  EXPECT_EQ(error_of(sharing::import_share_envelope(state, envelope.share_blob, envelope.share_key.view(), now)),
            FfiError(FfiError::Unavailable{std::string(session::rotation_in_progress_text)}));
  // Lifted before the comparison, so the folder is checked after the whole refusal has come and
  // gone.
  ASSERT_TRUE(state.refuse_item_writes(false));
  EXPECT_EQ(test::picture(folder("default")), before);
}

TEST_F(ShareEnvelope, AnImportedItemIsNewAndStartsWithoutTheSendersAiAndReportChoicesOrAttachments) {
  const std::string id = stored_item(full_item());
  const auto envelope = share(id, 60);
  const std::string first =
      value_of(sharing::import_share_envelope(state, envelope.share_blob, envelope.share_key.view(), now));
  // Importing isn't idempotent: the same envelope gives a further item with a new id each time.
  const std::string second =
      value_of(sharing::import_share_envelope(state, envelope.share_blob, envelope.share_key.view(), now));
  EXPECT_NE(first, id);
  EXPECT_NE(first, second);
  // Parsing and printing the id again must give the same text, so the returned id is in the
  // canonical form.
  EXPECT_EQ(first, base::parse_uuid(first)->to_string());

  const auto sent = stored_payload(id);
  auto got = stored_payload(first);
  EXPECT_FALSE(got.ai_readable);
  EXPECT_FALSE(got.ai_use_only);
  EXPECT_FALSE(got.watchtower_ignored);
  EXPECT_TRUE(got.attachments.empty());
  // Only checked to be set. The sender's time may differ, so it is levelled below before the
  // payloads are compared.
  EXPECT_GT(got.password_changed_at, 0);

  // Everything else is the sender's copy.
  got.ai_readable = sent.ai_readable;
  got.ai_use_only = sent.ai_use_only;
  got.watchtower_ignored = sent.watchtower_ignored;
  got.attachments = sent.attachments;
  got.password_changed_at = sent.password_changed_at;
  EXPECT_EQ(got, sent);
  EXPECT_EQ(summary(first).version, 1u);
}

TEST_F(ShareEnvelope, ContentThatIsNoItemIsRefusedInBothLanguages) {
  auto import_of = [&](std::string_view plaintext) {
    auto [blob, key] = envelope_of(plaintext);
    return error_of(sharing::import_share_envelope(state, blob, key.view(), now));
  };
  vault_core::ItemPayload blank = full_item();
  // Spaces alone count as no title. The payload is serialized directly and never stored, so the
  // vault has no part in this check.
  blank.title = base::SecretString("   ");
  const std::string blank_text(blank.serialize().view());
  expect_invalid_input([&] { return import_of(blank_text); }, {"分享的条目没有标题", "The shared item has no title"});

  // A complete item followed by a second JSON value: the reader must use up the whole text and not
  // stop after the first object.
  const std::string trailing = std::string(full_item().serialize().view()) + " {}";
  for (bool chinese : {true, false}) {
    state.reply_language().set_chinese(chinese);
    const FfiError error = import_of(trailing);
    const auto* input = std::get_if<FfiError::InvalidInput>(&error.value());
    // Must be the fatal form, as the next lines dereference the pointer.
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(input->text.starts_with(chinese ? "分享内容读不出来:" : "Couldn't read the shared item: "))
        << input->text;
    // The fixed opening must be followed by some detail. Its wording is left open, so a change in
    // the reader's messages doesn't break the test.
    EXPECT_GT(input->text.size(),
              std::string_view(chinese ? "分享内容读不出来:" : "Couldn't read the shared item: ").size());
  }
  state.reply_language().set_chinese(false);
  auto& h = handle();
  auto listed = h.manager.listing().list_items(h.keys, {});
  ASSERT_TRUE(listed);
  // Nothing was stored in this test, so an empty list shows that none of the refused imports left
  // an item behind.
  EXPECT_TRUE(listed->empty());
}

TEST_F(ShareEnvelope, APlaintextThatIsNotUtf8IsAnInternalFault) {
  // The byte 0xff can't occur in UTF-8. The hex escape ends at the backslash that follows; a hex
  // digit placed directly after it would be read as part of the same escape.
  auto [blob, key] = envelope_of("{\"title\":\"\xff\"}");
  // The language is English here, yet the text is Chinese: this Internal error isn't translated,
  // and opening and importing give the same one.
  EXPECT_EQ(sharing::open_share_envelope(state.reply_language(), blob, key.view(), now),
            std::unexpected(FfiError(FfiError::Internal{"envelope 明文不是 UTF-8"})));
  EXPECT_EQ(error_of(sharing::import_share_envelope(state, blob, key.view(), now)),
            FfiError(FfiError::Internal{"envelope 明文不是 UTF-8"}));
}

TEST_F(ShareEnvelope, TheApiEndsUseTheClockAndTheProcesssLanguage) {
  // The process's core state has no vault open and its language is still the default.
  EXPECT_EQ(api::vault::create_share_envelope("not a uuid", 0),
            std::unexpected(FfiError(FfiError::InvalidInput{"有效期必须大于 0"})));
  // The fixture's vault is open, but these functions use the process's own state, which is
  // separate, so the valid id ends in NotUnlocked.
  EXPECT_EQ(api::vault::create_share_envelope(std::string(some_id), 60),
            std::unexpected(FfiError(FfiError::NotUnlocked{})));

  // The API functions read the real clock, so the envelopes are dated from it too, with
  // milliseconds cut down to whole seconds. The 3,600-second lifetime leaves ample time for the
  // test to run.
  const auto clock_now = static_cast<std::uint64_t>(base::now_ms() / 1000);
  const auto live = value_of(sharing::create_share_envelope(state, stored_item(full_item()), 3600, clock_now));
  auto opened = api::vault::open_share_envelope(live.share_blob, live.share_key);
  ASSERT_TRUE(opened);
  EXPECT_EQ(api::vault::import_share_envelope_to_vault(live.share_blob, live.share_key),
            std::unexpected(FfiError(FfiError::NotUnlocked{})));

  // Dated an hour back with a lifetime of 60 seconds, so it ran out 3,540 seconds before
  // clock_now.
  const auto past = value_of(sharing::create_share_envelope(state, stored_item(full_item()), 60, clock_now - 3600));
  EXPECT_EQ(api::vault::open_share_envelope(past.share_blob, past.share_key),
            std::unexpected(FfiError(FfiError::InvalidCredentials{})));
}

}  // namespace share_envelope_test
}  // namespace safecore::test
