#include "base/atomic_file.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/tests/ended_process.hpp"
#include "base/tests/temp_dir.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>

#include <fmt/format.h>

namespace fs = std::filesystem;

namespace atomic_file_test {

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = base::testing::make_temp_dir("orbalen-atomic");
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override { fs::remove_all(dir); }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::size_t temp_files() const {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().find(".tmp.") != std::string::npos) ++n;
    return n;
  }

  fs::path dir;
};

TEST_F(AtomicFile, ReplacesContentWithPrivateModeAndLeavesNoTemporary) {
  const auto target = dir / "account.json";
  ASSERT_TRUE(base::write_file_atomic(target, std::string_view("old")));
  ASSERT_TRUE(base::write_file_atomic(target, std::string_view("new content")));
  EXPECT_EQ(read(target), "new content");
  EXPECT_EQ(temp_files(), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
}

TEST_F(AtomicFile, FailureLeavesTargetUntouched) {
  const auto target = dir / "missing-folder" / "file";
  auto result = base::write_file_atomic(target, std::string_view("x"));
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().describe().find("missing-folder"), std::string::npos);

  const auto kept = dir / "kept";
  ASSERT_TRUE(base::write_file_atomic(kept, std::string_view("before")));
  fs::create_directory(dir / "blocker");
  // Renaming a file over a non-empty folder fails; the temporary must go.
  std::ofstream(dir / "blocker" / "inside") << "x";
  EXPECT_FALSE(base::write_file_atomic(dir / "blocker", std::string_view("y")));
  EXPECT_EQ(temp_files(), 0u);
  EXPECT_EQ(read(kept), "before");
}

TEST_F(AtomicFile, DoesNotFollowAPlantedTemporaryLink) {
  const auto target = dir / "vault.json";
  const auto victim = dir / "victim";
  std::ofstream(victim) << "untouched";
  // Every name the writer may choose next is taken by a link: it must fail, not write through.
  for (int n = 0; n < 4096; ++n) {
    const auto name = ".vault.json.tmp." + std::to_string(::getpid()) + "." + std::to_string(n);
    fs::create_symlink(victim, dir / name);
  }
  (void)base::write_file_atomic(target, std::string_view("secret"));
  EXPECT_EQ(read(victim), "untouched");
}

TEST_F(AtomicFile, KilledWriterLeavesOldOrNewNeverAMix) {
  const auto target = dir / "manifest";
  const std::string a(256 * 1024, 'A');
  const std::string b(256 * 1024, 'B');
  ASSERT_TRUE(base::write_file_atomic(target, a));
  std::mt19937 rng(12345);
  for (int round = 0; round < 25; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) (void)base::write_file_atomic(target, i % 2 ? a : b);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200 + rng() % 5000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string content = read(target);
    ASSERT_TRUE(content == a || content == b) << "round " << round << " size " << content.size();
  }
}

