// Work over many independent entries, spread over a few threads: each thread
// takes one run of consecutive entries, so that what each makes can be put
// together in order afterwards.
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace base {

// The entries [from, to) of one piece out of `pieces` over `count` entries.
struct PieceRange {
  std::size_t from = 0;
  std::size_t to = 0;
};

inline PieceRange piece_range(std::size_t count, std::size_t pieces, std::size_t piece) noexcept {
  return {count * piece / pieces, count * (piece + 1) / pieces};
}

// Calls work(piece, range) for each of `pieces` (no more than `count`, one at
// least) runs of [0, count), the first on the calling thread and the others
// on threads of their own, and returns when all are done. A piece whose
// thread cannot be had runs on the calling thread. Returns the number of
// pieces the entries were split into.
template <class Work>
std::size_t run_in_pieces(std::size_t count, std::size_t pieces, Work&& work) {
  pieces = std::clamp<std::size_t>(pieces, 1, std::max<std::size_t>(count, 1));
  std::size_t started = 1;
  {
    std::vector<std::jthread> workers;
    try {
      workers.reserve(pieces - 1);
      for (; started < pieces; ++started)
        workers.emplace_back(
            [&work, count, pieces, piece = started] { work(piece, piece_range(count, pieces, piece)); });
    } catch (const std::system_error&) {
      // No more threads to be had: the calling thread takes the rest.
    } catch (const std::bad_alloc&) {
    }
    work(std::size_t{0}, piece_range(count, pieces, 0));
    for (std::size_t piece = started; piece < pieces; ++piece) work(piece, piece_range(count, pieces, piece));
  }
  return pieces;
}

}  // namespace base
