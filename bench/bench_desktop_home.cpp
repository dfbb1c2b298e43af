// The desktop program as a person meets it, timed from outside: the release
// `Orbalen` started on this X display (run it under
// scripts/testing/with-xvfb --openbox) in private folders, with a session
// bus and a Secret Service as a user has them (the bench runs itself again
// inside scripts/testing/with-keyring: dbus-run-session and
// gnome-keyring-daemon), over an account of 10,000 and then one of 50,000
// logins at the account's key cost; --with-100000 adds one of 100,000 (the
// long form), --items N measures that size alone. Input goes in by xdotool
// (Enter on the unlock page by XTEST from the bench's own connection);
// what the window shows is read back with XGetImage and compared frame by
// frame; the program's log (its standard error) is read as it comes.
// Per size, one figure a line:
//   start to first window (mapped) and to its first painted frame;
//   Enter on the unlock page to the first change, to the rows shown (the
//   first frame in which the list's first row is drawn at all, after frames
//   of a blank list: the rows' entrance begun, the figure set against the
//   key derivation), to the first rows (the first frame whose item list
//   columns, found in the settled home's layout, are 95% as settled: the
//   first screen of rows drawn, their staggered fade-in over), to the detail
//   shown (the first frame that
//   is 95% the settled home as a whole: the selected item's fields in the
//   detail pane; the figure earlier rounds called first rows) and to
//   settled (the last change before 3 s without one), each unlock a process
//   of its own (--unlocks N, default 3), the medians beside the median of as
//   many `argon2` command runs at the account's cost and `keepassxc-cli`
//   opening and listing a KDBX 4 of the same logins (made by pykeepass with
//   Argon2id at the same cost), run one of each before every unlock;
//   the times the item list was reset after its first rows (the program's
//   "item list reset" log lines after Enter, past the first with rows;
//   goal 0), per unlock and over the last unlock's minute;
//   the longest stop of the window's thread (the program's own probe, which
//   ORBALEN_LOG_WINDOW_STOPS turns on) from Enter to the rows shown and from
//   then to the settled home (goal: under a frame, 17 ms), per unlock;
//   from here on of one more start and unlock without that probe (its
//   wake-ups would count in every figure of CPU): the CPU seconds the
//   program used in the --after-enter-seconds (default 60) after Enter and
//   its resident size then;
//   a typed letter in the search field to the changed list (the first frame
//   differing from the one before the key in over 3% of its pixels, more
//   than the letter's own echo), to its echo (the first changed frame, the
//   run's yardstick of input and capture), and to settled;
//   then the home locked by its shortcut and unlocked again, and the CPU
//   seconds in the --after-enter-seconds after that Enter;
//   idle CPU over --cpu-seconds (default 5), resident size after
//   --idle-seconds idle (default 10) and idle CPU after that;
//   the resident size --idle-seconds after a scripted use through the
//   command-line program and its MCP server (a person's listings, searches
//   and reads, an MCP session's, 2,750 AI reads), beside the KeePassXC
//   window's;
//   the KeePassXC window opening the same KDBX file (--pw-stdin): start to
//   its open database's settled window and its resident size --idle-seconds
//   later.
// Then one table of every size. --screenshot FILE saves the settled home as
// a PNG (`import -window root`; with several sizes, FILE-<items>.png);
// --frames FOLDER saves every changed frame after Enter and after the
// letter; --unlocks-before 0 times the first unlock after the items were
// written (by default the account was unlocked once before, as one in use
// has been); --copied times each unlock as the first after the data folder
// was copied afresh (a restore from backup, a new disk), the copy made
// before every unlock from the account as it was made; --chinese-titles
// titles every fifth login in Chinese ("银行微信 17"), in both files;
// --program-cores LIST (taskset's form) starts the program, its yardsticks
// and the command-line program on those cores: with the bench under
// `taskset -c 2,3 scripts/testing/with-xvfb` and --program-cores 0,1, the
// bench's own reading of frames (and the X server's copying for it) stays
// off the two cores a small computer has. Given two cores or more itself,
// the bench keeps to the first and leaves the rest to the X server: sharing
// one core with the bench's grabbing, the server answered the program's
// round trips (a paint's sync, the pointer asked for) up to 20 ms late, a
// wait no desktop without a frame grabber has. --kept-folder DIR makes each
// size's account and KDBX file in DIR/<items> and keeps them, and a later
// run with the same folder unlocks them as they are now (an account in
// use); --unlocks-only ends each size after its unlocks, with the argon2
// yardstick alone. A missing outside tool ends the run at once, naming the
// script that installs it.
#include <fmt/core.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/encoding.hpp"
#include "bench/chinese_titles.hpp"
#include "bench/keepass_xml.hpp"
#include "bench/vault_fixture.hpp"
#include "crypto_core/kdf.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/lifecycle/shutdown.hpp"
#include "safecore/session/state.hpp"
#include "vault_core/time/now.hpp"

// Last: Xlib defines macros (None, Bool, Status) that other headers would trip over.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view password = "correct horse battery staple";
// Nothing changing for this long is settled.
constexpr auto settle_quiet = std::chrono::seconds(3);
constexpr auto give_up = std::chrono::minutes(10);
// The list waits this long after the last key before it searches.
constexpr double search_pause_ms = 220;

struct Options {
  std::vector<std::size_t> sizes = {10'000, 50'000};
  int idle_seconds = 10;
  int cpu_seconds = 5;
  std::string screenshot;
  std::string frames;
  int unlocks_before = 1;
  int unlocks = 3;
  int after_enter_seconds = 60;
  bool copied = false;
  bool chinese_titles = false;
  std::string program_cores;
  std::string kept_folder;
  bool unlocks_only = false;
};

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--with-100000") {
      options.sizes.push_back(100'000);
      continue;
    }
    if (flag == "--copied") {
      options.copied = true;
      continue;
    }
    if (flag == "--chinese-titles") {
      options.chinese_titles = true;
      continue;
    }
    if (flag == "--unlocks-only") {
      options.unlocks_only = true;
      continue;
    }
    if (i + 1 == argc) break;
    const char* value = argv[++i];
    if (flag == "--items") options.sizes = {std::stoul(value)};
    if (flag == "--idle-seconds") options.idle_seconds = std::stoi(value);
    if (flag == "--cpu-seconds") options.cpu_seconds = std::stoi(value);
    if (flag == "--screenshot") options.screenshot = value;
    if (flag == "--frames") options.frames = value;
    if (flag == "--unlocks-before") options.unlocks_before = std::stoi(value);
    if (flag == "--unlocks") options.unlocks = std::max(1, std::stoi(value));
    if (flag == "--after-enter-seconds") options.after_enter_seconds = std::stoi(value);
    if (flag == "--program-cores") options.program_cores = value;
    if (flag == "--kept-folder") options.kept_folder = value;
  }
  return options;
}

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::optional<double> median_if_any(const std::vector<double>& values) {
  if (values.empty()) return std::nullopt;
  return median(values);
}

// ---- The account and the yardstick's file.

// Every hundredth login, from the second on, is open to AI: the scripted
// use reads them as an agent without an approval. None is titled in Chinese.
bool open_to_ai(std::size_t i) { return i % 100 == 1; }

// Login number i; with Chinese titles, every fifth is titled in Chinese.
vault_core::ItemPayload login(std::size_t i, bool chinese_titles) {
  auto payload = bench::sample_login(i, true);
  if (chinese_titles && i % 5 == 0) payload.title = vault_core::Text(bench::chinese_title(i));
  payload.ai_readable = open_to_ai(i);
  return payload;
}

// The account is unlocked `unlocks_before` times before the program starts:
// once, as every account in use has been, is the everyday unlock, whose
// upkeep finds what it checked last time unchanged; none is the first
// unlock after the items were written, which checks every file.
bool make_account(const fs::path& data_dir, std::size_t items, int unlocks_before, bool chinese_titles) {
  ::setenv("ORBALEN_DATA_DIR", data_dir.c_str(), 1);
  safecore::session::CoreState state;
  if (!safecore::api::vault::create_vault(state, base::SecretString(password), std::string("default"))) return false;
  auto filled = state.with_session("default", [&](safecore::session::Session& s) -> vault_core::VaultResult<bool> {
    const auto make = [chinese_titles](std::size_t i) { return login(i, chinese_titles); };
    return bench::fill_vault(s.manager, s.keys, items, make, vault_core::time::now_ms()).has_value();
  });
  if (!filled || !*filled || !safecore::api::vault::lock_vault(state)) return false;
  for (int i = 0; i < unlocks_before; ++i)
    if (!safecore::api::vault::unlock(state, base::SecretString(password), std::nullopt) ||
        !safecore::api::vault::lock_vault(state))
      return false;
  return true;
}

