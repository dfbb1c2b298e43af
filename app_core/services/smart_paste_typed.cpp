#include "app_core/services/smart_paste_typed.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/text/ui_regex.hpp"
#include "app_core/text/ui_space.hpp"
#include "base/utf8.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "platform/net/url.hpp"

namespace app_core::services {

using models::ItemKind;
using smart_paste_typed_detail::card_brand;
using smart_paste_typed_detail::luhn_valid;
using smart_paste_typed_detail::normalise_label;
using smart_paste_typed_detail::parse_expiry;
using smart_paste_typed_detail::percent_decode;

namespace {

using Words = std::initializer_list<std::string_view>;
using LabelTest = std::function<bool(const std::string&)>;
using ValueTest = std::function<bool(std::string_view)>;

const text::UiRegex& re(std::string_view pattern, bool ignore_case = false) {
  return smart_paste_detail::smart_paste_regex(pattern, ignore_case);
}

std::string_view trim_text(std::string_view s) { return text::trim_ui_space(s); }

std::string_view span_text(std::string_view s, const text::UiRegexSpan& span) {
  return span.matched() ? s.substr(span.begin, span.end - span.begin) : std::string_view();
}

bool is_one_of(const std::string& label, Words words) {
  return std::find(words.begin(), words.end(), label) != words.end();
}

bool contains_any(const std::string& label, Words words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view w) { return label.find(w) != std::string::npos; });
}

// ---- label tests ------------------------------------------------------

