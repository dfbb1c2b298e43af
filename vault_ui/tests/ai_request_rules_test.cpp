// The AI request dialogs' rules apart from their widgets: picks and the
// decision each button sends, the kind table of candidate tiles, titles,
// explanations and buttons by the verified flag, the duplicate dialog's
// texts, the inbox report's lines, the intro banner's visibility, and the
// calling pattern that sends a decision.
#include <gtest/gtest.h>

#include "app_core/tests/gui_test_support.hpp"
#include "vault_ui/ai/ai_inbox_rules.hpp"
#include "vault_ui/ai/ai_request_flow.hpp"
#include "vault_ui/ai/ai_request_rules.hpp"
#include "vault_ui/l10n/labels.hpp"

namespace ai_request_rules_test {

namespace core = app_core::services;
namespace ai = vault_ui::ai;
using app_core::models::ItemKind;

const app_core::l10n::AppLocalizations& en() { return vault_ui::l10n::localizations_for(core::AppLocale::En); }
const app_core::l10n::AppLocalizations& zh() { return vault_ui::l10n::localizations_for(core::AppLocale::Zh); }

// The id is copied, not moved, because the title is built from it after the first field; a moved
// id would leave the title without it. The other two are used once and can be moved.
ai::AiOpenCandidateView candidate(std::string id, std::string kind = "login", std::string subtitle = "") {
  return {id, "Title " + id, std::move(kind), std::move(subtitle)};
}

// The second need has no candidates and no reason, the third has a reason that is present but
// empty, so the rules can be checked for both kinds of missing reason. Picks refer to needs by
// index, so changing this order changes the expected lists below.
ai::AiOpenRequestView three_needs(bool verified) {
  return {"Claude Code",
          verified,
          {{"github", "deploy", {candidate("a1"), candidate("a2")}},
           {"aws", std::nullopt, {}},
           {"db", "", {candidate("c1")}}},
          std::nullopt,
          false};
}

// A decision holds one text per need, in order. The need without candidates sends an empty text
// instead of being skipped, or "c1" would move to the second place and answer the wrong need.
TEST(AiOpenPicks, VerifiedPreselectsTheFirstCandidateAndNeedsWithoutCandidatesSendEmpty) {
  const ai::AiOpenPicks picks(three_needs(true));
  EXPECT_EQ(picks.decision(ai::AiOpenChoice::AllowUnlock, false),
            (ai::AiOpenDecision{ai::AiOpenChoice::AllowUnlock, {"a1", "", "c1"}, false}));
}

TEST(AiOpenPicks, UnverifiedStartsOnNoneUntilTheUserPicks) {
  ai::AiOpenPicks picks(three_needs(false));
  EXPECT_EQ(picks.decision(ai::AiOpenChoice::AllowAlways, false).picks, (std::vector<std::string>{"", "", ""}));
  // Choosing changes the pick of need 0 only, and the others stay empty. It gives the second
  // candidate, which no preselection would have produced.
  picks.choose(0, "a2");
  EXPECT_EQ(picks.decision(ai::AiOpenChoice::AllowAlways, true),
            (ai::AiOpenDecision{ai::AiOpenChoice::AllowAlways, {"a2", "", ""}, true}));
}

TEST(AiOpenPicks, NoneOfTheseSendsAnEmptyText) {
  ai::AiOpenPicks picks(three_needs(true));
  picks.clear(0);
  // Inside the picks a cleared need is an empty optional; decision() turns it into an empty text.
  EXPECT_FALSE(picks.pick(0).has_value());
  // A refusal carries the picks as they stand, so "c1" is still in the list although nothing is
  // granted.
  EXPECT_EQ(picks.decision(ai::AiOpenChoice::Deny, false).picks, (std::vector<std::string>{"", "", "c1"}));
}

TEST(AiOpenRules, NeedsWithoutCandidatesAndEmptyReasonsAreHidden) {
  const auto view = three_needs(true);
  EXPECT_TRUE(ai::need_shown(view.needs[0]));
  EXPECT_FALSE(ai::need_shown(view.needs[1]));
  EXPECT_TRUE(ai::reason_shown(view.needs[0].reason));
  // A missing reason and an empty one are treated alike, so no blank line appears under the
  // heading.
  EXPECT_FALSE(ai::reason_shown(view.needs[1].reason));
  EXPECT_FALSE(ai::reason_shown(view.needs[2].reason));
}

// These words are compared letter for letter, so renaming an enum value must not change them. The
// function is overloaded for the choices of both dialogs.
TEST(AiOpenRules, DecisionWords) {
  EXPECT_EQ(ai::decision_word(ai::AiOpenChoice::AllowUnlock), "allow_unlock");
  EXPECT_EQ(ai::decision_word(ai::AiOpenChoice::AllowAlways), "allow_always");
  EXPECT_EQ(ai::decision_word(ai::AiOpenChoice::Deny), "deny");
  EXPECT_EQ(ai::decision_word(ai::AiDuplicateChoice::UseExisting), "use_existing");
  EXPECT_EQ(ai::decision_word(ai::AiDuplicateChoice::SaveNew), "save_new");
  EXPECT_EQ(ai::decision_word(ai::AiDuplicateChoice::Cancel), "cancel");
}

TEST(AiKindTable, EveryWireNameResolvesAndUnknownIsACustomItemIcon) {
  struct Case {
    std::string_view wire;
    std::optional<ItemKind> kind;
    std::string_view icon;
  };
  // The icon key is not simply the wire name: "secure_note" uses "note" and "bank_account" uses
  // "bank". An unknown or empty name borrows the icon of a custom item but has no kind, which
  // keeps it apart from a real "custom_item".
  const Case cases[] = {
      {"login", ItemKind::Login, "login"},
      {"password", ItemKind::Password, "password"},
      {"secure_note", ItemKind::SecureNote, "note"},
      {"credit_card", ItemKind::CreditCard, "card"},
      {"identity", ItemKind::Identity, "identity"},
      {"wifi", ItemKind::Wifi, "wifi"},
      {"api_token", ItemKind::ApiToken, "api_token"},
      {"database", ItemKind::Database, "database"},
      {"server", ItemKind::Server, "server"},
      {"ssh_key", ItemKind::SshKey, "ssh_key"},
      {"software_license", ItemKind::SoftwareLicense, "license"},
      {"bank_account", ItemKind::BankAccount, "bank"},
      {"passport", ItemKind::Passport, "passport"},
      {"driver_license", ItemKind::DriverLicense, "driver"},
      {"email_account", ItemKind::EmailAccount, "mail"},
      {"membership", ItemKind::Membership, "membership"},
      {"reward_program", ItemKind::RewardProgram, "reward"},
      {"custom_item", ItemKind::CustomItem, "custom_item"},
      {"project", ItemKind::Project, "project"},
      {"spaceship", std::nullopt, "custom_item"},
      {"", std::nullopt, "custom_item"},
  };
  for (const auto& c : cases) {
    const auto info = ai::ai_kind_info(c.wire);
    // The wire name is added to the message because a failure in a loop would not tell which row
    // it came from.
    EXPECT_EQ(info.kind, c.kind) << c.wire;
    EXPECT_EQ(info.icon_key, c.icon) << c.wire;
  }
}

TEST(AiKindTable, SecondLineFromSubtitleOrKindName) {
  EXPECT_EQ(ai::candidate_second_line(candidate("x", "secure_note"), en()), "Secure note");
  // Without a subtitle and a known kind the line is empty; the raw wire name is not shown to the
  // user.
  EXPECT_EQ(ai::candidate_second_line(candidate("x", "spaceship"), en()), "");
  // The separator between account and website becomes a line break, so each part gets its own
  // line.
  EXPECT_EQ(ai::candidate_second_line(candidate("x", "login", "me@example.com · github.com"), en()),
            "me@example.com\ngithub.com");
}

TEST(AiTitles, UnverifiedNameIsMarkedForTheWarningColour) {
  const auto verified = ai::client_title(true, "Cursor", ai::TitleMessage::Open, en());
  EXPECT_EQ(verified.text, "Cursor wants to use items in your vault");
  // No position means that nothing in the title is coloured.
  EXPECT_FALSE(verified.warning_at.has_value());

  // The name the program gave for itself, "Cursor", does not appear in the title when it is
  // unverified; a fixed phrase takes its place.
  const auto unverified = ai::client_title(false, "Cursor", ai::TitleMessage::Duplicate, en());
  EXPECT_EQ(unverified.text, "An unrecognized program wants to save a new item");
  ASSERT_TRUE(unverified.warning_at.has_value());
  // Position and length must cut exactly the fixed phrase out of the finished text. If they were
  // off, the colour would cover the wrong words.
  EXPECT_EQ(unverified.text.substr(*unverified.warning_at, unverified.warning_length), "An unrecognized program");

  EXPECT_EQ(ai::client_title(false, "x", ai::TitleMessage::Open, zh()).text, "未识别的程序 想使用你库里的条目");
}

TEST(AiOpenButtons, VerifiedKeepsAllowPrimaryUnverifiedMakesDenyPrimaryAndConfirmsTheBroadGrant) {
  const auto verified = ai::ai_open_buttons(true, en());
  ASSERT_EQ(verified.size(), 3u);
  EXPECT_EQ(verified[0].label, "Allow");
  EXPECT_EQ(verified[0].kind, ai::ButtonKind::Primary);
  EXPECT_EQ(verified[1].choice, ai::AiOpenChoice::AllowAlways);
  // The broad grant goes through without a further question for a verified program; only the
  // unverified list below asks for one.
  EXPECT_FALSE(verified[1].confirm_first);
  EXPECT_EQ(verified[2].label, "Don’t allow");

  const auto unverified = ai::ai_open_buttons(false, zh());
  // The grant until locking is left out, so the indexes shift: the broad grant is at 0 here but at
  // 1 in the verified list. Code that needs a certain button should go by its choice, not by its
  // place.
  ASSERT_EQ(unverified.size(), 2u);
  EXPECT_EQ(unverified[0].label, "允许，以后不用再问");
  EXPECT_EQ(unverified[0].kind, ai::ButtonKind::Ghost);
  EXPECT_TRUE(unverified[0].confirm_first);
  EXPECT_EQ(unverified[1].choice, ai::AiOpenChoice::Deny);
  // Refusing is the highlighted button here, while granting is only a ghost button that asks
  // again.
  EXPECT_EQ(unverified[1].kind, ai::ButtonKind::Primary);
}

TEST(AiOpenExplanation, ByPairedDeviceAndNoneWhenUnverified) {
  auto view = three_needs(true);
  // Only the first 57 characters are compared, which is why the expected text stops in the middle
  // of a word. The rest of the sentence can change without failing this check.
  EXPECT_EQ(ai::ai_open_explanation(view, en()).value().substr(0, 57),
            "Once allowed, the AI can use and edit it until Orbalen lo");
  // On a paired device the limit is the length of the grant instead of the locking of the app, and
  // both languages must say so.
  view.on_paired_device = true;
  EXPECT_NE(ai::ai_open_explanation(view, en()).value().find("during this grant"), std::string::npos);
  EXPECT_NE(ai::ai_open_explanation(view, zh()).value().find("这次放行期间"), std::string::npos);
  // The paired device flag is still set, so this also shows that an unverified request gets no
  // explanation whatever that flag says.
  view.verified = false;
  EXPECT_FALSE(ai::ai_open_explanation(view, en()).has_value());
}

// The quotes belong to the translated text, not to the name that is passed in, so callers must
// pass the bare name.
TEST(AiOpenTexts, HeadingsInBothLanguages) {
  EXPECT_EQ(ai::ai_looking_for("db", en()), "Looking for “db”");
  EXPECT_EQ(ai::ai_looking_for("db", zh()), "要找「db」");
  EXPECT_EQ(ai::ai_also_add_to("web", zh()), "并挂到 web");
  EXPECT_EQ(ai::ai_none_of_these(zh()), "都不是");
}

// Project and paired device are left at their defaults, and the tests set them where they matter.
// "mystery" again stands for a reason without a label.
ai::AiDuplicateRequestView duplicate(bool verified, bool capture) {
  ai::AiDuplicateRequestView view;
  view.client = "Cursor";
  view.verified = verified;
  view.project_capture = capture;
  view.new_title = "GitHub";
  view.existing = candidate("e1");
  view.same = {"title", "mystery"};
  return view;
}

TEST(AiDuplicateRules, ProjectCaptureHasNoCheckboxAndNamesTheProjectOrNothing) {
  auto view = duplicate(false, true);
  EXPECT_FALSE(ai::ai_dup_shows_checkbox(view));
  // The tick is passed as true and still comes out false: a capture has no checkbox, so the rule
  // drops the value whatever the caller sends.
  EXPECT_FALSE(ai::ai_dup_decision(view, ai::AiDuplicateChoice::UseExisting, true).show_secret);
  // Without a project the name is filled in as an empty text, which leaves two spaces after "to".
  // The expected sentence contains them on purpose, so they must not be tidied away here.
  EXPECT_EQ(ai::ai_dup_explanation(view, en()),
            "With “Use the existing one”, it’s added to  with the project tags and stays available to AI.");
  view.project = "web";
  EXPECT_EQ(ai::ai_dup_explanation(view, zh()),
            "选「用已有的这条」后，它会挂到 web 并补上项目标签，以后都对 AI 开放。");
}

TEST(AiDuplicateRules, ExplanationByVerifiedAndPairedDevice) {
  auto view = duplicate(false, false);
  EXPECT_TRUE(ai::ai_dup_shows_checkbox(view));
  // The same call with an ordinary save keeps the tick, which shows that only a capture drops it.
  EXPECT_TRUE(ai::ai_dup_decision(view, ai::AiDuplicateChoice::SaveNew, true).show_secret);
  EXPECT_NE(ai::ai_dup_explanation(view, en()).find("stays available to AI"), std::string::npos);
  // The same view is changed step by step: unverified speaks of AI in general, verified names the
  // program and the lock, and the paired device replaces the lock with the grant.
  view.verified = true;
  EXPECT_NE(ai::ai_dup_explanation(view, en()).find("Cursor can use and edit it until Orbalen locks"),
            std::string::npos);
  view.on_paired_device = true;
  EXPECT_NE(ai::ai_dup_explanation(view, en()).find("Cursor can use and edit it during this grant"), std::string::npos);
}

TEST(AiDuplicateRules, ChipsQuotesAndButtons) {
  EXPECT_EQ(ai::ai_dup_same_label(en(), "username_host"), "Same user@host");
  EXPECT_EQ(ai::ai_dup_same_label(zh(), "username_title"), "账号相同、名称相近");
  // A reason without a label comes back unchanged in any language, so the user still sees that
  // something matched.
  EXPECT_EQ(ai::ai_dup_same_label(zh(), "mystery"), "mystery");
  // Each language brings its own quotes, and an empty title leaves them empty.
  EXPECT_EQ(ai::ai_dup_quoted_title("", en()), "“”");
  EXPECT_EQ(ai::ai_dup_quoted_title("x", zh()), "「x」");
  // The dialog's highlighted choice is the first entry, so both order and kind are checked.
  const auto buttons = ai::ai_duplicate_buttons(en());
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[0].kind, ai::ButtonKind::Primary);
  // The primary opens nothing: using the existing item would open it to the AI.
  EXPECT_EQ(buttons[0].choice, ai::AiDuplicateChoice::SaveNew);
  EXPECT_EQ(buttons[1].choice, ai::AiDuplicateChoice::UseExisting);
  EXPECT_EQ(buttons[1].kind, ai::ButtonKind::Ghost);
  EXPECT_EQ(buttons[2].label, "Cancel");
  EXPECT_EQ(buttons[2].choice, ai::AiDuplicateChoice::Cancel);
}

