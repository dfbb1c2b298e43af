// The project operations on a vault in a temporary folder.
#include "vault_core/project/operations.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "crypto_core/item.hpp"
#include "vault_core/project/project_links.hpp"
#include "vault_core/resolve/environment.hpp"
#include "vault_fixture.hpp"

namespace project_operations_test {

using namespace vault_core;
using namespace vault_core::project;
namespace fs = std::filesystem;
using vault_core::testing::error_text;
using vault_core::testing::login_payload;
using vault_core::testing::read_text;

// A name's miss by its kind, then the error's words.
template <class T>
std::string miss_text(const ProjectNameResult<T>& result) {
  // A success turns into a marker text, so a test that expects a miss fails with a readable
  // comparison and never reads an error that isn't there.
  if (result) return "(success)";
  return (result.error().ambiguous ? "ambiguous: " : "") + result.error().error.describe();
}

// An empty URL leaves `base_url` as the struct's default, which lets `env("dev")` stand for an
// environment that has only a stage.
ProjectEnvironment env(std::string_view stage, std::string_view base_url = {}) {
  ProjectEnvironment out{.stage = Text(stage)};
  if (!base_url.empty()) out.base_url = Text(base_url);
  return out;
}

// Passing `std::nullopt` leaves `stage` unset. Such a value is the shared one: the listing test
// sees its key under both stages of a project.
VariableValue literal(std::optional<std::string_view> stage, std::string_view text) {
  VariableValue value{.value = LiteralSource{Text(text)}};
  if (stage) value.stage = Text(*stage);
  return value;
}

// The variable is marked secret from the start, so a test that needs a public one has to go
// through an edit with `secret` set to false.
ProjectVariable variable(std::string_view key, std::vector<VariableValue> values) {
  ProjectVariable out{.key = Text(key), .secret = true};
  for (auto& value : values) out.values.push_back(std::move(value));
  return out;
}

ItemPayload project_payload(std::string_view title, ProjectBody body = {}) {
  ItemPayload payload;
  payload.title = Text(title);
  payload.body = std::move(body);
  return payload;
}

// Host and user name are fixed and only the password varies, so a copied password shows which
// version of the item it was read from.
ItemPayload database_payload(std::string_view password) {
  ItemPayload payload;
  payload.title = Text("Orders DB");
  payload.body = DatabaseBody{.host = "db.internal", .username = "app", .password = Text(password)};
  return payload;
}

// Neither the secret flag nor a description is given here. For an existing variable both then stay
// as stored; a new variable becomes secret.
VariableEdit set_literal(std::string_view key, std::optional<std::string_view> stage, std::string_view text) {
  VariableEdit edit{.key = Text(key), .source = LiteralSource{Text(text)}};
  if (stage) edit.stage = Text(*stage);
  return edit;
}

TextList texts(std::initializer_list<std::string_view> list) {
  TextList out;
  for (auto text : list) out.emplace_back(text);
  return out;
}

// Shared base of the tests below, on top of the temporary vault, its keys and its folder. A newly
// created item has version 1 and each successful save adds one, which is why the tests pass
// literal expected versions that count up call by call.
class ProjectOps : public vault_core::testing::VaultTest {
 protected:
  // Reads the project back through the vault, so the tests compare what was really stored. A
  // trashed project can be read this way too, which the inlining test relies on.
  ProjectBody body_of(const base::Uuid& id) {
    auto payload = vault().get_item(keys_, id);
    // EXPECT and not ASSERT, because an ASSERT returns without a value and can't be used in a
    // function that returns a body. After a failed read the test goes on with an empty body.
    EXPECT_TRUE(payload) << error_text(payload);
    if (!payload || payload->body.get_if<ProjectBody>() == nullptr) return {};
    return *payload->body.get_if<ProjectBody>();
  }
  // The raw content of a live item's file, still sealed. Comparing it before and after a call
  // shows that nothing was written at all, which is stricter than comparing the decoded bodies.
  std::string item_file(const base::Uuid& id) { return read_text(root_ / "items" / (id.to_string() + ".item")); }
  std::size_t item_files() {
    std::size_t n = 0;
    // The comparison adds 1 for an item file and 0 for anything else in the folder.
    for (const auto& entry : fs::directory_iterator(root_ / "items")) n += entry.path().extension() == ".item";
    return n;
  }
  // Stores a body as something other than the manager would, references and all.
  void store_unresolved(const base::Uuid& id, ItemPayload payload) {
    // Starts from the existing record and swaps only the sealed blob, so the id and version stay
    // those of the item. A later call can therefore still pass version 1.
    auto record = vault().read_item_record(keys_, id);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(record) << error_text(record);
    const auto text = payload.serialize();
    // The blob is sealed with the item's own id as well as the keys, so a payload has to be stored
    // under the id it was sealed for.
    auto sealed = crypto_core::seal_item(text.as_bytes(), id.bytes, keys_);
    ASSERT_TRUE(sealed);
    record->encrypted_blob = std::move(*sealed);
    ASSERT_TRUE(vault().write_item_signed(keys_, *record));
  }
  // Keeps updated_at of consecutive items apart, so the listing order is known.
  static void tick() { std::this_thread::sleep_for(std::chrono::milliseconds(3)); }
};

// ---- finding and listing

TEST_F(ProjectOps, FindByNameExactThenContainedThenCompact) {
  // The title is stored with spaces around it and in mixed case, yet "my app" below has to find it
  // as an exact match.
  const auto my_app = create(project_payload("  My App "));
  tick();
  create(project_payload("API Gateway"));
  tick();
  create(project_payload("Payments API"));
  tick();
  const auto orders = create(project_payload("Order System"));
  tick();
  // A login whose title contains "my" and "app", there to show that other kinds of item are no
  // candidates.
  create(login_payload("my login app"));

  const auto missed = [&](std::string_view name) { return miss_text(find_project_by_name(vault(), keys_, name)); };
  auto found = find_project_by_name(vault(), keys_, "my app");
  ASSERT_TRUE(found) << missed("my app");
  EXPECT_EQ(found->id, my_app.id);
  // "api" equals no title but is contained in both "API Gateway" and "Payments API". Two contained
  // matches are reported as ambiguous instead of one being picked.
  EXPECT_EQ(missed("api"), "ambiguous: invalid argument: ambiguous project name");
  // The hyphen keeps "order-system" from being equal to or contained in "Order System". The match
  // comes from the compact form, which ignores such separators.
  found = find_project_by_name(vault(), keys_, "order-system");
  ASSERT_TRUE(found) << missed("order-system");
  EXPECT_EQ(found->id, orders.id);
  EXPECT_EQ(missed(" \t"), "invalid argument: project name is empty");
  EXPECT_EQ(missed("login"), "item not found");  // not a project

  create(project_payload("ordersystem"));
  // Both titles now read the same once case and the space are dropped. The result is then a plain
  // miss without the ambiguous flag, unlike the two contained matches above.
  EXPECT_EQ(missed("order_system"), "item not found");
}

TEST_F(ProjectOps, FindByNamePrefersTheLastUpdatedOfEqualTitles) {
  const auto first = create(project_payload("Shop"));
  tick();
  const auto second = create(project_payload("Shop"));
  // Two exact matches are not ambiguous: the one updated last wins.
  EXPECT_EQ(find_project_by_name(vault(), keys_, "shop")->id, second.id);
  tick();
  // Saving the same title again changes nothing but the version and the update time, which is
  // enough to make the first project the winner.
  ASSERT_TRUE(vault().edits().update_item(keys_, first.id, project_payload("Shop"), first.version));
  EXPECT_EQ(find_project_by_name(vault(), keys_, "SHOP")->id, first.id);
}

// Being hidden applies to the name lookup and the listing only. An archived project is still
// rewritten by `inline_project_refs` in a later test, and a trashed one can still be read by its
// id.
TEST_F(ProjectOps, ArchivedAndTrashedProjectsAreNeitherFoundNorListed) {
  const auto archived = create(project_payload("Archived Project"));
  const auto trashed = create(project_payload("Trashed Project"));
  ASSERT_TRUE(vault().edits().set_archived(keys_, archived.id, true, archived.version));
  ASSERT_TRUE(vault().edits().trash_item(keys_, trashed.id));
  EXPECT_EQ(miss_text(find_project_by_name(vault(), keys_, "archived project")), "item not found");
  EXPECT_EQ(miss_text(find_project_by_name(vault(), keys_, "trashed project")), "item not found");
  auto listed = list_projects(vault(), keys_);
  ASSERT_TRUE(listed) << error_text(listed);
  EXPECT_TRUE(listed->empty());
}

TEST_F(ProjectOps, ListingShowsEachStagesKeys) {
  // The environment is "Production" while the value says "production", so the listing has to match
  // stages without regard to case. NONE has no values and must show up under no stage.
  ProjectBody body{.repo = "git@example.com:shop.git",
                   .environments = {env("Production"), env("staging")},
                   .variables = {variable("SHARED", {literal(std::nullopt, "s")}),
                                 variable("PROD_ONLY", {literal("production", "p")}), variable("NONE", {})}};
  body.environments[1].is_protected = true;
  auto payload = project_payload("Shop", body);
  payload.ai_readable = true;
  const auto shop = create(std::move(payload));
  tick();
  const auto empty = create(project_payload("Empty"));
  create(login_payload("Not a project"));

  auto listed = list_projects(vault(), keys_);
  ASSERT_TRUE(listed) << error_text(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].id, empty.id);  // most recently updated first
  // A project without environments is still listed, with an empty stage list.
  EXPECT_TRUE((*listed)[0].stages.empty());
  const auto& overview = (*listed)[1];
  EXPECT_EQ(overview.id, shop.id);
  EXPECT_EQ(overview.title, Text("Shop"));
  EXPECT_EQ(overview.repo, Text("git@example.com:shop.git"));
  EXPECT_EQ(overview.version, 1u);
  ASSERT_EQ(overview.stages.size(), 2u);
  // Keys come in the order of the project's variables. The unstaged SHARED counts for both stages,
  // PROD_ONLY for the first alone, and the last field carries the protected flag set above.
  EXPECT_EQ(overview.stages[0], (StageOverview{"Production", texts({"SHARED", "PROD_ONLY"}), false}));
  EXPECT_EQ(overview.stages[1], (StageOverview{"staging", texts({"SHARED"}), true}));
}

