// The KeePass import of 10,000 logins into a fresh vault, for a KDBX 4
// database (Argon2id, 64 MiB, 2 passes) and a KDBX 3.1 one (AES-KDF, the
// rounds keepassxc-cli chose), with the open (key derivation, decryption,
// XML) timed apart from the item creation; beside keepassxc-cli's
// `export -f xml` of the same files as the yardstick. The key derivation
// is also timed alone, so that the rest of the open can be told apart, and
// the resident peak is printed beside the size of the XML keepassxc-cli
// writes. Prints one figure a line. Needs keepassxc-cli and pykeepass
// (scripts/setup installs both).
#include <fmt/core.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/vault_fixture.hpp"
#include "vault_core/import/kdbx/format.hpp"
#include "vault_core/import/kdbx/import.hpp"
#include "vault_core/manager/import_batches.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// From here on the peak counts again from what is resident now.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double resident_mib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

double peak_mib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::vector<std::uint8_t> bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int run(const fs::path& dir, const std::string& name, const std::string& password) {
  const fs::path file = dir / name;
  const auto database = bytes_of(file);
  const auto header = vault_core::import::kdbx::format::read_outer_header(database);
  if (!header) return 1;
  if (const auto* aes = std::get_if<vault_core::import::kdbx::format::AesKdfParams>(&header->kdf))
    fmt::print("{} aes_kdf_rounds {}\n", name, aes->rounds);

  reset_peak();
  auto start = Clock::now();
  if (!vault_core::import::kdbx::format::transform_key(header->kdf, base::SecretKey32{})) return 1;
  const double key_derivation_ms = ms_since(start);
  fmt::print("{} key_derivation_ms {:.1f}\n", name, key_derivation_ms);
  const double before_open = resident_mib();
  start = Clock::now();
  auto opened =
      vault_core::import::kdbx::open_with_credentials(database, password, std::nullopt, base::l10n::Language::En);
  if (!opened) return 1;
  const double open_ms = ms_since(start);
  fmt::print("{} open_ms {:.1f}\n", name, open_ms);

  const fs::path root = dir / ("vault-" + name);
  const auto keys = bench::random_vault_keys();
  auto vault = vault_core::manager::VaultManager::create(root, keys, std::string("Bench"));
  if (!vault) return 1;
  fmt::print("{} open_peak_rss_mib {:.1f}\n", name, peak_mib());
  reset_peak();
  const double resident = peak_mib();
  start = Clock::now();
  auto result = vault_core::manager::import_kdbx_batch(*vault, keys, std::move(*opened), base::l10n::Language::En);
  if (!result) return 1;
  const double create_ms = ms_since(start);
  fmt::print("{} create_items_ms {:.1f} imported {}\n", name, create_ms, result->imported);
  fmt::print("{} create_peak_rss_mib {:.1f} growth_mib {:.1f}\n", name, peak_mib(), peak_mib() - resident);
  // What the import holds above what the process held before it opened the
  // file: the parsed database and the items on their way to disk (the key
  // derivation's own memory is freed before the items are made).
  const double import_memory = peak_mib() - before_open;

  const std::string yardstick = "printf '%s\\n' '" + password + "' | keepassxc-cli export -q -f xml " + file.string() +
                                " > " + (dir / "export.xml").string();
  start = Clock::now();
  if (std::system(yardstick.c_str()) != 0) return 1;
  const double yardstick_ms = ms_since(start);
  fmt::print("{} keepassxc_cli_export_ms {:.1f}\n", name, yardstick_ms);
  const double xml_mib = static_cast<double>(fs::file_size(dir / "export.xml")) / (1 << 20);
  fmt::print("{} xml_mib {:.1f}\n", name, xml_mib);
  // The goal: the whole import, less the file's own key derivation, within
  // 3 s; its memory within 3x the decrypted document.
  const double after_kdf_ms = open_ms - key_derivation_ms + create_ms;
  fmt::print("{} import_after_key_derivation_ms {:.1f} keepassxc_cli_export_ms {:.1f} ratio {:.2f} goal_3000_ms {}\n",
             name, after_kdf_ms, yardstick_ms, after_kdf_ms / std::max(yardstick_ms, 0.1),
             after_kdf_ms <= 3000 ? "met" : "missed");
  fmt::print("{} import_memory_mib {:.1f} decrypted_xml_mib {:.1f} ratio {:.2f} goal_3x {}\n", name, import_memory,
             xml_mib, import_memory / std::max(xml_mib, 0.1), import_memory <= 3 * xml_mib ? "met" : "missed");
  return 0;
}

// Each database in a process of its own, so that each memory figure starts
// from a heap that no earlier run has grown.
int run_alone(const fs::path& dir, const std::string& name, const std::string& password) {
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child < 0) return 1;
  if (child == 0) {
    const int rc = run(dir, name, password);
    std::fflush(stdout);
    ::_exit(rc);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

// With a database's name ("kdbx4.kdbx"), that one alone and in this
// process, for a heap profiler (which follows no fork).
int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  const fs::path dir = fs::temp_directory_path() / fmt::format("orbalen-bench-kdbx-{}", ::getpid());
  fs::create_directories(dir);
  const std::string password = "bench password";
  const std::string make = std::string("/usr/bin/python3 ") + ORBALEN_SOURCE_DIR + "/bench/kdbx/make_databases.py " +
                           dir.string() + " '" + password + "'";
  int rc = std::system(make.c_str()) == 0 ? 0 : 1;
  if (rc == 0 && !only.empty()) rc = run(dir, only, password);
  if (rc == 0 && only.empty()) rc = run_alone(dir, "kdbx4.kdbx", password);
  if (rc == 0 && only.empty()) rc = run_alone(dir, "kdbx3.kdbx", password);
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (rc != 0) fmt::print(stderr, "bench_kdbx_import failed\n");
  return rc;
}
