#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "vault_core/payloads/item_payload.hpp"

namespace {

using namespace vault_core;

struct WipedBlock {
  const void* data;
  bool all_zero;
};
std::vector<WipedBlock>* observed = nullptr;

void observe(const void* data, std::size_t size) {
  if (observed == nullptr) return;
  const auto* p = static_cast<const std::uint8_t*>(data);
  observed->push_back({data, std::all_of(p, p + size, [](std::uint8_t b) { return b == 0; })});
}

class DroppedPayload : public ::testing::Test {
 protected:
  void SetUp() override {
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
    std::set<const void*> seen;
    for (const auto& b : blocks) {
      EXPECT_TRUE(b.all_zero);
      seen.insert(b.data);
    }
    for (const void* p : expected) EXPECT_TRUE(seen.count(p)) << "buffer not wiped";
  }
  std::vector<WipedBlock> blocks;
};

TEST_F(DroppedPayload, EveryTextAndListBufferReadsZero) {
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
  const std::vector<const void*> buffers = {
      payload->title.data(), payload->subtitle->data(), payload->tags[0].data(), payload->tags[1].data(),
      payload->tags.data(), login.username->data(), login.password->data(), login.urls[0].url.data(),
      login.urls[1].url.data(), login.urls.data(), login.totp->data(), login.notes->data(),
      payload->custom_fields[0].label.data(), payload->custom_fields[0].value.data(), payload->custom_fields.data(),
      payload->reminder->note->data(), payload->attachments[0].filename.data(),
      payload->attachments[0].mime_type.data(), payload->attachments.data()};
  payload.reset();
  expect_wiped(buffers);
}

TEST_F(DroppedPayload, NestedProjectRecordsWipeTheirTexts) {
  auto body = std::make_unique<ItemBody>(ProjectBody{
      .repo = "git@example.com:secret/repo.git",
      .environments = {{.stage = "prod", .base_url = "https://prod", .links = {{{}, "database"}}}},
      .variables = {{.key = "API_TOKEN",
                     .secret = true,
                     .description = "deploy token",
                     .values = {{"prod", LiteralSource{"tok_live_123"}}, {std::nullopt, RefSource{{}, "password"}}}}},
      .notes = "rotate monthly"});
  const auto& project = *body->get_if<ProjectBody>();
  const auto& variable = project.variables[0];
  const std::vector<const void*> buffers = {
      project.repo->data(), project.environments[0].stage.data(), project.environments[0].base_url->data(),
      project.environments[0].links[0].label.data(), project.environments[0].links.data(),
      project.environments.data(), variable.key.data(), variable.description->data(),
      variable.values[0].stage->data(), std::get<LiteralSource>(variable.values[0].value).value.data(),
      std::get<RefSource>(variable.values[1].value).field.data(), variable.values.data(), project.variables.data(),
      project.notes->data()};
  body.reset();
  expect_wiped(buffers);
}

TEST_F(DroppedPayload, NumbersAndAbsentTextsNeedNoBuffer) {
  {
    ItemBody card = CreditCardBody{.number = "4111111111111111", .expiry_month = 12, .expiry_year = 2030};
    ItemBody points = RewardProgramBody{.program = "miles", .points = 18446744073709551615u};
  }
  // Only the two present texts had buffers to give back.
  EXPECT_EQ(blocks.size(), 2u);
  expect_wiped({});
}

}  // namespace