bool host_label(const std::string& l) {
  return is_one_of(l, {"host", "hostname", "server", "ip", "ipaddress", "serverip", "hostip"}) ||
         contains_any(l, {"服务器", "主机", "ip地址", "公网ip", "内网ip", "外网ip"});
}
bool port_label(const std::string& l) { return l == "port" || contains_any(l, {"端口"}); }
bool user_label(const std::string& l) {
  return is_one_of(l, {"user", "username", "login", "uid"}) ||
         contains_any(l, {"用户名", "用户", "登录名", "账号", "帐号"});
}
bool password_label(const std::string& l) {
  return is_one_of(l, {"pass", "pwd", "passwd", "password"}) || contains_any(l, {"密码", "password"});
}
bool db_name_label(const std::string& l) {
  return is_one_of(l, {"database", "dbname", "db", "schema"}) || contains_any(l, {"数据库名", "库名"});
}
bool db_type_present_label(const std::string& l) { return l == "数据库" || contains_any(l, {"数据库类型"}); }
bool db_type_take_label(const std::string& l) { return l == "数据库" || contains_any(l, {"数据库类型", "engine"}); }
bool protocol_label(const std::string& l) { return contains_any(l, {"协议", "protocol"}); }
bool title_label(const std::string& l) {
  return is_one_of(l, {"name", "title"}) || contains_any(l, {"名称", "标题", "备注名"});
}
bool key_id_label(const std::string& l) {
  return is_one_of(
             l, {"accesskeyid", "accesskey", "keyid", "appid", "clientid", "secretid", "ak", "apikeyid", "accessid"}) ||
         l.ends_with("keyid") || l.ends_with("secretid");
}
bool token_label(const std::string& l) {
  return !key_id_label(l) && (contains_any(l, {"secret", "token", "apikey", "密钥", "秘钥", "令牌", "bearer"}) ||
                              is_one_of(l, {"sk", "key"}));
}
bool endpoint_label(const std::string& l) {
  return contains_any(l, {"endpoint", "baseurl", "apibase", "apiurl", "接口地址", "api地址", "请求地址"}) || l == "url";
}
bool service_label(const std::string& l) {
  return contains_any(l, {"服务", "service", "平台", "platform", "provider", "厂商", "供应商"});
}
bool scope_label(const std::string& l) { return contains_any(l, {"权限", "scope", "permission"}); }
bool card_label(const std::string& l) {
  return contains_any(l, {"卡号", "cardnumber", "cardno", "信用卡号"}) || is_one_of(l, {"card", "number"});
}
bool expiry_label(const std::string& l) {
  return contains_any(
             l, {"有效期", "到期", "过期", "expiry", "expiration", "expires", "validthru", "validuntil", "mmyy"}) ||
         l == "exp";
}
bool cvv_label(const std::string& l) {
  return contains_any(l, {"cvv", "cvc", "安全码", "校验码", "securitycode", "cid"});
}
bool cardholder_label(const std::string& l) {
  return contains_any(l, {"持卡人", "cardholder", "nameoncard", "holder"}) || is_one_of(l, {"name", "姓名"});
}
bool issuer_label(const std::string& l) {
  return contains_any(l, {"发卡行", "发卡银行", "issuer", "issuingbank"}) || is_one_of(l, {"银行", "bank"});
}
bool brand_label(const std::string& l) { return contains_any(l, {"卡组织", "brand", "network"}); }
bool card_pin_label(const std::string& l) {
  return l == "pin" || contains_any(l, {"取款密码", "交易密码", "支付密码", "查询密码"});
}
bool bank_name_label(const std::string& l) {
  return !contains_any(l, {"地址", "address", "城市", "city", "州", "state", "省", "邮编", "zip", "postal", "国家",
                           "country", "电话", "phone", "代码", "code"}) &&
         (contains_any(l, {"开户行", "开户银行", "收款银行", "银行名称", "所属银行", "bankname", "beneficiarybank",
                           "receivingbank"}) ||
          is_one_of(l, {"银行", "bank"}));
}
bool iban_label(const std::string& l) { return contains_any(l, {"iban"}); }
bool swift_label(const std::string& l) {
  return contains_any(l, {"swift", "bic", "routing", "sortcode", "清算号", "联行号", "ifsc", "transit"}) ||
         is_one_of(l, {"aba", "bsb"});
}
bool account_label(const std::string& l) {
  return !contains_any(l, {"iban", "swift", "用户名", "登录"}) &&
         (contains_any(l, {"账号", "帐号", "卡号", "账户号", "accountnumber", "accountno", "acctno"}) ||
          is_one_of(l, {"account", "acct"}));
}
bool account_type_label(const std::string& l) { return contains_any(l, {"账户类型", "accounttype"}); }
bool bank_pin_label(const std::string& l) {
  return l == "pin" || contains_any(l, {"取款密码", "交易密码", "支付密码"});
}
bool online_username_label(const std::string& l) {
  return contains_any(l, {"网银用户名", "网银账号", "onlineusername", "网银登录名"});
}
bool online_password_label(const std::string& l) {
  return contains_any(l, {"网银密码", "onlinepassword", "网银登录密码"});
}
bool passphrase_label(const std::string& l) {
  return contains_any(l, {"passphrase", "密码短语", "口令", "私钥密码"}) || password_label(l);
}

// ---- value shapes -----------------------------------------------------

constexpr std::string_view hostname_pattern =
    R"(^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)+$)";
constexpr std::string_view ipv4_pattern = R"(^(?:\d{1,3}\.){3}\d{1,3}$)";
constexpr std::string_view iban_pattern = R"(^[A-Z]{2}\d{2}(?: ?[A-Z0-9]){11,30}$)";

bool looks_like_host(std::string_view value) {
  const auto t = trim_text(value);
  return re(ipv4_pattern).search(t) || re(hostname_pattern).search(t) || t == "localhost";
}

std::string_view host_part(std::string_view value) {
  const auto t = trim_text(value);
  const auto colon = t.rfind(':');
  if (colon != std::string_view::npos && colon > 0 && re(R"(^\d{1,5}$)").search(t.substr(colon + 1)))
    return t.substr(0, colon);
  return t;
}

bool host_value(std::string_view value) { return looks_like_host(host_part(value)); }

