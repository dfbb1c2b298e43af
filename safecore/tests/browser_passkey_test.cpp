// Passkeys over a real socket: the relying party bound to the origin, the
// client data checked, creation with exclusion and replacement, and
// sign-ins that outside verifiers accept, signed only after the user said so.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/encoding.hpp"
#include "safecore/l10n/desktop_texts.hpp"
#include "safecore/passkey/passkey.hpp"
#include "safecore/tests/browser_support.hpp"
#include "safecore/tests/passkey_checks.hpp"

namespace browser_passkey_test {

using nlohmann::json;

// The bytes are viewed in place, without a copy, and encoded with the standard alphabet and no
// padding. The requests and the outside verifier both get their client data through this function,
// so they work from the same bytes.
std::string b64(std::string_view text) {
  return base::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                             base::Base64Form::standard_unpadded);
}

// Doubled braces are fmt's escape for a single one. The extra text goes in raw right after the
// origin's closing quote, so it must bring its own leading comma, as in ,"crossOrigin":true.
// Nothing is escaped, so an origin with a quote in it would break the JSON.
std::string client_data(std::string_view origin, std::string_view type = "webauthn.get", std::string_view extra = "") {
  return fmt::format(R"({{"type":"{}","challenge":"Y2hhbGxlbmdl","origin":"{}"{}}})", type, origin, extra);
}

class BrowserPasskeys : public safecore::test::BrowserVaults {
 protected:
  // The rp_id also serves as the host of the origin, so a request built here fits its relying
  // party by construction and a refusal has to come from something else. The user handle is sent
  // exactly as given, padded or not, and extra is raw JSON members starting with a comma.
  json create(const std::string& rp_id, const std::string& user_handle, const std::string& extra = "") {
    return ask(fmt::format(
        R"({{"type":"webauthn_create","origin":"https://{}","rp_id":"{}","rp_name":"Example","user_handle_b64":"{}","user_name":"alice"{}}})",
        rp_id, rp_id, user_handle, extra));
  }
  json sign_in(const std::string& rp_id, const std::string& data, const std::string& allow = "[]",
               const std::string& origin = "") {
    return ask(fmt::format(
        R"({{"type":"webauthn_get","origin":"{}","rp_id":"{}","client_data_json_b64":"{}","allow_credential_ids_b64":{}}})",
        origin.empty() ? "https://" + rp_id : origin, rp_id, b64(data), allow));
  }
  // Reads through the fixture's own handle and not over the socket, so it shows what was really
  // stored. The list is held in a local because the result it comes from is a temporary. A failed
  // listing throws from value() and fails the test.
  std::vector<std::string> live_titles(const std::string& vault_id = "default") {
    std::vector<std::string> titles;
    auto& h = handle(vault_id);
    const auto entries = h.manager.listing().list_items(h.keys, {}).value();
    for (const auto& entry : entries) titles.emplace_back(entry.title.view());
    return titles;
  }
};

// The parameter is the algorithm number placed in pub_key_cred_params; each TEST_P of this suite
// runs once for -8 and once for -7.
class BrowserPasskeyAlgorithms : public BrowserPasskeys, public ::testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(Algorithms, BrowserPasskeyAlgorithms, ::testing::Values(-8, -7));