// The program's data folder copied afresh from the account as it was made:
// new files, new times, nothing of what an earlier run left in the copy.
bool copy_account_afresh(const fs::path& root) {
  const fs::path made = root / "account-as-made", account = root / "account";
  std::error_code failed;
  if (!fs::exists(made)) fs::rename(account, made, failed);
  if (!failed) fs::remove_all(account, failed);
  if (!failed) fs::copy(made, account, fs::copy_options::recursive, failed);
  if (failed) fmt::print(stderr, "could not copy the data folder: {}\n", failed.message());
  return !failed;
}

// The same logins as a KeePass 2 XML export, for pykeepass to write as KDBX 4.
void write_keepass_xml(const fs::path& file, std::size_t items, bool chinese_titles) {
  std::ofstream out(file);
  auto uuid = [] { return base::base64_encode(base::generate_uuid_v7()->bytes, base::Base64Form::standard_padded); };
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeePassFile><Root><Group><UUID>" << uuid()
      << "</UUID><Name>Root</Name>\n";
  auto field = [&](std::string_view key, std::string_view value) {
    out << "<String><Key>" << key << "</Key><Value>" << bench::xml_text(value) << "</Value></String>";
  };
  for (std::size_t i = 0; i < items; ++i) {
    const auto payload = login(i, chinese_titles);
    const auto& body = *payload.body.get_if<vault_core::LoginBody>();
    out << "<Entry><UUID>" << uuid() << "</UUID>";
    field("Title", payload.title.view());
    field("UserName", body.username->view());
    field("Password", body.password->view());
    field("URL", body.urls.front().url.view());
    field("Notes", body.notes->view());
    out << "</Entry>\n";
  }
  out << "</Group></Root></KeePassFile>\n";
}

// ---- Processes.

// The cores every process the bench starts runs on (the program, its
// yardsticks, the command-line program); none: the bench's own. With the
// bench and the X server on another core, the frames the bench reads as
// fast as it can (a core's worth of XGetImage, the server's copying) do
// not share a small computer's cores with what it times.
std::optional<cpu_set_t> program_cores;

// "0,1" or "0-6" (taskset's list form); none when it names no core.
std::optional<cpu_set_t> parse_cores(std::string_view list) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::istringstream in{std::string(list)};
  for (std::string part; std::getline(in, part, ',');) {
    if (part.empty()) continue;
    const auto dash = part.find('-');
    const int from = std::stoi(part.substr(0, dash));
    const int to = dash == std::string::npos ? from : std::stoi(part.substr(dash + 1));
    for (int core = from; core <= to && core < CPU_SETSIZE; ++core) CPU_SET(core, &set);
  }
  if (CPU_COUNT(&set) == 0) return std::nullopt;
  return set;
}

// The bench onto the first of its cores, when it has more than one: the X
// server, started before it on the same cores, then has the others to
// itself. The core kept; none when the bench has one core only.
std::optional<int> keep_to_first_core() {
  cpu_set_t own;
  CPU_ZERO(&own);
  if (::sched_getaffinity(0, sizeof own, &own) != 0 || CPU_COUNT(&own) < 2) return std::nullopt;
  for (int core = 0; core < CPU_SETSIZE; ++core)
    if (CPU_ISSET(core, &own)) {
      cpu_set_t first;
      CPU_ZERO(&first);
      CPU_SET(core, &first);
      if (::sched_setaffinity(0, sizeof first, &first) != 0) return std::nullopt;
      return core;
    }
  return std::nullopt;
}

// In a child before its exec.
void onto_program_cores() {
  if (program_cores) (void)::sched_setaffinity(0, sizeof *program_cores, &*program_cores);
}

// In a child: `argv` with `environment` on top of this one's, in place of
// the child.
[[noreturn]] void exec_with(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  for (const auto& entry : environment) ::putenv(const_cast<char*>(entry.c_str()));
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

// The program `argv` with `environment` on top of this one's; standard
// input and error from the descriptors given, the bench's own when -1.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {}, int stdin_fd = -1,
            int stderr_fd = -1) {
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  onto_program_cores();
  if (stdin_fd >= 0) ::dup2(stdin_fd, 0);
  if (stderr_fd >= 0) ::dup2(stderr_fd, 2);
  std::freopen("/dev/null", "w", stdout);
  exec_with(argv, environment);
}

bool run_quietly(const std::vector<std::string>& argv) {
  int status = 0;
  ::waitpid(spawn(argv), &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A process whose standard input is `input`; -1 when no pipe could be made.
pid_t spawn_fed(const std::vector<std::string>& argv, const std::string& input,
                const std::vector<std::string>& environment = {}) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = spawn(argv, environment, fds[0]);
  ::close(fds[0]);
  (void)!::write(fds[1], input.data(), input.size());
  ::close(fds[1]);
  return pid;
}

// Wall time of one run of a process fed `input`; none when it failed.
std::optional<double> run_ms(const std::vector<std::string>& argv, const std::string& input) {
  const auto start = Clock::now();
  const pid_t pid = spawn_fed(argv, input);
  if (pid < 0) return std::nullopt;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return ms_between(start, Clock::now());
}

void end_process(pid_t pid) {
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

bool on_path(const std::string& command) {
  return std::system(("command -v '" + command + "' >/dev/null 2>&1").c_str()) == 0;
}

// Every outside program the run needs, each with what installs it; the
// first missing one, said as the reason to stop.
std::optional<std::string> missing_tool(const Options& options) {
  struct Tool {
    std::string command, from;
  };
  std::vector<Tool> tools = {{"xdotool", "scripts/setup"},
                             {"argon2", "scripts/setup"},
                             {"dbus-run-session", "scripts/setup (dbus)"},
                             {"gnome-keyring-daemon", "scripts/setup (gnome-keyring)"},
                             {"keepassxc-cli", "bench/setup-keepassxc"},
                             {"keepassxc", "bench/setup-keepassxc"}};
  if (!options.screenshot.empty()) tools.push_back({"import", "scripts/setup (imagemagick)"});
  for (const auto& tool : tools)
    if (!on_path(tool.command)) return fmt::format("{} is not installed ({} installs it)", tool.command, tool.from);
  if (std::system("/usr/bin/python3 -c 'import pykeepass' >/dev/null 2>&1") != 0)
    return std::string("pykeepass is not installed for /usr/bin/python3 (scripts/setup installs python3-pykeepass)");
  return std::nullopt;
}

// ---- The program's log.

// What the program writes to standard error, line by line as it comes,
// each with the moment it came; kept in a file beside for a look after.
class ProgramLog {
 public:
  ProgramLog(int fd, const fs::path& file) : fd_(fd), file_(file), reader_([this] { read(); }) {}
  ~ProgramLog() {
    stop_ = true;
    reader_.join();
    ::close(fd_);
  }
  ProgramLog(const ProgramLog&) = delete;
  ProgramLog& operator=(const ProgramLog&) = delete;

  // The row counts of the item list's resets said between `from` and `until`, in order.
  std::vector<long> list_resets(Clock::time_point from, Clock::time_point until) const {
    constexpr std::string_view said = "[Orbalen] item list reset: ";
    std::vector<long> rows;
    const std::lock_guard lock(mutex_);
    for (const auto& [at, line] : lines_)
      if (at >= from && at <= until && line.starts_with(said))
        rows.push_back(std::strtol(line.c_str() + said.size(), nullptr, 10));
    return rows;
  }

  // The lines said between `from` and `until` that start with `said`, with the moment each came.
  std::vector<std::pair<Clock::time_point, std::string>> lines_said(std::string_view said, Clock::time_point from,
                                                                    Clock::time_point until) const {
    std::vector<std::pair<Clock::time_point, std::string>> found;
    const std::lock_guard lock(mutex_);
    for (const auto& [at, line] : lines_)
      if (at >= from && at <= until && line.starts_with(said)) found.emplace_back(at, line);
    return found;
  }

 private:
  // Until the bench stops it: a program's helpers can hold the pipe open past its end.
  void read() {
    std::string pending;
    char buffer[4096];
    while (!stop_) {
      pollfd waiting{fd_, POLLIN, 0};
      if (::poll(&waiting, 1, 100) <= 0) continue;
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) break;
      const auto at = Clock::now();
      pending.append(buffer, static_cast<std::size_t>(got));
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
        file_ << pending.substr(0, end + 1) << std::flush;
        const std::lock_guard lock(mutex_);
        lines_.emplace_back(at, pending.substr(0, end));
      }
    }
  }

  int fd_;
  std::ofstream file_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::pair<Clock::time_point, std::string>> lines_;
  std::thread reader_;
};

