// The GPU watchdog on fake probes, a fake sentinel and virtual time: the
// frame probe's two black probes, redraws, skips and grid; the sentinel's
// checks; the relaunch count and its limit; the command line; the log's
// lines and size limit; and the start-up wait for the old process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app_core/time/timers.hpp"
#include "base/tests/temp_dir.hpp"
#include "base/time.hpp"
#include "desktop_host/gpu_watchdog.hpp"

namespace gpu_watchdog_test {

using ms = std::chrono::milliseconds;
using seconds = std::chrono::seconds;
using desktop_host::GpuWatchdog;

QImage filled(int w, int h, QColor color) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(color);
  return image;
}

// Answers from public fields that a test changes between two steps of virtual time. The defaults
// describe a healthy case: a shown window with grey content, drawn on the GPU, and a sentinel
// without signs of loss.
class FakeProbes : public desktop_host::GpuProbes {
 public:
  bool window_on_gpu() override { return on_gpu; }
  // Counts the attempts as well as the successes; no vendor means that no sentinel could be made.
  std::optional<std::string> start_sentinel() override {
    ++sentinels_made;
    return vendor;
  }
  SentinelCheck check_sentinel() override { return sentinel; }
  bool window_shown() override { return shown; }
  bool input_desktop() override { return desktop; }
  bool can_grab() override { return grab; }
  std::optional<QImage> grab_window() override { return frame; }
  void force_redraw() override {
    ++redraws;
    // Plays a window that was only waiting for a repaint: the probe after the redraw finds grey
    // instead of black.
    if (content_after_redraw) frame = filled(400, 300, Qt::gray);
  }

  bool on_gpu = true;
  std::optional<std::string> vendor = std::string("Mesa");
  int sentinels_made = 0;
  SentinelCheck sentinel;
  bool shown = true;
  bool desktop = true;
  bool grab = true;
  bool content_after_redraw = false;
  // No image at all stands for a failed grab. Tests of the sentinel use that to keep the frame
  // probe from causing a relaunch.
  std::optional<QImage> frame = filled(400, 300, Qt::gray);
  int redraws = 0;
};

class GpuWatchdogTest : public ::testing::Test {
 protected:
  // Makes and starts a fresh watchdog on the shared timers and probes, ending the one before, so a
  // table can call it once per row. inherited_count plays the relaunch count handed over by an
  // earlier process.
  GpuWatchdog& make(int inherited_count = 0) {
    desktop_host::GpuWatchdogSetup setup;
    setup.program = "/opt/orbalen/Orbalen";
    setup.pid = 4242;
    setup.inherited_count = inherited_count;
    setup.log_file = log_file();
    setup.launch = [this](const desktop_host::GpuRelaunch& relaunch) {
      // Recorded before the result is given, so launches counts attempts, including those that
      // fail.
      launches.push_back(relaunch);
      return launch_works;
    };
    setup.release_hotkey_and_tray = [this] { events.push_back("release"); };
    // Only notes the exit. The code after it runs on, unlike in a real process, so tests can check
    // that a tripped watchdog stays quiet.
    setup.exit_now = [this] { events.push_back("exit"); };
    watchdog.emplace(timers, probes, std::move(setup));
    // The probes must be arranged before make(), because the start already asks them for the
    // sentinel and writes the first log line.
    watchdog->start();
    return *watchdog;
  }

  std::filesystem::path log_file() const { return folder.path() / "state" / "orbalen" / "gpu-watchdog.log"; }

