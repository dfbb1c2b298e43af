#include "vault_ui/vault/history/item_history_section.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app_core/services/vault_providers.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/vault/project_widgets.hpp"

namespace vault_ui::vault::history {

namespace {

namespace ds = design_system;
namespace svc = app_core::services;

QString qtext(const std::string& text) { return QString::fromStdString(text); }

class HistoryRow final : public QWidget {
 public:
  HistoryRow(std::function<void()> on_tap, QWidget* parent) : QWidget(parent), on_tap_(std::move(on_tap)) {
    if (on_tap_) setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && on_tap_) on_tap_();
  }
  void paintEvent(QPaintEvent*) override {
    if (!on_tap_) return;
    // The small chevron of a row that opens its version.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ds::to_qcolor(ds::zelvi(this).text_tertiary), 1.5, Qt::SolidLine, Qt::RoundCap));
    const QPointF tip(width() - 18, height() / 2.0);
    painter.drawLine(tip + QPointF(-4, -4), tip);
    painter.drawLine(tip + QPointF(-4, 4), tip);
  }

 private:
  std::function<void()> on_tap_;
};

}  // namespace

ItemHistorySection::ItemHistorySection(utils::ActionView view, app_core::models::VaultItemPtr item, OpenVersion open,
                                       const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), view_(std::move(view)), item_(std::move(item)), open_(std::move(open)), scale_(scale) {
  view_.view = this;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  load();
}

void ItemHistorySection::set_item(app_core::models::VaultItemPtr item) {
  const bool changed = !item_ || !item || item_->version != item->version;
  item_ = std::move(item);
  if (changed) load();
}

void ItemHistorySection::load() {
  loading_ = true;
  const int generation = ++generation_;
  auto* skeleton = new ds::ZelviSkeletonLines(4, scale_);
  skeleton->setContentsMargins(16, 16, 16, 16);
  replace_body(skeleton);
  auto vault = view_.scope->read(svc::vault_service_provider);
  if (!vault || !item_) {
    loading_ = false;
    return replace_body(nullptr);
  }
  load_history_timeline(*vault, item_->id)
      .then(this, [this, generation](std::expected<Timeline, svc::ServiceError> loaded) {
        if (generation != generation_) return;  // an older load
        loading_ = false;
        timeline_ = loaded ? std::move(*loaded) : Timeline{};
        const auto& table = *view_.table;
        lines_ = history_section_lines(
            table, timeline_, [&table](app_core::models::TimeMs time) { return l10n::format_instant(table, time); });
        show_lines();
      });
}

void ItemHistorySection::open_line(std::size_t index) {
  if (index >= lines_.size() || !lines_[index].node || !open_) return;
  open_(timeline_, *lines_[index].node, lines_[index].changes);
}

void ItemHistorySection::show_lines() {
  if (lines_.empty()) return replace_body(nullptr);
  const auto& colors = ds::zelvi(parentWidget() ? parentWidget() : this);
  std::vector<QWidget*> cells;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const auto& line = lines_[i];
    auto* row = new HistoryRow(line.node ? std::function<void()>([this, i] { open_line(i); }) : nullptr, nullptr);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(16, 11, line.node ? 32 : 16, 11);
    column->setSpacing(2);
    if (line.caption) {
      column->addWidget(styled_label(qtext(line.summary), ds::ZelviText::caption(colors), scale_, row, true));
    } else {
      column->addWidget(styled_label(qtext(line.summary), ds::ZelviText::row_title(colors), scale_, row, true));
      auto subtitle = ds::ZelviText::row_subtitle(colors);
      if (line.is_current) subtitle.color = colors.brand;
      if (line.is_alternative) subtitle.color = colors.warning;
      column->addWidget(styled_label(qtext(line.time_text), subtitle, scale_, row, true));
    }
    cells.push_back(row);
  }
  replace_body(new ds::ZelviFieldGroup(cells, scale_));
}

void ItemHistorySection::replace_body(QWidget* body) {
  if (body_ != nullptr) {
    // Out of the layout at once; deleted once the event loop is back.
    body_->hide();
    layout()->removeWidget(body_);
    body_->deleteLater();
  }
  body_ = body;
  if (body_ != nullptr) {
    body_->setParent(this);
    layout()->addWidget(body_);
  }
}

}  // namespace vault_ui::vault::history
