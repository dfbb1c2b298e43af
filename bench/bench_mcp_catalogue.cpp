// What `orbalen mcp` puts into an assistant's context at the start of every
// session: the tools/list result and the instructions of the initialize
// result, read from the built program over stdio, in each language. Each
// figure is printed beside its yardstick (the size before the catalogue and
// the instructions were cut down) and its budget; above a budget the
// benchmark says so and exits with status 1, so the texts cannot grow back
// unnoticed. Prints one figure a line.
#include <fmt/core.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "base/json/writer.hpp"

namespace {

namespace json = base::json;

struct Figure {
  const char* lang;
  std::size_t tools_before;
  std::size_t tools_budget;
  std::size_t instructions_before;
  std::size_t instructions_budget;
};

constexpr Figure figures[] = {
    {"en", 60769, 39000, 8699, 7000},
    {"zh", 53342, 37500, 7417, 6200},
};

// The program's output lines for two requests on one connection.
std::vector<std::string> serve(const std::filesystem::path& root, const char* lang) {
  const std::filesystem::path input = root / "input";
  std::ofstream(input) << R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
                       << R"("capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})" << '\n'
                       << R"({"jsonrpc":"2.0","method":"notifications/initialized"})" << '\n'
                       << R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})" << '\n';
  ::setenv("ORBALEN_LANG", lang, 1);
  const std::string command = fmt::format("'{}' mcp < '{}'", ORBALEN_BINARY_PATH, input.string());
  std::FILE* pipe = ::popen(command.c_str(), "r");
  std::vector<std::string> lines;
  if (pipe == nullptr) return lines;
  std::string line;
  for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe)) {
    if (c != '\n') {
      line.push_back(static_cast<char>(c));
      continue;
    }
    lines.push_back(std::move(line));
    line.clear();
  }
  ::pclose(pipe);
  return lines;
}

// The compact bytes of "result" of the answer with `id`, or of its
// "instructions" string's text when `instructions` is set.
std::optional<std::size_t> size_of(const std::vector<std::string>& lines, std::int64_t id, bool instructions) {
  for (const std::string& line : lines) {
    auto value = json::parse_value(line);
    if (!value) continue;
    const json::Value* answered = value->find("id");
    const json::Value* result = value->find("result");
    if (answered == nullptr || result == nullptr || json::write_value(*answered).view() != std::to_string(id)) continue;
    if (!instructions) return json::write_value(*result).view().size();
    const json::Value* text = result->find("instructions");
    const base::SecretString* string = text ? text->if_string() : nullptr;
    if (string != nullptr) return string->view().size();
  }
  return std::nullopt;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/orbalen-bench-mcp-catalogue-XXXXXX";
  const std::filesystem::path root = ::mkdtemp(pattern);
  ::setenv("HOME", root.c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  ::setenv("ORBALEN_DATA_DIR", (root / "data").c_str(), 1);
  ::setenv("ORBALEN_MCP_NO_WAKE", "1", 1);
  int status = 0;
  for (const Figure& figure : figures) {
    const auto lines = serve(root, figure.lang);
    const auto tools = size_of(lines, 2, false);
    const auto instructions = size_of(lines, 1, true);
    if (!tools || !instructions) {
      fmt::print(stderr, "orbalen mcp ({}) gave no tools/list or initialize result\n", figure.lang);
      status = 1;
      continue;
    }
    const auto report = [&](const char* what, std::size_t bytes, std::size_t before, std::size_t budget) {
      fmt::print("{} ({}): {} bytes; before the cut {} bytes ({:.0f}%); budget {} bytes{}\n", what, figure.lang, bytes,
                 before, 100.0 * static_cast<double>(bytes) / static_cast<double>(before), budget,
                 bytes > budget ? " -- OVER BUDGET" : "");
      if (bytes > budget) status = 1;
    };
    report("tools/list result", *tools, figure.tools_before, figure.tools_budget);
    report("initialize instructions", *instructions, figure.instructions_before, figure.instructions_budget);
    report("per session", *tools + *instructions, figure.tools_before + figure.instructions_before,
           figure.tools_budget + figure.instructions_budget);
  }
  std::filesystem::remove_all(root);
  return status;
}
