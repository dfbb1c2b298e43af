/*
 * Checks how a project item and a stage name turn into resolved variables and links. Most tests
 * build a ProjectBody with the small builders below, wrap it with project_item and hand it to
 * resolve_environment together with a MemoryItems, which answers the lookups for references and
 * links from memory. resolve_one shortens this to the first variable of a resolution that must
 * succeed. The last test takes the overload that gets a vault, keys and a project id, so there the
 * project itself is also loaded by id.
 */
#include "vault_core/resolve/environment.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vault_core/resolve/item_lookup.hpp"
#include "vault_fixture.hpp"

namespace resolve_environment_test {

using namespace vault_core;
using namespace vault_core::resolve;

// Byte 6 of a UUID holds the version in its high half, so 0x70 marks version 7. The number goes
// into the last byte, which makes id(2) and id(3) distinct map keys.
base::Uuid id(std::uint8_t n) {
  base::Uuid out;
  out.bytes[6] = 0x70;
  out.bytes[15] = n;
  return out;
}

// Items held in memory: listed ones (live or trashed), some without content.
class MemoryItems final : public ItemLookup {
 public:
  // A trashed item keeps its payload, so read() still succeeds for it. Only live_entry() hides it,
  // which means a test that expects a trashed item to be refused depends on the resolver asking
  // for the live entry. Adding the same id again replaces the earlier item.
  void add(const base::Uuid& item, ItemPayload payload, bool trashed = false) {
    // Kind and title come from the payload, so listing and content agree. This has to run before
    // the payload is moved into the map below.
    ItemMetadata entry{.id = item, .item_type = payload.body.kind(), .title = payload.title};
    if (trashed) entry.deleted_at = 1;
    entries_[item] = {std::move(entry), std::move(payload)};
  }
  // Listed, but its file is gone.
  void add_listed_only(const base::Uuid& item, ItemKind kind, std::string_view title) {
    // live_entry() finds this item while read() answers not_found, the state in which the listing
    // and the content disagree.
    entries_[item] = {ItemMetadata{.id = item, .item_type = kind, .title = Text(title)}, std::nullopt};
  }
  // The error stays set for all later reads, whichever item they ask for.
  void fail_reads_with(VaultError error) { failure_ = std::move(error); }

  // Unknown and trashed items both give null, so a caller can't tell them apart. The pointer leads
  // into entries_; std::map doesn't move its nodes, so it stays valid while other ids are added.
  const ItemMetadata* live_entry(const base::Uuid& item) const override {
    auto it = entries_.find(item);
    if (it == entries_.end() || it->second.entry.is_trashed()) return nullptr;
    return &it->second.entry;
  }
  // A failure set by fail_reads_with() comes before the lookup, so it hides whether the item
  // exists. The trash state isn't checked here.
  VaultResult<ItemPayload> read(const base::Uuid& item) const override {
    // Counted before any return, so failed reads count as well.
    ++reads;
    if (failure_) return std::unexpected(*failure_);
    auto it = entries_.find(item);
    if (it == entries_.end() || !it->second.payload) return std::unexpected(VaultError::not_found());
    return *it->second.payload;
  }
  // Mutable because read() is const in the interface. A test can compare it with 0 to prove that
  // no item content was asked for.
  mutable int reads = 0;

