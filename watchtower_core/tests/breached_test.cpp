/*
 * Checks the breached-password pass from end to end against a local HTTPS server, and its parsing
 * and address rules on their own. Expected digests come from a separate Python process, so a
 * mistake in the hashing under test cannot confirm itself. In the server tests the digests become
 * response bodies keyed by prefix, the fetcher asks for them, and the outcome is compared with the
 * requests the server recorded. With the fixture, serve has to run before client and run, because
 * it creates the server they talk to. The plain tests at the end need no server.
 */
#include "watchtower_core/checks/breached.hpp"
#include "watchtower_core/checks/finding_message.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/tests/temp_dir.hpp"
#include "watchtower_core/checks/hibp_client.hpp"
#include "watchtower_core/tests/https/https_stand_in.hpp"

namespace watchtower_core::checks::breached {
namespace breached_test {

using test_support::HttpsStandIn;
using test_support::StandInReply;
using test_support::StandInRequest;

// Digests made by Debian's Python and its hashlib, not by the code under
// test (the system interpreter: a user's version shim costs seconds): prefix and
// suffix per password, in input order.
std::vector<std::pair<std::string, std::string>> python_digests(const std::vector<std::string>& passwords,
                                                                const std::filesystem::path& folder) {
  // Passwords travel through a file, which keeps them out of the shell command. They are written
  // one per line, so a password must not contain a line break or it would be hashed as two.
  const auto input = folder / "passwords.txt";
  {
    // The inner scope closes the stream, and so flushes it, before Python opens the file.
    std::ofstream out(input, std::ios::binary);
    for (const auto& p : passwords) out << p << '\n';
  }
  // Splitting on the newline leaves an empty string after the last one, and [:-1] drops it:
  // "a\nb\n" gives "a", "b" and "", of which two are hashed. An empty password in the middle would
  // still get its own digest and keep the order intact.
  const std::string command =
      "/usr/bin/python3 -c 'import hashlib,sys\n"
      "for line in open(sys.argv[1], encoding=\"utf-8\").read().split(\"\\n\")[:-1]:\n"
      "    d = hashlib.sha1(line.encode()).hexdigest().upper()\n"
      "    print(d[:5], d[5:])' '" +
      input.string() + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  // EXPECT records the failure without stopping. With a null pipe the loop below does not run and
  // the caller gets an empty list.
  EXPECT_NE(pipe, nullptr);
  std::vector<std::pair<std::string, std::string>> out;
  // A SHA-1 digest is 40 hex digits, split here 5 and 35. Both buffers have one more byte for the
  // terminator, and the widths in the fscanf format have to stay in step with them.
  char prefix[6];
  char suffix[36];
  while (pipe != nullptr && std::fscanf(pipe, "%5s %35s", prefix, suffix) == 2) out.emplace_back(prefix, suffix);
  if (pipe != nullptr) ::pclose(pipe);
  return out;
}

// Count-0 lines that stand around the real ones, as the padding service adds.
std::string padding(int lines) {
  std::string out;
  // Pads to 35 digits, the width of a real suffix: padding(2) gives 25 zeros followed by
  // ABCDEF0000, then the same with ABCDEF0001, both with count 0.
  for (int i = 0; i < lines; ++i) out += fmt::format("{:035X}:0\r\n", 0xABCDEF0000ull + static_cast<unsigned>(i));
  return out;
}

// The number n goes into the last byte of the id, so items made with different numbers count as
// different items.
ScanItem item(std::uint8_t n, std::string title, std::optional<std::string> password) {
  ScanItem out;
  out.title = std::move(title);
  // An empty string still sets the password, so "no password" and "empty password" are two
  // distinct inputs.
  if (password) out.password = base::SecretString(*password);
  out.item_id.bytes[15] = n;
  return out;
}

class BreachedTest : public ::testing::Test {
 protected:
  // Serves `ranges` (prefix to body) under /range/; anything else 404.
  void serve(std::map<std::string, std::string> ranges, std::chrono::milliseconds delay = {}) {
    // The handler reads this member through the captured this pointer and not a copy, so it is
    // filled before the server exists.
    ranges_ = std::move(ranges);
    server_ = std::make_unique<HttpsStandIn>(dir_.path(), [this, delay](const StandInRequest& request) {
      // Takes what follows the last slash: "/range/ABCDE" gives "ABCDE".
      const std::string prefix = request.path.substr(request.path.rfind('/') + 1);
      // Uses find and not operator[], so an unknown prefix adds no entry and the handler just
      // reads the map, also when requests overlap.
      const auto found = ranges_.find(prefix);
      if (found == ranges_.end()) return StandInReply{404, "", delay};
      return StandInReply{200, found->second, delay};
    });
  }

