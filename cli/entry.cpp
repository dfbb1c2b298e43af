#include "cli/entry.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_tree.hpp"
#include "cli/entry_messages.hpp"
#include "platform/dumpable.hpp"

namespace cli {

namespace {

void write_all(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

int report_early(const args::ParseError& error, ipc::Lang lang) {
  EarlyOutput output = early_output(error, lang);
  write_all(output.to_stdout ? stdout : stderr, output.text);
  return output.status;
}

}  // namespace

int run_entry(std::span<const std::string_view> arguments, const Dispatcher& dispatcher) {
  // The language is fixed before the first text of the definition.
  const ipc::Lang lang = ipc::detect_language();
  const args::Command root = top_level_command(lang);
  auto matches = args::parse(root, arguments);
  if (!matches) return report_early(matches.error(), lang);
  auto record = to_cli(*matches);
  if (!record) return report_early(record.error(), lang);
  DispatchResult outcome = dispatcher(*record, lang);
  if (outcome) return *outcome;
  write_all(stderr, error_line(outcome.error().message, lang));
  return outcome.error().status;
}

int main(int argc, char** argv) {
  // Secrets pass through us: no core files, no reading of our memory by
  // other processes of the user (the requests that need us readable at
  // their admission turn it on for that moment).
  platform::set_dumpable(false);
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return run_entry(arguments, dispatch);
}

}  // namespace cli
