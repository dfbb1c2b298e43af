#include "fuzz/driver/signed_file.hpp"

#include <string>

#include "fuzz/driver/fixture.hpp"
#include "fuzz/driver/harness.hpp"

namespace orbalen::fuzz {

std::optional<ModedFile> split_mode(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return std::nullopt;
  return ModedFile{data[0], std::span<const std::uint8_t>(data + 1, size - 1)};
}

void write_moded_file(const vault_core::manager::VaultManager& vault, const crypto_core::VaultKeys& keys,
                      const ModedFile& input, const std::filesystem::path& path,
                      const std::filesystem::path& sig_path) {
  write_bytes(path, input.file);
  if (!input.signs()) return;
  auto guard = vault.signing_key(keys);
  ORBALEN_FUZZ_CHECK(guard.has_value());
  write_bytes(sig_path, guard->sign(input.file));
}

void warm_up_every_mode(std::string_view genuine_file, int (*one)(const std::uint8_t*, std::size_t)) {
  for (std::uint8_t mode = 0; mode < 4; ++mode) {
    std::string input(1, static_cast<char>(mode));
    input += genuine_file;
    one(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  }
}

}  // namespace orbalen::fuzz
