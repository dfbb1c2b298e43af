// The vault's whole-folder operations on 5,000 items: a rekey of a vault whose
// items each carry two history copies, beside `cp -r` of the same folder (the
// least any rewrite of it costs); an encrypted backup export and import; and a
// 50 MiB attachment added and read, with time and peak memory beside raw
// XChaCha20-Poly1305 over the same 50 MiB.
#include <benchmark/benchmark.h>

#include "bench/vault_fixture.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "crypto_core/item.hpp"
#include "crypto_core/random.hpp"
#include "crypto_core/xchacha.hpp"
#include "vault_core/backup/backup.hpp"
#include "vault_core/manager/rekey.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/time/now.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vault_core;
using manager::VaultManager;

constexpr std::size_t vault_items = 5000;
// Each item is therefore sealed three times, 15,000 seals for the whole template.
constexpr std::size_t history_copies = 2;
constexpr std::size_t attachment_bytes = 50 * 1024 * 1024;

// The vault id comes from the caller, so that BM_RekeyVault can draw new secrets for the same
// vault. The fourth member stays value-initialised.
crypto_core::VaultKeys random_keys(const crypto_core::RawId& vault_id) {
  crypto_core::VaultKeys keys{
      *crypto_core::random_key32(), *crypto_core::random_key32(), *crypto_core::random_key32(), {}, vault_id};
  return keys;
}

// The revision changes only the password, by its final number i * 31 + revision: item 2 at
// revision 1 ends in 63. Revisions stay below 31, so no two payloads share a password.
ItemPayload sample_payload(std::size_t i, std::size_t revision) {
  ItemPayload payload;
  payload.title = Text("Account " + std::to_string(i));
  payload.subtitle = Text("user" + std::to_string(i) + "@example.com");
  LoginBody body;
  body.username = Text("user" + std::to_string(i) + "@example.com");
  body.password = Text("correct horse battery staple " + std::to_string(i * 31 + revision));
  body.urls.push_back(LoginUrl{Text("https://site" + std::to_string(i) + ".example/login"), UrlMatchMode::BaseDomain});
  body.notes = Text("Security questions are in the other item.");
  payload.body = std::move(body);
  return payload;
}

// The same name gives the same path throughout the process, which is how the backup export and
// import find one file. The process id keeps runs side by side apart.
fs::path scratch(std::string_view name) {
  return fs::temp_directory_path() / ("orbalen-bench-maint-" + std::to_string(::getpid()) + "-" + std::string(name));
}

// Peak resident memory above the level when it was reset (Linux: writing 5
// to clear_refs resets the high-water mark to the current size).
class PeakMemory {
 public:
  PeakMemory() {
    // The temporary stream closes at the end of the statement, so the reset has taken effect
    // before the current size is read.
    std::ofstream("/proc/self/clear_refs") << "5";
    start_ = read_kib("VmRSS:");
  }
  // Both readings are in KiB: a start of 102,400 and a peak of 204,800 give 100 MiB.
  double mib_above_start() const { return static_cast<double>(read_kib("VmHWM:") - start_) / 1024.0; }

 private:
  // std::stol skips the blanks after the field's name and stops at the unit. A missing field or
  // file gives 0.
  static long read_kib(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.starts_with(field)) return std::stol(line.substr(field.size()));
    return 0;
  }
  long start_ = 0;
};

// A vault of 5,000 items, each at version 3 with two numbered history copies,
// written file by file (item operations would reseal the manifest each time).
struct TemplateVault {
  fs::path dir = scratch("template");
  crypto_core::VaultKeys keys = random_keys(*crypto_core::random_array<16>());

