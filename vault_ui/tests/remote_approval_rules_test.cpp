// The remote approval and summary sheets' rules apart from their widgets:
// who and what, the subject, the warnings and the button table, the answer
// flows against a fake approval service, the AI requests through the AI
// dialogs, and the summary sentence and icons.
#include <gtest/gtest.h>

#include "app_core/services/process_services.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/vault/remote_approval_flow.hpp"
#include "vault_ui/vault/remote_approval_rules.hpp"

namespace remote_approval_rules_test {

namespace core = app_core::services;
namespace ai = vault_ui::ai;
namespace rv = vault_ui::vault;
using rv::RemoteAnswer;

const app_core::l10n::AppLocalizations& en() { return vault_ui::l10n::localizations_for(core::AppLocale::En); }
const app_core::l10n::AppLocalizations& zh() { return vault_ui::l10n::localizations_for(core::AppLocale::Zh); }

// The rule functions take the time as an argument, so this fixed value makes expiry exact:
// 1'060'000 for a live request and 999'999 for an expired one, whatever the real clock says.
constexpr std::int64_t now = 1'000'000;

// Builds a live request with a minute left. The field, detail and client_note keep their defaults,
// so a test that depends on one sets it on the returned copy. Version and verified are parameters
// because together they decide which answers may be offered.
core::RemoteApprovalRequest request(std::string kind, std::int64_t version = 2, bool verified = true) {
  core::RemoteApprovalRequest r;
  r.id = "r1";
  r.client = "Claude Code";
  r.verified = verified;
  r.kind = std::move(kind);
  r.version = version;
  r.selector = "github";
  r.expires_at_ms = now + 60'000;
  return r;
}

// The three preview states the rules tell apart: neither a preview nor a failure means still
// loading, the second member marks a failure, and a loaded preview carries the title "GitHub". Its
// last value marks an item whose value the AI may see, which adds a warning, so it is off by
// default.
const rv::PreviewState loading{};
const rv::PreviewState failed{std::nullopt, true};
rv::PreviewState loaded(bool visible = false) { return {core::RemoteApprovalPreview{"i1", "GitHub", visible}, false}; }

// Folds label and enabled state into one string, so that a single vector comparison checks the
// order, the wording and the disabled buttons together. A disabled Deny reads "Deny (off)".
std::vector<std::string> shown(const std::vector<rv::RemoteButton>& buttons) {
  std::vector<std::string> out;
  for (const auto& b : buttons) out.push_back(b.label + (b.enabled ? "" : " (off)"));
  return out;
}

// Each row changes one or two inputs against its neighbours. A "get" names its item once the
// preview is loaded and falls back to "just this once" when the preview failed on version 2.
// Version 1 has no timed grant and, without a preview, leaves just Deny. An unverified client
// loses the timed grant too, so an unverified "request_access", which has no single-use answer, is
// left with Deny.
TEST(RemoteButtons, TableOverKindVersionVerifiedPreviewAndExpiry) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    core::RemoteApprovalRequest request;
    rv::PreviewState preview;
    std::int64_t at;
    V buttons;
  };
  // One millisecond past the deadline. The row that uses it expects the same three buttons as a
  // live request, all switched off, so expiry does not change the layout.
  auto expired = request("ref");
  expired.expires_at_ms = now - 1;
  const Case cases[] = {
      {"get v2 loaded", request("get"), loaded(), now,
       V{"Allow this item only", "Allow Claude Code for 10 min", "Deny"}},
      {"get v2 loading", request("get"), loading, now, V{"Allow Claude Code for 10 min (off)", "Deny"}},
      {"get v2 failed", request("get"), failed, now, V{"Allow just this once", "Allow Claude Code for 10 min", "Deny"}},
      {"get v1 failed", request("get", 1), failed, now, V{"Deny"}},
      {"get v1 loaded", request("get", 1), loaded(), now, V{"Allow this item only", "Deny"}},
      {"ref unrecognized", request("ref", 2, false), loading, now, V{"Allow just this once", "Deny"}},
      {"request_access unrecognized", request("request_access", 2, false), loading, now, V{"Deny"}},
      {"request_access verified", request("request_access"), loading, now, V{"Allow Claude Code for 10 min", "Deny"}},
      {"ref v1 unverified", request("ref", 1, false), loading, now, V{"Deny"}},
      {"expired", expired, loading, now,
       V{"Allow just this once (off)", "Allow Claude Code for 10 min (off)", "Deny (off)"}},
  };
  // The 10 is the grant length in minutes and surfaces in the "for 10 min" labels; the false
  // before it means that no answer is running. The row name is streamed because the table shares
  // one assertion.
  for (const auto& c : cases)
    EXPECT_EQ(shown(rv::remote_buttons(en(), c.request, c.preview, false, 10, c.at)), c.buttons) << c.name;
}