std::string digits_of(std::string_view value) {
  std::string out;
  for (const char c : value)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

// ---- the bag ----------------------------------------------------------

class Bag {
 public:
  explicit Bag(std::string_view text) : pairs_(parse_labeled_pairs(text)), used_(pairs_.size(), false) {
    for (const auto& pair : pairs_) normalised_.push_back(normalise_label(pair.label));
  }

  std::optional<base::SecretString> take(const LabelTest& label, const ValueTest& value = {}) {
    for (std::size_t i = 0; i < pairs_.size(); ++i) {
      if (used_[i] || pairs_[i].label.empty() || !label(normalised_[i])) continue;
      if (value && !value(pairs_[i].value)) continue;
      used_[i] = true;
      return base::SecretString(trim_text(pairs_[i].value));
    }
    return std::nullopt;
  }

  bool has(const LabelTest& label) const {
    for (std::size_t i = 0; i < pairs_.size(); ++i)
      if (!pairs_[i].label.empty() && label(normalised_[i])) return true;
    return false;
  }

  // The first labelled, unused pair whose value passes, whatever its label.
  std::optional<base::SecretString> take_any_labelled(const ValueTest& value) {
    return take([](const std::string&) { return true; }, value);
  }

  bool any_value(const ValueTest& value) const {
    return std::any_of(pairs_.begin(), pairs_.end(), [&](const LabeledPair& p) { return value(p.value); });
  }

  // Every pair whose value holds `text` is used.
  void use_containing(std::string_view text) {
    for (std::size_t i = 0; i < pairs_.size(); ++i)
      if (pairs_[i].value.view().find(text) != std::string_view::npos) used_[i] = true;
  }

  // A secret the detector took: labelled pairs holding it are used, and it
  // leaves the notes (the whole line when it was all the line held).
  void take_secret(std::string_view text) {
    if (text.empty()) return;
    use_containing(text);
    scrubbed_.emplace_back(text);
  }

  TypedItemPrefill finish(ItemKind kind, std::vector<std::pair<std::string, base::SecretString>> extras,
                          std::optional<std::string> title = std::nullopt,
                          std::optional<std::string> username = std::nullopt,
                          std::optional<base::SecretString> password = std::nullopt) const {
    TypedItemPrefill prefill;
    prefill.kind = kind;
    // Titles and notes read the lines with taken secrets already cut out.
    const auto lines = visible_pairs();
    std::optional<std::string> leave_out;
    if (title && !title->empty()) {
      prefill.title = title;
    } else if (auto heading = section_header_title(lines)) {
      prefill.title = heading->title;
      leave_out = heading->line;
    } else if (auto guessed = guess_title_from_pairs(lines)) {
      prefill.title = guessed;
      leave_out = guessed;
    }
    for (std::size_t i = 0; i < pairs_.size(); ++i)
      if (!pairs_[i].label.empty() && !used_[i]) prefill.fields.push_back(pairs_[i]);
    prefill.notes = notes(lines, leave_out);
    for (auto& [key, value] : extras)
      if (!value.empty()) prefill.extras.emplace_back(std::move(key), std::move(value));
    prefill.username = std::move(username);
    prefill.password = std::move(password);
    return prefill;
  }

 private:
  std::vector<LabeledPair> visible_pairs() const {
    std::vector<LabeledPair> lines;
    for (const auto& pair : pairs_) {
      if (!pair.label.empty()) {
        lines.push_back(pair);
      } else if (auto line = scrubbed(pair.value)) {
        lines.push_back({"", std::move(*line)});
      }
    }
    return lines;
  }

  static std::optional<base::SecretString> notes(const std::vector<LabeledPair>& lines,
                                                 const std::optional<std::string>& leave_out) {
    base::SecretString joined;
    bool any = false;
    for (const auto& pair : lines) {
      if (!pair.label.empty() || (leave_out && pair.value == *leave_out)) continue;
      if (any) joined += "\n";
      joined += pair.value.view();
      any = true;
    }
    if (!any) return std::nullopt;
    return joined;
  }

  std::optional<base::SecretString> scrubbed(const base::SecretString& value) const {
    base::SecretString line = value;
    for (const auto& secret : scrubbed_) {
      if (trim_text(line) == secret.view()) return std::nullopt;
      for (auto at = line.view().find(secret.view()); at != std::string_view::npos;
           at = line.view().find(secret.view())) {
        base::SecretString cut(line.view().substr(0, at));
        cut += line.view().substr(at + secret.size());
        line = std::move(cut);
      }
    }
    if (trim_text(line).empty()) return std::nullopt;
    return line;
  }

  std::vector<LabeledPair> pairs_;
  std::vector<std::string> normalised_;
  std::vector<bool> used_;
  std::vector<base::SecretString> scrubbed_;
};

using Extras = std::vector<std::pair<std::string, base::SecretString>>;

void put(Extras& extras, std::string_view key, const std::optional<base::SecretString>& value) {
  if (value) extras.emplace_back(std::string(key), *value);
}

std::string with_line_replaced(std::string_view text, std::size_t begin, std::size_t end) {
  std::string out(text.substr(0, begin));
  out += '\n';
  out += text.substr(end);
  return out;
}

// ---- detectors --------------------------------------------------------

std::optional<TypedItemPrefill> ssh_key(std::string_view text) {
  const auto block =
      re(R"(-----BEGIN ([A-Z0-9 ]*)PRIVATE KEY-----[\s\S]*?-----END \1PRIVATE KEY-----)").first_spans(text);
  if (!block) return std::nullopt;
  const auto whole = (*block)[0];
  const auto rest = with_line_replaced(text, whole.begin, whole.end);
  Bag bag(rest);
  const auto passphrase = bag.take(passphrase_label);
  Extras extras;
  extras.emplace_back("private_key", base::SecretString(trim_text(span_text(text, whole))));
  put(extras, "passphrase", passphrase);
  return bag.finish(ItemKind::SshKey, std::move(extras));
}

struct DbUrl {
  std::string engine, host;
  std::optional<std::string> port, database;
  std::optional<base::SecretString> user, password;
};

std::string engine_of(const std::string& scheme) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> engines{{
      {"postgres", "PostgreSQL"},
      {"postgresql", "PostgreSQL"},
      {"mysql", "MySQL"},
      {"mariadb", "MariaDB"},
      {"mongodb", "MongoDB"},
      {"mongodb+srv", "MongoDB"},
      {"redis", "Redis"},
      {"rediss", "Redis"},
      {"sqlserver", "SQL Server"},
      {"mssql", "SQL Server"},
      {"clickhouse", "ClickHouse"},
      {"oracle", "Oracle"},
  }};
  for (const auto& [name, engine] : engines)
    if (name == scheme) return std::string(engine);
  return {};
}