  // A log that does not exist reads as empty text, so a test may search it before anything was
  // written.
  std::string log_text() const {
    std::ifstream in(log_file());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The space before and the line break after tie the message to the end of a line, so a longer
  // message that merely begins the same does not match.
  bool logged(const std::string& message) const { return log_text().find(" " + message + "\n") != std::string::npos; }

  base::testing::TempDir folder{"orbalen-gpu-watchdog"};
  base::testing::TestClock clock;
  app_core::time::testing::VirtualTimers timers{clock};
  FakeProbes probes;
  // Declared after the timers and probes it refers to, so it is destroyed before them.
  std::optional<GpuWatchdog> watchdog;
  std::vector<desktop_host::GpuRelaunch> launches;
  std::vector<std::string> events;
  bool launch_works = true;
};

TEST_F(GpuWatchdogTest, FrameProbesGoAsTheTableSays) {
  struct Row {
    const char* what;
    std::function<void(FakeProbes&)> arrange;
    int relaunches;
    int redraws;
    const char* logged_line;  // "" for none
  };
  // A first black probe forces one redraw and leads to a retry; only a second black one
  // relaunches. So a row with one redraw and no relaunch means that content came back, and a row
  // with no redraw means that the first probe was skipped or not black.
  const std::vector<Row> rows = {
      {"two black probes relaunch", [](FakeProbes& p) { p.frame = filled(400, 300, Qt::black); }, 1, 1,
       "frame probe 2: black 225/225"},
      {"black, then content after the redraw",
       [](FakeProbes& p) {
         p.frame = filled(400, 300, Qt::black);
         p.content_after_redraw = true;
       },
       0, 1, "frame probe 2: content back"},
      {"under 32 pixels is never black", [](FakeProbes& p) { p.frame = filled(31, 300, Qt::black); }, 0, 0, ""},
      {"224 of 225 black samples are not black",
       [](FakeProbes& p) {
         QImage image = filled(400, 300, Qt::black);
         // 400 * 8 / 16 is 200 and 300 * 8 / 16 is 150, so this is the centre pixel, one of the
         // 225 sampled. The faintest blue there is enough to make the frame count as not black.
         image.setPixelColor(400 * 8 / 16, 300 * 8 / 16, QColor(0, 0, 1));
         p.frame = image;
       },
       0, 0, ""},
      {"the fourth byte does not count",
       [](FakeProbes& p) {
         QImage image(400, 300, QImage::Format_ARGB32);
         // Black at half opacity: the three colour bytes are 0 and the alpha byte is 128. The
         // frame must still count as black.
         image.fill(QColor(0, 0, 0, 128));
         p.frame = image;
       },
       1, 1, ""},
      {"hidden skips",
       [](FakeProbes& p) {
         p.shown = false;
         p.frame = filled(400, 300, Qt::black);
       },
       0, 0, ""},
      {"locked skips",
       [](FakeProbes& p) {
         p.desktop = false;
         p.frame = filled(400, 300, Qt::black);
       },
       0, 0, ""},
      {"no grab (Wayland) skips",
       [](FakeProbes& p) {
         p.grab = false;
         p.frame = filled(400, 300, Qt::black);
       },
       0, 0, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove(log_file());
    // Assigned in place, so the reference that the watchdog of the row before holds stays valid
    // until make() replaces it. No virtual time passes in between.
    probes = FakeProbes{};
    launches.clear();
    row.arrange(probes);
    make();
    timers.advance(ms(60000));  // the first probe
    timers.advance(ms(3000));   // the retry after a black one
    // One more full period, in which a watchdog that has already relaunched must not do so again.
    timers.advance(ms(60000));
    EXPECT_EQ(int(launches.size()), row.relaunches);
    EXPECT_EQ(probes.redraws, row.redraws);
    if (*row.logged_line != '\0') {
      EXPECT_TRUE(logged(row.logged_line)) << log_text();
    }
  }
}

// An ordinary probe skips without a word; only for a while after an event are skips and black
// counts logged.
TEST_F(GpuWatchdogTest, ScheduledProbesComeSoonAndLogWhatTheySkip) {
  probes.shown = false;
  auto& dog = make();
  timers.advance(ms(60000));
  EXPECT_EQ(log_text().find("frame probe skipped"), std::string::npos) << "logged before any event";
  dog.schedule_probe(GpuWatchdog::Event::display_change);
  timers.advance(ms(1500));
  EXPECT_TRUE(logged("display change"));
  EXPECT_TRUE(logged("probe soon (attempt in flight=0)"));
  EXPECT_TRUE(logged("frame probe skipped: visible=0 desktop=1")) << log_text();
  // Visible again: a probe inside the window logs its count.
  probes.shown = true;
  dog.schedule_probe(GpuWatchdog::Event::time_change);
  timers.advance(ms(1500));
  EXPECT_TRUE(logged("frame probe 1: black 0/225")) << log_text();
  // No time is advanced after this call: the line for the event itself is written at once, before
  // any probe.
  dog.schedule_probe(GpuWatchdog::Event::resume);
  EXPECT_TRUE(logged("resume (power)"));
}

TEST_F(GpuWatchdogTest, FastChecksAfterAnEventThenBackToTwoSeconds) {
  // Without a frame the frame probe cannot relaunch, so a launch can come only from the sentinel.
  probes.frame = std::nullopt;
  auto& dog = make();
  timers.advance(ms(2000));
  EXPECT_TRUE(logged("check: present=0x00000000 removedReason=0x00000000 lost=0"));
  dog.schedule_probe(GpuWatchdog::Event::time_change);
  // Ten checks at 500 ms; then the pace is 2000 ms again, so a loss right
  // after the tenth is seen 2 s later, not 0.5 s.
  timers.advance(ms(5000));
  // The event came at 2000 ms, so the ten fast checks ran from 2500 to 7000 ms, and it is 7000
  // now. The next check is due at 9000, which the steps of 1999 and 1 ms pin down exactly.
  probes.sentinel = {true, true};
  timers.advance(ms(1999));
  EXPECT_TRUE(launches.empty());
  timers.advance(ms(1));
  EXPECT_EQ(launches.size(), 1u);
}

TEST_F(GpuWatchdogTest, AnEventChecksTheSentinelWithinHalfASecond) {
  probes.frame = std::nullopt;
  auto& dog = make();
  timers.advance(ms(1000));
  // Now is 1000 ms and the ordinary check would come at 2000. The event brings one by 1500.
  dog.schedule_probe(GpuWatchdog::Event::resume);
  probes.sentinel = {true, true};
  timers.advance(ms(500));
  EXPECT_EQ(launches.size(), 1u);
  // Only both signs together are a loss.
  probes = FakeProbes{};
  probes.sentinel = {true, false};
  launches.clear();
  make();
  // Long enough for two ordinary checks, at 2000 and 4000 ms, and neither may relaunch on one sign
  // alone.
  timers.advance(ms(4000));
  EXPECT_TRUE(launches.empty());
}

// Each row loses the sentinel in a process that inherited a count. The new process gets that count
// plus one, until an inherited 3 makes the watchdog give up. After a long run the count starts
// again at 1, even from 3.
TEST_F(GpuWatchdogTest, ALostSentinelRelaunchesWithTheCountAndGivesUpAfterThree) {
  struct Row {
    int inherited;
    ms run_before_loss;
    bool shown;
    std::optional<int> new_count;  // none: gives up
  };
  const std::vector<Row> rows = {
      {0, ms(2000), true, 1},   {1, ms(2000), true, 2}, {2, ms(2000), false, 3}, {3, ms(2000), true, std::nullopt},
      {3, ms(302000), true, 1},  // a run over 300 s starts the streak anew
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.inherited);
    std::filesystem::remove(log_file());
    probes = FakeProbes{};
    probes.shown = row.shown;
    probes.frame = std::nullopt;
    launches.clear();
    events.clear();
    auto& dog = make(row.inherited);
    // Leaves one check interval for the loss itself. In the last row the sentinel is healthy for
    // 300000 ms and the loss is seen at 302000, past the 300 s limit.
    timers.advance(row.run_before_loss - ms(2000));
    probes.sentinel = {true, true};
    timers.advance(ms(2000));
    EXPECT_TRUE(dog.tripped());
    // The line carries the inherited count, not the new one, and it is written even when no
    // relaunch follows.
    EXPECT_TRUE(logged("device lost -> relaunch (count=" + std::to_string(row.inherited) + ")")) << log_text();
    if (!row.new_count) {
      EXPECT_TRUE(launches.empty());
      EXPECT_TRUE(logged("lost again after 3 relaunches; giving up"));
      EXPECT_TRUE(events.empty());
    } else {
      // Must stop the test on failure, since launches[0] is read next.
      ASSERT_EQ(launches.size(), 1u);
      EXPECT_EQ(launches[0].count, *row.new_count);
      EXPECT_EQ(launches[0].program, "/opt/orbalen/Orbalen");
      QStringList expected{"--gpu-relaunch-from=4242"};
      // A window that was hidden must come back hidden, so the new process gets the same flag as a
      // start at login.
      if (!row.shown) expected << "--autostart";
      EXPECT_EQ(launches[0].arguments, expected);
      // The order matters here: hotkey and tray are released before the process ends.
      EXPECT_EQ(events, (std::vector<std::string>{"release", "exit"}));
    }
    // Tripped: nothing more happens.
    probes.sentinel = {};
    timers.advance(ms(120000));
    EXPECT_LE(launches.size(), 1u);
    EXPECT_TRUE(dog.is_gpu_unhealthy());
  }
}

TEST_F(GpuWatchdogTest, WithoutGlOnlyTheFrameProbeRunsAndAFailedLaunchKeepsRunning) {
  probes.vendor = std::nullopt;
  probes.frame = filled(400, 300, Qt::black);
  launch_works = false;
  auto& dog = make();
  EXPECT_TRUE(logged("start: no sentinel device"));
  EXPECT_FALSE(dog.is_gpu_unhealthy());
  // 60000 ms to the first black probe and 3000 more to the retry, so the launch is tried at the
  // very end.
  timers.advance(ms(63000));
  EXPECT_EQ(launches.size(), 1u);
  EXPECT_TRUE(events.empty()) << "ended although the new process did not start";
  // A failed launch still trips the watchdog, but without release or exit the running program goes
  // on as before.
  EXPECT_TRUE(dog.tripped());
}

// A window painted in software has no device to lose: no context (and no
// driver mapped) until its frames go through the GPU, which the next frame
// probe or event notices; from then on the sentinel is checked as ever.
TEST_F(GpuWatchdogTest, TheSentinelIsMadeOnlyOnceTheWindowIsDrawnOnTheGpu) {
  struct Row {
    const char* what;
    std::function<void(GpuWatchdog&)> notice;  // what looks again after the window went to the GPU
  };
  const std::vector<Row> rows = {
      {"the next frame probe", [this](GpuWatchdog&) { timers.advance(ms(60000)); }},
      {"a display change", [](GpuWatchdog& dog) { dog.schedule_probe(GpuWatchdog::Event::display_change); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove(log_file());
    probes = FakeProbes{};
    probes.on_gpu = false;
    probes.sentinel = {true, true};  // a context made now would read as lost
    launches.clear();
    auto& dog = make();
    EXPECT_TRUE(logged("start: no sentinel device")) << log_text();
    // An event looks again at how the window is drawn. While that is in software, no sentinel may
    // be made.
    dog.schedule_probe(GpuWatchdog::Event::resume);
    timers.advance(ms(70000));
    EXPECT_EQ(probes.sentinels_made, 0);
    EXPECT_FALSE(dog.is_gpu_unhealthy());
    EXPECT_TRUE(launches.empty());

    probes.on_gpu = true;
    // Healthy again before the notice, so the later relaunch can come only from the loss set
    // below.
    probes.sentinel = {};
    row.notice(dog);
    EXPECT_EQ(probes.sentinels_made, 1);
    EXPECT_TRUE(logged("start: sentinel ok, probe=1, vendor=Mesa relaunch=0")) << log_text();
    probes.sentinel = {true, true};
    timers.advance(ms(2000));
    EXPECT_EQ(launches.size(), 1u) << log_text();
    // The sentinel is made once and then checked, not made anew for each check.
    EXPECT_EQ(probes.sentinels_made, 1);
  }
}

TEST_F(GpuWatchdogTest, TheStartLineNamesTheVendorAndTheInheritedCount) {
  make(2);
  EXPECT_TRUE(logged("start: sentinel ok, probe=1, vendor=Mesa relaunch=2")) << log_text();
}

TEST(GpuWatchdogLog, IsAppendedUpTo65536BytesAndStartedAfreshAbove) {
  base::testing::TempDir folder{"orbalen-gpu-log"};
  const auto file = folder.path() / "made" / "gpu-watchdog.log";
  const auto now = std::chrono::system_clock::now();
  desktop_host::write_watchdog_log(file, now, 7, "first");
  // The missing folder is made along the way, open to its owner only, and the file can be read and
  // written by its owner only.
  EXPECT_EQ(std::filesystem::status(file.parent_path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The size is judged before the new line is added: 65536 bytes still grow to 65567, while 65537
  // bytes are dropped and only the new 31 remain.
  for (const std::uintmax_t size : {std::uintmax_t(65536), std::uintmax_t(65537)}) {
    SCOPED_TRACE(size);
    std::filesystem::resize_file(file, size);
    desktop_host::write_watchdog_log(file, now, 7, "next");
    const auto after = std::filesystem::file_size(file);
    const std::uintmax_t line = 19 + 12;  // the time, then " pid=7 next\n"
    EXPECT_EQ(after, size == 65536 ? size + line : line);
  }
  std::ifstream in(file);
  // The last size tried was over the limit, so the file now holds the one new line and nothing
  // else.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(text.ends_with(" pid=7 next\n")) << text;
  EXPECT_EQ(text.size(), 31u);
  // In a time of 19 characters these places hold the first dash of the date and the first colon of
  // the clock time.
  EXPECT_EQ(text[4], '-');
  EXPECT_EQ(text[13], ':');
}

TEST(GpuRelaunchCount, ReadsTheLeadingNumberOfAShortValue) {
  struct Row {
    const char* value;
    int count;
  };
  // Digits count up to the first other character, so "3x" gives 3 and "x3" gives 0. The last two
  // values differ by one leading zero, and the longer one is over the length limit and reads as 0.
  for (const Row row : {Row{nullptr, 0}, Row{"", 0}, Row{"2", 2}, Row{"3x", 3}, Row{"x3", 0}, Row{"000000000000007", 7},
                        Row{"0000000000000007", 0}}) {
    // Streaming a null char pointer is not allowed, so the unset case gets a text of its own.
    EXPECT_EQ(desktop_host::read_relaunch_count(row.value), row.count) << (row.value ? row.value : "(unset)");
  }
}

TEST(GpuRelaunchParent, AnOrdinaryStartClearsTheCountAndARelaunchWaitsForTheOldProcess) {
  ::setenv(desktop_host::gpu_relaunches_variable, "2", 1);
  // Without the relaunch flag a count left in the environment is stale and is removed, so an
  // ordinary start begins at zero.
  desktop_host::wait_for_gpu_relaunch_parent({"--autostart"});
  EXPECT_EQ(std::getenv(desktop_host::gpu_relaunches_variable), nullptr);
  ::setenv(desktop_host::gpu_relaunches_variable, "2", 1);
  // The flag name is matched in any letter case, but without a process number the start counts as
  // an ordinary one.
  desktop_host::wait_for_gpu_relaunch_parent({"--GPU-RELAUNCH-FROM=abc"});
  EXPECT_EQ(std::getenv(desktop_host::gpu_relaunches_variable), nullptr) << "a value that is no number";

  // A real child that ends after 300 ms: the wait ends with it.
  ::setenv(desktop_host::gpu_relaunches_variable, "2", 1);
  // The child only sleeps and leaves through _exit, so it does not run the exit handlers or flush
  // the buffers it copied from the test process.
  const pid_t child = ::fork();
  if (child == 0) {
    ::usleep(300000);
    ::_exit(0);
  }
  const auto before = std::chrono::steady_clock::now();
  // The last flag has to win, as process 1 does not end. The child is not reaped until later, so
  // one that has exited must already count as gone.
  desktop_host::wait_for_gpu_relaunch_parent({"--gpu-relaunch-from=1", "--gpu-relaunch-from=" + std::to_string(child)});
  const auto waited = std::chrono::steady_clock::now() - before;
  // Less than the child's 300 ms, because part of its sleep may pass before the clock is read.
  EXPECT_GE(waited, ms(250));
  EXPECT_LT(waited, seconds(5));
  EXPECT_STREQ(std::getenv(desktop_host::gpu_relaunches_variable), "2") << "the count is kept";
  int status = 0;
  ::waitpid(child, &status, 0);

  // A process already gone: no wait at all.
  const auto again = std::chrono::steady_clock::now();
  // The child has been reaped, so its number names no process. The limit of 10 s is far above the
  // 1 s allowed below, so waiting it out would show.
  desktop_host::wait_for_gpu_relaunch_parent({"--gpu-relaunch-from=" + std::to_string(child)}, seconds(10));
  EXPECT_LT(std::chrono::steady_clock::now() - again, seconds(1));
  ::unsetenv(desktop_host::gpu_relaunches_variable);
}

}  // namespace gpu_watchdog_test