// ---- links

TEST_F(ProjectOps, LinkChecksComeInOrder) {
  const auto project = create(project_payload("Shop", {.environments = {env("production")}}));
  const auto login = create(login_payload("Bank"));
  // A blank label is refused before the item, the project or the version is looked at.
  EXPECT_EQ(error_text(link_item(vault(), keys_, project.id, "prod", project.id, "  ", 99)),
            "invalid argument: link label is empty");
  // The label and the version are valid from here on, so each call fails for one reason of its
  // own.
  EXPECT_EQ(error_text(link_item(vault(), keys_, project.id, "prod", project.id, "self", 1)),
            "invalid argument: cannot link a project to itself");
  // The all-zero id belongs to no item in this vault, so the item lookup fails although project
  // and stage are fine.
  EXPECT_EQ(error_text(link_item(vault(), keys_, project.id, "prod", base::Uuid{}, "none", 1)), "item not found");
  // The roles are swapped: the item to link exists, but the id given as the project is a login.
  EXPECT_EQ(error_text(link_item(vault(), keys_, login.id, "prod", project.id, "x", 1)),
            "invalid argument: item is not a project");
  // An unknown stage is "item not found" when linking, whereas `edit_project` reports it as an
  // invalid argument. Callers that tell errors apart depend on that difference.
  EXPECT_EQ(error_text(link_item(vault(), keys_, project.id, "qa", login.id, "bank", 1)), "item not found");
  // Everything but the version is right here, so the conflict appears only once the other checks
  // have passed.
  EXPECT_EQ(error_text(link_item(vault(), keys_, project.id, "prod", login.id, "bank", 7)),
            "version conflict: stored=1, expected=7");
  EXPECT_EQ(body_of(project.id).environments[0].links.size(), 0u);
}