std::optional<DbUrl> parse_db_url(std::string_view matched) {
  const auto url = platform::net::Url::parse(matched);
  if (!url) return std::nullopt;
  DbUrl parsed;
  parsed.host = url->host();
  if (parsed.host.empty()) return std::nullopt;
  parsed.engine = engine_of(url->scheme());
  parsed.port = url->port();
  if (const auto user = url->user(); user && !user->empty())
    parsed.user = base::SecretString(percent_decode(user->view()));
  if (const auto password = url->password()) parsed.password = base::SecretString(percent_decode(password->view()));
  for (const auto segment : re("/").split(url->path()))
    if (!segment.empty()) {
      parsed.database = std::string(segment);
      break;
    }
  return parsed;
}

std::optional<TypedItemPrefill> database_url(std::string_view text) {
  const auto match =
      re(R"(\b(postgres(?:ql)?|mysql|mariadb|mongodb(?:\+srv)?|rediss?|sqlserver|mssql|clickhouse|oracle)://[^\s"'<>]+)",
         true)
          .first_spans(text);
  if (!match) return std::nullopt;
  const auto whole = (*match)[0];
  auto url = parse_db_url(span_text(text, whole));
  if (!url) return std::nullopt;
  const auto line_begin = text.rfind('\n', whole.begin);
  const auto line_end = text.find('\n', whole.end);
  Bag bag(with_line_replaced(text, line_begin == std::string_view::npos ? 0 : line_begin,
                             line_end == std::string_view::npos ? text.size() : line_end));
  auto username = url->user;
  if (!username || username->empty()) username = bag.take(user_label);
  auto password = url->password;
  if (!password) password = bag.take(password_label);
  std::string title = url->engine + " · " + url->host;
  if (bag.has(title_label)) title = std::string(bag.take(title_label).value_or("").view());
  if (username && username->empty()) username.reset();
  Extras extras;
  extras.emplace_back("host", url->host);
  if (url->port) extras.emplace_back("port", *url->port);
  if (url->database) extras.emplace_back("database", *url->database);
  std::optional<std::string> user_text;
  if (username) user_text = std::string(username->view());
  return bag.finish(ItemKind::Database, std::move(extras), title, user_text, password);
}

