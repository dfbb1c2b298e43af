/*
 * Looks a field name up in a fixed synonym table. The name and each synonym pass through the same
 * normalize step before they are compared, so case, blanks, hyphens and underscores make no
 * difference on either side.
 */
#include "vault_core/project/canonical_field.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "vault_core/types/text.hpp"

namespace vault_core::project {

namespace {

struct Synonyms {
  std::string_view canonical;
  std::initializer_list<std::string_view> names;
};

// Checked in this order: the first canonical field with a matching synonym wins.
const std::array<Synonyms, 12>& synonym_table() {
  // Order matters only if two fields share a synonym after normalising, so check a new synonym
  // against the entries above it.
  static const std::array<Synonyms, 12> table = {{
      {"host", {"host", "hostname", "server", "ip", "地址", "主机", "服务器", "域名"}},
      {"port", {"port", "端口"}},
      {"username", {"username", "user", "account", "login", "用户", "用户名", "账号", "帐号"}},
      {"password", {"password", "passwd", "pwd", "pass", "密码", "口令"}},
      {"token", {"token", "apikey", "api_key", "secret", "令牌", "密钥"}},
      {"key_id", {"keyid", "key_id", "accesskeyid", "access_key_id", "clientid", "client_id"}},
      {"connection_string", {"connectionstring", "connection_string", "dsn", "uri", "连接串"}},
      {"database", {"database", "db", "dbname", "库名", "数据库"}},
      {"url", {"url", "link", "endpoint", "网址", "链接"}},
      {"totp", {"totp", "otp", "2fa", "验证码", "动态码"}},
      {"private_key", {"privatekey", "private_key", "私钥"}},
      {"public_key", {"publickey", "public_key", "公钥"}},
  }};
  return table;
}

std::string normalize(std::string_view name) {
  const auto trimmed = trim_white_space(name);
  // ICU takes a 32-bit length. A longer name becomes empty, which canonical_field treats as no
  // match.
  if (trimmed.size() > static_cast<std::size_t>(INT32_MAX)) return {};
  std::string lower;
  icu::UnicodeString::fromUTF8(icu::StringPiece(trimmed.data(), static_cast<std::int32_t>(trimmed.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lower);
  std::string out;
  out.reserve(lower.size());
  // Working byte by byte is fine for Chinese names, since no byte of a multi-byte UTF-8 character
  // equals an ASCII one.
  for (char c : lower)
    if (c != ' ' && c != '-' && c != '_' && c != '\t') out.push_back(c);
  return out;
}

}  // namespace

// "API-Key" becomes "apikey" and yields "token". The returned view refers to a string literal, so
// it outlives the call.
std::optional<std::string_view> canonical_field(std::string_view name) {
  const auto wanted = normalize(name);
  if (wanted.empty()) return std::nullopt;
  for (const auto& entry : synonym_table())
    for (auto synonym : entry.names)
      if (normalize(synonym) == wanted) return entry.canonical;
  return std::nullopt;
}

}  // namespace vault_core::project
