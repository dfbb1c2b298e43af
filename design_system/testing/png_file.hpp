// A picture written as a PNG file, quickly: for the screenshots tests leave
// for a person to look at.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

class QPixmap;

namespace design_system::testing {

// Writes `picture` to `path`; why it could not, else nothing.
std::expected<void, std::string> write_png(const QPixmap& picture, const std::filesystem::path& path);

}  // namespace design_system::testing
