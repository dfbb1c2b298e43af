// Finding the project folders and their Dockerfiles: links are never
// followed, the walk is bounded, every file is opened without following a
// link and read only up to 1 MiB.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "base/json/value.hpp"
#include "base/utf8.hpp"
#include "watchtower_core/dockerfile/dockerfile.hpp"

namespace watchtower_core::dockerfile {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t max_dockerfile_bytes = 1 << 20;
constexpr std::size_t max_folders_per_root = 20'000;
constexpr std::size_t max_listed_depth = 5;

constexpr std::array<std::string_view, 10> skipped_folders = {
    "out", "dist", "venv", "Pods", "build", "target", "vendor", "__pycache__", "DerivedData", "node_modules"};

// O_NONBLOCK keeps the open from hanging on a named pipe. The type and size are taken from the
// open descriptor, so they describe the very file that is read.
std::optional<std::string> read_small_file(const fs::path& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> out;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= limit) {
    std::string bytes;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && bytes.size() <= limit) bytes.append(buffer, got);
    // The file may grow after its size was taken, so the limit is tested again; a read error
    // leaves got at -1 and returns nothing rather than a partial file.
    if (got == 0 && bytes.size() <= limit) out = std::move(bytes);
  }
  ::close(fd);
  return out;
}

// The keys of the "projects" object are the folder paths. A file that is absent, too large or not
// parsable yields no projects.
std::vector<fs::path> claude_projects(const fs::path& home) {
  const auto text = read_small_file(home / ".claude.json", std::size_t{1} << 30);
  if (!text) return {};
  auto value = base::json::parse_value(*text);
  if (!value) return {};
  const auto* projects = value->find("projects");
  if (projects == nullptr || !projects->is_object()) return {};
  std::vector<fs::path> out;
  for (const auto& member : *projects->if_object()) out.emplace_back(std::string(member.key.view()));
  return out;
}

// Picks out table headers line by line instead of parsing the TOML: [projects."/w/api"] gives
// /w/api, and other lines are passed over.
std::vector<fs::path> codex_projects(const fs::path& home) {
  const auto text = read_small_file(home / ".codex" / "config.toml", std::size_t{1} << 30);
  if (!text) return {};
  std::vector<fs::path> out;
  std::istringstream lines(*text);
  std::string raw;
  constexpr std::string_view head = "[projects.\"";
  while (std::getline(lines, raw)) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string_view line = raw;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    // 13 is the 11 characters of the head plus the 2 of the tail. Without it, [projects."] with
    // its 12 would match both ends through one shared quote, and the length below would wrap
    // around.
    if (line.size() < 13 || !line.starts_with(head) || !line.ends_with("\"]")) continue;
    const std::string_view inner = line.substr(head.size(), line.size() - head.size() - 2);
    std::string path;
    for (std::size_t i = 0; i < inner.size(); ++i) {
      path += inner[i];
      // A doubled backslash stands for one, so the second is stepped over.
      if (inner[i] == '\\' && i + 1 < inner.size() && inner[i + 1] == '\\') ++i;
    }
    out.emplace_back(path);
  }
  return out;
}

// Rebuilt from its components: "." parts and repeated separators go.
fs::path rebuilt(const fs::path& path) {
  fs::path out;
  for (const auto& part : path)
    if (part != "." && !part.empty()) out /= part;
  return out;
}

// Compares whole components, so /home/al does not contain /home/alice, as a test on the text would
// claim.
bool contains_or_is(const fs::path& folder, const fs::path& inner) {
  auto a = folder.begin();
  auto b = inner.begin();
  for (; a != folder.end(); ++a, ++b)
    if (b == inner.end() || *a != *b) return false;
  return true;
}

