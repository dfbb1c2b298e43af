#include "safecore/webdav/webdav_store.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/log.hpp"
#include "base/tests/temp_dir.hpp"
#include "safecore/api/sync/retrying_store.hpp"
#include "safecore/session/state.hpp"
#include "safecore/tests/net/support/dav_servers.hpp"
#include "safecore/tests/net/support/net_stand_in.hpp"
#include "safecore/webdav/multistatus.hpp"

// Handed to the spawn calls so that child processes get this process's environment. POSIX leaves
// the declaration of this variable to the program.
extern char** environ;

namespace webdav_store_test {

using safecore::webdav::WebDavSettings;
using safecore::webdav::WebDavStore;
using sync_core::SyncError;

using dav_servers::accepts_connections;
using dav_servers::free_loopback_port;

// `rclone serve webdav` over a folder, on a free loopback port, its
// configuration kept in the test's own folder. With a disk size, the folder
// is a tmpfs of that size that only rclone sees (a mount namespace of its own).
class RcloneWebDav {
 public:
  // Starts the server and waits until its port answers. The constructor reports no failure itself;
  // callers ask running() before they use the server.
  RcloneWebDav(const std::filesystem::path& folder, std::vector<std::string> extra = {},
               std::optional<std::string> disk_size = std::nullopt)
      : root_(folder / "served"), port_(free_loopback_port()) {
    // Must exist before the child starts: it is the folder served and, with a disk size, the mount
    // point.
    std::filesystem::create_directories(root_);
    // The user and password match the defaults of make_store, so a store made without further
    // arguments is let in.
    std::vector<std::string> args = {
        "rclone", "serve", "webdav", root_.string(),  "--addr",   "127.0.0.1:" + std::to_string(port_),
        "--user", "alice", "--pass", "correct horse", "--config", (folder / "rclone.conf").string()};
    if (disk_size) {
      // The words after the script become its parameters: $0 is the size, $1 the folder, and the
      // rclone command follows. After the mount, shift drops the folder, so "$@" is just that
      // command. exec replaces the shell, so pid_ stays the process to signal. Making the mounts
      // private first keeps the tmpfs from spreading to the outer namespace; root() seen from the
      // test therefore does not show the files on it.
      const std::vector<std::string> mounted = {
          "unshare",
          "-m",
          "sh",
          "-c",
          R"(mount --make-rprivate / && mount -t tmpfs -o size="$0" tmpfs "$1" && shift && exec "$@")",
          *disk_size,
          root_.string()};
      // Goes in front, so that the rclone command already built turns into the arguments of the
      // script.
      args.insert(args.begin(), mounted.begin(), mounted.end());
    }
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // These pointers refer into the strings of "args", so the list must not change or go away
    // before the spawn call returns.
    for (auto& arg : args) argv.push_back(arg.data());
    // The spawned program finds the end of its arguments by this null pointer.
    argv.push_back(nullptr);
    // Its own log lines (TLS probes among them) go to a file beside its configuration.
    posix_spawn_file_actions_t actions;
    // File actions run in the child in the order they are added: standard output is opened on the
    // log first, then standard error is made a copy of it.
    posix_spawn_file_actions_init(&actions);
    const std::string log = (folder / "rclone.log").string();
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // On failure the content of pid_ is not specified, so it is set back to the value that means
    // no child.
    if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Polls up to 200 times with pauses of 25 ms, about 5 seconds, and ends early once the port
    // accepts a connection.
    for (int i = 0; i < 200 && pid_ > 0 && !accepts_connections(port_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ~RcloneWebDav() {
    // Without a child there must be no kill: a pid of -1 would send the signal to every process
    // this one may signal. With a child, waiting after the signal reaps it and makes sure it has
    // ended before its folder is removed.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  // A copy would hold the same pid, and both destructors would signal and wait for one process.
  RcloneWebDav(const RcloneWebDav&) = delete;
  RcloneWebDav& operator=(const RcloneWebDav&) = delete;

  // Asks the port anew on each call, so a child that started but does not listen counts as not
  // running.
  bool running() const { return pid_ > 0 && accepts_connections(port_); }
  int port() const { return port_; }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  int port_;
  // -1 means that no child was started, or that starting it failed.
  pid_t pid_ = -1;
};

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The defaults fit the rclone server above. Tests override the password, the certificate pin or
// the CA file; a setting that create refuses fails the test and returns null.
std::unique_ptr<WebDavStore> make_store(std::string url, std::string password = "correct horse", std::string pin = {},
                                        std::optional<std::string> ca_file = std::nullopt) {
  auto store = WebDavStore::create(
      WebDavSettings{std::move(url), "alice", base::SecretString(password), std::move(pin), std::move(ca_file)});
  EXPECT_TRUE(store.has_value());
  return store ? std::move(*store) : nullptr;
}

// The order of the members matters: the server starts inside the folder and is stopped before the
// folder is removed.
struct WebDavRclone : ::testing::Test {
  base::testing::TempDir folder{"orbalen-webdav"};
  RcloneWebDav server{folder.path()};
  // Plain http is accepted for this loopback address, while the settings test below shows it
  // refused for another host.
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(server.port()); }
  void SetUp() override { ASSERT_TRUE(server.running()) << "rclone serve webdav did not start"; }
};

constexpr std::string_view vault = "0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a5b";

TEST_F(WebDavRclone, PutsIntoAMissingBaseThenListsGetsHeadsAndDeletes) {
  // The surplus slashes are deliberate: the base URL must come out with exactly one at its end, as
  // paths are appended to it.
  const auto store = make_store(origin() + "/deep/base///");
  ASSERT_TRUE(store);
  EXPECT_EQ(store->base_url(), origin() + "/deep/base/");
  const std::string item = std::string(vault) + "/items/ab/item.blob";
  const std::string manifest = std::string(vault) + "/sync.manifest.enc";
  ASSERT_TRUE(store->put(item, bytes("sealed item")).has_value());
  // The second put goes into folders the first one made, so existing folders must not count as an
  // error.
  ASSERT_TRUE(store->put(manifest, bytes("manifest")).has_value());
  EXPECT_TRUE(std::filesystem::is_regular_file(server.root() / "deep/base" / item));

  auto listed = store->list();
  ASSERT_TRUE(listed.has_value()) << listed.error().display();
  // The server's order is not relied on; sorted, the item comes before the manifest.
  std::ranges::sort(*listed, {}, &sync_core::RemoteFileEntry::path);
  ASSERT_EQ(listed->size(), 2U);
  EXPECT_EQ((*listed)[0].path, item);
  EXPECT_EQ((*listed)[0].size, 11U);
  EXPECT_GT((*listed)[0].modified_at, 0);  // the sweep ages blobs by it
  EXPECT_EQ((*listed)[1].path, manifest);

  const auto got = store->get(item);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, bytes("sealed item"));
  const auto meta = store->head(item);
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(meta->size, 11U);
  EXPECT_TRUE(meta->etag.has_value());

  // A delete that finds nothing still succeeds, so repeating one after a lost reply does no harm.
  // get and head do report the absence.
  ASSERT_TRUE(store->delete_file(item).has_value());
  EXPECT_TRUE(store->delete_file(item).has_value());  // already gone
  EXPECT_TRUE(store->get(item).error().is<SyncError::RemoteNotFound>());
  EXPECT_TRUE(store->head(item).error().is<SyncError::RemoteNotFound>());
}

TEST_F(WebDavRclone, SkipsFoldersOutsideTheRemoteLayoutAndKeepsPercentEncodedNames) {
  std::filesystem::create_directories(server.root() / "stray");
  std::ofstream(server.root() / "stray/x.blob") << "x";
  const auto store = make_store(origin() + "/");
  ASSERT_TRUE(store);
  // The space and the percent sign both need escaping in a URL, as "a%20b%25.blob". The listing
  // has to decode that exactly once to give the same path back.
  const std::string spaced = std::string(vault) + "/items/a b%.blob";
  ASSERT_TRUE(store->put(spaced, bytes("1")).has_value());
  const auto listed = store->list();
  ASSERT_TRUE(listed.has_value());
  // The deep listing reports every file; the caller filters by vault.
  EXPECT_TRUE(std::ranges::any_of(*listed, [&](const auto& entry) { return entry.path == spaced; }));
}

TEST_F(WebDavRclone, AWrongPasswordIsAuthFailed) {
  const auto store = make_store(origin() + "/", "wrong");
  ASSERT_TRUE(store);
  // No file is stored beforehand, so a wrong password must be reported ahead of a missing file:
  // get below has to say AuthFailed, not RemoteNotFound.
  EXPECT_TRUE(store->list().error().is<SyncError::AuthFailed>());
  EXPECT_TRUE(store->put("a/b", bytes("x")).error().is<SyncError::AuthFailed>());
  EXPECT_TRUE(store->get("a/b").error().is<SyncError::AuthFailed>());
}

TEST_F(WebDavRclone, AFolderThatCannotBeMadeGivesTheLocalizedText) {
  // With a regular file of this name in the way, no folder can be made at "file/sub/".
  std::ofstream(server.root() / "file") << "x";  // a file where the folder should be
  const auto store = make_store(origin() + "/file/sub/");
  ASSERT_TRUE(store);
  // Other tests in this process share the setting, so the old value is kept and put back after
  // both languages were tried.
  auto& language = safecore::session::core_state().reply_language();
  const bool was_chinese = language.chinese();
  for (const bool chinese : {false, true}) {
    language.set_chinese(chinese);
    const auto ready = store->ensure_collection();
    ASSERT_FALSE(ready.has_value());
    const auto* text = ready.error().get_if<SyncError::RemoteFolderMissing>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text.starts_with(chinese ? "WebDAV 同步目录 " : "The WebDAV sync folder ")) << text->text;
    // The UI reads the refusal by its code, in either language.
    EXPECT_TRUE(ready.error().display().starts_with("backend unavailable: webdav_folder_missing: "))
        << ready.error().display();
    EXPECT_NE(text->text.find(origin() + "/file/sub/"), std::string::npos);
  }
  language.set_chinese(was_chinese);
}

TEST_F(WebDavRclone, AStoppedServerIsUnavailableNamingMethodAndUrl) {
  // The port was only just found free, so nothing should be listening on it. The fixture's own
  // server keeps running and is not asked.
  const auto store = make_store("http://127.0.0.1:" + std::to_string(free_loopback_port()) + "/dav/");
  ASSERT_TRUE(store);
  const auto got = store->get("a.blob");
  const auto* text = got.error().get_if<SyncError::Unavailable>();
  ASSERT_NE(text, nullptr);
  // The text starts with the method in lower case and the URL asked for, so a log or message shows
  // which request failed.
  EXPECT_TRUE(text->text.starts_with("get http://127.0.0.1:")) << text->text;
}

// All of this is decided by create from the settings alone; no server needs to answer for these
// host names.
TEST(WebDavSettings, RefusesCredentialsInTheUrlPlainHttpElsewhereAndBadFingerprints) {
  const auto make = [](std::string url, std::string pin = {}) {
    return WebDavStore::create(WebDavSettings{std::move(url), "u", base::SecretString("p"), std::move(pin), {}});
  };
  EXPECT_TRUE(make("https://u:p@dav.example/").error().is<SyncError::InvalidInput>());
  EXPECT_TRUE(make("http://dav.example/").error().is<SyncError::InvalidInput>());
  // The 64 hex digits would do by themselves; the prefix in front makes the value invalid. The
  // next one has no prefix but only 4 digits.
  EXPECT_TRUE(make("https://dav.example/", "sha256:" + std::string(64, 'a')).error().is<SyncError::InvalidInput>());
  EXPECT_TRUE(make("https://dav.example/", "abcd").error().is<SyncError::InvalidInput>());
  // 64 hex digits are the 32 bytes of a SHA-256 digest, and upper case is accepted.
  const auto pinned = make("https://dav.example/", std::string(64, 'A'));
  ASSERT_TRUE(pinned.has_value());
  EXPECT_TRUE((*pinned)->pinned());
  // A pin of blanks counts as none at all, not as a malformed one.
  const auto plain = make("https://dav.example/", "  ");
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE((*plain)->pinned());
}

TEST(WebDavPaths, ParentFoldersAndWhichFoldersAreWalked) {
  using safecore::webdav::parent_collections;
  using safecore::webdav::should_descend;
  // The folders come outermost first, the order in which they have to be made, and the file's own
  // name is not among them.
  EXPECT_EQ(parent_collections("a/b/c.blob"), (std::vector<std::string>{"a/", "a/b/"}));
  // Leading slashes are dropped and produce no empty folder name.
  EXPECT_EQ(parent_collections("//a/b"), (std::vector<std::string>{"a/"}));
  EXPECT_TRUE(parent_collections("c.blob").empty());
  // Names are judged at the top level: a vault id and certain fixed names pass, with or without a
  // closing slash, and "stray/" does not. "anything/below/" passes although its first part is no
  // known name, since a folder further down is not judged this way.
  EXPECT_TRUE(should_descend(std::string(vault) + "/"));
  EXPECT_TRUE(should_descend("invites/"));
  EXPECT_TRUE(should_descend("identities"));
  EXPECT_TRUE(should_descend("anything/below/"));
  EXPECT_FALSE(should_descend("stray/"));
}

TEST(WebDavMultistatus, MatchesDavElementsByNamespaceWhateverThePrefix) {
  // Apache's form: properties in a second prefix bound to "DAV:".
  const std::string apache =
      R"(<?xml version="1.0"?><D:multistatus xmlns:D="DAV:" xmlns:ns0="DAV:"><D:response xmlns:lp1="DAV:">)"
      R"(<D:href>/dav/a%20b.blob</D:href><D:propstat><D:prop><lp1:getcontentlength>42</lp1:getcontentlength>)"
      R"(<lp1:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</lp1:getlastmodified><lp1:resourcetype/>)"
      R"(</D:prop></D:propstat></D:response><D:response><D:href>/dav/f/</D:href><D:propstat><D:prop>)"
      R"(<lp1:resourcetype xmlns:lp1="DAV:"><D:collection/></lp1:resourcetype></D:prop></D:propstat>)"
      R"(<D:propstat><D:prop><D:getcontentlength/></D:prop></D:propstat></D:response></D:multistatus>)";
  // The first response has a size and an empty resourcetype, so it is a file. In the second, the
  // collection element inside resourcetype makes it a folder, and the empty length in its other
  // propstat must not spoil the parse.
  const auto parsed = safecore::webdav::parse_multistatus(apache);
  ASSERT_TRUE(parsed.has_value());
  ASSERT_EQ(parsed->size(), 2U);
  // The href is passed on as the server wrote it, still percent-encoded.
  EXPECT_EQ((*parsed)[0].href, "/dav/a%20b.blob");
  EXPECT_EQ((*parsed)[0].size, 42U);
  // Times are in milliseconds since 1970: this date is second 784111777, times 1000.
  EXPECT_EQ((*parsed)[0].modified_at, 784111777000);
  EXPECT_FALSE((*parsed)[0].collection);
  EXPECT_TRUE((*parsed)[1].collection);
  // Another namespace is not DAV, whatever its prefix says.
  const auto foreign = safecore::webdav::parse_multistatus(
      R"(<d:multistatus xmlns:d="urn:other"><d:response><d:href>/x</d:href></d:response></d:multistatus>)");
  // Well-formed XML from another namespace is not an error; it merely holds no responses. The
  // cut-off tag after it is an error.
  ASSERT_TRUE(foreign.has_value());
  EXPECT_TRUE(foreign->empty());
  EXPECT_FALSE(safecore::webdav::parse_multistatus("<d:multistatus").has_value());
}

// A listing is read as it arrives: split anywhere, the same responses come
// out, each as it closes; the lock discovery's owners and tokens are read;
// a document type (entities) and an overlong text are refused.
TEST(WebDavMultistatus, ReadsAReplyPieceByPieceAndRefusesWhatCouldGrowWithoutBound) {
  // The second response has an href inside its lock token as well as its own. The two must stay
  // apart: one names the resource, the other is the token.
  const std::string reply =
      R"(<?xml version="1.0"?><D:multistatus xmlns:D="DAV:"><D:response><D:href>/v/a.blob</D:href><D:propstat>)"
      R"(<D:prop><D:getcontentlength>7</D:getcontentlength></D:prop></D:propstat></D:response><D:response>)"
      R"(<D:href>/v/m.lock</D:href><D:propstat><D:prop><D:lockdiscovery><D:activelock><D:owner>orbalen sync )"
      R"(ab12</D:owner><D:locktoken><D:href>opaquelocktoken:1-2</D:href></D:locktoken></D:activelock>)"
      R"(</D:lockdiscovery></D:prop></D:propstat></D:response></D:multistatus>)";
  // Pieces of one byte split every tag, name and text; seven bytes split them at shifting places;
  // the last size gives the whole reply at once.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, reply.size()}) {
    std::vector<safecore::webdav::DavResponse> seen;
    // The reader hands over each response as it is completed. Returning true asks for the next
    // one.
    safecore::webdav::MultistatusReader reader([&](safecore::webdav::DavResponse&& response) {
      seen.push_back(std::move(response));
      return true;
    });
    // substr shortens the last piece by itself when fewer bytes than "piece" remain.
    for (std::size_t at = 0; at < reply.size(); at += piece)
      ASSERT_TRUE(reader.feed(std::string_view(reply).substr(at, piece)));
    ASSERT_TRUE(reader.finish().has_value()) << piece;
    ASSERT_EQ(seen.size(), 2u) << piece;
    EXPECT_EQ(seen[0].href, "/v/a.blob");
    EXPECT_EQ(seen[0].size, 7u);
    EXPECT_EQ(seen[1].href, "/v/m.lock");
    ASSERT_EQ(seen[1].locks.size(), 1u);
    EXPECT_EQ(seen[1].locks[0].owner, "orbalen sync ab12");
    EXPECT_EQ(seen[1].locks[0].token, "opaquelocktoken:1-2");
  }
  // A handler that has enough stops the reading.
  std::size_t taken = 0;
  // At the first response "taken" becomes 1, and 1 < 1 is false, so the reader is told to stop
  // there.
  safecore::webdav::MultistatusReader stopping([&](safecore::webdav::DavResponse&&) { return ++taken < 1; });
  // feed also returns false on a reply it cannot parse; stopped_by_handler tells the two cases
  // apart. The second response must not reach the handler, so the count stays at 1.
  EXPECT_FALSE(stopping.feed(reply));
  EXPECT_TRUE(stopping.stopped_by_handler());
  EXPECT_EQ(taken, 1u);

