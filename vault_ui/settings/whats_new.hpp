// The notes shown once per feature version after an update: 18 constant
// entries, newest first, each a list of headings and lines with the
// platforms they apply to, and the lines one platform shows in one
// language.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vault_ui::settings {

enum WhatsNewPlatform : std::uint8_t {
  whats_new_ios = 1,
  whats_new_android = 2,
  whats_new_macos = 4,
  whats_new_windows = 8,
  whats_new_linux = 16,
};

struct WhatsNewItem {
  bool heading = false;
  bool lead = false;  // with heading: the opening paragraph, never dropped
  std::string_view zh;
  std::string_view en;
  std::uint8_t platforms = 0;  // 0: every platform
};

struct WhatsNewLine {
  std::string text;
  bool heading = false;
  bool lead = false;
  friend bool operator==(const WhatsNewLine&, const WhatsNewLine&) = default;
};

struct WhatsNewEntry {
  std::string_view version;
  std::span<const WhatsNewItem> items;

  // The lines for this build's platform (Linux) in the language `code`:
  // Chinese for exactly "zh", English otherwise. A heading none of whose
  // lines is shown goes too, unless it is the lead.
  std::vector<WhatsNewLine> lines(std::string_view code) const;
  std::vector<WhatsNewLine> lines_for(std::string_view code, std::uint8_t platform) const;
};

std::span<const WhatsNewEntry> whats_new_entries() noexcept;
// The entry of exactly this version text ("1.1" is not "1.10").
std::optional<WhatsNewEntry> whats_new_for(std::string_view version);

}  // namespace vault_ui::settings
