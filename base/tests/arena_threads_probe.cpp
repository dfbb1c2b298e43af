// Run by the arena threads' test, built without the sanitizers so that
// malloc is glibc's: in this fresh process held to four arenas, two threads
// take arenas first; then threads started one at a time are handed the
// arenas in glibc's turn, and the third would take the first's. Exits 0 when
// the arena threads kept four, each allocating from a heap of its own; 1 when
// fewer were kept or two share a heap; 2 when plain threads started the same
// way would not have shared one (the case shows nothing here).
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/arena_threads.hpp"
#include "base/tests/arena_holders.hpp"

namespace {

bool apart(std::vector<std::uintptr_t> heaps) {
  std::ranges::sort(heaps);
  return std::ranges::adjacent_find(heaps) == heaps.end();
}

}  // namespace

int main(int argc, char** argv) {
  (void)::mallopt(M_ARENA_MAX, 4);
  const base::testing::ArenaHolders holders(2);
  if (argc > 1 && std::string(argv[1]) == "--plain") {
    base::testing::ArenaHolders plain(4);
    return apart(plain.heaps()) ? 2 : 0;
  }
  const base::ArenaThreads threads(4);
  return threads.size() == 4 && apart(threads.heaps()) ? 0 : 1;
}
