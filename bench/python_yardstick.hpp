// Python's json.load of a file, the yardstick of the benchmarks that read
// JSON text into records.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

// Best of five, in milliseconds; negative when python3 is missing.
inline double python_json_load_ms(const std::string& path) {
  const std::string command =
      "python3 -c \"import json, sys, time\n"
      "best = 1e300\n"
      "for _ in range(5):\n"
      "    t = time.perf_counter()\n"
      "    json.load(open(sys.argv[1], encoding='utf-8'))\n"
      "    best = min(best, time.perf_counter() - t)\n"
      "print(best * 1000)\" '" +
      path + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char line[64] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  if (::pclose(pipe) != 0 || !read) return -1;
  return std::strtod(line, nullptr);
}

}  // namespace bench
