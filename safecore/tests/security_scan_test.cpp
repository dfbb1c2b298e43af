#include "safecore/api/watchtower/scan.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "safecore/api/watchtower/secret_values.hpp"
#include "safecore/session/lock.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/item_fixture.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "watchtower_core/tests/https/https_stand_in.hpp"

namespace safecore::api::watchtower {
namespace security_scan_test {

namespace checks = watchtower_core::checks;

// Every password rates 4: only the length rule makes one weak here.
std::uint8_t strong(const base::SecretString& /*password*/) { return 4; }

// Handed to the scan as its time, so day counts and expiry in the expected messages do not depend
// on the day the tests run.
constexpr std::int64_t now = 1'767'225'600'000;  // 2026-01-01 00:00 UTC

vault_core::ItemPayload payload_of(std::string title, vault_core::ItemBody body) {
  vault_core::ItemPayload payload;
  payload.title = title;
  payload.body = std::move(body);
  return payload;
}

// Every URL given here matches by base domain; a test that needs another match mode appends its
// own LoginUrl afterwards.
vault_core::LoginBody login(std::string password, std::vector<std::string> urls = {}) {
  vault_core::LoginBody body;
  body.password = base::SecretString(password);
  for (auto& url : urls)
    body.urls.push_back(vault_core::LoginUrl{base::SecretString(url), vault_core::UrlMatchMode::BaseDomain});
  return body;
}

// Each pair is a stage and a literal. An empty stage leaves the value's stage unset, so {"",
// "short"} is the value without a stage and {"prod", "short"} the one for prod.
vault_core::ProjectVariable secret_variable(std::string key,
                                            std::vector<std::pair<std::string, std::string>> literals) {
  vault_core::ProjectVariable variable;
  variable.key = key;
  variable.secret = true;
  for (auto& [stage, value] : literals) {
    vault_core::VariableValue v;
    if (!stage.empty()) v.stage = base::SecretString(stage);
    v.value = vault_core::LiteralSource{base::SecretString(value)};
    variable.values.push_back(std::move(v));
  }
  return variable;
}

// gtest builds a new fixture for each test, so the audit member starts with nothing cached. Tests
// that call audit_state() instead share one object with the whole process and must clear or
// restore what they touch.
class SecurityScan : public test::ItemVaults {
 protected:
  void SetUp() override { open_vault("default"); }

  // A failed create is recorded as a test failure and gives an empty id, so the caller carries on
  // instead of dereferencing a missing record.
  std::string add(vault_core::ItemPayload payload) {
    auto& h = handle();
    auto record = h.manager.edits().create_item(h.keys, std::move(payload));
    EXPECT_TRUE(record);
    return record ? record->id.to_string() : std::string();
  }

  // Offline scan with the estimator that rates everything 4. On failure it returns a default
  // report, so the caller's own checks still run; tests that expect an error call security_scan
  // directly.
  WatchtowerReportDto scan(std::int32_t tz = 0) {
    auto report = security_scan(state, audit, ScanRequest{now, false, tz}, &strong);
    EXPECT_TRUE(report) << (report ? "" : report.error().describe());
    return report ? std::move(*report) : WatchtowerReportDto{};
  }

  // Keeps the report's order and repeats, so comparing with a one-element vector also proves that
  // no second finding of that kind exists.
  std::vector<std::string> messages_of(const WatchtowerReportDto& report, std::string_view kind) {
    std::vector<std::string> out;
    for (const auto& f : report.findings)
      if (f.kind == kind) out.push_back(f.message);
    return out;
  }

  // The record beside the sentence: what the screens word the finding from.
  using Record = std::tuple<std::string, std::optional<std::int64_t>, bool>;
  std::vector<Record> records_of(const WatchtowerReportDto& report, std::string_view kind) {
    std::vector<Record> out;
    for (const auto& f : report.findings)
      if (f.kind == kind) out.emplace_back(f.title, f.count, f.expired);
    return out;
  }

