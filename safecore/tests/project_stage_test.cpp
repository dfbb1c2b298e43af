// Resolving one stage of a project item through the session: values by
// stage, the three statuses, links and the refusals.
#include "safecore/projects/stage_resolution.hpp"

#include <gtest/gtest.h>

#include "crypto_core/item.hpp"
#include "generated/safecore/api/vault/functions.hpp"
#include "safecore/tests/item_fixture.hpp"

namespace safecore::test {
namespace project_stage_test {

using vault_core::LiteralSource;
using vault_core::ProjectBody;
using vault_core::ProjectEnvironment;
using vault_core::ProjectVariable;
using vault_core::RefSource;
using vault_core::Text;
using vault_core::VariableValue;

// A second vault beside "default", so that a project can be asked for in a vault that does not
// hold it.
const std::string other_vault = "v_0190a0b0c0d0e0f0a1b2c3d4e5f60718";

// Without a stage, the value's stage stays unset, which makes it the shared one: it serves each
// stage that has no value of its own.
VariableValue literal(std::optional<std::string_view> stage, std::string_view text) {
  VariableValue value{.value = LiteralSource{Text(text)}};
  if (stage) value.stage = Text(*stage);
  return value;
}

// Sets no stage either, so the reference serves all stages. Neither the item nor the field is
// looked up here, which lets shop() build references that cannot be resolved.
VariableValue ref(const base::Uuid& item, std::string_view field) {
  return VariableValue{.value = RefSource{item, Text(field)}};
}

ProjectVariable variable(std::string_view key, vault_core::List<VariableValue> values) {
  return ProjectVariable{.key = Text(key), .values = std::move(values)};
}

// One project with three stages, whose variables are chosen so that each ends differently: a value
// of its own, a shared value, a resolved reference, an unset value, a broken reference and an
// empty field. Both vaults are unlocked when a test starts.
class ProjectStage : public ItemVaults {
 protected:
  void SetUp() override {
    open_vault("default");
    open_vault(other_vault);
    // shop() puts the ids of these two logins into its links and references, so both must be
    // stored before it is called.
    database = stored(login_payload("Database"));
    gone = stored(login_payload("Old database"));
    // Stored empty at first: this yields the id the content is sealed with and a record whose blob
    // can then be replaced.
    project = stored(project_payload("Shop", {}));
    // References reach the store only from older or synced copies: saving
    // inlines them. So the project's content is written as such a copy.
    store_unreferenced_copy(project, project_payload("Shop", shop()));
    auto& h = handle();
    // From here on the project still names this item by id, but the item is in the trash:
    // OLD_PASSWORD turns into broken_ref and the link loses its title and kind.
    ASSERT_TRUE(h.manager.edits().trash_item(h.keys, gone));
  }

  // Fills in the username and password and nothing else. A reference to the field "token" of such
  // a login therefore finds the item but no value.
  static vault_core::ItemPayload login_payload(std::string_view title) {
    vault_core::ItemPayload item;
    item.title = Text(title);
    vault_core::LoginBody login;
    login.username = Text("admin");
    login.password = Text("s3cret");
    item.body.value = std::move(login);
    return item;
  }

  static vault_core::ItemPayload project_payload(std::string_view title, ProjectBody body) {
    vault_core::ItemPayload item;
    item.title = Text(title);
    item.body.value = std::move(body);
    return item;
  }

  // The order of environments and variables matters: the tests expect the variables back in this
  // order, and also_set_in as staging, then production.
  ProjectBody shop() const {
    ProjectBody body;
    ProjectEnvironment staging{.stage = Text("staging")};
    ProjectEnvironment production{
        .stage = Text("production"), .base_url = Text("https://shop.example"), .is_protected = true};
    production.links.push_back({database, Text("primary db")});
    production.links.push_back({gone, Text("old db")});
    // No variable has a value for this stage alone, so resolving it shows what is left: the shared
    // API_URL, and ONLY_DEPLOYED without a value.
    ProjectEnvironment development{.stage = Text("development")};
    body.environments = {staging, production, development};
    auto api_url = variable("API_URL", {literal(std::nullopt, "https://shared.example"),
                                        literal("production", "https://api.shop.example")});
    api_url.description = Text("where the API lives");
    auto password = variable("DB_PASSWORD", {ref(database, "password")});
    password.secret = true;
    body.variables = {api_url, variable("ONLY_DEPLOYED", {literal("staging", "s"), literal("production", "p")}),
                      password, variable("OLD_PASSWORD", {ref(gone, "password")}),
                      variable("DB_TOKEN", {ref(database, "token")})};
    return body;
  }