  // The entity is declared but never used and the rest is well formed, so the document type alone
  // is enough to be refused.
  EXPECT_FALSE(safecore::webdav::parse_multistatus(
                   R"(<?xml version="1.0"?><!DOCTYPE m [<!ENTITY e "x">]><D:multistatus xmlns:D="DAV:"/>)")
                   .has_value());
  // One character over the limit in an otherwise complete document, so nothing but the length can
  // be the reason for the refusal.
  const std::string overlong = R"(<D:multistatus xmlns:D="DAV:"><D:response><D:href>)" +
                               std::string(safecore::webdav::max_property_text + 1, 'a') +
                               "</D:href></D:response></D:multistatus>";
  EXPECT_FALSE(safecore::webdav::parse_multistatus(overlong).has_value());
}

// A reply ends with its root element: what a server writes after a complete
// listing (rclone's error text once a walk failed) is counted, never read,
// wherever the pieces split; blanks after it count for nothing; a reply cut
// before its end is still refused.
TEST(WebDavMultistatus, EndsAtTheRootElementAndCountsWhatFollows) {
  const std::string listing =
      R"(<?xml version="1.0" encoding="UTF-8"?><D:multistatus xmlns:D="DAV:"><D:response><D:href>/v/a.blob</D:href>)"
      R"(<D:propstat><D:prop><D:getcontentlength>3</D:getcontentlength></D:prop></D:propstat></D:response>)"
      R"(</D:multistatus>)";
  struct Case {
    std::string after;
    std::uint64_t counted;
  };
  // The error text has 21 characters. In the last case the newline is counted too, 1 + 14 = 15:
  // blanks are left out only when nothing else follows them. That text would also break an XML
  // parser if it were read.
  const Case cases[] = {{"Internal Server Error", 21}, {"\r\n", 0}, {"", 0}, {"\n<x>not xml & <", 15}};
  for (const Case& c : cases) {
    const std::string reply = listing + c.after;
    // Two of the sizes aim at the border: one ends a piece exactly with the root element, the next
    // puts the first byte after it into the same piece.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, listing.size(), listing.size() + 1, reply.size()}) {
      std::vector<std::string> seen;
      safecore::webdav::MultistatusReader reader([&](safecore::webdav::DavResponse&& response) {
        seen.push_back(response.href);
        return true;
      });
      // feed must keep returning true after the root element has closed, even for bytes that are
      // not XML.
      for (std::size_t at = 0; at < reply.size(); at += piece)
        ASSERT_TRUE(reader.feed(std::string_view(reply).substr(at, piece))) << c.after << " " << piece;
      ASSERT_TRUE(reader.finish().has_value()) << c.after << " " << piece;
      EXPECT_EQ(seen, std::vector<std::string>{"/v/a.blob"}) << c.after << " " << piece;
      EXPECT_EQ(reader.trailing_bytes(), c.counted) << c.after << " " << piece;
    }
  }
  // The second argument is optional and receives the number of bytes that followed the reply.
  std::uint64_t trailing = 0;
  const auto parsed = safecore::webdav::parse_multistatus(listing + "Internal Server Error", &trailing);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(parsed->size(), 1u);
  EXPECT_EQ(trailing, 21u);
  // Cuts into the closing tag of the root element. Text added after the cut must not make the
  // reply pass as complete.
  const std::string cut = listing.substr(0, listing.size() - 3);
  EXPECT_FALSE(safecore::webdav::parse_multistatus(cut).has_value());
  EXPECT_FALSE(safecore::webdav::parse_multistatus(cut + "Internal Server Error").has_value());
}

