/*
 * Builds the labels, gaps and cells that the form's methods assemble, and converts secrets, pasted
 * lines, dates and numbers to the Qt types they need.
 */
#include "vault_ui/vault/item_edit_form_parts.hpp"

#include <QDate>

#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/zelvi_input.hpp"

namespace vault_ui::vault {

namespace ds = design_system;
namespace models = app_core::models;
using models::ItemKind;

QLabel* form_note_label(const QString& text, ds::Argb color, const ds::Scale& scale, QWidget* parent) {
  auto style = ds::ZelviText::row_subtitle(ds::zelvi(parent));
  // The row subtitle style supplies the rest of the look; only its colour gives way to the
  // caller's choice.
  style.color = color;
  return ds::plain_label(text, style, scale, parent);
}

QWidget* form_gap(int height, const ds::Scale& scale, QWidget* parent) {
  auto* spacer = new QWidget(parent);
  spacer->setFixedHeight(scale.px(height));
  return spacer;
}

QWidget* form_cell(const QString& label, QWidget* child, const ds::Scale& scale, std::optional<QString> help) {
  return new ds::ZelviFieldCell(
      {.label = label, .child = child, .trailing = nullptr, .help = std::move(help), .error = std::nullopt}, scale);
}

QString form_secret_text(const base::SecretString& value) {
  return QString::fromUtf8(value.view().data(), static_cast<qsizetype>(value.view().size()));
}

// Breaks are removed and not replaced by a space, so "ab\r\ncd" becomes "abcd". The last two
// characters are Unicode's line and paragraph separators.
QString form_one_line(const QString&, const QString& next) {
  QString text = next;
  text.remove(QLatin1Char('\r'));
  text.remove(QLatin1Char('\n'));
  text.remove(QChar(0x2028));
  text.remove(QChar(0x2029));
  return text;
}

std::optional<QDateTime> form_picker_start(models::local_calendar::Date date) {
  return QDateTime(QDate(date.year, static_cast<int>(date.month), static_cast<int>(date.day)), QTime(0, 0));
}

// Empty text, "12a" and numbers too large for an int give nullopt, while " 7 " gives 7.
std::optional<int> form_parse_int(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}
}  // namespace vault_ui::vault
