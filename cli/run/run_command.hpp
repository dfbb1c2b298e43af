// `orbalen run`: one item field, the references of an env file or one
// environment of a project, injected into a child's environment; the
// child's exit status becomes ours.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "cli/cli_record.hpp"
#include "cli/commands/command_env.hpp"

namespace cli::run {

struct InjectedVariable {
  std::string name;
  base::SecretString value;
  bool use_only_mask = false;  // the core's "use only" mask, not the secret
};

struct Collected {
  std::vector<InjectedVariable> variables;
  std::vector<std::string> non_secret_names;
};

DispatchResult run_command(CommandEnv& env, const cmd::Run& options);

// The variables by the first form that applies (project, env file, item).
std::expected<Collected, DispatchFailure> collect_variables(CommandEnv& env, const cmd::Run& options, bool agent);

// The env-file form's reading of its text: (line number, name, reference)
// for every line that is not blank or a comment; the first bad line fails.
struct EnvFileLine {
  std::size_t number = 0;
  std::string name;
  std::string reference;
};
std::expected<std::vector<EnvFileLine>, DispatchFailure> parse_env_file(ipc::Lang lang, std::string_view text);

// The item a reference names, for asking the user to open it.
std::string reference_item_query(std::string_view reference);

// Whether `inner` is `outer` or below it, by whole path components.
bool path_within(const std::string& inner, const std::string& outer);

// The child's environment: ours, minus the injected names, plus the
// injected values; every string in wiping storage.
class ChildEnvironment {
 public:
  // Fails naming a variable whose value holds a NUL byte.
  static std::expected<ChildEnvironment, std::string> build(char* const* base,
                                                            const std::vector<InjectedVariable>& variables);
  char* const* envp() noexcept { return pointers_.data(); }
  void wipe() noexcept;

 private:
  std::vector<base::SecretString> entries_;
  std::vector<char*> pointers_;
};

}  // namespace cli::run
