#include "cli/args/command.hpp"

#include <algorithm>

namespace cli::args {

namespace {

std::string upper_case(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string dashed(std::string text) {
  std::replace(text.begin(), text.end(), '_', '-');
  return text;
}

}  // namespace

const Arg* Command::find_arg(std::string_view id) const noexcept {
  auto it = std::find_if(args.begin(), args.end(), [&](const Arg& a) { return a.id == id; });
  return it == args.end() ? nullptr : &*it;
}

const Command* Command::find_subcommand(std::string_view wanted) const noexcept {
  auto it = std::find_if(subcommands.begin(), subcommands.end(), [&](const Command& c) { return c.name == wanted; });
  return it == subcommands.end() ? nullptr : &*it;
}

Arg flag(std::string id, std::string help) {
  Arg arg;
  arg.long_form = dashed(id);
  arg.value_name = upper_case(id);
  arg.id = std::move(id);
  arg.kind = ValueKind::flag;
  arg.help = std::move(help);
  return arg;
}

Arg option(std::string id, ValueKind kind, std::string help) {
  Arg arg = flag(std::move(id), std::move(help));
  arg.kind = kind;
  return arg;
}

Arg positional(std::string id, ValueKind kind, std::string help) {
  Arg arg = option(std::move(id), kind, std::move(help));
  arg.long_form.clear();
  return arg;
}

std::string display_name(const Arg& arg) {
  if (arg.is_positional()) return "<" + arg.value_name + ">" + (arg.repeatable ? "..." : "");
  std::string name = arg.long_form.empty() ? std::string{'-', arg.short_form} : "--" + arg.long_form;
  if (arg.takes_value()) name += " <" + arg.value_name + ">";
  return name;
}

}  // namespace cli::args