// Resets after the list's first rows: those after the first with rows.
// The first fills the list; every later one draws it anew.
int resets_after_first_rows(const std::vector<long>& rows) {
  const auto first = std::find_if(rows.begin(), rows.end(), [](long n) { return n > 0; });
  return first == rows.end() ? 0 : static_cast<int>(rows.end() - first - 1);
}

// ---- /proc.

long status_field(pid_t pid, std::string_view field) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field)) return std::strtol(line.c_str() + field.size(), nullptr, 10);
  return -1;
}

double resident_mib(pid_t pid) { return static_cast<double>(status_field(pid, "VmRSS:")) / 1024.0; }

// User plus system CPU time of the process so far, in seconds.
double cpu_seconds(pid_t pid) {
  std::ifstream stat(fmt::format("/proc/{}/stat", pid));
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string value;
  double ticks = 0;
  for (int field = 3; rest >> value; ++field) {
    if (field == 14 || field == 15) ticks += std::stod(value);
    if (field == 15) break;
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// ---- The window as it shows.

struct Frame {
  Clock::time_point at;
  std::vector<std::uint32_t> pixels;
};

class XDisplay {
 public:
  XDisplay() : display_(XOpenDisplay(nullptr)) {
    // A window can go between listing it and asking about it (start-up
    // windows come and go): that request fails, the walk goes on.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~XDisplay() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;
  bool open() const { return display_ != nullptr; }

  // A viewable window under the root whose name `named` takes; 0 when none yet.
  Window find(const std::function<bool(std::string_view)>& named) {
    return find_under(DefaultRootWindow(display_), named);
  }

  // What the window shows now; empty when it cannot be read.
  std::vector<std::uint32_t> grab(Window window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window, &attributes) == 0 || attributes.map_state != IsViewable) return {};
    XImage* image = XGetImage(display_, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(attributes.width) * attributes.height);
    for (int y = 0; y < attributes.height; ++y)
      for (int x = 0; x < attributes.width; ++x)
        pixels[static_cast<std::size_t>(y) * attributes.width + x] = static_cast<std::uint32_t>(XGetPixel(image, x, y));
    XDestroyImage(image);
    width_ = attributes.width;
    return pixels;
  }
  // The width of the last frame grabbed.
  int width() const { return width_; }

  // Enter pressed and let go on the focused window, sent from this
  // connection at once: the time taken to start a program that sends it
  // (xdotool's start and its look at the keyboard map, 10-20 ms) is not the
  // window's. False when the display has no XTEST.
  bool press_return() {
    int event = 0, error = 0, major = 0, minor = 0;
    if (XTestQueryExtension(display_, &event, &error, &major, &minor) == 0) return false;
    const KeyCode code = XKeysymToKeycode(display_, XK_Return);
    if (code == 0) return false;
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XFlush(display_);
    return true;
  }

 private:
  Window find_under(Window parent, const std::function<bool(std::string_view)>& named) {
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, parent, &root, &up, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
      char* name = nullptr;
      XWindowAttributes attributes{};
      if (XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
        if (named(name) && XGetWindowAttributes(display_, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable)
          found = children[i];
        XFree(name);
      }
      if (found == 0) found = find_under(children[i], named);
    }
    if (children != nullptr) XFree(children);
    return found;
  }

  Display* display_;
  int width_ = 0;
};

// A frame as a PPM file, to look at what was compared.
void write_ppm(const fs::path& file, const std::vector<std::uint32_t>& pixels, int width) {
  if (width <= 0) return;
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << width << " " << pixels.size() / static_cast<std::size_t>(width) << "\n255\n";
  for (const std::uint32_t p : pixels) {
    const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
    out.write(rgb, 3);
  }
}

std::size_t differing_pixels(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  std::size_t differ = 0;
  for (std::size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
  return differ;
}

double differing_share(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.empty()) return 1;
  return static_cast<double>(differing_pixels(a, b)) / static_cast<double>(a.size());
}

// A blinking text caret changes a few dozen pixels; a change a person
// waits for changes more.
constexpr std::size_t caret_pixels = 200;
// Changed frames kept in memory, about 2 MiB each.
constexpr std::size_t max_frames = 600;

// Every changed frame from now until nothing has changed for `settle_quiet`
// (the caret's blinking not counted).
std::vector<Frame> frames_until_settled(XDisplay& screen, Window window, std::vector<std::uint32_t> last,
                                        bool after_a_change = false) {
  std::vector<Frame> changes;
  auto last_change = Clock::now();
  const auto begun = last_change;
  // With `after_a_change` quiet counts only after the first change: a
  // program that shows nothing for a while after a key has not settled yet.
  while (((after_a_change && changes.empty()) || Clock::now() - last_change < settle_quiet) &&
         Clock::now() - begun < give_up) {
    auto pixels = screen.grab(window);
    const auto at = Clock::now();
    if (!pixels.empty() && differing_pixels(pixels, last) > caret_pixels) {
      last = pixels;
      last_change = at;
      // Past the cap (a window busy for minutes) the latest replaces the last kept.
      if (changes.size() == max_frames) changes.pop_back();
      changes.push_back({at, std::move(pixels)});
    }
  }
  return changes;
}

// Each frame into `folder` (none when it is empty), named by its time from `from`.
void save_frames(const std::string& folder, std::string_view name, Clock::time_point from,
                 const std::vector<Frame>& frames, int width) {
  if (folder.empty()) return;
  fs::create_directories(folder);
  for (std::size_t i = 0; i < frames.size(); ++i)
    write_ppm(fs::path(folder) / fmt::format("{}-{:03}-{:.0f}ms.ppm", name, i, ms_between(from, frames[i].at)),
              frames[i].pixels, width);
}

struct Reaction {
  std::optional<double> first_change_ms, reacted_ms, settled_ms;
};

// From `from`: the first change, the first frame meeting `reacted`, the last change.
template <class Reacted>
Reaction reaction(Clock::time_point from, const std::vector<Frame>& frames, Reacted&& reacted) {
  Reaction r;
  if (frames.empty()) return r;
  r.first_change_ms = ms_between(from, frames.front().at);
  r.settled_ms = ms_between(from, frames.back().at);
  for (const auto& frame : frames)
    if (reacted(frame)) {
      r.reacted_ms = ms_between(from, frame.at);
      break;
    }
  return r;
}

std::string ms_text(const std::optional<double>& ms) { return ms ? fmt::format("{:.0f} ms", *ms) : "not seen"; }

// Columns [left, right) of a frame `width` pixels wide.
struct Columns {
  int left = 0, right = 0;
};

// The item list's columns in a settled home, read from its layout: the
// detail pane's left edge is the window's strongest vertical edge in its
// middle half (its background against the list's, over most of the
// height); left of it, the list is the rightmost run of columns with
// anything drawn in them that is wider than a tenth of the window (the
// sidebar, the list and the list's scroll bar are apart by columns of
// background only). None when the frame has no such layout.
std::optional<Columns> list_columns(const std::vector<std::uint32_t>& pixels, int width) {
  if (width <= 0 || pixels.size() < static_cast<std::size_t>(width)) return std::nullopt;
  const int height = static_cast<int>(pixels.size() / static_cast<std::size_t>(width));
  const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; };
  int detail = 0, strongest = 0;
  for (int x = width / 4; x < 3 * width / 4; ++x) {
    int edge = 0;
    for (int y = 0; y < height; ++y) edge += at(x, y) != at(x - 1, y);
    if (edge > strongest) strongest = edge, detail = x;
  }
  if (strongest < height / 2) return std::nullopt;
  const auto drawn_in = [&](int x) {
    for (int y = 1; y < height; ++y)
      if (at(x, y) != at(x, 0)) return true;
    return false;
  };
  for (int right = detail; right > 0;) {
    while (right > 0 && !drawn_in(right - 1)) --right;
    int left = right;
    while (left > 0 && drawn_in(left - 1)) --left;
    if (right - left > width / 10) return Columns{left, right};
    right = left;
  }
  return std::nullopt;
}