TEST_P(BrowserPasskeyAlgorithms, CreatedPasskeySignsInAndVerifiesOutside) {
  // -257 stands first in the list so that the expected algorithm is never simply the first entry:
  // for the parameter -8 the request carries [-257,-8] and the reply must say -8.
  const json created =
      create("example.com", "dXNlci0x", fmt::format(R"(,"pub_key_cred_params":[-257,{}])", GetParam()));
  ASSERT_TRUE(created.value("ok", false)) << created.dump();
  const json& made = created["data"];
  EXPECT_EQ(made["algorithm"], GetParam());
  // 22 characters is what 16 bytes take in unpadded base64: 128 bits at 6 bits a character is
  // 21.3, rounded up.
  EXPECT_EQ(made["credential_id_b64"].get<std::string>().size(), 22u);
  const auto stored = stored_payload(made["item_id"].get<std::string>());
  EXPECT_EQ(stored.title.view(), "Example");
  EXPECT_EQ(stored.subtitle->view(), "alice");
  // The custom fields are read by position here, and the damaged passkey test rewrites the one at
  // index 2, so a change in their order or number has to be carried into both tests.
  ASSERT_EQ(stored.custom_fields.size(), 5u);
  // By the same count 43 characters is the unpadded length of 32 bytes, as 256 / 6 rounds up to
  // 43.
  EXPECT_EQ(stored.custom_fields[1].value.size(), 43u);
  EXPECT_EQ(stored.custom_fields[4].value.view(), "dXNlci0x");

  // Kept in a variable because a WebAuthn signature covers a hash of the client data: the verifier
  // below must get the very text that was sent for signing.
  const std::string data = client_data("https://example.com");
  const json reply = sign_in("example.com", data);
  ASSERT_TRUE(reply.value("ok", false)) << reply.dump();
  EXPECT_EQ(reply["data"]["credential_id_b64"], made["credential_id_b64"]);
  EXPECT_EQ(reply["data"]["user_handle_b64"], "dXNlci0x");
  // The attestation object comes from the creation and the authenticator data and signature from
  // the later sign-in, so "ok" means the public key handed out at creation matches the private key
  // that was stored and read back.
  EXPECT_EQ(safecore::test::check_passkey_with_outside_tools(
                "example.com", made["attestation_object_b64"].get<std::string>(),
                reply["data"]["auth_data_b64"].get<std::string>(), reply["data"]["signature_b64"].get<std::string>(),
                b64(data), made["credential_id_b64"].get<std::string>()),
            "ok");
  EXPECT_EQ(answerer->asked().size(), 2u) << "one card to make it, one to sign in";
}

// The browser's own cards, which name the browser and the site (not the
// AI's texts); a passkey is made only once the user allowed it.
TEST_F(BrowserPasskeys, MakingAndUsingAPasskeyAreTheBrowsersOwnCards) {
  // The fixture's answerer would take the cards before the test could look at them. With it gone a
  // card stays in confirmations until the loop below polls it.
  answerer.reset();
  const auto& texts = safecore::l10n::desktop_texts();
  // A request blocks until its card is answered, so it runs on a second thread while this one
  // polls up to 1000 times with 10 ms pauses, about ten seconds. The reply is written by that
  // thread and read only after join, so it needs no lock. The returned card is empty when none
  // appeared.
  const auto card_for = [&](const std::function<json()>& request, bool allow) {
    std::optional<json> reply;
    std::thread asking([&] { reply = request(); });
    std::optional<safecore::cli_confirm::PendingConfirm> card;
    for (int i = 0; i < 1000 && !card; ++i) {
      card = confirmations.poll();
      if (!card) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The answer has to be given before the join, since the asking thread is still waiting for it.
    if (card) confirmations.resolve(card->id, allow, false);
    asking.join();
    return std::make_pair(card, reply.value_or(json()));
  };
  // Builds one row of the card's detail: a line break, the label, a tab, the value. The leading
  // break makes the search match a label only where a row begins.
  const auto line = [](std::string_view label, std::string_view value) {
    return "\n" + std::string(label) + "\t" + std::string(value);
  };
  // The refusal goes first, while the vault is still empty: after it there must be no item, and
  // after the allowed round exactly one. That one item is the passkey the sign-in below uses.
  for (const bool allow : {false, true}) {
    const auto [card, reply] = card_for([&] { return create("example.com", "dXNlcg"); }, allow);
    ASSERT_TRUE(card) << "a passkey is made only after a card";
    EXPECT_EQ(card->action, "passkey_create");
    EXPECT_TRUE(card->detail.starts_with(texts.confirm_passkey_create("Test browser", "example.com"))) << card->detail;
    EXPECT_NE(card->detail.find(line(texts.confirm_label_site(), "example.com")), std::string::npos) << card->detail;
    EXPECT_NE(card->detail.find(line(texts.confirm_label_account(), "alice")), std::string::npos) << card->detail;
    EXPECT_NE(card->detail.find(line(texts.confirm_label_browser(), "Test browser")), std::string::npos);
    EXPECT_EQ(reply.value("ok", false), allow) << reply.dump();
    EXPECT_EQ(live_titles().size(), allow ? 1u : 0u);
  }
  // The third name expected on this card, "Example", is the stored item's title, which came from
  // the rp_name sent at creation.
  const auto [card, reply] = card_for([&] { return sign_in("example.com", client_data("https://example.com")); }, true);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->action, "passkey_sign_in");
  EXPECT_TRUE(card->detail.starts_with(texts.confirm_passkey_use("Test browser", "example.com", "Example")))
      << card->detail;
  // Which account signs in, not only which site.
  EXPECT_NE(card->detail.find(line(texts.confirm_label_account(), "alice")), std::string::npos) << card->detail;
  EXPECT_TRUE(reply.value("ok", false)) << reply.dump();
}

