#include "cli/args/completions.hpp"

#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "cli/args/help.hpp"

namespace cli::args {

namespace {

// Every visible command with the path that leads to it, root first.
void each_command(const CommandPath& path, const std::function<void(const CommandPath&)>& visit) {
  visit(path);
  for (const Command* sub : visible_subcommands(*path.back())) {
    CommandPath next = path;
    next.push_back(sub);
    each_command(next, visit);
  }
}

std::string joined_names(const CommandPath& path, std::string_view separator) {
  std::string out;
  for (const Command* command : path) {
    if (!out.empty()) out += separator;
    out += command->name;
  }
  return out;
}

std::vector<std::string> switch_words(const Arg& arg) {
  std::vector<std::string> words;
  if (arg.short_form != 0) words.push_back(fmt::format("-{}", arg.short_form));
  if (!arg.long_form.empty()) words.push_back("--" + arg.long_form);
  return words;
}

const Arg* word_positional(const Command& command) {
  for (const Arg& arg : command.args)
    if (arg.is_positional() && !arg.words.empty()) return &arg;
  return nullptr;
}

// Quoting inside single quotes: how each shell writes a quote there.
std::string single_quoted(std::string_view text, std::string_view quote_escape) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += quote_escape;
    else
      out += c;
  }
  return out + "'";
}

std::string posix_quoted(std::string_view text) { return single_quoted(text, "'\\''"); }

// --- bash ------------------------------------------------------------------

// A word that is text (a selector, a secret reference, a name) is never
// completed as a file name, which bash's default would do once the word list
// offers nothing; only path values and the command after "--" keep it.
constexpr std::string_view bash_no_files = "compopt +o default +o bashdefault 2>/dev/null";

std::string bash_case_walk(const Command& root) {
  std::string out;
  each_command({&root}, [&](const CommandPath& path) {
    for (const Command* sub : visible_subcommands(*path.back()))
      out += fmt::format("            \"{},{}\") cmd=\"{}__{}\" ;;\n", joined_names(path, "__"), sub->name,
                         joined_names(path, "__"), sub->name);
  });
  return out;
}

std::string bash_command_block(const CommandPath& path) {
  const Command& command = *path.back();
  std::vector<std::string> options;
  std::string value_cases;
  for (const Arg* arg : visible_args(path)) {
    if (arg->is_positional()) continue;
    auto words = switch_words(*arg);
    options.insert(options.end(), words.begin(), words.end());
    if (!arg->takes_value()) continue;
    std::string names = fmt::format("{}", fmt::join(words, "|"));
    if (arg->kind == ValueKind::path)
      value_cases += fmt::format("                {}) COMPREPLY=($(compgen -f -- \"${{cur}}\")); return 0 ;;\n", names);
    else
      value_cases += fmt::format("                {}) COMPREPLY=(); {}; return 0 ;;\n", names, bash_no_files);
  }
  std::vector<std::string> words;
  for (const Command* sub : visible_subcommands(command)) words.push_back(sub->name);
  if (const Arg* arg = word_positional(command)) words.insert(words.end(), arg->words.begin(), arg->words.end());
  std::string block = fmt::format("        {})\n", joined_names(path, "__"));
  // Past "--" the words are a command line of its own: bash's completion.
  const bool takes_command = std::ranges::any_of(command.args, [](const Arg& arg) { return arg.last; });
  if (takes_command) block += "            if [[ -n ${dashdash} ]]; then return 0; fi\n";
  block += fmt::format("            opts={}\n", posix_quoted(fmt::format("{}", fmt::join(options, " "))));
  block += "            if [[ ${cur} == -* ]]; then\n";
  block +=
      "                COMPREPLY=($(compgen -W \"${opts}\" -- \"${cur}\"))\n                return 0\n            fi\n";
  if (!value_cases.empty()) block += "            case \"${prev}\" in\n" + value_cases + "            esac\n";
  block += fmt::format(
      "            COMPREPLY=($(compgen -W {} -- \"${{cur}}\"))\n            {}\n            return 0\n"
      "            ;;\n",
      posix_quoted(fmt::format("{}", fmt::join(words, " "))), bash_no_files);
  return block;
}

// --- zsh -------------------------------------------------------------------

std::string zsh_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '[' || c == ']' || c == ':' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string zsh_value_action(const Arg& arg) {
  if (arg.kind == ValueKind::path) return "_files";
  if (!arg.words.empty()) return fmt::format("({})", fmt::join(arg.words, " "));
  return " ";
}

std::string zsh_exclusions(const Arg& arg, const Command& command) {
  if (arg.action != Action::store) return "(- *)";
  std::vector<std::string> names;
  for (const auto& id : arg.conflicts)
    if (const Arg* other = command.find_arg(id))
      for (const auto& word : switch_words(*other)) names.push_back(word);
  if (names.empty()) return "";
  return fmt::format("({})", fmt::join(names, " "));
}

