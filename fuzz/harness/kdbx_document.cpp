// The XML inside a KeePass file, as it reads once decrypted: the group tree
// built within the depth and inflation limits, or a refusal that says why.
#include <cstddef>
#include <cstdint>

#include "base/secret.hpp"
#include "fuzz/driver/harness.hpp"
#include "vault_core/import/kdbx/format.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace kdbx = vault_core::import::kdbx;
  base::SecretBytes xml(data, data + size);
  kdbx::format::InnerStream stream;
  const kdbx::ReadLimits limits{.max_inflated_bytes = 1 << 20, .max_group_depth = 32};
  std::uint64_t budget = limits.max_inflated_bytes;
  // Binaries in the document's meta (KDBX 3) and, on the other half, none.
  kdbx::format::DocumentInput input{.binaries = {}, .binaries_in_meta = size % 2 == 0};
  auto root = kdbx::format::read_document(xml, stream, std::move(input), limits, budget);
  if (!root) ORBALEN_FUZZ_CHECK(!root.error().empty());
  ORBALEN_FUZZ_CHECK(budget <= limits.max_inflated_bytes);
  return 0;
}
