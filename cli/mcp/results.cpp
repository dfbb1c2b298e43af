#include "cli/mcp/results.hpp"

#include <cmath>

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

constexpr std::string_view nothing_found_en =
    "Nothing found. Items that aren't open to you can't be found with any keyword, so don't keep rephrasing the "
    "search, and don't ask the user in the conversation whether to request access first. Call vault_request_access "
    "right away (it shows the user a dialog to pick from, which is the asking), splitting what you need into name / "
    "host / username in needs. Don't create a new item.";
constexpr std::string_view nothing_found_zh =
    "没搜到。没开放给你的条目用什么关键词都搜不到,别再换词搜,也别在对话里先问用户要不要申请。直接调 "
    "vault_request_access(它会弹窗让用户挑,这本身就是在问),把要的东西按 name / host / username 拆进 needs。"
    "不要直接新建。";
constexpr std::string_view locked_hint_en =
    "Locked is fine: just call the tool you need. Orbalen shows its unlock window and prompts for the master password "
    "or the fingerprint reader, then waits for the user. Write tools encrypt and queue while locked and are saved "
    "automatically after unlock. Don't stop because of this, and don't ask the user for the value instead.";
constexpr std::string_view locked_hint_zh =
    "锁着没关系:直接调用需要的工具,Orbalen 会弹出解锁窗口,提示用主密码或指纹解锁,并等用户操作;写入类工具在锁定时"
    "会加密排队,解锁后自动入库。不要因此停下,也不要改问用户要值。";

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

json::Object list_output(const ipc::CliListReply& reply, ipc::Lang lang) {
  json::Object object;
  object.insert_or_assign("count", reply.count);
  object.insert_or_assign("items", item_summaries_json(reply.items));
  if (reply.count == 0) object.insert_or_assign("hint", lang == ipc::Lang::zh ? nothing_found_zh : nothing_found_en);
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
  std::string text = lang == ipc::Lang::zh
                         ? "用户已批准,「" + reply.title + "」(" + reply.url + ")排进代填。"
                         : "The user approved; \"" + reply.title + "\" (" + reply.url + ") is queued for filling. ";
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
  std::string text = lang == ipc::Lang::zh ? "「" + reply.title + "」:" : "\"" + reply.title + "\": ";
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
    object.insert_or_assign("hint", lang == ipc::Lang::zh ? locked_hint_zh : locked_hint_en);
  }
  return object;
}

}  // namespace cli::mcp