std::vector<std::string> zsh_arg_specs(const CommandPath& path) {
  const Command& command = *path.back();
  std::vector<std::string> specs;
  for (const Arg* arg : visible_args(path)) {
    std::string help = zsh_escaped(arg->help);
    if (arg->is_positional()) {
      std::string repeat = arg->repeatable ? "*" : "";
      std::string colons = arg->repeatable ? (arg->last ? "::" : ":") : (arg->required ? ":" : "::");
      specs.push_back(posix_quoted(fmt::format("{}{}{} -- {}:{}", repeat, colons, zsh_escaped(arg->value_name), help,
                                               arg->last ? "_normal" : zsh_value_action(*arg))));
      continue;
    }
    std::string prefix = (arg->repeatable ? "*" : "") + zsh_exclusions(*arg, command);
    for (const auto& word : switch_words(*arg)) {
      std::string value = arg->takes_value() ? fmt::format("{}[{}]:{}:{}", word.size() == 2 ? "+" : "=", help,
                                                           zsh_escaped(arg->value_name), zsh_value_action(*arg))
                                             : fmt::format("[{}]", help);
      specs.push_back(posix_quoted(prefix + word + value));
    }
  }
  return specs;
}

std::string zsh_function_name(const CommandPath& path) { return "_" + joined_names(path, "__"); }

void zsh_functions(const CommandPath& path, std::string& out) {
  const Command& command = *path.back();
  auto subs = visible_subcommands(command);
  auto specs = zsh_arg_specs(path);
  out += fmt::format("{}() {{\n", zsh_function_name(path));
  out += "    local context curcontext=\"$curcontext\" state line ret=1\n    typeset -A opt_args\n";
  out += "    _arguments -s -S -C \\\n";
  for (const auto& spec : specs) out += "        " + spec + " \\\n";
  if (!subs.empty()) out += "        ': :->command' \\\n        '*:: :->argument' \\\n";
  out += "        && ret=0\n";
  if (!subs.empty()) {
    out += "    case $state in\n    (command)\n        local -a commands\n        commands=(\n";
    for (const Command* sub : subs)
      out += "            " + posix_quoted(zsh_escaped(sub->name) + ":" + sub->about) + "\n";
    out += "        )\n        _describe -t commands 'command' commands && ret=0\n        ;;\n    (argument)\n";
    out += "        curcontext=\"${curcontext%:*:*}:" + joined_names(path, "-") + "-$words[1]:\"\n";
    out += "        case $words[1] in\n";
    for (const Command* sub : subs) {
      CommandPath next = path;
      next.push_back(sub);
      out += fmt::format("        ({}) {} && ret=0 ;;\n", sub->name, zsh_function_name(next));
    }
    out += "        esac\n        ;;\n    esac\n";
  }
  out += "    return ret\n}\n\n";
  for (const Command* sub : subs) {
    CommandPath next = path;
    next.push_back(sub);
    zsh_functions(next, out);
  }
}

// --- fish ------------------------------------------------------------------

std::string fish_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string fish_lines(const CommandPath& path) {
  std::string condition = fish_quoted(fmt::format("__{}_at \"{}\"", path.front()->name, joined_names(path, " ")));
  std::string prefix = fmt::format("complete -c {} -n {}", path.front()->name, condition);
  std::string out;
  for (const Arg* arg : visible_args(path)) {
    if (arg->is_positional()) {
      if (!arg->words.empty())
        out += fmt::format("{} -f -a {} -d {}\n", prefix, fish_quoted(fmt::format("{}", fmt::join(arg->words, " "))),
                           fish_quoted(arg->help));
      continue;
    }
    std::string line = prefix;
    if (arg->short_form != 0) line += fmt::format(" -s {}", arg->short_form);
    if (!arg->long_form.empty()) line += " -l " + arg->long_form;
    if (arg->kind == ValueKind::path)
      line += " -r -F";
    else if (arg->takes_value())
      line += " -x";
    out += line + " -d " + fish_quoted(arg->help) + "\n";
  }
  for (const Command* sub : visible_subcommands(*path.back()))
    out += fmt::format("{} -f -a {} -d {}\n", prefix, fish_quoted(sub->name), fish_quoted(sub->about));
  return out;
}

// --- elvish and PowerShell -------------------------------------------------

std::string elvish_quoted(std::string_view text) { return single_quoted(text, "''"); }
std::string powershell_quoted(std::string_view text) { return single_quoted(text, "''"); }

std::string elvish_candidates(const CommandPath& path) {
  std::string out;
  auto candidate = [&](std::string_view word, std::string_view help) {
    out += fmt::format("            edit:complex-candidate {} &display={}\n", elvish_quoted(word),
                       elvish_quoted(fmt::format("{}  {}", word, help)));
  };
  for (const Arg* arg : visible_args(path))
    for (const auto& word : switch_words(*arg)) candidate(word, arg->help);
  for (const Command* sub : visible_subcommands(*path.back())) candidate(sub->name, sub->about);
  return out;
}

std::string powershell_candidates(const CommandPath& path) {
  std::string out;
  auto result = [&](std::string_view word, std::string_view kind, std::string_view help) {
    out += fmt::format("            [CompletionResult]::new({}, {}, [CompletionResultType]::{}, {})\n",
                       powershell_quoted(word), powershell_quoted(word), kind,
                       powershell_quoted(help.empty() ? word : help));
  };
  for (const Arg* arg : visible_args(path))
    for (const auto& word : switch_words(*arg)) result(word, "ParameterName", arg->help);
  for (const Command* sub : visible_subcommands(*path.back())) result(sub->name, "ParameterValue", sub->about);
  return out;
}

}  // namespace