// Compares the paths as written and again with links resolved, so a link that leads to home is
// caught too. A failed canonical gives an empty path, which would count as containing everything
// and is therefore excluded.
bool is_home_or_above(const fs::path& candidate, const fs::path& home) {
  std::error_code error;
  const fs::path real_home = fs::canonical(home, error);
  const fs::path real_candidate = fs::canonical(candidate, error);
  return contains_or_is(candidate, rebuilt(home)) ||
         (!real_home.empty() && !real_candidate.empty() && contains_or_is(real_candidate, real_home));
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool skipped_folder(const std::string& name) {
  return name.starts_with('.') || std::ranges::find(skipped_folders, name) != skipped_folders.end();
}

// Depth-first with its own stack. The root has depth 0; folders at depth 5 are still searched for
// files, but their subfolders are not entered.
void walk_root(const fs::path& root, std::vector<fs::path>& found) {
  std::vector<std::pair<fs::path, std::size_t>> stack{{root, 0}};
  std::size_t taken = 0;
  while (!stack.empty()) {
    // Folders that cannot be opened count as well. On reaching the cap the walk ends, and what it
    // has found so far stays in the list.
    if (taken == max_folders_per_root) return;
    auto [folder, depth] = std::move(stack.back());
    stack.pop_back();
    ++taken;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) continue;
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
      if (error) break;
      const fs::directory_entry& entry = *it;
      std::error_code kind_error;
      // Must come before is_directory, which follows links: a link to a parent folder could
      // otherwise lead the walk in circles.
      if (entry.is_symlink(kind_error) || kind_error) continue;
      const std::string name = entry.path().filename().string();
      if (entry.is_directory(kind_error)) {
        if (depth < max_listed_depth && !skipped_folder(name)) stack.emplace_back(entry.path(), depth + 1);
      } else if (is_dockerfile_name(name)) {
        // Anything that is not a folder gets here by name alone; read_small_file later turns away
        // what is not a regular file.
        found.push_back(entry.path());
      }
    }
  }
}

}  // namespace

bool is_dockerfile_name(std::string_view name) {
  const std::string n = lower(name);
  // Tested first because "Dockerfile.dockerignore" would otherwise pass as a name starting with
  // "dockerfile.".
  if (n.ends_with(".dockerignore")) return false;
  return n == "dockerfile" || n == "containerfile" || n.starts_with("dockerfile.") || n.ends_with(".dockerfile");
}

std::vector<fs::path> collect_project_dirs(const fs::path& home) {
  std::vector<fs::path> paths = claude_projects(home);
  for (auto& path : codex_projects(home)) paths.push_back(std::move(path));
  // Brings /w/api/ and /w/./api to the same form, so that the duplicate removal and the component
  // comparison with home see equal paths.
  for (auto& path : paths) path = rebuilt(path);
  // unique drops only neighbouring duplicates, so the sort has to come first.
  std::ranges::sort(paths);
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  std::erase_if(paths, [&](const fs::path& path) {
    std::error_code error;
    return !fs::is_directory(path, error) || is_home_or_above(path, home);
  });
  return paths;
}

DockerfileScan scan_dockerfiles(const fs::path& home) {
  std::vector<fs::path> found;
  for (const auto& root : collect_project_dirs(home)) walk_root(root, found);
  DockerfileScan scan;
  // Project folders may nest: with both /w and /w/api listed, the same file is found twice but
  // read and counted once.
  std::set<fs::path> seen;
  for (const auto& path : found) {
    std::error_code error;
    fs::path key = fs::canonical(path, error);
    if (error) key = path;
    if (!seen.insert(key).second) continue;
    const auto bytes = read_small_file(path, max_dockerfile_bytes);
    if (!bytes) continue;
    ++scan.dockerfiles_read;
    for (auto& hit : scan_dockerfile_text(base::lossy_utf8(*bytes)))
      scan.hits.push_back(DockerfileHit{path, std::move(hit.name), hit.line, hit.kind});
  }
  // Directory listings come in no fixed order, so the hits are put in order by path, line and
  // name.
  std::ranges::stable_sort(scan.hits, [](const DockerfileHit& a, const DockerfileHit& b) {
    if (a.path != b.path) return a.path < b.path;
    if (a.line != b.line) return a.line < b.line;
    return a.name < b.name;
  });
  return scan;
}

}  // namespace watchtower_core::dockerfile