// The lines [top, bottom) of the list's first row in a settled home: in
// the list's columns, bands of lines with anything drawn, apart by lines of
// background only; rows are most of them and the tallest, so the first
// band as tall as the median band is the first row (the search field, the
// count and the section letter above it are lower).
std::optional<std::pair<int, int>> first_row_lines(const std::vector<std::uint32_t>& pixels, int width, Columns list) {
  const int height = static_cast<int>(pixels.size() / static_cast<std::size_t>(width));
  const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; };
  const auto drawn_in = [&](int y) {
    for (int x = list.left; x < list.right; ++x)
      if (at(x, y) != at(list.left, y)) return true;
    return false;
  };
  std::vector<std::pair<int, int>> bands;
  for (int y = 0; y < height;) {
    while (y < height && !drawn_in(y)) ++y;
    const int top = y;
    while (y < height && drawn_in(y)) ++y;
    if (y > top) bands.emplace_back(top, y);
  }
  if (bands.empty()) return std::nullopt;
  std::vector<double> heights;
  for (const auto& [top, bottom] : bands) heights.push_back(bottom - top);
  const double typical = median(heights);
  for (const auto& band : bands)
    if (band.second - band.first >= typical) return band;
  return std::nullopt;
}

// The share of the pixels in `columns` that differ between two frames.
double differing_share_in(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int width,
                          Columns columns, std::optional<std::pair<int, int>> lines = std::nullopt) {
  if (a.size() != b.size() || width <= 0) return 1;
  const std::size_t height = a.size() / static_cast<std::size_t>(width);
  const std::size_t top = lines ? static_cast<std::size_t>(lines->first) : 0;
  const std::size_t bottom = lines ? static_cast<std::size_t>(lines->second) : height;
  const std::size_t rows = bottom - top;
  std::size_t differ = 0;
  for (std::size_t y = top; y < bottom; ++y)
    for (int x = columns.left; x < columns.right; ++x) differ += a[y * width + x] != b[y * width + x];
  const std::size_t all = rows * static_cast<std::size_t>(columns.right - columns.left);
  return all == 0 ? 1 : static_cast<double>(differ) / static_cast<double>(all);
}

// Whether anything is drawn in `lines` within `columns`: a line holding
// more than one colour.
bool drawn_in_lines(const std::vector<std::uint32_t>& pixels, int width, Columns columns, std::pair<int, int> lines) {
  const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; };
  for (int y = lines.first; y < lines.second; ++y)
    for (int x = columns.left; x < columns.right; ++x)
      if (at(x, y) != at(columns.left, y)) return true;
  return false;
}

void xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  (void)run_quietly(argv);
}

// ---- The window's thread.

// The program, started with ORBALEN_LOG_WINDOW_STOPS, probes its window's
// thread every 2 ms from a thread of its own and says each probe that
// waited 5 ms or more ("[Orbalen] window thread stop: 23.4 ms") as it is
// answered: a click, a key or a frame would have waited as long.
struct WindowStop {
  double begun_ms = 0;  // from Enter
  double ms = 0;
};

std::vector<WindowStop> window_stops_said(const ProgramLog& log, Clock::time_point enter, Clock::time_point until) {
  constexpr std::string_view said = "[Orbalen] window thread stop: ";
  std::vector<WindowStop> stops;
  for (const auto& [at, line] : log.lines_said(said, enter, until)) {
    const double ms = std::strtod(line.c_str() + said.size(), nullptr);
    stops.push_back({ms_between(enter, at) - ms, ms});
  }
  return stops;
}

// The longest stop begun in [from, until) ms after Enter, and how many
// were over a frame (17 ms).
struct WindowStops {
  double longest_ms = 0;
  double longest_at_ms = 0;
  int over_frame = 0;
};

WindowStops window_stops(const std::vector<WindowStop>& said, double from_ms, double until_ms) {
  WindowStops stops;
  for (const auto& stop : said) {
    if (stop.begun_ms < from_ms || stop.begun_ms >= until_ms) continue;
    if (stop.ms > 17) ++stops.over_frame;
    if (stop.ms > stops.longest_ms) stops.longest_ms = stop.ms, stops.longest_at_ms = stop.begun_ms;
  }
  return stops;
}

std::string stops_text(const std::optional<WindowStops>& stops) {
  if (!stops) return "not seen";
  if (stops->longest_ms == 0) return "none of 5 ms or more";
  return fmt::format("{:.1f} ms (begun {:.0f} ms after Enter; {} over 17 ms)", stops->longest_ms, stops->longest_at_ms,
                     stops->over_frame);
}

// ---- The yardsticks.

// The same logins as a KDBX 4 file at the account's cost; none when pykeepass failed.
std::optional<fs::path> make_kdbx(const fs::path& root, std::size_t items, bool chinese_titles) {
  const auto& cost = crypto_core::account_kdf_cost;
  const fs::path xml = root / "logins.xml", kdbx = root / "logins.kdbx";
  write_keepass_xml(xml, items, chinese_titles);
  if (!run_quietly({"/usr/bin/python3", ORBALEN_SOURCE_DIR "/bench/kdbx/argon2id_kdbx4.py", xml.string(), kdbx.string(),
                    std::string(password), std::to_string(cost.memory_kib), std::to_string(cost.time_cost),
                    std::to_string(cost.parallelism)}))
    return std::nullopt;
  return kdbx;
}

std::optional<double> argon2_command_ms() {
  const auto& cost = crypto_core::account_kdf_cost;
  return run_ms({"argon2", "saltsaltsaltsalt", "-id", "-t", std::to_string(cost.time_cost), "-k",
                 std::to_string(cost.memory_kib), "-p", std::to_string(cost.parallelism), "-r"},
                std::string(password));
}

std::optional<double> keepassxc_cli_ms(const fs::path& kdbx) {
  return run_ms({"keepassxc-cli", "ls", "-q", kdbx.string()}, std::string(password) + "\n");
}

// ---- The desktop program.

struct Unlocked {
  pid_t program = 0;
  std::unique_ptr<ProgramLog> log;
  Window window = 0;
  double mapped_ms = 0, painted_ms = 0;
  Clock::time_point enter{};
  double cpu_at_enter = 0;
  std::vector<Frame> frames;
  // `home.reacted_ms`: the whole window 95% the settled one, which is when
  // the detail pane shows the item's fields.
  Reaction home;
  // The list's columns 95% as settled: its first rows drawn.
  std::optional<double> first_rows_ms;
  // The list's first row 95% as settled.
  std::optional<double> first_row_ms;
  // The list's first row showing at all, after frames of a blank list: the
  // rows' entrance begun (they then fade in one after another, each over
  // 240 ms, the first screen's last about 570 ms after the first).
  std::optional<double> rows_shown_ms;
  std::optional<Columns> list;
  std::vector<std::uint32_t> settled;
  // The row counts of the item list's resets from Enter to the settled home.
  std::vector<long> reset_rows;
  // The longest stops of the window's thread from Enter to the rows shown,
  // and from then to the settled home (the first screen's entrance).
  std::optional<WindowStops> stops_to_rows, stops_in_entrance;
};

void end_program(Unlocked& run) {
  end_process(run.program);
  run.log.reset();
}

// The stops said split at the rows shown.
void note_window_stops(Unlocked& run, const std::vector<WindowStop>& said) {
  if (!run.rows_shown_ms || !run.home.settled_ms) return;
  run.stops_to_rows = window_stops(said, 0, *run.rows_shown_ms);
  run.stops_in_entrance = window_stops(said, *run.rows_shown_ms, *run.home.settled_ms);
}

