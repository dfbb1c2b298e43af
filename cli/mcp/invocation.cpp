// The `cli` text of vault_status: what an assistant writes in a shell
// command for the user, so the path is quoted wherever a shell would split
// or expand it.
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "cli/mcp/results.hpp"

namespace cli::mcp {

namespace {

std::optional<std::string> canonical_text(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  return resolved.string();
}

bool path_leads_to(const char* path_variable, const std::string& executable) {
  if (path_variable == nullptr) return false;
  std::string_view rest(path_variable);
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    // An empty entry means the working directory, as a shell reads it.
    const std::filesystem::path candidate =
        std::filesystem::path(folder.empty() ? std::string_view(".") : folder) / "orbalen";
    if (canonical_text(candidate) == executable) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace

std::string shell_quote(std::string_view text) {
  constexpr std::string_view plain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./-";
  if (!text.empty() && text.find_first_not_of(plain) == std::string_view::npos) return std::string(text);
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted.append("'\\''");
    else
      quoted.push_back(c);
  }
  quoted.push_back('\'');
  return quoted;
}

std::string cli_invocation_for(const std::optional<std::string>& executable, const char* path_variable) {
  if (!executable) return "orbalen";
  if (path_leads_to(path_variable, *executable)) return "orbalen";
  return shell_quote(*executable);
}

std::string cli_invocation() { return cli_invocation_for(canonical_text("/proc/self/exe"), std::getenv("PATH")); }

}  // namespace cli::mcp
