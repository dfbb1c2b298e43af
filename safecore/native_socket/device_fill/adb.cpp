/*
 * Finds adb on this computer, runs it as a child process and turns its text output into device
 * facts. A fill calls find_adb, choose_device, device_state and check_focus in that order, then
 * type_value sends the keystrokes. The parsing helpers work on plain text and start no process,
 * while shell and run_adb carry the reading commands. Only type_value starts adb by itself,
 * because it has to feed a script to standard input. Failures come back as finished reply texts in
 * the request's language, so callers pass them on unchanged.
 */
#include "safecore/native_socket/device_fill/adb.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "base/utf8.hpp"
#include "platform/process_run.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "vault_core/types/text.hpp"

namespace safecore::native_socket::device_fill {

namespace {

namespace fs = std::filesystem;

// Handed to each adb run separately, so it does not bound device_state as a whole, which makes up
// to four runs.
constexpr std::chrono::seconds adb_timeout{30};

// An unset variable and an empty one count the same, so adb_folders never builds a relative
// "platform-tools" path from an empty value.
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// The regular-file test is needed because a directory can also pass X_OK. stat follows symbolic
// links, so a link to an executable counts.
bool is_executable_file(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The order is the search priority, since find_adb stops at the first hit. Empty PATH parts are
// skipped: "/usr/bin::/bin" adds two folders, not the current directory as a third.
std::vector<fs::path> adb_folders() {
  std::vector<fs::path> folders;
  if (auto home = environment("ANDROID_HOME")) folders.push_back(fs::path(*home) / "platform-tools");
  if (auto root = environment("ANDROID_SDK_ROOT")) folders.push_back(fs::path(*root) / "platform-tools");
  if (auto home = environment("HOME")) folders.push_back(fs::path(*home) / "Android/Sdk/platform-tools");
  folders.emplace_back("/usr/lib/android-sdk/platform-tools");
  if (auto path = environment("PATH")) {
    std::string_view rest = *path;
    while (!rest.empty()) {
      const auto colon = rest.find(':');
      const std::string_view part = rest.substr(0, colon);
      if (!part.empty()) folders.emplace_back(std::string(part));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return folders;
}

std::string trimmed(std::string_view text) { return std::string(vault_core::trim_white_space(text)); }

// Device and adb output may hold any bytes, so invalid UTF-8 is replaced before the text reaches a
// reply.
std::string valid_text(std::string_view bytes) { return base::lossy_utf8(bytes); }

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

// The words are views into the line, so the text behind it must outlive them. The casts to
// unsigned char matter because std::isspace is undefined for negative values.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    const std::size_t start = at;
    while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

// A final newline adds no empty last line: "a\nb\n" gives "a" and "b". A carriage return stays at
// the end of its line, where words_of treats it as white space.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view without_trailing_braces(std::string_view text) {
  while (!text.empty() && text.back() == '}') text.remove_suffix(1);
  return text;
}

// The command is a single argument that the device's shell parses, so the pipe in "dumpsys window
// | grep mCurrentFocus" runs on the device, not here.
std::expected<std::string, std::string> shell(const fs::path& adb, std::string_view serial, std::string command) {
  return run_adb(adb, {"-s", std::string(serial), "shell", std::move(command)});
}

}  // namespace

std::optional<fs::path> find_adb() {
  for (const auto& folder : adb_folders())
    if (const fs::path adb = folder / "adb"; is_executable_file(adb)) return adb;
  return std::nullopt;
}

std::expected<std::string, std::string> run_adb(const fs::path& adb, const std::vector<std::string>& args) {
  auto ran = platform::process::run_to_end({adb.string(), args, std::nullopt, true, adb_timeout});
  if (!ran) {
    if (ran.error().stage == platform::process::RunError::Stage::start)
      return std::unexpected(l10n::reply_texts().adb_start_failed(ran.error().message));
    return std::unexpected(l10n::reply_texts().adb_failed(ran.error().message));
  }
  if (ran->exit_code != 0) {
    const std::string err = trimmed(valid_text(ran->err));
    return std::unexpected(l10n::reply_texts().adb_failed(err));
  }
  return valid_text(ran->out);
}

std::vector<std::string> online_serials(std::string_view devices_output) {
  std::vector<std::string> serials;
  const auto lines = lines_of(devices_output);
  // Starts at 1 because the first line is adb's heading. The second word must be exactly "device",
  // so "emulator-5554 offline" and "unauthorized" entries are left out.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto words = words_of(lines[i]);
    if (words.size() >= 2 && words[1] == "device") serials.emplace_back(words[0]);
  }
  return serials;
}

// A named device must match an online serial exactly after trimming, and a blank name counts as
// none. Without a name exactly one device must be online, so a value is never typed into one
// picked by chance.
std::expected<std::string, std::string> choose_device(const fs::path& adb, const std::optional<std::string>& device) {
  auto listed = run_adb(adb, {"devices"});
  if (!listed) return std::unexpected(std::move(listed.error()));
  const std::vector<std::string> serials = online_serials(*listed);
  const std::string wanted = device ? trimmed(*device) : std::string();
  if (!wanted.empty()) {
    if (std::ranges::find(serials, wanted) != serials.end()) return wanted;
    const auto& texts = l10n::reply_texts();
    const std::string online =
        serials.empty() ? std::string(texts.devices_none_online()) : joined(serials, texts.device_list_separator());
    return std::unexpected(l10n::reply_texts().device_not_connected(wanted, online));
  }
  if (serials.empty()) return std::unexpected(std::string(l10n::reply_texts().no_device_connected()));
  if (serials.size() == 1) return serials.front();
  return std::unexpected(
      l10n::reply_texts().several_devices(joined(serials, l10n::reply_texts().device_list_separator())));
}

// Reads the first mCurrentFocus line only. From "mCurrentFocus=Window{1a2b u0
// com.example.app/com.example.app.Main}" the words are "1a2b", "u0" and the component. Cut at the
// slash, the first one with a dot is "com.example.app". A window without such a word gives an
// empty string.
std::string focused_app(std::string_view window_output) {
  for (const auto line : lines_of(window_output)) {
    // The min turns npos for a blank line into its size, because substr would throw on a start
    // past the end.
    const std::string_view text = line.substr(std::min(line.find_first_not_of(" \t\r"), line.size()));
    if (!text.starts_with("mCurrentFocus=")) continue;
    const auto brace = text.find('{');
    if (brace == std::string_view::npos) return "";
    for (const auto word : words_of(without_trailing_braces(text.substr(brace + 1)))) {
      const std::string_view part = without_trailing_braces(word.substr(0, word.find('/')));
      if (part.find('.') != std::string_view::npos) return std::string(part);
    }
    return "";
  }
  return "";
}

// Looks for the first inputType after the earliest editor marker, so types printed before any
// marker are ignored. "inputType=0x81 ime" parses to 129, as from_chars stops at the space. A
// number beyond 32 bits gives no type.
std::optional<std::uint32_t> editor_input_type(std::string_view output) {
  std::size_t earliest = std::string_view::npos;
  for (const std::string_view key : {"curEditorInfo:", "mCurEditorInfo", "mCurAttribute", "mCurrentEditorInfo"})
    earliest = std::min(earliest, output.find(key));
  if (earliest == std::string_view::npos) return std::nullopt;
  const auto marker = output.find("inputType=0x", earliest);
  if (marker == std::string_view::npos) return std::nullopt;
  const std::string_view digits = output.substr(marker + std::string_view("inputType=0x").size());
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (error != std::errc() || end == digits.data()) return std::nullopt;
  return value;
}

// Model, app and keyboard are optional: a failed command leaves them empty, as when grep finds no
// line and exits with 1. Only the input method dump is essential. A missing or zero input type
// leaves focused false.
std::expected<DeviceState, std::string> device_state(const fs::path& adb, std::string_view serial) {
  DeviceState state;
  if (auto model = shell(adb, serial, "getprop ro.product.model")) state.model = trimmed(*model);
  if (auto window = shell(adb, serial, "dumpsys window | grep mCurrentFocus")) state.app = focused_app(*window);
  auto input_method = shell(adb, serial, "dumpsys input_method");
  if (!input_method) return std::unexpected(std::move(input_method.error()));
  if (auto ime = shell(adb, serial, "settings get secure default_input_method")) state.ime = trimmed(*ime);
  if (const auto type = editor_input_type(*input_method)) {
    state.input_type = *type;
    state.focused = *type != 0;
  }
  return state;
}

std::expected<void, std::string> check_focus(FillField field, bool focused, std::uint32_t input_type) {
  if (!focused) return std::unexpected(std::string(l10n::reply_texts().no_focused_field()));
  if (field != FillField::password) return {};
  // Android keeps the class in the low four bits and the variation in bits 4 to 11. 0x81 splits
  // into 1 and 0x80, a text password; 0xe0 is the web password and class 2 with 0x10 a numeric
  // one. 0x91, a visible password, is refused.
  const std::uint32_t type_class = input_type & 0xf;
  const std::uint32_t variation = input_type & 0xff0;
  const bool masked =
      (type_class == 1 && (variation == 0x80 || variation == 0xe0)) || (type_class == 2 && variation == 0x10);
  if (masked) return {};
  return std::unexpected(std::string(l10n::reply_texts().focus_not_password()));
}

// Each piece becomes one single-quoted shell word. For the value a%s b' the script is: input text
// 'a%', then input text 's%sb'\''', then exit. The value must hold no control characters, which
// type_value checks first.
base::SecretString typing_script(std::string_view value) {
  base::SecretString script;
  base::SecretString piece;
  const auto flush = [&] {
    if (piece.empty()) return;
    script += "input text '";
    for (const char c : piece) {
      if (c == '\'')
        script += "'\\''";
      else
        script += c;
    }
    script += "'\n";
    piece.clear();
  };
  for (const char c : value) {
    if (c == ' ')
      piece += "%s";
    else
      piece += c;
    if (c == '%') flush();  // "input text" reads "%s" as a space, so no "%" ever meets a following character
  }
  flush();
  script += "exit\n";
  return script;
}

std::expected<void, std::string> type_value(const fs::path& adb, std::string_view serial,
                                            const base::SecretString& value) {
  if (value.empty()) return std::unexpected(std::string(l10n::reply_texts().fill_value_empty()));
  // Bytes from 0x80 up fail whether char is signed (below 32) or unsigned (above 126).
  for (const char c : value.view())
    if (c < 32 || c > 126) return std::unexpected(std::string(l10n::reply_texts().fill_value_untypable()));
  base::SecretString script = typing_script(value.view());
  // The script goes in through standard input, so the value never appears among adb's arguments,
  // which other processes on the computer could list.
  auto ran = platform::process::run_to_end(
      {adb.string(), {"-s", std::string(serial), "shell"}, std::move(script), false, adb_timeout});
  if (!ran) {
    const std::string& why = ran.error().message;
    switch (ran.error().stage) {
      case platform::process::RunError::Stage::start: return std::unexpected(l10n::reply_texts().adb_start_failed(why));
      case platform::process::RunError::Stage::input: return std::unexpected(l10n::reply_texts().adb_input_failed(why));
      case platform::process::RunError::Stage::wait: return std::unexpected(l10n::reply_texts().adb_wait_failed(why));
    }
  }
  if (ran->exit_code != 0) {
    const std::string err = trimmed(valid_text(ran->err));
    return std::unexpected(l10n::reply_texts().adb_typing_failed(err));
  }
  return {};
}

}  // namespace safecore::native_socket::device_fill
