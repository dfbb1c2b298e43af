#include "cli/commands/simple_commands.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "base/atomic_file.hpp"
#include "base/json/writer.hpp"
#include "base/utf8.hpp"
#include "cli/args/completions.hpp"
#include "cli/args/manpage.hpp"
#include "cli/command_tree.hpp"
#include "cli/commands/item_words.hpp"
#include "cli/ipc/identity.hpp"
#include "cli/ipc/wait.hpp"
#include "cli/l10n/texts.hpp"

namespace cli {

namespace {

using base::json::Layout;
using base::json::Writer;

std::string default_project_name(const std::filesystem::path& folder) {
  const auto last = folder.filename();
  if (last.empty()) return "project";
  return base::lossy_utf8(last.string());
}

}  // namespace

DispatchResult run_status(CommandEnv& env) {
  auto status = ipc::call_app_with_wait<ipc::StatusReply>(env.client, env.endpoint, ipc::GetStatus{}, ipc::source_cli);
  if (!status) return command_failure(status.error());
  if (env.json) {
    write_stdout(fmt::format(R"({{"protocol_version":{},"running":{},"unlocked":{}}})"
                             "\n",
                             status->protocol_version, status->running, status->unlocked));
    return status->unlocked ? 0 : status_locked_exit;
  }
  const auto lang = env.lang();
  const auto& t = env.texts();
  write_stdout(fmt::format("{}{}\n{}{}\n{}v{}\n", t.status_running(), yes_no(lang, status->running),
                           t.status_unlocked(), yes_no(lang, status->unlocked), t.status_protocol(),
                           status->protocol_version));
  return status->unlocked ? 0 : status_locked_exit;
}

DispatchResult run_generate(CommandEnv& env, const cmd::Generate& options) {
  ipc::CliGenerate request;
  request.length = options.length;
  if (options.no_lowercase) request.lowercase = false;
  if (options.no_uppercase) request.uppercase = false;
  if (options.no_digits) request.digits = false;
  if (options.no_symbols) request.symbols = false;
  if (options.exclude_ambiguous) request.exclude_ambiguous = true;
  auto generated = ipc::call_app_with_wait<ipc::CliGenerateReply>(env.client, env.endpoint, request, ipc::source_cli);
  if (!generated) return command_failure(generated.error());
  base::SecretString out;
  if (env.json) {
    Writer w(out, Layout::compact);
    w.begin_object();
    w.key("entropy_bits");
    w.number(generated->entropy_bits);  // a value that is not finite is written as null
    w.key("password");
    w.string(generated->password.view());
    w.end_object();
  } else {
    out.append(generated->password.view());
  }
  out.append("\n");
  write_stdout(out.view());
  return 0;
}

DispatchResult run_init(ipc::Lang lang, const cmd::Init& options) {
  const auto& t = l10n::texts(lang);
  std::error_code error;
  const auto folder = std::filesystem::current_path(error);
  if (error) return command_failure(t.init_folder_unreadable(error.message()));
  const std::string name = options.name ? *options.name : default_project_name(folder);
  const auto target = folder / ".orbalen";
  std::error_code absent;
  if (std::filesystem::symlink_status(target, absent).type() != std::filesystem::file_type::not_found && !absent &&
      !options.force)
    return command_failure(t.init_file_exists(target.string()));
  const std::string line = fmt::format("project = \"{}\"", name);
  if (auto written = base::write_file_atomic(target, line + "\n"); !written) {
    const std::string reason =
        written.error().os_error != 0 ? std::strerror(written.error().os_error) : written.error().what;
    return command_failure(t.init_write_failed(target.string(), reason));
  }
  write_stdout(t.init_written(target.string(), line, t.init_written_note()));
  return 0;
}

DispatchResult run_completions(ipc::Lang lang, Shell shell) {
  const args::Command root = top_level_command(lang);
  switch (shell) {
    case Shell::bash: write_stdout(args::bash_completion(root)); break;
    case Shell::elvish: write_stdout(args::elvish_completion(root)); break;
    case Shell::fish: write_stdout(args::fish_completion(root)); break;
    case Shell::powershell: write_stdout(args::powershell_completion(root)); break;
    case Shell::zsh: write_stdout(args::zsh_completion(root)); break;
  }
  return 0;
}

DispatchResult run_man(ipc::Lang lang) {
  const std::string page = args::manual_page(top_level_command(lang));
  errno = 0;
  const bool written = std::fwrite(page.data(), 1, page.size(), stdout) == page.size() && std::fflush(stdout) == 0;
  if (!written) return command_failure(l10n::texts(lang).man_page_failed(std::strerror(errno != 0 ? errno : EIO)));
  return 0;
}

}  // namespace cli
