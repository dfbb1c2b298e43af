/*
 * Runs change_kind_in_batch against a fake vault, then checks which items are offered for a change
 * and how the result messages are worded. The fake streams item details in small slices and asks
 * for the next slice only when the sink's task has finished, while its writes complete on a later
 * turn of the event loop. The batch code therefore has to hold each slice open until its write is
 * done. A shared writing flag records any slice handed out too early. The harness waits for the
 * outcome and collects the progress calls, which the tests compare pair by pair.
 */
#include "vault_ui/vault/batch_change_kind.hpp"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>
#include <QTimer>

#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/time.hpp"

namespace batch_change_kind_test {

namespace models = app_core::models;
namespace svc = app_core::services;
namespace vault = vault_ui::vault;
using app_core::l10n::AppLocalizations;
using models::ItemKind;
using models::VaultItem;

VaultItem item_of(std::string id, ItemKind kind, std::string title = "Item") {
  VaultItem item;
  item.id = std::move(id);
  item.kind = kind;
  item.title = std::move(title);
  item.username = "user";
  item.password = base::SecretString("pw");
  return item;
}

// A service over a fixed list whose detail stream hands out small slices
// (and may end early) and whose writes finish on a later turn of the loop.
class FakeVault final : public app_core::testing::MemoryVaultService {
 public:
  FakeVault(const base::Clock& clock, std::vector<VaultItem> items) : app_core::testing::MemoryVaultService(clock) {
    std::vector<models::VaultItemPtr> shared;
    for (auto& item : items) shared.push_back(models::share(std::move(item)));
    publish(models::make_item_list(std::move(shared)));
  }

  // With 2 per slice, three items already need two slices, so the tests cover what has to carry
  // over from one slice to the next.
  std::size_t slice_size = 2;
  // Details beyond this count are silently left out and the stream still ends as a success, so the
  // batch code has to notice by itself which items never came.
  std::size_t deliver_at_most = 1000;
  std::set<std::string> refused_writes;
  bool writes_fail_outright = false;
  std::vector<std::string> written;
  // Set when a slice is handed out while a write is still pending; tests expect it to stay false.
  bool slice_during_write = false;

  // The run lives in a shared_ptr because the stream continues after this call returns; the
  // callbacks in next() keep it alive. Details are read from the vault by id up front, so they
  // show each item as it was before the batch wrote anything.
  svc::Task<void> fetch_details_paced(const std::vector<models::VaultItemPtr>& items, PacedBatchSink sink) override {
    auto run = std::make_shared<Run>();
    for (const auto& item : items)
      if (run->details.size() < deliver_at_most) run->details.push_back(get(item->id));
    run->sink = std::move(sink);
    next(run);
    return run->done.future();
  }

  svc::Task<std::vector<std::string>> update_many_and_wait(const std::vector<models::VaultItemPtr>& items,
                                                           std::function<void(int done)> progress) override {
    // Stays true until the timer fires, which leaves a gap in which a slice sent too early can be
    // noticed.
    writing_ = true;
    app_core::async::Promise<std::vector<std::string>, svc::ServiceError> answer;
    auto future = answer.future();
    // Copies items, progress and the promise, since the call has returned by the time this runs.
    // The lambda is mutable because completing the captured promise changes it.
    QTimer::singleShot(0, [this, items, progress, answer]() mutable {
      writing_ = false;
      // Fails before the loop, so nothing is written and no progress is reported, unlike a refused
      // write, which costs only its own item.
      if (writes_fail_outright) return answer.complete(std::unexpected(svc::ServiceError{"disk gone"}));
      std::vector<std::string> failed;
      int count = 0;
      for (const auto& item : items) {
        if (refused_writes.contains(item->id) || !update(*item)) {
          failed.push_back(item->id);
        } else {
          written.push_back(item->id);
        }
        // Refused items count as well, and the count starts again at 1 for every call.
        if (progress) progress(++count);
      }
      answer.complete(std::move(failed));
    });
    return future;
  }