// The program started, its unlock page given the password and Enter, and
// watched until its home settled.
std::optional<Unlocked> start_and_unlock(XDisplay& screen, const std::vector<std::string>& environment,
                                         const fs::path& log_file) {
  Unlocked run;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  const auto started = Clock::now();
  run.program = spawn({ORBALEN_DESKTOP_PATH}, environment, -1, fds[1]);
  ::close(fds[1]);
  run.log = std::make_unique<ProgramLog>(fds[0], log_file);
  const auto named_orbalen = [](std::string_view name) { return name == "Orbalen"; };
  while (run.window == 0 && Clock::now() - started < give_up) run.window = screen.find(named_orbalen);
  if (run.window == 0) {
    end_program(run);
    return std::nullopt;
  }
  run.mapped_ms = ms_between(started, Clock::now());
  std::vector<std::uint32_t> shown;
  // A frame of one colour is the window before its first paint.
  while (Clock::now() - started < give_up) {
    shown = screen.grab(run.window);
    if (!shown.empty() && std::any_of(shown.begin(), shown.end(), [&](auto p) { return p != shown.front(); })) break;
  }
  run.painted_ms = ms_between(started, Clock::now());
  // The unlock page, once it has stopped changing, takes the password.
  auto unlock_page = frames_until_settled(screen, run.window, shown);
  if (!unlock_page.empty()) shown = unlock_page.back().pixels;
  xdotool({"windowactivate", "--sync", std::to_string(run.window)});
  xdotool({"type", "--delay", "0", std::string(password)});
  (void)frames_until_settled(screen, run.window, shown);
  shown = screen.grab(run.window);
  run.cpu_at_enter = cpu_seconds(run.program);
  run.enter = Clock::now();
  if (!screen.press_return()) {
    fmt::print(stderr, "the display has no XTEST extension to press Enter with\n");
    end_program(run);
    return std::nullopt;
  }
  run.frames = frames_until_settled(screen, run.window, shown, true);
  run.settled = run.frames.empty() ? shown : run.frames.back().pixels;
  run.home =
      reaction(run.enter, run.frames, [&](const Frame& f) { return differing_share(f.pixels, run.settled) < 0.05; });
  run.list = list_columns(run.settled, screen.width());
  if (run.list)
    run.first_rows_ms = reaction(run.enter, run.frames, [&](const Frame& f) {
                          return differing_share_in(f.pixels, run.settled, screen.width(), *run.list) < 0.05;
                        }).reacted_ms;
  if (const auto row = run.list ? first_row_lines(run.settled, screen.width(), *run.list) : std::nullopt) {
    run.first_row_ms = reaction(run.enter, run.frames, [&](const Frame& f) {
                         return differing_share_in(f.pixels, run.settled, screen.width(), *run.list, row) < 0.05;
                       }).reacted_ms;
    bool blank_seen = false;
    run.rows_shown_ms = reaction(run.enter, run.frames, [&](const Frame& f) {
                          const bool drawn = drawn_in_lines(f.pixels, screen.width(), *run.list, *row);
                          if (!drawn) blank_seen = true;
                          return drawn && blank_seen;
                        }).reacted_ms;
  }
  run.reset_rows = run.log->list_resets(run.enter, Clock::now());
  note_window_stops(run, window_stops_said(*run.log, run.enter, Clock::now()));
  return run;
}

std::vector<std::string> private_folders(const fs::path& root, std::string_view prefix) {
  std::vector<std::string> env;
  const std::pair<const char*, const char*> folders[] = {{"XDG_RUNTIME_DIR", "runtime"},
                                                         {"XDG_CONFIG_HOME", "config"},
                                                         {"XDG_DATA_HOME", "data"},
                                                         {"XDG_STATE_HOME", "state"},
                                                         {"HOME", "home"}};
  for (const auto& [variable, name] : folders) {
    const fs::path folder = root / fmt::format("{}{}", prefix, name);
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    env.push_back(fmt::format("{}={}", variable, folder.string()));
  }
  return env;
}

// Private folders; the session bus and Secret Service of this run (from
// with-keyring) as they are, as a user's program finds them; with the
// window's stop probe or without it.
std::vector<std::string> program_environment(const fs::path& root, bool probe_stops) {
  std::vector<std::string> env = private_folders(root, "");
  env.push_back("ORBALEN_DATA_DIR=" + (root / "account").string());
  env.push_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (root / "no-system-bus").string());
  env.push_back("QT_QPA_PLATFORM=xcb");
  env.push_back("LANG=C.UTF-8");
  env.push_back("ORBALEN_LANG=en");
  if (probe_stops) env.push_back("ORBALEN_LOG_WINDOW_STOPS=1");
  return env;
}

// ---- The KeePassXC window on the same logins.

struct KeepassWindow {
  double settled_ms = 0, resident_mib = 0;
};

// KeePassXC started on the file with its password on standard input, in
// folders of its own; its window once the open database has settled, and
// its resident size `idle_seconds` later.
std::optional<KeepassWindow> keepassxc_window(XDisplay& screen, const fs::path& root, const fs::path& kdbx,
                                              int idle_seconds) {
  std::vector<std::string> env = private_folders(root, "keepassxc-");
  env.push_back("QT_QPA_PLATFORM=xcb");
  env.push_back("LANG=C.UTF-8");
  const auto started = Clock::now();
  const pid_t pid = spawn_fed({"keepassxc", "--pw-stdin", "--config", (root / "keepassxc.ini").string(),
                               "--localconfig", (root / "keepassxc-local.ini").string(), kdbx.string()},
                              std::string(password) + "\n", env);
  if (pid < 0) return std::nullopt;
  // "<database> - KeePassXC" once open; "[Locked]" in it before.
  const auto open_database = [](std::string_view name) {
    return name.ends_with(" - KeePassXC") && name.find("[Locked]") == std::string_view::npos;
  };
  Window window = 0;
  while (window == 0 && Clock::now() - started < give_up) window = screen.find(open_database);
  std::optional<KeepassWindow> shown;
  if (window != 0) {
    const auto frames = frames_until_settled(screen, window, screen.grab(window));
    KeepassWindow k;
    k.settled_ms = frames.empty() ? ms_between(started, Clock::now()) : ms_between(started, frames.back().at);
    std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
    k.resident_mib = resident_mib(pid);
    shown = k;
  }
  end_process(pid);
  return shown;
}

// ---- After a lock and unlock.

// The settled home locked by its shortcut (Ctrl+Shift+L), the unlock page
// given the password and Enter again, as a person does once the program
// has run for a while: the CPU seconds the program used in the `seconds`
// after that Enter (what the unlock starts, with what the lock kept). None
// when the unlock page or the home did not come back.
std::optional<double> cpu_after_lock_and_unlock(XDisplay& screen, const Unlocked& run, int seconds) {
  std::vector<std::uint32_t> shown = screen.grab(run.window);
  xdotool({"windowactivate", "--sync", std::to_string(run.window)});
  xdotool({"key", "ctrl+shift+l"});
  const auto locking = frames_until_settled(screen, run.window, shown, true);
  if (locking.empty()) return std::nullopt;
  shown = locking.back().pixels;
  xdotool({"type", "--delay", "0", std::string(password)});
  (void)frames_until_settled(screen, run.window, shown);
  shown = screen.grab(run.window);
  const double cpu_at_enter = cpu_seconds(run.program);
  const auto enter = Clock::now();
  if (!screen.press_return()) return std::nullopt;
  const auto home = frames_until_settled(screen, run.window, shown, true);
  if (home.empty()) return std::nullopt;
  fmt::print("lock and unlock: Enter to a settled home again: {:.0f} ms\n", ms_between(enter, home.back().at));
  std::this_thread::sleep_until(enter + std::chrono::seconds(seconds));
  return cpu_seconds(run.program) - cpu_at_enter;
}

// ---- After a scripted use.

// As much use as a person and their AI agents make of the program over a
// day, through the command-line program and its MCP server against the
// running window: a person's listings, searches and reads; an MCP session's
// listing, searches and reads; an agent's `orbalen inject` of many
// references. Every AI read is logged in the vault's AI access log.
constexpr int use_listings = 5, use_searches = 50, use_reads = 50;
constexpr int mcp_searches = 50, mcp_reads = 250;
constexpr int inject_references = 50, injects = 50;
constexpr int ai_reads = mcp_reads + inject_references * injects;

// The title of the `k`th login open to AI.
std::string open_title(std::size_t k) { return fmt::format("Account {}", 100 * k + 1); }

// `argv` with standard input from `in` (none when empty) and output into
// `out`; whether it exited with 0.
bool run_with_files(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                    const fs::path& in, const fs::path& out) {
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    onto_program_cores();
    const int input = ::open(in.empty() ? "/dev/null" : in.c_str(), O_RDONLY);
    const int output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (input < 0 || output < 0) ::_exit(126);
    ::dup2(input, 0);
    ::dup2(output, 1);
    exec_with(argv, environment);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::size_t lines_with(const fs::path& file, std::string_view text) {
  std::ifstream in(file);
  std::size_t count = 0;
  for (std::string line; std::getline(in, line);) count += line.find(text) != std::string::npos;
  return count;
}

// The MCP session's requests, one JSON-RPC message a line.
void write_mcp_session(const fs::path& file, std::size_t open_items) {
  std::ofstream out(file);
  out << R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
      << R"("capabilities":{},"clientInfo":{"name":"bench-agent","version":"1.0"}}})"
      << "\n"
      << R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
      << "\n"
      << R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"
      << "\n"
      << R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"vault_list","arguments":{}}})"
      << "\n";
  int id = 3;
  for (int i = 0; i < mcp_searches; ++i, ++id)
    out << fmt::format(
               R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":{{"name":"vault_search","arguments":{{"query":"Account {}"}}}}}})",
               id, 12 + i)
        << "\n";
  for (int i = 0; i < mcp_reads; ++i, ++id)
    out << fmt::format(
               R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":{{"name":"vault_get","arguments":{{"item":"{}"}}}}}})",
               id, open_title(static_cast<std::size_t>(i) % open_items))
        << "\n";
}

