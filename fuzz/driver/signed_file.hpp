// What the harnesses of a signed vault file share. An input's first byte is
// its mode, the rest the file:
//   bit 0 clear  the harness signs the file with the vault's key, so every
//                input reaches the parse
//   bit 0 set    the genuine signature stays
//   bit 1 set    the harness also runs the repair that unlock runs
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "crypto_core/keys.hpp"
#include "fuzz/driver/harness.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace orbalen::fuzz {

struct ModedFile {
  std::uint8_t mode = 0;
  std::span<const std::uint8_t> file;

  bool signs() const noexcept { return (mode & 1) == 0; }
  bool repairs() const noexcept { return (mode & 2) != 0; }
};

// None for an empty input.
std::optional<ModedFile> split_mode(const std::uint8_t* data, std::size_t size);

// Writes the file at `path` and, when the mode signs, its signature under the
// vault's key at `sig_path`.
void write_moded_file(const vault_core::manager::VaultManager& vault, const crypto_core::VaultKeys& keys,
                      const ModedFile& input, const std::filesystem::path& path, const std::filesystem::path& sig_path);

// One genuine input in every mode, so that what the code sets up once per
// process is there before the first measured input. `one` is the calling
// harness's entry, named at each call: the replay build renames the entries
// and compiles several harnesses together, so a default here would name
// only the first.
void warm_up_every_mode(std::string_view genuine_file, int (*one)(const std::uint8_t*, std::size_t));

}  // namespace orbalen::fuzz
