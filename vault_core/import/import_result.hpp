// What an import that ran to its end reports: items created, records left
// out and one line per problem met, in the order met.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vault_core {

struct ImportResultDto {
  std::uint32_t imported = 0;
  std::uint32_t skipped = 0;
  std::vector<std::string> messages;
  // How many items of an earlier import or restore that did not finish
  // were taken back before this one began; none when nothing was left.
  std::optional<std::uint32_t> earlier_import_taken_back{};

  // Both counts stop at their largest value instead of wrapping.
  void count_imported() noexcept { bump(imported); }
  void count_skipped() noexcept { bump(skipped); }
  // A record left out, with the line that says why.
  void skip(std::string message) {
    count_skipped();
    messages.push_back(std::move(message));
  }

  friend bool operator==(const ImportResultDto&, const ImportResultDto&) = default;

 private:
  static void bump(std::uint32_t& count) noexcept {
    if (count != std::numeric_limits<std::uint32_t>::max()) ++count;
  }
};

}  // namespace vault_core
