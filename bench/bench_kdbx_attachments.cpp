// The KeePass import of attachments: one entry with 1,000 of them and 500
// entries with 10 each, into a fresh vault, end to end (open and items),
// beside keepassxc-cli's `export -f xml` of the same files, which writes
// every attachment out too. Prints one figure a line. Needs keepassxc-cli
// and pykeepass (scripts/setup installs both).
#include <fmt/core.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/vault_fixture.hpp"
#include "vault_core/import/kdbx/import.hpp"
#include "vault_core/manager/import_batches.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<std::uint8_t> bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int run(const fs::path& dir, const std::string& name, const std::string& password) {
  const fs::path file = dir / name;
  const auto database = bytes_of(file);
  const fs::path root = dir / ("vault-" + name);
  const auto keys = bench::random_vault_keys();
  auto vault = vault_core::manager::VaultManager::create(root, keys, std::string("Bench"));
  if (!vault) return 1;
  auto start = Clock::now();
  auto result =
      vault_core::manager::import_kdbx_batch(*vault, keys, database, password, std::nullopt, base::l10n::Language::En);
  if (!result || !result->messages.empty()) return 1;
  const double import_ms = ms_since(start);
  std::size_t blobs = 0;
  for (const auto& entry : fs::directory_iterator(root / "attachments"))
    if (entry.path().extension() == ".blob") ++blobs;

  const std::string yardstick = "printf '%s\\n' '" + password + "' | keepassxc-cli export -q -f xml " + file.string() +
                                " > " + (dir / "export.xml").string();
  start = Clock::now();
  if (std::system(yardstick.c_str()) != 0) return 1;
  const double yardstick_ms = ms_since(start);
  fmt::print("{} import_ms {:.1f} items {} attachments {} keepassxc_cli_export_ms {:.1f} ratio {:.2f}\n", name,
             import_ms, result->imported, blobs, yardstick_ms, import_ms / std::max(yardstick_ms, 0.1));
  return 0;
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / fmt::format("orbalen-bench-kdbx-attachments-{}", ::getpid());
  fs::create_directories(dir);
  const std::string password = "bench password";
  const std::string make = std::string("/usr/bin/python3 ") + ORBALEN_SOURCE_DIR +
                           "/bench/kdbx/make_attachment_databases.py " + dir.string() + " '" + password + "'";
  int rc = std::system(make.c_str()) == 0 ? 0 : 1;
  if (rc == 0) rc = run(dir, "one_entry.kdbx", password);
  if (rc == 0) rc = run(dir, "many_entries.kdbx", password);
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (rc != 0) fmt::print(stderr, "bench_kdbx_attachments failed\n");
  return rc;
}
