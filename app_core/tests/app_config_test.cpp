// The maker's configuration record: its JSON form and checks, the version
// rules, and the notifier's fetch, cache and staleness over a scripted
// client and over a loopback HTTPS stand-in with its own CA.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_core/net/https_client.hpp"
#include "app_core/services/app_config.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/preferences_store.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/time/timers.hpp"
#include "base/log.hpp"
#include "base/tests/temp_dir.hpp"
#include "platform/net/https_client.hpp"
#include "watchtower_core/tests/https/https_stand_in.hpp"

namespace app_config_test {

namespace services = app_core::services;
namespace net = app_core::net;

// A digest in its accepted form, 64 hexadecimal digits in lower case; the second one checks that
// capitals are folded to it.
const std::string digest(64, 'a');
const std::string upper_digest(64, 'A');

// Kept outside the fixture because the sink below is a plain function with no object to write to;
// SetUp empties it so that lines from an earlier test cannot satisfy a later one.
std::vector<std::string> log_lines;
void capture_log(std::string_view line) { log_lines.emplace_back(line); }

// A text that cannot be read is noted as a failure and gives an empty record, so the calling test
// carries on to its other checks.
services::AppConfig read(const std::string& text) {
  auto config = services::app_config_from_text(text);
  EXPECT_TRUE(config) << text;
  return config.value_or(services::AppConfig{});
}

// Wraps the release fields in a record whose other parts are valid. This is what lets a test tell
// a dropped release, where the rest survives, from a record refused as a whole.
std::string release_json(const std::string& fields) {
  return R"({"min_version":"1.0","announcement":{"id":"a1","text":"hi"},"latest":{)" + fields + "}}";
}

TEST(AppConfigRecord, AcceptedReleaseIsNormalisedAndWrittenBack) {
  const auto config = read(R"({"latest":{"version":"  2.4.0 ","url":"https://example.com/o.deb","sha256":")" +
                           upper_digest + R"(","size":52428800,"notes":"   "}})");
  ASSERT_TRUE(config.latest);
  EXPECT_EQ(config.latest->version, "2.4.0");
  EXPECT_EQ(config.latest->sha256, digest);
  // 52428800 / 1048576 = 50, so the label counts in units of 1024 * 1024 bytes.
  EXPECT_EQ(config.latest->size_label(), "50 MB");
  // Notes made only of blanks count as absent.
  EXPECT_EQ(config.latest->notes, std::nullopt);
  // The written form has its keys in alphabetical order. Missing top-level parts are written as
  // null, while missing notes are left out of the release altogether.
  EXPECT_EQ(services::app_config_to_text(config),
            R"({"announcement":null,"latest":{"sha256":")" + digest +
                R"(","size":52428800,"url":"https://example.com/o.deb","version":"2.4.0"},"min_version":null})");
  EXPECT_EQ(read(services::app_config_to_text(config)), config);
}

TEST(AppConfigRecord, ReleasesFailingTheirChecksAreDroppedAndTheRestKept) {
  // In turn: a plain http address, a scheme in capitals, a digest of 63 digits, a version with a
  // pre-release suffix and no version at all. Every other field in a row is valid, so each row
  // tests one check.
  const std::vector<std::string> dropped = {
      R"("version":"2.4.0","url":"http://example.com/o","sha256":")" + digest + "\"",
      R"("version":"2.4.0","url":"HTTPS://example.com/o","sha256":")" + digest + "\"",
      R"("version":"2.4.0","url":"https://example.com/o","sha256":")" + digest.substr(1) + "\"",
      R"("version":"2.4.0-beta","url":"https://example.com/o","sha256":")" + digest + "\"",
      R"("url":"https://example.com/o","sha256":")" + digest + "\"",
  };
  for (const auto& fields : dropped) {
    const auto config = read(release_json(fields));
    EXPECT_FALSE(config.latest) << fields;
    EXPECT_EQ(config.min_version, "1.0");
    ASSERT_TRUE(config.announcement);
    EXPECT_EQ(config.announcement->text, "hi");
  }
}