TEST_F(ProjectOps, LinkingTwiceRelabelsAndArchivedItemsMayBeLinked) {
  const auto project = create(project_payload("Shop", {.environments = {env("production"), env("dev")}}));
  const auto login = create(login_payload("Bank"));
  const auto archived = create(login_payload("Old"));
  const auto trashed = create(login_payload("Gone"));
  ASSERT_TRUE(vault().edits().set_archived(keys_, archived.id, true, archived.version));
  ASSERT_TRUE(vault().edits().trash_item(keys_, trashed.id));

  // "live" is accepted as another name for the "production" environment. The save returns version
  // 2, which the next call passes as the version it expects.
  auto saved = link_item(vault(), keys_, project.id, "live", login.id, " bank ", 1);
  ASSERT_TRUE(saved) << error_text(saved);
  EXPECT_EQ(saved->version, 2u);
  // The same item in the same environment under its full stage name: the label is replaced and no
  // second link is added, as the size check below shows.
  saved = link_item(vault(), keys_, project.id, "production", login.id, "main bank", 2);
  ASSERT_TRUE(saved) << error_text(saved);
  saved = link_item(vault(), keys_, project.id, "production", archived.id, "old", 3);
  ASSERT_TRUE(saved) << error_text(saved);
  // Version 4 is the current one after three saves, so the refusal is due to the item being in the
  // trash. The archived item just before was accepted.
  EXPECT_EQ(error_text(link_item(vault(), keys_, project.id, "production", trashed.id, "gone", 4)), "item not found");

  const auto body = body_of(project.id);
  ASSERT_EQ(body.environments[0].links.size(), 2u);
  // The relabelled link keeps its first position.
  EXPECT_EQ(body.environments[0].links[0], (ProjectLink{login.id, "main bank"}));
  EXPECT_EQ(body.environments[0].links[1], (ProjectLink{archived.id, "old"}));
  EXPECT_TRUE(body.environments[1].links.empty());
}

