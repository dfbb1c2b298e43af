// A file's whole text for a test to compare, in one read of its buffer.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace base::testing {

// Empty when the file cannot be opened. Stream iterators read a character
// at a time: tests that compare whole folders after every stop of a sweep
// spent most of their time there.
inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  return std::move(text).str();
}

}  // namespace base::testing
