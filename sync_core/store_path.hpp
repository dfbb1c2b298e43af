// The form of a path inside a sync store: what every store's listing gives
// and every store call takes.
#pragma once

#include <string_view>

namespace sync_core {

// Non-empty, relative ("/"-separated, never from the top), with no empty,
// "." or ".." segment, no backslash and no NUL: one name for one file, which
// no server's listing can turn into a path outside the store.
bool is_store_path(std::string_view path);

}  // namespace sync_core
