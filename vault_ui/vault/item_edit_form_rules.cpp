#include "vault_ui/vault/item_edit_form_rules.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "vault_ui/settings/bilingual.hpp"

namespace vault_ui::vault {

using app_core::models::ItemKind;

namespace {

// In kind order.
constexpr std::array<settings::Bi, app_core::models::item_kind_count> title_placeholders = {{
    {"e.g. Google / GitHub", "如:百度账号 / GitHub"},
    {"e.g. Wi-Fi password / DB root", "如:WiFi 密码 / 数据库 root"},
    {"e.g. Server runbook", "如:服务器开关机流程"},
    {"e.g. ICBC Platinum Card", "如:工行白金卡"},
    {"e.g. My personal ID", "如:本人身份信息"},
    {"e.g. Home 5G Wi-Fi", "如:家里 5G 网络"},
    {"e.g. OpenAI API", "如:OpenAI API"},
    {"e.g. Orders MySQL", "如:订单库 MySQL"},
    {"e.g. Production Linux host", "如:生产 Linux 主机"},
    {"e.g. GitHub deploy key", "如:GitHub 部署密钥"},
    {"e.g. Photoshop 2026", "如:Photoshop 2026"},
    {"e.g. CMB Debit Card", "如:招商银行 储蓄卡"},
    {"e.g. Passport", "如:中华人民共和国 普通护照"},
    {"e.g. CA Driver License", "如:北京市 C1 驾照"},
    {"e.g. Work email IMAP", "如:工作邮箱 IMAP"},
    {"e.g. Costco membership", "如:山姆会员"},
    {"e.g. Marriott Bonvoy", "如:国航凤凰知音"},
    {"e.g. Car plate / key tag", "如:车牌 / 钥匙编号"},
    {"e.g. kelvo / Order system", "如:kelvo / 订单系统"},
}};

}  // namespace

std::string title_placeholder(const l10n::AppLocalizations& table, ItemKind kind) {
  return settings::pick(table, title_placeholders[static_cast<std::size_t>(kind)]);
}

std::optional<std::string> username_placeholder(const l10n::AppLocalizations& table, ItemKind kind) {
  switch (kind) {
    case ItemKind::Login: return settings::pick(table, {"Username / email / phone", "用户名 / 邮箱 / 手机号"});
    case ItemKind::Database:
    case ItemKind::Server: return "root / admin";
    case ItemKind::EmailAccount: return "name@example.com";
    default: return std::nullopt;
  }
}

bool item_shows_website_and_totp(ItemKind kind) noexcept { return kind == ItemKind::Login; }

bool notes_come_first(ItemKind kind) noexcept { return kind == ItemKind::SecureNote; }

}  // namespace vault_ui::vault