struct ScriptedUse {
  double resident_before_mib = 0, resident_after_mib = 0;
};

// The scripted use against the running program, then `idle_seconds` of
// rest; its resident size before and after. None when a step failed.
std::optional<ScriptedUse> resident_after_scripted_use(const Unlocked& run, std::vector<std::string> environment,
                                                       const fs::path& root, std::size_t items, int idle_seconds) {
  ScriptedUse use;
  use.resident_before_mib = resident_mib(run.program);
  environment.push_back("ORBALEN_MCP_NO_WAKE=1");
  environment.push_back("ORBALEN_CALLER=human");
  std::vector<std::string> agent = environment;
  agent.back() = "ORBALEN_CALLER=agent";
  const std::string orbalen = ORBALEN_BINARY_PATH;
  const std::size_t open_items = std::max<std::size_t>(1, items / 100);
  const fs::path out = root / "use-output.txt";
  const auto failed = [](std::string_view step) {
    fmt::print(stderr, "scripted use: {} failed\n", step);
    return std::nullopt;
  };
  // What each step leaves resident, to tell which one grows.
  std::string steps;
  const auto step_done = [&](std::string_view step) {
    steps += fmt::format("{}{} {:.1f}", steps.empty() ? "" : ", ", step, resident_mib(run.program));
  };
  for (int i = 0; i < use_listings; ++i)
    if (!run_with_files({orbalen, "list", "--json"}, environment, {}, out) || fs::file_size(out) < 10 * items)
      return failed("orbalen list");
  step_done("listings");
  for (int i = 0; i < use_searches; ++i)
    if (!run_with_files({orbalen, "search", fmt::format("Account {}", 12 + i)}, environment, {}, out))
      return failed("orbalen search");
  step_done("searches");
  for (int i = 0; i < use_reads; ++i)
    if (!run_with_files({orbalen, "read", fmt::format("op://{}/password", open_title(i % open_items))}, environment, {},
                        out))
      return failed("orbalen read");
  step_done("reads");
  const fs::path session = root / "mcp-session.jsonl";
  write_mcp_session(session, open_items);
  if (!run_with_files({orbalen, "mcp"}, agent, session, out)) return failed("orbalen mcp");
  if (const std::size_t answered = lines_with(out, R"("result")"), asked = 3 + mcp_searches + mcp_reads;
      answered != asked || lines_with(out, R"("isError":true)") != 0)
    return failed(fmt::format("orbalen mcp ({} of {} answered)", answered, asked));
  step_done("MCP session");
  const fs::path references = root / "inject-template.txt";
  {
    std::ofstream template_file(references);
    for (int i = 0; i < inject_references; ++i)
      template_file << fmt::format("KEY_{}={{{{ op://{}/password }}}}\n", i, open_title(i % open_items));
  }
  for (int i = 0; i < injects; ++i)
    if (!run_with_files({orbalen, "inject", "-i", references.string()}, agent, {}, out) ||
        lines_with(out, "KEY_") != static_cast<std::size_t>(inject_references))
      return failed("an agent's orbalen inject");
  step_done("injects");
  std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
  use.resident_after_mib = resident_mib(run.program);
  fmt::print(
      "scripted use ({} listings, {} searches and {} reads by a person; an MCP session's listing, {} searches and {} "
      "reads; {} agent injects of {} references: {} AI reads), resident {} s after it: {:.1f} MiB (before it: {:.1f} "
      "MiB)\n",
      use_listings, use_searches, use_reads, mcp_searches, mcp_reads, injects, inject_references, ai_reads,
      idle_seconds, use.resident_after_mib, use.resident_before_mib);
  fmt::print("resident after each step of the use, MiB: {}\n", steps);
  return use;
}

// ---- One size.

struct Figures {
  std::size_t items = 0;
  int unlocks = 0;
  // Per unlock: the longest stops of the window's thread (see Unlocked).
  std::vector<std::optional<WindowStops>> stops_to_rows, stops_in_entrance;
  std::optional<double> rows_shown_ms, first_rows_ms, detail_shown_ms, settled_ms, argon2_ms, keepassxc_cli_ms;
  std::vector<int> resets;
  int resets_in_minute = 0;
  double cpu_after_enter_s = 0, resident_after_enter_mib = 0;
  std::optional<double> cpu_after_relock_s;
  std::optional<ScriptedUse> scripted_use;
  std::optional<KeepassWindow> keepassxc;
};

std::string ms_or_none(const std::optional<double>& ms) { return ms ? fmt::format("{:.0f} ms", *ms) : "none"; }

template <class Value>
std::string joined(const std::vector<Value>& values) {
  std::string out;
  for (const auto& v : values) out += (out.empty() ? "" : ", ") + fmt::format("{}", v);
  return out;
}

// The search and the idle program, on the last unlock's settled home.
void search_and_idle(XDisplay& screen, const Options& options, const Unlocked& run) {
  const pid_t program = run.program;
  const Window window = run.window;
  // A letter in the search field, which Ctrl+F focuses.
  xdotool({"key", "ctrl+f"});
  std::vector<std::uint32_t> shown = screen.grab(window);
  (void)frames_until_settled(screen, window, shown);
  shown = screen.grab(window);
  const auto typed = Clock::now();
  xdotool({"type", "--delay", "0", "7"});
  const auto searched = frames_until_settled(screen, window, shown, true);
  const Reaction search =
      reaction(typed, searched, [&](const Frame& f) { return differing_share(f.pixels, shown) > 0.03; });
  save_frames(options.frames, "search", typed, searched, screen.width());
  fmt::print("typed letter to its echo in the field (the first changed frame): {}\n", ms_text(search.first_change_ms));
  fmt::print("typed letter to the changed list (over 3% of the window): {}\n", ms_text(search.reacted_ms));
  // The echo is the yardstick: xdotool's start, the key's way in and the
  // frame's way out, which every reaction pays.
  if (search.first_change_ms && search.reacted_ms)
    fmt::print("changed list beyond the echo and the {} ms search pause: {:.0f} ms (goal: a frame, 17 ms)\n",
               search_pause_ms, *search.reacted_ms - *search.first_change_ms - search_pause_ms);
  fmt::print("typed letter to settled: {}\n", ms_text(search.settled_ms));

  const auto idle_from = Clock::now();
  const double cpu_before = cpu_seconds(program);
  std::this_thread::sleep_for(std::chrono::seconds(options.cpu_seconds));
  const double cpu_used = cpu_seconds(program) - cpu_before;
  fmt::print("idle CPU over {} s: {:.1f}% of a core\n", options.cpu_seconds, 100 * cpu_used / options.cpu_seconds);
  std::this_thread::sleep_until(idle_from + std::chrono::seconds(options.idle_seconds));
  fmt::print("resident after {} s idle: {:.1f} MiB; threads {}\n", options.idle_seconds, resident_mib(program),
             status_field(program, "Threads:"));
  // Once the window has been left alone for a while (the caret rests after 10 s).
  const double late_before = cpu_seconds(program);
  std::this_thread::sleep_for(std::chrono::seconds(options.cpu_seconds));
  fmt::print("idle CPU over {} s after {} s idle: {:.2f}% of a core\n", options.cpu_seconds, options.idle_seconds,
             100 * (cpu_seconds(program) - late_before) / options.cpu_seconds);
}

std::string screenshot_file(const Options& options, std::size_t items) {
  if (options.screenshot.empty() || options.sizes.size() == 1) return options.screenshot;
  const fs::path file(options.screenshot);
  return (file.parent_path() / fmt::format("{}-{}{}", file.stem().string(), items, file.extension().string())).string();
}

