// The capture's steps inside the project's vault: the item a decision
// named (archived ones kept, trashed ones gone), the variable-value test by
// environment, the link check for a reused item, the variable write that
// reads its source first, the step prefixes of failures, and NotUnlocked
// for a vault that is not unlocked, the new item's input dropped unwritten.
#include <gtest/gtest.h>

#include "safecore/native_socket/capture_services.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "safecore/tests/item_fixture.hpp"

namespace capture_services_test {

namespace native = safecore::native_socket;

namespace socket_requests = safecore::socket_requests;
namespace session = safecore::session;
using vault_core::Text;

// An empty password leaves the field unset instead of storing an empty text; the test of an empty
// source field rests on this.
vault_core::LoginBody login(std::string username, std::string password) {
  vault_core::LoginBody body;
  body.username = Text(username);
  if (!password.empty()) body.password = Text(password);
  return body;
}

// Wraps a language code in the state a RequestScope is built from, which settles the language of
// the messages made while that scope is alive.
safecore::socket_requests::RequestScope::State in_language(const std::string& lang) {
  safecore::socket_requests::RequestScope::State state;
  state.language = safecore::socket_requests::language_from(lang);
  return state;
}

class CaptureVaults : public safecore::test::ItemVaults {
 protected:
  void SetUp() override { open_vault("default"); }

  // The defaults make an item the AI may read. With both flags set the item may be used but its
  // value stays hidden, and with ai false it can be reached only through a grant. A failed create
  // throws from value().
  base::Uuid put(std::string title, vault_core::ItemBody body, bool ai = true, bool use_only = false) {
    vault_core::ItemPayload payload;
    payload.title = Text(title);
    payload.body = std::move(body);
    payload.ai_readable = ai;
    payload.ai_use_only = use_only;
    auto& h = handle();
    return h.manager.edits().create_item(h.keys, std::move(payload)).value().id;
  }
  // "Shop": "Production" and "Staging"; DB_PASS is "old" in Production only.
  base::Uuid put_shop(bool ai = true, bool use_only = false) {
    vault_core::ProjectBody shop;
    for (const char* stage : {"Production", "Staging"}) {
      vault_core::ProjectEnvironment environment;
      environment.stage = Text(stage);
      shop.environments.push_back(std::move(environment));
    }
    vault_core::ProjectVariable variable;
    variable.key = Text("DB_PASS");
    // The value is tied to Production by the stage's name. Staging exists as an environment but
    // has no value for this key, and there is no value shared by all stages.
    variable.values.push_back({Text("Production"), vault_core::LiteralSource{Text("old")}});
    shop.variables.push_back(std::move(variable));
    return put("Shop", std::move(shop), ai, use_only);
  }
  std::uint32_t version_of(const base::Uuid& id) { return version(id.to_string()); }
  // DB_PASS's stored values: stage to literal text.
  std::map<std::string, std::string> db_pass(const base::Uuid& shop) {
    std::map<std::string, std::string> out;
    const auto payload = stored_payload(shop.to_string());
    for (const auto& variable : payload.body.get_if<vault_core::ProjectBody>()->variables)
      if (variable.key.view() == "DB_PASS")
        for (const auto& value : variable.values)
          if (const auto* literal = std::get_if<vault_core::LiteralSource>(&value.value))
            out[value.stage ? std::string(value.stage->view()) : "*"] = std::string(literal->value.view());
    return out;
  }
  // The edit names its source by item and field and carries no value, so the service has to read
  // the value itself before it can write anything.
  vault_core::project::VariableEdit db_pass_from(const base::Uuid& item, std::string field) {
    vault_core::project::VariableEdit edit;
    edit.key = Text("DB_PASS");
    edit.stage = Text("Production");
    edit.source = vault_core::RefSource{item, Text(std::move(field))};
    return edit;
  }
  // Counts with the filter that leaves nothing out, and through the test's own handle, so it still
  // works after the vault's session was locked.
  std::size_t item_count() {
    auto& h = handle();
    return h.manager.listing().list_items(h.keys, vault_core::manager::ItemListFilter::everything()).value().size();
  }

