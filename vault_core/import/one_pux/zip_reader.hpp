// A ZIP archive held in memory, read through libzip: entries found by their
// exact names, read whole with their CRC-32 checked. Reads are bounded, so an
// archive that claims or inflates to more than the caller allows is refused
// before it costs that much memory. Entries are never written anywhere, so
// their names need no path checks beyond exact matching.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/secret.hpp"

struct zip;

namespace vault_core::import::one_pux {

class ZipReader {
 public:
  // Archives listing more entries than this are refused as damaged.
  static constexpr std::uint64_t max_entries = 1'000'000;

  // The bytes must outlive the reader; libzip reads them in place.
  static std::expected<ZipReader, std::string> open(std::span<const std::uint8_t> bytes);

  ZipReader(ZipReader&&) noexcept;
  ZipReader& operator=(ZipReader&&) noexcept;
  ~ZipReader();

  std::uint64_t entry_count() const noexcept { return count_; }
  // The raw name bytes of an entry, none for an index out of range.
  std::optional<std::string_view> name_at(std::uint64_t index) const;
  // The entry named exactly so (case and folders included).
  std::optional<std::uint64_t> locate(std::string_view name) const;
  // Whether the entry is stored encrypted (its content then cannot be read).
  bool is_encrypted(std::uint64_t index) const;
  // The uncompressed size the archive states for the entry.
  std::expected<std::uint64_t, std::string> stated_size(std::uint64_t index) const;
  // The whole content, inflated and CRC-checked. Refused without reading when
  // the stated size is above `limit`, and when the data runs past it.
  std::expected<base::SecretBytes, std::string> read(std::uint64_t index, std::uint64_t limit) const;

 private:
  struct Closer {
    void operator()(zip* archive) const noexcept;
  };
  ZipReader(std::unique_ptr<zip, Closer> archive, std::uint64_t count) : archive_(std::move(archive)), count_(count) {}

  std::unique_ptr<zip, Closer> archive_;
  std::uint64_t count_ = 0;
};

}  // namespace vault_core::import::one_pux