std::optional<TypedItemPrefill> ssh_command(std::string_view text) {
  const auto line_match = re(R"((?:^|(?<=[\n\r\x{2028}\x{2029}]))\s*(?:\$\s*)?ssh\s.*)").first_spans(text);
  if (!line_match) return std::nullopt;
  const auto whole = (*line_match)[0];
  const auto line = span_text(text, whole);
  const auto at = re(R"(([A-Za-z0-9._-]+)@(\[[0-9a-fA-F:]+\]|[A-Za-z0-9.-]+))").first_spans(line);
  if (!at) return std::nullopt;
  const auto port = re(R"((?:^|\s)-p\s*(\d{1,5})(?=\s|$))").first_spans(line);
  Bag bag(with_line_replaced(text, whole.begin, whole.end));
  auto password = bag.take(password_label);
  Extras extras;
// GCC 12 false positive: it loses track of the vector's new storage after a reallocation.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
  extras.emplace_back("host", std::string(span_text(line, (*at)[2])));
  if (port) extras.emplace_back("port", std::string(span_text(line, (*port)[1])));
  extras.emplace_back("protocol", "ssh");
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  return bag.finish(ItemKind::Server, std::move(extras), std::nullopt, std::string(span_text(line, (*at)[1])),
                    std::move(password));
}

bool has_bank_signal(const Bag& bag) { return bag.has(bank_name_label) || bag.has(swift_label) || bag.has(iban_label); }

std::optional<TypedItemPrefill> credit_card(std::string_view text) {
  Bag bag(text);
  const auto labelled = bag.take(card_label, [](std::string_view v) {
    const auto digits = digits_of(v);
    return digits.size() >= 13 && digits.size() <= 19 && luhn_valid(digits) && !re("[A-Za-z]").search(v);
  });
  std::string number;
  if (labelled) {
    number = digits_of(*labelled);
  } else {
    for (const auto& match : re(R"((?<![\d])(?:\d[ -]?){12,18}\d(?![\d]))").find_all(text)) {
      const auto found = span_text(text, match[0]);
      if (!luhn_valid(digits_of(found))) continue;
      number = digits_of(found);
      bag.take_secret(found);
      break;
    }
    if (number.empty()) return std::nullopt;
  }
  std::optional<std::pair<int, std::string>> expiry;
  if (const auto value = bag.take(expiry_label, [](std::string_view v) { return parse_expiry(v).has_value(); }))
    expiry = parse_expiry(*value);
  else if (const auto inline_expiry = re(R"((?<![\d/])(0[1-9]|1[0-2])\s*/\s*(\d{4}|\d{2})(?![\d/]))").first_spans(text))
    expiry = parse_expiry(std::string(span_text(text, (*inline_expiry)[1])) + "/" +
                          std::string(span_text(text, (*inline_expiry)[2])));
  auto cvv = bag.take(cvv_label, [](std::string_view v) { return re(R"(^\s*\d{3,4}\s*$)").search(v); });
  if (!cvv)
    if (const auto inline_cvv = re(R"((?:cvv2?|cvc2?|安全码|校验码)\D{0,3}(\d{3,4})(?!\d))", true).first_spans(text)) {
      cvv = base::SecretString(span_text(text, (*inline_cvv)[1]));
      bag.take_secret(span_text(text, (*inline_cvv)[0]));
    }
  if (!expiry && !cvv && (!labelled || has_bank_signal(bag))) return std::nullopt;
  const auto holder = bag.take(cardholder_label);
  const auto issuer = bag.take(issuer_label);
  auto brand = bag.take(brand_label);
  if (!brand)
    if (const auto guessed = card_brand(number)) brand = base::SecretString(*guessed);
  const auto pin = bag.take(card_pin_label);
  Extras extras;
  put(extras, "cardholder", holder);
  extras.emplace_back("number", number);
  put(extras, "brand", brand);
  put(extras, "issuer", issuer);
  if (expiry) {
    extras.emplace_back("expiry_month", std::to_string(expiry->first));
    extras.emplace_back("expiry_year", expiry->second);
  }
  if (cvv) extras.emplace_back("cvv", base::SecretString(trim_text(*cvv)));
  put(extras, "pin", pin);
  base::secure_wipe(number.data(), number.size());
  return bag.finish(ItemKind::CreditCard, std::move(extras));
}