void note_unlock_stops(Figures& f, const Unlocked& run) {
  f.stops_to_rows.push_back(run.stops_to_rows);
  f.stops_in_entrance.push_back(run.stops_in_entrance);
}

// The longest of each unlock's longest stops.
std::optional<double> longest_stop(const std::vector<std::optional<WindowStops>>& stops) {
  std::optional<double> longest;
  for (const auto& s : stops)
    if (s) longest = std::max(longest.value_or(0), s->longest_ms);
  return longest;
}

void print_window_stops(const Figures& f) {
  for (std::size_t i = 0; i < f.stops_in_entrance.size(); ++i) {
    fmt::print("unlock {}: longest stop of the window's thread, Enter to the rows shown: {}\n", i + 1,
               stops_text(f.stops_to_rows[i]));
    fmt::print("unlock {}: longest stop of the window's thread, the rows shown to the settled home: {}\n", i + 1,
               stops_text(f.stops_in_entrance[i]));
  }
  const auto shown = [](const std::optional<double>& ms) { return ms ? fmt::format("{:.1f} ms", *ms) : "none"; };
  fmt::print(
      "longest stop of the window's thread while the first screen comes in (rows shown to settled), over {} "
      "unlocks: {} (goal: under a frame, 17 ms); Enter to the rows shown: {}\n",
      f.stops_in_entrance.size(), shown(longest_stop(f.stops_in_entrance)), shown(longest_stop(f.stops_to_rows)));
}

