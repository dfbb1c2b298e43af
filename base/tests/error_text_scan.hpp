// The scan that keeps a program from choosing what to do by searching an
// error's or a message's text: a search over a receiver named for one or
// over its text, display form, detail or body, a substring helper over one,
// an error (or its text) compared whole with a text or with an error made
// of one, a table pairing a cause or kind with a text to look for, or an
// error typed again from its display text. Each component's test lists the few places
// that still read such a text, each with its reason.
#pragma once

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/tests/message_table_check.hpp"

namespace base::testing {

struct AllowedSearch {
  const char* file;  // below the source folder
  const char* why;
};

// Whether a line searches an error's or a message's text in one of the
// forms above. Compiled optimised on its own (error_text_scan.cpp): the
// standard regex unoptimised took most of each scan of the sources.
bool searches_an_error_text(const std::string& line);

// Each line of `file` that searches such a text, as "line: text".
std::vector<std::string> searching_lines(const std::filesystem::path& file);

// The program sources below `roots` (of `source_dir`) that search an error's
// text outside the allowed places, each with its lines; `scanned` counts
// the files read.
struct ScanFinding {
  std::filesystem::path file;
  std::vector<std::string> lines;
};

inline std::vector<ScanFinding> scan_for_text_decisions(const std::filesystem::path& source_dir,
                                                        std::span<const char* const> roots,
                                                        std::span<const AllowedSearch> allowed, std::size_t& scanned) {
  std::vector<ScanFinding> findings;
  for (const char* root : roots)
    for (const auto& file : program_sources(source_dir / root)) {
      ++scanned;
      const bool listed =
          std::ranges::any_of(allowed, [&](const AllowedSearch& a) { return file == source_dir / a.file; });
      if (listed) continue;
      if (auto lines = searching_lines(file); !lines.empty()) findings.push_back({file, std::move(lines)});
    }
  return findings;
}

// The allowed places that no longer search: the list cannot outlive them.
inline std::vector<std::string> stale_allowances(const std::filesystem::path& source_dir,
                                                 std::span<const AllowedSearch> allowed) {
  std::vector<std::string> stale;
  for (const auto& a : allowed)
    if (searching_lines(source_dir / a.file).empty()) stale.emplace_back(a.file);
  return stale;
}

}  // namespace base::testing