TEST_F(ProjectOps, UnlinkRemovesEveryLinkToTheItemEvenWhenTheItemIsGone) {
  const auto login = create(login_payload("Bank"));
  const auto other = create(login_payload("Other"));
  ProjectBody body{.environments = {env("production")}};
  // Two links to one item can't come from `link_item`, which relabels, so the body is built by
  // hand. The unrelated link between them shows that removal keeps what it shouldn't touch.
  body.environments[0].links = {{login.id, "a"}, {other.id, "keep"}, {login.id, "b"}};
  const auto project = create(project_payload("Shop", body));
  ASSERT_TRUE(vault().edits().trash_item(keys_, login.id));
  // After the purge the login is in neither the live items nor the trash. Unlinking goes by the id
  // in the link, so a dead link can still be removed.
  ASSERT_TRUE(vault().edits().purge_item(keys_, login.id));

  auto saved = unlink_item(vault(), keys_, project.id, "prod", login.id, 1);
  ASSERT_TRUE(saved) << error_text(saved);
  EXPECT_EQ(body_of(project.id).environments[0].links, (List<ProjectLink>{{other.id, "keep"}}));
  // Version 2 is current, so this miss means that no link to the item is left. The next call
  // misses because the project has no "qa" stage.
  EXPECT_EQ(error_text(unlink_item(vault(), keys_, project.id, "prod", login.id, 2)), "item not found");
  EXPECT_EQ(error_text(unlink_item(vault(), keys_, project.id, "qa", other.id, 2)), "item not found");
}

// ---- variables

TEST_F(ProjectOps, EditWritesUnderTheEnvironmentsOwnStageName) {
  ProjectBody body{.environments = {env("Production"), env("dev")},
                   .variables = {variable("API_URL", {literal("production", "old"), literal(std::nullopt, "shared")})}};
  const auto project = create(project_payload("Shop", body));

  // "prod" is first resolved to the environment "Production". The stored value "production"
  // matches it regardless of case, so it is replaced and takes on the environment's spelling.
  auto saved = edit_project(vault(), keys_, project.id, set_literal("API_URL", "prod", "https://api"), 1);
  ASSERT_TRUE(saved) << error_text(saved);
  auto values = body_of(project.id).variables[0].values;
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0], literal("Production", "https://api"));  // replaced in place, in the stored form
  EXPECT_EQ(values[1], literal(std::nullopt, "shared"));

  // Without a stage the edit addresses the shared value only; the value for "Production" stays
  // beside it.
  saved = edit_project(vault(), keys_, project.id, set_literal("API_URL", std::nullopt, "new shared"), 2);
  ASSERT_TRUE(saved) << error_text(saved);
  values = body_of(project.id).variables[0].values;
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[1], literal(std::nullopt, "new shared"));

  // Two saves have brought the version to 3, so both refusals come from the arguments and not from
  // a conflict.
  EXPECT_EQ(error_text(edit_project(vault(), keys_, project.id, set_literal("API_URL", "qa", "x"), 3)),
            "invalid argument: unknown stage for this project");
  EXPECT_EQ(error_text(edit_project(vault(), keys_, project.id, set_literal("  ", "dev", "x"), 3)),
            "invalid argument: variable key is empty");
}

TEST_F(ProjectOps, EditCreatesVariablesWithTrimmedCaseSensitiveKeys) {
  const auto project = create(project_payload(
      "Shop", {.environments = {env("dev")}, .variables = {variable("api_key", {literal("dev", "lower")})}}));
  // The key is trimmed to "API_KEY" but keeps its case, so it doesn't match the existing "api_key"
  // and a second variable is appended.
  ASSERT_TRUE(edit_project(vault(), keys_, project.id, set_literal(" API_KEY ", "dev", "upper"), 1));
  auto not_secret = set_literal("PUBLIC", std::nullopt, "p");
  not_secret.secret = false;
  not_secret.description = "shown to everyone";
  ASSERT_TRUE(edit_project(vault(), keys_, project.id, std::move(not_secret), 2));
  // A later edit without flag or description keeps both.
  ASSERT_TRUE(edit_project(vault(), keys_, project.id, set_literal("PUBLIC", "dev", "d"), 3));

  const auto body = body_of(project.id);
  ASSERT_EQ(body.variables.size(), 3u);
  EXPECT_EQ(body.variables[0].key, Text("api_key"));
  EXPECT_EQ(body.variables[0].values[0], literal("dev", "lower"));
  EXPECT_EQ(body.variables[1].key, Text("API_KEY"));
  EXPECT_TRUE(body.variables[1].secret);  // new and no flag given
  EXPECT_FALSE(body.variables[2].secret);
  EXPECT_EQ(body.variables[2].description, Text("shown to everyone"));
  // The shared "p" and the "dev" value from the later edit sit side by side in one variable.
  EXPECT_EQ(body.variables[2].values.size(), 2u);
}

