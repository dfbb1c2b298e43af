// The window's facts of the items through the real core: what they say of
// each kind (the same digests as the details), kept across a lock and a
// restart, sealed, and read again only for the items whose files changed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/file_identity.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/items/item_facts.hpp"
#include "safecore/items/reading.hpp"
#include "safecore/tests/item_fixture.hpp"
#include "safecore/tests/lifecycle_support.hpp"
#include "safecore/tests/result_support.hpp"
#include "vault_core/store/paths.hpp"

namespace safecore::test {
namespace item_facts_test {

using api::vault::ItemFactsDto;

class ItemFacts : public ::testing::Test, public DataDirFixture {
 protected:
  void SetUp() override {
    create();
    for (int i = 0; i < 12; ++i) {
      vault_core::LoginBody login;
      // Two share a password; one is short and outside the basic plane.
      login.password = base::SecretString(i < 2 ? std::string("shared-password") : "password-" + std::to_string(i));
      if (i == 3)
        login.password = base::SecretString(
            "p\xF0\x9F\x94\x91"
            "ss");
      if (i == 4) login.totp = base::SecretString("JBSWY3DPEHPK3PXP");
      if (i == 5) login.totp = base::SecretString(" \t ");
      add("Login " + std::to_string(i), std::move(login));
    }
    vault_core::CreditCardBody card;
    card.number = vault_core::Text("4111111111111111");
    card.expiry_month = 7;
    card.expiry_year = 2031;
    add("Card", std::move(card));
    vault_core::BankAccountBody bank;
    bank.bank = vault_core::Text("Bank");
    bank.online_password = vault_core::Text("bank-online");
    bank.expires_at = vault_core::Text("2030-02-28");
    add("Bank", std::move(bank));
    vault_core::PassportBody passport;
    passport.expires_at = vault_core::Text("2029-12-31");
    add("Passport", std::move(passport));
    add("Note", vault_core::SecureNoteBody{vault_core::Text("no secret here")});
    root = value_of(
        state.with_session("default", [](session::Session& session) -> vault_core::VaultResult<std::filesystem::path> {
          return session.manager.root();
        }));
    wait_until_settled();
  }
  void TearDown() override {
    if (restarted) restarted->stop_background_work();
    state.stop_background_work();
  }

  template <class Body>
  void add(std::string title, Body body) {
    auto made = state.with_session("default", [&](session::Session& session) {
      vault_core::ItemPayload payload;
      payload.title = vault_core::Text(title);
      payload.body = std::move(body);
      return session.manager.edits().create_item(session.keys, std::move(payload));
    });
    ASSERT_TRUE(made);
    ids.push_back(made->id.to_string());
  }
  // Files looked at within the file clock's tick of a write are read again after a lock.
  void wait_until_settled() { wait_until_item_files_settled(root); }

  // The facts of every item, and how many items were read for them.
  struct Asked {
    std::vector<ItemFactsDto> facts;
    std::uint64_t read = 0;
  };
  Asked facts() {
    const std::uint64_t before = items::item_facts_reads();
    auto answer = items::get_item_facts(*core, ids, std::string_view("default"));
    EXPECT_TRUE(answer) << (answer ? "" : answer.error().describe());
    return {answer ? std::move(*answer) : std::vector<ItemFactsDto>{}, items::item_facts_reads() - before};
  }

  // The program ended (its lock) and started again on the same data folder.
  void restart(const std::function<void()>& while_ended = nullptr) {
    ASSERT_TRUE(api::vault::lock_vault(*core));
    if (while_ended) while_ended();
    core = &start_again(restarted, false);
  }

