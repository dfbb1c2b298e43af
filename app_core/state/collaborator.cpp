/*
 * Prints the message by explicit length, since a string_view need not be null-terminated, then
 * aborts.
 */
#include "app_core/state/collaborator.hpp"

#include <cstdio>
#include <cstdlib>

namespace app_core::state {

void missing_collaborator(std::string_view message) {
  std::fprintf(stderr, "[Orbalen] %.*s\n", static_cast<int>(message.size()), message.data());
  std::abort();
}

}  // namespace app_core::state