// Covers log_lines, which the sink fills from whichever thread logs while a test reads it.
std::mutex log_mutex;
std::vector<std::string> log_lines;
void keep_log_line(std::string_view line) {
  // The line is copied into a string of its own, because the view need not outlive the call.
  const std::lock_guard lock(log_mutex);
  log_lines.emplace_back(line);
}

// Log lines kept while it lives.
struct KeptLog {
  KeptLog() {
    // Old lines are dropped before the sink is set, so a test sees only what was logged since its
    // own collector was made.
    const std::lock_guard lock(log_mutex);
    log_lines.clear();
    base::testing::set_log_sink(&keep_log_line);
  }
  // Logging goes on after the test, so the sink has to be taken out here; the lines themselves
  // stay until the next collector clears them.
  ~KeptLog() { base::testing::set_log_sink(nullptr); }
  // A copy's destructor would take out the sink while the first collector is still in use.
  KeptLog(const KeptLog&) = delete;
  KeptLog& operator=(const KeptLog&) = delete;
  // Returns a copy made under the lock, so the caller can go through it while new lines arrive.
  std::vector<std::string> lines() const {
    const std::lock_guard lock(log_mutex);
    return log_lines;
  }
};

// The real server: rclone serve webdav on a disk that a write filled ends
// every later listing with its error text; the store still lists and joins
// go on.
struct WebDavRcloneFullDisk : ::testing::Test {
  base::testing::TempDir folder{"orbalen-webdav-full"};
  // Optional because the server may start only after SetUp has found that mounting is possible; as
  // a plain member it would be spawned before the test could be skipped.
  std::optional<RcloneWebDav> server;
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(server->port()) + "/"; }
  void SetUp() override {
    // A machine that cannot offer the small disk skips the test instead of failing it. Being root
    // is not enough in some containers, so the next line tries a mount namespace with a command
    // that does nothing.
    if (::geteuid() != 0) GTEST_SKIP() << "a disk of its own needs root for unshare and mount";
    if (std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "mount namespaces are not permitted here";
    server.emplace(folder.path(), std::vector<std::string>{}, "128k");
    ASSERT_TRUE(server->running()) << "rclone serve webdav on a small disk did not start";
  }
};

