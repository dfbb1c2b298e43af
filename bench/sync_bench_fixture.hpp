// What the sync benchmarks share: a sealer that leaves bytes as they are
// (they measure transfers, not sealing) and a vault folder of item files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "base/secret.hpp"
#include "base/uuid.hpp"
#include "sync_core/engine/round.hpp"
#include "vault_core/store/paths.hpp"

namespace bench {

class PlainSealer final : public sync_core::SyncSealer {
 public:
  sync_core::SyncResult<std::vector<std::uint8_t>> seal(std::span<const std::uint8_t> plain) const override {
    return std::vector<std::uint8_t>(plain.begin(), plain.end());
  }
  sync_core::SyncResult<base::SecretBytes> open(std::span<const std::uint8_t> sealed) const override {
    base::SecretBytes plain;
    plain.assign(sealed.begin(), sealed.end());
    return plain;
  }
};

// `count` item files of `size` random bytes each, the same on every run.
inline void fill_item_files(const std::filesystem::path& folder, std::size_t count, std::size_t size) {
  std::filesystem::create_directories(vault_core::items_dir(folder));
  std::mt19937 random(42);
  std::string bytes(size, '\0');
  for (std::size_t n = 0; n < count; ++n) {
    for (auto& c : bytes) c = static_cast<char>(random());
    std::ofstream(vault_core::item_path(folder, *base::generate_uuid_v7()), std::ios::binary) << bytes;
  }
}

}  // namespace bench