// While an answer runs the buttons stay in place but cannot be pressed, and the first one carries
// the spinner.
TEST(RemoteButtons, BusyDisablesAndSpins) {
  const auto buttons = rv::remote_buttons(en(), request("get"), loaded(), true, 10, now);
  for (const auto& b : buttons) EXPECT_FALSE(b.enabled);
  EXPECT_TRUE(buttons[0].spinner);
  // For a verified "ref" index 0 is the single-use answer, so index 1 is the timed grant, and the
  // 30 passed in must reach its Chinese label.
  EXPECT_EQ(rv::remote_buttons(zh(), request("ref"), loading, false, 30, now)[1].label, "放行 Claude Code 30 分钟");
}

// The calls to at(0) fix the position of a warning as well as its presence, and at() throws if the
// list comes back empty, so that case fails the test instead of reading out of range.
TEST(RemoteWarnings, EachRuleInOrder) {
  // Compares the first 52 bytes alone, which ends inside "asking"; the rest of the sentence can be
  // reworded without touching this test.
  EXPECT_EQ(rv::remote_warnings(en(), request("ref", 2, false), loading, now).at(0).substr(0, 52),
            "Your computer couldn't tell which AI client is askin");
  EXPECT_NE(rv::remote_warnings(en(), request("request_access", 2, false), loading, now)
                .at(0)
                .find("Handle this one on your computer"),
            std::string::npos);
  // Comparing with the whole vector also proves that this is the sole warning for a loaded preview
  // whose value the AI may see.
  EXPECT_EQ(rv::remote_warnings(en(), request("get"), loaded(true), now),
            std::vector<std::string>{"This item is “Use and view”: the value will enter the AI conversation"});
  // A failed preview matters on version 1 because no approving button is left then. Version 2
  // still offers "Allow just this once", so the next check expects no warning at all.
  EXPECT_NE(rv::remote_warnings(en(), request("get", 1), failed, now).at(0).find("Unlock on the computer instead"),
            std::string::npos);
  EXPECT_TRUE(rv::remote_warnings(en(), request("get", 2), failed, now).empty());
  // Expiry replaces the other warnings: this request would otherwise get the version 1
  // failed-preview text, yet the expired line is the one entry returned.
  auto gone = request("get", 1);
  gone.expires_at_ms = now - 1;
  EXPECT_EQ(rv::remote_warnings(en(), gone, failed, now), std::vector<std::string>{"This request has expired"});
}

// The subject is picked in order of usefulness: a target known on the phone or a loaded preview
// title first, then the selector as the client wrote it. Search and access requests put the
// selector in the quotation marks of the language. A "list" request names no item, so its subject
// line is hidden.
TEST(RemoteSubject, IdLikeSelectorsAndKinds) {
  auto ref = request("ref");
  // A selector in the form of an id means nothing to a reader, so it is replaced by a sentence
  // unless a local target supplies a name. Mixed case is deliberate here, since both cases count
  // as hexadecimal.
  ref.selector = "0190aBcD-1234-7abc-8def-0123456789ab";
  EXPECT_EQ(rv::remote_subject(en(), ref, std::nullopt, loading), "This item isn't on this phone yet");
  EXPECT_EQ(rv::remote_subject(en(), ref, rv::RemoteTarget{"Mine"}, loading), "Mine");
  EXPECT_EQ(rv::remote_subject(en(), request("get"), std::nullopt, loaded()), "GitHub");
  EXPECT_EQ(rv::remote_subject(en(), request("ref"), std::nullopt, loading), "github");
  EXPECT_EQ(rv::remote_subject(zh(), request("search"), std::nullopt, loading), "「github」");
  EXPECT_EQ(rv::remote_subject(en(), request("request_access"), std::nullopt, loading), "“github”");
  // With no field set, the part after the dot is empty, and the separator with its trailing space
  // remains.
  EXPECT_EQ(rv::remote_subject(en(), request("project"), std::nullopt, loading), "github · ");
  EXPECT_FALSE(rv::remote_subject_shown(request("list")));
}