  // Needs an earlier serve, since server_ is null until then. The address and the CA file both
  // come from that server, which lets the client verify its certificate.
  HibpRangeClient client(std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    RangeServiceSettings settings;
    settings.base_url = server_->origin() + "/range/";
    settings.ca_file = server_->ca_file();
    settings.request_timeout = timeout;
    auto made = HibpRangeClient::make(settings);
    EXPECT_TRUE(made) << (made ? "" : made.error().display());
    return std::move(*made);
  }

  // The critical threshold is fixed at 100 for the tests that use this helper. Without a cache
  // argument, a second run has to ask the server again.
  BreachOutcome run(const RangeFetcher& fetcher, const std::vector<ScanItem>& items, BreachCache* cache = nullptr,
                    std::uint64_t threads = 8, std::chrono::nanoseconds budget = std::chrono::seconds(20)) {
    return check_breached(BreachConfig{.fetcher = fetcher,
                                       .cache = cache,
                                       .critical_threshold = 100,
                                       .max_threads = threads,
                                       .time_budget = budget},
                          items);
  }

  base::testing::TempDir dir_{"orbalen-breach"};
  std::map<std::string, std::string> ranges_;
  // Declared last and therefore destroyed first, while ranges_, which its handler reads, and the
  // folder it was given still exist.
  std::unique_ptr<HttpsStandIn> server_;
};

TEST_F(BreachedTest, FindsCountsThroughTheRangeServiceSendingOnlyPrefixes) {
  const std::vector<std::string> passwords = {"password123", "hunter2hunter2", "shared-prefix-450",
                                              "shared-prefix-1055", "never-breached-xyz"};
  const auto digests = python_digests(passwords, dir_.path());
  ASSERT_EQ(digests.size(), passwords.size());
  // These two passwords were picked because their digests start with the same five digits. Five
  // passwords thus need four ranges, and the request count at the end depends on that.
  ASSERT_EQ(digests[2].first, digests[3].first);  // the two share a range
  std::map<std::string, std::string> ranges;
  // Appends to the range body instead of assigning, because two passwords share one. The padding
  // on both sides puts the real line in the middle, so a lookup that reads just the first or last
  // line would miss it.
  auto line = [&](std::size_t i, std::string count, bool lower) {
    std::string suffix = digests[i].second;
    // The Python digests are upper case, so a lowered suffix is found only if the comparison
    // ignores case.
    if (lower)
      for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ranges[digests[i].first] += padding(3) + suffix + ":" + count + "\r\n" + padding(2);
  };
  // The counts sit around the threshold: 100 is critical while 99 and 3 are warnings. The 0 line
  // is listed in the range and still must give no finding.
  line(0, "3", true);
  line(1, "100", false);
  line(2, "99", false);
  line(3, "0", false);
  // This range answers normally but does not hold the password's suffix.
  ranges[digests[4].first] += padding(5);
  serve(ranges);

  std::vector<ScanItem> items;
  for (std::size_t i = 0; i < passwords.size(); ++i)
    items.push_back(item(static_cast<std::uint8_t>(i), "T" + std::to_string(i), passwords[i]));
  // The same password under another id gets a finding of its own, yet causes no further request.
  items.push_back(item(9, "Copy", passwords[0]));
  // The item without a password and the one with an empty password add neither a finding nor a
  // request.
  items.push_back(item(10, "None", std::nullopt));
  items.push_back(item(11, "Empty", ""));
  const auto fetcher = client();
  const auto outcome = run(fetcher, items);

  EXPECT_FALSE(outcome.incomplete);
  // Findings follow the item order: T0, T1, T2 and Copy. T3 has count 0 and T4 is not in its
  // range.
  ASSERT_EQ(outcome.findings.size(), 4u);
  EXPECT_EQ(finding_message(outcome.findings[0]), "「T0」的密码已在已知数据泄露中出现 3 次");
  EXPECT_EQ(outcome.findings[0].severity, Severity::warning);
  EXPECT_EQ(finding_message(outcome.findings[1]), "「T1」的密码已在已知数据泄露中出现 100 次");
  EXPECT_EQ(outcome.findings[1].severity, Severity::critical);
  EXPECT_EQ(outcome.findings[2].severity, Severity::warning);
  EXPECT_EQ(finding_message(outcome.findings[3]), "「Copy」的密码已在已知数据泄露中出现 3 次");

  const auto requests = server_->requests();
  // A multiset keeps repeated paths, so its size is the number of requests sent. The set built
  // from it below shows that no path was asked twice.
  std::multiset<std::string> paths;
  for (const auto& request : requests) {
    paths.insert(request.path);
    // regex_match has to cover the whole path, so a sixth digit or a trailing query would fail
    // here.
    EXPECT_TRUE(std::regex_match(request.path, std::regex("/range/[0-9A-F]{5}"))) << request.path;
    // at throws when a header is missing, which fails the test as well.
    EXPECT_EQ(request.headers.at("add-padding"), "true");
    EXPECT_EQ(request.headers.at("user-agent"), "Orbalen/0.1");
  }
  EXPECT_EQ(paths.size(), 4u);  // one per distinct prefix
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), 4u);
}