TEST(AiDuplicateRules, ARecordWithoutAnExistingItemNeverOpens) {
  ai::AiDuplicateRecordFields record{
      "Cursor", true, std::string("project_capture"), std::nullopt, std::nullopt, {"title"}, std::string("web"), true};
  // Without an existing item there is nothing to compare the new one with, so no view is made and
  // no dialog can open. The other fields are filled in, which makes the missing item the only
  // cause.
  EXPECT_FALSE(ai::ai_duplicate_view_of_record(record).has_value());
  record.existing = candidate("e1");
  const auto view = ai::ai_duplicate_view_of_record(record);
  ASSERT_TRUE(view.has_value());
  EXPECT_TRUE(view->project_capture);
  // A missing title becomes an empty text, which the title rule then shows as a pair of empty
  // quotes.
  EXPECT_EQ(view->new_title, "");
  EXPECT_FALSE(view->on_paired_device);
  EXPECT_EQ(view->existing.item_id, "e1");
}

TEST(AiInboxReport, ThreeEntriesAndNothingCarriedOut) {
  const std::vector<ai::AiInboxNoticeEntry> entries = {
      {"Saved GitHub", true, "Added", false}, {"Saved AWS", false, "Vault full", false}, {"Link db", false, "", true}};
  EXPECT_EQ(ai::inbox_title(entries, en()), "AI saved 1 items while locked");
  // Leaving out the entry that was carried out gives 0: neither a failed nor a waiting entry
  // counts as saved.
  EXPECT_EQ(ai::inbox_title({entries[1], entries[2]}, zh()), "AI 在锁定期间存入了 0 条");
  const auto ok = ai::inbox_line(entries[0], en());
  const auto failed = ai::inbox_line(entries[1], en());
  const auto waiting = ai::inbox_line(entries[2], en());
  EXPECT_EQ(ok.icon, ai::InboxIcon::Check);
  EXPECT_EQ(ok.second_tone, ai::InboxTone::Secondary);
  EXPECT_EQ(failed.icon, ai::InboxIcon::Alert);
  EXPECT_EQ(failed.second, "Vault full");
  EXPECT_EQ(failed.second_tone, ai::InboxTone::Danger);
  // This entry is marked as not carried out, just like the failed one, yet it gets the clock. The
  // waiting flag therefore has to win over the failure, or the user would see an alert for
  // something still open.
  EXPECT_EQ(waiting.icon, ai::InboxIcon::Clock);
  EXPECT_EQ(waiting.second, "Waiting for you");
}