// The accepted form is groups of 8, 4, 4, 4 and 12 hexadecimal digits joined by hyphens, in either
// case, filling the whole string. The rejected samples each break one part of that: a last group
// of 11 digits, an underscore for a hyphen, the letter g, a leading space, and no text at all.
TEST(RemoteSubject, LooksLikeId) {
  EXPECT_TRUE(rv::looks_like_id("01234567-89ab-cdef-ABCD-0123456789ab"));
  EXPECT_FALSE(rv::looks_like_id("01234567-89ab-cdef-ABCD-0123456789a"));
  EXPECT_FALSE(rv::looks_like_id("01234567_89ab-cdef-ABCD-0123456789ab"));
  EXPECT_FALSE(rv::looks_like_id("g1234567-89ab-cdef-ABCD-0123456789ab"));
  EXPECT_FALSE(rv::looks_like_id(" 01234567-89ab-cdef-ABCD-0123456789ab"));
  EXPECT_FALSE(rv::looks_like_id(""));
}

// The headline leaves the selector out and says "this item", since the subject line shows it. A
// known field is turned into its label in the chosen language: "totp" reads "One-Time Password" in
// English and "password" becomes 密码 in Chinese.
TEST(RemoteHeadline, NamesAndFieldLabels) {
  auto get = request("get");
  EXPECT_EQ(rv::remote_headline(en(), get, std::nullopt), "Claude Code wants to read this item");
  get.field = "totp";
  EXPECT_EQ(rv::remote_headline(en(), get, std::nullopt), "Claude Code wants to read this item's One-Time Password");
  get.field = "password";
  EXPECT_EQ(rv::remote_headline(zh(), get, std::nullopt), "Claude Code 想读取这一条的密码");
  EXPECT_EQ(rv::remote_headline(en(), request("ref", 2, false), std::nullopt),
            "Unrecognized program wants to use this item in a command it runs");
  // The detail "values" is what makes a project request one for all the variables. The client note
  // doubles as the project name on a separate line, which other kinds such as "get" do not have.
  auto project = request("project");
  project.detail = "values";
  EXPECT_EQ(rv::remote_headline(en(), project, std::nullopt), "Claude Code wants to read all of a project's variables");
  project.client_note = "web";
  EXPECT_EQ(rv::remote_project_line(zh(), project), "项目 web");
  EXPECT_FALSE(rv::remote_project_line(en(), request("get")).has_value());
}

// The same request is changed step by step, so each check builds on the values set before it. An
// empty note counts as no note and adds no separator.
TEST(RemoteWho, BothLanguages) {
  auto r = request("get");
  EXPECT_EQ(rv::remote_who(en(), r), "Claude Code");
  r.client_note = "";
  EXPECT_EQ(rv::remote_who(en(), r), "Claude Code");
  r.client_note = "web";
  EXPECT_EQ(rv::remote_who(zh(), r), "Claude Code · web");
  // From version 2 on, an unverified client loses both its name and its note, because neither can
  // be relied on to say who is asking.
  r.verified = false;
  EXPECT_EQ(rv::remote_who(en(), r), "Unrecognized program");
  EXPECT_EQ(rv::remote_who(zh(), r), "未识别的程序");
  // A version 1 request shows its name and note even though verified is still false from the step
  // above, so the flag affects this text from version 2 on.
  r.version = 1;
  EXPECT_EQ(rv::remote_who(en(), r), "Claude Code · web");
}