 private:
  struct Stored {
    ItemMetadata entry;
    // Empty for an item that is listed without content.
    std::optional<ItemPayload> payload;
  };
  std::map<base::Uuid, Stored> entries_;
  std::optional<VaultError> failure_;
};

ItemPayload project_item(ProjectBody body, std::string_view title = "Shop") {
  ItemPayload payload;
  payload.title = Text(title);
  payload.body = std::move(body);
  return payload;
}

ProjectEnvironment env(std::string_view stage) { return ProjectEnvironment{.stage = Text(stage)}; }

// Without a stage the value is the shared one, used when the requested stage has no value of its
// own.
VariableValue literal(std::optional<std::string_view> stage, std::string_view text) {
  VariableValue value{.value = LiteralSource{Text(text)}};
  if (stage) value.stage = Text(*stage);
  return value;
}

// The item id is stored as given and needs no entry in any MemoryItems, which lets a test build a
// dangling reference.
VariableValue ref(std::optional<std::string_view> stage, const base::Uuid& item, std::string_view field) {
  VariableValue value{.value = RefSource{item, Text(field)}};
  if (stage) value.stage = Text(*stage);
  return value;
}

// Marks each variable secret, so a test that expects false must clear the flag itself.
ProjectVariable variable(std::string_view key, std::vector<VariableValue> values) {
  ProjectVariable out{.key = Text(key), .secret = true};
  for (auto& value : values) out.values.push_back(std::move(value));
  return out;
}

TextList texts(std::initializer_list<std::string_view> list) {
  TextList out;
  for (auto text : list) out.emplace_back(text);
  return out;
}

// The in-memory tests pass the project's payload next to this id, so it needs no entry in
// MemoryItems. It comes back as project_id in the result.
const base::Uuid project_id = id(1);

// Returns a default variable when the resolution fails or has no variables, so callers can go on
// comparing without touching a missing value. The check is EXPECT because ASSERT macros can't be
// used in a function that returns a value.
ResolvedEnvVariable resolve_one(const ProjectBody& body, std::string_view stage, const MemoryItems& items = {}) {
  auto resolved = resolve_environment(project_id, project_item(body), stage, items);
  EXPECT_TRUE(resolved) << (resolved ? "" : resolved.error().describe());
  if (!resolved || resolved->variables.empty()) return {};
  return resolved->variables.front();
}

TEST(ResolveEnvironment, AStageValueWinsOverTheSharedOneWhateverTheirOrder) {
  for (bool shared_first : {true, false}) {
    SCOPED_TRACE(shared_first);
    std::vector<VariableValue> values;
    values.push_back(shared_first ? literal(std::nullopt, "shared") : literal("Production", "prod value"));
    values.push_back(shared_first ? literal("Production", "prod value") : literal(std::nullopt, "shared"));
    ProjectBody body{.environments = {env("Production"), env("staging")}, .variables = {variable("URL", values)}};
    // The request "prod" in the next check isn't stored. It reaches "Production" as a synonym and
    // must still pick the value written for that stage. "staging" has no value of its own and
    // falls back to the shared one.
    EXPECT_EQ(resolve_one(body, "Production").value, Text("prod value"));
    EXPECT_EQ(resolve_one(body, "prod").value, Text("prod value"));
    EXPECT_EQ(resolve_one(body, "staging").value, Text("shared"));
  }
}

// The values are stored as staging, nowhere, test, but the environments run production, test,
// staging, so the list must read test, staging. "nowhere" is left out because no environment has
// that name.
TEST(ResolveEnvironment, UnsetListsTheOtherStagesWithAValueInEnvironmentOrder) {
  ProjectBody body{
      .environments = {env("production"), env("test"), env("staging")},
      .variables = {variable("K", {literal("staging", "s"), literal("nowhere", "n"), literal("test", "t")})}};
  auto resolved = resolve_one(body, "production");
  EXPECT_EQ(resolved.value, std::nullopt);
  EXPECT_EQ(resolved.error, "unset");
  EXPECT_EQ(resolved.also_set_in, texts({"test", "staging"}));

  // A shared value now covers production, so the error goes away and the hint list is empty,
  // although the values for the other stages are still there.
  body.variables[0].values.push_back(literal(std::nullopt, "shared"));
  resolved = resolve_one(body, "production");
  EXPECT_EQ(resolved.value, Text("shared"));
  EXPECT_EQ(resolved.error, std::nullopt);
  EXPECT_TRUE(resolved.also_set_in.empty());
}

TEST(ResolveEnvironment, StagesDifferingInAsciiCaseShareValues) {
  ProjectBody body{.environments = {env("prod"), env("PROD"), env("dev")},
                   .variables = {variable("K", {literal("prod", "v")})}};
  auto in_prod = resolve_environment(project_id, project_item(body), "PROD", MemoryItems{});
  ASSERT_TRUE(in_prod);
  EXPECT_EQ(in_prod->stage, Text("prod"));  // the exact pass takes the first in stored order
  EXPECT_EQ(in_prod->variables[0].value, Text("v"));
  // The single value stored for "prod" belongs to both spellings, so both environments are listed
  // as having one.
  const auto in_dev = resolve_one(body, "dev");
  EXPECT_EQ(in_dev.error, "unset");
  EXPECT_EQ(in_dev.also_set_in, texts({"prod", "PROD"}));
}

// An empty text must come back as a present value. Treating it like a missing one would report
// "unset" here.
TEST(ResolveEnvironment, AnEmptyLiteralIsAValue) {
  ProjectBody body{.environments = {env("dev")}, .variables = {variable("EMPTY", {literal("dev", "")})}};
  const auto resolved = resolve_one(body, "dev");
  EXPECT_EQ(resolved.value, Text(""));
  EXPECT_EQ(resolved.error, std::nullopt);
}

// Found fields include an alias (pwd for the password), a custom label in other letter case, and
// the item's title. A field that is unset and one that doesn't exist both give field_empty. A
// trashed item, one without content and one never listed all give broken_ref.
TEST(ResolveEnvironment, ReferencesReadTheFieldOrSayWhyNot) {
  const base::Uuid login = id(2), trashed = id(3), gone = id(4), unlisted = id(5);
  MemoryItems items;
  ItemPayload login_item;
  login_item.title = Text("Bank");
  login_item.body = LoginBody{.username = "alice", .password = "pa55"};
  login_item.custom_fields.push_back(CustomField{.label = "PIN Code", .value = "4321"});
  items.add(login, login_item);
  items.add(trashed, login_item, /*trashed=*/true);
  items.add_listed_only(gone, ItemKind::Login, "Gone");

  struct Case {
    base::Uuid item;
    std::string_view field;
    std::optional<std::string_view> value;
    std::optional<std::string_view> error;
  };
  const std::vector<Case> cases = {
      {login, "pwd", "pa55", std::nullopt},
      {login, "pin code", "4321", std::nullopt},
      {login, "title", "Bank", std::nullopt},
      {login, "totp", std::nullopt, "field_empty"},
      {login, "no such field", std::nullopt, "field_empty"},
      {trashed, "password", std::nullopt, "broken_ref"},
      {gone, "password", std::nullopt, "broken_ref"},
      {unlisted, "password", std::nullopt, "broken_ref"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field));
    ProjectBody body{.environments = {env("dev")}, .variables = {variable("K", {ref(std::nullopt, c.item, c.field)})}};
    const auto resolved = resolve_one(body, "dev", items);
    EXPECT_EQ(resolved.value, c.value ? std::optional<Text>(Text(*c.value)) : std::nullopt);
    EXPECT_EQ(resolved.error, c.error ? std::optional<std::string>(*c.error) : std::nullopt);
    // The reference is reported on failure too, so a caller can say which item and field were
    // meant.
    EXPECT_EQ(resolved.ref_item_id, c.item);
    EXPECT_EQ(resolved.ref_field, Text(c.field));
  }
}

