// Tool results: the success and error forms, and the shapers that turn the
// desktop program's replies into a text and a structured value.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "base/secret.hpp"
#include "cli/ipc/language.hpp"
#include "cli/ipc/replies.hpp"

namespace cli::mcp {

// null for none, else the text.
template <class Text>
base::json::Value json_optional_text(const std::optional<Text>& text) {
  if (!text) return base::json::Value(nullptr);
  return base::json::Value(std::string_view(*text));
}
base::json::Array json_texts(const std::vector<std::string>& items);
base::json::Array json_texts(const std::vector<base::SecretString>& items);

struct ToolOutput {
  base::SecretString text;  // may hold a secret; wiped when released
  base::json::Object structured;
};

// {content: [text item], isError: false, structuredContent}; the output's
// text storage is wiped once copied.
base::json::Value ok_result(ToolOutput output);
// {content: [text item], isError: true}.
base::json::Value error_result(std::string_view message);
// The text is the compact JSON of the object.
ToolOutput json_output(base::json::Object structured);

base::json::Array item_summaries_json(const std::vector<ipc::CliItemSummary>& items);
// The listing tools; the hint that narrows a cut listing differs.
enum class ListingTool : std::uint8_t { list, search };
// Where a listing tool's next result starts: the position in the whole
// listing and the stamp of the listing it was cut from.
struct ListingCursor {
  std::uint32_t offset = 0;
  std::string stamp;
};
std::string cursor_text(const ListingCursor& cursor);
// None for a text that cursor_text did not write.
std::optional<ListingCursor> read_cursor(std::string_view text);
// One result of a listing tool: the page's items and their number, the
// whole listing's number, the cursor of the rest when some is left, and a
// hint when nothing matched or the listing was cut. `offset` is where the
// page starts in the whole listing.
base::json::Object list_output(const ipc::CliListPage& page, std::uint32_t offset, ListingTool tool, ipc::Lang lang);
base::json::Object item_detail_object(const ipc::CliItemDetail& item);
// The one field asked for, with only what names the item beside it.
base::json::Object item_field_object(const ipc::CliItemDetail& item);
base::json::Object access_object(const ipc::AccessReply& reply);
ToolOutput resolve_output(const ipc::ResolveReply& reply);
ToolOutput generate_output(const ipc::CliGenerateReply& reply);
ToolOutput fill_login_output(const ipc::FillLoginReply& reply, ipc::Lang lang);
ToolOutput fill_app_output(const ipc::FillAppReply& reply, ipc::Lang lang);

// The status object from a status reply or the failure of the request.
base::json::Object status_object(const std::expected<ipc::StatusReply, std::string>& status,
                                 const std::optional<std::string>& current_project, std::string_view cli,
                                 ipc::Lang lang);

// How a user starts this program from a shell: "orbalen" when PATH leads to
// this very executable, else its path quoted for a POSIX shell.
std::string cli_invocation();
// The invocation for a given executable and PATH (both already known).
std::string cli_invocation_for(const std::optional<std::string>& executable, const char* path_variable);
// `text` as one POSIX shell word: as it is when it holds only
// [A-Za-z0-9_./-], else in single quotes with ' written as '\''.
std::string shell_quote(std::string_view text);

}  // namespace cli::mcp