// Fixes the full sentence that follows the client's name, in both languages side by side, so that
// a change to one language alone shows up.
TEST(RemoteWhat, TableInBothLanguages) {
  struct Case {
    std::string kind;
    std::optional<std::string> field, detail;
    std::string en, zh;
  };
  // The two "project" rows differ by detail: "values" asks for the contents and anything unset
  // asks for names alone. The last row shows the fallback for an unknown kind, which reads like
  // "get". It also shows that the field goes into this sentence as its raw word, "password" even
  // in Chinese, whereas the headline translates it.
  const Case cases[] = {
      {"search", {}, {}, "wants to search “github” (item names only)", "想搜索「github」，只返回条目名称"},
      {"list", {}, {}, "wants to see the items open to AI", "想查看开放给 AI 的条目清单"},
      {"projects", {}, {}, "wants to see the projects open to AI", "想查看开放给 AI 的项目清单"},
      {"project", "prod", "values", "wants to read all variables in github · prod", "想读取 github · prod 的全部变量"},
      {"project", {}, {}, "wants to see variable names in github · ", "想查看 github ·  的变量名"},
      {"ref", {}, {}, "wants to use “github” in a command it's running", "想把「github」用在要运行的命令里"},
      {"fill", {}, {}, "wants to sign you in with “github” in the browser", "想用「github」替你在浏览器里登录"},
      {"request_access", {}, {}, "wants to use “github”, which isn’t open to AI", "想使用没开放给它的「github」"},
      {"ai_open",
       {},
       {},
       "wants to use “github” and is waiting for you to pick one",
       "想使用「github」，等你挑给它哪一条"},
      {"ai_dup",
       {},
       {},
       "wants to save “github”, but you already have one like it",
       "想新存「github」，库里已有很像的一条"},
      {"get", {}, {}, "wants to read “github”", "想读取「github」"},
      {"strange", "password", {}, "wants to read the password of “github”", "想读取「github」的password"},
  };
  for (const auto& c : cases) {
    auto r = request(c.kind);
    r.field = c.field;
    r.detail = c.detail;
    EXPECT_EQ(rv::remote_what(en(), r), c.en) << c.kind;
    EXPECT_EQ(rv::remote_what(zh(), r), c.zh) << c.kind;
  }
}

// The detail is text from the client side, so the parser must give a usable view for any content
// instead of failing.
TEST(RemoteDetail, MalformedDetailReadsAsEmptyAndWrongTypesAsEmptyTexts) {
  // An array, text that is not JSON, a bare JSON string, and an object whose "needs" is a number:
  // each ends as a view without needs.
  for (const char* detail : {"[1,2]", "not json", "\"text\"", "{\"needs\": 5}"}) {
    auto r = request("ai_open");
    r.detail = detail;
    EXPECT_TRUE(rv::ai_open_view_of(r).needs.empty()) << detail;
  }
  auto r = request("ai_open");
  // Mixes good and bad values at each level. In "needs" the bare 3 is dropped, leaving one entry;
  // the numeric query and title become empty texts, while "deploy", "a" and "login" survive beside
  // them.
  r.detail = R"({"needs":[3,{"query":7,"reason":"deploy","candidates":[{"item_id":"a","title":1,"kind":"login"},5]}],
                 "link_to":"web"})";
  const auto view = rv::ai_open_view_of(r);
  // An assertion that stops the test, since the lines below index the first need.
  ASSERT_EQ(view.needs.size(), 1u);
  EXPECT_EQ(view.needs[0].query, "");
  EXPECT_EQ(view.needs[0].reason, "deploy");
  // A candidate that is not an object is kept as an all-empty entry, so two candidates come back.
  // This differs from "needs", where such an entry is left out.
  EXPECT_EQ(view.needs[0].candidates, (std::vector<ai::AiOpenCandidateView>{{"a", "", "login", ""}, {"", "", "", ""}}));
  EXPECT_EQ(view.link_to, "web");
  EXPECT_TRUE(view.on_paired_device);

  auto dup = request("ai_dup");
  // The op "project_capture" becomes a flag in the view, and an existing item that gives just its
  // id is accepted.
  dup.detail = R"({"op":"project_capture","new_title":"GH","existing":{"item_id":"e"},"same":["title",3],
                   "project":"web","stashed":true})";
  const auto dv = rv::ai_duplicate_view_of(dup);
  EXPECT_TRUE(dv.project_capture);
  EXPECT_EQ(dv.new_title, "GH");
  EXPECT_EQ(dv.existing.item_id, "e");
  // Here a number is turned into its text, 3 into "3", unlike the single fields above, where a
  // number reads as empty.
  EXPECT_EQ(dv.same, (std::vector<std::string>{"title", "3"}));
  EXPECT_EQ(dv.project, "web");
  EXPECT_TRUE(dv.stashed);
}

