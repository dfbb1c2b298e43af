// Three-way merge of JSON values, as the automatic conflict merge folds a
// sync conflict copy into the current item: changes made on one side only are
// taken, and where both sides changed a value differently ours wins.
#pragma once

#include "base/json/value.hpp"

namespace vault_core {

// Merges `theirs` into `ours` with `base` as the common ancestor. Objects of
// the same kind (equal or both missing "type") are merged member by member;
// "attachments" and "tags" are merged as lists by identity (attachment "id",
// whole tag value) and "reminder" is taken whole. Never fails.
base::json::Value merge_json_values(const base::json::Value& base, const base::json::Value& ours,
                                    const base::json::Value& theirs);

// The list merge by identity: ours without what theirs removed since base,
// then what theirs added. A value that is not an array counts as empty.
// `identity_key` empty: an element is identified by its whole value;
// otherwise by that member (null when missing).
base::json::Value merge_lists_by_identity(const base::json::Value& base, const base::json::Value& ours,
                                          const base::json::Value& theirs, std::string_view identity_key);

}  // namespace vault_core