// An item that can't be found only marks its own variable as broken_ref. A different read error is
// returned for the whole resolution, with no partial result.
TEST(ResolveEnvironment, AReadFailureOtherThanAbsenceEndsTheResolution) {
  const base::Uuid login = id(2);
  MemoryItems items;
  // Added as live, so the read error set next is what stops the resolution. The payload's kind
  // doesn't matter, since read() fails before returning it.
  items.add(login, project_item({}, "x"));
  items.fail_reads_with(VaultError::serialization("bad payload"));
  ProjectBody body{.environments = {env("dev")}, .variables = {variable("K", {ref("dev", login, "password")})}};
  const auto resolved = resolve_environment(project_id, project_item(body), "dev", items);
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error(), VaultError::serialization("bad payload"));
}

// The call succeeds although B has no value for dev: "unset" is recorded on the variable. Neither
// a literal nor an unset variable may cause a read.
TEST(ResolveEnvironment, ItemsAreReadOnlyForReferencesAndUnsetIsNotAFailure) {
  MemoryItems items;
  ProjectBody body{.environments = {env("dev"), env("prod")},
                   .variables = {variable("A", {literal("dev", "a")}), variable("B", {literal("prod", "b")})}};
  const auto resolved = resolve_environment(project_id, project_item(body), "dev", items);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(items.reads, 0);
  EXPECT_EQ(resolved->variables[1].error, "unset");
  EXPECT_EQ(resolved->variables[1].also_set_in, texts({"prod"}));
}

