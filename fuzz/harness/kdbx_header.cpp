// The outer header of a KeePass file as the importer reads it before any key
// is asked for, and the gzip member behind it inflated within a budget.
#include <cstddef>
#include <cstdint>

#include "fuzz/driver/harness.hpp"
#include "vault_core/import/kdbx/format.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace format = vault_core::import::kdbx::format;
  const format::Bytes file(data, size);
  if (auto header = format::read_outer_header(file)) {
    ORBALEN_FUZZ_CHECK(header->size <= size);
  } else {
    ORBALEN_FUZZ_CHECK(!header.error().text.empty());
  }
  constexpr std::uint64_t budget_at_start = 1 << 20;
  std::uint64_t budget = budget_at_start;
  if (auto inflated = format::gunzip(file, budget)) ORBALEN_FUZZ_CHECK(inflated->size() <= budget_at_start);
  ORBALEN_FUZZ_CHECK(budget <= budget_at_start);
  return 0;
}