 private:
  struct Run {
    std::vector<models::VaultItemPtr> details;
    std::size_t next = 0;
    PacedBatchSink sink;
    app_core::async::Promise<void, svc::ServiceError> done;
  };
  // Sends one slice and continues from the sink's answer. Five details with a slice size of 2 go
  // out as 0-1, 2-3 and 4; the call after that finds next at 5 and completes the stream.
  void next(const std::shared_ptr<Run>& run) {
    if (writing_) slice_during_write = true;
    if (run->next >= run->details.size()) return run->done.complete({});
    const auto end = std::min(run->next + slice_size, run->details.size());
    std::vector<models::VaultItemPtr> slice(run->details.begin() + static_cast<std::ptrdiff_t>(run->next),
                                            run->details.begin() + static_cast<std::ptrdiff_t>(end));
    // Moved on before the sink is called, so that a sink which answers at once finds the position
    // already past this slice.
    run->next = end;
    run->sink(models::make_item_list(std::move(slice))).then(nullptr, [this, run](svc::Task<void>::Result go) {
      // A failed sink stops the stream, but done still completes as a success. The error does not
      // travel this way, so the batch code has to keep it itself.
      if (!go) return run->done.complete({});
      next(run);
    });
  }
  bool writing_ = false;
};

// The clock is declared before the vault because the vault's constructor takes it. The application
// has to exist before run(), as the fake's timer needs an event loop to fire.
struct Harness {
  explicit Harness(std::vector<VaultItem> items) : vault(clock, std::move(items)) {
    app_core::testing::ensure_application();
  }
  // Two layers of result: the outer optional is empty if the wait brought no answer, and the inner
  // expected holds either the batch result or the error that ended it. Hence the tests check
  // result && *result before they read a count.
  std::optional<std::expected<vault::BatchKindResult, svc::ServiceError>> run(ItemKind target) {
    // A copy of the list as it stands now, so the items given to the batch stay the same while
    // updates change the vault.
    std::vector<models::VaultItemPtr> given(vault.items()->begin(), vault.items()->end());
    return app_core::testing::wait_for(
        vault::change_kind_in_batch(vault, given, target, AppLocalizations::en(),
                                    [this](int done, int total) { progress.emplace_back(done, total); }));
  }
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(1'700'000'000'000))};
  FakeVault vault;
  std::vector<std::pair<int, int>> progress;
};

using Progress = std::vector<std::pair<int, int>>;

