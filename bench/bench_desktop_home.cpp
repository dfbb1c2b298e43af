// The desktop program as a person meets it, timed from outside: the release
// `Orbalen` started on this X display (run it under
// scripts/testing/with-xvfb --openbox) in private folders with an account of
// 10,000 logins at the account's key cost. Input goes in by xdotool; what
// the window shows is read back with XGetImage and compared frame by frame.
// Prints one figure a line:
//   start to first window (mapped) and to its first painted frame;
//   Enter on the unlock page to the first change, to a usable home (the
//   first frame that is 95% the settled home, its first rows shown) and to
//   settled (the last change before 3 s without one);
//   a typed letter in the search field to the changed list (the first frame
//   differing from the one before the key in over 3% of its pixels, more
//   than the letter's own echo), to its echo (the first changed frame, the
//   run's yardstick of input and capture), and to settled;
//   resident size and threads after unlock, idle CPU over --cpu-seconds
//   (default 5), resident size after --idle-seconds idle (default 10; the
//   issue's figure is a minute, --idle-seconds 60) and idle CPU over
//   --cpu-seconds after that;
// beside the `argon2` command at the account's cost and `keepassxc-cli`
// opening and listing a KDBX 4 of the same logins (made by pykeepass with
// Argon2id at the same cost), each a process of its own, in the same run.
// --items N sets another size; --screenshot FILE saves the settled home as
// a PNG (`import -window root`); --frames FOLDER saves every changed frame
// after Enter and after the letter, to see what was compared;
// --unlocks-before 0 times the first unlock after the items were written
// (by default the account was unlocked once before, as one in use has been);
// --unlocks N (default 3) starts and unlocks the program N times, each a
// process of its own, and gives the medians of the first rows and the
// settled home beside the median of as many `argon2` and `keepassxc-cli`
// runs; the last one goes on to the CPU seconds the program used in the
// --after-enter-seconds (default 60) after Enter and its resident size
// then, before the search. 50,000 and 100,000 items: --items 50000 and
// --items 100000.
#include <fmt/core.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/encoding.hpp"
#include "bench/vault_fixture.hpp"
#include "crypto_core/kdf.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/lifecycle/shutdown.hpp"
#include "safecore/session/state.hpp"
#include "vault_core/time/now.hpp"

// Last: Xlib defines macros (None, Bool, Status) that other headers would trip over.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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
  std::size_t items = 10'000;
  int idle_seconds = 10;
  int cpu_seconds = 5;
  std::string screenshot;
  std::string frames;
  int unlocks_before = 1;
  int unlocks = 3;
  int after_enter_seconds = 60;
};

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--items") options.items = std::stoul(argv[i + 1]);
    if (flag == "--idle-seconds") options.idle_seconds = std::stoi(argv[i + 1]);
    if (flag == "--cpu-seconds") options.cpu_seconds = std::stoi(argv[i + 1]);
    if (flag == "--screenshot") options.screenshot = argv[i + 1];
    if (flag == "--frames") options.frames = argv[i + 1];
    if (flag == "--unlocks-before") options.unlocks_before = std::stoi(argv[i + 1]);
    if (flag == "--unlocks") options.unlocks = std::max(1, std::stoi(argv[i + 1]));
    if (flag == "--after-enter-seconds") options.after_enter_seconds = std::stoi(argv[i + 1]);
  }
  return options;
}

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// ---- The account and the yardstick's file.

vault_core::ItemPayload login(std::size_t i) { return bench::sample_login(i, true); }

// The account is unlocked `unlocks_before` times before the program starts:
// once, as every account in use has been, is the everyday unlock, whose
// upkeep finds what it checked last time unchanged; none is the first
// unlock after the items were written, which checks every file.
bool make_account(const fs::path& data_dir, std::size_t items, int unlocks_before) {
  ::setenv("ORBALEN_DATA_DIR", data_dir.c_str(), 1);
  safecore::session::CoreState state;
  if (!safecore::api::vault::create_vault(state, base::SecretString(password), std::string("default"))) return false;
  auto filled = state.with_session("default", [&](safecore::session::Session& s) -> vault_core::VaultResult<bool> {
    return bench::fill_vault(s.manager, s.keys, items, login, vault_core::time::now_ms()).has_value();
  });
  if (!filled || !*filled || !safecore::api::vault::lock_vault(state)) return false;
  for (int i = 0; i < unlocks_before; ++i)
    if (!safecore::api::vault::unlock(state, base::SecretString(password), std::nullopt) ||
        !safecore::api::vault::lock_vault(state))
      return false;
  return true;
}

std::string xml_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