// Copying happens at save time: a reference never reaches the stored project through
// `edit_project`, and its later value doesn't follow the source item.
TEST_F(ProjectOps, AReferenceIsStoredAsACopyOfTheFieldsCurrentValue) {
  const auto database = create(database_payload("first-password"));
  const auto missing = create(database_payload("x"));
  const auto trashed = create(database_payload("y"));
  ASSERT_TRUE(vault().edits().trash_item(keys_, trashed.id));
  ASSERT_TRUE(vault().edits().purge_item(keys_, trashed.id));
  const auto in_trash = create(database_payload("z"));
  ASSERT_TRUE(vault().edits().trash_item(keys_, in_trash.id));
  ASSERT_TRUE(vault().edits().trash_item(keys_, missing.id));
  ASSERT_TRUE(vault().edits().purge_item(keys_, missing.id));
  const auto project = create(project_payload("Shop", {.environments = {env("production")}}));

  // "pwd" is accepted as a name for the password field. The value is stored as a literal under
  // "production", the environment's own name, and not under "prod".
  auto saved = edit_project(vault(), keys_, project.id,
                            {.key = "DB_PASSWORD", .stage = "prod", .source = RefSource{database.id, "pwd"}}, 1);
  ASSERT_TRUE(saved) << error_text(saved);
  // A reference to a purged item is no error: the save goes through and raises the version, but
  // the variable is stored without a value.
  saved = edit_project(vault(), keys_, project.id,
                       {.key = "GONE", .stage = "prod", .source = RefSource{missing.id, "password"}}, 2);
  ASSERT_TRUE(saved) << error_text(saved);
  // An item in the trash counts as absent too, although it could still be restored, so its
  // password isn't copied.
  saved = edit_project(vault(), keys_, project.id, {.key = "TRASHED", .source = RefSource{in_trash.id, "password"}}, 3);
  ASSERT_TRUE(saved) << error_text(saved);

  // The database changes later; the project keeps the copy.
  ASSERT_TRUE(vault().edits().update_item(keys_, database.id, database_payload("second-password"), database.version));
  const auto body = body_of(project.id);
  ASSERT_EQ(body.variables.size(), 3u);
  EXPECT_EQ(body.variables[0].values, (List<VariableValue>{literal("production", "first-password")}));
  EXPECT_TRUE(body.variables[1].values.empty());
  EXPECT_TRUE(body.variables[2].values.empty());
  EXPECT_EQ(item_file(project.id).find("first-password"), std::string::npos);  // sealed, not in the clear

  auto resolved = resolve::resolve_environment(vault(), keys_, project.id, "production");
  ASSERT_TRUE(resolved) << error_text(resolved);
  EXPECT_EQ(resolved->variables[0].value, Text("first-password"));
  // A variable left without a value doesn't make the whole resolution fail; it carries its own
  // "unset" error.
  EXPECT_EQ(resolved->variables[1].error, "unset");
}

// The same inlining runs inside `create_item`, not just in the project edits. Of the two values,
// the one for "dev" becomes a literal and the one pointing at the all-zero id is dropped.
TEST_F(ProjectOps, CreatingAProjectInlinesItsReferencesToo) {
  const auto database = create(database_payload("pw"));
  ProjectBody body{
      .environments = {env("dev")},
      .variables = {ProjectVariable{.key = "DB",
                                    .values = {{.stage = "dev", .value = RefSource{database.id, "password"}},
                                               {.value = RefSource{base::Uuid{}, "password"}}}}}};
  const auto project = create(project_payload("Shop", body));
  EXPECT_EQ(body_of(project.id).variables[0].values, (List<VariableValue>{literal("dev", "pw")}));
}

