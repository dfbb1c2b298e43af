#include "cli/mcp/results.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "cli/l10n/texts.hpp"

namespace cli::mcp {

namespace json = base::json;

namespace {

json::Object summary(const ipc::CliItemSummary& item) {
  json::Object object;
  object.insert_or_assign("id", std::string_view(item.id));
  object.insert_or_assign("title", std::string_view(item.title));
  object.insert_or_assign("kind", std::string_view(item.kind));
  object.insert_or_assign("username", json_optional_text(item.username));
  object.insert_or_assign("urls", json_texts(item.urls));
  object.insert_or_assign("updated_at", item.updated_at);
  object.insert_or_assign("tags", json_texts(item.tags));
  object.insert_or_assign("ai_readable", item.ai_readable);
  if (item.access) object.insert_or_assign("access", std::string_view(*item.access));
  return object;
}

}  // namespace

json::Array json_texts(const std::vector<std::string>& items) {
  json::Array array;
  for (const std::string& item : items) array.emplace_back(std::string_view(item));
  return array;
}
json::Array json_texts(const std::vector<base::SecretString>& items) {
  json::Array array;
  for (const base::SecretString& item : items) array.emplace_back(item);
  return array;
}

json::Value ok_result(ToolOutput output) {
  json::Object item;
  item.insert_or_assign("type", "text");
  item.insert_or_assign("text", json::Value(base::SecretString(output.text.view())));
  json::Object result;
  result.insert_or_assign("content", json::Array{json::Value(std::move(item))});
  result.insert_or_assign("isError", false);
  result.insert_or_assign("structuredContent", std::move(output.structured));
  // SecretString wipes its storage when `output.text` goes out of scope.
  return result;
}

json::Value error_result(std::string_view message) {
  json::Object item;
  item.insert_or_assign("type", "text");
  item.insert_or_assign("text", message);
  json::Object result;
  result.insert_or_assign("content", json::Array{json::Value(std::move(item))});
  result.insert_or_assign("isError", true);
  return result;
}

ToolOutput json_output(json::Object structured) {
  ToolOutput output;
  output.text = json::write_value(json::Value(structured));
  output.structured = std::move(structured);
  return output;
}

json::Array item_summaries_json(const std::vector<ipc::CliItemSummary>& items) {
  json::Array array;
  for (const ipc::CliItemSummary& item : items) array.emplace_back(summary(item));
  return array;
}

std::string cursor_text(const ListingCursor& cursor) { return fmt::format("{}.{}", cursor.offset, cursor.stamp); }

std::optional<ListingCursor> read_cursor(std::string_view text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == text.size()) return std::nullopt;
  ListingCursor cursor;
  const auto [end, error] = std::from_chars(text.data(), text.data() + dot, cursor.offset);
  if (error != std::errc{} || end != text.data() + dot) return std::nullopt;
  cursor.stamp = std::string(text.substr(dot + 1));
  return cursor;
}

json::Object list_output(const ipc::CliListPage& page, std::uint32_t offset, ListingTool tool, ipc::Lang lang) {
  // A core that pages names the whole listing's number; one that answers
  // with the whole listing has given it all.
  const std::uint32_t total = page.total.value_or(offset + page.count);
  json::Object object;
  object.insert_or_assign("count", page.count);
  object.insert_or_assign("total", total);
  object.insert_or_assign("items", item_summaries_json(page.items));
  const auto& t = l10n::texts(lang);
  if (page.next && page.stamp && *page.next > offset) {
    const std::string cursor = cursor_text({*page.next, *page.stamp});
    object.insert_or_assign("next_cursor", std::string_view(cursor));
    const auto shown = static_cast<std::int64_t>(page.count);
    const std::string hint =
        tool == ListingTool::list ? t.mcp_list_cut_hint(shown, total) : t.mcp_search_cut_hint(shown, total);
    object.insert_or_assign("hint", std::string_view(hint));
  } else if (total == 0) {
    object.insert_or_assign("hint", t.mcp_nothing_found_hint());
  }
  return object;
}

json::Object item_detail_object(const ipc::CliItemDetail& item) {
  json::Object object;
  object.insert_or_assign("id", std::string_view(item.id));
  object.insert_or_assign("title", std::string_view(item.title));
  object.insert_or_assign("kind", std::string_view(item.kind));
  object.insert_or_assign("username", json_optional_text(item.username));
  object.insert_or_assign("password", json_optional_text(item.password));
  object.insert_or_assign("urls", json_texts(item.urls));
  object.insert_or_assign("totp_seed", json_optional_text(item.totp_seed));
  object.insert_or_assign("notes", json_optional_text(item.notes));
  object.insert_or_assign("selected_field", json_optional_text(item.selected_field));
  object.insert_or_assign("selected_field_value", json_optional_text(item.selected_field_value));
  object.insert_or_assign("body", item.body);
  object.insert_or_assign("tags", json_texts(item.tags));
  object.insert_or_assign("ai_readable", item.ai_readable);
  object.insert_or_assign("ai_use_only", item.ai_use_only);
  if (!item.custom_fields.empty()) {
    json::Array fields;
    for (const ipc::CliCustomField& field : item.custom_fields) {
      json::Object entry;
      entry.insert_or_assign("label", std::string_view(field.label));
      entry.insert_or_assign("type", std::string_view(field.type));
      entry.insert_or_assign("value", field.value.view());
      fields.emplace_back(std::move(entry));
    }
    object.insert_or_assign("custom_fields", std::move(fields));
  }
  return object;
}