TEST(AppConfigRecord, SizesAndNotes) {
  const std::string base = R"("version":"2.4.0","url":"https://e.com/o","sha256":")" + digest + "\"";
  for (const char* size : {"0", "-5", "\"100\"", "1.5"})
    EXPECT_EQ(read(release_json(base + ",\"size\":" + size)).latest->size, std::nullopt) << size;
  // 1572864 / 1048576 = 1.5, which is rounded up to a whole number.
  EXPECT_EQ(read(release_json(base + ",\"size\":1572864")).latest->size_label(), "2 MB");
  EXPECT_EQ(read(release_json(base + ",\"notes\":\" Fixes \"")).latest->notes, "Fixes");
}

TEST(AppConfigRecord, WrongValueKindsMakeTheRecordUnreadable) {
  const std::string base = R"("version":"2.4.0","url":"https://e.com/o","sha256":")" + digest + "\"";
  // A value of the wrong JSON type refuses the whole record, unlike a value of the right type that
  // fails its check and costs only the release. The size is more lenient: there, a string is
  // simply ignored. The third row needs a valid release, since its notes are reached only once the
  // other fields have passed.
  for (const std::string& text :
       {std::string(R"({"min_version":3})"), release_json(R"("version":2,"url":"https://e.com","sha256":"x")"),
        release_json(base + ",\"notes\":5"), std::string("[1,2]"), std::string("not json")}) {
    EXPECT_FALSE(services::app_config_from_text(text)) << text;
  }
  // Notes of a dropped release are never read.
  EXPECT_TRUE(services::app_config_from_text(release_json(R"("version":"x","notes":5)")));
}

TEST(AppConfigRecord, AnnouncementFieldsTakeTheTextFormOfTheirValues) {
  const auto config = read(R"({"announcement":{"id":7,"text":"Maintenance","extra":true}})");
  ASSERT_TRUE(config.announcement);
  // Numbers are turned into text, so an id compares as a string however the server wrote it.
  EXPECT_EQ(config.announcement->id, "7");
  EXPECT_EQ(config.announcement->level, "info");
  EXPECT_EQ(config.announcement->url, "");
  EXPECT_EQ(read(R"({"announcement":{"level":"warning","url":null}})").announcement->level, "warning");
  // A part that should be an object but is a string or a list counts as absent; the record itself
  // stays readable.
  EXPECT_FALSE(read(R"({"announcement":"text","latest":[]})").announcement);
}

TEST(AppConfigVersions, ParsingAndComparison) {
  using services::parse_version;
  // The build number behind the plus sign is cut off before parsing, which is also why a bare "+1"
  // has nothing left to parse.
  EXPECT_EQ(parse_version("1.2.3+88"), (services::Version{1, 2, 3}));
  EXPECT_EQ(parse_version(" 1.2 "), (services::Version{1, 2}));
  for (const char* bad : {"", "1.2.3-beta", "v1.2", "1.2.3.4.5", "1..2", "1.", "+1"})
    EXPECT_EQ(parse_version(bad), std::nullopt) << bad;
  EXPECT_EQ(parse_version(std::nullopt), std::nullopt);
  // Missing parts count as zero.
  EXPECT_EQ(services::compare_versions({1, 2}, {1, 2, 0, 0}), 0);
  // Parts compare as numbers; as text, 10 would sort before 9.
  EXPECT_EQ(services::compare_versions({1, 10}, {1, 9}), 1);
  EXPECT_EQ(services::compare_versions({1, 9, 9}, {1, 10}), -1);

  services::AppConfig config;
  config.latest = services::LatestRelease{"1.2.0", "https://e.com", digest, std::nullopt, std::nullopt};
  EXPECT_FALSE(config.has_update("1.2"));
  config.latest->version = "1.10";
  EXPECT_TRUE(config.has_update("1.9.9"));
  // A running version that cannot be read never gets an update offered.
  EXPECT_FALSE(config.has_update(""));
  config.min_version = "2.0";
  EXPECT_TRUE(config.needs_update("1.9.9"));
  EXPECT_FALSE(config.needs_update("2.0.0"));
  config.min_version = "two";
  // An unreadable minimum must not lock users out, so it asks for no update.
  EXPECT_FALSE(config.needs_update("1.0"));
}

// A client answering from a script; a request without a scripted answer
// never completes.
class ScriptedClient final : public net::HttpsClient {
 public:
  net::HttpTask send(net::HttpRequest request) override {
    // Noted before an answer is looked up, so the list counts stalled requests as well.
    urls.push_back(request.url);
    if (answers.empty()) return stalled.future();
    auto answer = std::move(answers.front());
    answers.erase(answers.begin());
    return net::HttpTask::ready(std::move(answer));
  }
  std::vector<std::expected<net::HttpResponse, platform::net::HttpError>> answers;
  std::vector<std::string> urls;
  // Never completed by the tests, which leaves the time limit as the only way for such a request
  // to end.
  app_core::async::Promise<net::HttpResponse, platform::net::HttpError> stalled;
};

class AppConfigNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_core::testing::ensure_application();
    log_lines.clear();
    base::testing::set_log_sink(capture_log);
    open_preferences();
  }
  void TearDown() override { base::testing::set_log_sink(nullptr); }

  void open_preferences() {
    if (store_) {
      // The old store must have written its pending changes before a new one opens the same file,
      // or the reopened preferences would miss them.
      ASSERT_TRUE(app_core::testing::wait_for(store_->flush()).value().has_value());
    }
    store_ = services::PreferencesStore::open(folder_.path() / "preferences.json");
    preferences_ = std::make_shared<services::PreferencesService>(store_, [] { return std::vector<std::string>{}; });
  }
  std::unique_ptr<services::AppConfigNotifier> notifier() {
    return std::make_unique<services::AppConfigNotifier>("https://api.example.com", preferences_, client_, timers_);
  }
  // True only when the fetch finished in time and brought a usable record. A failed fetch is
  // expected to end as a plain false; a late task or an error fails the test here.
  bool refresh(services::AppConfigNotifier& n) {
    auto done = app_core::testing::wait_for(n.refresh());
    EXPECT_TRUE(done && *done);
    return done && *done && **done;
  }
  void answer(long status, std::string body) { client_->answers.push_back(net::HttpResponse{status, std::move(body)}); }

  // The timers are built from this clock, and members are built in the order they are declared, so
  // the clock has to come first. The folder likewise precedes the store that writes into it.
  base::testing::TestClock clock_;
  app_core::time::testing::VirtualTimers timers_{clock_};
  base::testing::TempDir folder_{"app-config"};
  std::shared_ptr<services::PreferencesStore> store_;
  std::shared_ptr<services::PreferencesService> preferences_;
  std::shared_ptr<ScriptedClient> client_ = std::make_shared<ScriptedClient>();
};

