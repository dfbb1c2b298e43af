// Item input conversion: the checks in order and what the payload holds.
#include <gtest/gtest.h>

#include "safecore/items/body_dto.hpp"
#include "safecore/items/detail.hpp"
#include "safecore/items/item_input.hpp"
#include "safecore/tests/item_fixture.hpp"

namespace safecore::test {
namespace item_input_test {

using items::item_input_to_payload;
using B = dto::ItemBodyDto;

dto::ItemInput project_input(std::vector<dto::ProjectEnvironmentDto> environments,
                             std::vector<dto::ProjectVariableDto> variables) {
  B::Project project;
  project.environments = std::move(environments);
  project.variables = std::move(variables);
  return input_of("Project", project);
}

dto::ProjectVariableDto variable_with(dto::VariableValueDto value, std::string key = "KEY") {
  return {std::move(key), false, std::nullopt, {std::move(value)}};
}

const std::string valid_id = "0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6071";

TEST(ItemInput, TheFirstFailingCheckWins) {
  const std::string both_kinds = "variable value must be either literal or ref_item_id+ref_field";
  auto with_field = [](dto::ItemInput input, std::string type) {
    input.custom_fields.push_back(field("label", "value", std::move(type)));
    return input;
  };
  struct Case {
    const char* what;
    dto::ItemInput input;
    std::string error;  // a prefix of the InvalidInput text
  };
  std::vector<Case> cases;
  cases.push_back({"blank title", input_of(" \t ", note_body()), "title is empty"});
  cases.push_back({"ideographic space", input_of("\u3000", note_body()), "title is empty"});
  cases.push_back({"title before fields", with_field(input_of("", note_body()), "Text"), "title is empty"});
  cases.push_back(
      {"type in capitals", with_field(input_of("t", note_body()), "Text"), "unknown custom field type: Text"});
  cases.push_back(
      {"type all capitals", with_field(input_of("t", note_body()), "TEXT"), "unknown custom field type: TEXT"});
  cases.push_back({"empty type", with_field(input_of("t", note_body()), ""), "unknown custom field type: "});
  cases.push_back({"fields before project", with_field(project_input({{"  ", std::nullopt, {}, false}}, {}), "secret"),
                   "unknown custom field type: secret"});
  cases.push_back({"blank stage", project_input({{" \n", std::nullopt, {}, false}}, {}), "stage is empty"});
  cases.push_back(
      {"bad link id", project_input({{"dev", std::nullopt, {{"nope", "x"}}, false}}, {}), "invalid uuid: "});
  cases.push_back({"environments before variables",
                   project_input({{"", std::nullopt, {}, false}}, {variable_with({}, " ")}), "stage is empty"});
  cases.push_back({"blank key",
                   project_input({}, {variable_with({std::nullopt, base::SecretString("v"), {}, {}}, "  ")}),
                   "variable key is empty"});
  cases.push_back({"literal and reference",
                   project_input({}, {variable_with({std::nullopt, base::SecretString("v"), valid_id, "password"})}),
                   both_kinds});
  cases.push_back(
      {"reference id alone", project_input({}, {variable_with({std::nullopt, {}, valid_id, {}})}), both_kinds});
  cases.push_back(
      {"reference field alone", project_input({}, {variable_with({std::nullopt, {}, {}, "password"})}), both_kinds});
  cases.push_back({"nothing", project_input({}, {variable_with({})}), both_kinds});
  cases.push_back(
      {"bad reference id", project_input({}, {variable_with({std::nullopt, {}, "12", "password"})}), "invalid uuid: "});
  for (auto& c : cases) {
    auto converted = item_input_to_payload(std::move(c.input));
    ASSERT_FALSE(converted) << c.what;
    const auto* invalid = converted.error().get_if<FfiError::InvalidInput>();
    ASSERT_NE(invalid, nullptr) << c.what;
    EXPECT_TRUE(invalid->text.starts_with(c.error)) << c.what << ": " << invalid->text;
    if (!c.error.ends_with(": ")) {
      EXPECT_EQ(invalid->text, c.error) << c.what;
    }
  }
}

TEST(ItemInput, TitleTagsAndFlagsAreStoredAsSent) {
  dto::ItemInput input = input_of(" a ", note_body());
  input.subtitle = "sub";
  input.favorite = true;
  input.tags = {"b", "a", "b", "  "};
  input.security = {true, false, true, false};
  input.custom_fields = {field("one", "1", "text", 2), field("two", "2", "multiline", 1)};
  const auto payload = item_input_to_payload(input).value();
  EXPECT_EQ(payload.title.view(), " a ");
  EXPECT_EQ(payload.subtitle, vault_core::Text("sub"));
  EXPECT_TRUE(payload.favorite);
  EXPECT_EQ(payload.tags, (vault_core::TextList{"b", "a", "b", "  "}));
  EXPECT_EQ(payload.security_flags, (vault_core::SecurityFlags{true, false, true, false}));
  EXPECT_FALSE(payload.watchtower_ignored || payload.ai_readable || payload.ai_use_only);
  EXPECT_FALSE(payload.reminder);
  EXPECT_TRUE(payload.attachments.empty());
  EXPECT_EQ(payload.password_changed_at, 0);
  ASSERT_EQ(payload.custom_fields.size(), 2u);
  EXPECT_EQ(payload.custom_fields[0].label.view(), "one");
  EXPECT_EQ(payload.custom_fields[0].order, 2u);
  EXPECT_EQ(payload.custom_fields[1].field_type, vault_core::CustomFieldType::Multiline);
  // Every conversion draws new field ids.
  const auto again = item_input_to_payload(input).value();
  EXPECT_NE(again.custom_fields[0].id, payload.custom_fields[0].id);
  EXPECT_EQ(payload.custom_fields[0].id.version(), 7);
}

TEST(ItemInput, FieldsTheRecordDoesNotCarryAreLeftEmpty) {
  B::Identity identity;
  identity.first_name = "Ada";
  const auto me = item_input_to_payload(input_of("Me", identity)).value();
  const auto* body = me.body.get_if<vault_core::IdentityBody>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->first_name, vault_core::Text("Ada"));
  EXPECT_FALSE(body->gender || body->date_of_birth || body->nationality || body->address);
  const auto wifi = item_input_to_payload(input_of("W", B::Wifi{"net", {}, {}, {}, false})).value();
  EXPECT_FALSE(wifi.body.get_if<vault_core::WifiBody>()->hidden);
  EXPECT_FALSE(wifi.body.get_if<vault_core::WifiBody>()->security);
  const auto db = item_input_to_payload(input_of("D", B::Database{"h", 1, {}, {}, {}, {}, {}, {}})).value();
  EXPECT_FALSE(db.body.get_if<vault_core::DatabaseBody>()->db_type);
  EXPECT_FALSE(db.body.get_if<vault_core::DatabaseBody>()->connection_string);
}

TEST(ItemInput, SshKeysAreCompletedFromThePrivateKey) {
  const auto generated = item_input_to_payload(input_of("K", B::SshKey{})).value();
  const auto* key = generated.body.get_if<vault_core::SshKeyBody>();
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(key->private_key.view().starts_with("-----BEGIN OPENSSH PRIVATE KEY-----"));
  ASSERT_TRUE(key->public_key);
  EXPECT_TRUE(key->public_key->view().ends_with(" orbalen"));
  EXPECT_EQ(key->key_type, vault_core::Text("ssh-ed25519"));
  ASSERT_TRUE(key->fingerprint);
  EXPECT_TRUE(key->fingerprint->view().starts_with("SHA256:"));

  B::SshKey junk;
  junk.private_key = base::SecretString("not a key");
  junk.public_key = "ssh-ed25519 AAAA claimed";
  junk.fingerprint = "SHA256:claimed";
  junk.key_type = "ssh-ed25519";
  const auto kept = item_input_to_payload(input_of("K", junk)).value();
  const auto* body = kept.body.get_if<vault_core::SshKeyBody>();
  EXPECT_EQ(body->private_key.view(), "not a key");
  EXPECT_FALSE(body->public_key || body->fingerprint || body->key_type);
}

TEST(ItemInput, ProjectStagesAndKeysAreTrimmedButValueStagesAreNot) {
  auto converted = item_input_to_payload(project_input(
      {{" prod ", "https://x", {{valid_id, " label "}}, true}},
      {{" API_KEY ", true, "desc", {{" dev ", base::SecretString(""), {}, {}}, {{}, {}, valid_id, "password"}}}}));
  ASSERT_TRUE(converted) << converted.error().display();
  const auto& project = *converted->body.get_if<vault_core::ProjectBody>();
  EXPECT_EQ(project.environments[0].stage.view(), "prod");
  EXPECT_EQ(project.environments[0].links[0].label.view(), " label ");
  EXPECT_TRUE(project.environments[0].is_protected);
  EXPECT_EQ(project.variables[0].key.view(), "API_KEY");
  EXPECT_EQ(project.variables[0].values[0].stage, vault_core::Text(" dev "));
  EXPECT_EQ(std::get<vault_core::LiteralSource>(project.variables[0].values[0].value).value.view(), "");
  EXPECT_EQ(std::get<vault_core::RefSource>(project.variables[0].values[1].value).field.view(), "password");
}

TEST(ItemInput, EveryKindRoundTripsThroughItsRecord) {
  auto inputs = one_input_of_each_kind();
  inputs.push_back(input_of("Login", login_body({{"https://a.example", dto::UrlMatchModeDto::never},
                                                 {"https://b.example", dto::UrlMatchModeDto::exact}})));
  for (const auto& input : inputs) {
    const auto body = items::body_from_dto(input.body).value();
    EXPECT_EQ(items::body_to_dto(body), input.body) << input.title;
    EXPECT_EQ(static_cast<int>(body.kind()), input.body.tag()) << input.title;
  }
}

TEST(ItemInput, FieldTypeNamesReadTheTableBackwards) {
  EXPECT_EQ(field_type_name(vault_core::CustomFieldType::Text), "text");
  EXPECT_EQ(field_type_name(vault_core::CustomFieldType::Multiline), "multiline");
  EXPECT_EQ(field_type_name(static_cast<vault_core::CustomFieldType>(42)), "text");
}

}  // namespace item_input_test
}  // namespace safecore::test
