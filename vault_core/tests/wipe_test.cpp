/*
 * Checks that the memory behind vault payloads reads zero when it is given back, whether the
 * payload was built, parsed, or dropped halfway through a failed parse. An observer installed for
 * the length of each test records the address of every wiped block and whether it held only zeros.
 * Tests collect buffer addresses while the object lives, destroy it, and then look for those
 * addresses among the recorded blocks. Where the addresses cannot be known, they count blocks
 * instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vault_core/payloads/item_payload.hpp"
#include "vault_core/resolve/lookup_field.hpp"

namespace wipe_test {

using namespace vault_core;

// Parses a body on its own, without the payload around it, so a refusal comes from the body's own
// reader.
std::expected<ItemBody, base::json::JsonError> json_read_body(std::string_view text) {
  base::json::TextSource source(text);
  return ItemBody::deserialize(source);
}

// The address only identifies the block and is not read again; whether it was zero is settled at
// the moment of recording.
struct WipedBlock {
  const void* data;
  bool all_zero;
};
// The observer is a plain function with no argument for context, so it finds the running test's
// list through this pointer. Null outside a test, when blocks are ignored.
std::vector<WipedBlock>* observed = nullptr;

// Must be called while the block can still be read. The list it appends to uses the ordinary
// allocator, so recording does not itself cause wiped blocks.
void observe(const void* data, std::size_t size) {
  if (observed == nullptr) return;
  const auto* p = static_cast<const std::uint8_t*>(data);
  observed->push_back({data, std::all_of(p, p + size, [](std::uint8_t b) { return b == 0; })});
}

class DroppedPayload : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list is in place before the observer is installed, and TearDown goes the other way
    // round, so no call finds a pointer to a fixture that is gone.
    observed = &blocks;
    base::testing::set_wipe_observer(observe);
  }
  void TearDown() override {
    base::testing::set_wipe_observer(nullptr);
    observed = nullptr;
  }
  // Every buffer in `expected` came back through the wiping path, and every
  // block that did reads zero.
  void expect_wiped(const std::vector<const void*>& expected) const {
    // A set, because an address can come back more than once when memory is reused.
    std::set<const void*> seen;
    for (const auto& b : blocks) {
      EXPECT_TRUE(b.all_zero);
      seen.insert(b.data);
    }
    // Further blocks are allowed, such as those of temporaries. With nothing expected, only the
    // zero check above remains.
    for (const void* p : expected) EXPECT_TRUE(seen.count(p)) << "buffer not wiped";
  }
  std::vector<WipedBlock> blocks;
};

TEST_F(DroppedPayload, EveryTextAndListBufferReadsZero) {
  // Held by pointer so that reset() below ends its life at a known moment, before the checks.
  auto payload = std::make_unique<ItemPayload>();
  payload->title = Text("bank login");
  payload->subtitle = "alice";
  payload->tags = {"work", "ai-readable"};
  payload->body = LoginBody{.username = "alice",
                            .password = "correct horse battery staple",
                            .urls = {{"https://bank.example"}, {"https://m.bank.example"}},
                            .totp = "JBSWY3DPEHPK3PXP",
                            .notes = "pin is 4321"};
  payload->custom_fields = {{.label = "security answer", .field_type = CustomFieldType::Concealed, .value = "rex"}};
  payload->reminder = Reminder{.kind = ReminderKind::Expiry, .note = "renew the card with the new pin"};
  payload->attachments = {{.filename = "statement-2024.pdf", .mime_type = "application/pdf", .size_bytes = 10}};

  // A shortened text keeps its old characters beyond its length until wiped.
  payload->title.resize(4);

  const auto& login = *payload->body.get_if<LoginBody>();
  // Collected after the last change to the payload, since a text or list that grows may move its
  // buffer. Short values such as "rex" are listed too: even they must have a buffer of their own,
  // not characters kept inside the object.
  const std::vector<const void*> buffers = {payload->title.data(),
                                            payload->subtitle->data(),
                                            payload->tags[0].data(),
                                            payload->tags[1].data(),
                                            payload->tags.data(),
                                            login.username->data(),
                                            login.password->data(),
                                            login.urls[0].url.data(),
                                            login.urls[1].url.data(),
                                            login.urls.data(),
                                            login.totp->data(),
                                            login.notes->data(),
                                            payload->custom_fields[0].label.data(),
                                            payload->custom_fields[0].value.data(),
                                            payload->custom_fields.data(),
                                            payload->reminder->note->data(),
                                            payload->attachments[0].filename.data(),
                                            payload->attachments[0].mime_type.data(),
                                            payload->attachments.data()};
  // From here on the addresses are only compared, never followed.
  payload.reset();
  expect_wiped(buffers);
}

TEST_F(DroppedPayload, NestedProjectRecordsWipeTheirTexts) {
  // Covers texts several levels down, inside lists, optionals and both kinds of variable value.
  // The second value has no stage, so it adds only its field name below.
  auto body = std::make_unique<ItemBody>(ProjectBody{
      .repo = "git@example.com:secret/repo.git",
      .environments = {{.stage = "prod", .base_url = "https://prod", .links = {{{}, "database"}}}},
      .variables = {{.key = "API_TOKEN",
                     .secret = true,
                     .description = "deploy token",
                     .values = {{"prod", LiteralSource{"tok_live_123"}}, {std::nullopt, RefSource{{}, "password"}}}}},
      .notes = "rotate monthly"});
  // The references and addresses taken from here hold until body.reset().
  const auto& project = *body->get_if<ProjectBody>();
  const auto& variable = project.variables[0];
  const std::vector<const void*> buffers = {project.repo->data(),
                                            project.environments[0].stage.data(),
                                            project.environments[0].base_url->data(),
                                            project.environments[0].links[0].label.data(),
                                            project.environments[0].links.data(),
                                            project.environments.data(),
                                            variable.key.data(),
                                            variable.description->data(),
                                            variable.values[0].stage->data(),
                                            std::get<LiteralSource>(variable.values[0].value).value.data(),
                                            std::get<RefSource>(variable.values[1].value).field.data(),
                                            variable.values.data(),
                                            project.variables.data(),
                                            project.notes->data()};
  body.reset();
  expect_wiped(buffers);
}

TEST_F(DroppedPayload, NumbersAndAbsentTextsNeedNoBuffer) {
  {
    // Only the card number and the program name are texts; month, year and points are plain
    // numbers. The inner block destroys both bodies before the count.
    ItemBody card = CreditCardBody{.number = "4111111111111111", .expiry_month = 12, .expiry_year = 2030};
    ItemBody points = RewardProgramBody{.program = "miles", .points = 18446744073709551615u};
  }
  // Only the two present texts had buffers to give back.
  EXPECT_EQ(blocks.size(), 2u);
  expect_wiped({});
}

TEST_F(DroppedPayload, ReadPayloadsAndFailedReadsLeaveOnlyZeroedBuffers) {
  const std::string text =
      R"({"title":"mail","tags":["t1"],"body":{"type":"login","username":"bob","password":"correct horse battery",)"
      R"("urls":[{"url":"https://mail.example"}],"totp":"JBSWY3DPEHPK3PXP","notes":"n"},"custom_fields":[)"
      R"({"id":"0190b5d2-7f00-7000-8000-000000000001","label":"recovery","field_type":"concealed","value":"r-1"}],)"
      R"("reminder":{"kind":"expiry","note":"renew"},"attachments":[{"id":"0190b5d2-7f00-7000-8000-000000000002",)"
      R"("filename":"f.pdf","mime_type":"application/pdf","size_bytes":1,"created_at":0}]})";
  {
    auto payload = ItemPayload::deserialize(text);
    ASSERT_TRUE(payload);
    // Drops what parsing itself gave back, leaving the payload's own buffers: title, tag,
    // username, password, url, totp, notes, label, value, reminder note, file name and MIME type,
    // plus the lists of tags, urls, custom fields and attachments.
    blocks.clear();
  }
  // Twelve texts and four list buffers went back through the wiping path.
  EXPECT_GE(blocks.size(), 16u);
  expect_wiped({});

  // A complete first custom field, then a malformed second one: the whole
  // read fails and everything it had built is wiped.
  blocks.clear();
  // The second field's type is "Text" where the first has the accepted "text"; the match is by
  // case, so the read fails late, with much already built.
  const auto failed = ItemPayload::deserialize(
      R"({"title":"t","body":{"type":"password","password":"p4ssw0rd-long-enough"},"custom_fields":[)"
      R"({"id":"0190b5d2-7f00-7000-8000-000000000001","label":"l","field_type":"text","value":"first value"},)"
      R"({"id":"0190b5d2-7f00-7000-8000-000000000002","label":"l","field_type":"Text","value":"v"}]})");
  ASSERT_FALSE(failed);
  // The title, the password, the first field's label and value, and the list buffer make five.
  EXPECT_GE(blocks.size(), 5u);
  expect_wiped({});

  // A body completed and then refused for surplus elements is wiped too.
  blocks.clear();
  // The body comes as an array: its type, the password, a null, and one element too many.
  EXPECT_FALSE(json_read_body(R"(["password","a secret password here",null,"surplus"])"));
  EXPECT_GE(blocks.size(), 1u);
  expect_wiped({});
}

TEST_F(DroppedPayload, FieldLookupWipesItsTemporaryObject) {
  const ItemBody body =
      DatabaseBody{.host = "db.internal", .password = "db password value", .connection_string = "pg://u:p@h/db"};
  // Forgets the blocks from building the body. The body itself lives past the checks, so what is
  // counted next comes from the lookup alone.
  blocks.clear();
  // "dsn" reaches the connection string, as the text compared below shows.
  const auto found = body.field_value("dsn");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->text.view(), "pg://u:p@h/db");
  // Every string of the temporary value form (host, password, ...) came back zeroed.
  EXPECT_GE(blocks.size(), 3u);
  // The body's own buffers are still in use here and are not among these blocks.
  expect_wiped({});
}

}  // namespace wipe_test