json::Object item_field_object(const ipc::CliItemDetail& item) {
  json::Object object;
  object.insert_or_assign("id", std::string_view(item.id));
  object.insert_or_assign("title", std::string_view(item.title));
  object.insert_or_assign("kind", std::string_view(item.kind));
  object.insert_or_assign("urls", json_texts(item.urls));
  object.insert_or_assign("selected_field", json_optional_text(item.selected_field));
  object.insert_or_assign("selected_field_value", json_optional_text(item.selected_field_value));
  object.insert_or_assign("tags", json_texts(item.tags));
  object.insert_or_assign("ai_readable", item.ai_readable);
  object.insert_or_assign("ai_use_only", item.ai_use_only);
  return object;
}

json::Object access_object(const ipc::AccessReply& reply) {
  json::Object object;
  object.insert_or_assign("status", std::string_view(reply.status));
  if (reply.request_id) object.insert_or_assign("request_id", std::string_view(*reply.request_id));
  object.insert_or_assign("items", item_summaries_json(reply.items));
  json::Array needs;
  for (const ipc::AccessNeedReply& need : reply.needs) {
    json::Object entry;
    entry.insert_or_assign("query", std::string_view(need.query));
    entry.insert_or_assign("status", std::string_view(need.status));
    entry.insert_or_assign("item_ids", json_texts(need.item_ids));
    needs.emplace_back(std::move(entry));
  }
  object.insert_or_assign("needs", std::move(needs));
  object.insert_or_assign("hint", std::string_view(reply.hint));
  if (reply.retry_after_seconds) object.insert_or_assign("retry_after_seconds", *reply.retry_after_seconds);
  return object;
}

ToolOutput resolve_output(const ipc::ResolveReply& reply) {
  ToolOutput output;
  output.text = reply.value.view();
  output.structured.insert_or_assign("value", reply.value.view());
  return output;
}

ToolOutput generate_output(const ipc::CliGenerateReply& reply) {
  ToolOutput output;
  output.text = reply.password.view();
  output.structured.insert_or_assign("password", reply.password.view());
  output.structured.insert_or_assign(
      "entropy_bits", std::isfinite(reply.entropy_bits) ? json::Value(reply.entropy_bits) : json::Value(nullptr));
  return output;
}

ToolOutput fill_login_output(const ipc::FillLoginReply& reply, ipc::Lang lang) {
  ToolOutput output;
  std::string text = l10n::texts(lang).mcp_fill_queued(reply.title, reply.url);
  text.append(reply.note);
  output.text = text;
  output.structured.insert_or_assign("item_id", std::string_view(reply.item_id));
  output.structured.insert_or_assign("title", std::string_view(reply.title));
  output.structured.insert_or_assign("url", std::string_view(reply.url));
  output.structured.insert_or_assign("note", std::string_view(reply.note));
  output.structured.insert_or_assign("queued", reply.queued);
  return output;
}

ToolOutput fill_app_output(const ipc::FillAppReply& reply, ipc::Lang lang) {
  ToolOutput output;
  std::string text = l10n::texts(lang).mcp_fill_app_title(reply.title);
  text.append(reply.note);
  output.text = text;
  for (const auto& [key, value] : {std::pair<std::string_view, const std::string*>{"item_id", &reply.item_id},
                                   {"title", &reply.title},
                                   {"device", &reply.device},
                                   {"model", &reply.model},
                                   {"app", &reply.app},
                                   {"field", &reply.field},
                                   {"note", &reply.note}}) {
    output.structured.insert_or_assign(key, std::string_view(*value));
  }
  output.structured.insert_or_assign("filled", reply.filled);
  return output;
}

json::Object status_object(const std::expected<ipc::StatusReply, std::string>& status,
                           const std::optional<std::string>& current_project, std::string_view cli, ipc::Lang lang) {
  json::Object object;
  object.insert_or_assign("running", status && status->running);
  object.insert_or_assign("unlocked", status && status->unlocked);
  object.insert_or_assign("current_project", json_optional_text(current_project));
  object.insert_or_assign("cli", cli);
  if (!status) {
    object.insert_or_assign("detail", std::string_view(status.error()));
  } else if (!status->unlocked) {
    object.insert_or_assign("hint", l10n::texts(lang).mcp_locked_hint());
  }
  return object;
}

}  // namespace cli::mcp