TEST_F(AppConfigNotifierTest, ASuccessfulFetchReplacesTheStateAndSurvivesARestart) {
  auto first = notifier();
  int changes = 0;
  first->set_listener([&changes](const services::AppConfig&) { ++changes; });
  answer(200, R"({"min_version":" 1.5 ","unknown":1})");
  EXPECT_TRUE(refresh(*first));
  EXPECT_EQ(client_->urls, std::vector<std::string>{"https://api.example.com/app/config?platform=linux"});
  EXPECT_EQ(first->config().min_version, "1.5");
  EXPECT_EQ(changes, 1);
  // What is cached is the normalised record and not the server's text: the blanks are trimmed and
  // the unknown key is gone.
  EXPECT_EQ(preferences_->app_config_json(), R"({"announcement":null,"latest":null,"min_version":"1.5"})");
  EXPECT_EQ(preferences_->app_config_fetched_at(), clock_.unix_ms());

  open_preferences();
  // No fetch happens here, so the value can only come from the stored record.
  EXPECT_EQ(notifier()->config().min_version, "1.5");
}

TEST_F(AppConfigNotifierTest, FailuresKeepTheStateAndTheCache) {
  auto n = notifier();
  answer(200, R"({"min_version":"1.5"})");
  ASSERT_TRUE(refresh(*n));
  const auto cached = preferences_->app_config_json();
  answer(204, "");
  answer(200, "[1]");
  answer(200, R"({"min_version":7})");
  // The body is a perfectly readable record, so this answer is refused for its status alone.
  answer(500, R"({"min_version":"9.0"})");
  platform::net::HttpError refused;  // a refused connection, without libcurl's words
  refused.kind = platform::net::HttpErrorKind::connect;
  client_->answers.push_back(std::unexpected(refused));
  // One round for each of the five answers queued above; a sixth would find the script empty and
  // stall.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(refresh(*n)) << i;
  EXPECT_EQ(n->config().min_version, "1.5");
  EXPECT_EQ(preferences_->app_config_json(), cached);
  EXPECT_TRUE(std::find(log_lines.begin(), log_lines.end(),
                        "[Orbalen] app config fetch skipped: SocketException: Connection refused") != log_lines.end());
}