TEST_F(AtomicFile, IdentifiedWriteGivesTheIdentityOfTheFileInPlace) {
  const fs::path target = dir / "f";
  const std::string text = "first";
  auto first = base::write_file_atomic_identified(
      target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  ASSERT_TRUE(first);
  EXPECT_EQ(base::file_identity(target), *first);
  EXPECT_EQ(first->size, 5);
  // Another replacement is another file, whatever its content.
  auto second = base::write_file_atomic_identified(
      target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  ASSERT_TRUE(second);
  EXPECT_NE(*first, *second);
  EXPECT_FALSE(base::file_identity(dir / "missing"));
}

TEST_F(AtomicFile, DeferredWriteReplacesAndTheFileSystemSyncFlushesIt) {
  const fs::path target = dir / "g";
  ASSERT_TRUE(base::write_file_atomic(target, std::string_view("old")));
  const std::string text = "staged content";
  ASSERT_TRUE(base::write_file_atomic(
      target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), base::Durability::deferred));
  EXPECT_EQ(read(target), text);
  EXPECT_TRUE(base::sync_file_system(dir));
  EXPECT_FALSE(base::sync_file_system(dir / "missing"));
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
}

TEST_F(AtomicFile, AReplacementInPiecesAppearsWholeAtCommitAndNeverBefore) {
  const fs::path target = dir / "manifest";
  ASSERT_TRUE(base::write_file_atomic(target, std::string_view("old")));
  auto piece = [](std::string_view text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  {
    auto dropped = base::FileReplacement::begin(target);
    ASSERT_TRUE(dropped);
    ASSERT_TRUE(dropped->append(piece("never ")));
    ASSERT_TRUE(dropped->append(piece("seen")));
    EXPECT_EQ(read(target), "old");
  }
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(temp_files(), 0u);

  auto replacement = base::FileReplacement::begin(target);
  ASSERT_TRUE(replacement);
  const std::string large(300'000, 'x');
  for (std::string_view text : {std::string_view("new "), std::string_view(large), std::string_view(" end")})
    ASSERT_TRUE(replacement->append(piece(text)));
  EXPECT_EQ(read(target), "old");
  auto identity = replacement->commit();
  ASSERT_TRUE(identity);
  EXPECT_EQ(read(target), "new " + large + " end");
  EXPECT_EQ(base::file_identity(target), *identity);
  EXPECT_EQ(temp_files(), 0u);
  EXPECT_FALSE(replacement->append(piece("late")));
  EXPECT_FALSE(replacement->commit());
  EXPECT_EQ(read(target), "new " + large + " end");

  EXPECT_FALSE(base::FileReplacement::begin(dir / "missing-folder" / "file"));
}

// A change within the clock tick of the last one can leave the identity as
// it was; only a change safely in the past counts as settled.
TEST(FileIdentity, SettledOnlyWellAfterTheLastChange) {
  base::FileIdentity id;
  id.mtime_ns = 1'000'000'000;
  id.ctime_ns = 2'000'000'000;
  EXPECT_FALSE(base::identity_settled(id, 2'000'000'000));
  EXPECT_FALSE(base::identity_settled(id, 2'050'000'000));
  EXPECT_TRUE(base::identity_settled(id, 2'200'000'000));
  EXPECT_GT(base::file_clock_now_ns(), 1'700'000'000LL * 1'000'000'000);
}

using base::testing::ended_process;

TEST_F(AtomicFile, TemporaryNamesGiveTheirWriterAndNothingElseDoes) {
  const fs::path made = base::temporary_beside(dir / "a.item");
  EXPECT_EQ(base::temporary_writer(made.filename().string()), ::getpid());
  for (const char* name : {"a.item", ".removed.json", ".a.tmp.12", "a.tmp.12.3", ".a.tmp..3", ".a.tmp.12.", ".tmp.1.2"})
    EXPECT_FALSE(base::temporary_writer(name)) << name;
  EXPECT_EQ(base::temporary_writer(".a.sig.tmp.4242.7"), 4242);
}

TEST_F(AtomicFile, TemporariesOfAnEndedWriterAreRemovedAndOthersStay) {
  const pid_t ended = ended_process();
  const std::string gone = fmt::format(".tmp.{}.", ended);
  fs::create_directories(dir / "items");
  std::ofstream(dir / "items" / ("a.item" + std::string()));
  std::ofstream(dir / "items" / (".a.item" + gone + "1"));
  std::ofstream(dir / "items" / (".a.sig" + gone + "2"));
  std::ofstream(dir / ("..removed.json" + gone + "3"));
  fs::create_directories(dir / "history" / (".0190" + gone + "4") / "deep");
  std::ofstream(dir / "history" / (".0190" + gone + "4") / "deep" / "1.item");
  const fs::path own = base::temporary_beside(dir / "items" / "b.item");
  std::ofstream{own};
  std::ofstream(dir / "items" / ".removed.json");
  // A link to a folder elsewhere is not walked: what it points at is not ours.
  const fs::path elsewhere = dir.parent_path() / (dir.filename().string() + "-elsewhere");
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / (".x.item" + gone + "5"));
  fs::create_directory_symlink(elsewhere, dir / "linked");

  EXPECT_EQ(base::remove_abandoned_temporaries(dir), 4u);
  std::set<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    left.insert(entry.path().lexically_relative(dir).string());
  EXPECT_EQ(left, (std::set<std::string>{"items", "items/a.item", "items/" + own.filename().string(),
                                         "items/.removed.json", "history", "linked"}));
  EXPECT_TRUE(fs::exists(elsewhere / (".x.item" + gone + "5")));
  fs::remove_all(elsewhere);
}

// A lock waits for the walk with the keys in memory: a stop asked for ends
// it, and the next walk removes what it left.
TEST_F(AtomicFile, AStopAskedForEndsTheWalkAndTheNextWalkRemovesWhatItLeft) {
  const std::string gone = fmt::format(".tmp.{}.", ended_process());
  fs::create_directories(dir / "items");
  for (int i = 0; i < 3; ++i) std::ofstream(dir / "items" / fmt::format(".{}.item{}{}", i, gone, i));
  std::stop_source stopping;
  stopping.request_stop();
  EXPECT_EQ(base::remove_abandoned_temporaries(dir, stopping.get_token()), 0u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "items"), fs::directory_iterator{}), 3);
  EXPECT_EQ(base::remove_abandoned_temporaries(dir), 3u);
  EXPECT_TRUE(fs::is_empty(dir / "items"));
}

}  // namespace atomic_file_test