TEST_F(WebDavRcloneFullDisk, ListingsAfterAFullDiskStillList) {
  const auto store = make_store(origin());
  ASSERT_TRUE(store);
  const std::string item = std::string(vault) + "/items/ab/item.blob";
  ASSERT_TRUE(store->put(item, bytes("sealed item")).has_value());
  // 512 KiB is four times the 128 KiB disk, so this write cannot fit whatever the first file took.
  const std::vector<std::uint8_t> too_big(512 * 1024, 0x5a);
  ASSERT_FALSE(store->put(std::string(vault) + "/items/cd/big.blob", too_big).has_value());
  // Made after the puts, so the lines kept come from the listings.
  const KeptLog log;
  const auto listed = store->list();
  ASSERT_TRUE(listed.has_value()) << listed.error().display();
  std::vector<std::string> paths;
  for (const auto& entry : *listed) paths.push_back(entry.path);
  // Only the first file may appear: the write that failed must not be listed as a blob.
  EXPECT_EQ(paths, std::vector<std::string>{item});
  // Listing a single folder takes the same kind of reply and must cope with the same text after
  // it.
  const auto under = store->list_under(std::string(vault) + "/items/");
  ASSERT_TRUE(under.has_value()) << under.error().display();
  EXPECT_EQ(under->size(), 1u);
  const auto lines = log.lines();
  // One such line is enough; other log lines are allowed here.
  EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
    return line.find("bytes after the end of the reply were left unread") != std::string::npos;
  }));
}