  // Saves through the ordinary edits, which inline references. It throws because the ASSERT macros
  // work only in functions that return void.
  base::Uuid stored(vault_core::ItemPayload item, const std::string& vault_id = "default") {
    auto& h = handle(vault_id);
    auto record = h.manager.edits().create_item(h.keys, std::move(item));
    if (!record) throw std::runtime_error("create_item failed");
    return record->id;
  }

  // Puts the payload into an existing item without going through edits(), so its references stay
  // as they are. The record is read first and only its blob is exchanged; write_item_signed then
  // stores it signed with the vault's keys.
  void store_unreferenced_copy(const base::Uuid& id, const vault_core::ItemPayload& payload,
                               const std::string& vault_id = "default") {
    auto& h = handle(vault_id);
    auto record = h.manager.read_item_record(h.keys, id);
    ASSERT_TRUE(record);
    const auto text = payload.serialize();
    auto sealed = crypto_core::seal_item(text.as_bytes(), id.bytes, h.keys);
    ASSERT_TRUE(sealed);
    record->encrypted_blob = std::move(*sealed);
    ASSERT_TRUE(h.manager.write_item_signed(h.keys, *record));
  }

  // For stages that must resolve. The refusals call resolve_project_stage themselves, as they need
  // the error and other item ids.
  dto::ResolvedStageDto resolve(std::string_view stage, std::optional<std::string_view> vault_id = std::nullopt) {
    return value_of(projects::resolve_project_stage(state, vault_id, project, stage));
  }

  // The result points into the given stage, so it must not outlive it. A temporary stage will do
  // only when the result is used within the same expression.
  static const dto::ResolvedVariableDto& find(const dto::ResolvedStageDto& stage, std::string_view key) {
    for (const auto& v : stage.variables)
      if (v.key == key) return v;
    throw std::runtime_error("no such variable");
  }

  base::Uuid database, gone, project;
};

// The stage is matched whatever its case, and the result carries the stored spelling, not the one
// asked for.
TEST_F(ProjectStage, AStageInCapitalsGivesTheStoredEnvironment) {
  const auto got = resolve("PRODUCTION");
  EXPECT_EQ(got.project_id, project.to_string());
  EXPECT_EQ(got.project, "Shop");
  EXPECT_EQ(got.stage, "production");
  EXPECT_EQ(got.base_url, "https://shop.example");
  EXPECT_TRUE(got.protected_);

  // Variables that have no value here, such as OLD_PASSWORD and DB_TOKEN, are listed as well, in
  // their stored places.
  std::vector<std::string> keys;
  for (const auto& v : got.variables) keys.push_back(v.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"API_URL", "ONLY_DEPLOYED", "DB_PASSWORD", "OLD_PASSWORD", "DB_TOKEN"}));

  // The shared value comes first in the variable's list, yet the one set for production wins.
  const auto& api_url = find(got, "API_URL");
  ASSERT_TRUE(api_url.value);
  EXPECT_EQ(api_url.value->view(), "https://api.shop.example");
  EXPECT_EQ(api_url.description, "where the API lives");
  EXPECT_FALSE(api_url.secret);
  EXPECT_FALSE(api_url.error);
  EXPECT_FALSE(api_url.ref_item_id);
}

TEST_F(ProjectStage, ASharedValueServesTheOtherStagesAndAMissingOneIsUnset) {
  const auto got = resolve("development");
  EXPECT_EQ(find(got, "API_URL").value->view(), "https://shared.example");
  const auto& only = find(got, "ONLY_DEPLOYED");
  EXPECT_FALSE(only.value);
  EXPECT_EQ(only.error, "unset");
  EXPECT_EQ(only.also_set_in, (std::vector<std::string>{"staging", "production"}));
  // The variable is set in production too, but staging has its own value, so the list of other
  // stages stays empty: it is given for the unset case.
  EXPECT_TRUE(find(resolve("staging"), "ONLY_DEPLOYED").also_set_in.empty());
}

// The two failures are kept apart: an item in the trash gives broken_ref, while a live item
// without that field's value gives field_empty.
TEST_F(ProjectStage, ReferencesGiveTheFieldABrokenRefOrAnEmptyField) {
  const auto got = resolve("production");
  const auto& password = find(got, "DB_PASSWORD");
  ASSERT_TRUE(password.value);
  EXPECT_EQ(password.value->view(), "s3cret");
  EXPECT_TRUE(password.secret);
  EXPECT_FALSE(password.error);

  const auto& old = find(got, "OLD_PASSWORD");
  EXPECT_FALSE(old.value);
  EXPECT_EQ(old.error, "broken_ref");

  const auto& token = find(got, "DB_TOKEN");
  EXPECT_FALSE(token.value);
  EXPECT_EQ(token.error, "field_empty");

  // The reference is reported whatever became of it.
  EXPECT_EQ(password.ref_item_id, database.to_string());
  EXPECT_EQ(password.ref_field, "password");
  EXPECT_EQ(old.ref_item_id, gone.to_string());
  EXPECT_EQ(old.ref_field, "password");
  EXPECT_EQ(token.ref_item_id, database.to_string());
  EXPECT_EQ(token.ref_field, "token");
}

