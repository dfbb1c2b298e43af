#include "cli/args/parser.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "cli/args/help.hpp"
#include "cli/text/joined.hpp"
#include "generated/cli/l10n/cli_localizations.hpp"

namespace cli::args {

namespace {

struct Level {
  const Command* command;
  Matches* matches;
  bool any_token = false;
  std::size_t next_positional = 0;
};

// The parser writes English; the entry puts a Chinese run's errors in
// Chinese from the same rows.
const l10n::CliLocalizations& english() noexcept { return l10n::CliLocalizations::en(); }

std::string listed(const std::vector<std::string>& words) { return joined(words, english().parse_list_separator()); }

class Parser {
 public:
  Parser(const Command& root, std::span<const std::string_view> arguments) : arguments_(arguments) {
    levels_.push_back({&root, &result_});
  }

  std::expected<Matches, ParseError> run() {
    if (auto failed = read_tokens(); !failed) return std::unexpected(std::move(failed.error()));
    for (std::size_t i = 0; i < levels_.size(); ++i)
      if (auto failed = validate(i); !failed) return std::unexpected(std::move(failed.error()));
    for (auto& level : levels_) fill_defaults(level);
    return std::move(result_);
  }

 private:
  using Step = std::expected<void, ParseError>;

  Level& current() { return levels_.back(); }

  CommandPath path() const {
    CommandPath out;
    for (const auto& level : levels_) out.push_back(level.command);
    return out;
  }

  ParseError failure(ErrorKind kind, std::string message) const {
    ParseError error;
    error.kind = kind;
    error.text = english().parse_failure(message, render_usage(path()));
    return error;
  }

  ParseError utf8_failure() const {
    return failure(ErrorKind::invalid_utf8, std::string(english().parse_invalid_utf8()));
  }

  ParseError unknown_argument(std::string_view token) const {
    if (!base::is_valid_utf8(token)) return utf8_failure();
    ParseError error = failure(ErrorKind::unknown_argument, english().parse_unknown_argument(token));
    error.argument = {std::string(token)};
    return error;
  }

  Step read_tokens() {
    bool after_separator = false;
    for (pos_ = 0; pos_ < arguments_.size(); ++pos_) {
      std::string_view token = arguments_[pos_];
      current().any_token = true;
      Step step;
      if (after_separator)
        step = take_positional(token, true);
      else if (token == "--")
        after_separator = true;
      else if (token.starts_with("--"))
        step = take_long(token.substr(2));
      else if (token.starts_with("-") && token.size() > 1)
        step = take_shorts(token);
      else if (!current().command->subcommands.empty())
        step = enter_subcommand(token);
      else
        step = take_positional(token, false);
      if (!step) return step;
    }
    return {};
  }

  Step enter_subcommand(std::string_view name) {
    const Command* sub = current().command->find_subcommand(name);
    if (sub == nullptr) {
      if (!base::is_valid_utf8(name)) return std::unexpected(utf8_failure());
      ParseError error = failure(ErrorKind::invalid_subcommand, english().parse_invalid_subcommand(name));
      error.subcommand = std::string(name);
      return std::unexpected(std::move(error));
    }
    Matches& parent = *current().matches;
    parent.subcommand = sub->name;
    parent.sub.emplace_back();
    levels_.push_back({sub, &parent.sub.back()});
    return {};
  }

  // The argument a switch names: the command's own, else a global one of a
  // command above it. Also gives the level that stores its values.
  std::pair<const Arg*, std::size_t> find_switch(auto&& matches_switch) const {
    for (std::size_t i = levels_.size(); i-- > 0;) {
      for (const Arg& arg : levels_[i].command->args) {
        if (arg.is_positional() || !matches_switch(arg)) continue;
        if (i + 1 == levels_.size() || arg.global) return {&arg, i};
      }
    }
    return {nullptr, 0};
  }

  Step take_long(std::string_view body) {
    std::size_t equals = body.find('=');
    std::string_view name = body.substr(0, equals);
    auto [arg, level] = find_switch([&](const Arg& a) { return !a.long_form.empty() && a.long_form == name; });
    if (arg == nullptr) return std::unexpected(unknown_argument(fmt::format("--{}", name)));
    std::optional<std::string_view> attached;
    if (equals != std::string_view::npos) attached = body.substr(equals + 1);
    return take_switch(*arg, level, attached);
  }

