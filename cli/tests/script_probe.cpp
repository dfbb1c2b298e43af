// Prints a completion script or the manual page made from the command
// tree, as the `completions` and `man` commands will: the tree built and
// localised in the language given.
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/args/completions.hpp"
#include "cli/args/manpage.hpp"
#include "cli/command_tree.hpp"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string_view kind = argv[1];
  const auto lang = std::string_view(argv[2]) == "zh" ? cli::ipc::Lang::zh : cli::ipc::Lang::en;
  const cli::args::Command root = cli::top_level_command(lang);
  std::string text;
  if (kind == "bash")
    text = cli::args::bash_completion(root);
  else if (kind == "zsh")
    text = cli::args::zsh_completion(root);
  else if (kind == "fish")
    text = cli::args::fish_completion(root);
  else if (kind == "elvish")
    text = cli::args::elvish_completion(root);
  else if (kind == "powershell")
    text = cli::args::powershell_completion(root);
  else if (kind == "man")
    text = cli::args::manual_page(root);
  else
    return 2;
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