// The link to the trashed item is not dropped: it keeps its place as the second of two, and only
// what would be read from the item is absent.
TEST_F(ProjectStage, ALinkToATrashedItemKeepsItsIdAndLabelOnly) {
  const auto got = resolve("production");
  ASSERT_EQ(got.links.size(), 2u);
  EXPECT_EQ(got.links[0].item_id, database.to_string());
  EXPECT_EQ(got.links[0].label, "primary db");
  EXPECT_EQ(got.links[0].title, "Database");
  EXPECT_EQ(got.links[0].kind, "login");
  EXPECT_EQ(got.links[1].item_id, gone.to_string());
  EXPECT_EQ(got.links[1].label, "old db");
  EXPECT_FALSE(got.links[1].title);
  EXPECT_FALSE(got.links[1].kind);
  EXPECT_TRUE(resolve("staging").links.empty());
}

TEST_F(ProjectStage, Refusals) {
  auto error = [&](const base::Uuid& id, std::string_view stage, std::optional<std::string_view> vault_id) {
    return error_of(projects::resolve_project_stage(state, vault_id, id, stage));
  };
  // A blank stage counts as one the project does not have, not as malformed input.
  EXPECT_EQ(error(project, "   ", std::nullopt), FfiError(FfiError::NotFound{}));
  EXPECT_EQ(error(project, "", std::nullopt), FfiError(FfiError::NotFound{}));
  EXPECT_EQ(error(project, "qa", std::nullopt), FfiError(FfiError::NotFound{}));
  // The stage name is one the project has, so the refusal comes from the item's kind alone.
  EXPECT_EQ(error(database, "production", std::nullopt), FfiError(FfiError::InvalidInput{"item is not a project"}));
  // A well-formed id that belongs to no item.
  EXPECT_EQ(error(*base::parse_uuid("0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6071"), "production", std::nullopt),
            FfiError(FfiError::NotFound{}));
  // The project lives in the default vault only.
  EXPECT_EQ(error(project, "production", other_vault), FfiError(FfiError::NotFound{}));
  // The same call as just before, now with the vault locked: the error changes from NotFound to
  // NotUnlocked, so a locked vault is not mistaken for a missing project.
  lock_vault(other_vault);
  EXPECT_EQ(error(project, "production", other_vault), FfiError(FfiError::NotUnlocked{}));
}

TEST_F(ProjectStage, TheVaultArgumentChoosesAnotherUnlockedVault) {
  // Unlike the fixture's project, this one is saved with its content through create_item. The
  // login it refers to is in the default vault, so DB_PASSWORD is left with no value at all and
  // reads as unset instead of broken_ref.
  const auto elsewhere = stored(project_payload("Elsewhere", shop()), other_vault);
  auto got = projects::resolve_project_stage(state, other_vault, elsewhere, "staging");
  ASSERT_TRUE(got) << got.error().describe();
  EXPECT_EQ(got->project, "Elsewhere");
  // Saving inlined its references; the ones to items of another vault were dropped.
  EXPECT_EQ(find(*got, "DB_PASSWORD").error, "unset");
}

// This entry point takes no state, so the vaults the fixture unlocked do not count and a good id
// ends in NotUnlocked. That a bad id gives InvalidInput instead shows that it is parsed before any
// vault is asked for.
TEST_F(ProjectStage, TheApiEndParsesTheIdFirst) {
  const auto got = api::vault::resolve_project_stage("not-a-uuid", "production", std::nullopt);
  ASSERT_FALSE(got);
  const auto* input = std::get_if<FfiError::InvalidInput>(&got.error().value());
  ASSERT_NE(input, nullptr);
  // Only the start of the message is fixed; the rest may vary.
  EXPECT_TRUE(input->text.starts_with("invalid uuid: ")) << input->text;
  EXPECT_EQ(api::vault::resolve_project_stage(project.to_string(), "production", std::nullopt),
            std::unexpected(FfiError(FfiError::NotUnlocked{})));
}

}  // namespace project_stage_test
}  // namespace safecore::test