TEST_F(BrowserPasskeys, NothingIsSignedWithoutTheUser) {
  ASSERT_TRUE(create("example.com", "dXNlcg").value("ok", false));
  // Switched only now, because the creation above needs its own card to be allowed.
  answerer->answer_with(false);
  const json reply = sign_in("example.com", client_data("https://example.com"));
  EXPECT_EQ(reply["error"], "denied");
  // The reply is a const json, where operator[] on a missing key is undefined, so contains has to
  // be asked before data is opened.
  EXPECT_FALSE(reply.contains("data") && reply["data"].contains("signature_b64"));
}

TEST_F(BrowserPasskeys, OriginMustFitTheRelyingParty) {
  struct Case {
    std::string rp_id, origin, error;
  };
  // "com" is a whole label of the host but a public suffix, and "ample.com" is a tail of the text
  // that does not begin at a dot; neither counts as a parent of example.com. No passkey is stored
  // yet, so getting these errors and not "no passkey" also shows that the origin is checked before
  // the vaults are searched.
  const std::vector<Case> cases = {
      {"example.com", "http://example.com", "origin_must_be_https"},
      {"com", "https://example.com", "rp_id_origin_mismatch"},
      {"other.com", "https://example.com", "rp_id_origin_mismatch"},
      {"ample.com", "https://example.com", "rp_id_origin_mismatch"},
  };
  // The client data repeats the request's own origin, which leaves the origin and the rp_id as the
  // only things that can be refused.
  for (const auto& c : cases)
    EXPECT_EQ(sign_in(c.rp_id, client_data(c.origin), "[]", c.origin)["error"], c.error) << c.rp_id << " " << c.origin;
  // Written out by hand because sign_in always sends an origin. The client data is empty as well,
  // yet the missing origin is what gets reported.
  EXPECT_EQ(
      error_of(
          R"({"type":"webauthn_get","rp_id":"example.com","client_data_json_b64":"","allow_credential_ids_b64":[]})"),
      "origin_required");
  // A subdomain with an explicit 443 and a path is reduced to its origin; letter case and spaces in the id do not
  // matter.
  ASSERT_TRUE(create("example.com", "dXNlcg").value("ok", false));
  const json reply = ask(fmt::format(
      R"({{"type":"webauthn_get","origin":"https://login.example.com:443/path","rp_id":" Example.COM ","client_data_json_b64":"{}","allow_credential_ids_b64":[]}})",
      b64(client_data("https://login.example.com"))));
  // The stored relying party id is compared byte for byte, so the padded id finds no passkey.
  EXPECT_EQ(reply["error"], safecore::l10n::desktop_texts().browser_no_passkey()) << reply;
}