  Step take_shorts(std::string_view token) {
    for (std::size_t i = 1; i < token.size(); ++i) {
      char c = token[i];
      auto [arg, level] = find_switch([&](const Arg& a) { return a.short_form == c; });
      if (arg == nullptr) return std::unexpected(unknown_argument(std::string{'-', c}));
      if (!arg->takes_value()) {
        if (auto step = take_switch(*arg, level, std::nullopt); !step) return step;
        continue;
      }
      std::string_view rest = token.substr(i + 1);
      if (rest.starts_with("=")) rest.remove_prefix(1);
      return take_switch(*arg, level, rest.empty() ? std::nullopt : std::optional(rest));
    }
    return {};
  }

  Step take_switch(const Arg& arg, std::size_t level, std::optional<std::string_view> attached) {
    if (arg.action == Action::help) return std::unexpected(help(arguments_[pos_] != "-h"));
    if (arg.action == Action::version) {
      ParseError error;
      error.kind = ErrorKind::display_version;
      error.text = render_version(*levels_.front().command);
      return std::unexpected(std::move(error));
    }
    if (!arg.takes_value()) {
      if (attached) {
        ParseError error =
            failure(ErrorKind::too_many_values, english().parse_unexpected_value(*attached, display_name(arg)));
        error.argument = {display_name(arg)};
        error.value = std::string(*attached);
        return std::unexpected(std::move(error));
      }
      return store(arg, level, "true");
    }
    if (attached) return store(arg, level, *attached);
    if (pos_ + 1 >= arguments_.size() || looks_like_switch(arguments_[pos_ + 1])) {
      ParseError error = failure(ErrorKind::too_few_values, english().parse_value_missing(display_name(arg)));
      error.argument = {display_name(arg)};
      return std::unexpected(std::move(error));
    }
    return store(arg, level, arguments_[++pos_]);
  }

  static bool looks_like_switch(std::string_view token) { return token.size() > 1 && token.starts_with("-"); }

  ParseError help(bool long_help) const {
    ParseError error;
    error.kind = ErrorKind::display_help;
    error.text = render_help(path(), long_help);
    return error;
  }

  Step take_positional(std::string_view token, bool after_separator) {
    const Command& command = *current().command;
    std::vector<const Arg*> positionals;
    for (const Arg& arg : command.args)
      if (arg.is_positional() && arg.last == after_separator) positionals.push_back(&arg);
    if (after_separator && positionals.empty())
      for (const Arg& arg : command.args)
        if (arg.is_positional() && !arg.last) positionals.push_back(&arg);
    std::size_t& next = after_separator ? trailing_index_ : current().next_positional;
    if (next >= positionals.size()) return std::unexpected(unknown_argument(token));
    const Arg& arg = *positionals[next];
    if (!arg.repeatable) ++next;
    return store(arg, levels_.size() - 1, token);
  }

  Step check_relations(const Arg& arg, const Level& level) const {
    const Matches& matches = *level.matches;
    if (!arg.repeatable && matches.has(arg.id) && arg.is_positional() == false) {
      ParseError error = failure(ErrorKind::argument_conflict, english().parse_argument_repeated(display_name(arg)));
      error.argument = {display_name(arg)};
      error.prior = display_name(arg);
      return std::unexpected(std::move(error));
    }
    for (const Arg& other : level.command->args) {
      if (!matches.has(other.id) || other.id == arg.id) continue;
      bool clash = std::ranges::find(arg.conflicts, other.id) != arg.conflicts.end() ||
                   std::ranges::find(other.conflicts, arg.id) != other.conflicts.end();
      if (!clash) continue;
      ParseError error = failure(ErrorKind::argument_conflict,
                                 english().parse_argument_conflict(display_name(arg), display_name(other)));
      error.argument = {display_name(arg)};
      error.prior = display_name(other);
      return std::unexpected(std::move(error));
    }
    return {};
  }

  ParseError bad_value(ErrorKind kind, const Arg& arg, std::string_view value, std::string_view reason) const {
    std::string message = english().parse_invalid_value(value, display_name(arg));
    if (!reason.empty()) message += fmt::format(": {}", reason);
    if (!arg.words.empty()) message += english().parse_possible_values(listed(arg.words));
    ParseError error = failure(kind, message);
    error.argument = {display_name(arg)};
    error.value = std::string(value);
    error.valid_values = arg.words;
    return error;
  }