  // Alive for the whole test, so the error texts can be compared in English; a scope opened inside
  // a test takes over until it ends.
  safecore::socket_requests::RequestScope english{in_language("en")};
};

TEST_F(CaptureVaults, TheExistingItemIsFoundWhileArchivedAndGoneOnceTrashed) {
  const base::Uuid id = put("Mail", login("me", "pw"));
  auto& h = handle();
  ASSERT_TRUE(h.manager.edits().set_archived(h.keys, id, true, version_of(id)));
  auto archived = native::existing_item_in_vault(state, "default", id);
  ASSERT_TRUE(archived) << archived.error().describe();
  EXPECT_EQ(archived->title, "Mail");
  // Compared with the version read again after the archiving, not with one remembered from before
  // it.
  EXPECT_EQ(archived->version, version_of(id));
  ASSERT_TRUE(h.manager.edits().trash_item(h.keys, id));
  EXPECT_EQ(native::existing_item_in_vault(state, "default", id).error().describe(),
            "internal error: not_found: the existing item is gone");
  // The inner scope changes only the readable part of the message; the not_found code in front
  // stays the same in both languages.
  socket_requests::RequestScope chinese(in_language("zh"));
  EXPECT_EQ(native::existing_item_in_vault(state, "default", id).error().describe(),
            "internal error: not_found: 已有的那条不在了");
}

TEST_F(CaptureVaults, AVariableHasAValueOnlyWhereItsEnvironmentSaysSo) {
  const base::Uuid shop = put_shop();
  const base::Uuid mail = put("Mail", login("me", "pw"));
  struct Case {
    const char* what;
    base::Uuid project;
    std::string key;
    std::optional<std::string> stage;
    bool has;
  };
  // The stage is matched without regard to letter case, the key exactly. Asking without a stage
  // does not fall back to some environment's value: DB_PASS has one for Production only, so the
  // answer is false.
  const Case cases[] = {
      {"the environment that holds it", shop, "DB_PASS", "Production", true},
      {"its stage in another letter case", shop, "DB_PASS", "production", true},
      {"another environment", shop, "DB_PASS", "Staging", false},
      {"no environment: bound values are not shared ones", shop, "DB_PASS", std::nullopt, false},
      {"a key in another letter case", shop, "db_pass", "Production", false},
      {"an item that is no project", mail, "DB_PASS", "Production", false},
      {"an item that does not exist", base::generate_uuid_v7().value(), "DB_PASS", "Production", false},
  };
  for (const auto& c : cases) {
    auto has = native::project_has_variable_value(state, "default", c.project, c.key, c.stage);
    // Two results are checked in turn: that the service answered at all, and then what it said. A
    // login or an unknown id given as the project is an ordinary "no", not an error.
    ASSERT_TRUE(has) << c.what;
    EXPECT_EQ(*has, c.has) << c.what;
  }
}

TEST_F(CaptureVaults, TheLinkCheckRefusesWhatWouldWidenAccessAndSkipsABlankVariable) {
  const base::Uuid shown_project = put_shop();
  // The two items are out of the AI's reach in different ways: "Bank" may be used but is hidden,
  // and "Temp" is not readable at all and is known only through the grant below.
  const base::Uuid hidden = put("Bank", login("alice", "s3cret"), true, true);
  const base::Uuid granted = put("Temp", login("bob", "pw"), false);
  const native::ItemHit hidden_hit{"Bank", {}, hidden, version_of(hidden)};
  const native::ItemHit granted_hit{"Temp", {}, granted, version_of(granted)};
  const safecore::socket_requests::GrantedItems grants{{granted, true}};
  // Gives the refusal's text, or "" when the link is allowed, so that both outcomes can be
  // compared as strings.
  const auto refusal = [&](const base::Uuid& project, const native::ItemHit& hit,
                           const std::optional<std::string>& variable) {
    auto checked = native::project_link_check(state, "default", grants, project, hit, variable);
    return checked ? std::string() : checked.error().describe();
  };
  // The project's values are readable, so a link to the hidden login would show its password
  // through the project. No variable is asked for here; the link alone is enough to be refused.
  EXPECT_TRUE(refusal(shown_project, hidden_hit, std::nullopt).starts_with("internal error: use_only: ") &&
              refusal(shown_project, hidden_hit, std::nullopt).find("linking it would expose the password") !=
                  std::string::npos)
      << refusal(shown_project, hidden_hit, std::nullopt);
  // The granted item is refused under a code of its own, this_unlock: the grant lets it be
  // reached, but does not extend to linking it into a project.
  EXPECT_TRUE(refusal(shown_project, granted_hit, std::nullopt).starts_with("internal error: this_unlock: "));

  // Into a project whose values the caller cannot see either, the hidden item may be linked,
  // but its value may not be copied into a variable; a blank name binds no variable.
  const base::Uuid hidden_project = put_shop(true, true);
  EXPECT_EQ(refusal(hidden_project, hidden_hit, std::nullopt), "");
  EXPECT_EQ(refusal(hidden_project, hidden_hit, std::string("   ")), "");
  // The project and item are the same as in the two accepted calls; the real variable name is all
  // that changes the answer.
  EXPECT_TRUE(refusal(hidden_project, hidden_hit, std::string("BANK_PASS"))
                  .starts_with("internal error: use_only: This item is \"Use, hidden\" in Orbalen, so its value "
                               "can't be written into a project variable"))
      << refusal(hidden_project, hidden_hit, std::string("BANK_PASS"));
}

TEST_F(CaptureVaults, ASetVariableReadsItsSourceFirstAndKeepsTheValueWhenTheFieldIsEmpty) {
  const base::Uuid shop = put_shop();
  // login leaves the password unset here, so the source item exists while the field asked for
  // holds nothing.
  const base::Uuid empty = put("Nobody", login("nobody", ""));
  auto refused =
      native::project_set_variable(state, "default", shop, db_pass_from(empty, "password"), version_of(shop));
  ASSERT_FALSE(refused);
  // The error has no set_project_variable prefix, unlike the stale write at the end: it comes from
  // reading the source, before any write was tried.
  EXPECT_EQ(refused.error().describe(), "internal error: field_empty: password");
  EXPECT_EQ(db_pass(shop), (std::map<std::string, std::string>{{"Production", "old"}}));

  const base::Uuid filled = put("Mail", login("me", "pw-9"));
  // The version is read again at each call. The refused attempt wrote nothing, and this write then
  // moves the project past the version it was made against.
  auto copied =
      native::project_set_variable(state, "default", shop, db_pass_from(filled, "password"), version_of(shop));
  ASSERT_TRUE(copied) << copied.error().describe();
  EXPECT_EQ(db_pass(shop), (std::map<std::string, std::string>{{"Production", "pw-9"}}));
  // The version read before is stale now: the write is refused, never merged over.
  auto stale = native::project_set_variable(state, "default", shop, db_pass_from(filled, "username"), 1);
  ASSERT_FALSE(stale);
  EXPECT_TRUE(stale.error().describe().starts_with("internal error: set_project_variable: "))
      << stale.error().describe();
}

TEST_F(CaptureVaults, CreatesAndLinksCarryTheirStepInFailures) {
  const base::Uuid shop = put_shop();
  vault_core::ItemPayload payload;
  payload.title = Text("Cache");
  payload.body = login("cache", "pw");
  auto created = native::create_item_for_project(state, "default", std::move(payload));
  ASSERT_TRUE(created) << created.error().describe();
  // The id of the item just created goes straight into the link, the way a capture does it: store
  // first, then link to the project at its current version.
  auto linked = native::project_link(state, "default", shop, "Staging", created->id, "cache", version_of(shop));
  ASSERT_TRUE(linked) << linked.error().describe();
  // A label of one space counts as empty. The version returned by the link before is passed on, so
  // the refusal cannot be put down to a stale version.
  auto unlabelled = native::project_link(state, "default", shop, "Staging", created->id, " ", linked->version);
  ASSERT_FALSE(unlabelled);
  EXPECT_EQ(unlabelled.error().describe(), "internal error: set_project_link: invalid argument: link label is empty");
  // The project is given as its own link target. The refused call before it changed nothing, so
  // the same version is still current.
  auto itself = native::project_link(state, "default", shop, "Staging", shop, "me", linked->version);
  ASSERT_FALSE(itself);
  EXPECT_TRUE(itself.error().describe().starts_with("internal error: set_project_link: ")) << itself.error().describe();
}

TEST_F(CaptureVaults, EveryServiceAnswersNotUnlockedForAVaultThatIsNotUnlocked) {
  const base::Uuid shop = put_shop();
  const base::Uuid mail = put("Mail", login("me", "pw"));
  // The hit, the ids and the count are gathered before the lock, as they have to describe items
  // that really exist: each refusal then comes from the lock and not from a missing item.
  const native::ItemHit hit{"Mail", {}, mail, version_of(mail)};
  const native::DuplicateScope scope{{}, true};
  const std::size_t before = item_count();
  lock_vault("default");
  vault_core::ItemPayload payload;
  payload.title = Text("Never stored");
  payload.body = login("x", "y");
  // All the services must give the same bare text, without a step prefix or the "internal error"
  // that other failures carry. The payload is moved into the create call, so it is given up
  // although nothing is stored.
  const std::vector<std::pair<const char*, std::string>> answers{
      {"find_identical_in_vault",
       native::find_identical_in_vault(state, "default", scope, login("me", "pw")).error().describe()},
      {"existing_item_in_vault", native::existing_item_in_vault(state, "default", mail).error().describe()},
      {"find_same_secret_in_vault",
       native::find_same_secret_in_vault(state, "default", scope, login("me", "pw")).error().describe()},
      {"project_link_check",
       native::project_link_check(state, "default", {}, shop, hit, std::nullopt).error().describe()},
      {"create_item_for_project",
       native::create_item_for_project(state, "default", std::move(payload)).error().describe()},
      {"project_link", native::project_link(state, "default", shop, "Staging", mail, "m", 1).error().describe()},
      {"project_has_variable_value",
       native::project_has_variable_value(state, "default", shop, "DB_PASS", std::nullopt).error().describe()},
      {"project_set_variable",
       native::project_set_variable(state, "default", shop, db_pass_from(mail, "password"), 1).error().describe()},
  };
  for (const auto& [service, answer] : answers) EXPECT_EQ(answer, "vault is locked") << service;
  // The test's own handle still reads the folder.
  EXPECT_EQ(item_count(), before) << "a refused create wrote its item";
}

}  // namespace capture_services_test
