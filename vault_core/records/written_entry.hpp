// A manifest entry read straight from the text the manifest's own writer
// gives it: compact, every key in its written order, strings without
// escapes. That is every entry of a stored manifest, and reading them this
// way takes a fraction of the general reader's time, which a vault of many
// items waits for at each unlock. Any other text is left to the general
// reader, which reads it or reports its fault as always.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "vault_core/records/manifest_payload.hpp"

namespace vault_core {
inline namespace records {

// Reads the entry whose '{' stands at `at` into `out` (a default entry) and
// gives the offset just behind its '}'; none when the text there is not
// written so, and `out` is then to be dropped. Whatever it reads, the
// general reader reads the same from the same text.
std::optional<std::size_t> read_written_entry(std::string_view text, std::size_t at, ItemMetadata& out);

}  // namespace records
}  // namespace vault_core