TEST(AiIntroBanner, TruthTableOverItsThreeCells) {
  // The numbers 0 to 7 run through all combinations, one bit per cell. Only 2 shows the banner:
  // the get-started card is dismissed, the banner is not, and nothing is configured.
  for (int bits = 0; bits < 8; ++bits) {
    const bool dismissed = bits & 1, get_started = bits & 2, configured = bits & 4;
    EXPECT_EQ(ai::ai_intro_banner_visible(dismissed, get_started, configured), !dismissed && get_started && !configured)
        << bits;
  }
  // Checks the one visible case directly, without the formula that the loop repeats.
  EXPECT_TRUE(ai::ai_intro_banner_visible(false, true, false));
}

// The send function and its outcome.
struct AiRequestHandle : ::testing::Test {
  void SetUp() override { app_core::testing::ensure_application(); }
  // Stands in for the open dialog: completing it with a decision is a button press, completing it
  // with an empty optional is a dialog that ended without an answer.
  app_core::async::Promise<std::optional<ai::AiOpenDecision>, std::monostate> dialog;
  int sends = 0;
  std::vector<std::string> toasts;
  std::optional<core::ServiceError> send_error;

  // Starts the flow while the dialog is still unanswered; the test completes the promise
  // afterwards. The handlers write into the fixture through this, so the counters can be read once
  // the flow has ended.
  ai::DecisionFuture<ai::AiOpenDecision> run() {
    ai::AiRequestHandlers<ai::AiOpenDecision> handlers;
    handlers.send = [this](const ai::AiOpenDecision&) {
      ++sends;
      // send_error is read when the decision is sent, not when run() is called, so it has to be
      // set before the promise is completed.
      return send_error ? core::refused_task<void>(send_error->message) : core::done_task();
    };
    handlers.toast = [this](const std::string& text) { toasts.push_back(text); };
    handlers.texts = &en();
    return ai::handle_ai_request(dialog.future(), handlers);
  }
};