  AuditState audit;
};

// Many items are read on several threads: one whose file no longer passes
// its signature check is left out, and every other one is still scanned.
TEST_F(SecurityScan, AnItemFailingItsCheckAmongManyIsLeftOutAndTheRestScanned) {
  // The passwords run from "p0" to "p149", at most four characters each, so the length rule
  // reports every item as weak and the set of weak ids shows which items were scanned.
  auto& h = handle();
  std::vector<std::string> made_ids;
  auto made = h.manager.run_batch(h.keys, [&]() -> vault_core::VaultResult<void> {
    for (int i = 0; i < 150; ++i) {
      auto record =
          h.manager.edits().create_item(h.keys, payload_of(fmt::format("Short {}", i), login(fmt::format("p{}", i))));
      if (!record) return std::unexpected(record.error());
      made_ids.push_back(record->id.to_string());
    }
    return {};
  });
  ASSERT_TRUE(made);
  const auto weak_ids = [&](const WatchtowerReportDto& report) {
    std::set<std::string> out;
    for (const auto& f : report.findings)
      if (f.kind == "weak_password") out.insert(f.item_id);
    return out;
  };
  // All 150 must be found before the damage; otherwise an id absent later could have been absent
  // from the start.
  const std::set<std::string> every(made_ids.begin(), made_ids.end());
  ASSERT_EQ(weak_ids(scan()), every);

  // Flips the lowest bit of the middle byte. The file stays in place with the same length, so only
  // its content can give the damage away.
  const auto file = vault_core::item_path(folder(), *base::parse_uuid(made_ids[61]));
  std::string text = test::read_text(file);
  text[text.size() / 2] = static_cast<char>(text[text.size() / 2] ^ 0x01);
  test::write_text(file, text);
  std::set<std::string> others = every;
  others.erase(made_ids[61]);
  // The first scan left its entries in audit. A new state does not have them, so the damaged item
  // cannot be answered from there.
  AuditState nothing_kept;
  auto fresh = security_scan(state, nothing_kept, ScanRequest{now, false, 0}, &strong);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(weak_ids(*fresh), others);
}

// Rates a password weak when it starts with "weak"; each rating counted.
std::atomic<int> ratings{0};
// The estimator is a plain function and has to count in a global. That count runs on from test to
// test, so it is set to zero just before the scan being measured.
std::uint8_t weak_by_prefix(const base::SecretString& password) {
  ++ratings;
  return password.view().starts_with("weak") ? 1 : 4;
}

// A password several items share is rated once (the estimator is the
// costliest step of a scan), and each of them has its score: every holder
// of a weak shared password is reported weak, as when each was rated.
TEST_F(SecurityScan, ASharedPasswordIsRatedOnceForEveryItemHoldingIt) {
  for (const char* title : {"A", "B", "C"}) add(payload_of(title, login("weak-shared-password")));
  for (const char* title : {"D", "E"}) add(payload_of(title, login("strong-shared-password")));
  add(payload_of("F", login("weak-own-password")));
  add(payload_of("G", login("strong-own-password")));
  ratings = 0;
  auto report = security_scan(state, audit, ScanRequest{now, false, 0}, &weak_by_prefix);
  ASSERT_TRUE(report) << report.error().describe();
  // Seven items hold four different passwords: one shared by A, B and C, one shared by D and E,
  // and one each for F and G.
  EXPECT_EQ(ratings.load(), 4);
  std::vector<std::string> weak;
  for (const auto& f : report->findings)
    if (f.kind == "weak_password") weak.push_back(f.title);
  // Sorted because only who is reported matters here, not the order. All the passwords are long,
  // so the length rule adds nobody and the prefix alone decides.
  std::ranges::sort(weak);
  EXPECT_EQ(weak, (std::vector<std::string>{"A", "B", "C", "F"}));
}

TEST_F(SecurityScan, EmptyVaultScoresFullAndAsksNothing) {
  const auto report = scan();
  EXPECT_EQ(report.score, 100u);
  EXPECT_EQ(report.issue_count, 0u);
  EXPECT_TRUE(report.kind_counts.empty());
  EXPECT_FALSE(report.breach_check_incomplete);
  EXPECT_EQ(report.generated_at, now);
}

// SetUp has opened the vault, so it is locked again first. The scan must fail with NotUnlocked
// rather than return an empty report, which would look like a perfect score.
TEST_F(SecurityScan, LockedVaultIsNotUnlocked) {
  lock_vault("default");
  const auto report = security_scan(state, audit, ScanRequest{now, false, 0}, &strong);
  ASSERT_FALSE(report);
  ASSERT_NE(report.error().ffi_error(), nullptr);
  EXPECT_TRUE(std::holds_alternative<FfiError::NotUnlocked>(report.error().ffi_error()->value()));
}

TEST_F(SecurityScan, CardExpiryAtTheMonthsLastLocalMillisecond) {
  vault_core::CreditCardBody card;
  card.number = base::SecretString("4111111111111111");
  card.expiry_month = 12;
  card.expiry_year = 2025;
  add(payload_of("Card", card));
  const auto report = scan(480);
  // 2025-12-31 23:59:59.999 at UTC+8 is 15:59:59.999 UTC: expired at now.
  EXPECT_EQ(messages_of(report, "expiring_soon"), std::vector<std::string>{"「Card」已过期"});
  // An expired item has no day count: the count is empty and the expired flag is set.
  EXPECT_EQ(records_of(report, "expiring_soon"), (std::vector<Record>{{"Card", std::nullopt, true}}));
  // Midnight UTC on 1 January is 1,767,225,600,000. Taking off 1 ms and 480 minutes (28,800,000
  // ms) leaves 1,767,196,799,999.
  EXPECT_EQ(*days_from_civil(2026, 1, 1) * day_ms - 1 - 480 * 60'000, 1'767'196'799'999);
}

TEST_F(SecurityScan, ParseDateForms) {
  // A date stands for the last millisecond of its day in UTC, so something dated today has not
  // expired until the day is over.
  const std::int64_t end_of_march_5 = *days_from_civil(2026, 3, 5) * day_ms + day_ms - 1;
  // Accepted: one-digit parts, any mix of the three separators, surrounding spaces and a plus
  // sign.
  for (const char* taken : {"2026-3-5", "2026/03/05", " 2026.03.05 ", "2026-03/05", "+2026-+3-5"})
    EXPECT_EQ(parse_date(taken), end_of_march_5) << taken;
  // Refused: another order of parts, a missing or extra part, a time after the date, years 1899
  // and 10000, month 13, day 0 and a negative month.
  for (const char* refused : {"05/03/2026", "2026-03", "2026-03-05T10:00", "1899-12-31", "2026-13-01", "2026-1-0",
                              "2026--1-5", "-", "2026-03-05-01", "10000-01-01"})
    EXPECT_FALSE(parse_date(refused)) << refused;
  // The day is not checked against the length of its month. February 2026 has 28 days, so day 31
  // runs three days over and becomes 3 March.
  EXPECT_EQ(parse_date("2026-2-31"), *days_from_civil(2026, 3, 3) * day_ms + day_ms - 1);
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
  // 30 years of 365 days make 10,950, the leap days from 1972 to 1996 add 7, and January and
  // February of 2000 add 31 + 29: 11,017.
  EXPECT_EQ(days_from_civil(2000, 3, 1), 11'017);
  EXPECT_FALSE(days_from_civil(2000, 0, 1));
}

// The earlier of the reminder and the body date counts. 1 June is 151 days after now, so the
// reminder at 40 days wins for Early, and the body date wins over the reminder at 400 days for
// Late.
TEST_F(SecurityScan, ReminderEarlierThanTheBodyDateWins) {
  vault_core::ApiTokenBody token;
  token.token = base::SecretString("tok-abcdefgh");
  token.expires_at = base::SecretString("2026-06-01");
  auto early = payload_of("Early", token);
  vault_core::Reminder reminder;
  reminder.kind = vault_core::ReminderKind::Expiry;
  reminder.due_at = now + 40 * day_ms;
  reminder.lead_days = 45;
  early.reminder = reminder;
  add(early);
  auto late = payload_of("Late", token);
  // Only the due date changes; the 45-day lead stays on this reminder too. It does not widen the
  // window for Late, whose deciding date is the body's.
  reminder.due_at = now + 400 * day_ms;
  late.reminder = reminder;
  add(late);
  const auto report = scan();
  // Early: 40 days ahead inside its own 45-day window. Late: the body date,
  // five months ahead, is outside the default 30 days.
  EXPECT_EQ(messages_of(report, "expiring_soon"), std::vector<std::string>{"「Early」将在 40 天内过期"});
  EXPECT_EQ(records_of(report, "expiring_soon"), (std::vector<Record>{{"Early", 40, false}}));
}

// "short" stands three times in one project and gives one finding, named after the first variable
// that holds it. The literal equal to the login's password is not reported as reused, and the
// reference brings no literal of its own.
TEST_F(SecurityScan, ProjectLiteralsAreAuditedOnceAndNotBesideTheirLogin) {
  add(payload_of("Login", login("shared-with-login")));
  vault_core::ProjectBody project;
  project.variables.push_back(secret_variable("API_KEY", {{"", "short"}, {"prod", "short"}}));
  project.variables.push_back(secret_variable("OTHER", {{"", "short"}, {"", "shared-with-login"}}));
  vault_core::ProjectVariable reference;
  reference.key = base::SecretString("REF");
  reference.secret = true;
  reference.values.push_back(vault_core::VariableValue{std::nullopt, vault_core::RefSource{base::Uuid{}, "password"}});
  project.variables.push_back(reference);
  add(payload_of("App", project));
  const auto report = scan();
  // The message shows 4/4 because the estimator rated the value 4; its five characters alone made
  // it weak.
  EXPECT_EQ(messages_of(report, "weak_password"),
            std::vector<std::string>{"「App · API_KEY」密码强度过低(zxcvbn 评分 4/4)"});
  EXPECT_TRUE(messages_of(report, "reused_password").empty());
}

TEST_F(SecurityScan, ExposureNeedsAValueTheItemStillHolds) {
  const std::string id = add(payload_of("Mail", login("leaked-password-1")));
  const auto item_id = *base::parse_uuid(id);
  {
    // The inner block ends the guard on the slot before the scan, which needs the slot to read the
    // hits.
    auto slot = audit.last_ai_chat_scan().lock();
    ASSERT_TRUE(slot);
    LastAiChatScan last;
    // One client comes twice on purpose: the detail below names each client once, in the order
    // first seen.
    for (const char* client : {"Claude Code", "bash", "Claude Code"})
      last.hits.push_back(
          AiChatHit{"/h", client, item_id, 0, watchtower_core::ai_chat::secret_value_sha1("leaked-password-1"), 1});
    **slot = std::move(last);
  }
  auto report = scan();
  ASSERT_FALSE(report.findings.empty());
  EXPECT_EQ(report.findings[0].kind, "exposed_in_ai_chat");
  EXPECT_EQ(report.findings[0].severity, "critical");
  EXPECT_EQ(report.findings[0].message, "「Mail」出现在本机 AI 工具或终端的记录里");
  EXPECT_EQ(report.findings[0].detail, "Claude Code · bash");
  EXPECT_EQ(report.findings[0].item_id, id);

  auto& h = handle();
  // The recorded hits stay as they are; only the password changes. Its new digest no longer equals
  // the one in the hits, so the finding goes. The final 1 is the version of the newly created item
  // that the update starts from.
  ASSERT_TRUE(h.manager.edits().update_item(h.keys, item_id, payload_of("Mail", login("changed-password-2")), 1));
  EXPECT_TRUE(messages_of(scan(), "exposed_in_ai_chat").empty());
}

TEST_F(SecurityScan, LoginsOfTwoFactorSitesWithoutCodes) {
  auto with_code = login("long-password-1", {"https://github.com/login"});
  with_code.totp = base::SecretString("JBFHX9CSUMMI2IFV");
  add(payload_of("WithCode", with_code));
  // The known site is the second URL, after one that is not known, so a scan looking only at the
  // first would miss it.
  add(payload_of("NoCode", login("long-password-2", {"https://nosuchsite.invalid", "https://github.com/"})));
  auto never = login("long-password-3");
  never.urls.push_back(vault_core::LoginUrl{"https://github.com/", vault_core::UrlMatchMode::Never});
  // A URL whose mode is Never does not count as the login's site, so this item is not asked for a
  // code.
  add(payload_of("Never", never));
  EXPECT_EQ(messages_of(scan(), "missing_totp"), std::vector<std::string>{"「NoCode」支持 2FA 但尚未启用"});
}

TEST_F(SecurityScan, OnlineScanAsksTheConfiguredServiceOfflineNever) {
  add(payload_of("Mail", login("breached-password-1")));
  const std::string digest = watchtower_core::checks::breached::digest_hex("breached-password-1");
  test_support::HttpsStandIn server(dir.path(), [&](const test_support::StandInRequest& request) {
    // The path may carry only the first five hex digits of the digest. The reply lists the
    // remaining digits with a count, and the scan has to match them itself; any other path gets a
    // 404.
    if (request.path != "/range/" + digest.substr(0, 5)) return test_support::StandInReply{404, ""};
    return test_support::StandInReply{200, digest.substr(5) + ":120\r\n"};
  });
  watchtower_core::checks::breached::RangeServiceSettings settings;
  settings.base_url = server.origin() + "/range/";
  settings.ca_file = server.ca_file();
  audit.set_range_service(settings);

  // The offline scan must come first: once an online scan has cached the count, an absence of
  // requests would prove nothing.
  EXPECT_TRUE(messages_of(scan(), "pwned_password").empty());
  EXPECT_TRUE(server.requests().empty());

  auto online = security_scan(state, audit, ScanRequest{now, true, 0}, &strong);
  ASSERT_TRUE(online);
  ASSERT_EQ(online->findings.size(), 1u);
  EXPECT_EQ(online->findings[0].message, "「Mail」的密码已在已知数据泄露中出现 120 次");
  EXPECT_EQ(online->findings[0].severity, "critical");
  EXPECT_FALSE(online->breach_check_incomplete);
  EXPECT_EQ(server.requests().size(), 1u);
  // Cached: the next online scan asks nothing.
  ASSERT_TRUE(security_scan(state, audit, ScanRequest{now, true, 0}, &strong));
  EXPECT_EQ(server.requests().size(), 1u);
}

// A lock while the breach pass waits for the range service: no range is
// asked after it, the scan ends NotUnlocked, and no count of the locked
// vault's passwords stays in the cache the lock emptied.
TEST_F(SecurityScan, ALockDuringTheBreachPassEndsItAtTheNextRangeWithNothingCached) {
  // A set, because two passwords could share a five-digit prefix and would then need only one
  // range.
  std::set<std::string> prefixes;
  for (int i = 0; i < 24; ++i) {
    const std::string password = fmt::format("breach-pass-{}", i);
    add(payload_of(fmt::format("Login {}", i), login(password)));
    prefixes.insert(checks::breached::digest_hex(password).substr(0, 5));
  }
  // The lock empties the process's own audit state.
  AuditState& shared = audit_state();
  // Counts left by an earlier test in this process would let the scan skip requests or spoil the
  // size check at the end.
  shared.clear_breach_cache();
  std::mutex mutex;
  std::condition_variable changed;
  bool asked = false;
  bool locked = false;
  // Every request is held here until the test has locked the vaults, which pins the lock to the
  // middle of the breach pass. The wait gives up the mutex, so other requests and the test thread
  // can go on.
  test_support::HttpsStandIn server(dir.path(), [&](const test_support::StandInRequest&) {
    std::unique_lock hold(mutex);
    asked = true;
    changed.notify_all();
    changed.wait(hold, [&] { return locked; });
    return test_support::StandInReply{200, ""};
  });
  const auto kept_settings = shared.range_service();
  checks::breached::RangeServiceSettings settings;
  settings.base_url = server.origin() + "/range/";
  settings.ca_file = server.ca_file();
  shared.set_range_service(settings);

  CoreResult<WatchtowerReportDto> scanned;
  // The scan blocks on the held reply, so it needs a thread of its own while this one takes the
  // lock.
  std::thread scanning([&] { scanned = security_scan(state, shared, ScanRequest{now, true, 0}, &strong); });
  {
    std::unique_lock hold(mutex);
    changed.wait(hold, [&] { return asked; });
  }
  // EXPECT, not ASSERT: returning here would leave the handlers waiting and destroy a joinable
  // thread, which terminates the process.
  EXPECT_TRUE(session::lock_all(state));
  {
    std::lock_guard hold(mutex);
    locked = true;
  }
  changed.notify_all();
  // The join must come before scanned is read, since the other thread writes it.
  scanning.join();
  shared.set_range_service(kept_settings);
  // Some requests may already be under way when the lock comes, so the check is for fewer than all
  // the ranges, not for an exact number.
  EXPECT_LT(server.requests().size(), prefixes.size()) << "ranges were asked after the lock";
  EXPECT_EQ(shared.breach_cache().size(), 0u) << "the locked vault's passwords were looked up into the cache";
  ASSERT_FALSE(scanned);
  EXPECT_EQ(scanned.error(), CoreFailure(FfiError::NotUnlocked{}));
}

// Shows which fields count as secrets. Values of seven bytes or fewer, such as "7-bytes" and the
// CVV, are dropped, and notes, text fields, references and variables not marked secret are left
// out however long they are.
TEST(SecretValues, PerItemKind) {
  struct Case {
    std::string name;
    vault_core::ItemPayload payload;
    std::vector<std::string> values;
  };
  vault_core::LoginBody short_login = login("7-bytes");
  short_login.notes = base::SecretString("a twenty character note");
  vault_core::ItemPayload concealed = payload_of("c", login("same-as-field"));
  concealed.custom_fields.push_back(
      vault_core::CustomField{{}, "f", vault_core::CustomFieldType::Concealed, "same-as-field", 0});
  concealed.custom_fields.push_back(
      vault_core::CustomField{{}, "t", vault_core::CustomFieldType::Text, "text-field-1", 1});
  concealed.custom_fields.push_back(
      vault_core::CustomField{{}, "o", vault_core::CustomFieldType::Otp, "otp-seed-123", 2});
  vault_core::CreditCardBody card;
  card.number = base::SecretString("4111111111111111");
  card.cvv = base::SecretString("123");
  vault_core::ProjectBody project;
  project.variables.push_back(secret_variable("K", {{"", "literal-value"}}));
  project.variables.back().values.push_back(
      vault_core::VariableValue{std::nullopt, vault_core::RefSource{base::Uuid{}, "password-field"}});
  vault_core::ProjectVariable open = secret_variable("OPEN", {{"", "not-a-secret-value"}});
  open.secret = false;
  project.variables.push_back(open);
  vault_core::PasswordBody wide;
  wide.password = base::SecretString("\u00e9\u00e9\u00e9\u00e9");  // 4 characters, 8 bytes
  // Order counts in the comparison. The password and the concealed field are equal and give one
  // value, which comes after "otp-seed-123".
  const std::vector<Case> cases = {
      {"short password, long notes", payload_of("a", short_login), {}},
      {"password equal to a concealed field", concealed, {"otp-seed-123", "same-as-field"}},
      {"card", payload_of("card", card), {"4111111111111111"}},
      {"project", payload_of("p", project), {"literal-value"}},
      {"bytes not characters", payload_of("w", wide), {"\u00e9\u00e9\u00e9\u00e9"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    // The text is copied because the views point into values that end with this loop.
    for (const auto& v : item_secret_values(c.payload)) got.emplace_back(v.view());
    EXPECT_EQ(got, c.values) << c.name;
  }
}

TEST(SecretValues, DigestsEqualSha1sum) {
  for (const std::string value : {"correct horse battery", "\u4e2d\u6587\u5bc6\u7801\u5f88\u957f"}) {
    // printf '%s' adds no newline, so sha1sum reads exactly the bytes of the value. The value sits
    // inside single quotes and must not contain one. The output of cut does end in a newline,
    // hence the one added to hex.
    const std::string expected = test::run_command("printf '%s' '" + value + "' | sha1sum | cut -c1-40");
    const auto digest = watchtower_core::ai_chat::secret_value_sha1(value);
    std::string hex;
    // Two digits per byte keep the leading zeros, so 20 bytes give 40 characters.
    for (auto byte : digest) hex += fmt::format("{:02x}", byte);
    EXPECT_EQ(hex + "\n", expected);
  }
}

// The core state here has no sessions, so the lock must empty the process-wide audit state even
// when there is no vault to close.
TEST(AuditLock, LockEmptiesTheBreachCacheAndTheLastHistoryScan) {
  auto& audit = audit_state();
  audit.breach_cache().store(std::string(40, 'A'), 3);
  {
    // The slot is filled with an empty scan, which differs from no scan at all, so the last check
    // can see the reset. The block releases the guard before lock_all needs the slot.
    auto slot = audit.last_ai_chat_scan().lock();
    ASSERT_TRUE(slot);
    **slot = LastAiChatScan{};
  }
  session::CoreState state;
  ASSERT_TRUE(session::lock_all(state));
  EXPECT_EQ(audit.breach_cache().size(), 0u);
  auto slot = audit.last_ai_chat_scan().lock();
  ASSERT_TRUE(slot);
  EXPECT_FALSE(**slot);
}

}  // namespace security_scan_test
}  // namespace safecore::api::watchtower