TEST_F(BreachedTest, WorkersAreBoundedByThreadsAndPrefixes) {
  std::vector<std::string> passwords;
  for (int i = 0; i < 30; ++i) passwords.push_back("distinct-password-" + std::to_string(i));
  const auto digests = python_digests(passwords, dir_.path());
  std::map<std::string, std::string> ranges;
  for (const auto& [prefix, suffix] : digests) ranges[prefix] = padding(2);
  // Makes sure no two passwords share a prefix. The worker and request counts below treat
  // passwords and prefixes as equal in number.
  ASSERT_EQ(ranges.size(), 30u);
  // The delay keeps requests open long enough to overlap. With instant replies the peak would say
  // little about the number of workers.
  serve(ranges, std::chrono::milliseconds(150));
  const auto fetcher = client();

  std::vector<ScanItem> three;
  for (int i = 0; i < 3; ++i) three.push_back(item(static_cast<std::uint8_t>(i), "t", passwords[i]));
  EXPECT_FALSE(run(fetcher, three).incomplete);
  // Eight threads are allowed but there are three prefixes, so three requests run at once.
  EXPECT_EQ(server_->peak_concurrency(), 3);

  std::vector<ScanItem> all;
  for (int i = 0; i < 30; ++i) all.push_back(item(static_cast<std::uint8_t>(i), "t", passwords[i]));
  EXPECT_FALSE(run(fetcher, all).incomplete);
  // The upper bound is the default thread limit of run. The earlier pass peaked at 3, so a value
  // of 4 or more must come from this one, and the test does not demand that eight requests overlap
  // at one instant.
  EXPECT_LE(server_->peak_concurrency(), 8);
  EXPECT_GE(server_->peak_concurrency(), 4);
  // 3 from the first pass and 30 from the second: without a cache the first three prefixes are
  // asked again.
  EXPECT_EQ(server_->requests().size(), 33u);
}