  TemplateVault() {
    fs::remove_all(dir);
    auto vault = std::move(*VaultManager::create(dir, keys, std::string("Bench")));
    // Loaded once, extended in memory for each item and written back once after the loop.
    ManifestPayload manifest = *vault.load_manifest(keys);
    const std::int64_t now = time::now_ms();
    auto guard_signature = [&](const std::string& bytes) { return vault.signing_key(keys)->sign(as_bytes(bytes)); };
    for (std::size_t i = 0; i < vault_items; ++i) {
      ItemRecord record;
      record.id = *base::generate_uuid_v7();
      record.vault_id = base::Uuid{keys.vault_id};
      record.created_at = record.updated_at = now;
      // The record is reused, so id and creation time stay the same while version and blob change.
      // Revisions 0 and 1 become history versions 1 and 2; revision 2 becomes the current item at
      // version 3 and alone enters the manifest.
      for (std::size_t revision = 0; revision <= history_copies; ++revision) {
        const ItemPayload payload = sample_payload(i, revision);
        const base::SecretString text = payload.serialize();
        record.version = static_cast<std::uint32_t>(revision + 1);
        record.encrypted_blob = *crypto_core::seal_item(text.as_bytes(), record.id.bytes, keys);
        if (revision < history_copies) {
          // Serialised once, so that the signature covers exactly the bytes written to the
          // history.
          const std::string bytes = record.serialize();
          (void)vault.history().write_history_version(record.id, record.version, as_bytes(bytes),
                                                      guard_signature(bytes));
        } else {
          (void)vault.write_item_signed(keys, record);
          manifest.items.push_back(ItemMetadata::from_record(record, payload));
        }
      }
    }
    (void)vault.write_manifest(keys, manifest);
  }
  ~TemplateVault() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// Built on the first call and shared by the benchmarks after it, which must leave it unchanged.
// They call it above their timing loops, so building it is not measured. Its folder goes when the
// process exits.
TemplateVault& template_vault() {
  static TemplateVault vault;
  return vault;
}

void BM_CopyFolder(benchmark::State& state) {
  auto& v = template_vault();
  const fs::path copy = scratch("copy");
  for (auto _ : state) {
    bench::copy_folder(v.dir, copy);
    // Removing the copy is not timed, and the next pass again starts without a target folder.
    state.PauseTiming();
    fs::remove_all(copy);
    state.ResumeTiming();
  }
  state.counters["files"] = static_cast<double>(std::distance(fs::recursive_directory_iterator(v.dir), {}));
}

void BM_RekeyVault(benchmark::State& state) {
  auto& v = template_vault();
  const fs::path copy = scratch("rekey");
  // Fresh secrets under the old vault id: the vault changes its keys, not its identity.
  const crypto_core::VaultKeys new_keys = random_keys(v.keys.vault_id);
  RekeyReport report;
  for (auto _ : state) {
    state.PauseTiming();
    // The rekey gets a copy because the template must stay readable under its own keys for the
    // benchmarks that follow.
    bench::copy_folder(v.dir, copy);
    state.ResumeTiming();
    auto rekeyed = manager::rekey_vault(copy, v.keys, new_keys, {});
    if (!rekeyed) {
      state.SkipWithError(rekeyed.error().describe().c_str());
      // Leaves the loop rather than the function, so the copy is still removed below.
      break;
    }
    report = *rekeyed;
  }
  state.counters["items"] = static_cast<double>(report.items);
  state.counters["signatures"] = static_cast<double>(report.signatures);
  fs::remove_all(copy);
}

// Checks the template as it was written, under its own keys; no rekey comes before it here.
void BM_VerifyRekeyedVault(benchmark::State& state) {
  auto& v = template_vault();
  for (auto _ : state)
    if (!manager::verify_rekeyed_vault(v.dir, v.keys)) state.SkipWithError("verification failed");
}

constexpr std::string_view backup_password = "bench backup password";

void BM_BackupExport(benchmark::State& state) {
  auto& v = template_vault();
  auto vault = *VaultManager::open(v.dir);
  // The file is left in place afterwards, for BM_BackupImport to read.
  const fs::path file = scratch("backup.json");
  for (auto _ : state) {
    auto counts = backup::write_backup(vault, v.keys, backup_password, file);
    if (!counts) state.SkipWithError(counts.error().describe().c_str());
  }
  state.counters["file_MiB"] = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
}

void BM_BackupImport(benchmark::State& state) {
  auto& v = template_vault();
  const fs::path file = scratch("backup.json");
  // Needed when a filter selects this benchmark without the export, which would otherwise have
  // left the file.
  if (!fs::exists(file)) (void)backup::write_backup(*VaultManager::open(v.dir), v.keys, backup_password, file);
  const fs::path target = scratch("import");
  const crypto_core::VaultKeys keys = random_keys(*crypto_core::random_array<16>());
  for (auto _ : state) {
    state.PauseTiming();
    // Every pass imports into a newly created vault, so earlier imports cannot affect it. Making
    // the vault is not timed.
    fs::remove_all(target);
    auto vault = std::move(*VaultManager::create(target, keys, std::string("Import")));
    state.ResumeTiming();
    auto counts = backup::read_backup(vault, keys, file, backup_password);
    if (!counts || counts->items != vault_items) state.SkipWithError("import failed");
  }
  fs::remove_all(target);
  fs::remove(file);
}

std::vector<std::uint8_t> attachment_content() {
  std::vector<std::uint8_t> bytes(attachment_bytes);
  // The factor 131 is odd, so each run of 256 bytes takes every value once; the shifted term moves
  // the pattern on by one every 4,096 bytes. Byte 0 is 0, while byte 4,096 is 1.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 12));
  return bytes;
}

void BM_Attachment50MiBAddAndRead(benchmark::State& state) {
  const fs::path dir = scratch("attachment");
  fs::remove_all(dir);
  const crypto_core::VaultKeys keys = random_keys(*crypto_core::random_array<16>());
  auto vault = std::move(*VaultManager::create(dir, keys, std::string("Files")));
  ItemPayload payload = sample_payload(0, 0);
  // An attachment belongs to an item, so one has to exist first.
  const base::Uuid item = vault.edits().create_item(keys, std::move(payload))->id;
  // Filled before PeakMemory takes its start level, so these 50 MiB are part of that level and not
  // of the reported peak.
  const auto content = attachment_content();
  double peak = 0;
  for (auto _ : state) {
    // A new object in each pass resets the high-water mark; the largest of the passes is reported.
    PeakMemory memory;
    auto ref = vault.attachments().add_attachment(keys, item, "big.bin", "application/octet-stream", content);
    if (!ref) {
      state.SkipWithError(ref.error().describe().c_str());
      break;
    }
    auto back = vault.attachments().read_attachment(keys, item, ref->id);
    if (!back || back->size() != content.size()) state.SkipWithError("read failed");
    back.value().clear();
    peak = std::max(peak, memory.mib_above_start());
    // Untimed, and it keeps the attachments of earlier passes from piling up in the vault.
    state.PauseTiming();
    (void)vault.attachments().remove_attachment(keys, item, ref->id);
    state.ResumeTiming();
  }
  state.counters["peak_MiB"] = peak;
  fs::remove_all(dir);
}

void BM_RawXChaCha50MiB(benchmark::State& state) {
  const auto content = attachment_content();
  const auto key = *crypto_core::random_key32();
  const auto nonce = *crypto_core::random_array<24>();
  double peak = 0;
  for (auto _ : state) {
    PeakMemory memory;
    // The sealed and the opened data are both alive when the peak is read, so it covers the two
    // together.
    auto sealed = crypto_core::xchacha_seal(key, nonce, content, {});
    auto opened = crypto_core::xchacha_open(key, nonce, *sealed, {});
    benchmark::DoNotOptimize(opened);
    peak = std::max(peak, memory.mib_above_start());
  }
  state.counters["peak_MiB"] = peak;
  // Counts the 50 MiB once per pass although they are sealed and opened, so the rate is that of
  // the round trip: three passes give 157,286,400 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(attachment_bytes));
}

}  // namespace

BENCHMARK(BM_CopyFolder)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RekeyVault)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyRekeyedVault)->Iterations(3)->Unit(benchmark::kMillisecond);
// Registered before the import, which reads the exported file and then deletes it.
BENCHMARK(BM_BackupExport)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackupImport)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Attachment50MiBAddAndRead)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawXChaCha50MiB)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
