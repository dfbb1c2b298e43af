// The approving side of the relay on this process's own core, with the
// Python phone playing the requesting desktop: it seals requests to this
// device and opens the answers, checking their auth codes with the account's
// relay auth key. The log entries of each answer are read back through the
// history function.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "base/encoding.hpp"
#include "crypto_core/recovery.hpp"
#include "generated/safecore/api/relay/functions.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/account_store/unlock.hpp"
#include "safecore/ai_inbox/inbox.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/items/setters.hpp"
#include "safecore/items/writes.hpp"
#include "safecore/relay/registry.hpp"
#include "safecore/session/lock.hpp"
#include "safecore/session/state.hpp"
#include "safecore/session/unlock.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/item_fixture.hpp"
#include "safecore/tests/relay/relay_test_support.hpp"

namespace relay_answering_test {

namespace fs = std::filesystem;
namespace api = safecore::api::relay;
namespace support = relay_test_support;
using nlohmann::json;

// Compared in full, and in English because SetUp turns Chinese replies off.
constexpr std::string_view not_found_english =
    "not_found: No such item, or it isn't open to you. The vault may have items that aren't open to AI: if you need "
    "one, call vault_request_access with what you need and why, and the user will pick it; don't create a new one";

// Each test works on a temporary account with two logins in its default vault: GitHub, opened to
// AI, and Bank, left closed. The relay functions take no core argument and work on the
// process-wide one, so its lock state carries from one call to the next and is reset after each
// test.
class RelayAnswering : public ::testing::Test {
 protected:
  void SetUp() override {
    core().reply_language().set_chinese(false);
    // The vault and the account's key set have to be on disk before unlock() reads them, and the
    // items come last because create() writes through the unlocked core.
    safecore::test::add_vault(data_root(), "default", account);
    ASSERT_TRUE(safecore::account_store::save_account(data_root(), account.key_set).has_value());
    unlock();
    ASSERT_TRUE(safecore::ai_inbox::publish_pubkey(core(), safecore::ai_inbox_folder(data_root())));
    open_item = create("GitHub", "open-secret", true);
    hidden_item = create("Bank", "hidden-secret", false);
  }
  // The core outlives the fixture, so it is locked here to keep this test's keys and vaults from
  // staying open in the next one.
  void TearDown() override { (void)safecore::session::lock_all(core()); }

  static safecore::session::CoreState& core() { return safecore::session::core_state(); }
  fs::path data_root() const { return dir.path() / "orbalen"; }
  // Also used in the middle of tests to come back from lock_all(), after which the history can be
  // read again. The unlocked account is moved into the core, so each call derives a fresh one from
  // the password.
  void unlock() {
    auto unlocked = safecore::account_store::unlock_account(data_root(), safecore::test::test_password);
    ASSERT_TRUE(unlocked.has_value());
    ASSERT_TRUE(safecore::session::open_vaults_after_unlock(core(), std::move(*unlocked), "default").has_value());
  }
  std::string create(std::string title, std::string password, bool open) {
    auto made = safecore::items::create_item(
        core(),
        safecore::test::input_of(title, safecore::test::login_body({{"https://example.com", {}}}, "me", password)),
        std::nullopt);
    EXPECT_TRUE(made.has_value());
    // Without this step the item keeps the access it was created with, which the tests rely on
    // being closed to AI.
    if (open) {
      EXPECT_TRUE(safecore::items::set_ai_access(core(), made->id, true, false, 1, std::nullopt));
    }
    return made->id;
  }