// All three links are kept in stored order with their label and id. For the trashed item and the
// one that was never added, title and kind stay empty instead of the link being dropped.
TEST(ResolveEnvironment, LinksCarryTitleAndKindOnlyForLiveItems) {
  const base::Uuid database = id(2), trashed = id(3), deleted = id(4);
  MemoryItems items;
  ItemPayload db;
  db.title = Text("Orders DB");
  db.body = DatabaseBody{.host = "db.internal"};
  items.add(database, db);
  items.add(trashed, db, /*trashed=*/true);
  ProjectEnvironment production{.stage = "production",
                                .base_url = "https://shop.example",
                                .links = {{database, "db"}, {trashed, "old"}, {deleted, "gone"}},
                                .is_protected = true};
  ProjectBody body{.environments = {production}};
  // "live" is not a stored name; it finds "production" as a synonym.
  const auto resolved = resolve_environment(project_id, project_item(body, "Shop"), "live", items);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->project_id, project_id);
  EXPECT_EQ(resolved->project, Text("Shop"));
  EXPECT_EQ(resolved->stage, Text("production"));
  EXPECT_EQ(resolved->base_url, Text("https://shop.example"));
  EXPECT_TRUE(resolved->is_protected);
  ASSERT_EQ(resolved->links.size(), 3u);
  EXPECT_EQ(resolved->links[0], (ResolvedEnvLink{"db", database, Text("Orders DB"), ItemKind::Database}));
  EXPECT_EQ(resolved->links[1], (ResolvedEnvLink{"old", trashed, std::nullopt, std::nullopt}));
  EXPECT_EQ(resolved->links[2], (ResolvedEnvLink{"gone", deleted, std::nullopt, std::nullopt}));
}

// Secret is cleared first because the builder sets it, so the check shows that the stored flag is
// carried over.
TEST(ResolveEnvironment, CopiesTheVariablesOwnFields) {
  ProjectVariable described = variable("API_KEY", {literal(std::nullopt, "k")});
  described.secret = false;
  described.description = "the public key";
  ProjectBody body{.environments = {env("dev")}, .variables = {described}};
  const auto resolved = resolve_one(body, "dev");
  EXPECT_EQ(resolved.key, Text("API_KEY"));
  EXPECT_FALSE(resolved.secret);
  EXPECT_EQ(resolved.description, Text("the public key"));
}

// The blank requests match nothing, "qa" belongs to a group with no environment here, and "prod"
// fits both "live" and "production". The ambiguous case gets the same NotFound kind as the others.
TEST(ResolveEnvironment, AStageThatNamesNoSingleEnvironmentIsNotFound) {
  ProjectBody body{.environments = {env("live"), env("production"), env("dev")}};
  for (std::string_view stage : {"", "   ", "qa", "prod"}) {
    SCOPED_TRACE(std::string(stage));
    const auto resolved = resolve_environment(project_id, project_item(body), stage, MemoryItems{});
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error().kind(), VaultError::Kind::NotFound);
  }
}

