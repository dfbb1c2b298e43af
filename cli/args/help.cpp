#include "cli/args/help.hpp"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "cli/text/display_width.hpp"
#include "cli/text/joined.hpp"
#include "generated/cli/l10n/cli_localizations.hpp"

namespace cli::args {

namespace {

constexpr std::string_view english_template =
    "{before-help}{about-with-newline}\n{usage-heading} {usage}\n\n{all-args}{after-help}";
constexpr std::size_t next_line_indent = 10;

bool is_help_switch(const Arg& arg) { return arg.action == Action::help; }

// The left column of an argument's help line.
std::string arg_column(const Arg& arg) {
  if (arg.is_positional()) {
    std::string name = arg.required ? "<" + arg.value_name + ">" : "[" + arg.value_name + "]";
    return arg.repeatable ? name + "..." : name;
  }
  std::string column = arg.short_form != 0 ? fmt::format("-{}", arg.short_form) : "  ";
  if (!arg.long_form.empty()) column += (arg.short_form != 0 ? ", --" : "  --") + arg.long_form;
  if (arg.takes_value()) column += " <" + arg.value_name + ">";
  return column;
}

std::string usage_positional(const Arg& arg) {
  std::string name = "<" + arg.value_name + ">" + (arg.repeatable ? "..." : "");
  if (arg.last) return arg.required ? "-- " + name : "[-- " + name + "]";
  if (arg.required) return name;
  return "[" + arg.value_name + "]" + (arg.repeatable ? "..." : "");
}

struct Line {
  std::string left;
  std::string help;
};

struct Section {
  std::string heading;
  std::vector<Line> lines;
};

void add_line(std::vector<Section>& sections, const std::string& heading, Line line) {
  auto it = std::find_if(sections.begin(), sections.end(), [&](const Section& s) { return s.heading == heading; });
  if (it == sections.end()) {
    sections.push_back({heading, {}});
    it = sections.end() - 1;
  }
  it->lines.push_back(std::move(line));
}

std::string render_section(const Section& section, std::size_t width, bool next_line) {
  std::string out = section.heading + ":\n";
  for (const auto& line : section.lines) {
    out += "  ";
    if (next_line || line.help.empty()) {
      out += line.left + "\n";
      if (!line.help.empty()) out += std::string(next_line_indent, ' ') + line.help + "\n";
      continue;
    }
    write_padded(out, line.left, width + 2);
    out += line.help + "\n";
  }
  return out;
}

std::size_t widest(const std::vector<Section>& sections) {
  std::size_t width = 0;
  for (const auto& section : sections)
    for (const auto& line : section.lines) width = std::max(width, display_width(line.left));
  return width;
}

std::string render_all_args(const CommandPath& path) {
  const Command& command = *path.back();
  std::vector<Section> subcommand_sections;
  for (const Command* sub : visible_subcommands(command))
    add_line(subcommand_sections, command.subcommand_heading, {sub->name, sub->about});
  std::vector<Section> arg_sections;
  auto args = visible_args(path);
  std::stable_partition(args.begin(), args.end(), [](const Arg* a) { return a->is_positional(); });
  for (const Arg* arg : args) {
    std::string heading = !arg->heading.empty() ? arg->heading : arg->is_positional() ? "Arguments" : "Options";
    add_line(arg_sections, heading, {arg_column(*arg), arg->help + value_notes(*arg)});
  }
  std::vector<std::string> parts;
  for (const auto& s : subcommand_sections)
    parts.push_back(render_section(s, widest(subcommand_sections), command.next_line_help));
  for (const auto& s : arg_sections) parts.push_back(render_section(s, widest(arg_sections), command.next_line_help));
  return joined(parts, "\n");
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::vector<const Arg*> visible_args(const CommandPath& path) {
  const Command& command = *path.back();
  std::vector<const Arg*> out;
  for (const Arg& arg : command.args)
    if (!is_help_switch(arg)) out.push_back(&arg);
  for (std::size_t i = 0; i + 1 < path.size(); ++i)
    for (const Arg& arg : path[i]->args)
      if (arg.global && command.find_arg(arg.id) == nullptr) out.push_back(&arg);
  for (const Arg& arg : command.args)
    if (is_help_switch(arg)) out.push_back(&arg);
  return out;
}

std::vector<const Command*> visible_subcommands(const Command& command) {
  std::vector<const Command*> out;
  for (const Command& sub : command.subcommands)
    if (!sub.hidden) out.push_back(&sub);
  return out;
}

std::string render_usage(const CommandPath& path) {
  std::vector<std::string> words;
  for (const Command* command : path) words.push_back(command->name);
  auto args = visible_args(path);
  if (std::any_of(args.begin(), args.end(), [](const Arg* a) { return !a->is_positional() && !a->required; }))
    words.emplace_back(l10n::CliLocalizations::en().help_options_word());
  for (const Arg* arg : args)
    if (!arg->is_positional() && arg->required) words.push_back(display_name(*arg));
  for (const Arg* arg : args)
    if (arg->is_positional()) words.push_back(usage_positional(*arg));
  const Command& command = *path.back();
  if (!visible_subcommands(command).empty()) {
    const std::string& name = command.subcommand_value_name;
    words.push_back(command.subcommand_required ? "<" + name + ">" : "[" + name + "]");
  }
  return joined(words, " ");
}

std::string render_help(const CommandPath& path, bool long_help) {
  const Command& command = *path.back();
  const std::string& about = long_help && !command.long_about.empty() ? command.long_about : command.about;
  std::string text(command.help_template.empty() ? english_template : std::string_view(command.help_template));
  // The usage and the argument sections go in last: they may hold braces.
  replace_all(text, "{before-help}", "");
  replace_all(text, "{after-help}", "");
  replace_all(text, "{usage-heading}", "Usage:");
  replace_all(text, "{about-with-newline}", about.empty() ? std::string() : about + "\n");
  replace_all(text, "{usage}", render_usage(path));
  replace_all(text, "{all-args}", render_all_args(path));
  return text;
}

std::string render_version(const Command& root) { return root.name + " " + root.version + "\n"; }

std::string value_notes(const Arg& arg) {
  const auto& english = l10n::CliLocalizations::en();
  std::string notes;
  if (arg.default_value) notes += " " + english.help_default_note(*arg.default_value);
  if (!arg.words.empty())
    notes += " " + english.help_possible_values_note(joined(arg.words, english.parse_list_separator()));
  return notes;
}

}  // namespace cli::args
