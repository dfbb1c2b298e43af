// The points of a sweep over a range (every byte of a file, every file
// operation of a change): all of them in the long run, a subset otherwise.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace base::testing {

enum class Sweep { subset, exhaustive };

// [first, last] whole, or, for the subset, both ends whole (where framing,
// first writes and the committing steps sit) and the middle at a stride
// that keeps about `middle_points` of it.
inline std::vector<std::uint64_t> sweep_points(std::uint64_t first, std::uint64_t last, Sweep sweep,
                                               std::uint64_t end_points = 24, std::uint64_t middle_points = 32) {
  std::vector<std::uint64_t> points;
  if (last < first) return points;
  const std::uint64_t count = last - first + 1;
  if (sweep == Sweep::exhaustive || count <= 2 * end_points + middle_points) {
    for (std::uint64_t n = first; n <= last; ++n) points.push_back(n);
    return points;
  }
  const std::uint64_t middle_first = first + end_points;
  const std::uint64_t middle_last = last - end_points;
  const std::uint64_t stride = std::max<std::uint64_t>(1, (middle_last - middle_first + 1) / middle_points);
  for (std::uint64_t n = first; n < middle_first; ++n) points.push_back(n);
  for (std::uint64_t n = middle_first; n <= middle_last; n += stride) points.push_back(n);
  for (std::uint64_t n = middle_last + 1; n <= last; ++n) points.push_back(n);
  return points;
}

}  // namespace base::testing