// Three needs yield one reason line, because the empty reason and the absent one are skipped.
TEST(RequestAccessLines, ReasonsLinkAndAfterAllow) {
  auto r = request("request_access");
  r.detail = R"({"needs":[{"query":"a","reason":"deploy"},{"query":"b","reason":""},{"query":"c"}],"link_to":"web"})";
  const auto lines = rv::request_access_lines(en(), r);
  EXPECT_EQ(lines.reasons, std::vector<std::string>{"deploy"});
  EXPECT_EQ(lines.link_line, "Also add it to web");
  EXPECT_TRUE(lines.after_allow.has_value());
  // Without a verified client the line about what happens after allowing goes away, in step with
  // the button table, where such a request can only be denied.
  r.verified = false;
  EXPECT_FALSE(rv::request_access_lines(en(), r).after_allow.has_value());
}

// A summary closed as "merged" gets no sheet, while an empty reason means that the time ran out
// and does get one.
TEST(RemoteSummary, SentencesIconsAndLead) {
  EXPECT_FALSE(rv::summary_sheet_shown({"c", {}, "merged"}));
  EXPECT_TRUE(rv::summary_sheet_shown({"c", {}, ""}));
  EXPECT_EQ(rv::summary_closing(en(), ""), "Time's up — your computer locked itself.");
  EXPECT_EQ(rv::summary_closing(en(), "revoked"), "You locked your computer.");
  EXPECT_EQ(rv::summary_closing(zh(), "unlocked_here"), "你已在电脑上解锁，放行到此结束。");
  // An entry in corner brackets is a search when there is text between them. Empty brackets hold
  // no search words, so they get the same icon as a plain item title.
  EXPECT_EQ(rv::summary_read_icon("「」"), rv::ReadIcon::Password);
  EXPECT_EQ(rv::summary_read_icon("「x」"), rv::ReadIcon::Search);
  EXPECT_EQ(rv::summary_read_icon("GitHub"), rv::ReadIcon::Password);
  EXPECT_EQ(rv::summary_lead(en(), {"Cursor", {}, ""}), "Cursor didn't read any items.");
  EXPECT_EQ(rv::summary_lead(zh(), {"Cursor", {"a"}, ""}), "Cursor 这段时间读取了：");
}

// A relay client whose answers the test settles.
class FakeApprovalService : public core::NoopRemoteApprovalService {
 public:
  // One record type serves the four answering methods. The defaults let a call without minutes,
  // picks or a flag be written as a single word, such as {"deny"}.
  struct Call {
    std::string what;
    std::int64_t minutes = 0;
    std::vector<std::string> picks{};
    bool flag = false;
  };
  std::vector<Call> calls;
  // Shared by all the answering methods, so a test settles whichever answer it started without
  // knowing which method was called. Until then the answer stays pending and the busy state can be
  // observed.
  app_core::async::Promise<void, core::ServiceError> answer;
  app_core::async::Promise<core::RemoteApprovalPreview, core::ServiceError> previewed;

  core::Task<void> answer_item(const core::RemoteApprovalRequest&) override { return record({"item"}); }
  core::Task<void> grant(const core::RemoteApprovalRequest&, std::int64_t minutes) override {
    return record({"grant", minutes});
  }
  core::Task<void> deny(const core::RemoteApprovalRequest&) override { return record({"deny"}); }
  // Stores the word itself as the name of the call, so the AI tests can check exactly what would
  // be sent.
  core::Task<void> answer_ai(const core::RemoteApprovalRequest&, const std::string& word,
                             const std::vector<std::string>& picks, bool flag) override {
    return record({word, 0, picks, flag});
  }
  core::Task<core::RemoteApprovalPreview> preview(const core::RemoteApprovalRequest&) override {
    return previewed.future();
  }

 private:
  // The call is stored before the pending future is returned, which lets tests inspect it while
  // the answer is still unsettled.
  core::Task<void> record(Call call) {
    calls.push_back(std::move(call));
    return answer.future();
  }
};

