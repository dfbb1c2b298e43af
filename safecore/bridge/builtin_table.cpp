// The function table while the generated wire functions are absent: only
// the functions the bridge owns itself.
#include "safecore/bridge/builtin_functions.hpp"

namespace safecore::bridge {

const WireTable& wire_table() {
  static const WireTable table = builtin_wire_table();
  return table;
}

}  // namespace safecore::bridge
