// Masking of injected values in a child's output for AI callers: each value
// in the written forms a transcript is likely to show, replaced by
// "****(NAME)". A convenience for transcripts, not a boundary: any other
// transformation of a value passes through unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"

namespace cli::run {

struct MaskRule {
  std::string label;
  base::SecretString pattern;
};

// The distinct written forms of one value, in masking order: as it is,
// JSON-escaped with "\/", percent-encoded (two keep sets), JSON-escaped.
std::vector<base::SecretString> mask_forms(std::string_view value);

// The active rules (non-empty patterns), longest first and stable among
// equal lengths, with their first bytes indexed; immutable once built and
// shared by both pumps.
class MaskTable {
 public:
  explicit MaskTable(std::vector<MaskRule> rules);

  bool empty() const noexcept { return rules_.empty(); }
  std::size_t longest() const noexcept { return longest_; }
  const std::vector<MaskRule>& rules() const noexcept { return rules_; }
  // Indices into rules(), in rule order, of the patterns starting with `byte`.
  const std::vector<std::size_t>& starting_with(unsigned char byte) const noexcept { return by_first_[byte]; }

 private:
  std::vector<MaskRule> rules_;
  std::array<std::vector<std::size_t>, 256> by_first_;
  std::size_t longest_ = 0;
};

struct MaskResult {
  base::SecretString produced;
  std::size_t consumed = 0;
};

// One pass over `buffer`: outside the final pass a tail that could begin a
// pattern is held back (not consumed) for the next read.
MaskResult mask_chunk(std::string_view buffer, const MaskTable& table, bool final_pass);

// Copies `from` to `to` through the masker in reads of 8 KiB until the end
// of the stream or a read error; write errors are ignored. Closes `from`
// and wipes its buffers when it ends.
void pump_output(int from, int to, std::shared_ptr<const MaskTable> table);

}  // namespace cli::run
