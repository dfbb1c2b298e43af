#include "safecore/native_socket/ai_fill.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/json/writer.hpp"
#include "base/uuid.hpp"
#include "safecore/cli_confirm/registry.hpp"
#include "safecore/cli_confirm/summary.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/native_socket/ai_fill_memory.hpp"
#include "safecore/native_socket/browser_credentials.hpp"
#include "safecore/session/caller.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/item_selection.hpp"
#include "safecore/socket_requests/lookups.hpp"
#include "safecore/socket_requests/origin.hpp"
#include "safecore/socket_requests/request_context.hpp"

namespace safecore::native_socket {

namespace {

// Only a remote grant that lets this very caller in skips the question.
bool covered_by_remote_grant(session::CoreState& state) {
  auto in_force = state.gate().grant_in_force();
  if (!in_force || !*in_force) return false;
  auto allowed = state.gate().access_allowed();
  return allowed && *allowed;
}

std::string joined_urls(const std::vector<base::SecretString>& urls, std::string_view separator) {
  std::string out;
  for (const auto& url : urls) {
    if (!out.empty()) out += separator;
    out += url.view();
  }
  return out;
}

bool url_admits_site(std::string_view stored, std::string_view host) {
  const auto stored_host = socket_requests::normalize_origin(stored);
  return stored_host && socket_requests::same_site(*stored_host, host);
}

std::string opened_note() { return std::string(l10n::reply_texts().fill_opened_in_browser()); }

std::string queued_note() { return std::string(l10n::reply_texts().fill_queued()); }

// The target of the fill: the url as sent when one of the login's websites admits it, else the first website.
std::expected<std::string, std::string> fill_target(const pipe_records::CliItemDetail& detail,
                                                    const std::optional<std::string>& url) {
  std::string target;
  if (url) {
    const auto host = socket_requests::normalize_origin(*url);
    if (!host) return std::unexpected(l10n::reply_texts().fill_url_unreadable_named(*url));
    const bool admitted =
        std::ranges::any_of(detail.urls, [&](const auto& stored) { return url_admits_site(stored.view(), *host); });
    if (!admitted)
      return std::unexpected(l10n::reply_texts().fill_site_not_saved(
          *url, detail.title, joined_urls(detail.urls, l10n::reply_texts().fill_site_separator())));
    target = *url;
  } else {
    target = std::string(detail.urls.front().view());
  }
  if (target.find("://") == std::string::npos) target = "https://" + target;
  if (!is_https(target)) return std::unexpected(std::string(l10n::reply_texts().fill_https_only()));
  return target;
}

}  // namespace

std::expected<void, std::string> confirm_ai_fill(const FillServices& s, std::string_view item_id,
                                                 std::string_view header, std::vector<ConfirmLine> lines) {
  if (covered_by_remote_grant(s.state)) return {};
  const session::CallerIdentity& caller = session::thread_caller();
  const std::string client = caller.name.value_or("AI");
  const auto id = base::parse_uuid(item_id);
  const bool changed_by_ai = id && s.memory.websites_changed_by_ai(*id);
  if (caller.verified && !changed_by_ai && s.memory.fill_allowed(client, item_id)) return {};
  std::vector<cli_confirm::SummaryLine> summary{{"AI", client}};
  for (const auto& line : lines) summary.push_back({line.label, line.value});
  const auto& texts = l10n::desktop_texts();
  if (changed_by_ai) summary.push_back({texts.confirm_label_note(), texts.confirm_urls_changed_by_ai()});
  auto answer = s.confirmations.request_confirmation("fill", cli_confirm::format_summary(header, summary));
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!answer->approved) return std::unexpected(std::string(l10n::reply_texts().fill_declined()));
  if (caller.verified && answer->remember) s.memory.allow_fill(client, item_id);
  return {};
}

void write_fill_login_reply(base::json::Writer& writer, const FillLoginReply& reply) {
  writer.begin_object();
  writer.key("item_id");
  writer.string(reply.item_id);
  writer.key("title");
  writer.string(reply.title);
  writer.key("url");
  writer.string(reply.url);
  writer.key("queued");
  writer.boolean(reply.queued);
  writer.key("note");
  writer.string(reply.note);
  writer.end_object();
}

std::expected<FillLoginReply, std::string> handle_ai_fill_login(const FillServices& s, std::string_view item,
                                                                const std::optional<std::string>& url, bool open,
                                                                bool is_ai) {
  auto detail = socket_requests::render_item_text(s.state, item, std::nullopt);
  if (!detail && is_ai && detail.error().kind == socket_requests::SelectionFailure::Kind::no_match)
    return std::unexpected(socket_requests::ai_item_not_found_text());
  if (!detail) return std::unexpected(std::move(detail.error().text));
  if (is_ai && !s.open_to_caller(detail->id)) return std::unexpected(socket_requests::ai_item_not_found_text());
  if (detail->kind != "login" || detail->urls.empty())
    return std::unexpected(std::string(l10n::reply_texts().fill_login_needs_website()));
  auto target = fill_target(*detail, url);
  if (!target) return std::unexpected(std::move(target.error()));
  if (is_ai) {
    const auto& texts = l10n::desktop_texts();
    const std::string header = texts.confirm_ai_sign_in(detail->title);
    std::vector<ConfirmLine> lines{
        {std::string(texts.confirm_label_item()), detail->title},
        {std::string(texts.confirm_label_username()), detail->username ? std::string(detail->username->view()) : ""},
        {std::string(texts.confirm_label_site()), socket_requests::normalize_origin(*target).value_or(*target)},
    };
    if (auto confirmed = confirm_ai_fill(s, detail->id, header, std::move(lines)); !confirmed)
      return std::unexpected(std::move(confirmed.error()));
  }
  if (!s.queue_fill(detail->id, *target))
    return std::unexpected(std::string(l10n::reply_texts().fill_url_unreadable()));
  if (open) {
    if (auto opened = s.open_url(*target); !opened)
      return std::unexpected(l10n::reply_texts().browser_open_failed(opened.error()));
  }
  return FillLoginReply{detail->id, detail->title, *target, true, open ? opened_note() : queued_note()};
}

}  // namespace safecore::native_socket