std::optional<TypedItemPrefill> bank_account(std::string_view text) {
  Bag bag(text);
  const auto iban_shaped = [](std::string_view v) { return re(iban_pattern).search(trim_text(v)); };
  const bool iban_value = bag.any_value(iban_shaped);
  if (!(has_bank_signal(bag) || iban_value) || !(bag.has(account_label) || bag.has(iban_label) || iban_value))
    return std::nullopt;
  const auto bank = bag.take(bank_name_label);
  auto iban = bag.take(iban_label);
  if (!iban) iban = bag.take_any_labelled(iban_shaped);
  if (!iban) {
    // An IBAN on a line of its own is the account's IBAN, not a note.
    for (const auto& pair : parse_labeled_pairs(text))
      if (pair.label.empty() && iban_shaped(pair.value)) {
        iban = base::SecretString(trim_text(pair.value));
        bag.take_secret(*iban);
        break;
      }
  }
  auto account = bag.take(account_label);
  const auto routing = bag.take(swift_label);
  const auto account_type = bag.take(account_type_label);
  const auto pin = bag.take(bank_pin_label);
  const auto online_user = bag.take(online_username_label);
  const auto online_password = bag.take(online_password_label);
  if (account && re(R"(^[\d\s-]+$)").search(*account)) account = base::SecretString(digits_of(*account));
  if (iban) {
    base::SecretString compact;
    for (const char c : iban->view())
      if (c != ' ') compact += c;
    iban = std::move(compact);
  }
  Extras extras;
  put(extras, "bank", bank);
  put(extras, "account_number", account);
  put(extras, "account_type", account_type);
  put(extras, "routing_or_swift", routing);
  put(extras, "iban", iban);
  put(extras, "pin", pin);
  put(extras, "online_username", online_user);
  put(extras, "online_password", online_password);
  return bag.finish(ItemKind::BankAccount, std::move(extras));
}

struct TokenPattern {
  std::string_view pattern;
  std::string_view service;
};

constexpr std::array<TokenPattern, 10> token_patterns{{
    {R"(sk-ant-[A-Za-z0-9_-]{20,})", "Anthropic"},
    {R"(github_pat_[A-Za-z0-9_]{40,})", "GitHub"},
    {R"(\bgh[pousr]_[A-Za-z0-9]{30,})", "GitHub"},
    {R"(\bglpat-[A-Za-z0-9_-]{20,})", "GitLab"},
    {R"(\bxox[abposr]-[A-Za-z0-9-]{10,})", "Slack"},
    {R"(\b[sr]k_(?:live|test)_[A-Za-z0-9]{16,})", "Stripe"},
    {R"(\bAIza[A-Za-z0-9_-]{35})", "Google"},
    {R"(\bhf_[A-Za-z0-9]{30,})", "Hugging Face"},
    {R"(\bnpm_[A-Za-z0-9]{36})", "npm"},
    {R"(\bsk-[A-Za-z0-9_-]{20,})", ""},
}};

struct KeyIdPattern {
  std::string_view pattern;
  std::string_view (l10n::AppLocalizations::*service)() const noexcept;
};

constexpr std::array<KeyIdPattern, 3> key_id_patterns{{
    {R"(\bAKIA[A-Z0-9]{16}\b)", &l10n::AppLocalizations::smart_paste_service_aws},
    {R"(\bLTAI[A-Za-z0-9]{12,24}\b)", &l10n::AppLocalizations::smart_paste_service_alibaba_cloud},
    {R"(\bAKID[A-Za-z0-9]{32}\b)", &l10n::AppLocalizations::smart_paste_service_tencent_cloud},
}};

