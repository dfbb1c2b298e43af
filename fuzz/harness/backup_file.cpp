// The encrypted backup file, as the importer reads it: the header (magic,
// KDF parameters, sealed export document), the sealed export document once
// opened, and the attachment parts behind the header. The key comes from
// the fixture's backup once, so no input costs a key derivation; an input
// whose header and parts are the fixture's genuine ones opens with it.
#include <optional>

#include "crypto_core/backup.hpp"
#include "fuzz/driver/fixture.hpp"
#include "fuzz/driver/round_trip.hpp"
#include "vault_core/backup/backup_format.hpp"

namespace backup_file_harness {

std::optional<crypto_core::BackupKey> key;

}  // namespace backup_file_harness

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace backup_file_harness;
  const std::string genuine = orbalen::fuzz::read_bytes(orbalen::fuzz::fixture_backup_file());
  auto bundle = vault_core::read_backup_header(genuine);
  if (!bundle) orbalen::fuzz::setup_failed("the fixture's backup file does not read");
  auto derived = crypto_core::backup_key_from_password(orbalen::fuzz::fixture_password, *bundle);
  if (!derived) orbalen::fuzz::setup_failed("the fixture's backup key does not derive");
  key.emplace(std::move(*derived));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace backup_file_harness;
  const std::string_view input = orbalen::fuzz::as_text(data, size);
  if (auto bundle = vault_core::read_backup_header(input)) {
    if (auto plaintext = crypto_core::open_backup_header(key->key, *bundle)) {
      (void)vault_core::ExportInner::deserialize(*plaintext);
    }
  }
  vault_core::BackupPartReader parts(input);
  for (;;) {
    auto part = parts.next();
    if (!part || !*part) break;
    auto sealed = vault_core::decode_backup_part(**part);
    if (!sealed) continue;
    if (auto opened = crypto_core::open_backup_part(*key, (*part)->id.bytes, *sealed)) {
      ORBALEN_FUZZ_CHECK(opened->size() + 16 == sealed->ciphertext.size());
    }
  }
  // The export document itself, as if it had opened.
  (void)vault_core::ExportInner::deserialize(std::span<const std::uint8_t>(data, size));
  return 0;
}
