// What counts as the same credential and as a near duplicate, the lookups
// over one vault, and the session services that run them across the
// unlocked vaults in vault order, with the tag writer a reused item gets.
#include <gtest/gtest.h>

#include "safecore/native_socket/credential_duplicates.hpp"
#include "safecore/native_socket/session_services.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "safecore/tests/item_fixture.hpp"

namespace credential_duplicates_test {

namespace native = safecore::native_socket;

namespace socket_requests = safecore::socket_requests;
using vault_core::ItemBody;
using vault_core::Text;

ItemBody login(std::string username, std::optional<std::string> password) {
  vault_core::LoginBody body;
  body.username = Text(username);
  if (password) body.password = Text(*password);
  return body;
}

ItemBody server(std::string username, std::string password, std::string host) {
  return vault_core::ServerBody{.host = Text(host), .username = Text(username), .password = Text(password)};
}

ItemBody token(std::string secret, std::optional<std::string> key_id) {
  vault_core::ApiTokenBody body{.token = Text(secret)};
  if (key_id) body.key_id = Text(*key_id);
  return body;
}

ItemBody database(std::string username, std::string host, std::string password, std::string connection) {
  return vault_core::DatabaseBody{.host = Text(host),
                                  .username = Text(username),
                                  .password = Text(password),
                                  .connection_string = Text(connection)};
}

struct SameCase {
  const char* what;
  ItemBody a;
  ItemBody b;
  bool same;
};

TEST(CredentialKey, DecidesWhatCountsAsTheSameCredential) {
  const std::vector<SameCase> cases{
      {"account lower-cased", login("Alice", "pw"), login("alice", "pw"), true},
      {"secret trimmed", login("bob", "  pw "), login("bob", "pw"), true},
      {"secret keeps case", login("bob", "PW"), login("bob", "pw"), false},
      {"connection string when the password is blank", database("u", "h", " ", "postgres://x"),
       database("u", "h", "", "postgres://x"), true},
      {"host is part of the account", server("root", "pw", "a.example"), server("root", "pw", "b.example"), false},
      {"kind matters", vault_core::PasswordBody{Text("pw")}, login("", "pw"), false},
  };
  for (const auto& c : cases) {
    const auto a = native::credential_key(c.a), b = native::credential_key(c.b);
    ASSERT_TRUE(a && b) << c.what;
    EXPECT_EQ(*a == *b, c.same) << c.what;
  }
  EXPECT_FALSE(native::credential_key(login("alice", std::nullopt)));
  EXPECT_FALSE(native::credential_key(login("alice", "   ")));
  EXPECT_FALSE(native::credential_key(vault_core::SecureNoteBody{Text("x")}));
  EXPECT_EQ(native::credential_key(database("u", "h", " ", "postgres://x"))->secret.view(), "postgres://x");
}

class DuplicateVaults : public safecore::test::ItemVaults {
 protected:
  void SetUp() override {
    open_vault("default");
    open_vault("v_team");
  }
  std::string put(std::string title, ItemBody body, const std::string& vault = "default", bool ai = true,
                  bool use_only = false, std::vector<std::string> tags = {}) {
    vault_core::ItemPayload payload;
    payload.title = Text(title);
    payload.body = std::move(body);
    payload.ai_readable = ai;
    payload.ai_use_only = use_only;
    for (auto& tag : tags) payload.tags.emplace_back(tag);
    auto& h = handle(vault);
    return h.manager.edits().create_item(h.keys, std::move(payload)).value().id.to_string();
  }
  native::DuplicateScope scope{{}, true};
};

TEST_F(DuplicateVaults, SameCredentialIsFoundInEveryVaultInVaultOrder) {
  put("Team copy", login("alice", "pw"), "v_team");
  put("Mine", login("Alice", " pw"));
  auto hits = safecore::native_socket::find_identical_across_sessions(state, scope, login("alice", "pw"));
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->size(), 2u);
  EXPECT_EQ((*hits)[0].vault_id, "default");
  EXPECT_EQ((*hits)[0].item.title, "Mine");
  EXPECT_EQ((*hits)[1].vault_id, "v_team");
}

