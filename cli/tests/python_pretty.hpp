// The yardstick of the --json layout: Python's json.dumps(indent=2,
// ensure_ascii=False) of a compact text. The expected values are written
// compactly, keys in the order the output must have; Python keeps that
// order and lays them out.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cli/tests/program_run.hpp"

namespace cli::testing {

inline std::string python_pretty(const std::string& compact) {
  const std::string script =
      "import json, sys\n"
      "sys.stdout.write(json.dumps(json.loads(sys.stdin.read()), indent=2, ensure_ascii=False))\n";
  std::map<std::string, std::string> env{{"PYTHONIOENCODING", "utf-8"}, {"LC_ALL", "C.UTF-8"}};
  auto run = run_program("/usr/bin/python3", {"-c", script}, env, compact);
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

}  // namespace cli::testing
