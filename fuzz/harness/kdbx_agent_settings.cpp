// The SSH agent settings a KeePass entry keeps as an attachment, in any
// encoding: whatever the bytes, they name an attachment or a file (never
// with an empty name), no key, or nothing readable.
#include <cstddef>
#include <cstdint>

#include "fuzz/driver/harness.hpp"
#include "vault_core/import/kdbx/ssh_agent.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace kdbx = vault_core::import::kdbx;
  using Kind = kdbx::AgentKeyPlace::Kind;
  const kdbx::AgentKeyPlace place = kdbx::read_agent_settings({data, size});
  const bool names_a_place = place.kind == Kind::attachment || place.kind == Kind::file;
  ORBALEN_FUZZ_CHECK(names_a_place != place.name.empty());
  return 0;
}
