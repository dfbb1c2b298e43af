// The MCP server run in the test's own process: input from a file, output
// to a file, a catalogue and a dispatcher that the test scripts.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json/value.hpp"
#include "base/tests/scoped_env.hpp"
#include "cli/mcp/server.hpp"
#include "cli/mcp/tools.hpp"
#include "cli/tests/client_fixture.hpp"

namespace cli::testing {

// A catalogue and a dispatcher whose answers the test sets.
class ScriptedTools final : public cli::mcp::ToolBox {
 public:
  // A plain member that the server gets by copy through tool_catalogue(), so a test may change it
  // between two runs.
  base::json::Array catalogue;
  base::json::Value call_result = base::json::Object();
  std::vector<std::string> seen_params;
  std::vector<std::string> seen_endpoints;
  std::function<void()> on_call;

  base::json::Array tool_catalogue() override { return catalogue; }
  base::json::Value call_tool(std::string_view endpoint, const base::json::Value& params) override {
    // Both records grow with each call and are not cleared between runs, so a test that serves
    // twice sees the calls of both.
    seen_endpoints.emplace_back(endpoint);
    seen_params.emplace_back(base::json::write_value(params).view());
    // The hook runs after the call is recorded and before the answer is copied, so it can still
    // replace call_result for this very call.
    if (on_call) on_call();
    return call_result;
  }
};

struct Served {
  std::expected<void, std::string> outcome;
  std::vector<std::string> lines;
  std::string raw;
};

inline std::vector<std::string> split_lines(const std::string& raw) {
  std::vector<std::string> lines;
  std::istringstream stream(raw);
  // A last line without a newline still counts, and empty output gives no lines: "a\nb" and
  // "a\nb\n" both give two. Served::raw keeps that difference.
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

inline std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class McpServerFixture : public ClientFixture {
 protected:
  Served serve(const std::string& input) {
    const auto in_path = dir_.path() / "in";
    const auto out_path = dir_.path() / "out";
    std::ofstream(in_path, std::ios::binary) << input;
    const int in = ::open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
    // O_TRUNC matters when a test serves more than once: without it a shorter second output would
    // end in leftovers of the first.
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The input is a regular file, so the server meets end of file after the last line and returns
    // on the test's own thread. The other two members are filled once the output is complete.
    Served served{cli::mcp::serve(context_, tools_, {in, out}), {}, {}};
    ::close(in);
    ::close(out);
    served.raw = read_whole(out_path);
    served.lines = split_lines(served.raw);
    return served;
  }
  // The one line answered to one input line.
  std::string answer(const std::string& line) {
    // Silence is allowed and comes back as an empty string; more than one line fails the test.
    Served served = serve(line + "\n");
    EXPECT_TRUE(served.outcome.has_value());
    EXPECT_LE(served.lines.size(), 1u) << served.raw;
    return served.lines.empty() ? std::string() : served.lines.front();
  }
  nlohmann::ordered_json answer_json(const std::string& line) { return nlohmann::ordered_json::parse(answer(line)); }

  base::testing::ScopedEnv client_name_{"ORBALEN_MCP_CLIENT_NAME", nullptr};
  base::testing::ScopedEnv hand_over_{"ORBALEN_MCP_REEXEC", nullptr};
  base::testing::ScopedEnv lang_{"ORBALEN_LANG", nullptr};
  ScriptedTools tools_;
};

}  // namespace cli::testing