TEST(WebDavMultistatus, ReadsHttpDates) {
  using safecore::webdav::parse_http_date;
  // The epoch itself gives 0, a valid time, which must be told apart from the empty result of an
  // unreadable date.
  EXPECT_EQ(parse_http_date("Thu, 01 Jan 1970 00:00:00 GMT"), 0);
  // 2028 is a leap year, so the day exists. It is the last second of that day, 1835481599, in
  // milliseconds.
  EXPECT_EQ(parse_http_date("Tue, 29 Feb 2028 23:59:59 GMT"), 1835481599000);
  // An unknown month name is refused, and so is the ISO form on the next line, even though both
  // point to a plausible day.
  EXPECT_FALSE(parse_http_date("Thu, 01 Foo 1970 00:00:00 GMT").has_value());
  EXPECT_FALSE(parse_http_date("1970-01-01T00:00:00Z").has_value());
}

// A server's refusal reaches the sync round by its kind: what would come
// back the same if asked again (a 4xx, a full store) is asked once, a
// failing server is asked again, whatever words either answer holds.
TEST(WebDavRefusals, AStoresFailureSaysByItsKindWhetherAskingAgainCanHelp) {
  struct Case {
    int status;
    bool lasting;
    int requests;  // through the retrying store
  };
  // 507 is the exception among the 5xx codes: a full store counts as lasting and is asked once.
  // 500 and 503 are asked until the four attempts are used up.
  const Case cases[] = {{405, true, 1}, {409, true, 1}, {507, true, 1}, {500, false, 4}, {503, false, 4}};
  for (const Case& c : cases) {
    base::testing::TempDir folder{"orbalen-webdav-refusal"};
    // Every case gets its own server, so its list of requests starts empty. The body promises that
    // trying later helps even for lasting codes, which shows that the text does not decide.
    net_stand_in::Server server(folder.path(), [&](const net_stand_in::Request&) {
      return net_stand_in::Reply{c.status, "temporarily full, try again later", {}, {}};
    });
    auto store = make_store(server.origin() + "/dav/", "correct horse", {}, server.certificates().ca_file.string());
    ASSERT_TRUE(store);
    const auto failed = store->delete_file("v/x.blob");
    ASSERT_FALSE(failed.has_value()) << c.status;
    const auto* unavailable = failed.error().get_if<SyncError::Unavailable>();
    ASSERT_NE(unavailable, nullptr) << c.status << ": " << failed.error().display();
    EXPECT_EQ(unavailable->lasting, c.lasting) << c.status;
    // The call made directly on the store has already left its requests on the server. They are
    // subtracted so that only those of the retrying store are counted.
    const std::size_t asked_alone = server.requests().size();
    // Takes over the store, so "store" is null from here on. The settings allow 4 attempts with a
    // delay of 1 ms, which keeps the test short.
    safecore::api::sync::RetryingStore retrying(std::move(store), {4, std::chrono::milliseconds(1), {}});
    EXPECT_FALSE(retrying.delete_file("v/x.blob").has_value());
    EXPECT_EQ(server.requests().size() - asked_alone, static_cast<std::size_t>(c.requests)) << c.status;
  }
}

