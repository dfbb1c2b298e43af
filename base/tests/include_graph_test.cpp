// Layers a reader can trust: the components (top-level folders, each with
// its tests apart) include one another without a cycle, and so do the core
// library's folders, so a folder says what a change to it can reach. The
// graphs are printed level by level, lowest first; a cycle is named edge by
// edge with one include line that makes each edge. An edge kept pointing
// up for a time is listed with its reason, and the list cannot outlive it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace include_graph_test {

namespace fs = std::filesystem;

const fs::path source_dir{ORBALEN_SOURCE_DIR};

// One include line: the file that has it and the header it names, both from
// the root.
struct Include {
  std::string file;
  std::string header;
};

// Folder to folder, with the include lines that make each edge.
using Graph = std::map<std::string, std::map<std::string, std::vector<Include>>>;

// What a path belongs to; none for a path outside every node.
using NodeOf = std::function<std::optional<std::string>(const fs::path& from_root)>;

struct Allowed {
  const char* from;
  const char* to;
  const char* why;
};

bool skipped_folder(const fs::path& folder) {
  const std::string name = folder.filename().string();
  return name.starts_with('.') || name.starts_with("build") || name == "node_modules";
}

bool is_source(const fs::path& file) {
  const std::string extension = file.extension().string();
  return extension == ".cpp" || extension == ".hpp" || extension == ".h" || extension == ".cc";
}

std::vector<fs::path> sources_under(const fs::path& root) {
  std::vector<fs::path> found;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_directory() && skipped_folder(it->path()))
      it.disable_recursion_pending();
    else if (it->is_regular_file() && is_source(it->path()))
      found.push_back(it->path());
  }
  std::ranges::sort(found);
  return found;
}