  Step check_value(const Arg& arg, std::string_view value) const {
    if (arg.kind != ValueKind::path && !base::is_valid_utf8(value)) return std::unexpected(utf8_failure());
    if (arg.kind == ValueKind::u32 || arg.kind == ValueKind::u64) {
      std::uint64_t limit = arg.kind == ValueKind::u32 ? std::numeric_limits<std::uint32_t>::max()
                                                       : std::numeric_limits<std::uint64_t>::max();
      std::uint64_t number = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
      if (value.empty() || ec == std::errc::invalid_argument || end != value.data() + value.size())
        return std::unexpected(bad_value(ErrorKind::value_validation, arg, value, "invalid digit found in string"));
      if (ec == std::errc::result_out_of_range || number > limit)
        return std::unexpected(
            bad_value(ErrorKind::value_validation, arg, value, fmt::format("{} is not in 0..={}", value, limit)));
    }
    if (arg.kind == ValueKind::word && std::ranges::find(arg.words, value) == arg.words.end())
      return std::unexpected(bad_value(ErrorKind::invalid_value, arg, value, ""));
    return {};
  }

  Step store(const Arg& arg, std::size_t level_index, std::string_view value) {
    Level& level = levels_[level_index];
    if (auto step = check_relations(arg, level); !step) return step;
    if (auto step = check_value(arg, value); !step) return step;
    auto& values = level.matches->values[arg.id];
    if (!arg.comma_split) {
      values.emplace_back(value);
      return {};
    }
    for (std::size_t start = 0;;) {
      std::size_t comma = value.find(',', start);
      values.emplace_back(value.substr(start, comma - start));
      if (comma == std::string_view::npos) return {};
      start = comma + 1;
    }
  }

  Step validate(std::size_t index) const {
    const Level& level = levels_[index];
    const Command& command = *level.command;
    bool has_sub = index + 1 < levels_.size();
    if (!has_sub && command.help_when_empty && !level.any_token) {
      ParseError error = failure(ErrorKind::display_help_on_missing_argument_or_subcommand, "");
      error.text = render_help(path_to(index), false);
      return std::unexpected(std::move(error));
    }
    std::vector<std::string> missing;
    for (const Arg& arg : command.args)
      if (arg.required && !level.matches->has(arg.id)) missing.push_back(display_name(arg));
    for (const Arg& arg : command.args) {
      if (!level.matches->has(arg.id)) continue;
      for (const auto& needed : arg.requires_ids)
        if (!level.matches->has(needed))
          if (const Arg* other = command.find_arg(needed)) missing.push_back(display_name(*other));
    }
    if (!missing.empty()) {
      std::string list;
      for (const auto& name : missing) list += "\n  " + name;
      ParseError error =
          failure_at(index, ErrorKind::missing_required_argument, english().parse_missing_required(list));
      error.argument = missing;
      return std::unexpected(std::move(error));
    }
    if (!has_sub && command.subcommand_required) {
      std::vector<std::string> names;
      for (const Command* sub : visible_subcommands(command)) names.push_back(sub->name);
      return std::unexpected(failure_at(index, ErrorKind::missing_subcommand,
                                        english().parse_missing_subcommand(command.name, listed(names))));
    }
    return {};
  }

  CommandPath path_to(std::size_t index) const {
    CommandPath out;
    for (std::size_t i = 0; i <= index; ++i) out.push_back(levels_[i].command);
    return out;
  }

  ParseError failure_at(std::size_t index, ErrorKind kind, std::string message) const {
    ParseError error;
    error.kind = kind;
    error.text = english().parse_failure(message, render_usage(path_to(index)));
    return error;
  }

  static void fill_defaults(Level& level) {
    for (const Arg& arg : level.command->args)
      if (arg.default_value && !level.matches->has(arg.id))
        level.matches->values[arg.id].emplace_back(*arg.default_value);
  }

  std::span<const std::string_view> arguments_;
  Matches result_;
  std::vector<Level> levels_;
  std::size_t pos_ = 0;
  std::size_t trailing_index_ = 0;
};

}  // namespace

const std::vector<base::SecretString>* Matches::find(std::string_view id) const {
  auto it = values.find(id);
  return it == values.end() ? nullptr : &it->second;
}

bool ParseError::is_help_or_version() const noexcept {
  return kind == ErrorKind::display_help || kind == ErrorKind::display_version ||
         kind == ErrorKind::display_help_on_missing_argument_or_subcommand;
}

bool ParseError::to_stdout() const noexcept {
  return kind == ErrorKind::display_help || kind == ErrorKind::display_version;
}

int ParseError::exit_status() const noexcept { return to_stdout() ? 0 : 2; }

std::expected<Matches, ParseError> parse(const Command& root, std::span<const std::string_view> arguments) {
  return Parser(root, arguments).run();
}

}  // namespace cli::args
