// Python reading a file (json.load, csv.reader), the yardstick of the
// benchmarks that read text into records.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

// Best of five runs of `statement` (Python, reading the file named by
// sys.argv[1]), in milliseconds; negative when python3 is missing.
inline double python_best_of_five_ms(const std::string& imports, const std::string& statement,
                                     const std::string& path) {
  const std::string command = "python3 -c \"import " + imports +
                              ", sys, time\n"
                              "best = 1e300\n"
                              "for _ in range(5):\n"
                              "    t = time.perf_counter()\n"
                              "    " +
                              statement +
                              "\n"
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

inline double python_json_load_ms(const std::string& path) {
  return python_best_of_five_ms("json", "json.load(open(sys.argv[1], encoding='utf-8'))", path);
}

}  // namespace bench
