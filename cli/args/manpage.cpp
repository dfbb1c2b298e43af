#include "cli/args/manpage.hpp"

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

}  // namespace

std::string manual_page(const Command& root) {
  std::string out = fmt::format(".TH {} 1 \"\" \"{} {}\"\n", roff(root.name), roff(root.name), roff(root.version));
  out += ".SH NAME\n" + roff(root.name) + " \\- " + roff(root.about) + "\n";
  out += ".SH SYNOPSIS\n" + bold(render_usage({&root})) + "\n";
  out += ".SH DESCRIPTION\n" + roff(root.long_about.empty() ? root.about : root.long_about) + "\n";
  out += ".SH OPTIONS\n";
  for (const Arg* arg : visible_args({&root})) out += arg_entry(*arg);
  out += ".SH SUBCOMMANDS\n";
  for (const Command* sub : visible_subcommands(root)) command_section({&root, sub}, out);
  out += ".SH VERSION\n" + roff(root.version) + "\n";
  return out;
}

}  // namespace cli::args