// The program's cores: those --program-cores names, else this run's own
// (taskset's), which the program started from it inherits.
int cores_allowed() {
  if (program_cores) return CPU_COUNT(&*program_cores);
  cpu_set_t set;
  CPU_ZERO(&set);
  return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

// One line a size: the longest stops of the window's thread.
void print_stops_table(const std::vector<Figures>& sizes) {
  fmt::print(
      "\n| items | cores | longest stop of the window's thread, rows shown to settled (goal < 17 ms) | Enter to the "
      "rows shown |\n|---|---|---|---|\n");
  for (const auto& f : sizes) {
    const auto shown = [](const std::optional<double>& ms) { return ms ? fmt::format("{:.1f} ms", *ms) : "none"; };
    fmt::print("| {} | {} | {} | {} |\n", f.items, cores_allowed(), shown(longest_stop(f.stops_in_entrance)),
               shown(longest_stop(f.stops_to_rows)));
  }
}

std::optional<Figures> measure_size(XDisplay& screen, const Options& options, std::size_t items) {
  char pattern[] = "/tmp/orbalen-bench-home-XXXXXX";
  const bool kept = !options.kept_folder.empty();
  const fs::path root = kept ? fs::path(options.kept_folder) / fmt::format("{}", items) : fs::path(::mkdtemp(pattern));
  // A kept folder's account and file, made by an earlier run, are used as they are now.
  const bool made_before = kept && fs::exists(root / "logins.kdbx");
  if (kept) fs::create_directories(root);
  Figures f;
  f.items = items;
  f.unlocks = options.unlocks;
  fmt::print("\n{} items, {} unlocks before this one{}; key derivation argon2id {} KiB, t={}, p={}\n", items,
             options.unlocks_before, options.copied ? ", the data folder copied afresh before each unlock" : "",
             crypto_core::account_kdf_cost.memory_kib, crypto_core::account_kdf_cost.time_cost,
             crypto_core::account_kdf_cost.parallelism);
  if (!made_before && !make_account(root / "account", items, options.unlocks_before, options.chinese_titles)) {
    fmt::print(stderr, "could not make the account\n");
    return std::nullopt;
  }
  const auto kdbx = made_before ? std::optional(root / "logins.kdbx") : make_kdbx(root, items, options.chinese_titles);
  if (!kdbx) {
    fmt::print(stderr, "pykeepass could not write the KDBX file of the same logins\n");
    return std::nullopt;
  }
  const auto environment = program_environment(root, true);
  // Each unlock a process of its own, as a person starts the program, after
  // one run of each yardstick; all but the last are ended once their home
  // settled, the last goes on.
  std::vector<double> rows_shown, first_rows, detail_shown, settled, argon2, keepassxc_cli;
  std::vector<std::string> said;
  std::optional<Unlocked> run;
  for (int i = 0; i < options.unlocks; ++i) {
    if (run) end_program(*run);
    if (auto ms = argon2_command_ms()) argon2.push_back(*ms);
    if (auto ms = options.unlocks_only ? std::nullopt : keepassxc_cli_ms(*kdbx)) keepassxc_cli.push_back(*ms);
    if (options.copied && !copy_account_afresh(root)) return std::nullopt;
    run = start_and_unlock(screen, environment, root / fmt::format("program-{}.log", i));
    if (!run) {
      fmt::print(stderr, "the program's window did not show\n");
      return std::nullopt;
    }
    save_frames(options.frames, fmt::format("home{}-{}", items, i), run->enter, run->frames, screen.width());
    if (run->rows_shown_ms) rows_shown.push_back(*run->rows_shown_ms);
    if (run->first_rows_ms) first_rows.push_back(*run->first_rows_ms);
    if (run->home.reacted_ms) detail_shown.push_back(*run->home.reacted_ms);
    if (run->home.settled_ms) settled.push_back(*run->home.settled_ms);
    f.resets.push_back(resets_after_first_rows(run->reset_rows));
    note_unlock_stops(f, *run);
    said.push_back("[" + joined(run->reset_rows) + "]");
  }
  f.rows_shown_ms = median_if_any(rows_shown);
  f.first_rows_ms = median_if_any(first_rows);
  f.detail_shown_ms = median_if_any(detail_shown);
  f.settled_ms = median_if_any(settled);
  f.argon2_ms = median_if_any(argon2);
  f.keepassxc_cli_ms = median_if_any(keepassxc_cli);
  const Reaction& unlocked = run->home;
  fmt::print("start to first window (mapped): {:.0f} ms\n", run->mapped_ms);
  fmt::print("start to first painted frame: {:.0f} ms\n", run->painted_ms);
  fmt::print("Enter to the first change: {}\n", ms_text(unlocked.first_change_ms));
  if (run->list)
    fmt::print("item list's columns in the settled home: x {} to {} of {}\n", run->list->left, run->list->right,
               screen.width());
  else
    fmt::print("item list's columns: not found in the settled home\n");
  fmt::print("Enter to the rows shown (the list's first row drawn at all, after a blank list): {} (median of {}: {})\n",
             ms_text(run->rows_shown_ms), rows_shown.size(), ms_or_none(f.rows_shown_ms));
  fmt::print("Enter to the list's first row (its lines in the list's columns 95% as settled): {}\n",
             ms_text(run->first_row_ms));
  fmt::print("Enter to the first rows (the list's columns 95% as settled): {} (median of {}: {})\n",
             ms_text(run->first_rows_ms), first_rows.size(), ms_or_none(f.first_rows_ms));
  fmt::print("Enter to the detail shown (the whole window 95% as settled): {} (median of {}: {})\n",
             ms_text(unlocked.reacted_ms), detail_shown.size(), ms_or_none(f.detail_shown_ms));
  fmt::print("Enter to a settled home: {} ({} changed frames; median of {}: {})\n", ms_text(unlocked.settled_ms),
             run->frames.size(), settled.size(), ms_or_none(f.settled_ms));
  fmt::print(
      "item list resets after the first rows, Enter to the settled home, per unlock: {} (goal 0; the "
      "resets said, their rows: {})\n",
      joined(f.resets), joined(said));
  print_window_stops(f);
  fmt::print("resident after unlock: {:.1f} MiB\n", resident_mib(run->program));
  fmt::print("threads after unlock: {} ({} cores)\n", status_field(run->program, "Threads:"),
             std::thread::hardware_concurrency());
  if (const std::string shot = screenshot_file(options, items); !shot.empty())
    (void)run_quietly({"import", "-display", std::getenv("DISPLAY"), "-window", "root", shot});

  if (options.unlocks_only) {
    end_program(*run);
    fmt::print("argon2 command at the account's cost (median of {}): {}\n", argon2.size(), ms_text(f.argon2_ms));
    if (f.rows_shown_ms && f.argon2_ms)
      fmt::print("Enter to the rows shown / argon2 command, medians: {:.2f}x (goal 1.5x)\n",
                 *f.rows_shown_ms / *f.argon2_ms);
    return f;
  }
  // What the program does after Enter on its own comes from a start of its
  // own without the stop probe, whose wake-ups every 2 ms (a few percent of
  // a core, in every figure of CPU) are the bench's and not the program's.
  end_program(*run);
  if (options.copied && !copy_account_afresh(root)) return std::nullopt;
  run = start_and_unlock(screen, program_environment(root, false), root / "program-unprobed.log");
  if (!run) {
    fmt::print(stderr, "the program's window did not show without the stop probe\n");
    return std::nullopt;
  }
  // The work started by the unlock, bounded, is the CPU time of this window.
  const auto minute_end = run->enter + std::chrono::seconds(options.after_enter_seconds);
  std::this_thread::sleep_until(minute_end);
  f.cpu_after_enter_s = cpu_seconds(run->program) - run->cpu_at_enter;
  f.resident_after_enter_mib = resident_mib(run->program);
  const auto minute_resets = run->log->list_resets(run->enter, minute_end);
  f.resets_in_minute = resets_after_first_rows(minute_resets);
  fmt::print("CPU in the {} s after Enter: {:.1f} s; resident then: {:.1f} MiB\n", options.after_enter_seconds,
             f.cpu_after_enter_s, f.resident_after_enter_mib);
  fmt::print("item list resets after the first rows in the {} s after Enter: {} (goal 0; their rows: [{}])\n",
             options.after_enter_seconds, f.resets_in_minute, joined(minute_resets));
  f.cpu_after_relock_s = cpu_after_lock_and_unlock(screen, *run, options.after_enter_seconds);
  if (f.cpu_after_relock_s)
    fmt::print("CPU in the {} s after Enter on a lock and unlock: {:.1f} s (goal at 100,000 items: under 2 s)\n",
               options.after_enter_seconds, *f.cpu_after_relock_s);
  else
    fmt::print("lock and unlock: the unlock page or the home did not come back\n");
  search_and_idle(screen, options, *run);
  f.scripted_use = resident_after_scripted_use(*run, environment, root, items, options.idle_seconds);
  end_program(*run);

  fmt::print("argon2 command at the account's cost (median of {}): {}\n", argon2.size(), ms_text(f.argon2_ms));
  fmt::print("keepassxc-cli open and list {} entries (KDBX 4, argon2id at the same cost; median of {}): {}\n", items,
             keepassxc_cli.size(), ms_text(f.keepassxc_cli_ms));
  if (f.rows_shown_ms && f.argon2_ms)
    fmt::print("Enter to the rows shown / argon2 command, medians: {:.2f}x (goal 1.5x)\n",
               *f.rows_shown_ms / *f.argon2_ms);
  if (f.first_rows_ms && f.argon2_ms)
    fmt::print("Enter to the first rows, their fade-in over / argon2 command, medians: {:.2f}x\n",
               *f.first_rows_ms / *f.argon2_ms);
  if (f.detail_shown_ms && f.argon2_ms)
    fmt::print("Enter to the detail shown / argon2 command, medians: {:.2f}x\n", *f.detail_shown_ms / *f.argon2_ms);
  if (f.settled_ms && f.keepassxc_cli_ms)
    fmt::print("Enter to settled home / keepassxc-cli open and list, medians: {:.2f}x\n",
               *f.settled_ms / *f.keepassxc_cli_ms);
  f.keepassxc = keepassxc_window(screen, root, *kdbx, options.idle_seconds);
  if (f.keepassxc)
    fmt::print("KeePassXC window, start to its open database settled: {:.0f} ms; resident {} s later: {:.1f} MiB\n",
               f.keepassxc->settled_ms, options.idle_seconds, f.keepassxc->resident_mib);
  if (f.keepassxc && f.scripted_use)
    fmt::print("resident after the scripted use / the KeePassXC window: {:.2f}x (goal under 1x)\n",
               f.scripted_use->resident_after_mib / f.keepassxc->resident_mib);
  else
    fmt::print("KeePassXC window: its open database did not show\n");
  std::error_code ignored;
  if (!kept) fs::remove_all(root, ignored);
  return f;
}

void print_table(const Options& options, const std::vector<Figures>& sizes) {
  fmt::print(
      "\n| items | rows shown | argon2 | rows shown / argon2 (goal 1.5x) | first rows, fade-in over | detail shown | "
      "detail shown / argon2 "
      "| settled home | keepassxc-cli open+ls | list resets after first rows (goal 0) | CPU in {} s after Enter "
      "| resident after {} s | KeePassXC window resident | CPU in {} s after a lock and unlock | resident after "
      "the scripted use |\n|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n",
      options.after_enter_seconds, options.after_enter_seconds, options.after_enter_seconds);
  for (const auto& f : sizes) {
    const auto ratio_to_argon2 = [&](const std::optional<double>& ms) {
      return ms && f.argon2_ms ? fmt::format("{:.2f}x", *ms / *f.argon2_ms) : std::string("none");
    };
    const std::string keepassxc = f.keepassxc ? fmt::format("{:.1f} MiB", f.keepassxc->resident_mib) : "none";
    const std::string relock = f.cpu_after_relock_s ? fmt::format("{:.1f} s", *f.cpu_after_relock_s) : "none";
    const std::string used =
        f.scripted_use ? fmt::format("{:.1f} MiB", f.scripted_use->resident_after_mib) : std::string("none");
    fmt::print(
        "| {} | {} | {} | {} | {} | {} | {} | {} | {} | {} per unlock; {} in {} s | {:.1f} s | {:.1f} MiB | {} | {} | "
        "{} |\n",
        f.items, ms_or_none(f.rows_shown_ms), ms_or_none(f.argon2_ms), ratio_to_argon2(f.rows_shown_ms),
        ms_or_none(f.first_rows_ms), ms_or_none(f.detail_shown_ms), ratio_to_argon2(f.detail_shown_ms),
        ms_or_none(f.settled_ms), ms_or_none(f.keepassxc_cli_ms), joined(f.resets), f.resets_in_minute,
        options.after_enter_seconds, f.cpu_after_enter_s, f.resident_after_enter_mib, keepassxc, relock, used);
  }
  fmt::print("(medians of {} unlocks, each after one run of each yardstick)\n", options.unlocks);
}

// The bench again inside with-keyring: a session bus and a Secret Service of this run alone.
int again_with_keyring(int argc, char** argv) {
  std::error_code failed;
  const fs::path self = fs::read_symlink("/proc/self/exe", failed);
  if (failed) return 1;
  std::vector<std::string> args = {ORBALEN_SOURCE_DIR "/scripts/testing/with-keyring", "--", self.string()};
  args.insert(args.end(), argv + 1, argv + argc);
  std::vector<char*> pointers;
  for (auto& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  std::fflush(stdout);
  ::execv(pointers[0], pointers.data());
  fmt::print(stderr, "could not start {}\n", args[0]);
  return 1;
}

}  // namespace

static int bench_main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  if (std::getenv("DISPLAY") == nullptr) {
    fmt::print(stderr, "run on an X display: scripts/testing/with-xvfb --openbox -- {}\n", argv[0]);
    return 1;
  }
  if (const auto missing = missing_tool(options)) {
    fmt::print(stderr, "{}: no run without its yardsticks and their setting\n", *missing);
    return 1;
  }
  // Set by with-keyring inside its session.
  if (std::getenv("WITH_KEYRING_INNER") == nullptr) return again_with_keyring(argc, argv);
  if (!options.program_cores.empty()) {
    program_cores = parse_cores(options.program_cores);
    if (!program_cores) {
      fmt::print(stderr, "--program-cores {}: no core named\n", options.program_cores);
      return 1;
    }
    fmt::print(
        "the program and its yardsticks on cores {} ({} cores), the bench and what it reads frames from "
        "apart\n",
        options.program_cores, CPU_COUNT(&*program_cores));
  }
  if (program_cores) {
    if (const auto core = keep_to_first_core())
      fmt::print("the bench on core {}, its other cores left to the X server\n", *core);
    else
      fmt::print("the bench and the X server share one core\n");
  }
  XDisplay screen;
  if (!screen.open()) return 1;
  std::vector<Figures> sizes;
  for (const std::size_t items : options.sizes) {
    auto figures = measure_size(screen, options, items);
    if (!figures) return 1;
    sizes.push_back(std::move(*figures));
  }
  print_table(options, sizes);
  print_stops_table(sizes);
  return 0;
}

// The core's threads end before exit() does, as in the desktop program.
int main(int argc, char** argv) {
  const int code = bench_main(argc, argv);
  safecore::lifecycle::shut_down_core();
  return code;
}