TEST_F(DuplicateVaults, ItemsClosedToAiOrHiddenFromAnAiCallerNeverMatch) {
  put("Closed", login("alice", "pw"), "default", false);
  put("Hidden", login("alice", "pw"), "default", true, true);
  auto ai = safecore::native_socket::find_identical_across_sessions(state, scope, login("alice", "pw"));
  ASSERT_TRUE(ai);
  EXPECT_TRUE(ai->empty());
  // A scope that is not limited to shown values compares every open item.
  auto terminal = safecore::native_socket::find_identical_across_sessions(state, {{}, false}, login("alice", "pw"));
  ASSERT_EQ(terminal->size(), 1u);
  EXPECT_EQ(terminal->front().item.title, "Hidden");
}

TEST_F(DuplicateVaults, SameSecretEntriesDifferInPlaceIgnoringAsciiCase) {
  put("Same place", server("root", "pw", "DB.example"));
  put("Other place", server("root", "pw", "db2.example"), "v_team");
  put("Other user", server("admin", "pw", "db3.example"));
  auto entries =
      safecore::native_socket::find_same_secret_across_sessions(state, scope, server("root", "pw", "db.example"));
  ASSERT_TRUE(entries);
  EXPECT_EQ(*entries, (std::vector<native::NearDuplicate>{{"Other place", "host db2.example"}}));
}

TEST_F(DuplicateVaults, AnEmptyKeyIdIsNamedInTheRequestLanguage) {
  put("Token", token("tok-1", std::nullopt));
  const auto candidate = token("tok-1", std::string("k1"));
  for (const auto& [lang, detail] : {std::pair<std::string, std::string>{"en", "key_id empty"}, {"zh", "key_id 空"}}) {
    safecore::socket_requests::RequestScope::State language;
    language.language = safecore::socket_requests::language_from(lang);
    socket_requests::RequestScope request(std::move(language));
    auto entries = safecore::native_socket::find_same_secret_across_sessions(state, scope, candidate);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front().detail, detail);
  }
}

TEST_F(DuplicateVaults, TagsAreAddedOnceAndNothingIsWrittenWhenNoneIsMissing) {
  const std::string id = put("Mine", login("alice", "pw"), "default", true, false, {"x"});
  auto hits = safecore::native_socket::find_identical_across_sessions(state, scope, login("alice", "pw"));
  ASSERT_EQ(hits->size(), 1u);
  const std::uint32_t before = version(id);
  ASSERT_TRUE(safecore::native_socket::set_tags_for_native(state, "default", hits->front().item, {"x"}));
  EXPECT_EQ(version(id), before);
  ASSERT_TRUE(safecore::native_socket::set_tags_for_native(state, "default", hits->front().item, {"x", "y"}));
  const auto stored = stored_payload(id);
  ASSERT_EQ(stored.tags.size(), 2u);
  EXPECT_EQ(stored.tags[1].view(), "y");
  // The hit's version is now stale: the write is refused, never merged over.
  EXPECT_FALSE(safecore::native_socket::set_tags_for_native(state, "default", hits->front().item, {"z"}));
  auto locked = safecore::native_socket::set_tags_for_native(state, "v_none", hits->front().item, {"z"});
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().describe(), "vault is locked");
}

TEST_F(DuplicateVaults, ItemsAndProjectsAreFoundInTheirVaultsWithFallbacks) {
  const std::string trashed = put("Old", login("a", "b"), "v_team");
  ASSERT_TRUE(handle("v_team").manager.edits().trash_item(handle("v_team").keys, base::parse_uuid(trashed).value()));
  EXPECT_EQ(safecore::native_socket::vault_of_item(state, base::parse_uuid(trashed).value()), "v_team");
  EXPECT_EQ(safecore::native_socket::vault_of_item(state, base::generate_uuid_v7().value()), "default");
  put("Shop", vault_core::ProjectBody{}, "v_team");
  EXPECT_EQ(safecore::native_socket::vault_of_project(state, "Shop", false, {}), "v_team");
  put("Shop", vault_core::ProjectBody{}, "default");
  EXPECT_EQ(safecore::native_socket::vault_of_project(state, "Shop", false, {}), "default");
  put("Shop", vault_core::ProjectBody{}, "v_team");  // ambiguous there, still found in "default"
  EXPECT_EQ(safecore::native_socket::vault_of_project(state, "Nowhere", false, {}), "default");
  lock_vault("default");
  lock_vault("v_team");
  EXPECT_EQ(safecore::native_socket::vault_of_project(state, "Shop", false, {}), "default");
  auto none = safecore::native_socket::find_identical_across_sessions(state, scope, login("a", "b"));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().describe(), "vault is locked");
}

}  // namespace credential_duplicates_test