std::vector<std::string> included_headers(const fs::path& file) {
  static const std::regex quoted_include{R"re(^\s*#\s*include\s*"([^"]+)")re"};
  std::ifstream in(file);
  std::vector<std::string> headers;
  std::smatch match;
  // A line without the word matches no include; the expression alone (at
  // every line of the tree, twice) was most of this suite's time.
  for (std::string line; std::getline(in, line);)
    if (line.find("include") != std::string::npos && std::regex_search(line, match, quoted_include))
      headers.push_back(match[1].str());
  return headers;
}

// Headers made in the build tree ("generated/…") and the system's own are no
// folder of ours.
bool is_ours(const fs::path& root, const std::string& header) {
  const fs::path first = *fs::path(header).begin();
  return fs::is_directory(root / first) && !skipped_folder(first);
}

Graph include_graph(const fs::path& root, const NodeOf& node_of) {
  Graph graph;
  for (const fs::path& file : sources_under(root)) {
    const fs::path from_root = file.lexically_relative(root);
    const auto from = node_of(from_root);
    if (!from) continue;
    graph[*from];
    for (const std::string& header : included_headers(file)) {
      if (!is_ours(root, header)) continue;
      const auto to = node_of(fs::path(header));
      if (to && *to != *from) graph[*from][*to].push_back({from_root.string(), header});
    }
  }
  return graph;
}

bool has_tests_folder(const fs::path& from_root) {
  const fs::path folders = from_root.parent_path();
  return std::ranges::find(folders, fs::path("tests")) != folders.end();
}

// A top-level folder (apps/<program> for the programs), its tests a node
// of their own: tests sit above what they test and may reach any library.
std::optional<std::string> component_of(const fs::path& from_root) {
  auto part = from_root.begin();
  if (std::next(part) == from_root.end()) return std::nullopt;  // a file at the root
  std::string node = part->string();
  if (node == "apps") node += "/" + std::next(part)->string();
  if (has_tests_folder(from_root)) node += " tests";
  return node;
}

// The core library's own folders (its files at its root are "safecore/");
// its tests are left to the component graph.
std::optional<std::string> safecore_folder_of(const fs::path& from_root) {
  auto part = from_root.begin();
  if (part == from_root.end() || *part != "safecore" || has_tests_folder(from_root)) return std::nullopt;
  ++part;
  if (std::next(part) == from_root.end()) return std::string("safecore/");
  return "safecore/" + part->string();
}

bool is_allowed(const std::vector<Allowed>& allowed, const std::string& from, const std::string& to) {
  return std::ranges::any_of(allowed, [&](const Allowed& a) { return from == a.from && to == a.to; });
}

Graph without(Graph graph, const std::vector<Allowed>& allowed) {
  for (auto& [from, edges] : graph)
    std::erase_if(edges, [&](const auto& edge) { return is_allowed(allowed, from, edge.first); });
  return graph;
}

// The first cycle found, as its nodes in order (the first one again at the
// end); empty when there is none.
class CycleSearch {
 public:
  explicit CycleSearch(const Graph& graph) : graph_(graph) {}

  std::vector<std::string> find() {
    for (const auto& [node, edges] : graph_)
      if (!done_.contains(node) && visit(node)) return cycle_;
    return {};
  }

 private:
  bool visit(const std::string& node) {
    path_.push_back(node);
    for (const auto& [next, includes] : graph_.at(node)) {
      if (auto open = std::ranges::find(path_, next); open != path_.end()) {
        cycle_.assign(open, path_.end());
        cycle_.push_back(next);
        return true;
      }
      if (!done_.contains(next) && graph_.contains(next) && visit(next)) return true;
    }
    path_.pop_back();
    done_.insert(node);
    return false;
  }

  const Graph& graph_;
  std::vector<std::string> path_;
  std::set<std::string> done_;
  std::vector<std::string> cycle_;
};

std::string cycle_text(const Graph& graph, const std::vector<std::string>& cycle) {
  std::string text;
  for (std::size_t i = 0; i + 1 < cycle.size(); ++i) {
    const Include& one = graph.at(cycle[i]).at(cycle[i + 1]).front();
    text += "  " + cycle[i] + " -> " + cycle[i + 1] + "  (" + one.file + " includes " + one.header + ")\n";
  }
  return text;
}

// Lowest first: a node's level is one above the highest it includes.
std::map<int, std::vector<std::string>> levels(const Graph& graph) {
  std::map<std::string, int> level;
  const std::function<int(const std::string&)> level_of = [&](const std::string& node) {
    if (auto known = level.find(node); known != level.end()) return known->second;
    int highest = -1;
    if (auto edges = graph.find(node); edges != graph.end())
      for (const auto& [next, includes] : edges->second) highest = std::max(highest, level_of(next));
    return level[node] = highest + 1;
  };
  std::map<int, std::vector<std::string>> by_level;
  for (const auto& [node, edges] : graph) by_level[level_of(node)].push_back(node);
  return by_level;
}

std::string graph_text(const Graph& graph) {
  std::string text;
  for (const auto& [level, nodes] : levels(graph))
    for (const std::string& node : nodes) {
      text += std::to_string(level) + "  " + node + " ->";
      for (const auto& [next, includes] : graph.at(node)) text += " " + next;
      text += "\n";
    }
  return text;
}

// Fails on a cycle that the allowed edges do not break, and on an allowed
// edge that no longer exists; prints the graph without the allowed edges.
void expect_no_cycle(const Graph& graph, const std::vector<Allowed>& allowed) {
  for (const Allowed& a : allowed) {
    const auto from = graph.find(a.from);
    EXPECT_TRUE(from != graph.end() && from->second.contains(a.to))
        << a.from << " no longer includes " << a.to << ": take it off the allowed list";
  }
  const Graph kept = without(graph, allowed);
  std::cout << graph_text(kept);
  const std::vector<std::string> cycle = CycleSearch(kept).find();
  EXPECT_TRUE(cycle.empty()) << "an include cycle:\n" << cycle_text(kept, cycle);
}

// Edges that still point up, each with what keeps it for now.
const std::vector<Allowed> components_allowed = {};

const std::vector<Allowed> safecore_allowed = {};

TEST(IncludeGraph, ComponentsIncludeOneAnotherWithoutACycle) {
  expect_no_cycle(include_graph(source_dir, component_of), components_allowed);
}

TEST(IncludeGraph, CoreFoldersIncludeOneAnotherWithoutACycle) {
  expect_no_cycle(include_graph(source_dir, safecore_folder_of), safecore_allowed);
}

// The check itself: a cycle planted in a scratch tree is found and named
// with the include lines that make it; the tests' edges up make none.
TEST(IncludeGraph, APlantedCycleIsNamedByItsIncludes) {
  const fs::path root = fs::temp_directory_path() / ("include_graph_" + std::to_string(::getpid()));
  const auto write = [&](const fs::path& file, const std::string& text) {
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << text;
  };
  write("low/a.hpp", "#include <vector>\n#include \"generated/low/records.hpp\"\n");
  write("low/tests/a_test.cpp", "#include \"low/a.hpp\"\n#include \"high/b.hpp\"\n");
  write("high/b.hpp", "#include \"low/a.hpp\"\n");
  const Graph clean = include_graph(root, component_of);
  EXPECT_TRUE(CycleSearch(clean).find().empty()) << graph_text(clean);
  write("low/c.cpp", "  #  include \"high/b.hpp\"\n");
  const Graph cyclic = include_graph(root, component_of);
  const std::vector<std::string> cycle = CycleSearch(cyclic).find();
  EXPECT_EQ(cycle, (std::vector<std::string>{"high", "low", "high"}));
  EXPECT_NE(cycle_text(cyclic, cycle).find("low/c.cpp includes high/b.hpp"), std::string::npos);
  fs::remove_all(root);
}

}  // namespace include_graph_test