TEST_F(AiRequestHandle, NoDecisionSendsNothing) {
  auto result = run();
  dialog.complete(std::optional<ai::AiOpenDecision>());
  // peek() tells whether the flow has finished, and the optional inside tells whether there was a
  // decision. It is asked straight after complete(), so the whole chain must run without a turn of
  // the event loop.
  ASSERT_TRUE(result.peek());
  EXPECT_FALSE(result.peek()->value().has_value());
  EXPECT_EQ(sends, 0);
}

TEST_F(AiRequestHandle, FailingSendShowsOneToastAndReturnsNone) {
  send_error = core::ServiceError{"This request has already been handled"};
  auto result = run();
  dialog.complete(std::optional(ai::AiOpenDecision{ai::AiOpenChoice::Deny, {""}, false}));
  ASSERT_TRUE(result.peek());
  // The user did decide, but the result is empty because the send was refused. A caller can
  // therefore take a returned decision as one that was sent.
  EXPECT_FALSE(result.peek()->value().has_value());
  EXPECT_EQ(sends, 1);
  ASSERT_EQ(toasts.size(), 1u);
  // Only part of the message is searched for, so the toast may put other words around it.
  EXPECT_NE(toasts[0].find("already been handled"), std::string::npos);
}

TEST_F(AiRequestHandle, SuccessReturnsTheDecision) {
  auto result = run();
  const ai::AiOpenDecision decision{ai::AiOpenChoice::AllowUnlock, {"a1"}, true};
  dialog.complete(std::optional(decision));
  ASSERT_TRUE(result.peek());
  // The decision comes back unchanged, with its picks and the tick, and success stays silent.
  EXPECT_EQ(result.peek()->value(), decision);
  EXPECT_TRUE(toasts.empty());
}

}  // namespace ai_request_rules_test