// The same logins as a KeePass 2 XML export, for pykeepass to write as KDBX 4.
void write_keepass_xml(const fs::path& file, std::size_t items) {
  std::ofstream out(file);
  auto uuid = [] { return base::base64_encode(base::generate_uuid_v7()->bytes, base::Base64Form::standard_padded); };
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeePassFile><Root><Group><UUID>" << uuid()
      << "</UUID><Name>Root</Name>\n";
  auto field = [&](std::string_view key, std::string_view value) {
    out << "<String><Key>" << key << "</Key><Value>" << xml_text(value) << "</Value></String>";
  };
  for (std::size_t i = 0; i < items; ++i) {
    const auto payload = login(i);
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

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {}, int stdin_fd = -1) {
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (stdin_fd >= 0) ::dup2(stdin_fd, 0);
  std::freopen("/dev/null", "w", stdout);
  for (const auto& entry : environment) ::putenv(const_cast<char*>(entry.c_str()));
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

bool run_quietly(const std::vector<std::string>& argv) {
  int status = 0;
  ::waitpid(spawn(argv), &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Wall time of a process fed `input`, the median of `runs`; none when one failed.
std::optional<double> median_run_ms(const std::vector<std::string>& argv, const std::string& input, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    const auto start = Clock::now();
    const pid_t pid = spawn(argv, {}, fds[0]);
    ::close(fds[0]);
    (void)!::write(fds[1], input.data(), input.size());
    ::close(fds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    times.push_back(ms_between(start, Clock::now()));
  }
  return median(std::move(times));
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

  // A viewable window named `title` under the root; 0 when none yet.
  Window find(const std::string& title) { return find_under(DefaultRootWindow(display_), title); }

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

 private:
  Window find_under(Window parent, const std::string& title) {
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, parent, &root, &up, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
      char* name = nullptr;
      XWindowAttributes attributes{};
      if (XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
        if (title == name && XGetWindowAttributes(display_, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable)
          found = children[i];
        XFree(name);
      }
      if (found == 0) found = find_under(children[i], title);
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

void xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  (void)run_quietly(argv);
}

struct Yardsticks {
  std::optional<double> argon2_ms, keepassxc_ms;
};

Yardsticks measure_yardsticks(const fs::path& root, std::size_t items, int runs) {
  Yardsticks y;
  const auto& cost = crypto_core::account_kdf_cost;
  y.argon2_ms = median_run_ms({"argon2", "saltsaltsaltsalt", "-id", "-t", std::to_string(cost.time_cost), "-k",
                               std::to_string(cost.memory_kib), "-p", std::to_string(cost.parallelism), "-r"},
                              std::string(password), runs);
  const fs::path xml = root / "logins.xml", kdbx = root / "logins.kdbx";
  write_keepass_xml(xml, items);
  if (std::system("command -v keepassxc-cli >/dev/null 2>&1") != 0 ||
      !run_quietly({"/usr/bin/python3", ORBALEN_SOURCE_DIR "/bench/kdbx/argon2id_kdbx4.py", xml.string(), kdbx.string(),
                    std::string(password), std::to_string(cost.memory_kib), std::to_string(cost.time_cost),
                    std::to_string(cost.parallelism)}))
    return y;
  y.keepassxc_ms = median_run_ms({"keepassxc-cli", "ls", "-q", kdbx.string()}, std::string(password) + "\n", runs);
  return y;
}

struct Unlocked {
  pid_t program = 0;
  Window window = 0;
  double mapped_ms = 0, painted_ms = 0;
  Clock::time_point enter{};
  double cpu_at_enter = 0;
  std::vector<Frame> frames;
  Reaction home;
  std::vector<std::uint32_t> settled;
};

void end_program(pid_t program) {
  ::kill(program, SIGTERM);
  int status = 0;
  ::waitpid(program, &status, 0);
}

// The program started, its unlock page given the password and Enter, and
// watched until its home settled.
std::optional<Unlocked> start_and_unlock(XDisplay& screen, const std::vector<std::string>& environment) {
  Unlocked run;
  const auto started = Clock::now();
  run.program = spawn({ORBALEN_DESKTOP_PATH}, environment);
  while (run.window == 0 && Clock::now() - started < give_up) run.window = screen.find("Orbalen");
  if (run.window == 0) return std::nullopt;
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
  run.enter = Clock::now();
  run.cpu_at_enter = cpu_seconds(run.program);
  xdotool({"key", "Return"});
  run.frames = frames_until_settled(screen, run.window, shown, true);
  run.settled = run.frames.empty() ? shown : run.frames.back().pixels;
  run.home =
      reaction(run.enter, run.frames, [&](const Frame& f) { return differing_share(f.pixels, run.settled) < 0.05; });
  return run;
}

std::vector<std::string> program_environment(const fs::path& root) {
  std::vector<std::string> env;
  for (const char* name : {"runtime", "config", "data", "state", "home"}) {
    fs::create_directories(root / name);
    fs::permissions(root / name, fs::perms::owner_all, fs::perm_options::replace);
  }
  env.push_back("XDG_RUNTIME_DIR=" + (root / "runtime").string());
  env.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
  env.push_back("XDG_DATA_HOME=" + (root / "data").string());
  env.push_back("XDG_STATE_HOME=" + (root / "state").string());
  env.push_back("HOME=" + (root / "home").string());
  env.push_back("ORBALEN_DATA_DIR=" + (root / "account").string());
  env.push_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (root / "no-system-bus").string());
  env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (root / "no-session-bus").string());
  env.push_back("QT_QPA_PLATFORM=xcb");
  env.push_back("LANG=C.UTF-8");
  env.push_back("ORBALEN_LANG=en");
  return env;
}

}  // namespace

static int bench_main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  if (std::getenv("DISPLAY") == nullptr) {
    fmt::print(stderr, "run on an X display: scripts/testing/with-xvfb --openbox -- {}\n", argv[0]);
    return 1;
  }
  XDisplay screen;
  if (!screen.open()) return 1;
  char pattern[] = "/tmp/orbalen-bench-home-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  if (!make_account(root / "account", options.items, options.unlocks_before)) {
    fmt::print(stderr, "could not make the account\n");
    return 1;
  }
  fmt::print("{} items, {} unlocks before this one; key derivation argon2id {} KiB, t={}, p={}\n", options.items,
             options.unlocks_before, crypto_core::account_kdf_cost.memory_kib, crypto_core::account_kdf_cost.time_cost,
             crypto_core::account_kdf_cost.parallelism);
  const Yardsticks yardsticks = measure_yardsticks(root, options.items, options.unlocks);

  const auto environment = program_environment(root);
  // Each unlock a process of its own, as a person starts the program; all
  // but the last are ended once their home settled, the last goes on.
  std::vector<double> first_rows, settled;
  std::optional<Unlocked> run;
  for (int i = 0; i < options.unlocks; ++i) {
    if (run) end_program(run->program);
    run = start_and_unlock(screen, environment);
    if (!run) return 1;
    save_frames(options.frames, fmt::format("home{}", i), run->enter, run->frames, screen.width());
    if (run->home.reacted_ms) first_rows.push_back(*run->home.reacted_ms);
    if (run->home.settled_ms) settled.push_back(*run->home.settled_ms);
  }
  const pid_t program = run->program;
  const Window window = run->window;
  std::vector<std::uint32_t> shown = run->settled;
  const Reaction& unlocked = run->home;
  fmt::print("start to first window (mapped): {:.0f} ms\n", run->mapped_ms);
  fmt::print("start to first painted frame: {:.0f} ms\n", run->painted_ms);
  fmt::print("Enter to the first change: {}\n", ms_text(unlocked.first_change_ms));
  fmt::print("Enter to a usable home (first rows, 95% the settled frame): {} (median of {}: {})\n",
             ms_text(unlocked.reacted_ms), first_rows.size(),
             first_rows.empty() ? "none" : fmt::format("{:.0f} ms", median(first_rows)));
  fmt::print("Enter to a settled home: {} ({} changed frames; median of {}: {})\n", ms_text(unlocked.settled_ms),
             run->frames.size(), settled.size(), settled.empty() ? "none" : fmt::format("{:.0f} ms", median(settled)));
  fmt::print("resident after unlock: {:.1f} MiB\n", resident_mib(program));
  fmt::print("threads after unlock: {} ({} cores)\n", status_field(program, "Threads:"),
             std::thread::hardware_concurrency());
  if (!options.screenshot.empty())
    (void)run_quietly({"import", "-display", std::getenv("DISPLAY"), "-window", "root", options.screenshot});

  // What the program does after Enter on its own: the work started by the
  // unlock, bounded, is the CPU time of this window.
  std::this_thread::sleep_until(run->enter + std::chrono::seconds(options.after_enter_seconds));
  fmt::print("CPU in the {} s after Enter: {:.1f} s; resident then: {:.1f} MiB\n", options.after_enter_seconds,
             cpu_seconds(program) - run->cpu_at_enter, resident_mib(program));

  // A letter in the search field, which Ctrl+F focuses.
  xdotool({"key", "ctrl+f"});
  shown = screen.grab(window);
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

  fmt::print("argon2 command at the account's cost (median of {}): {}\n", options.unlocks,
             ms_text(yardsticks.argon2_ms));
  fmt::print("keepassxc-cli open and list {} entries (KDBX 4, argon2id at the same cost; median of {}): {}\n",
             options.items, options.unlocks, ms_text(yardsticks.keepassxc_ms));
  if (!first_rows.empty() && yardsticks.argon2_ms)
    fmt::print("Enter to usable home / argon2 command, medians: {:.1f}x (goal 1.5x)\n",
               median(first_rows) / *yardsticks.argon2_ms);
  if (!settled.empty() && yardsticks.keepassxc_ms)
    fmt::print("Enter to settled home / keepassxc-cli open and list, medians: {:.2f}x\n",
               median(settled) / *yardsticks.keepassxc_ms);

  end_program(program);
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}

// The core's threads end before exit() does, as in the desktop program.
int main(int argc, char** argv) {
  const int code = bench_main(argc, argv);
  safecore::lifecycle::shut_down_core();
  return code;
}
