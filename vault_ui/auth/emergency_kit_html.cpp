/*
 * Builds the printable kit as one HTML string from localized texts and the fields of an
 * EmergencyKitContent. build_kit_for_current_account waits for the account's fingerprint, gathers
 * the remaining fields and hands them to build_emergency_kit_html, which appends the document in
 * order to a base::SecretString. Localized texts are escaped into ordinary strings, while the
 * recovery key is escaped straight into the secret buffer; both ways share escape_into. The date
 * and folder helpers return plain text and leave the escaping to the builder.
 */
#include "vault_ui/auth/emergency_kit_html.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "app_core/services/data_dir_names.hpp"
#include "platform/xdg.hpp"

namespace vault_ui::auth {

namespace {

// Reaches fmt::format as an argument and not as the format string, so the CSS braces stay single.
constexpr std::string_view kit_style =
    R"(body { font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, "PingFang SC", "Microsoft YaHei", sans-serif; max-width: 640px; margin: 40px auto; padding: 0 24px; color: #1a2233; }
h1 { font-size: 26px; margin-bottom: 4px; }
.sub { color: #667; margin-bottom: 28px; }
.card { border: 1.5px solid #ccd3e0; border-radius: 12px; padding: 18px 20px; margin-bottom: 16px; }
.card h2 { font-size: 15px; margin: 0 0 10px; color: #345; }
.blank { border-bottom: 1.5px solid #99a5bb; height: 28px; margin: 8px 0 4px; }
.hint { font-size: 12.5px; color: #778; line-height: 1.6; }
.warn { background: #fff7ed; border-color: #f5c98a; }
.meta { display: flex; gap: 24px; font-size: 13px; color: #556; margin-bottom: 20px; }
ol { padding-left: 20px; line-height: 1.8; font-size: 13.5px; }
@media print { body { margin: 12px auto; } })";

// A prefix match, so regional variants of "zh" count too. It only picks the lang attribute of the
// document.
bool is_chinese(const app_core::l10n::AppLocalizations& table) { return table.locale_name().starts_with("zh"); }

// An unset HOME and an empty one both give an empty string, which the caller takes as no home
// folder to shorten.
std::string home_folder() {
  const char* home = std::getenv("HOME");
  return home != nullptr ? std::string(home) : std::string();
}

}  // namespace

namespace {

// Works for any string type that takes += with a literal and with a char. The input is read once
// and the output never re-read, so the "&" of a reference just written is not escaped again: "<"
// becomes "&lt;", not "&amp;lt;".
template <class Out>
void escape_into(Out& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

}  // namespace

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  escape_into(out, text);
  return out;
}

// Writes directly into the secret string, so no ordinary std::string ever holds the escaped text
// on the way.
void append_html_escaped(base::SecretString& out, std::string_view text) { escape_into(out, text); }

std::string kit_date_text(app_core::models::local_calendar::Date date) {
  return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

std::string kit_data_folder_label() {
  std::string folder;
  if (auto overridden = app_core::services::data_dir_override()) {
    folder = (std::filesystem::path(*overridden) / "orbalen").string();
  } else if (auto data_home = platform::xdg::data_home()) {
    folder = (*data_home / "orbalen").string();
  } else {
    // Already in its short form, unlike the two paths above, which may still start with the full
    // home folder.
    folder = "~/.local/share/orbalen";
  }
  const auto home = home_folder();
  // The character after the match must be a slash, so only whole folder names count. With home
  // "/home/ann", "/home/ann/x/orbalen" becomes "~/x/orbalen", while "/home/anna/orbalen" stays as
  // it is.
  if (!home.empty() && home != "/" && folder.starts_with(home) &&
      (folder.size() == home.size() || folder[home.size()] == '/'))
    folder = "~" + folder.substr(home.size());
  if (!folder.ends_with('/')) folder += '/';
  return folder;
}

std::string kit_file_name(const app_core::l10n::AppLocalizations& table) { return std::string(table.kit_file_name()); }

base::SecretString build_emergency_kit_html(const EmergencyKitContent& content,
                                            const app_core::l10n::AppLocalizations& t) {
  // Applied after a localized text has been filled in, so a product name or folder inside it is
  // escaped once, together with the words around it.
  const auto e = [](std::string_view text) { return html_escape(text); };
  const auto& product = content.product_name;
  const std::string title = e(t.kit_doc_title(product));
  base::SecretString html;
  // Room up front, so the appends below seldom have to move a buffer that may already hold the
  // key.
  html.reserve(8192);
  html += fmt::format("<!DOCTYPE html>\n<html lang=\"{}\">\n<head>\n<meta charset=\"utf-8\">\n",
                      is_chinese(t) ? "zh" : "en");
  html += fmt::format("<title>{}</title>\n<style>\n{}\n</style>\n</head>\n<body>\n", title, kit_style);
  html += fmt::format("<h1>{}</h1>\n<div class=\"sub\">{}</div>\n", title, e(t.kit_doc_sub()));
  html +=
      fmt::format("<div class=\"meta\"><span>{}</span><span>{}</span></div>\n",
                  e(t.kit_doc_generated(kit_date_text(content.date))), e(t.kit_doc_fingerprint(content.fingerprint)));
  // Stops inside the open div on purpose: the key is appended by its own call and the closing tags
  // follow after it. Passing the key to fmt::format would leave a copy in an ordinary string.
  html += fmt::format(
      "<div class=\"card warn\">\n<h2>{}</h2>\n"
      "<div style=\"font-size:20px;letter-spacing:2px;font-weight:600;margin:10px 0 6px;\">",
      e(t.kit_doc_key_heading()));
  append_html_escaped(html, content.recovery_key.view());
  html += fmt::format("</div>\n<div class=\"hint\">{}</div>\n</div>\n", e(t.kit_doc_key_hint()));
  html += fmt::format(
      "<div class=\"card warn\">\n<h2>{}</h2>\n<div class=\"blank\"></div>\n<div class=\"hint\">{}</div>\n</div>\n",
      e(t.kit_doc_master_heading()), e(t.kit_doc_master_hint(product)));
  html += fmt::format(
      "<div class=\"card\">\n<h2>{}</h2>\n<div class=\"blank\"></div>\n<div class=\"hint\">{}</div>\n"
      "<div class=\"blank\"></div>\n</div>\n",
      e(t.kit_doc_backup_heading()), e(t.kit_doc_backup_hint()));
  html += fmt::format(
      "<div class=\"card\">\n<h2>{}</h2>\n<ol>\n<li>{}</li>\n<li>{}</li>\n</ol>\n<div class=\"blank\"></div>\n</div>\n",
      e(t.kit_doc_where_heading()), e(t.kit_doc_where_device(content.data_folder)), e(t.kit_doc_where_sync()));
  html += fmt::format("<div class=\"card\">\n<h2>{}</h2>\n<ol>\n<li>{}</li>\n<li>{}</li>\n<li>{}</li>\n</ol>\n</div>\n",
                      e(t.kit_doc_recover_heading()), e(t.kit_doc_recover_remember(product, t.welcome_join())),
                      e(t.kit_doc_recover_forgot(t.unlock_forgot_link())), e(t.kit_doc_recover_lost()));
  html += "</body>\n</html>\n";
  return html;
}

// The table is captured by reference and must outlive the returned task. The key is moved into the
// continuation, and now_ms fixes the kit's date at the time of the call, however late the
// fingerprint arrives.
app_core::services::Task<base::SecretString> build_kit_for_current_account(
    app_core::services::VaultInfoService& info, const app_core::l10n::AppLocalizations& table,
    base::SecretString recovery_key, std::int64_t now_ms) {
  using Result = app_core::services::Task<std::optional<std::string>>::Result;
  return info.account_fingerprint().then(
      nullptr,
      [&table, key = std::move(recovery_key),
       now_ms](Result fingerprint) -> std::expected<base::SecretString, app_core::services::ServiceError> {
        // A failed request ends the task with the service's error and no document. A request that
        // succeeds without a fingerprint still gives a kit.
        if (!fingerprint) return std::unexpected(fingerprint.error());
        EmergencyKitContent content{std::string(table.kit_product_name()), fingerprint->value_or("—"),
                                    app_core::models::local_calendar::date_of(now_ms), key, kit_data_folder_label()};
        return build_emergency_kit_html(content, table);
      });
}

}  // namespace vault_ui::auth