TEST_F(BrowserPasskeys, ClientDataIsChecked) {
  // The accepted case in the table needs a passkey to sign with; without one it would end in an
  // error of its own.
  ASSERT_TRUE(create("example.com", "dXNlcg").value("ok", false));
  struct Case {
    std::string data, error;
  };
  // Text that does not parse is told apart from JSON of the wrong shape: "not json" is
  // invalid_client_data, while the array [1,2] parses and fails as a mismatch. A crossOrigin of
  // false is as good as none, and only true is refused. An empty error marks the accepted case.
  const std::vector<Case> cases = {
      {client_data("https://example.com", "webauthn.create"), "client_data_origin_mismatch"},
      {client_data("https://evil.com"), "client_data_origin_mismatch"},
      {client_data("https://example.com", "webauthn.get", R"(,"crossOrigin":true)"), "client_data_origin_mismatch"},
      {"[1,2]", "client_data_origin_mismatch"},
      {"not json", "invalid_client_data"},
      {client_data("https://example.com", "webauthn.get", R"(,"crossOrigin":false)"), ""},
  };
  for (const auto& c : cases) {
    const json reply = sign_in("example.com", c.data);
    // A reply without an error member reads as "", which is how the accepted case matches its row.
    EXPECT_EQ(reply.value("error", std::string()), c.error) << c.data;
  }
  // Sent by hand because sign_in would encode the asterisks into valid base64.
  const json bad = ask(
      R"({"type":"webauthn_get","origin":"https://example.com","rp_id":"example.com","client_data_json_b64":"***","allow_credential_ids_b64":[]})");
  EXPECT_TRUE(bad["error"].get<std::string>().starts_with("base64 decode: ")) << bad;
}

TEST_F(BrowserPasskeys, AlgorithmChoiceAndUserHandleForms) {
  struct Case {
    std::string params;
    int algorithm;
  };
  // The first supported entry wins, in the order the site gave: [-257,-7,-8] passes over -257 and
  // gives -7, and [-8,-7] gives -8. A list with nothing supported is not refused but falls back to
  // -8, as does a request without a list.
  const std::vector<Case> cases = {{R"(,"pub_key_cred_params":[-257,-7,-8])", -7},
                                   {R"(,"pub_key_cred_params":[-8,-7])", -8},
                                   {R"(,"pub_key_cred_params":[-257])", -8},
                                   {"", -8}};
  int n = 0;
  // The counter alternates the spelling of one user handle: rounds 0 and 2 send dQ==, rounds 1 and
  // 3 send dQ. It is the same user each time, so every round after the first also creates over an
  // existing passkey.
  for (const auto& c : cases)
    EXPECT_EQ(create("example.com", fmt::format("dQ{}", n++ % 2 ? "" : "=="), c.params)["data"]["algorithm"],
              c.algorithm)
        << c.params;
  // The characters - and _ belong to the URL-safe alphabet, so a handle in that form is taken too;
  // the asterisk on the next line is in neither alphabet and is refused.
  EXPECT_TRUE(create("example.com", "dXNlcg-_").value("ok", false));
  EXPECT_TRUE(create("example.com", "d*")["error"].get<std::string>().starts_with("base64 decode: "));
}

TEST_F(BrowserPasskeys, ExclusionSpansVaultsAndAnOldPasskeyIsReplaced) {
  // With "default" locked, the team vault is the only open one and the passkey has to land there.
  // Once "default" is open again, the later creations are expected in it.
  ASSERT_TRUE(state.set_active_vault_id("v_team"));
  lock_vault("default");
  const json team = create("example.com", "dGVhbQ");
  ASSERT_TRUE(team.value("ok", false)) << team.dump();
  reopen_vault("default");
  // The same 16 bytes in the URL-safe alphabet with padding name the team vault's credential.
  std::string url_safe = team["data"]["credential_id_b64"].get<std::string>();
  // Turns the standard alphabet into the URL-safe one; the == added in the request fills 22
  // characters up to 24, a multiple of four. The id differs from run to run and may hold neither
  // character, in which case only the padding differs.
  std::replace(url_safe.begin(), url_safe.end(), '+', '-');
  std::replace(url_safe.begin(), url_safe.end(), '/', '_');
  // The user handle is not the team passkey's, so the refusal can only come from the listed
  // credential id.
  EXPECT_EQ(create("example.com", "dXNlcg", R"(,"exclude_credential_ids_b64":[")" + url_safe + R"(=="])")["error"],
            "excluded");
  EXPECT_TRUE(live_titles("default").empty());

  // The first and third requests carry one user handle in two spellings, dXNlcg and dXNlcg==, so
  // the third must take the place of the first. The one in between belongs to another user and
  // must survive, which shows that replacement goes by site and user together.
  const json first = create("example.com", "dXNlcg");
  const json other_user = create("example.com", "b3RoZXI");
  const json second = create("example.com", "dXNlcg==");
  ASSERT_TRUE(first.value("ok", false) && other_user.value("ok", false) && second.value("ok", false));
  const auto& h = handle("default");
  std::vector<std::string> live;
  const auto entries = h.manager.listing().list_items(h.keys, {}).value();
  for (const auto& entry : entries) live.push_back(entry.id.to_string());
  // Both lists are sorted because only which items remain matters here, not the order of the
  // listing.
  std::sort(live.begin(), live.end());
  std::vector<std::string> expected{other_user["data"]["item_id"].get<std::string>(),
                                    second["data"]["item_id"].get<std::string>()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(live, expected);
}

TEST_F(BrowserPasskeys, ArchivedPasskeysExcludeButNeverSignIn) {
  const json made = create("example.com", "dXNlcg");
  ASSERT_TRUE(made.value("ok", false));
  const std::string id = made["data"]["item_id"].get<std::string>();
  auto& h = handle("default");
  // Archived straight through the vault's manager, with the version just read, since the edit is
  // made against a given version.
  ASSERT_TRUE(h.manager.edits().set_archived(h.keys, base::parse_uuid(id).value(), true, version(id)));
  // Another user handle is used, so the archived passkey is met through its credential id and not
  // as this user's old one.
  EXPECT_EQ(create("example.com", "b3RoZXI",
                   R"(,"exclude_credential_ids_b64":[")" + made["data"]["credential_id_b64"].get<std::string>() +
                       R"("])")["error"],
            "excluded");
  // The archived passkey is the only one for this site, so the search ends with none to offer.
  EXPECT_EQ(sign_in("example.com", client_data("https://example.com"))["error"],
            safecore::l10n::desktop_texts().browser_no_passkey());
}