TEST_F(AppConfigNotifierTest, AStalledAnswerGivesUpAtTheLimit) {
  auto n = notifier();
  // Nothing is scripted, so the request hangs. The limit is 8000 ms: still waiting at 7999, given
  // up one millisecond later.
  auto pending = n->refresh();
  timers_.advance(std::chrono::milliseconds(7999));
  EXPECT_FALSE(pending.is_ready());
  timers_.advance(std::chrono::milliseconds(1));
  auto done = app_core::testing::wait_for(std::move(pending));
  ASSERT_TRUE(done && *done);
  EXPECT_FALSE(**done);
  ASSERT_FALSE(log_lines.empty());
  EXPECT_TRUE(log_lines.back().starts_with("[Orbalen] app config fetch skipped: TimeoutException"));
}

TEST_F(AppConfigNotifierTest, StalenessIsAnHourSinceTheLastFetch) {
  auto n = notifier();
  answer(200, "{}");
  ASSERT_TRUE(refresh(*n));
  // One millisecond short of 3,600,000. The next call must complete without a request, which the
  // unchanged number of addresses shows.
  clock_.advance(std::chrono::milliseconds(3'599'999));
  ASSERT_TRUE(app_core::testing::wait_for(n->refresh_if_stale()));
  EXPECT_EQ(client_->urls.size(), 1u);
  clock_.advance(std::chrono::milliseconds(1));
  answer(200, "{}");
  ASSERT_TRUE(app_core::testing::wait_for(n->refresh_if_stale()));
  EXPECT_EQ(client_->urls.size(), 2u);

  // A stored time in the future never counts as stale.
  ASSERT_TRUE(app_core::testing::wait_for(preferences_->set_app_config_fetched_at(clock_.unix_ms() + 10'000'000)));
  ASSERT_TRUE(app_core::testing::wait_for(n->refresh_if_stale()));
  EXPECT_EQ(client_->urls.size(), 2u);
}

TEST_F(AppConfigNotifierTest, WithoutPreferencesOrAddressNothingIsFetchedAndAnUnreadableCacheIsEmpty) {
  services::AppConfigNotifier bare("https://api.example.com", nullptr, client_, timers_);
  EXPECT_FALSE(refresh(bare));
  services::AppConfigNotifier unaddressed("", preferences_, client_, timers_);
  EXPECT_FALSE(refresh(unaddressed));
  EXPECT_TRUE(client_->urls.empty());
  // A damaged cache is treated like an empty one and must not keep the notifier from being built.
  ASSERT_TRUE(app_core::testing::wait_for(preferences_->set_app_config_json("{broken")));
  EXPECT_EQ(notifier()->config(), services::AppConfig{});
}

TEST_F(AppConfigNotifierTest, AgainstAnHttpsStandIn) {
  base::testing::TempDir certificates("app-config-ca");
  test_support::HttpsStandIn stand_in(certificates.path(), [](const test_support::StandInRequest& request) {
    if (request.path.find("stall") != std::string::npos)
      return test_support::StandInReply{200, "{}", std::chrono::milliseconds(1500)};
    // The path arrives without its query, so it matches although the notifier adds the platform to
    // the address.
    if (request.path != "/app/config") return test_support::StandInReply{404, ""};
    return test_support::StandInReply{200, R"({"announcement":{"id":"n1","text":"Hello"}})"};
  });
  // Real sockets need real time: the fixture's virtual timers move only when a test advances them,
  // so a limit set on them would never pass here.
  auto timers = app_core::time::make_system_timers();
  auto client = std::make_shared<net::CurlHttpsClient>(net::HttpsClientOptions{{stand_in.ca_file().string()}});
  services::AppConfigNotifier n(stand_in.origin(), preferences_, client, *timers);
  EXPECT_TRUE(refresh(n));
  ASSERT_TRUE(n.config().announcement);
  EXPECT_EQ(n.config().announcement->id, "n1");
  EXPECT_EQ(stand_in.requests().at(0).method, "GET");

  services::AppConfigNotifier stalled(stand_in.origin() + "/stall", preferences_, client, *timers);
  stalled.set_fetch_limit(std::chrono::milliseconds(300));
  EXPECT_FALSE(refresh(stalled));
  EXPECT_TRUE(log_lines.back().starts_with("[Orbalen] app config fetch skipped: TimeoutException")) << log_lines.back();
}

}  // namespace app_config_test