// Members are initialized in declaration order, and later ones use earlier ones: the scope needs
// the service, and the model needs the scope and the fields its callbacks write to. Keep that
// order when adding members.
struct RemoteApprovalSheet : ::testing::Test {
  void SetUp() override {
    app_core::testing::ensure_application();
    // Runs after the model has been constructed. It places the request as the incoming one, so
    // that a test can tell whether an answer cleared it.
    scope.set(core::incoming_remote_request_provider, std::optional(request("get")));
  }
  std::shared_ptr<FakeApprovalService> service = std::make_shared<FakeApprovalService>();
  app_core::state::Scope scope{{app_core::state::override_value(
      core::remote_approval_service_provider, std::shared_ptr<core::RemoteApprovalService>(service))}};
  int redraws = 0;
  std::vector<std::pair<std::string, rv::ToastKind>> closed;
  rv::RemoteApprovalSheetModel model{
      scope, request("get"), en(),
      rv::SheetCallbacks{[this] { ++redraws; },
                         [this](const std::string& text, rv::ToastKind kind) { closed.emplace_back(text, kind); }}};
  bool incoming_cleared() { return !scope.read(core::incoming_remote_request_provider).has_value(); }
};

// The fake holds the preview back after start(), so the loading state is visible first. Completing
// it reaches the model at once, without an event loop, and asks for exactly one redraw.
TEST_F(RemoteApprovalSheet, PreviewLoadsAndFails) {
  model.start();
  EXPECT_TRUE(rv::preview_loading(model.request(), model.preview()));
  service->previewed.complete(core::RemoteApprovalPreview{"i1", "GitHub", true});
  EXPECT_EQ(model.preview().preview->title, "GitHub");
  EXPECT_EQ(redraws, 1);
}

// Covers the four answers of the sheet from press to toast, including the busy state between the
// two.
TEST_F(RemoteApprovalSheet, EachSuccessToast) {
  struct Case {
    RemoteAnswer answer;
    std::string call;
    std::string toast;
  };
  const Case cases[] = {{RemoteAnswer::Item, "item", "Sent to your computer"},
                        {RemoteAnswer::Once, "grant", "Allowed once"},
                        {RemoteAnswer::Grant, "grant", "Allowed Claude Code for 30 min"},
                        {RemoteAnswer::Deny, "deny", "Denied"}};
  for (const auto& c : cases) {
    // Each case gets its own fake and scope, so its list of calls starts empty and its answer is
    // still unsettled.
    auto fake = std::make_shared<FakeApprovalService>();
    app_core::state::Scope own{{app_core::state::override_value(core::remote_approval_service_provider,
                                                                std::shared_ptr<core::RemoteApprovalService>(fake))}};
    std::vector<std::string> toasts;
    rv::RemoteApprovalSheetModel sheet(
        own, request("get"), en(), {[] {}, [&](const std::string& text, rv::ToastKind) { toasts.push_back(text); }});
    // Thirty minutes are passed for each answer, but just the timed grant may forward them. "Once"
    // also goes out through grant(), with 0 minutes, which is how the two are told apart in the
    // check below.
    sheet.answer(c.answer, 30);
    EXPECT_TRUE(sheet.busy());
    fake->answer.complete({});
    ASSERT_EQ(fake->calls.size(), 1u);
    EXPECT_EQ(fake->calls[0].what, c.call);
    EXPECT_EQ(fake->calls[0].minutes, c.answer == RemoteAnswer::Grant ? 30 : 0);
    EXPECT_EQ(toasts, std::vector<std::string>{c.toast});
  }
}

TEST_F(RemoteApprovalSheet, SettledFailuresCloseWithTheirToasts) {
  // The cause decides; the text (the relay's own words, any language) does not.
  struct Case {
    core::ServiceError error;
    std::string toast;
  };
  // Each cause appears twice with different messages, one of them unrelated, in Chinese or empty,
  // and both rows expect the same toast.
  const Case cases[] = {
      {{"RemoteAnsweredEarlier", core::ErrorKind::Text, core::ErrorCause::RemoteAnsweredEarlier},
       "You already answered this a moment ago; your first answer stands"},
      {{"anything at all", core::ErrorKind::Text, core::ErrorCause::RemoteAnsweredEarlier},
       "You already answered this a moment ago; your first answer stands"},
      {{"409 already answered", core::ErrorKind::Text, core::ErrorCause::RemoteAnsweredElsewhere},
       "Another device already answered"},
      {{"冲突：已被处理", core::ErrorKind::Text, core::ErrorCause::RemoteAnsweredElsewhere},
       "Another device already answered"},
      {{"410 gone", core::ErrorKind::Text, core::ErrorCause::RemoteExpired}, "This request has expired"},
      {{"", core::ErrorKind::Text, core::ErrorCause::RemoteExpired}, "This request has expired"}};
  for (const auto& c : cases) {
    auto fake = std::make_shared<FakeApprovalService>();
    app_core::state::Scope own{{app_core::state::override_value(core::remote_approval_service_provider,
                                                                std::shared_ptr<core::RemoteApprovalService>(fake))}};
    // The scope is local to the case, so the incoming request has to be placed in it as well;
    // otherwise the final check that it was cleared would pass without proving anything.
    own.set(core::incoming_remote_request_provider, std::optional(request("get")));
    std::vector<std::pair<std::string, rv::ToastKind>> toasts;
    rv::RemoteApprovalSheetModel sheet(
        own, request("get"), en(), {[] {}, [&](const std::string& t, rv::ToastKind k) { toasts.emplace_back(t, k); }});
    sheet.answer(RemoteAnswer::Deny, 10);
    fake->answer.complete(std::unexpected(c.error));
    ASSERT_EQ(toasts.size(), 1u) << c.error.message;
    EXPECT_EQ(toasts[0].first, c.toast);
    EXPECT_EQ(toasts[0].second, rv::ToastKind::Warning);
    EXPECT_FALSE(own.read(core::incoming_remote_request_provider).has_value());
  }
}