TEST_F(BreachedTest, FailuresLeaveThePassIncompleteWithoutFindings) {
  const auto digests = python_digests({"first-password", "second-password"}, dir_.path());
  struct Case {
    std::string name;
    int status;
    std::string body;
    std::chrono::milliseconds delay;
    std::uint64_t threads;
    std::chrono::milliseconds budget;
  };
  // The bodies contain a valid line for the first password with count 5, so an empty result in the
  // first two cases shows that the reply was thrown away as a whole. In the stall case one worker
  // waits 400 ms against a budget of 100 ms: the request already under way is finished and used,
  // and the next is not started.
  const std::vector<Case> cases = {
      {"server error", 500, digests[0].second + ":5\n", {}, 8, std::chrono::seconds(20)},
      {"two MiB body", 200, digests[0].second + ":5\n" + std::string(2 << 20, 'A'), {}, 8, std::chrono::seconds(20)},
      {"stall past the budget", 200, digests[0].second + ":5\n", std::chrono::milliseconds(400), 1,
       std::chrono::milliseconds(100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::testing::TempDir folder("orbalen-breach-case");
    // Both prefixes get the same body, which names the first password's suffix. It is declared
    // before the server because the handler refers to it.
    std::map<std::string, std::string> bodies = {{digests[0].first, c.body}, {digests[1].first, c.body}};
    HttpsStandIn server(folder.path(), [&](const StandInRequest& request) {
      return StandInReply{c.status, bodies[request.path.substr(request.path.rfind('/') + 1)], c.delay};
    });
    RangeServiceSettings settings;
    settings.base_url = server.origin() + "/range/";
    settings.ca_file = server.ca_file();
    const auto fetcher = HibpRangeClient::make(settings);
    ASSERT_TRUE(fetcher);
    base::testing::TestClock clock;
    BreachCache cache(clock);
    const std::vector<ScanItem> items = {item(1, "A", "first-password"), item(2, "B", "second-password")};
    const auto outcome = check_breached(BreachConfig{.fetcher = *fetcher,
                                                     .cache = &cache,
                                                     .critical_threshold = 100,
                                                     .max_threads = c.threads,
                                                     .time_budget = c.budget},
                                        items);
    EXPECT_TRUE(outcome.incomplete);
    if (c.name == "stall past the budget") {
      EXPECT_EQ(server.requests().size(), 1u);  // the second prefix was never asked
      // The body matches the first password, so one finding also shows that the first item's
      // prefix was the one asked.
      EXPECT_EQ(outcome.findings.size(), 1u);
      EXPECT_EQ(cache.size(), 1u);
    } else {
      EXPECT_TRUE(outcome.findings.empty());
      // Failed ranges must not be cached as count 0, or a later pass would take these passwords
      // for unlisted ones.
      EXPECT_EQ(cache.size(), 0u);
    }
  }
}

TEST_F(BreachedTest, UnreadableCountLeavesNoFindingNoCacheEntry) {
  const auto digests = python_digests({"count-is-letters"}, dir_.path());
  // The suffix matches but its count is no number. The pass must report itself incomplete and not
  // read this as zero.
  serve({{digests[0].first, padding(2) + digests[0].second + ":abc\r\n"}});
  const auto fetcher = client();
  base::testing::TestClock clock;
  BreachCache cache(clock);
  const auto outcome = run(fetcher, {item(1, "A", "count-is-letters")}, &cache);
  EXPECT_TRUE(outcome.incomplete);
  EXPECT_TRUE(outcome.findings.empty());
  EXPECT_EQ(cache.size(), 0u);
}

TEST_F(BreachedTest, CacheSparesRequestsForTwelveHoursExactlyNotMore) {
  const auto digests = python_digests({"cached-password", "clean-password"}, dir_.path());
  serve({{digests[0].first, digests[0].second + ":42\n"}, {digests[1].first, padding(4)}});
  const auto fetcher = client();
  // Entry age follows this hand-driven clock, so the twelve hours pass without waiting.
  base::testing::TestClock clock;
  BreachCache cache(clock);
  const std::vector<ScanItem> items = {item(1, "A", "cached-password"), item(2, "B", "clean-password")};

  auto first = run(fetcher, items, &cache);
  ASSERT_EQ(first.findings.size(), 1u);
  EXPECT_EQ(cache.size(), 2u);  // the clean one is cached with 0
  EXPECT_EQ(server_->requests().size(), 2u);

  // One nanosecond short of the lifetime the entries still count, and the request total stays at
  // 2.
  clock.advance(BreachCache::default_ttl - std::chrono::nanoseconds(1));
  auto second = run(fetcher, items, &cache);
  EXPECT_EQ(second.findings, first.findings);
  EXPECT_EQ(server_->requests().size(), 2u);

  clock.advance(std::chrono::nanoseconds(1));  // exactly twelve hours old
  auto third = run(fetcher, items, &cache);
  EXPECT_EQ(third.findings, first.findings);
  // An age equal to the lifetime is already expired, for the zero entry too: 2 earlier requests
  // and 2 new ones make 4.
  EXPECT_EQ(server_->requests().size(), 4u);

  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
}

TEST(Breached, CountLines) {
  const std::string suffix = "0018A45C4D1DEF81644B54AB7F969B88D65";
  struct Case {
    std::string body;
    std::optional<std::uint64_t> count;  // none: a parse error
  };
  // Blanks around the line and around the count are ignored, and a plus sign is accepted. A suffix
  // without a colon directly after it is no match and gives 0, while a match with a missing or
  // unreadable count is an error. The largest 64-bit value, 2^64 - 1, is accepted and one more is
  // an error, not a wrapped 0. With two matching lines the first wins, so 9 and not 10.
  const std::vector<Case> cases = {
      {suffix + ":3", 3},
      {"0018a45c4d1def81644b54ab7f969b88d65:3\r\n", 3},
      {"  " + suffix + ": +7 \r\n", 7},
      {suffix + "\n", 0},
      {suffix + " :5\n", 0},
      {suffix + ":abc\n", std::nullopt},
      {suffix + ":\n", std::nullopt},
      {suffix + ":18446744073709551616\n", std::nullopt},
      {suffix + ":18446744073709551615\n", 18446744073709551615ull},
      {"garbage\nAAAA:1\n" + suffix + ":9\n" + suffix + ":10\n", 9},
      {"", 0},
  };
  for (const auto& c : cases) {
    const auto count = count_in_range(c.body, suffix);
    // An expected 0 is still a present value here, so "not listed" and "could not be parsed" stay
    // apart.
    if (c.count) {
      ASSERT_TRUE(count) << c.body;
      EXPECT_EQ(*count, *c.count) << c.body;
    } else {
      ASSERT_FALSE(count) << c.body;
      EXPECT_EQ(count.error().kind, WatchtowerError::Kind::hibp_parse);
    }
  }
}

TEST(Breached, ClientRefusesBadPrefixesAndAddresses) {
  auto client = HibpRangeClient::make(RangeServiceSettings{});
  ASSERT_TRUE(client);
  const auto short_prefix = client->fetch_range("ABCD");
  ASSERT_FALSE(short_prefix);
  EXPECT_EQ(short_prefix.error().display(), "hibp network: hibp prefix must be exactly 5 hex chars, got 4");

  // Plain http is refused for a public host, and ftp is refused even on the loopback address.
  for (const char* refused : {"http://api.example.com/range/", "ftp://127.0.0.1/range/", "not a url"})
    EXPECT_FALSE(check_base_url(refused)) << refused;
  // Plain http passes for loopback hosts, whether written as a name, as IPv4 or as bracketed IPv6,
  // with or without a port.
  for (const char* taken : {"https://api.pwnedpasswords.com/range/", "http://127.0.0.1:8080/range/",
                            "http://localhost/range/", "http://[::1]:9/range/"})
    EXPECT_TRUE(check_base_url(taken)) << taken;
}

TEST(Breached, OfflineFetcherFindsNothingAndIsComplete) {
  const OfflineRangeFetcher offline;
  const auto outcome =
      check_breached(BreachConfig{.fetcher = offline}, std::vector<ScanItem>{item(1, "A", "password")});
  EXPECT_TRUE(outcome.findings.empty());
  EXPECT_FALSE(outcome.incomplete);
}

}  // namespace breached_test
}  // namespace watchtower_core::checks::breached