TEST_F(ProjectOps, RemoveVariableComparesTheStageAsGiven) {
  ProjectBody body{
      .environments = {env("production"), env("dev")},
      .variables = {variable("A", {literal("production", "p"), literal("dev", "d")}),
                    variable("B", {literal("Production", "p")}), variable("C", {literal(std::nullopt, "c")})}};
  const auto project = create(project_payload("Shop", body));

  // Removal compares the stage with the stored text after trimming and ignoring case, and doesn't
  // resolve short names. So "prod" misses here, although `edit_project` would take it.
  EXPECT_EQ(error_text(remove_variable(vault(), keys_, project.id, "A", "prod", 1)), "item not found");
  // A blank key is an ordinary miss here, not the invalid argument that an edit reports.
  EXPECT_EQ(error_text(remove_variable(vault(), keys_, project.id, "  ", std::nullopt, 1)), "item not found");
  EXPECT_EQ(error_text(remove_variable(vault(), keys_, project.id, "a", std::nullopt, 1)), "item not found");
  // C holds only a shared value, and a shared value is not removed by naming a stage it applies
  // to.
  EXPECT_EQ(error_text(remove_variable(vault(), keys_, project.id, "C", "dev", 1)), "item not found");

  // The four misses saved nothing, so the version is still 1. Key and stage are trimmed and the
  // stage's case is ignored, so only A's "production" value goes.
  ASSERT_TRUE(remove_variable(vault(), keys_, project.id, " A ", " PRODUCTION ", 1));
  // A variable that loses its last value is removed with it, so no empty B stays behind.
  ASSERT_TRUE(remove_variable(vault(), keys_, project.id, "B", "production", 2));  // its only value
  ASSERT_TRUE(remove_variable(vault(), keys_, project.id, "C", std::nullopt, 3));
  const auto left = body_of(project.id);
  ASSERT_EQ(left.variables.size(), 1u);
  EXPECT_EQ(left.variables[0].key, Text("A"));
  EXPECT_EQ(left.variables[0].values, (List<VariableValue>{literal("dev", "d")}));
}

// ---- environments

TEST_F(ProjectOps, SetEnvironmentCreatesOrUpdatesThroughTheStageResolution) {
  // "Production" and "live" both answer to the short name "prod", which is what makes that name
  // ambiguous below. Spelling out "PRODUCTION" matches one of them exactly.
  const auto project =
      create(project_payload("Shop", {.environments = {env("Production", "https://old"), env("live"), env("dev")}}));
  EXPECT_EQ(error_text(set_environment(vault(), keys_, project.id, "prod/eu", std::nullopt, 1)),
            "invalid argument: stage is empty or contains '/'");
  EXPECT_EQ(error_text(set_environment(vault(), keys_, project.id, "  ", std::nullopt, 1)),
            "invalid argument: stage is empty or contains '/'");
  EXPECT_EQ(error_text(set_environment(vault(), keys_, project.id, "prod", "https://new", 1)),
            "invalid argument: ambiguous stage for this project");

  // The exact match updates the first environment, and the URL is stored without its surrounding
  // spaces.
  ASSERT_TRUE(set_environment(vault(), keys_, project.id, "PRODUCTION", " https://new ", 1));
  ASSERT_TRUE(set_environment(vault(), keys_, project.id, "production", "   ", 2));  // blank: left as it is
  // No environment answers to "staging" yet, so one is appended under the trimmed name and without
  // a URL.
  ASSERT_TRUE(set_environment(vault(), keys_, project.id, "  staging ", std::nullopt, 3));
  // "stg" now resolves to the environment created just before and sets its URL. The blank URL call
  // counted as a save as well, so four saves lead from version 1 to 5.
  auto saved = set_environment(vault(), keys_, project.id, "stg", "https://stg", 4);
  ASSERT_TRUE(saved) << error_text(saved);
  EXPECT_EQ(saved->version, 5u);

  const auto body = body_of(project.id);
  ASSERT_EQ(body.environments.size(), 4u);
  EXPECT_EQ(body.environments[0].base_url, Text("https://new"));
  EXPECT_EQ(body.environments[3], env("staging", "https://stg"));
}

// ---- one stage comparison everywhere