  void rewrite_in_place(std::size_t at) {
    const auto file = vault_core::item_path(root, *base::parse_uuid(ids[at]));
    ASSERT_TRUE(std::filesystem::exists(file));
    std::string bytes;
    {
      std::ifstream in(file, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  }

  std::vector<std::string> ids;
  std::filesystem::path root;
  std::unique_ptr<session::CoreState> restarted;
  session::CoreState* core = &state;
};

TEST_F(ItemFacts, EachKindSaysItsSecretsLengthCodeAndExpiryWithTheDetailsDigest) {
  const auto asked = facts();
  ASSERT_EQ(asked.facts.size(), ids.size());
  const auto details = value_of(items::get_items(state, ids, std::string_view("default")));
  ASSERT_EQ(details.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(asked.facts[i].id, ids[i]);
    EXPECT_EQ(asked.facts[i].reuse_digest, details[i].reuse_digest) << details[i].summary.title;
  }
  EXPECT_EQ(asked.facts[0].reuse_digest, asked.facts[1].reuse_digest);
  EXPECT_NE(asked.facts[0].reuse_digest, asked.facts[2].reuse_digest);
  EXPECT_EQ(asked.facts[0].password_length, 15u);
  EXPECT_EQ(asked.facts[3].password_length, 5u);  // the key counts two UTF-16 units
  EXPECT_TRUE(asked.facts[4].has_totp);
  EXPECT_FALSE(asked.facts[5].has_totp);  // blank
  EXPECT_FALSE(asked.facts[6].has_totp);
  const auto& card = asked.facts[12];
  EXPECT_EQ(card.password_length, 0u);
  EXPECT_FALSE(card.reuse_digest);
  EXPECT_EQ(card.card_expiry_month, std::optional<std::uint8_t>(7));
  EXPECT_EQ(card.card_expiry_year, std::optional<std::uint16_t>(2031));
  EXPECT_EQ(asked.facts[13].password_length, 11u);
  EXPECT_EQ(asked.facts[13].expires_on, std::optional<std::string>("2030-02-28"));
  EXPECT_EQ(asked.facts[14].expires_on, std::optional<std::string>("2029-12-31"));
  const auto& note = asked.facts[15];
  EXPECT_EQ(note.password_length, 0u);
  EXPECT_FALSE(note.reuse_digest || note.expires_on || note.card_expiry_month || note.has_totp);
  // An id not listed, and one that is no id, are left out.
  auto odd = value_of(
      items::get_item_facts(state, {"not-an-id", base::Uuid{}.to_string(), ids[2]}, std::string_view("default")));
  ASSERT_EQ(odd.size(), 1u);
  EXPECT_EQ(odd[0].id, ids[2]);
}

TEST_F(ItemFacts, AStartReadsOnlyTheItemsWhoseFilesChangedSinceTheLastLock) {
  const auto first = facts();
  ASSERT_EQ(first.read, ids.size());
  EXPECT_EQ(facts().read, 0u);

  restart();
  auto after = facts();
  EXPECT_EQ(after.read, 0u);
  EXPECT_EQ(after.facts, first.facts);
  // What the file holds is sealed: no password, date or title in clear.
  std::ifstream in(root / "kept" / "facts.enc", std::ios::binary);
  const std::string file(std::istreambuf_iterator<char>(in), {});
  ASSERT_FALSE(file.empty());
  for (const std::string_view text : {"shared-password", "2030-02-28", "Login 1"})
    EXPECT_EQ(file.find(text), std::string::npos) << text;

  // Changed through the core: its new version is read, nothing else.
  ASSERT_TRUE(core->with_session("default", [&](session::Session& session) -> vault_core::VaultResult<void> {
    auto payload = session.manager.get_item(session.keys, *base::parse_uuid(ids[6]));
    if (!payload) return std::unexpected(payload.error());
    payload->body.get_if<vault_core::LoginBody>()->password = base::SecretString("weak");
    auto updated = session.manager.edits().update_item(session.keys, *base::parse_uuid(ids[6]), std::move(*payload), 1);
    if (!updated) return std::unexpected(updated.error());
    return {};
  }));
  wait_until_settled();
  after = facts();
  EXPECT_EQ(after.read, 1u);
  EXPECT_EQ(after.facts[6].password_length, 4u);

  // Its new facts are the ones kept for the next start.
  restart();
  after = facts();
  EXPECT_EQ(after.read, 0u);
  EXPECT_EQ(after.facts[6].password_length, 4u);

  // A file rewritten while the program was ended, under the same entry, is read again.
  restart([&] { rewrite_in_place(8); });
  after = facts();
  EXPECT_EQ(after.read, 1u);
  EXPECT_EQ(after.facts, facts().facts);
}

// A kept file that does not open (damaged) costs only the reading it would have spared.
TEST_F(ItemFacts, ADamagedKeptFileIsPassedOverAndMadeAgain) {
  const auto first = facts();
  restart([&] {
    const auto file = root / "kept" / "facts.enc";
    ASSERT_TRUE(std::filesystem::exists(file));
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - 1);
  });
  auto after = facts();
  EXPECT_EQ(after.read, ids.size());
  EXPECT_EQ(after.facts, first.facts);
  restart();
  EXPECT_EQ(facts().read, 0u);
}

}  // namespace item_facts_test
}  // namespace safecore::test
