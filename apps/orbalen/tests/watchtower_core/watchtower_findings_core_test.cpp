// The security report's findings from a real core (the vault test core, on a
// temporary data folder) to the screen's words: the core records each
// finding's title and number beside its own Chinese sentence, and the report
// page words the record in either language, titles with corner brackets and
// digits in them included.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "apps/orbalen/bridge/bridge_client.hpp"
#include "apps/orbalen/services/ffi_watchtower_service.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "apps/orbalen/tests/core_hooks/test_core_hooks.h"
#include "apps/orbalen/tests/test_core_client.hpp"
#include "generated/apps/orbalen/bridge/generated/content_hash.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/watchtower/watchtower_texts.hpp"

namespace watchtower_findings_core_test {

namespace bridge = apps::orbalen::bridge;
namespace core = app_core::services;
using base::SecretString;
using Kind = core::WatchtowerFindingKind;

constexpr const char* password = "correct horse battery staple";

using test_core_client::test_core;

// Waits up to 60 seconds for the reply. On an error or a timeout it records a failure and returns
// a default value, so the case carries on. The slot is shared with the callback, so a late reply
// still finds live memory.
template <class T>
T value_of(bridge::Future<T> future) {
  auto slot = std::make_shared<std::optional<typename bridge::Future<T>::Result>>();
  future.then(nullptr, [slot](typename bridge::Future<T>::Result r) { slot->emplace(std::move(r)); });
  bridge::testing::process_events_until([&] { return slot->has_value(); }, std::chrono::seconds(60));
  if (!slot->has_value() || !**slot) {
    ADD_FAILURE() << (slot->has_value() ? (**slot).error().message() : "no reply in time");
    if constexpr (std::is_void_v<T>)
      return;
    else
      return T{};
  }
  if constexpr (!std::is_void_v<T>) return std::move(***slot);
}

// Items go in through the bridge API and come back as findings through the report service, both
// over one client. SetUp leaves the vault unlocked, which the cases need for adding items.
class WatchtowerFindingsCore : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge::testing::ensure_application();
    ASSERT_NE(test_core(), nullptr) << dlerror();
    ASSERT_TRUE(data_.isValid());
    qputenv("ORBALEN_DATA_DIR", data_.path().toUtf8());
    auto ready = client_.init(VAULT_TEST_CORE_NAME, bridge::generated::content_hash);
    ASSERT_TRUE(ready.has_value()) << ready.error().message();
    // The loaded core keeps its state between cases, so any open vault is locked before a new
    // account is seeded.
    value_of(api_.lock_vault());
    using Seed = decltype(&orbalen_test_seed_account);
    auto seed = reinterpret_cast<Seed>(dlsym(test_core(), bridge::testing::hook_names::seed_account));
    ASSERT_EQ(seed(password), 0);
    value_of(api_.create_vault(SecretString(password)));
  }
  void TearDown() override {
    // Locks while the variable still names this case's folder, which is removed only later, when
    // the members are destroyed.
    value_of(api_.lock_vault());
    qunsetenv("ORBALEN_DATA_DIR");
  }

  void add(std::string title, bridge::ItemBodyDto body) {
    bridge::ItemInput input;
    input.title = std::move(title);
    input.body = std::move(body);
    value_of(api_.create_item(input, std::nullopt));
  }

  // Runs one scan and waits for its report. On failure it returns an empty report, so the
  // comparison in the case fails as well instead of the process crashing.
  core::WatchtowerReport scan() {
    auto slot = std::make_shared<std::optional<core::Task<core::WatchtowerReport>::Result>>();
    service_.scan(false).then(nullptr, [slot](core::Task<core::WatchtowerReport>::Result r) { *slot = std::move(r); });
    bridge::testing::process_events_until([&] { return slot->has_value(); }, std::chrono::seconds(60));
    if (!slot->has_value() || !**slot) {
      ADD_FAILURE() << (slot->has_value() ? (**slot).error().message : "no report in time");
      return core::WatchtowerReport::empty();
    }
    return std::move(***slot);
  }

  QTemporaryDir data_;
  bridge::BridgeClient client_;
  // Each member holds a reference to the one above it, so the order of declaration matters:
  // client, API, service, destroyed in reverse.
  bridge::ZelviBridgeApiImpl api_{client_};
  apps::orbalen::services::FfiWatchtowerService service_{api_};
};

TEST_F(WatchtowerFindingsCore, TheCoresFindingsReadAsBeforeInBothLanguages) {
  add("Mail", bridge::ItemBodyDto_Password{SecretString("pw1"), {}});
  // Shares its password with Mail, so the two items give four findings: each is weak, and each is
  // reused with 1 other item. The brackets and digits in the title must not be mistaken for parts
  // of the sentence.
  add("Bank 「2」 24", bridge::ItemBodyDto_Password{SecretString("pw1"), {}});
  bridge::ItemBodyDto_CreditCard card;
  card.number = SecretString("4111111111111111");
  card.expiry_month = 12;
  // A date in the past: the finding's kind is still ExpiringSoon, but its text has to say that the
  // card has expired.
  card.expiry_year = 2020;
  add("已过期 Visa", card);

  const auto report = scan();
  const auto& en = vault_ui::l10n::localizations_for(core::AppLocale::En);
  const auto& zh = vault_ui::l10n::localizations_for(core::AppLocale::Zh);
  using Row = std::tuple<Kind, std::string, std::string>;
  // A multiset ignores the order of the findings but still counts duplicates, so a missing, extra
  // or repeated finding fails the comparison.
  std::multiset<Row> rows;
  for (const auto& f : report.findings)
    rows.emplace(f.kind, vault_ui::watchtower::watchtower_finding_text(en, f),
                 vault_ui::watchtower::watchtower_finding_text(zh, f));
  EXPECT_EQ(
      rows,
      (std::multiset<Row>{
          {Kind::WeakPassword, "“Mail” has a weak password", "「Mail」密码强度过低"},
          {Kind::WeakPassword, "“Bank 「2」 24” has a weak password", "「Bank 「2」 24」密码强度过低"},
          {Kind::ReusedPassword, "“Mail” shares its password with 1 other item", "「Mail」与 1 个其他条目共用同一密码"},
          {Kind::ReusedPassword, "“Bank 「2」 24” shares its password with 1 other item",
           "「Bank 「2」 24」与 1 个其他条目共用同一密码"},
          {Kind::ExpiringSoon, "“已过期 Visa” has expired", "「已过期 Visa」已过期"},
      }));

  // The transfer record keeps the core's own sentence.
  const auto expired = std::ranges::find(report.findings, Kind::ExpiringSoon, &core::WatchtowerFinding::kind);
  // Asserted before the iterator is dereferenced below.
  ASSERT_NE(expired, report.findings.end());
  EXPECT_EQ(expired->message, "「已过期 Visa」已过期");
  // Both cases share one kind, so this is what tells a card that has expired from one that soon
  // will.
  EXPECT_TRUE(expired->is_expired());
}

}  // namespace watchtower_findings_core_test
