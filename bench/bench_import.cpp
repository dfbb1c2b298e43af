// The 1PUX import of a 10,000-item archive (logins, 200 of them with a 64 KiB
// attachment, deflated by Python's zipfile) into a fresh vault: the read
// step (unzip, parse) and the writes timed apart, and the manifest writes
// counted from outside through inotify (each one renames a new
// "manifest.enc" into the vault folder). Beside it the yardstick: `unzip -p`
// of the same "export.data" into Python's json.load. Prints one figure a
// line. Needs python3 and unzip (scripts/setup installs both).
#include <fmt/core.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/vault_fixture.hpp"
#include "vault_core/import/one_pux/import.hpp"
#include "vault_core/manager/import_batches.hpp"
#include "vault_core/store/paths.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int default_item_count = 10'000;
constexpr int attachment_every = 50;  // 200 attachments in the default run

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<std::uint8_t> bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool make_archive(const fs::path& dir, const fs::path& archive, int item_count) {
  const fs::path script = dir / "make_1pux.py";
  std::ofstream(script) << fmt::format(R"(import json, os, sys, zipfile
count, every = {}, {}
items, files = [], []
for i in range(count):
    item = {{"uuid": "u%05d" % i, "categoryUuid": "001", "state": "active",
            "overview": {{"title": "Account %d" % i, "url": "https://site%d.example/login" % i, "tags": ["personal"]}},
            "details": {{"loginFields": [
                {{"value": "user%d@example.com" % i, "name": "username", "fieldType": "T", "designation": "username"}},
                {{"value": "correct horse battery %d" % i, "name": "password", "fieldType": "P",
                  "designation": "password"}}],
              "notesPlain": "Security questions are in the other item.", "sections": []}}}}
    if i % every == 0:
        item["filesRefs"] = [{{"uuid": "d%05d" % i, "name": "scan%d.pdf" % i}}]
        files.append(("files/d%05d__scan%d.pdf" % (i, i), os.urandom(32768) + b"\0" * 32768))
    items.append(item)
doc = json.dumps({{"accounts": [{{"attrs": {{"name": "Bench"}}, "vaults": [{{"attrs": {{"name": "Personal"}},
                                                                     "items": items}}]}}]}})
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("export.data", doc)
    for name, data in files:
        z.writestr(name, data)
)",
                                       item_count, attachment_every);
  const std::string command = "python3 " + script.string() + " " + archive.string();
  return std::system(command.c_str()) == 0;
}

// Renames onto "manifest.enc" since the watch began.
int manifest_writes(int watch_fd) {
  int writes = 0;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(watch_fd, buffer, sizeof buffer);
    if (got <= 0) return writes;
    for (char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->mask & IN_Q_OVERFLOW) return -1;
      if (event->len > 0 && std::string_view(event->name) == vault_core::manifest_file_name) ++writes;
      at += sizeof(inotify_event) + event->len;
    }
  }
}

int run(const fs::path& dir, int item_count) {
  const fs::path archive = dir / "bench.1pux";
  if (!make_archive(dir, archive, item_count)) return 1;
  fmt::print("items {} attachments {}\n", item_count, (item_count + attachment_every - 1) / attachment_every);
  const auto bytes = bytes_of(archive);
  fmt::print("archive_bytes {}\n", bytes.size());

  const fs::path root = dir / "vault";
  const auto keys = bench::random_vault_keys();
  auto vault = vault_core::manager::VaultManager::create(root, keys, std::string("Bench"));
  if (!vault) return 1;
  const int watch_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch_fd < 0 || ::inotify_add_watch(watch_fd, root.c_str(), IN_MOVED_TO) < 0) return 1;

  auto start = Clock::now();
  auto opened = vault_core::import::one_pux::open_bundle(bytes, base::l10n::Language::En);
  if (!opened) return 1;
  fmt::print("read_step_ms {:.1f}\n", ms_since(start));
  const auto writes_start = Clock::now();
  auto result = vault_core::manager::import_1pux_batch(*vault, keys, std::move(*opened), base::l10n::Language::En);
  if (!result) return 1;
  fmt::print("write_step_ms {:.1f}\n", ms_since(writes_start));
  fmt::print("import_ms {:.1f} imported {} skipped {} messages {}\n", ms_since(start), result->imported,
             result->skipped, result->messages.size());
  fmt::print("manifest_writes {}\n", manifest_writes(watch_fd));
  ::close(watch_fd);

  const std::string yardstick =
      "unzip -p " + archive.string() + " export.data | python3 -c 'import json,sys; json.load(sys.stdin)'";
  start = Clock::now();
  if (std::system(yardstick.c_str()) != 0) return 1;
  fmt::print("unzip_python_json_load_ms {:.1f}\n", ms_since(start));
  return 0;
}

}  // namespace

// An item count as the only argument makes a smaller run (to see how the
// time grows); the default is the 10,000 items.
int main(int argc, char** argv) {
  const int item_count = argc > 1 ? std::atoi(argv[1]) : default_item_count;
  if (item_count <= 0) return 2;
  const fs::path dir = fs::temp_directory_path() / fmt::format("orbalen-bench-import-{}", ::getpid());
  fs::create_directories(dir);
  const int rc = run(dir, item_count);
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (rc != 0) fmt::print(stderr, "bench_import failed\n");
  return rc;
}
