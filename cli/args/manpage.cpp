#include "cli/args/manpage.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "cli/args/help.hpp"

namespace cli::args {

namespace {

// Text safe for roff: backslashes and dashes escaped, a leading dot or
// quote neutralised, and every non-ASCII character as a named glyph, so the
// page reads the same whatever input encoding the formatter assumes.
std::string roff(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    std::size_t length = base::utf8_sequence_length(text);
    unsigned char first = static_cast<unsigned char>(text.front());
    if (length > 1) {
      char32_t code = first & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
      for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
      out += fmt::format("\\[u{:04X}]", static_cast<std::uint32_t>(code));
    } else if (first == '\\') {
      out += "\\e";
    } else if (first == '-') {
      out += "\\-";
    } else if (first == '\n') {
      out += '\n';
    } else {
      out += first < 0x20 || first >= 0x7F ? '?' : static_cast<char>(first);
    }
    text.remove_prefix(length > 1 ? length : 1);
  }
  // A line that starts with "." or "'" would be read as a request.
  std::string safe;
  bool line_start = true;
  for (char c : out) {
    if (line_start && (c == '.' || c == '\'')) safe += "\\&";
    safe += c;
    line_start = c == '\n';
  }
  return safe;
}

std::string bold(std::string_view text) { return "\\fB" + roff(text) + "\\fR"; }

// "[default: 30]" style notes, in the page as in the help.
std::string arg_entry(const Arg& arg) {
  std::string term;
  if (arg.is_positional()) {
    term = arg.required ? "<" + roff(arg.value_name) + ">" : "[" + roff(arg.value_name) + "]";
    if (arg.repeatable) term += "...";
  } else {
    if (arg.short_form != 0) term += bold(fmt::format("-{}", arg.short_form));
    if (!arg.long_form.empty()) term += (term.empty() ? "" : ", ") + bold("--" + arg.long_form);
    if (arg.takes_value()) term += " <" + roff(arg.value_name) + ">";
  }
  std::string help = arg.help + value_notes(arg);
  return ".TP\n" + term + "\n" + (help.empty() ? std::string() : roff(help) + "\n");
}

void command_section(const CommandPath& path, std::string& out) {
  const Command& command = *path.back();
  if (path.size() > 1) {
    std::string name;
    for (const Command* c : path) name += (name.empty() ? "" : " ") + c->name;
    out += ".SS \"" + roff(name) + "\"\n";
    if (!command.about.empty()) out += roff(command.long_about.empty() ? command.about : command.long_about) + "\n";
    out += ".PP\n" + bold(render_usage(path)) + "\n";
  }
  for (const Arg* arg : visible_args(path)) out += arg_entry(*arg);
  for (const Command* sub : visible_subcommands(command)) {
    CommandPath next = path;
    next.push_back(sub);
    command_section(next, out);
  }
}

constexpr std::size_t line_limit = 80;
// The page's date: that of the release the page describes, fixed, so the
// page is the same text on every run.
constexpr std::string_view page_date = "2026-12-16";

// The end of the last whole character or escape that fits in `limit` bytes.
std::size_t boundary_before(std::string_view line, std::size_t limit) {
  std::size_t at = 0;
  std::size_t last = 0;
  while (at < line.size()) {
    std::size_t next = at + 1;
    if (line[at] == '\\' && at + 1 < line.size()) {
      char kind = line[at + 1];
      if (kind == '[') {
        std::size_t close = line.find(']', at);
        next = close == std::string_view::npos ? line.size() : close + 1;
      } else {
        next = at + (kind == 'f' ? 3 : 2);
      }
    }
    if (next > limit) break;
    last = at = next;
  }
  return last == 0 ? std::min(line.size(), limit) : last;
}

// Text lines of at most 80 bytes: broken at a space where there is one,
// else between characters and joined again with "\c".
std::string wrapped(std::string line) {
  std::string out;
  while (line.size() > line_limit) {
    std::size_t cut = line.rfind(' ', line_limit);
    std::string_view joiner = "\n";
    std::size_t skip = 1;
    if (cut == std::string::npos || cut == 0) {
      cut = boundary_before(line, line_limit - 2);
      joiner = "\\c\n";
      skip = 0;
    }
    out += line.substr(0, cut);
    out += joiner;
    line.erase(0, cut + skip);
    if (line.starts_with(".") || line.starts_with("'")) line.insert(0, "\\&");
  }
  return out + line;
}

std::string wrapped_page(const std::string& page) {
  std::string out;
  std::size_t start = 0;
  while (start < page.size()) {
    std::size_t end = page.find('\n', start);
    std::string line = page.substr(start, end - start);
    out += (line.starts_with(".") ? line : wrapped(line)) + "\n";
    start = end == std::string::npos ? page.size() : end + 1;
  }
  return out;
}

}  // namespace

std::string manual_page(const Command& root) {
  std::string title;
  for (char c : root.name) title += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  std::string out = fmt::format(".TH {} 1 {} \"{} {}\"\n", roff(title), page_date, roff(root.name), roff(root.version));
  out += ".SH NAME\n" + roff(root.name) + " \\- " + roff(root.about) + "\n";
  out += ".SH SYNOPSIS\n" + bold(render_usage({&root})) + "\n";
  out += ".SH DESCRIPTION\n" + roff(root.long_about.empty() ? root.about : root.long_about) + "\n";
  out += ".SH OPTIONS\n";
  for (const Arg* arg : visible_args({&root})) out += arg_entry(*arg);
  out += ".SH SUBCOMMANDS\n";
  for (const Command* sub : visible_subcommands(root)) command_section({&root, sub}, out);
  if (!root.exit_status.empty()) out += ".SH \"EXIT STATUS\"\n" + roff(root.exit_status) + "\n";
  out += ".SH VERSION\n" + roff(root.version) + "\n";
  return wrapped_page(out);
}

}  // namespace cli::args
