/*
 * Works out what the client can tell about its surroundings: agent or person, terminal, working
 * folder and a command hint. Each answer is read afresh from the environment, standard input or
 * the current directory. Terminal and folder names pass through replace_invalid_utf8, and
 * folder_name_of shortens the name only after that, so the cut can rely on valid UTF-8.
 */
#include "cli/ipc/identity.hpp"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace cli::ipc {

namespace {

// Counted in code points, not bytes: 64 of them can take up to 256 bytes.
constexpr std::size_t folder_name_characters = 64;

bool continues_character(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Invalid UTF-8 sequences become U+FFFD, as the core shows the name as text.
std::string replace_invalid_utf8(std::string_view bytes) {
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    // C0 and C1 could only start overlong forms, and leads above F4 lie beyond U+10FFFF.
    bool valid = length != 0 && i + length <= bytes.size() && !(lead == 0xC0 || lead == 0xC1 || lead > 0xF4);
    for (std::size_t k = 1; valid && k < length; ++k) valid = continues_character(bytes[i + k]);
    if (valid && length == 3) {
      const unsigned char second = static_cast<unsigned char>(bytes[i + 1]);
      // Refuses overlong forms after E0 and the surrogates U+D800 to U+DFFF after ED.
      valid = !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second >= 0xA0);
    }
    if (valid && length == 4) {
      const unsigned char second = static_cast<unsigned char>(bytes[i + 1]);
      // Refuses overlong forms after F0 and values above U+10FFFF after F4.
      valid = !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second >= 0x90);
    }
    if (valid) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out.append("\xEF\xBF\xBD");
      // Moves on by one byte only, so a valid character after a broken sequence is kept: E2 82 41
      // gives two U+FFFD and then "A".
      ++i;
    }
  }
  return out;
}

std::string first_characters(const std::string& text, std::size_t count) {
  std::size_t seen = 0;
  // The counter moves only on lead bytes, and the cut falls where character number count + 1
  // starts: "aéb" with 2 gives "aé".
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!continues_character(text[i]) && seen++ == count) return text.substr(0, i);
  return text;
}

}  // namespace

bool detect_caller_from(const char* orbalen_caller, bool claudecode_present, bool stdin_is_terminal) {
  // Any value other than the two exact words falls through to the guesses below.
  if (orbalen_caller != nullptr) {
    const std::string_view value(orbalen_caller);
    if (value == "agent") return true;
    if (value == "human") return false;
  }
  if (claudecode_present) return true;
  return !stdin_is_terminal;
}

bool detect_caller() {
  return detect_caller_from(std::getenv("ORBALEN_CALLER"), std::getenv("CLAUDECODE") != nullptr,
                            ::isatty(STDIN_FILENO) == 1);
}

std::string run_command_hint() {
  return std::getenv("CLAUDECODE") != nullptr ? "Claude Code \xC2\xB7 orbalen run" : "orbalen run";
}

std::string terminal_label() {
  const char* name = ::isatty(STDIN_FILENO) == 1 ? ::ttyname(STDIN_FILENO) : nullptr;
  return name != nullptr ? "tty:" + replace_invalid_utf8(name) : "tty:";
}

std::optional<std::string> folder_name_of(const std::filesystem::path& folder) {
  const std::string last = folder.filename().string();
  // A path such as "/" or one ending in a slash has no last name.
  if (last.empty()) return std::nullopt;
  return first_characters(replace_invalid_utf8(last), folder_name_characters);
}

std::optional<std::string> working_folder_name() {
  std::error_code error;
  const auto folder = std::filesystem::current_path(error);
  if (error) return std::nullopt;
  return folder_name_of(folder);
}

}  // namespace cli::ipc
