// What the item edit form's files share: the form's texts and the small
// builders of its notes, gaps and inputs.
#pragma once

#include <optional>

#include <QDateTime>
#include <QLabel>
#include <QString>

#include "app_core/models/local_calendar.hpp"
#include "base/secret.hpp"
#include "design_system/scale.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "vault_ui/settings/bilingual.hpp"
#include "vault_ui/vault/item_edit_page.hpp"

namespace vault_ui::vault {

inline constexpr settings::Bi header_cancel_text{"Cancel", "取消"};
inline constexpr settings::Bi create_text{"Create", "创建"};
inline constexpr settings::Bi save_changes_text{"Save changes", "保存更改"};
inline constexpr settings::Bi switcher_tooltip_text{"Change type", "更换类型"};
inline constexpr settings::Bi website_text{"Website", "网址"};
inline constexpr settings::Bi website_missing_text{"No website detected — add one so autofill can work",
                                                   "没识别到网址 — 补上后登录时才能自动填充"};
inline constexpr settings::Bi totp_label_text{"One-Time Password", "一次性密码"};
inline constexpr settings::Bi totp_placeholder_text{"Setup key or QR code", "粘贴密钥或扫描二维码"};
inline constexpr settings::Bi totp_hint_text{
    "Enter the setup key or scan a QR code — codes are generated automatically after saving",
    "输入密钥或扫描二维码,保存后自动生成动态验证码"};
inline constexpr settings::Bi scan_qr_text{"Scan QR code", "扫描二维码"};
inline constexpr settings::Bi password_placeholder_text{"Type, or use the gear", "输入,或点齿轮生成"};
inline constexpr settings::Bi show_password_text{"Show password", "显示密码"};
inline constexpr settings::Bi hide_password_text{"Hide password", "隐藏密码"};
inline constexpr settings::Bi generate_text{"Generate password", "生成密码"};
inline constexpr settings::Bi notes_text{"Notes", "备注"};
inline constexpr settings::Bi notes_placeholder_text{"Notes — any Markdown or plain text",
                                                     "此处为备注开头 — 任意 Markdown / 多行说明"};
inline constexpr settings::Bi tags_text{"Tags", "标签"};
inline constexpr settings::Bi reminder_text{"Reminder", "提醒"};
inline constexpr settings::Bi trash_text{"Move to Trash", "移到回收站"};
inline constexpr settings::Bi add_field_text{"Add field", "添加字段"};
inline constexpr settings::Bi add_field_caption_text{"Add the fields you need — text, secret, or date.",
                                                     "为这个条目添加你需要的字段 — 文本、密码、日期都可以。"};
// Only the expiry cell asks for an expiry date; the others for a date.
inline constexpr settings::Bi choose_expiry_text{"Choose a date", "选择到期日期"};
inline constexpr settings::Bi choose_date_text{"Choose a date", "选择日期"};
inline constexpr settings::Bi extra_show_text{"Show", "显示"};
inline constexpr settings::Bi extra_hide_text{"Hide", "隐藏"};
inline constexpr settings::Bi web_placeholder{"https://example.com", "https://example.com"};

inline QString form_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline QString form_pick(const ItemEditPage& page, settings::Bi text) {
  return form_text(settings::pick(page.table(), text));
}

QLabel* form_note_label(const QString& text, design_system::Argb color, const design_system::Scale& scale,
                        QWidget* parent);
QWidget* form_gap(int height, const design_system::Scale& scale, QWidget* parent);
// A field cell: its label over `child`, with the help line under it when given.
QWidget* form_cell(const QString& label, QWidget* child, const design_system::Scale& scale,
                   std::optional<QString> help = std::nullopt);
QString form_secret_text(const base::SecretString& value);
// A line of text without line breaks.
QString form_one_line(const QString&, const QString& next);
std::optional<QDateTime> form_picker_start(app_core::models::local_calendar::Date date);
std::optional<int> form_parse_int(const QString& text);

}  // namespace vault_ui::vault