TEST(ChangeKindInBatch, ItemsOfTheKindAreCountedButNotWritten) {
  Harness harness({item_of("a", ItemKind::Login), item_of("b", ItemKind::SecureNote), item_of("c", ItemKind::Login)});
  const auto result = harness.run(ItemKind::SecureNote);
  ASSERT_TRUE(result && *result);
  EXPECT_EQ((*result)->changed, 2);
  EXPECT_EQ((*result)->already_ids, (std::vector<std::string>{"b"}));
  EXPECT_TRUE((*result)->failed_ids.empty());
  EXPECT_EQ(harness.vault.written, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(harness.vault.get("a")->kind, ItemKind::SecureNote);
  // The total is 2, not 3: b already has the target kind and is left out of the count from the
  // start.
  EXPECT_EQ(harness.progress.front(), std::make_pair(0, 2));
  EXPECT_FALSE(harness.vault.slice_during_write);
}

TEST(ChangeKindInBatch, ProgressComesPerSliceAndPerWrittenItem) {
  Harness harness({item_of("a", ItemKind::Login), item_of("b", ItemKind::Login), item_of("c", ItemKind::Login),
                   item_of("d", ItemKind::Login), item_of("e", ItemKind::Login)});
  const auto result = harness.run(ItemKind::Server);
  ASSERT_TRUE(result && *result);
  EXPECT_EQ((*result)->changed, 5);
  // The slices hold 2, 2 and 1 items and the fake counts from 1 in each write, so its 1 and 2 for
  // the second slice must arrive here as 3 and 4. The opening {0, 5} comes before any write.
  EXPECT_EQ(harness.progress, (Progress{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
  EXPECT_FALSE(harness.vault.slice_during_write);
}

// b is refused in the first slice, and c, which comes in the second, must still be written.
TEST(ChangeKindInBatch, AFailedWriteIsReportedAndTheRestGoOn) {
  Harness harness({item_of("a", ItemKind::Login), item_of("b", ItemKind::Login), item_of("c", ItemKind::Login)});
  harness.vault.refused_writes = {"b"};
  const auto result = harness.run(ItemKind::Password);
  ASSERT_TRUE(result && *result);
  EXPECT_EQ((*result)->changed, 2);
  EXPECT_EQ((*result)->failed_ids, (std::vector<std::string>{"b"}));
  EXPECT_EQ(harness.vault.written, (std::vector<std::string>{"a", "c"}));
}

TEST(ChangeKindInBatch, ItemsWhoseDetailsNeverArriveFailAfterTheWrittenOnes) {
  Harness harness({item_of("a", ItemKind::Login), item_of("b", ItemKind::Login), item_of("c", ItemKind::Login),
                   item_of("d", ItemKind::Login)});
  // a, b and c arrive and d does not. With a refused, two items change, and the failed ids list a
  // from the writes first and d, found only when the stream has ended, last.
  harness.vault.deliver_at_most = 3;
  harness.vault.refused_writes = {"a"};
  const auto result = harness.run(ItemKind::Password);
  ASSERT_TRUE(result && *result);
  EXPECT_EQ((*result)->changed, 2);
  EXPECT_EQ((*result)->failed_ids, (std::vector<std::string>{"a", "d"}));
}

TEST(ChangeKindInBatch, PasskeyAndProjectItemsMetInTheRunFail) {
  VaultItem passkey = item_of("p", ItemKind::CustomItem);
  passkey.tags = {"passkey"};
  Harness harness({item_of("a", ItemKind::Login), passkey, item_of("j", ItemKind::Project)});
  const auto result = harness.run(ItemKind::SecureNote);
  ASSERT_TRUE(result && *result);
  EXPECT_EQ((*result)->changed, 1);
  // Both are failures rather than items already done, and neither reaches the service. They still
  // count towards the total, so progress gets to 3 of 3 with a single write; j even fills the last
  // slice alone, leaving that slice nothing to write.
  EXPECT_EQ((*result)->failed_ids, (std::vector<std::string>{"p", "j"}));
  EXPECT_EQ(harness.vault.written, (std::vector<std::string>{"a"}));
  EXPECT_EQ(harness.progress, (Progress{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
}

TEST(ChangeKindInBatch, AWriteThatFailsOutrightEndsTheRunWithItsError) {
  Harness harness({item_of("a", ItemKind::Login), item_of("b", ItemKind::Login), item_of("c", ItemKind::Login)});
  harness.vault.writes_fail_outright = true;
  const auto result = harness.run(ItemKind::Password);
  // The wait itself succeeds and the inner result carries the error. The fake's stream ends
  // without one, so "disk gone" can only come from the failed write.
  ASSERT_TRUE(result);
  ASSERT_FALSE(*result);
  EXPECT_EQ(result->error().message, "disk gone");
}

TEST(ChangeKindInBatch, NothingToChangeStillReportsAndFinishes) {
  Harness harness({item_of("a", ItemKind::Password)});
  const auto result = harness.run(ItemKind::Password);
  ASSERT_TRUE(result && *result);
  EXPECT_EQ((*result)->changed, 0);
  EXPECT_EQ((*result)->already_ids, (std::vector<std::string>{"a"}));
  // One call with a total of 0, so whoever shows the progress hears from the run even when there
  // is nothing to write; code that divides by the total has to allow for this.
  EXPECT_EQ(harness.progress, (Progress{{0, 0}}));
}

std::vector<std::string> ids_of(const std::vector<models::VaultItemPtr>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item->id);
  return out;
}

TEST(BatchKindCandidates, LeavesOutWhatMayNotChangeAndMatchesEveryListedText) {
  VaultItem deleted = item_of("deleted", ItemKind::Login);
  deleted.deleted_at = 1;
  VaultItem archived = item_of("archived", ItemKind::Login);
  archived.archived_at = 1;
  VaultItem passkey = item_of("passkey", ItemKind::CustomItem);
  passkey.tags = {"passkey"};
  // From here on each item carries its search text in one field only, next to the default title
  // "Item" and username "user". A query that finds its item therefore proves that this very field
  // is searched.
  VaultItem titled = item_of("titled", ItemKind::Login, "Ärger Bank");
  VaultItem subtitled = item_of("subtitled", ItemKind::Login);
  subtitled.subtitle = "Corporate Mail";
  VaultItem named = item_of("named", ItemKind::Login);
  named.username = "ROOT@host";
  VaultItem hosted = item_of("hosted", ItemKind::Login);
  hosted.host = "shop.example.com";
  VaultItem linked = item_of("linked", ItemKind::Login);
  linked.urls = {"https://Forum.example.org/login"};
  VaultItem tagged = item_of("tagged", ItemKind::Login);
  tagged.tags = {"Imported"};
  std::vector<models::VaultItemPtr> items;
  for (const auto& item : {deleted, archived, passkey, item_of("project", ItemKind::Project), titled, subtitled, named,
                           hosted, linked, tagged})
    items.push_back(models::share(item));

  // An empty query keeps every item that may change, in the order given; the deleted, archived,
  // passkey and project items drop out whatever the query.
  EXPECT_EQ(ids_of(vault::batch_kind_candidates(items, "")),
            (std::vector<std::string>{"titled", "subtitled", "named", "hosted", "linked", "tagged"}));
  // The padded "  ärger " must be trimmed and matched to "Ärger" without regard to case, also
  // outside ASCII. The other rows mix upper and lower case in the same way, and the last one
  // matches nothing.
  const std::vector<std::pair<std::string, std::vector<std::string>>> rows{
      {"  ärger ", {"titled"}}, {"MAIL", {"subtitled"}},  {"root@", {"named"}}, {"shop", {"hosted"}},
      {"forum", {"linked"}},    {"imported", {"tagged"}}, {"nothing here", {}},
  };
  for (const auto& [query, expected] : rows)
    EXPECT_EQ(ids_of(vault::batch_kind_candidates(items, query)), expected) << query;
}

// The English texts take their singular form exactly where ICU's plural
// rules for English put the count in the "one" category.
TEST(BatchKindMessages, EnglishSingularFollowsThePluralRules) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu::Locale::getEnglish(), status));
  ASSERT_TRUE(U_SUCCESS(status));
  const auto& en = AppLocalizations::en();
  // Covers 0, which is plural in English, and numbers such as 11 and 21 that end in 1 but are
  // plural too. "11 items" can't pass for the singular, as the prefix checked has a space right
  // after its first digit.
  for (int count = 0; count <= 1000; ++count) {
    std::string category;
    rules->select(static_cast<int32_t>(count)).toUTF8String(category);
    const bool singular = category == "one";
    EXPECT_EQ(en.batch_kind_partial(count).starts_with("1 item wasn't"), singular) << count;
    EXPECT_EQ(en.batch_kind_done(count, "Login") == "Changed 1 item to Login", singular) << count;
    EXPECT_EQ(en.batch_kind_confirm_title(count, "Login") == "Change 1 item to Login?", singular) << count;
  }
  EXPECT_EQ(en.batch_kind_partial(2), "2 items weren't changed and are still selected. Try again");
  // Chinese has no separate singular, so a count of 1 uses the ordinary wording.
  EXPECT_EQ(AppLocalizations::zh().batch_kind_partial(1), "1 条没换成，还留着选中，可以再试一次");
}

}  // namespace batch_change_kind_test