TEST_F(ProjectOps, AStoredStageWithSpacesIsFoundLinkedEditedAndResolved) {
  const auto login = create(login_payload("Bank", "alice", "pw"));
  // The stage is stored with spaces around it. Each operation below has to find it by "staging" or
  // "stg" while leaving the stored spelling alone.
  const auto project = create(project_payload("Shop", {.environments = {env("production"), env(" staging ")}}));

  auto saved = link_item(vault(), keys_, project.id, "staging", login.id, "bank", 1);
  ASSERT_TRUE(saved) << error_text(saved);
  saved = edit_project(vault(), keys_, project.id, set_literal("URL", "stg", "https://stg"), 2);
  ASSERT_TRUE(saved) << error_text(saved);
  saved = set_environment(vault(), keys_, project.id, "staging", "https://stg.example", 3);
  ASSERT_TRUE(saved) << error_text(saved);

  auto body = body_of(project.id);
  ASSERT_EQ(body.environments.size(), 2u);  // no second "staging"
  EXPECT_EQ(body.environments[1].stage, Text(" staging "));
  EXPECT_EQ(body.environments[1].base_url, Text("https://stg.example"));
  EXPECT_EQ(body.environments[1].links, (List<ProjectLink>{{login.id, "bank"}}));

  auto resolved = resolve::resolve_environment(vault(), keys_, project.id, "staging");
  ASSERT_TRUE(resolved) << error_text(resolved);
  EXPECT_EQ(resolved->variables[0].value, Text("https://stg"));
  EXPECT_EQ(resolved->links[0].title, Text("Bank"));
  auto listed = list_projects(vault(), keys_);
  ASSERT_TRUE(listed);
  // The listing finds the value for this environment as well, so it compares stages the same way
  // as the edit that wrote it.
  EXPECT_EQ((*listed)[0].stages[1].keys, texts({"URL"}));

  // Trimming applies to the stored stage too, so "staging" finds the value. It was the variable's
  // only one, so the variable goes with it.
  ASSERT_TRUE(remove_variable(vault(), keys_, project.id, "URL", "staging", 4));
  ASSERT_TRUE(unlink_item(vault(), keys_, project.id, "staging", login.id, 5));
  body = body_of(project.id);
  EXPECT_TRUE(body.variables.empty());
  EXPECT_TRUE(body.environments[1].links.empty());
}

// ---- versions and failures leave the vault as it was

TEST_F(ProjectOps, AVersionMismatchLeavesTheFileUnchanged) {
  const auto login = create(login_payload("Bank"));
  const auto project = create(project_payload("Shop", {.environments = {env("dev")}}));
  // This save moves the project to version 2, so that an expected version of 1 is out of date
  // below.
  ASSERT_TRUE(set_environment(vault(), keys_, project.id, "dev", "https://dev", 1));
  const auto before = item_file(project.id);
  const auto manifest_before = read_text(root_ / "manifest.enc");

  // The list is built before the loop body runs, so all five calls have been made by the first
  // check.
  for (const auto& result : {link_item(vault(), keys_, project.id, "dev", login.id, "l", 1),
                             unlink_item(vault(), keys_, project.id, "dev", login.id, 3),
                             edit_project(vault(), keys_, project.id, set_literal("K", "dev", "v"), 1),
                             remove_variable(vault(), keys_, project.id, "K", std::nullopt, 5),
                             set_environment(vault(), keys_, project.id, "prod", std::nullopt, 1)}) {
    // Either error is accepted, because unlinking and removing have nothing to remove here and may
    // report that instead of the wrong version.
    EXPECT_TRUE(!result && (result.error().kind() == VaultError::Kind::VersionConflict ||
                            result.error().kind() == VaultError::Kind::NotFound))
        << error_text(result);
  }
  EXPECT_EQ(error_text(edit_project(vault(), keys_, project.id, set_literal("K", "dev", "v"), 1)),
            "version conflict: stored=2, expected=1");
  // Comparing the file contents and the manifest proves that the refused calls wrote nothing, not
  // even a newly sealed copy of the same data.
  EXPECT_EQ(item_file(project.id), before);
  EXPECT_EQ(read_text(root_ / "manifest.enc"), manifest_before);
  EXPECT_EQ(body_of(project.id).environments[0].links.size(), 0u);
}

TEST_F(ProjectOps, ATrashedProjectIsNotChanged) {
  const auto project = create(project_payload("Shop", {.environments = {env("dev")}}));
  ASSERT_TRUE(vault().edits().trash_item(keys_, project.id));
  const auto trashed_file = root_ / "trash" / (project.id.to_string() + ".item");
  const auto before = read_text(trashed_file);
  // The project is still read from the trash, but the save finds no live item.
  EXPECT_EQ(error_text(set_environment(vault(), keys_, project.id, "prod", std::nullopt, 1)), "item not found");
  EXPECT_EQ(read_text(trashed_file), before);
  // The failed save must not bring the project back as a live item beside its trashed copy.
  EXPECT_FALSE(fs::exists(root_ / "items" / (project.id.to_string() + ".item")));
  EXPECT_EQ(error_text(edit_project(vault(), keys_, base::Uuid{}, set_literal("K", std::nullopt, "v"), 1)),
            "item not found");
}