TEST_F(BrowserPasskeys, ADamagedPasskeyDoesNotStopTheSearch) {
  const json broken = create("example.com", "YnJva2Vu");
  const json good = create("example.com", "Z29vZA", "");
  ASSERT_TRUE(broken.value("ok", false) && good.value("ok", false));
  const std::string broken_id = broken["data"]["item_id"].get<std::string>();
  // The whole stored payload is taken and one field altered, so the trailing space after -8 is the
  // only damage: the text no longer reads as an algorithm number.
  auto payload = stored_payload(broken_id);
  payload.custom_fields[2].value = vault_core::Text("-8 ");
  const std::uint32_t stored_version = version(broken_id);
  // Through the core's own session, as an edit in the desktop program would be.
  ASSERT_TRUE(state.with_session("default", [&](safecore::session::Session& session) {
    return session.manager.edits().update_item(session.keys, base::parse_uuid(broken_id).value(), std::move(payload),
                                               stored_version);
  }));
  // No credential is named, so both passkeys are candidates and the answer must be the intact one.
  const json reply = sign_in("example.com", client_data("https://example.com"));
  ASSERT_TRUE(reply.value("ok", false)) << reply.dump();
  EXPECT_EQ(reply["data"]["credential_id_b64"], good["data"]["credential_id_b64"]);
  // With the allow list narrowed to the damaged passkey there is nothing to fall back on, and the
  // reply is a failure and not "no passkey".
  const json only_broken = sign_in("example.com", client_data("https://example.com"),
                                   "[\"" + broken["data"]["credential_id_b64"].get<std::string>() + "\"]");
  // What is damaged is for the desktop's log; the browser is told a readable refusal.
  EXPECT_EQ(only_broken["error"], safecore::l10n::desktop_texts().browser_internal_failure());
}

TEST_F(BrowserPasskeys, SecondVaultIsSearchedToo) {
  ASSERT_TRUE(state.set_active_vault_id("v_team"));
  // Locked for the creation, so that the passkey can only go to the team vault, then reopened, so
  // that the sign-in has a first vault without a match and must go on to the next.
  lock_vault("default");
  ASSERT_TRUE(create("team.example.org", "dXNlcg").value("ok", false));
  reopen_vault("default");
  EXPECT_TRUE(sign_in("team.example.org", client_data("https://team.example.org")).value("ok", false));
}

}  // namespace browser_passkey_test
