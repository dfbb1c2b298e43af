// The edit input of an item, made from the item as the core returned it.
#pragma once

#include "generated/apps/orbalen/bridge/records/vault.hpp"

namespace apps::orbalen::bridge {

// The input that saves an item's content as its detail holds it: title,
// subtitle, favourite flag, tags, the item's own security flags, the body
// (each login address with its own match mode) and the custom fields. An
// edit starts from this and changes only what the user changed, so saving
// never clears a security flag or turns filling back on for an address the
// user excluded.
ItemInput item_input_from(const ItemDetail& detail);

}  // namespace apps::orbalen::bridge
