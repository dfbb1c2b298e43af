#include "safecore/oauth/sign_in.hpp"

#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "base/encoding.hpp"
#include "base/json/value.hpp"
#include "base/percent_decoding.hpp"
#include "base/random.hpp"
#include "base/utf8.hpp"
#include "safecore/net/endpoints.hpp"
#include "safecore/net/http_agent.hpp"

namespace safecore::oauth {

namespace {

using sync_core::SyncError;

sync_core::SyncResult<std::string> random_url_text() {
  std::array<std::uint8_t, 32> bytes{};
  if (!base::fill_random(bytes)) return std::unexpected(SyncError::Unavailable{"oauth: no random source"});
  std::string text = base::base64_encode(bytes, base::Base64Form::url_unpadded);
  bytes.fill(0);
  return text;
}

base::SecretString decode_query_value(std::string_view value) {
  base::SecretString bytes;
  base::append_percent_decoded(bytes, value, base::PlusSign::space);
  if (base::is_valid_utf8(bytes.view())) return bytes;
  return base::SecretString(base::lossy_utf8(bytes.view()));
}

}  // namespace

sync_core::SyncResult<Pkce> make_pkce() {
  auto verifier = random_url_text();
  if (!verifier) return std::unexpected(verifier.error());
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(verifier->data()), verifier->size(), digest.data());
  Pkce pkce{base::SecretString(*verifier), base::base64_encode(digest, base::Base64Form::url_unpadded)};
  std::fill(verifier->begin(), verifier->end(), '\0');
  return pkce;
}

sync_core::SyncResult<std::string> random_state() { return random_url_text(); }

std::optional<base::SecretString> query_param(std::string_view request_line, std::string_view name) {
  const std::size_t question = request_line.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = request_line.substr(question + 1);
  query = query.substr(0, query.find(' '));
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    const std::size_t equals = piece.find('=');
    const std::string_view key = piece.substr(0, equals);
    if (key == name) return decode_query_value(equals == std::string_view::npos ? "" : piece.substr(equals + 1));
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

std::string callback_page(std::string_view title, std::string_view text) {
  std::string page =
      "<!doctype html><meta charset=utf-8><title>Orbalen</title><body style='font-family:-apple-system,Segoe "
      "UI,sans-serif;padding:48px;text-align:center'><h2>";
  page.append(title).append("</h2>");
  if (!text.empty()) page.append(fmt::format("<p>{}</p>", text));
  return page + "</body>";
}

bool same_text(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    difference |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
  return difference == 0;
}

sync_core::SyncResult<TokenResp> parse_token_resp(std::string_view text) {
  auto value = base::json::parse_value(text);
  if (!value) return std::unexpected(SyncError::DataCorrupted{"oauth parse: " + value.error().to_string()});
  if (!value->is_object())
    return std::unexpected(SyncError::DataCorrupted{"oauth parse: invalid type, expected struct TokenResp"});
  const base::json::Value* access = value->find("access_token");
  if (access == nullptr) return std::unexpected(SyncError::DataCorrupted{"oauth parse: missing field `access_token`"});
  if (!access->is_string())
    return std::unexpected(SyncError::DataCorrupted{"oauth parse: invalid type for `access_token`, expected a string"});
  TokenResp tokens{*access->if_string(), std::nullopt};
  if (const base::json::Value* refresh = value->find("refresh_token"); refresh != nullptr && !refresh->is_null()) {
    if (!refresh->is_string())
      return std::unexpected(
          SyncError::DataCorrupted{"oauth parse: invalid type for `refresh_token`, expected a string"});
    tokens.refresh_token = *refresh->if_string();
  }
  base::json::wipe_strings(*value);
  return tokens;
}

net::HttpResult post_token_form(const net::HttpAgent& agent, std::string url, const base::SecretString& body) {
  net::HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
  request.body = body.as_bytes();
  return agent.send(request);
}

sync_core::SyncResult<TokenResp> exchange(const TokenRequest& request) {
  net::AgentSettings settings;
  settings.user_agent = request.user_agent;
  settings.timeout = std::chrono::seconds(30);
  settings.ca_file = net::cloud_endpoints().ca_file;
  const net::HttpAgent agent(std::move(settings));
  auto reply = post_token_form(agent, request.url, request.body);
  if (!reply) {
    if (reply.error().is_transport())
      return std::unexpected(SyncError::Unavailable{"oauth token exchange: " + reply.error().text});
    return std::unexpected(
        SyncError::Unavailable{fmt::format("oauth token exchange: {} {}", reply.error().status, reply.error().body)});
  }
  auto tokens = parse_token_resp(reply->body);
  base::SecretString wipe_body(std::move(reply->body));
  return tokens;
}

}  // namespace safecore::oauth