// The members build on each other in this order: the certificates are written into the folder, and
// the server is started with their paths.
struct WebDavPin : ::testing::Test {
  base::testing::TempDir folder{"orbalen-webdav-pin"};
  test_support::TestCertificates certificates = test_support::make_test_certificates(folder.path());
  RcloneWebDav server{folder.path(),
                      {"--cert", certificates.server_cert.string(), "--key", certificates.server_key.string()}};
  std::string url() const { return "https://localhost:" + std::to_string(server.port()) + "/"; }
  void SetUp() override { ASSERT_TRUE(server.running()) << "rclone serve webdav did not start"; }
};

// Writes the digest as "AB:0C:...", two digits a byte and a colon before each byte but the first:
// 95 characters for 32 bytes. It is the other accepted form of a pin, besides 64 plain digits.
std::string colon_upper_hex(const std::array<std::uint8_t, 32>& digest) {
  std::string out;
  for (std::size_t i = 0; i < digest.size(); ++i) out += fmt::format("{}{:02X}", i ? ":" : "", digest[i]);
  return out;
}

TEST_F(WebDavPin, TheMatchingFingerprintIsAcceptedAndAnotherRefused) {
  const auto digest = net_stand_in::certificate_sha256(certificates.server_cert);
  // No CA file is given, so the put below succeeds on the strength of the fingerprint alone.
  const auto pinned = make_store(url(), "correct horse", colon_upper_hex(digest));
  ASSERT_TRUE(pinned);
  ASSERT_TRUE(pinned->put("a.blob", bytes("x")).has_value());

  auto other = digest;
  // Only the last byte differs, so a comparison that stopped early would wrongly accept it.
  other[31] ^= 0xff;
  const auto refused = make_store(url(), "correct horse", colon_upper_hex(other));
  ASSERT_TRUE(refused);
  const auto failed = refused->get("a.blob");
  ASSERT_FALSE(failed.has_value());
  // A certificate that does not match is reported as an unavailable server, not as a wrong
  // password.
  EXPECT_TRUE(failed.error().is<SyncError::Unavailable>());

  // Unpinned, the same certificate is not trusted by the system anchors.
  const auto unpinned = make_store(url());
  ASSERT_TRUE(unpinned);
  EXPECT_TRUE(unpinned->get("a.blob").error().is<SyncError::Unavailable>());
  // With the test CA as its trust anchor it is.
  const auto trusting = make_store(url(), "correct horse", {}, certificates.ca_file.string());
  ASSERT_TRUE(trusting);
  EXPECT_TRUE(trusting->get("a.blob").has_value());
}

