// AI access flags, the AI access log, and the access rule under an AI grant.
#include <gtest/gtest.h>

#include <chrono>

#include "crypto_core/item.hpp"
#include "safecore/items/access_log.hpp"
#include "safecore/items/listing.hpp"
#include "safecore/items/reading.hpp"
#include "safecore/items/setters.hpp"
#include "safecore/items/url_lookup.hpp"
#include "safecore/tests/item_fixture.hpp"
#include "vault_core/access_log/ai_access_log.hpp"
#include "vault_core/records/key_records.hpp"

namespace safecore::test {
namespace item_ai_access_test {

using namespace std::chrono_literals;

// Every test here starts with an open, empty vault named default. The two helpers put a log or a
// grant in place directly, so a test decides exactly what the calls under items:: will find.
class ItemAiAccess : public ItemVaults {
 protected:
  void SetUp() override { open_vault("default"); }

  // Seals the log text as the AI access subsystem does, with the keys of
  // `sealed_by`, into the default vault's folder.
  void write_log(std::string_view json, const std::string& sealed_by = "default") {
    // The keys come from the vault named by sealed_by, while the file goes to the default vault's
    // folder whichever name is given. Passing a different name therefore produces a log that is
    // well formed but sealed with the wrong keys. That vault must already be open in the fixture,
    // because handle() throws for an unknown name.
    auto sealed =
        crypto_core::seal_item(vault_core::as_bytes(json), vault_core::ai_access_log_seal_id, handle(sealed_by).keys);
    // A failed ASSERT returns only from this helper. The test body carries on, so a later failure
    // there can be a consequence of this one.
    ASSERT_TRUE(sealed);
    write_text(vault_core::ai_access_log::log_path(folder()), vault_core::record_to_compact(*sealed));
  }

  // From here until the grant runs out, 60 seconds on the fixture's clock, the test's own calls
  // count as coming from someone other than the client. Create the items a test needs before
  // calling this, since the calls that follow are answered with NotUnlocked.
  void install_grant(const std::string& client) {
    session::AiAccessGrant grant;
    grant.grant_client = client;
    grant.grant_id = "req-1";
    grant.expire_after(clock, 60s);
    ASSERT_TRUE(state.gate().exchange_ai_grant(std::move(grant)));
  }
};

TEST_F(ItemAiAccess, UseOnlyIsStoredOnlyWithReadable) {
  const std::string id = create(input_of("Secret", note_body()));
  // The arguments ask for readable false with use-only true. Use-only is dropped without an error,
  // which leaves both flags as they were stored, so nothing is written and the version stays 1.
  const auto refused = value_of(items::set_ai_access(state, id, false, true, 1, std::nullopt));
  EXPECT_FALSE(refused.ai_readable);
  EXPECT_FALSE(refused.ai_use_only);
  EXPECT_EQ(refused.version, 1u);  // nothing changed

  const auto use_only = value_of(items::set_ai_access(state, id, true, true, 1, std::nullopt));
  EXPECT_TRUE(use_only.ai_readable && use_only.ai_use_only);
  EXPECT_EQ(use_only.version, 2u);
  // Asking for the flags already stored is no change either: version 2 is given and version 2
  // comes back.
  EXPECT_EQ(value_of(items::set_ai_access(state, id, true, true, 2, std::nullopt)).version, 2u);

  // Setting readable to true on an item that already has it leaves use-only alone and the version
  // at 2, which is why the next call can still pass 2. Turning readable off takes use-only with it
  // and makes version 3, so the last call, still passing 2, gets a conflict of current 3 against
  // given 2.
  const auto kept = value_of(items::set_ai_readable(state, id, true, 2, std::nullopt));
  EXPECT_TRUE(kept.ai_use_only);
  const auto cleared = value_of(items::set_ai_readable(state, id, false, 2, std::nullopt));
  EXPECT_FALSE(cleared.ai_readable || cleared.ai_use_only);
  EXPECT_EQ(error_of(items::set_ai_readable(state, id, true, 2, std::nullopt)),
            FfiError(FfiError::VersionConflict{3, 2}));
}

TEST_F(ItemAiAccess, TheLegacyTagBecomesTheFlagOnce) {
  dto::ItemInput tagged = input_of("Tagged", note_body());
  // The two spellings check that the tag is matched without regard to case. Of three items two
  // carry it, so the first run counts 2; it also removes the tag, so the second run has nothing
  // left and counts 0.
  tagged.tags = {"AI-Readable", "keep"};
  const std::string first = create(tagged);
  tagged.tags = {"ai-readable"};
  const std::string second = create(tagged);
  create(input_of("Plain", note_body()));
  EXPECT_EQ(value_of(items::migrate_ai_readable_tags(state)), 2u);
  EXPECT_EQ(value_of(items::migrate_ai_readable_tags(state)), 0u);
  EXPECT_TRUE(summary(first).ai_readable);
  EXPECT_EQ(summary(first).tags, std::vector<std::string>{"keep"});
  EXPECT_TRUE(summary(second).ai_readable);
}

TEST_F(ItemAiAccess, TheLogIsListedNewestFirstUpToTheLimit) {
  const std::string item = "0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6071";
  std::string json = R"({"schema_version":1,"entries":[)";
  // Entries go into the file oldest first, with times 1 to 5. Only the fifth has the optional
  // fields, plus an unknown one named extra that must not stop the log from being read.
  for (int i = 1; i <= 5; ++i) {
    if (i > 1) json += ",";
    json += R"({"at":)" + std::to_string(i) + R"(,"client":"claude","item_id":")" + item + R"(","action":"get")";
    if (i == 5) json += R"(,"field":"password","via":"phone","unverified":true,"extra":1)";
    json += "}";
  }
  json += "]}";
  write_log(json);

  const auto two = value_of(items::ai_access_list(state, 2));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].at, 5);
  EXPECT_EQ(two[1].at, 4);
  EXPECT_EQ(two[0].item_id, item);
  EXPECT_EQ(two[0].client, "claude");
  EXPECT_EQ(two[0].action, "get");
  EXPECT_EQ(two[0].field, "password");
  EXPECT_EQ(two[0].via, "phone");
  EXPECT_TRUE(two[0].unverified);
  EXPECT_FALSE(two[1].field || two[1].via || two[1].stage || two[1].unverified);
  // A limit of 0 means no limit: all five entries come back, from time 5 down to 1.
  const auto all = value_of(items::ai_access_list(state, 0));
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all.front().at, 5);
  EXPECT_EQ(all.back().at, 1);
}