// An ordinary failure can be tried again, so the sheet stays open, shows a hint, and leaves the
// incoming request in place.
TEST_F(RemoteApprovalSheet, OtherErrorKeepsTheSheetWithTheHintAndButtonsBack) {
  model.answer(RemoteAnswer::Deny, 10);
  // No cause is given, and that is what makes this an ordinary failure.
  service->answer.complete(std::unexpected(core::ServiceError{"network down"}));
  EXPECT_TRUE(closed.empty());
  EXPECT_FALSE(model.busy());
  ASSERT_TRUE(model.error().has_value());
  EXPECT_FALSE(model.error()->empty());
  EXPECT_FALSE(incoming_cleared());
  // Feeds the model's own busy flag into the button rules to show that Deny, the last button, can
  // be pressed again.
  EXPECT_TRUE(rv::remote_buttons(en(), model.request(), failed, model.busy(), 10, now).back().enabled);
}

// A failure whose text merely names a settling status is an ordinary one.
TEST_F(RemoteApprovalSheet, ASettlingWordInTheTextAloneSettlesNothing) {
  for (const char* text : {"409 already answered", "410 gone", "RemoteAnsweredEarlier"}) {
    auto fake = std::make_shared<FakeApprovalService>();
    app_core::state::Scope own{{app_core::state::override_value(core::remote_approval_service_provider,
                                                                std::shared_ptr<core::RemoteApprovalService>(fake))}};
    own.set(core::incoming_remote_request_provider, std::optional(request("get")));
    std::vector<std::string> toasts;
    rv::RemoteApprovalSheetModel sheet(own, request("get"), en(),
                                       {[] {}, [&](const std::string& t, rv::ToastKind) { toasts.push_back(t); }});
    sheet.answer(RemoteAnswer::Deny, 10);
    // The same kind of message as in the settled cases, but with the cause left at its default.
    fake->answer.complete(std::unexpected(core::ServiceError{text, core::ErrorKind::Text}));
    EXPECT_TRUE(toasts.empty()) << text;
    EXPECT_FALSE(sheet.busy()) << text;
    EXPECT_TRUE(sheet.error().has_value()) << text;
    EXPECT_TRUE(own.read(core::incoming_remote_request_provider).has_value()) << text;
  }
}

// What closes the sheet is the change from listed to not listed. A list that lacked the request
// both before and after says nothing about an answer, so the first call must leave the sheet open.
TEST_F(RemoteApprovalSheet, AnsweredElsewhereCloses) {
  const std::vector<core::RemoteApprovalRequest> with{request("get")}, without{};
  model.pending_changed(without, without);
  EXPECT_TRUE(closed.empty());
  model.pending_changed(with, without);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].first, "Another device already answered");
}

// While this sheet's own answer is pending, the request leaving the list must not be reported as
// another device's doing; the outcome of the running answer decides what is shown.
TEST_F(RemoteApprovalSheet, AnsweredElsewhereWaitsWhileAnAnswerRuns) {
  model.answer(RemoteAnswer::Deny, 10);
  model.pending_changed({request("get")}, {});
  EXPECT_TRUE(closed.empty());
}

