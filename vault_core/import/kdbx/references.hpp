// KeePass field references: a value such as "{REF:P@I:<uuid>}" stands for a
// field of another entry (KeePass and KeePassXC write them for entries that
// share a login). They are replaced by that field's value before the
// entries are converted, so an item never holds the reference as its
// password.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "vault_core/import/kdbx/database.hpp"
#include "vault_core/import/kdbx/import.hpp"

namespace vault_core::import::kdbx {

// Every reference in the entries' text fields replaced by the field it
// names, as KeePassXC reads them: the wanted field T (title), U (user
// name), P (password), A (URL), N (notes) or I (UUID) of the first entry
// whose UUID (I, hex digits in either case), whose title, user name,
// password, URL or notes (T, U, P, A, N), or any of whose fields (O, custom
// fields included) is the search text; a reference inside the found value
// is resolved in turn. "First" is in KeePassXC's order under `root`: a
// group's own entries, then its groups, each alike. An entry that changes is
// copied into `copies` and its collected entry points at the copy. The
// result: the positions of the entries that hold a reference that names no
// entry (or a loop of them), which is kept as text.
std::vector<std::size_t> resolve_references(const Group& root, std::vector<CollectedEntry>& entries,
                                            std::deque<Entry>& copies);

}  // namespace vault_core::import::kdbx
