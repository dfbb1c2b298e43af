/*
 * Turns a command record into a line of text that shows its kind and its fields. record_line puts
 * the json flag in front and calls describe, which visits the command variant and picks the
 * function for the kind it holds. Those functions chain calls on a Line, so fields appear in call
 * order. A project command is a variant inside the variant and goes through the other describe.
 */
#include "cli/tests/record_describe.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>

namespace cli::testing {
namespace {

// Collects the text from the command's name onwards. Each call adds a blank, the field's name, `=`
// and the value, so an instance is meant to be built and read within one expression.
class Line {
 public:
  explicit Line(std::string_view name) : text_(name) {}
  Line& text(std::string_view id, const std::string& value) { return add(id, quote(value)); }
  // An absent value is a bare `-`, while a present value of one dash is `"-"` in quotes. That
  // keeps absent, empty (`""`) and dash apart.
  Line& text(std::string_view id, const std::optional<std::string>& value) {
    return add(id, value ? quote(*value) : "-");
  }
  // The secret's text is copied out in the clear, so the line shows the actual value and not a
  // mask.
  Line& text(std::string_view id, const std::optional<base::SecretString>& value) {
    return add(id, value ? quote(std::string(value->view())) : "-");
  }
  // A path is written in the platform's native form, with the same dash when there is none.
  Line& path(std::string_view id, const std::optional<std::filesystem::path>& value) {
    return add(id, value ? quote(value->string()) : "-");
  }
  Line& flag(std::string_view id, bool value) { return add(id, value ? "true" : "false"); }
  Line& number(std::string_view id, std::uint64_t value) { return add(id, std::to_string(value)); }
  // Taken when the field is an optional number. A plain integer goes to the overload above,
  // because a conversion between integers is preferred to building an optional.
  Line& number(std::string_view id, std::optional<std::uint32_t> value) {
    return add(id, value ? std::to_string(*value) : "-");
  }
  // Each element is quoted before joining, so {"A", "B"} gives `["A","B"]` and one element `A,B`
  // gives `["A,B"]`. An empty list is `[]`, with no dash.
  Line& list(std::string_view id, const std::vector<std::string>& values) {
    std::vector<std::string> quoted;
    for (const auto& value : values) quoted.push_back(quote(value));
    return add(id, fmt::format("[{}]", fmt::join(quoted, ",")));
  }
  const std::string& str() const { return text_; }

