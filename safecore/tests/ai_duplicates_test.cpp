// Likely duplicates of AI saves among the items the client cannot see: the
// reason codes of each kind, the choice among several, the words that never
// count, and the replies a save gets while its request waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json/writer.hpp"
#include "safecore/ai_open_request/duplicates.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "safecore/tests/pipe_visibility_support.hpp"
#include "vault_core/payloads/item_payload.hpp"

namespace ai_duplicates_test {

using namespace safecore::ai_open_request;
using Texts = std::vector<std::string>;

vault_core::ItemBody login_body(std::string user, Texts urls = {}) {
  vault_core::LoginBody login;
  login.username = vault_core::Text(user);
  for (const auto& url : urls) login.urls.push_back(vault_core::LoginUrl{vault_core::Text(url)});
  return login;
}

// An absent key id or endpoint stays unset in the body instead of becoming an empty text.
vault_core::ItemBody token_body(std::string service, std::optional<std::string> key_id,
                                std::optional<std::string> endpoint) {
  vault_core::ApiTokenBody token;
  token.service = vault_core::Text(service);
  if (key_id) token.key_id = vault_core::Text(*key_id);
  if (endpoint) token.endpoint = vault_core::Text(*endpoint);
  return token;
}

vault_core::ItemBody server_body(std::string user, std::string host) {
  return vault_core::ServerBody{.host = vault_core::Text(host), .username = vault_core::Text(user)};
}

// One pair of bodies for kind_reason; a reason of nullopt means the pair must not count as
// duplicates.
struct ReasonCase {
  const char* name;
  vault_core::ItemBody added;
  vault_core::ItemBody stored;
  std::optional<std::string> reason;
};

// The matching pairs differ in spelling on purpose: "Octo" meets " octo", login.github.com meets
// github.com/x through their shared domain, and "Box.Example." meets "box.example" without the
// final dot. Tokens with the key ids K1 and k1 match although their endpoints differ. One shared
// field is not enough: the same user on unrelated sites, or the same key id at another service,
// gives no reason.
TEST(AiDuplicates, KindRulesGiveTheirReasonCodes) {
  const std::vector<ReasonCase> cases = {
      {"logins on one site", login_body("Octo", {"https://login.github.com"}), login_body(" octo", {"github.com/x"}),
       "username_domain"},
      {"logins on unrelated sites", login_body("octo", {"https://a.example"}), login_body("octo", {"https://b.test"}),
       std::nullopt},
      {"logins of other users", login_body("octo", {"https://github.com"}), login_body("cat", {"https://github.com"}),
       std::nullopt},
      {"tokens with one key id", token_body("Stripe", "K1", "https://a"), token_body("stripe", "k1", "https://b"),
       "service_key_id"},
      {"tokens with one endpoint", token_body("Stripe", std::nullopt, " HTTPS://api.stripe.com// "),
       token_body("stripe", std::nullopt, "https://api.stripe.com"), "service_endpoint"},
      {"tokens of other services", token_body("Stripe", "k1", std::nullopt), token_body("Adyen", "k1", std::nullopt),
       std::nullopt},
      {"servers on one host", server_body("root", "Box.Example."), server_body("root", "box.example"), "username_host"},
      {"different kinds", server_body("root", "box"), login_body("root"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(kind_reason(c.added, c.stored), c.reason) << c.name;
}

TEST(AiDuplicates, TokensLeaveOutAccountWordsAndSingleLetters) {
  // The title gives one "acme" and the address the other, so repeats are kept. "work" is dropped
  // as an account word and "x" as a single letter, while mail, co.uk and login add nothing.
  EXPECT_EQ(duplicate_tokens("Acme work x", {"https://mail.acme.co.uk/login"}), (Texts{"acme", "acme"}));
  EXPECT_EQ(duplicate_tokens("我的 账号 GitLab", {"https://dev.example"}), (Texts{"gitlab"}));
  EXPECT_EQ(normalize_endpoint(std::nullopt), "");
  // Outer spaces and every slash at the end go, and the scheme and host become lower case; the
  // slash before v1 stays.
  EXPECT_EQ(normalize_endpoint(" HTTPS://Api.Example/v1/// "), "https://api.example/v1");
}

TEST(AiDuplicates, SaveFingerprintTellsKindsClientsAndContentApart) {
  // The last text is split into two literals because a hex escape takes every hex digit that
  // follows: "\x1fb" in one piece would read the b as part of the number.
  const Texts texts = {"Title", "{}",
                       "a\x1f"
                       "b"};
  const auto base = save_fingerprint("agent", true, SaveKind::vault_create, texts);
  EXPECT_EQ(base, save_fingerprint("agent", true, SaveKind::vault_create, texts));
  // From here each call changes one argument against base: the flag, then the save kind, then the
  // texts.
  EXPECT_NE(base, save_fingerprint("agent", false, SaveKind::vault_create, texts));
  EXPECT_NE(base, save_fingerprint("agent", true, SaveKind::project_capture, texts));
  EXPECT_NE(base, save_fingerprint("agent", true, SaveKind::vault_create,
                                   {"Title", "{}",
                                    "a\x1f"
                                    "b\x1f"
                                    "c"}));
}

// The writer fills out by reference, so it is flushed before the string is returned.
std::string reply_json(const SaveReply& reply) {
  std::string out;
  base::json::Writer writer(out, base::json::Layout::compact);
  write_save_reply(writer, reply);
  writer.flush();
  return out;
}

TEST(AiDuplicates, RecordsAnswerTheRepeatedSaveByTheirState) {
  // Has to be a named local: a temporary scope would end with this statement, before the replies
  // are built.
  const safecore::socket_requests::RequestScope english{[] {
    safecore::socket_requests::RequestScope::State s;
    s.language = safecore::socket_requests::RequestLanguage::english;
    return s;
  }()};
  // Built by hand without the registry, then moved from state to state so that each reply can be
  // compared. The first checks use the state a new record starts with.
  AiRequestRecord record;
  record.id = 7;
  DuplicatePayload stashed;
  stashed.stash_key = "e1";
  record.payload = stashed;
  EXPECT_EQ(save_record_reply(record, "T")->action, "needs_decision");
  EXPECT_EQ(save_record_reply(record, "T")->id, "request:7");
  EXPECT_EQ(save_record_reply(record, "T")->retry_after_seconds, 30u);
  record.state = AiRequestState::expired;
  // Once the request has expired, the reply points to the stashed save by its key, e1, instead of
  // to request 7.
  EXPECT_EQ(save_record_reply(record, "T")->id, "decide:e1");
  EXPECT_EQ(save_record_reply(record, "T")->action, "pending_decision");
  record.state = AiRequestState::decided;
  record.outcome = CancelledOutcome{};
  EXPECT_EQ(save_record_reply(record, "T")->action, "cancelled");
  const base::Uuid id = *base::parse_uuid("0190a6b2-0000-7000-8000-000000000001");
  record.outcome = SavedOutcome{id, "Existing", std::nullopt, "used it", "linked_existing"};
  // Both sides are parsed, so key order does not matter, but an extra field such as
  // retry_after_seconds would fail the comparison.
  EXPECT_EQ(nlohmann::json::parse(reply_json(*save_record_reply(record, "T"))),
            nlohmann::json::parse(R"({"id":"0190a6b2-0000-7000-8000-000000000001","title":"Existing",)"
                                  R"("action":"linked_existing","warning":"used it"})"));
  // A denial is an outcome for access requests; on a save record it is answered as an error, not
  // as a refusal by the user.
  record.outcome = DeniedOutcome{};
  EXPECT_EQ(save_record_reply(record, "T").error(), "internal: request type mismatch");
  // A record with an access payload cannot answer a save either.
  record.payload = OpenPayload{};
  record.state = AiRequestState::decided;
  EXPECT_FALSE(save_record_reply(record, "T"));
}

class AiDuplicateSearch : public safecore::test::VisibilityVaults {
 protected:
  // Without a vault the search is not limited to one. A failed search is recorded as a test
  // failure and returned as no duplicate, so a check that expects nothing cannot pass silently on
  // an error.
  std::optional<LikelyDuplicate> find(std::string title, const vault_core::ItemBody& body,
                                      std::optional<std::string> vault = std::nullopt) {
    auto found = find_likely_duplicate(state, temp_grants, vault, title, body);
    EXPECT_TRUE(found) << found.error();
    return found ? *found : std::nullopt;
  }
};

TEST_F(AiDuplicateSearch, HiddenItemsOnlyAndTheStrongestWins) {
  // "Granted" (user "grantee") is hidden in v_team; "GitHub" is open to AI.
  const auto by_title = find("  granted ", login_body("someone else"));
  // The title matches after trimming and ignoring case. The user names differ, so the title is the
  // only reason and the strength is 1.
  ASSERT_TRUE(by_title);
  EXPECT_EQ(by_title->candidate.title, "Granted");
  EXPECT_EQ(by_title->reasons, (Texts{"title"}));
  EXPECT_EQ(by_title->strength, 1);
  EXPECT_EQ(by_title->candidate.kind, "login");
  // The title is the same as a stored one, but that item is already visible to the client.
  EXPECT_FALSE(find("GitHub", login_body("octo", {"https://github.com"})));

  // A second hidden item with the same user name, so the searches below have to choose between
  // two.
  put(safecore::test::login_item("Acme", "grantee", "pw", {}), "v_team");
  const auto both = find("Granted", login_body("grantee"));
  ASSERT_TRUE(both);
  EXPECT_EQ(both->candidate.title, "Granted");  // title and kind rule: strength 3
  EXPECT_EQ(both->reasons, (Texts{"title", "username_title"}));
  // Granted scores 1 for the title and 2 for the kind rule. Acme shares only the user name, which
  // is not enough without a common title word.
  EXPECT_EQ(both->strength, 3);
  const auto by_words = find("acme personal", login_body("GRANTEE"));
  ASSERT_TRUE(by_words);
  EXPECT_EQ(by_words->candidate.title, "Acme");
  // "acme" is the shared word and "personal" does not count. The full titles differ, so only the
  // kind rule applies, for 2.
  EXPECT_EQ(by_words->strength, 2);
  // Both words are account words, so nothing is left to compare and the equal user name alone
  // finds nothing.
  EXPECT_FALSE(find("work personal", login_body("grantee")));
  // The same save as the one that scored 3, now limited to a vault that does not hold Granted.
  EXPECT_FALSE(find("Granted", login_body("grantee"), "default"));
}

}  // namespace ai_duplicates_test