TEST(ResolveEnvironment, OnlyProjectsResolve) {
  ItemPayload note;
  note.body = SecureNoteBody{.content = "c"};
  const auto resolved = resolve_environment(project_id, note, "dev", MemoryItems{});
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error().describe(), "invalid argument: item is not a project");
}

TEST(ResolveEnvironment, AStoredStageWithSpacesIsFoundAndMatchesItsValues) {
  // Values written through the stage resolution carry the trimmed name.
  ProjectBody body{.environments = {env("production"), env(" staging ")},
                   .variables = {variable("K", {literal("staging", "s"), literal("production", "p")}),
                                 variable("ONLY_PROD", {literal("production", "p")})}};
  auto resolved = resolve_environment(project_id, project_item(body), "staging", MemoryItems{});
  ASSERT_TRUE(resolved);
  // The result keeps the stored text with its spaces, while the values are matched on the trimmed
  // name. Comparing values with the raw name would miss "staging".
  EXPECT_EQ(resolved->stage, Text(" staging "));
  EXPECT_EQ(resolved->variables[0].value, Text("s"));
  resolved = resolve_environment(project_id, project_item(body), "production", MemoryItems{});
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->variables[0].value, Text("p"));
  // "stg" reaches " staging " as a synonym. K has no value there, so production is named as the
  // stage that does.
  EXPECT_EQ(resolve_one(ProjectBody{.environments = {env(" staging "), env("production")},
                                    .variables = {variable("K", {literal("production", "p")})}},
                        "stg")
                .also_set_in,
            texts({"production"}));
}

// The same resolution over a vault on disk.
class ResolveInVault : public vault_core::testing::VaultTest {};

TEST_F(ResolveInVault, ReadsTheProjectTheManifestAndTheReferencedItems) {
  // The linked items are created before the project because its links need the ids that create()
  // returns.
  const auto database = create([] {
    ItemPayload db;
    db.title = Text("Orders DB");
    db.body = DatabaseBody{.host = "db.internal", .password = "s3cret"};
    return db;
  }());
  const auto old_login = create(vault_core::testing::login_payload("Old login"));
  ProjectBody body{.environments = {ProjectEnvironment{.stage = "production",
                                                       .links = {{database.id, "db"}, {old_login.id, "old"}}}},
                   .variables = {variable("DB_PASSWORD", {literal(std::nullopt, "literal")})}};
  const auto project = create(project_item(body));
  // Trashed after the project was saved, so the stored link still points at the item and the
  // resolution has to notice its present state.
  ASSERT_TRUE(vault().edits().trash_item(keys_, old_login.id));

  auto resolved = resolve_environment(vault(), keys_, project.id, "prod");
  ASSERT_TRUE(resolved) << resolved.error().describe();
  EXPECT_EQ(resolved->variables[0].value, Text("literal"));
  EXPECT_EQ(resolved->links[0].title, Text("Orders DB"));
  EXPECT_EQ(resolved->links[0].kind, ItemKind::Database);
  EXPECT_EQ(resolved->links[1].title, std::nullopt);

  // The three failures differ in cause: a stage the project lacks, an id that no item has, and an
  // item that exists but isn't a project. Only the last is an invalid argument.
  EXPECT_EQ(resolve_environment(vault(), keys_, project.id, "qa").error().kind(), VaultError::Kind::NotFound);
  EXPECT_EQ(resolve_environment(vault(), keys_, id(99), "prod").error().kind(), VaultError::Kind::NotFound);
  EXPECT_EQ(resolve_environment(vault(), keys_, database.id, "prod").error().describe(),
            "invalid argument: item is not a project");
}

}  // namespace resolve_environment_test
