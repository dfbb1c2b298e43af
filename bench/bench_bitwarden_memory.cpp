// The peak memory of a Bitwarden import with one large secure note (64 MiB
// unless a size in MiB is given): the export is written to a file, read
// back as the import page does and imported into a fresh vault. Prints the
// file's size, the resident peak before and after the import, and their
// ratio to the file.
#include <fmt/core.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/vault_fixture.hpp"
#include "vault_core/manager/import_batches.hpp"

namespace {

namespace fs = std::filesystem;

double peak_mib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Written in pieces so that making the file does not raise the peak.
void write_export(const fs::path& file, std::size_t note_bytes) {
  std::ofstream out(file, std::ios::binary);
  out << R"({"encrypted":false,"folders":[],"items":[{"type":2,"name":"Large note","notes":")";
  std::string line;
  for (std::size_t i = 0; line.size() < 4096; ++i) line += fmt::format("line {} of the large note, ", i);
  line += "\\n";
  std::size_t written = 0;
  while (written < note_bytes) {
    const std::size_t n = std::min(line.size(), note_bytes - written);
    out.write(line.data(), static_cast<std::streamsize>(n));
    written += n;
  }
  out << R"(","secureNote":{"type":0}}]})";
}

std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(fs::file_size(path), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 64;
  const fs::path dir = fs::temp_directory_path() / fmt::format("orbalen-bench-bw-memory-{}", ::getpid());
  fs::create_directories(dir);
  const fs::path file = dir / "export.json";
  write_export(file, mib << 20);
  const auto keys = bench::random_vault_keys();
  auto vault = vault_core::manager::VaultManager::create(dir / "vault", keys, std::string("Bench"));
  int rc = vault ? 0 : 1;
  if (rc == 0) {
    const double file_mib = static_cast<double>(fs::file_size(file)) / (1 << 20);
    const double before = peak_mib();
    const auto start = std::chrono::steady_clock::now();
    auto result = vault_core::manager::import_bitwarden_batch(*vault, keys, text_of(file), base::l10n::Language::En);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double after = peak_mib();
    rc = result && result->imported == 1 ? 0 : 1;
    fmt::print("file_mib {:.1f}\npeak_before_mib {:.1f}\npeak_mib {:.1f}\npeak_per_file {:.1f}\nimport_ms {:.0f}\n",
               file_mib, before, after, after / file_mib, ms);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (rc != 0) fmt::print(stderr, "bench_bitwarden_memory failed\n");
  return rc;
}