std::optional<TypedItemPrefill> api_token(std::string_view text, bool chinese) {
  Bag bag(text);
  std::optional<base::SecretString> token;
  std::optional<std::string> service;
  for (const auto& entry : token_patterns)
    if (const auto found = re(entry.pattern).first_spans(text)) {
      token = base::SecretString(span_text(text, (*found)[0]));
      if (!entry.service.empty()) service = std::string(entry.service);
      break;
    }
  std::optional<std::string> key_id;
  for (const auto& entry : key_id_patterns)
    if (const auto found = re(entry.pattern).first_spans(text)) {
      key_id = std::string(span_text(text, (*found)[0]));
      if (!service) service = std::string((l10n::AppLocalizations::of_chinese(chinese).*entry.service)());
      break;
    }
  const auto labelled_key_id = bag.take(key_id_label, [](std::string_view v) {
    const auto t = trim_text(v);
    return !text::contains_ui_space(t) && base::utf8_char_count(t) >= 6;
  });
  if (!key_id && labelled_key_id) key_id = std::string(labelled_key_id->view());
  const auto labelled_token = bag.take(token_label, [](std::string_view v) {
    const auto t = trim_text(v);
    return !text::contains_ui_space(t) && smart_paste_detail::utf16_length(t) >= 16;
  });
  if (token)
    bag.take_secret(*token);
  else
    token = labelled_token;
  if (key_id) bag.use_containing(*key_id);
  if (!token) return std::nullopt;
  const auto endpoint = bag.take(endpoint_label, [](std::string_view v) { return trim_text(v).starts_with("http"); });
  std::optional<std::string> service_text;
  if (const auto labelled = bag.take(service_label)) service_text = std::string(labelled->view());
  if (!service_text) service_text = service;
  if (!service_text && base::ascii_lower(text).find("openai") != std::string::npos) service_text = "OpenAI";
  const auto scopes = bag.take(scope_label);
  std::optional<std::string> title = service_text;
  if (!title && endpoint) {
    if (const auto url = platform::net::Url::parse(endpoint->view()); url && !url->host().empty()) title = url->host();
  }
  Extras extras;
  if (service_text) extras.emplace_back("service", *service_text);
  if (key_id) extras.emplace_back("key_id", *key_id);
  extras.emplace_back("token", base::SecretString(trim_text(*token)));
  put(extras, "endpoint", endpoint);
  put(extras, "scopes", scopes);
  return bag.finish(ItemKind::ApiToken, std::move(extras), title);
}

std::optional<TypedItemPrefill> labeled_host(std::string_view text) {
  Bag bag(text);
  bool host_found = false;
  for (const auto& pair : parse_labeled_pairs(text))
    if (!pair.label.empty() && host_label(normalise_label(pair.label)) && host_value(pair.value)) host_found = true;
  if (!host_found) return std::nullopt;
  const bool database = bag.has(db_name_label) || bag.has(db_type_present_label);
  if (!database && !bag.has(user_label) && !bag.has(password_label) && !bag.has(port_label)) return std::nullopt;
  const auto host_text = bag.take(host_label, host_value);
  if (!host_text) return std::nullopt;
  const std::string host(host_part(*host_text));
  std::optional<std::string> port;
  if (const auto labelled = bag.take(port_label, [](std::string_view v) { return re(R"(^\s*\d{1,5}\s*$)").search(v); }))
    port = std::string(trim_text(*labelled));
  else if (const auto colon = host_text->view().rfind(':'); colon != std::string_view::npos) {
    const auto after = trim_text(host_text->view().substr(colon + 1));
    if (re(R"(^\d{1,5}$)").search(after)) port = std::string(after);
  }
  std::optional<std::string> username;
  if (const auto user = bag.take(user_label)) username = std::string(user->view());
  auto password = bag.take(password_label);
  Extras extras;
  extras.emplace_back("host", host);
  if (port) extras.emplace_back("port", *port);
  if (database) {
    const auto name = bag.take(db_name_label);
    const auto engine = bag.take(db_type_take_label);
    std::optional<std::string> title;
    if (engine) title = std::string(engine->view()) + " · " + host;
    put(extras, "database", name);
    return bag.finish(ItemKind::Database, std::move(extras), title, username, std::move(password));
  }
  const auto protocol = bag.take(protocol_label);
  put(extras, "protocol", protocol);
  return bag.finish(ItemKind::Server, std::move(extras), std::nullopt, username, std::move(password));
}