 private:
  // The value stands between the quotes as it is; backslashes and quotes inside it aren't escaped.
  static std::string quote(const std::string& value) { return "\"" + value + "\""; }
  // Returns the same object so that calls can be chained on a temporary. The temporary lives until
  // the end of the full expression, and str() at the end of the chain is copied into the returned
  // string before that.
  Line& add(std::string_view id, const std::string& value) {
    text_ += fmt::format(" {}={}", id, value);
    return *this;
  }
  std::string text_;
};

}  // namespace

// For a project command; the result carries no `Project` prefix, which the describe for whole
// commands adds.
std::string describe(const cli::ProjectCommand& command) {
  using namespace cli;
  using namespace project_cmd;
  // std::visit needs a call for each kind the variant can hold, so a kind added without one here
  // doesn't compile. A field added to an existing kind gives no such error and stays out of the
  // text until it is written here.
  struct Visitor {
    // With no fields to add, the line is just the name.
    std::string operator()(const List&) { return Line("List").str(); }
    std::string operator()(const Get& c) {
      return Line("Get").text("name", c.name).text("stage", c.stage).flag("values", c.values).str();
    }
    std::string operator()(const Export& c) {
      return Line("Export").text("name", c.name).text("stage", c.stage).path("output", c.output).str();
    }
    // The fields are printed whether or not they were given, so a line shows both what was set and
    // what was left absent.
    std::string operator()(const Set& c) {
      return Line("Set")
          .text("name", c.name)
          .text("key", c.key)
          .text("stage", c.stage)
          .text("value", c.value)
          .text("reference", c.reference)
          .text("field", c.field)
          .flag("plain", c.plain)
          .text("description", c.description)
          .str();
    }
    std::string operator()(const Unset& c) {
      return Line("Unset").text("name", c.name).text("key", c.key).text("stage", c.stage).str();
    }
    std::string operator()(const Link& c) {
      return Line("Link").text("name", c.name).text("stage", c.stage).text("item", c.item).text("label", c.label).str();
    }
    std::string operator()(const Unlink& c) {
      return Line("Unlink").text("name", c.name).text("stage", c.stage).text("item", c.item).str();
    }
    std::string operator()(const Env& c) {
      return Line("Env").text("name", c.name).text("stage", c.stage).text("url", c.url).str();
    }
    std::string operator()(const Open& c) {
      return Line("Open").text("name", c.name).text("stage", c.stage).text("duration", c.duration).str();
    }
  };
  return std::visit(Visitor{}, command);
}

// Some kinds share a name with a project command, such as List and Get, but come from another
// namespace and have other fields. The local using directives decide which set is meant.
std::string describe(const cli::CliCommand& command) {
  using namespace cli;
  using namespace cmd;
  struct Visitor {
    // A kind without fields returns its name directly, the same text an empty Line would give.
    std::string operator()(const Status&) { return "Status"; }
    std::string operator()(const Init& c) { return Line("Init").text("name", c.name).flag("force", c.force).str(); }
    std::string operator()(const List& c) { return Line("List").text("kind", c.kind).str(); }
    std::string operator()(const Search& c) { return Line("Search").text("query", c.query).str(); }
    std::string operator()(const Get& c) {
      return Line("Get").text("selector", c.selector).text("field", c.field).str();
    }
    std::string operator()(const Request& c) {
      return Line("Request")
          .text("name", c.name)
          .text("host", c.host)
          .text("username", c.username)
          .text("reason", c.reason)
          .str();
    }
    std::string operator()(const Read& c) { return Line("Read").text("reference", c.reference).str(); }
    std::string operator()(const Inject& c) {
      return Line("Inject").path("in_file", c.in_file).path("out_file", c.out_file).str();
    }
    std::string operator()(const Generate& c) {
      return Line("Generate")
          .number("length", c.length)
          .flag("no_lowercase", c.no_lowercase)
          .flag("no_uppercase", c.no_uppercase)
          .flag("no_digits", c.no_digits)
          .flag("no_symbols", c.no_symbols)
          .flag("exclude_ambiguous", c.exclude_ambiguous)
          .str();
    }
    // Hands the inner command to the other describe and keeps its text unchanged after the prefix,
    // so a project listing reads `Project List`, distinct from the plain `List`.
    std::string operator()(const Project& c) { return "Project " + describe(c.command); }
    // `only` and `argv` are lists, so the borders between arguments stay visible: `["echo","a b"]`
    // is two arguments, not three.
    std::string operator()(const Run& c) {
      return Line("Run")
          .text("project", c.project)
          .text("stage", c.stage)
          .list("only", c.only)
          .flag("allow_foreign", c.allow_foreign)
          .text("selector", c.selector)
          .text("env_var", c.env_var)
          .text("field", c.field)
          .path("env_file", c.env_file)
          .flag("stop_on_lock", c.stop_on_lock)
          .list("argv", c.argv)
          .str();
    }
    std::string operator()(const Copy& c) {
      return Line("Copy")
          .text("selector", c.selector)
          .text("field", c.field)
          .number("clear_after", c.clear_after)
          .str();
    }
    std::string operator()(const ClearClipboard& c) { return Line("ClearClipboard").number("delay", c.delay).str(); }
    std::string operator()(const Completions& c) {
      // The shell is shown by its name, made into a std::string first because that is the type
      // text() takes.
      return Line("Completions").text("shell", std::string(shell_name(c.shell))).str();
    }
    std::string operator()(const Man&) { return "Man"; }
    std::string operator()(const NativeHost&) { return "NativeHost"; }
    std::string operator()(const Mcp&) { return "Mcp"; }
    std::string operator()(const InstallMcpHost&) { return "InstallMcpHost"; }
    std::string operator()(const InstallNativeHost& c) {
      return Line("InstallNativeHost").list("extension_ids", c.extension_ids).str();
    }
    std::string operator()(const Create& c) {
      return Line("Create")
          .text("title", c.title)
          .text("username", c.username)
          .text("password", c.password)
          .flag("password_stdin", c.password_stdin)
          .text("url", c.url)
          .text("notes", c.notes)
          .str();
    }
    std::string operator()(const Edit& c) {
      return Line("Edit").text("selector", c.selector).text("field", c.field).text("value", c.value).str();
    }
    std::string operator()(const Delete& c) { return Line("Delete").text("selector", c.selector).str(); }
  };
  // The visitor holds no state, so a temporary is enough.
  return std::visit(Visitor{}, command);
}

// The line break is part of the result, so several records can be joined without a separator.
std::string record_line(const Cli& record) {
  return fmt::format("json={} {}\n", record.json, describe(record.command));
}

}  // namespace cli::testing
