/*
 * Gives a fuzzing process its own writable copy of a prepared data folder, plus the small file
 * helpers that read and overwrite it. The copy's path is kept in one file-level variable, because
 * the exit handler that deletes the folder takes no arguments. Set-up errors end the process at
 * once instead of returning.
 */
#include "fuzz/driver/fixture.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "base/log.hpp"

namespace orbalen::fuzz {

namespace {

fs::path private_dir;

// Errors are dropped: this runs during exit, where an exception would terminate the process.
void remove_private_dir() {
  std::error_code ignored;
  if (!private_dir.empty()) fs::remove_all(private_dir, ignored);
}

fs::path scratch_root() {
  if (const char* dir = std::getenv("ORBALEN_FUZZ_TMP"); dir && *dir) return dir;
  std::error_code ignored;
  if (fs::is_directory("/dev/shm", ignored)) return "/dev/shm";
  return fs::temp_directory_path();
}

}  // namespace

fs::path fixture_dir() {
  if (const char* dir = std::getenv("ORBALEN_FUZZ_FIXTURE"); dir && *dir) return dir;
  return ORBALEN_FUZZ_FIXTURE_DIR;
}

fs::path fixture_data_dir() { return fixture_dir() / "data"; }

fs::path private_data_dir(std::string_view harness) {
  std::error_code error;
  if (!fs::is_directory(fixture_data_dir() / fixture_vault, error))
    setup_failed("no fixture at " + fixture_data_dir().string() + " (run orbalen_fuzz_seedgen)");
  // Named after the fork server (the parent), so the processes of one run
  // reuse one folder instead of leaving one behind per crash.
  private_dir = scratch_root() / ("orbalen-fuzz-" + std::string(harness) + "-" + std::to_string(getppid()));
  // Whatever an earlier process of the same parent left goes first, since the copy fails on files
  // that already exist.
  fs::remove_all(private_dir, error);
  fs::create_directories(private_dir, error);
  if (error) setup_failed("cannot create " + private_dir.string());
  fs::copy(fixture_data_dir(), private_dir / "data", fs::copy_options::recursive, error);
  if (error) setup_failed("cannot copy the fixture: " + error.message());
  // Runs on a normal exit only. After an abort the folder stays until the next process with the
  // same parent and harness name clears it.
  std::atexit(remove_private_dir);
  return private_dir / "data";
}

std::vector<base::Uuid> item_ids(const fs::path& vault_folder) {
  std::vector<base::Uuid> ids;
  std::error_code error;
  // A folder that cannot be opened gives an empty list; an error while advancing ends the loop
  // with the ids found so far.
  for (fs::directory_iterator it(vault_folder / "items", error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() != ".item") continue;
    if (auto id = base::parse_uuid(it->path().stem().string())) ids.push_back(*id);
  }
  // Directory order is unspecified; sorting gives the same list for the same files.
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void write_bytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
  write_bytes(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void silence_log() {
  base::testing::set_log_sink([](std::string_view) {});
}

void setup_failed(std::string_view what) {
  // A string_view need not end in NUL, so its length goes along.
  std::fprintf(stderr, "fuzz set-up failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::_Exit(2);
}

}  // namespace orbalen::fuzz