std::string bash_completion(const Command& root) {
  std::string out = fmt::format("_{}() {{\n", root.name);
  out += "    local i cur prev cmd opts dashdash=\"\"\n    COMPREPLY=()\n";
  out += "    cur=\"${COMP_WORDS[COMP_CWORD]}\"\n    prev=\"\"\n";
  out += "    if ((COMP_CWORD > 0)); then prev=\"${COMP_WORDS[COMP_CWORD - 1]}\"; fi\n";
  out += fmt::format("    cmd=\"{}\"\n", root.name);
  out += "    for i in \"${COMP_WORDS[@]:1:COMP_CWORD-1}\"; do\n";
  out += "        if [[ ${i} == -- ]]; then dashdash=1; fi\n        case \"${cmd},${i}\" in\n";
  out += bash_case_walk(root);
  out += "            *) ;;\n        esac\n    done\n\n    case \"${cmd}\" in\n";
  each_command({&root}, [&](const CommandPath& path) { out += bash_command_block(path); });
  out += "    esac\n}\n\n";
  out += fmt::format("complete -F _{0} -o bashdefault -o default {0}\n", root.name);
  return out;
}

std::string zsh_completion(const Command& root) {
  std::string out = fmt::format("#compdef {}\n\n", root.name);
  zsh_functions({&root}, out);
  out += fmt::format("if [ \"$funcstack[1]\" = \"_{0}\" ]; then\n    _{0} \"$@\"\nelse\n    compdef _{0} {0}\nfi\n",
                     root.name);
  return out;
}

std::string fish_completion(const Command& root) {
  std::vector<std::string> known;
  each_command({&root}, [&](const CommandPath& path) {
    if (path.size() > 1) known.push_back(fish_quoted(joined_names(path, " ")));
  });
  std::string out = fmt::format(
      "# The subcommand path typed so far, matched against the known ones.\n"
      "function __{}_at\n    set -l known {}\n    set -l path {}\n",
      root.name, fmt::join(known, " "), root.name);
  out += "    set -l tokens (commandline -opc)\n    set -e tokens[1]\n    for token in $tokens\n";
  out += "        if contains -- \"$path $token\" $known\n            set path \"$path $token\"\n        end\n";
  out += "    end\n    test \"$path\" = \"$argv[1]\"\nend\n\n";
  out += fmt::format("complete -c {} -f\n", root.name);
  each_command({&root}, [&](const CommandPath& path) { out += fish_lines(path); });
  return out;
}

std::string elvish_completion(const Command& root) {
  std::string out = "use builtin\nuse str\n\n";
  out += fmt::format("set edit:completion:arg-completer[{}] = {{|@words|\n", root.name);
  out += "    var completions = [\n";
  each_command({&root}, [&](const CommandPath& path) {
    out +=
        fmt::format("        &{}= {{\n{}        }}\n", elvish_quoted(joined_names(path, ";")), elvish_candidates(path));
  });
  out += "    ]\n";
  out += fmt::format("    var command = {}\n", elvish_quoted(root.name));
  out += "    for word $words[1..-1] {\n";
  out +=
      "        if (has-key $completions $command';'$word) {\n            set command = $command';'$word\n        }\n";
  out += "    }\n    $completions[$command]\n}\n";
  return out;
}

std::string powershell_completion(const Command& root) {
  std::string out =
      "using namespace System.Management.Automation\nusing namespace System.Management.Automation.Language\n\n";
  out +=
      fmt::format("Register-ArgumentCompleter -Native -CommandName {} -ScriptBlock {{\n", powershell_quoted(root.name));
  out += "    param($wordToComplete, $commandAst, $cursorPosition)\n\n";
  out += fmt::format("    $command = {}\n", powershell_quoted(root.name));
  out += "    $known = @(\n";
  each_command({&root},
               [&](const CommandPath& path) { out += "        " + powershell_quoted(joined_names(path, ";")) + "\n"; });
  out += "    )\n";
  out += "    foreach ($element in $commandAst.CommandElements | Select-Object -Skip 1) {\n";
  out +=
      "        if ($element -isnot [StringConstantExpressionAst] -or $element.Value -eq $wordToComplete) { break }\n";
  out += "        if ($known -contains \"$command;$($element.Value)\") { $command = \"$command;$($element.Value)\" }\n";
  out += "    }\n\n    $completions = @(switch ($command) {\n";
  each_command({&root}, [&](const CommandPath& path) {
    out += fmt::format("        {} {{\n{}            break\n        }}\n", powershell_quoted(joined_names(path, ";")),
                       powershell_candidates(path));
  });
  out += "    })\n\n";
  out += "    $completions.Where{ $_.CompletionText -like \"$wordToComplete*\" } |\n";
  out += "        Sort-Object -Property ListItemText\n}\n";
  return out;
}

}  // namespace cli::args