  // The plaintext record before sealing. The defaults describe a verified version 2 request for
  // GitHub's password, and tests change just the fields they are about. Optional fields are
  // present as null instead of being left out.
  json request(std::string id, std::string kind = "get", bool verified = true, std::uint8_t v = 2) const {
    return {{"v", v},
            {"request_id", std::move(id)},
            {"client", "agent"},
            {"kind", std::move(kind)},
            {"selector", "GitHub"},
            {"field", "password"},
            {"detail", nullptr},
            {"project", nullptr},
            {"verified", verified},
            {"requester_pubkey", support::phone_public()},
            {"expires_at", 1'900'000'000}};
  }
  // Sealed by the phone to this device and opened here.
  api::RelayRequestDto opened(const json& record, bool with_key = true) {
    // The phone helper takes a list of jobs and gives back a list of results, so one job is read
    // at index 0.
    const json sealed = support::run_phone(json::array({{{"job", "seal_request"},
                                                         {"recipient_pubkey", support::desktop_public()},
                                                         {"auth_key", auth_hex},
                                                         {"request", record}}}));
    std::optional<base::SecretString> key;
    // Leaving the key out opens the envelope without checking its auth code, which is how a test
    // can open a request with no key at hand.
    if (with_key) key = base::SecretString(auth_hex);
    auto dto = api::relay_open_request(base::SecretString(support::desktop_secret),
                                       sealed.at(0).at("envelope").get<std::string>(), key);
    EXPECT_TRUE(dto.has_value()) << (dto ? "" : dto.error().display());
    // A failure is recorded above and an empty request returned, so the error is reported without
    // reading a value that isn't there.
    return dto ? *dto : api::RelayRequestDto{};
  }
  // The answer as the requesting phone opens it.
  json phone_opens(const std::string& envelope) {
    // The result holds the decrypted record and auth_ok, which tells whether the record's auth
    // code matches the account's key.
    return support::run_phone(json::array({{{"job", "open_answer"},
                                            {"device_secret", support::phone_secret},
                                            {"auth_key", auth_hex},
                                            {"envelope", envelope}}}))
        .at(0);
  }
  // Works only while the account is unlocked; a test that has locked the core must call unlock()
  // first.
  std::vector<api::RelayLogDto> history() {
    auto h = api::relay_desktop_history();
    EXPECT_TRUE(h.has_value());
    return h ? *h : std::vector<api::RelayLogDto>{};
  }

  // The order of these members matters: the environment variable takes its value from dir, and
  // auth_hex is derived from account. Destruction runs the other way, so the variable is restored
  // before the directory goes.
  safecore::test::TempDir dir{"orbalen-relay-answering"};
  safecore::test::ScopedEnv data_env{"ORBALEN_DATA_DIR", dir.path().c_str()};
  safecore::test::TestAccount account = safecore::test::shared_account();
  // The same value relay_auth_key() returns for this account, so a code made by one side can be
  // checked by the other.
  std::string auth_hex = base::hex_encode(crypto_core::account::relay_auth_key(account.unlocked).bytes());
  std::string open_item;
  std::string hidden_item;
};

TEST_F(RelayAnswering, AnItemAnswerCarriesTheItemAndItsCode) {
  const auto dto = opened(request("r-item"));
  auto sealed = api::relay_answer_allow(dto);
  ASSERT_TRUE(sealed.has_value()) << sealed.error().display();
  const json answer = phone_opens(*sealed);
  EXPECT_TRUE(answer["auth_ok"].get<bool>());
  const json& record = answer["record"];
  // The record's version follows the kind of answer, not the request's version 2: an allow or deny
  // has 1, a grant 2 and an AI pick 3.
  EXPECT_EQ(record["v"], 1);
  EXPECT_EQ(record["decision"], "allow");
  EXPECT_EQ(record["request_id"], "r-item");
  const json& item = record["item"];
  EXPECT_EQ(item["id"], open_item);
  EXPECT_EQ(item["title"], "GitHub");
  EXPECT_EQ(item["password"], "open-secret");
  // Repeats the field the request named together with its value, so the requester needn't work out
  // which part of the item was asked for.
  EXPECT_EQ(item["selected_field"], "password");
  EXPECT_EQ(item["selected_field_value"], "open-secret");
  // These keys must be present even where the item has nothing to put in them; their values aren't
  // checked here.
  for (const char* key :
       {"kind", "username", "urls", "totp_seed", "notes", "body", "tags", "ai_readable", "ai_use_only"})
    EXPECT_TRUE(item.contains(key)) << key;
  // Opening the request logged it as "received". Answering updates that same entry, so one entry
  // remains and it now reads "answered".
  const auto log = history();
  ASSERT_EQ(log.size(), 1U);
  EXPECT_EQ(log[0].result, "answered");
  EXPECT_EQ(log[0].side, "phone");
}

// An item closed to AI is not refused. The answer still goes out with the item's id, but the
// password is replaced by a mask and ai_use_only is set.
TEST_F(RelayAnswering, AnItemNotOpenToAiGoesWithItsSecretMasked) {
  json r = request("r-hidden");
  r["selector"] = "Bank";
  auto sealed = api::relay_answer_allow(opened(r));
  ASSERT_TRUE(sealed.has_value()) << sealed.error().display();
  const json item = phone_opens(*sealed)["record"]["item"];
  EXPECT_EQ(item["id"], hidden_item);
  // Only the start of the mask is pinned, so text may follow the dots.
  EXPECT_TRUE(item["password"].get<std::string>().starts_with("●●●●●●")) << item["password"];
  EXPECT_EQ(item["ai_use_only"], true);
  // The preview gives id, title, kind and whether the item is open to AI, and no secret, so it can
  // be shown before a decision is made.
  auto preview = api::relay_preview("Bank", std::nullopt);
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(*preview, (api::RelayPreviewDto{hidden_item, "Bank", "login", false}));
  EXPECT_EQ(api::relay_preview("GitHub", std::nullopt)->open_to_ai, true);
  auto missing = api::relay_preview("Nothing like it", std::nullopt);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), safecore::FfiError(safecore::FfiError::Internal{std::string(not_found_english)}))
      << missing.error().display();
}

// Four cases fix the rule. Verified with 45 minutes becomes a session of 30; unverified with 0
// becomes "once"; unverified with 10 is refused; request_access with 0 is refused.
TEST_F(RelayAnswering, GrantsCarryTheRootKeyAndCappedMinutes) {
  auto sealed = api::relay_answer_grant(opened(request("r-grant")), 45);
  ASSERT_TRUE(sealed.has_value());
  const json answer = phone_opens(*sealed);
  EXPECT_TRUE(answer["auth_ok"].get<bool>());
  EXPECT_EQ(answer["record"]["v"], 2);
  EXPECT_EQ(answer["record"]["grant"], "session");
  EXPECT_EQ(answer["record"]["minutes"], 30);
  // A grant hands over the account's ark in hex instead of a single item.
  EXPECT_EQ(answer["record"]["ark"], base::hex_encode(account.unlocked.ark.bytes()));
  // The log keeps the capped figure, 30, and not the 45 that was passed in.
  EXPECT_EQ(history().at(0).result, "granted:30");

  auto once = api::relay_answer_grant(opened(request("r-once", "get", false)), 0);
  ASSERT_TRUE(once.has_value()) << once.error().display();
  EXPECT_EQ(phone_opens(*once)["record"]["grant"], "once");
  EXPECT_EQ(phone_opens(*once)["record"]["minutes"], 0);

  // The unverified caller gets an error here; the request isn't quietly cut down to a one-time
  // grant.
  EXPECT_EQ(api::relay_answer_grant(opened(request("r-timed", "get", false)), 10).error(),
            safecore::FfiError(safecore::FfiError::Internal{"relay: unverified caller cannot get a timed grant"}));
  // This caller is verified, so the refusal comes from the kind of request: a one-time grant
  // doesn't fit request_access.
  EXPECT_EQ(api::relay_answer_grant(opened(request("r-access", "request_access")), 0).error(),
            safecore::FfiError(safecore::FfiError::Internal{"relay: request_access needs a timed grant"}));
}

TEST_F(RelayAnswering, DenialsNeedNoKeyAndCancelIsADenial) {
  // Opened before the lock, so the request already has its "received" entry when the denials
  // arrive.
  const auto pick = opened(request("r-pick", "ai_open"));
  ASSERT_TRUE(safecore::session::lock_all(core()).has_value());
  auto denied = api::relay_answer_deny(pick);
  ASSERT_TRUE(denied.has_value());
  // "cancel" takes the deny path, so it works while locked although other AI decisions carry an
  // auth code.
  auto cancelled = api::relay_answer_ai(pick, "cancel", {}, false);
  ASSERT_TRUE(cancelled.has_value());
  for (const std::string& envelope : {*denied, *cancelled}) {
    const json record = phone_opens(envelope)["record"];
    EXPECT_EQ(record["decision"], "deny");
    EXPECT_EQ(record["v"], 1);
    // No auth code can be made while the account is locked, so the field is null and a requester
    // must accept a denial without one.
    EXPECT_TRUE(record["auth"].is_null());
  }
  // An allow has to read the vault and make an auth code, so it fails while locked, as do reading
  // the key and the history.
  EXPECT_EQ(api::relay_answer_allow(pick).error(), safecore::FfiError(safecore::FfiError::NotUnlocked{}));
  EXPECT_EQ(api::relay_auth_key().error(), safecore::FfiError(safecore::FfiError::NotUnlocked{}));
  EXPECT_EQ(api::relay_desktop_history().error(), safecore::FfiError(safecore::FfiError::NotUnlocked{}));
  unlock();
  // Both denials were made while locked and show up after the unlock, on the request's existing
  // entry and not as further ones.
  const auto log = history();
  ASSERT_EQ(log.size(), 1U);
  EXPECT_EQ(log[0].result, "denied");
}

TEST_F(RelayAnswering, AiPicksAndTheirRefusals) {
  // The picks are given as b, a to show that their order reaches the requester unchanged.
  auto picked = api::relay_answer_ai(opened(request("r-ai", "ai_dup")), "use_existing", {"b", "a"}, true);
  ASSERT_TRUE(picked.has_value());
  const json answer = phone_opens(*picked);
  EXPECT_TRUE(answer["auth_ok"].get<bool>());
  EXPECT_EQ(answer["record"]["v"], 3);
  // The inner {"b", "a"} stays an array: nlohmann json builds an object only when each element of
  // the list is itself a pair starting with a string.
  EXPECT_EQ(answer["record"]["item"],
            (json{{"decision", "use_existing"}, {"picks", {"b", "a"}}, {"show_secret", true}}));
  // A valid decision on the wrong kind of request, then an unknown decision on the right kind, so
  // each refusal can have just one cause.
  const auto get = opened(request("r-get"));
  EXPECT_EQ(api::relay_answer_ai(get, "use_existing", {}, false).error(),
            safecore::FfiError(safecore::FfiError::Internal{"relay: not an AI pick request"}));
  EXPECT_EQ(api::relay_answer_ai(opened(request("r-odd", "ai_open")), "maybe", {}, false).error(),
            safecore::FfiError(safecore::FfiError::Internal{"relay: unknown decision maybe"}));
  // The same opened request with nothing but its kind changed from "get" to "search" is no longer
  // answered, and the error is the one used for a failed auth code.
  auto search = get;
  search.kind = "search";
  EXPECT_EQ(api::relay_answer_allow(search).error(),
            safecore::FfiError(safecore::FfiError::Internal{"relay_unauthenticated"}));
}

TEST_F(RelayAnswering, OpeningLogsOnceAndReadsVersionOneAsAPlainGet) {
  // The record claims to be a verified ai_open with a detail and a project. Read as version 1, it
  // becomes an unverified get without either; the field survives. A sender therefore can't gain
  // the newer kinds or the verified mark by using the old version.
  json v1 = request("r-v1", "ai_open", true, 1);
  v1["detail"] = "{}";
  v1["project"] = "proj";
  const auto first = opened(v1);
  EXPECT_EQ(first.kind, "get");
  EXPECT_FALSE(first.verified);
  EXPECT_EQ(first.detail, std::nullopt);
  EXPECT_EQ(first.project, std::nullopt);
  EXPECT_EQ(first.field, "password");
  (void)opened(v1, false);
  // The request was opened twice, the second time without a key, and the shared request id keeps
  // it to one entry.
  auto log = history();
  ASSERT_EQ(log.size(), 1U);
  EXPECT_EQ(log[0].result, "received");
  json other = request("r-key");
  // Sealed with the support key, not this account's, so the code can't match. The opening fails as
  // a whole and gives no request marked as unverified.
  const json sealed = support::run_phone(json::array({{{"job", "seal_request"},
                                                       {"recipient_pubkey", support::desktop_public()},
                                                       {"auth_key", support::auth_key_hex},
                                                       {"request", other}}}));
  const std::string envelope = sealed.at(0).at("envelope").get<std::string>();
  EXPECT_EQ(api::relay_open_request(base::SecretString(support::desktop_secret), envelope, base::SecretString(auth_hex))
                .error(),
            safecore::FfiError(safecore::FfiError::Internal{"relay_unauthenticated"}));
  // "12" is well-formed hex but just one byte, so "bad hex" also covers a key of the wrong length.
  EXPECT_EQ(
      api::relay_open_request(base::SecretString(support::desktop_secret), envelope, base::SecretString("12")).error(),
      safecore::FfiError(safecore::FfiError::Internal{"relay auth key: bad hex"}));
}

TEST_F(RelayAnswering, SummariesMergeWhileUnlockedAndQueueWhileLocked) {
  (void)api::relay_answer_grant(opened(request("r-sum")), 10);
  // The grant above creates the log entry that this summary belongs to; the two are joined by the
  // request id r-sum. The phone seals to the desktop key because this process opens the summary.
  const json summary = support::run_phone(json::array(
      {{{"job", "seal_summary"},
        {"requester_pubkey", support::desktop_public()},
        {"auth_key", auth_hex},
        {"summary",
         {{"v", 1}, {"request_id", "r-sum"}, {"client", "agent"}, {"reads", {"GitHub"}}, {"ended", "expired"}}}}}));
  const std::string envelope = summary.at(0).at("envelope").get<std::string>();
  ASSERT_TRUE(safecore::session::lock_all(core()).has_value());
  // Opening works while locked because both keys are passed in; only the log update has to wait
  // for the unlock.
  auto queued =
      api::relay_open_summary(base::SecretString(support::desktop_secret), envelope, base::SecretString(auth_hex));
  ASSERT_TRUE(queued.has_value()) << queued.error().display();
  EXPECT_EQ(*queued, (api::RelaySummaryDto{"r-sum", "agent", {"GitHub"}, "expired"}));
  unlock();
  // The queued summary was merged into the grant's entry, so there is still one entry, now with
  // the reads and the way it ended.
  const auto log = history();
  ASSERT_EQ(log.size(), 1U);
  EXPECT_EQ(log[0].reads, std::vector<std::string>{"GitHub"});
  EXPECT_EQ(log[0].ended, "expired");
  // Two characters that aren't hex digits give the same message as the short key "12".
  EXPECT_EQ(
      api::relay_open_summary(base::SecretString(support::desktop_secret), envelope, base::SecretString("zz")).error(),
      safecore::FfiError(safecore::FfiError::Internal{"relay auth key: bad hex"}));
}

TEST_F(RelayAnswering, TheRequestingSidesFunctions) {
  EXPECT_EQ(*api::relay_auth_key(), base::SecretString(auth_hex));
  const std::string id = api::relay_desktop_ask("GitHub", "password", "agent");
  // Asking again for the same item, field and client while the first request is pending returns
  // its id, so a repeated call doesn't start a second request.
  EXPECT_EQ(api::relay_desktop_ask("GitHub", "password", "agent"), id);
  EXPECT_EQ(api::relay_pending(id), (api::RelayPendingDto{id, "GitHub", "password", "agent"}));
  EXPECT_EQ(api::relay_pending("nope"), std::nullopt);
  EXPECT_EQ(api::relay_desktop_status(id), std::nullopt);
  EXPECT_EQ(api::relay_request_status(id).status, "pending");
  // An unknown id isn't an error: it reads as "expired", the same as a request that is gone.
  EXPECT_EQ(api::relay_request_status("nope").status, "expired");
  // With no recipients the call succeeds with an empty list.
  EXPECT_EQ(*api::relay_request_envelopes(base::SecretString(support::desktop_secret), id, {}, 5,
                                          base::SecretString(support::auth_key_hex)),
            (std::vector<std::pair<std::string, std::string>>{}));
  // One envelope comes back for the one recipient. The auth code is made with the key passed in
  // here, not the account's own, which is why the phone below checks it with the support key.
  auto sealed = api::relay_request_envelopes(base::SecretString(support::desktop_secret), id,
                                             {{"phone-1", support::phone_public()}}, 1'900'000'000,
                                             base::SecretString(support::auth_key_hex));
  ASSERT_TRUE(sealed.has_value());
  ASSERT_EQ(sealed->size(), 1U);
  const json request = support::run_phone(json::array({{{"job", "open_request"},
                                                        {"device_secret", support::phone_secret},
                                                        {"auth_key", support::auth_key_hex},
                                                        {"envelope", sealed->at(0).second}}}))
                           .at(0);
  EXPECT_TRUE(request["auth_ok"].get<bool>());
  EXPECT_EQ(request["record"]["expires_at"], 1'900'000'000);
  // Here the key is valid and the id unknown; the next check has a known id and a bad key, so each
  // error has one cause.
  EXPECT_EQ(api::relay_request_envelopes(base::SecretString(support::desktop_secret), "nope", {}, 5,
                                         base::SecretString(support::auth_key_hex))
                .error(),
            safecore::FfiError(safecore::FfiError::Internal{"no such pending request"}));
  EXPECT_EQ(
      api::relay_request_envelopes(base::SecretString(support::desktop_secret), id, {}, 5, base::SecretString("xyz"))
          .error(),
      safecore::FfiError(safecore::FfiError::Internal{"relay auth key: bad hex"}));
  // With neither a value nor an error text, the request ends as "failed" with the reason
  // "unknown".
  api::relay_record_answer(id, std::nullopt, false, std::nullopt);
  const auto failed = api::relay_request_status(id);
  EXPECT_EQ(failed.status, "failed");
  EXPECT_EQ(failed.error, "unknown");
  // An id that this test never asked for is recorded too, and reading the answer doesn't use it
  // up: the second call still finds it.
  api::relay_record_answer("r-item", std::string("content"), false, std::nullopt);
  EXPECT_EQ(api::relay_request_status("r-item").value, base::SecretString("content"));
  EXPECT_EQ(api::relay_request_status("r-item").status, "item");
  EXPECT_EQ(api::relay_active_grant(), std::nullopt);
  // With no grant active there is nothing to end, so the call returns false and leaves the account
  // unlocked.
  EXPECT_FALSE(api::relay_end_grant_here());
  EXPECT_TRUE(*core().account_unlocked());
}

}  // namespace relay_answering_test