TEST_F(ItemAiAccess, AnUnreadableLogListsNothing) {
  EXPECT_TRUE(value_of(items::ai_access_list(state, 0)).empty());  // never written
  write_text(vault_core::ai_access_log::log_path(folder()), "not sealed");
  EXPECT_TRUE(value_of(items::ai_access_list(state, 0)).empty());
  write_log(R"({"schema_version":2,"entries":[]})");
  EXPECT_TRUE(value_of(items::ai_access_list(state, 0)).empty());
  write_log(R"({"schema_version":1,"entries":[{"at":1,"client":"c","action":"get"}]})");  // no item id
  EXPECT_TRUE(value_of(items::ai_access_list(state, 0)).empty());
  write_log(R"({"schema_version":1,"schema_version":1,"entries":[]})");
  EXPECT_TRUE(value_of(items::ai_access_list(state, 0)).empty());
  // A log sealed in another vault does not open here.
  open_vault("v_other");
  // The entry is complete and would be listed if the log opened, so the empty answer comes from
  // the keys alone.
  write_log(
      R"({"schema_version":1,"entries":[{"at":1,"client":"c","item_id":"0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6071","action":"get"}]})",
      "v_other");
  EXPECT_TRUE(value_of(items::ai_access_list(state, 0)).empty());
}

TEST_F(ItemAiAccess, ClearingDeletesTheLogAndAMissingOneCounts) {
  // No log has been written yet at this point, and clearing still succeeds.
  value_of(items::ai_access_clear(state));
  write_log(R"({"schema_version":1,"entries":[]})");
  value_of(items::ai_access_clear(state));
  EXPECT_FALSE(std::filesystem::exists(vault_core::ai_access_log::log_path(folder())));
}

TEST_F(ItemAiAccess, UnderAnAiGrantTheDesktopsCallsAreNotUnlocked) {
  const std::string id = create(input_of("Item", login_at("https://example.com")));
  install_grant("claude");
  const FfiError locked = FfiError::NotUnlocked{};
  // The id exists and version 1 is current, so the grant is the only reason left for a refusal.
  EXPECT_EQ(error_of(items::set_ai_access(state, id, true, false, 1, std::nullopt)), locked);
  EXPECT_EQ(error_of(items::set_ai_readable(state, id, true, 1, std::nullopt)), locked);
  EXPECT_EQ(error_of(items::migrate_ai_readable_tags(state)), locked);
  EXPECT_EQ(error_of(items::ai_access_list(state, 0)), locked);
  EXPECT_EQ(error_of(items::ai_access_clear(state)), locked);
  EXPECT_EQ(error_of(items::list_items(state, {})), locked);
  EXPECT_EQ(error_of(items::list_items_all(state, {})), locked);
  EXPECT_EQ(error_of(items::get_item(state, id, std::nullopt)), locked);
  EXPECT_EQ(error_of(items::search_items_all(state, "item", items::SearchDepth::content)), locked);
  EXPECT_EQ(error_of(items::find_items_for_url(state, "https://example.com")), locked);
  // The granted client itself passes.
  ScopedCaller claude("claude", false);
  EXPECT_EQ(value_of(items::list_items(state, {})).size(), 1u);
}

}  // namespace item_ai_access_test
}  // namespace safecore::test