struct RemoteAiPick : RemoteApprovalSheet {
  app_core::async::Promise<std::optional<ai::AiOpenDecision>, std::monostate> open_dialog;
  app_core::async::Promise<std::optional<ai::AiDuplicateDecision>, std::monostate> dup_dialog;
  int opened = 0;
  std::vector<std::string> toasts;

  // The callbacks capture this and write to the fixture, so they must not be used after the test
  // ends. Both dialogs share one counter, which is enough to show whether any dialog opened.
  rv::AiPickDialogs dialogs() {
    return {[this](const ai::AiOpenRequestView&) {
              ++opened;
              return open_dialog.future();
            },
            [this](const ai::AiDuplicateRequestView&) {
              ++opened;
              return dup_dialog.future();
            },
            [this](const std::string& text, rv::ToastKind) { toasts.push_back(text); }};
  }
};

// Expiry is checked before a dialog opens, so the returned future is ready straight away. The
// expired request is still removed as the incoming one.
TEST_F(RemoteAiPick, ExpiredShowsOnlyTheToast) {
  auto r = request("ai_open");
  r.expires_at_ms = now - 1;
  scope.set(core::incoming_remote_request_provider, std::optional(r));
  auto done = rv::show_ai_pick(scope, r, en(), dialogs(), now);
  EXPECT_TRUE(done.is_ready());
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(toasts, std::vector<std::string>{"This request has expired"});
  EXPECT_TRUE(incoming_cleared());
}

// Closing the dialog is not a refusal: nothing goes to the computer and no toast appears. An
// explicit Deny or Cancel, by contrast, is sent.
TEST_F(RemoteAiPick, DismissedSendsNothing) {
  rv::show_ai_pick(scope, request("ai_open"), en(), dialogs(), now);
  open_dialog.complete(std::optional<ai::AiOpenDecision>());
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(service->calls.empty());
  EXPECT_TRUE(toasts.empty());
}

TEST_F(RemoteAiPick, OpenSendsWordPicksAndFlagInOrder) {
  auto r = request("ai_open");
  r.id = "r1";
  scope.set(core::incoming_remote_request_provider, std::optional(r));
  rv::show_ai_pick(scope, r, en(), dialogs(), now);
  // The second pick is empty on purpose. It has to arrive in its place, because dropping it would
  // shift the picks that follow.
  open_dialog.complete(std::optional(ai::AiOpenDecision{ai::AiOpenChoice::AllowAlways, {"a", ""}, true}));
  ASSERT_EQ(service->calls.size(), 1u);
  EXPECT_EQ(service->calls[0].what, "allow_always");
  EXPECT_EQ(service->calls[0].picks, (std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(service->calls[0].flag);
  // The call is already recorded at this point; the toast and the clearing of the request are
  // checked once the service has accepted it.
  service->answer.complete({});
  EXPECT_EQ(toasts, std::vector<std::string>{"Sent to your computer"});
  EXPECT_TRUE(incoming_cleared());
}

// Cancel is a decision, so it travels as the word "cancel" with no picks, and success shows the
// same wording as a denial instead of "sent".
TEST_F(RemoteAiPick, DuplicateCancelIsSentAndToastsDenied) {
  rv::show_ai_pick(scope, request("ai_dup"), zh(), dialogs(), now);
  dup_dialog.complete(std::optional(ai::AiDuplicateDecision{ai::AiDuplicateChoice::Cancel, false}));
  ASSERT_EQ(service->calls.size(), 1u);
  EXPECT_EQ(service->calls[0].what, "cancel");
  EXPECT_TRUE(service->calls[0].picks.empty());
  service->answer.complete({});
  EXPECT_EQ(toasts, std::vector<std::string>{"已拒绝"});
}

// The dialog has already given its decision here, so the failure is reported by a toast, and the
// request stays incoming.
TEST_F(RemoteAiPick, OrdinaryFailureKeepsTheIncomingRequest) {
  scope.set(core::incoming_remote_request_provider, std::optional(request("ai_open")));
  rv::show_ai_pick(scope, request("ai_open"), en(), dialogs(), now);
  open_dialog.complete(std::optional(ai::AiOpenDecision{ai::AiOpenChoice::Deny, {}, false}));
  service->answer.complete(std::unexpected(core::ServiceError{"network down"}));
  EXPECT_EQ(toasts.size(), 1u);
  EXPECT_FALSE(incoming_cleared());
}

}  // namespace remote_approval_rules_test