TEST_F(ProjectOps, AnUnreadableManifestStopsASaveWithReferencesBeforeAnythingIsWritten) {
  const auto database = create(database_payload("pw"));
  const auto files = item_files();
  // The manifest is replaced only after the database has been stored and the item files counted,
  // so the count below has a valid starting point.
  vault_core::testing::write_text(root_ / "manifest.enc", "{}");
  ProjectBody body{
      .environments = {env("dev")},
      .variables = {ProjectVariable{.key = "DB", .values = {{.value = RefSource{database.id, "password"}}}}}};
  ItemBody item_body(body);
  // Without a readable manifest the references can't be looked up. That has to be an error:
  // treating the items as absent would drop the values without notice.
  EXPECT_FALSE(project_links(vault(), keys_, item_body));
  EXPECT_FALSE(vault().edits().create_item(keys_, project_payload("Shop", body)));
  EXPECT_EQ(item_files(), files);
}

// ---- inlining a whole vault

TEST_F(ProjectOps, InliningRewritesEveryLiveProjectThatHoldsAReference) {
  const auto database = create(database_payload("pw"));
  const auto gone = create(database_payload("gone"));
  // Each such project holds a reference that can be copied, one whose item will be in the trash,
  // and a plain literal that has to come through unchanged.
  auto with_refs = [&](std::string_view title) {
    ProjectBody body{
        .environments = {env("dev")},
        .variables = {ProjectVariable{.key = "DB",
                                      .values = {{.stage = "dev", .value = RefSource{database.id, "password"}},
                                                 {.value = RefSource{gone.id, "password"}}}},
                      variable("PLAIN", {literal(std::nullopt, "p")})}};
    return project_payload(title, body);
  };
  const auto plain = create(project_payload("Plain", {.variables = {variable("K", {literal(std::nullopt, "v")})}}));
  const auto first = create(project_payload("First"));
  const auto archived = create(project_payload("Archived"));
  const auto trashed = create(project_payload("Trashed"));
  // Creating these projects with the references would have inlined them at once, so they are
  // created empty and overwritten afterwards.
  store_unresolved(first.id, with_refs("First"));
  store_unresolved(archived.id, with_refs("Archived"));
  store_unresolved(trashed.id, with_refs("Trashed"));
  ASSERT_TRUE(vault().edits().set_archived(keys_, archived.id, true, 1));
  ASSERT_TRUE(vault().edits().trash_item(keys_, trashed.id));
  ASSERT_TRUE(vault().edits().trash_item(keys_, gone.id));
  const auto plain_before = item_file(plain.id);

  auto count = inline_project_refs(vault(), keys_);
  ASSERT_TRUE(count) << error_text(count);
  // First and Archived are rewritten. Trashed isn't live, and Plain holds no reference, so neither
  // is counted.
  EXPECT_EQ(*count, 2u);
  for (const auto& id : {first.id, archived.id}) {
    const auto body = body_of(id);
    // The password is copied for "dev", and the reference to the trashed item is dropped, so one
    // of the two values remains.
    EXPECT_EQ(body.variables[0].values, (List<VariableValue>{literal("dev", "pw")}));
    EXPECT_EQ(body.variables[1].values, (List<VariableValue>{literal(std::nullopt, "p")}));
  }
  // The trashed project still holds its reference, since the run left it alone.
  EXPECT_TRUE(std::holds_alternative<RefSource>(body_of(trashed.id).variables[0].values[0].value));
  EXPECT_EQ(item_file(plain.id), plain_before);
  // A second run finds literals only and writes nothing, so inlining can be repeated without
  // raising versions again.
  EXPECT_EQ(*inline_project_refs(vault(), keys_), 0u);  // nothing left to rewrite
  EXPECT_EQ(*inline_vault_refs(vault(), keys_), 0u);
}

TEST_F(ProjectOps, InliningPassesOverAProjectThatCannotBeRead) {
  const auto database = create(database_payload("pw"));
  const auto broken = create(project_payload("Broken"));
  const auto good = create(project_payload("Good"));
  ProjectBody body{
      .variables = {ProjectVariable{.key = "DB", .values = {{.value = RefSource{database.id, "password"}}}}}};
  store_unresolved(good.id, project_payload("Good", body));
  // The broken project's file is overwritten in place after everything else is set up, so the run
  // meets a live project whose record can't be read.
  vault_core::testing::write_text(root_ / "items" / (broken.id.to_string() + ".item"), "not a record");

  auto count = inline_project_refs(vault(), keys_);
  ASSERT_TRUE(count) << error_text(count);
  EXPECT_EQ(*count, 1u);
  // The unreadable file is left exactly as it was, so passing over a project destroys nothing.
  EXPECT_EQ(read_text(root_ / "items" / (broken.id.to_string() + ".item")), "not a record");

  vault_core::testing::write_text(root_ / "manifest.enc", "{}");
  EXPECT_FALSE(inline_project_refs(vault(), keys_));  // only a failed listing fails
}

}  // namespace project_operations_test
