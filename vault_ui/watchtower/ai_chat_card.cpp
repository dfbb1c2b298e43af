/*
 * Shows a card that starts a scan of AI chat files and lists what it found. The card keeps no scan
 * state of its own: running flag, progress, result and report live in the scope's providers, and a
 * change in one of them rebuilds the entire content. Pressing the scan button therefore only
 * starts the work, and the card follows through its listeners. Results are added below the header
 * once there is a result, and each row's button leads back through a check of its path before the
 * file is revealed.
 */
#include "vault_ui/watchtower/ai_chat_card.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app_core/services/watchtower.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/layout_clearing.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/settings/rate_prompt.hpp"
#include "vault_ui/utils/friendly_error.hpp"
#include "vault_ui/utils/icon_tile.hpp"
#include "vault_ui/watchtower/watchtower_texts.hpp"

namespace vault_ui::watchtower {
namespace {

namespace ds = design_system;
namespace core = app_core::services;

QString card_q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

const core::WatchtowerReport* card_report_of(const core::WatchtowerReportValue& value) { return value.data(); }

}  // namespace

AiChatCard::AiChatCard(AiChatCardParts parts, QWidget* parent) : QWidget(parent), parts_(std::move(parts)) {
  setObjectName("ai_chat_card");
  // Callers may pass their own revealer; without one, the card makes the default here, so reveal()
  // can use it without a null test.
  if (!parts_.revealer) parts_.revealer = std::make_shared<FileRevealer>();
  body_ = new QVBoxLayout(this);
  const auto& s = parts_.scale;
  body_->setContentsMargins(s.px(16), s.px(16), s.px(16), s.px(16));
  body_->setSpacing(s.px(10));
  auto& scope = *parts_.scope;
  // The new values are ignored: rebuild() reads them all afresh from the scope, so one callback
  // serves the four providers.
  auto again = [this](const auto&, const auto&) { rebuild(); };
  watches_.push_back(scope.listen(core::ai_chat_scan_running_provider, again));
  watches_.push_back(scope.listen(core::ai_chat_scan_progress_provider, again));
  watches_.push_back(scope.listen(core::ai_chat_scan_result_provider, again));
  // The report matters too, because the number of finds is worked out from the report and the scan
  // result together.
  watches_.push_back(scope.listen(core::watchtower_report_provider, again));
  // Listeners report later changes; this first call draws the state that exists already, such as a
  // scan started before the card was built.
  rebuild();
}

QString AiChatCard::status_text() const { return status_ != nullptr ? status_->text() : QString(); }

void AiChatCard::run() {
  // The failure callback can come after the card has been destroyed. It holds a guarded pointer
  // and then stays quiet; table and toasts are captured on their own, so it reads nothing through
  // the card.
  QPointer<AiChatCard> self(this);
  const utils::ActionView view{this, parts_.table, parts_.toasts, parts_.scope};
  run_ai_chat_scan({.scope = parts_.scope,
                    .timers = parts_.timers,
                    .home_access = [view] { return settings::ensure_home_access(view); },
                    .on_failure =
                        [self, table = parts_.table, toasts = parts_.toasts](const core::ServiceError& error) {
                          if (!self || toasts == nullptr) return;
                          toasts->show_error(
                              utils::friendly_error(utils::failure_of(error), {.context = {}, .table = table}));
                        }});
}

// Checks the path against the result as it is now, not as it was when the button was made. If the
// result is gone or does not vouch for the path, nothing is opened.
void AiChatCard::reveal(const std::string& path) {
  const auto result = parts_.scope->read(core::ai_chat_scan_result_provider);
  if (!result || !revealable_path(*result, path)) return;
  parts_.revealer->reveal(card_q(path));
}

// Clears everything and builds it again from the providers. The layout body_ stays, but the
// widgets in it change each time, so a pointer to a button or label must not be kept across a
// provider change.
void AiChatCard::rebuild() {
  ds::clear_layout(*body_);
  // These point at widgets that were just cleared away. Both are filled again only if there are
  // results to show, so without this they would dangle.
  show_buttons_.clear();
  status_ = nullptr;
  const auto& texts = *parts_.table;
  const auto& colors = ds::zelvi(this);
  const auto& s = parts_.scale;
  auto& scope = *parts_.scope;
  const bool running = scope.read(core::ai_chat_scan_running_provider);
  const auto progress = scope.read(core::ai_chat_scan_progress_provider);
  const auto result = scope.read(core::ai_chat_scan_result_provider);

  auto* head = new QHBoxLayout();
  head->setSpacing(s.px(12));
  const QColor accent = ds::to_qcolor(colors.brand);
  head->addWidget(new utils::IconTile(ds::ZelviIcons::ai, 36, 18, 10, accent, utils::washed(accent, 0.12), s, this), 0,
                  Qt::AlignTop);
  auto* texts_column = new QVBoxLayout();
  texts_column->setSpacing(s.px(4));
  texts_column->addWidget(
      ds::plain_label(card_q(texts.watchtower_ai_chat_title()), ds::ZelviText::card_title(colors), s, this));
  texts_column->addWidget(
      ds::plain_label(card_q(texts.watchtower_ai_chat_description()), ds::ZelviText::row_subtitle(colors), s, this));
  head->addLayout(texts_column, 1);
  check_ = new ds::ZelviButton(
      [&] {
        ds::ZelviButtonOptions o;
        // The label depends on three things: whether a scan runs, its progress, and whether an
        // earlier result exists.
        o.label = card_q(scan_button_label(texts, running, progress, result.has_value()));
        o.on_pressed = [this] { run(); };
        o.variant = ds::ZelviButtonVariant::secondary;
        o.size = ds::ZelviButtonSize::sm;
        o.icon = ds::ZelviIcons::search;
        // Keeps a second scan from being started here while one is running; the rebuild at the end
        // of the scan enables the button again.
        o.disabled = running;
        return o;
      }(),
      s, this);
  check_->setObjectName("ai_chat_check");
  head->addWidget(check_, 0, Qt::AlignTop);
  body_->addLayout(head);
  // The guard add_results() relies on: it reads the result again and uses it without testing.
  if (result) add_results(*body_);
}

// Adds, in this order, the status line, the tool hits with their caption, and the Dockerfile hits
// with heading, rows and caption. Parts with nothing to show are left out completely, captions
// included.
void AiChatCard::add_results(QVBoxLayout& column) {
  const auto& texts = *parts_.table;
  const auto& colors = ds::zelvi(this);
  const auto& s = parts_.scale;
  auto& scope = *parts_.scope;
  const auto result = scope.read(core::ai_chat_scan_result_provider);
  const auto report = scope.read(core::watchtower_report_provider);
  const auto found = ai_found_count(card_report_of(report), result);
  // No text means no label, and status_text() then returns an empty string.
  if (auto line = scan_status_line(texts, result, found)) {
    auto style = ds::ZelviText::row_subtitle(colors);
    if (line->danger) style = style.with_color(colors.danger);
    status_ = ds::plain_label(card_q(line->text), style, s, this);
    status_->setObjectName("ai_chat_status");
    column.addWidget(status_);
  }
  // Puts the given lines on the left and a button on the right of one row. Buttons are collected
  // in the order of the calls, so show_buttons_ holds those of the tool hits first and then those
  // of the Dockerfile hits.
  auto show_row = [&](QLayout* lines, const std::string& path, bool enabled) {
    auto* row = new QHBoxLayout();
    row->addLayout(lines, 1);
    auto* button = new ds::ZelviButton(
        [&] {
          ds::ZelviButtonOptions o;
          o.label = card_q(texts.watchtower_ai_chat_show_file());
          // The path is copied into the handler, as the hit it comes from belongs to a local
          // result that is gone when the button is pressed.
          o.on_pressed = [this, path] { reveal(path); };
          o.variant = ds::ZelviButtonVariant::ghost;
          o.size = ds::ZelviButtonSize::sm;
          o.icon = ds::ZelviIcons::folder;
          o.disabled = !enabled;
          return o;
        }(),
        s, this);
    show_buttons_.push_back(button);
    row->addWidget(button, 0, Qt::AlignVCenter);
    column.addLayout(row);
  };
  // The count decides whether the section appears, while the rows come from the result's own hits.
  if (found > 0) {
    for (const auto& hit : result->client_hits) {
      auto* lines = new QVBoxLayout();
      lines->addWidget(ds::plain_label(card_q(tool_hit_text(texts, hit)), ds::ZelviText::row_title(colors), s, this));
      // A hit without a path keeps its row, with the button disabled, so the find is still
      // visible.
      show_row(lines, hit.path, !hit.path.empty());
    }
    column.addWidget(
        ds::plain_label(card_q(texts.watchtower_ai_chat_tools_caption()), ds::ZelviText::caption(colors), s, this));
  }
  const auto& docker = result->dockerfile_hits;
  if (docker.empty()) return;
  // The heading gets the full number of hits, not the number of rows shown.
  column.addWidget(ds::plain_label(card_q(dockerfile_heading(texts, docker.size())),
                                   ds::ZelviText::row_title(colors).with_color(colors.danger).with_weight(600), s,
                                   this));
  // Stops at whichever comes first. With three hits more than the limit, the first ones up to the
  // limit get rows, and the line after the loop, which is given the full count, speaks for the
  // rest.
  for (std::size_t i = 0; i < docker.size() && i < dockerfile_rows_limit; ++i) {
    const auto& hit = docker[i];
    auto* lines = new QVBoxLayout();
    lines->setSpacing(s.px(2));
    lines->addWidget(ds::plain_label(card_q(hit.variable), ds::ZelviText::row_title(colors), s, this, false));
    lines->addWidget(
        ds::plain_label(card_q(dockerfile_place(texts, hit)), ds::ZelviText::caption(colors), s, this, false));
    lines->addWidget(
        ds::plain_label(card_q(dockerfile_kind_text(texts, hit.kind)), ds::ZelviText::row_subtitle(colors), s, this));
    show_row(lines, hit.path, true);
  }
  if (auto more = dockerfile_more(texts, docker.size())) {
    auto* label = ds::plain_label(card_q(*more), ds::ZelviText::row_subtitle(colors), s, this);
    label->setObjectName("ai_chat_docker_more");
    column.addWidget(label);
  }
  column.addWidget(
      ds::plain_label(card_q(texts.watchtower_ai_chat_docker_caption()), ds::ZelviText::caption(colors), s, this));
}

void AiChatCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ds::zelvi(this);
  QPainterPath box;
  const double r = parts_.scale.exact(12);
  // Half a pixel inwards, because the 1 wide pen is centred on its path: at 0.5 it covers exactly
  // 0 to 1, which keeps the border crisp and inside the widget.
  box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
  painter.fillPath(box, ds::to_qcolor(colors.surface));
  painter.setPen(QPen(ds::to_qcolor(colors.border), 1));
  painter.drawPath(box);
}

}  // namespace vault_ui::watchtower