// The stand-in of a server that refuses Depth infinity (Apache with
// DavDepthInfinity Off, nginx): tools/finite_dav.py on Python's http.server.
class FiniteDav {
 public:
  // `after_listing`: written after every complete listing.
  explicit FiniteDav(const std::filesystem::path& folder, std::string after_listing = {}) : root_(folder / "served") {
    std::filesystem::create_directories(root_);
    // The script chooses its port and reports it through this file, so the file's appearance is
    // what the constructor waits for.
    const auto port_file = folder / "port";
    std::vector<std::string> args = {"/usr/bin/python3", ORBALEN_SOURCE_DIR "/safecore/tests/net/tools/finite_dav.py",
                                     root_.string(), port_file.string()};
    // The extra argument is left out when there is no text to add, so the script sees it only when
    // a test asks for a tail.
    if (!after_listing.empty()) args.push_back(std::move(after_listing));
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Unlike the rclone start, this call does not search PATH, so the first argument must be a
    // full path.
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    // Waits at most 400 times 25 ms, about 10 seconds.
    for (int i = 0; i < 400 && pid_ > 0 && !std::filesystem::exists(port_file); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // If the file never came, nothing can be read and the port stays 0, which running() treats as
    // not started.
    std::ifstream(port_file) >> port_;
  }
  ~FiniteDav() {
    // As with rclone, a pid of -1 must never reach kill.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  // One object owns the child process; a copy would stop it a second time.
  FiniteDav(const FiniteDav&) = delete;
  FiniteDav& operator=(const FiniteDav&) = delete;

  bool running() const { return pid_ > 0 && port_ > 0 && accepts_connections(port_); }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  int port_ = 0;
  pid_t pid_ = -1;
};

struct WebDavFiniteDepth : ::testing::Test {
  base::testing::TempDir folder{"orbalen-webdav-finite"};
  FiniteDav server{folder.path()};
  void SetUp() override { ASSERT_TRUE(server.running()) << "the WebDAV stand-in did not start"; }
};

TEST_F(WebDavFiniteDepth, ARefusedDeepListingFallsBackToTheWalkOfEightLevels) {
  // A file in every level: the folder at walk depth k holds "k.blob".
  std::filesystem::path level = server.root() / "dav" / std::string(vault);
  std::string relative = std::string(vault);
  std::vector<std::string> expected;
  // Depth 1 is the vault folder, so the ninth file sits in "l1" to "l8" below it, one level past
  // what the walk reaches.
  for (int depth = 1; depth <= 9; ++depth) {
    std::filesystem::create_directories(level);
    std::ofstream(level / (std::to_string(depth) + ".blob")) << std::string(depth, 'x');
    if (depth <= 8) expected.push_back(relative + "/" + std::to_string(depth) + ".blob");
    level /= "l" + std::to_string(depth);
    relative += "/l" + std::to_string(depth);
  }
  // The walk begins at the base, so it meets this folder beside the vault and has to pass it by on
  // account of its name.
  std::filesystem::create_directories(server.root() / "dav/stray");
  std::ofstream(server.root() / "dav/stray/x.blob") << "x";
  const auto store = make_store(server.origin() + "/dav/");
  ASSERT_TRUE(store);
  auto listed = store->list();
  ASSERT_TRUE(listed.has_value()) << listed.error().display();
  std::vector<std::string> paths;
  for (const auto& entry : *listed) {
    paths.push_back(entry.path);
    EXPECT_GT(entry.modified_at, 0) << entry.path;
  }
  // Both lists are sorted because the order in which folders are walked is not part of what is
  // tested.
  std::ranges::sort(paths);
  std::ranges::sort(expected);
  EXPECT_EQ(paths, expected);  // depth 9 and the stray folder left out
}

TEST_F(WebDavFiniteDepth, AWrongPasswordIsAuthFailedOnlyOnceTheWalkIsRefusedToo) {
  const auto good = make_store(server.origin() + "/");
  ASSERT_TRUE(good);
  // Shows that the server does accept the right password, so the refusal below is about the
  // password and not the server.
  ASSERT_TRUE(good->put(std::string(vault) + "/a/b.blob", bytes("x")).has_value());
  const auto wrong = make_store(server.origin() + "/", "wrong");
  ASSERT_TRUE(wrong);
  // Since this server refuses deep listings anyway, a refusal of the first request proves nothing
  // about the password. Only the walk's refusal settles it.
  EXPECT_TRUE(wrong->list().error().is<SyncError::AuthFailed>());
}

// The reply rclone gives once its disk was full: a complete listing, then
// "Internal Server Error". The store lists its entries and the log names how
// much followed, none of its text.
TEST(WebDavTrailingText, AListingFollowedByAnErrorTextIsReadToItsEnd) {
  base::testing::TempDir folder{"orbalen-webdav-trailing"};
  FiniteDav server(folder.path(), "Internal Server Error");
  ASSERT_TRUE(server.running()) << "the WebDAV stand-in did not start";
  const std::string item = std::string(vault) + "/items/ab/item.blob";
  // The file is placed on disk directly, so no put is needed and the kept log lines come from
  // reading only.
  std::filesystem::create_directories(server.root() / "dav" / std::string(vault) / "items/ab");
  std::ofstream(server.root() / "dav" / item) << "sealed item";
  const auto store = make_store(server.origin() + "/dav/");
  ASSERT_TRUE(store);
  // Has to exist before the listing, or the line about the trailing bytes would be missed.
  const KeptLog log;
  const auto listed = store->list();
  ASSERT_TRUE(listed.has_value()) << listed.error().display();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].path, item);
  EXPECT_EQ((*listed)[0].size, 11u);
  // A single file's details must come through as well, with the same size the listing gave.
  const auto head = store->head(item);
  ASSERT_TRUE(head.has_value()) << head.error().display();
  EXPECT_EQ(head->size, 11u);
  const auto lines = log.lines();
  // Without this check the loop below would pass on an empty log.
  ASSERT_FALSE(lines.empty());
  // Every kept line has to be the notice about the 21 bytes, so any other message logged by these
  // two calls fails the test. The server's own words must stay out of the log.
  for (const std::string& line : lines) {
    EXPECT_NE(line.find("21 bytes after the end of the reply"), std::string::npos) << line;
    EXPECT_EQ(line.find("Internal Server Error"), std::string::npos) << line;
  }
}

}  // namespace webdav_store_test
