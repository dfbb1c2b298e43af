#include "app_core/services/data_dir_names.hpp"

#include <cstdlib>

namespace app_core::services {

namespace {

bool is_ascii_alnum(unsigned char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool is_continuation(unsigned char c) noexcept { return (c & 0xC0) == 0x80; }

}  // namespace

std::optional<std::string> data_dir_override() {
  const char* value = std::getenv("ORBALEN_DATA_DIR");
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::string per_data_dir_name(std::string_view base, const std::optional<std::string>& data_dir) {
  std::string name(base);
  if (!data_dir || data_dir->empty()) return name;
  name += '.';
  for (const char ch : *data_dir) {
    const auto c = static_cast<unsigned char>(ch);
    // One "_" per character: the continuation bytes of a UTF-8 character add none.
    if (is_continuation(c)) continue;
    name += is_ascii_alnum(c) ? ch : '_';
  }
  return name;
}

}  // namespace app_core::services