// CRLF read as LF, then trimmed; well-formed UTF-8 for the regex layer.
std::string prepared(std::string_view input) {
  const std::string valid = base::is_valid_utf8(input) ? std::string(input) : base::lossy_utf8(input);
  std::string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size(); ++i)
    if (!(valid[i] == '\r' && i + 1 < valid.size() && valid[i + 1] == '\n')) out += valid[i];
  return std::string(trim_text(out));
}

}  // namespace

namespace smart_paste_typed_detail {

std::string normalise_label(std::string_view label) {
  return smart_paste_detail::smart_paste_regex(R"([\s_\-./()（）:：#])")
      .replace_all(smart_paste_detail::simple_lower(label), "");
}

bool luhn_valid(std::string_view digits) {
  int sum = 0;
  bool twice = false;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    int d = *it - '0';
    if (twice && (d *= 2) > 9) d -= 9;
    sum += d;
    twice = !twice;
  }
  return !digits.empty() && sum % 10 == 0;
}

std::optional<std::pair<int, std::string>> parse_expiry(std::string_view value) {
  if (const auto m = re(R"(^\s*(0?[1-9]|1[0-2])\s*[/\-.]\s*(\d{4}|\d{2})\s*$)").first_spans(value)) {
    std::string year(span_text(value, (*m)[2]));
    if (year.size() == 2) year = "20" + year;
    return std::pair{std::stoi(std::string(span_text(value, (*m)[1]))), year};
  }
  if (const auto m = re(R"(^\s*(\d{4})\s*[/\-.年]\s*(0?[1-9]|1[0-2])\s*月?\s*$)").first_spans(value))
    return std::pair{std::stoi(std::string(span_text(value, (*m)[2]))), std::string(span_text(value, (*m)[1]))};
  return std::nullopt;
}

std::optional<std::string> card_brand(std::string_view digits) {
  if (digits.starts_with("4")) return "Visa";
  if (re(R"(^(5[1-5]|2(2[2-9]|[3-6]\d|7[01]|720)))").search(digits)) return "Mastercard";
  if (re("^3[47]").search(digits)) return "American Express";
  if (digits.starts_with("62")) return "UnionPay";
  if (re(R"(^35(2[89]|[3-8]\d))").search(digits)) return "JCB";
  if (re("^(6011|65|64[4-9])").search(digits)) return "Discover";
  return std::nullopt;
}

}  // namespace smart_paste_typed_detail

std::optional<TypedItemPrefill> detect_typed_item(std::string_view input, bool chinese) {
  const auto text = prepared(input);
  if (text.empty()) return std::nullopt;
  if (auto found = ssh_key(text)) return found;
  if (auto found = database_url(text)) return found;
  if (auto found = ssh_command(text)) return found;
  if (auto found = credit_card(text)) return found;
  if (auto found = bank_account(text)) return found;
  if (auto found = api_token(text, chinese)) return found;
  return labeled_host(text);
}

std::optional<TypedItemPrefill> secure_note_from_text(std::string_view input) {
  const auto text = prepared(input);
  if (text.empty()) return std::nullopt;
  const auto first_line = trim_text(std::string_view(text).substr(0, text.find('\n')));
  // The first 30 characters (code points), and "…" when there were more.
  std::size_t cut = 0;
  for (std::size_t count = 0; cut < first_line.size() && count < 30; ++count)
    cut += std::max<std::size_t>(1, base::utf8_sequence_length(first_line.substr(cut)));
  std::string title(first_line.substr(0, cut));
  if (cut < first_line.size()) title += "…";
  TypedItemPrefill prefill;
  prefill.kind = ItemKind::SecureNote;
  prefill.title = title;
  prefill.notes = base::SecretString(text);
  return prefill;
}

}  // namespace app_core::services
