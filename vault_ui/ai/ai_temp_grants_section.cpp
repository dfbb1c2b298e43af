/*
 * Shows the current temporary AI grants as a card of rows and rebuilds the whole section whenever
 * the grants or the vault items change. rebuild() reads all it needs from the scope, so no grant
 * data is kept between builds. The buttons hand their work to the shared item actions together
 * with a callback that invalidates the grants provider, and the listener set up in the constructor
 * leads from there back to rebuild(). Button pointers from the accessors belong to the latest
 * build and should not be kept across a change.
 */
#include "vault_ui/ai/ai_temp_grants_section.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_providers.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/layout_clearing.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/ai/ai_center_model.hpp"
#include "vault_ui/l10n/labels.hpp"

namespace vault_ui::ai {
namespace {

namespace ds = design_system;
namespace core = app_core::services;

// Passes the length explicitly because a string_view need not end in a null character.
QString grants_q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

AiTempGrantsSection::AiTempGrantsSection(app_core::state::Scope& scope, utils::ToastPresenter* toasts,
                                         TempGrantsInset inset, const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), scope_(scope), toasts_(toasts), inset_(inset), scale_(scale) {
  setObjectName("ai_temp_grants");
  column_ = new QVBoxLayout(this);
  column_->setSpacing(0);
  // The handlers capture this, so their subscriptions are kept in watches_ for the life of the
  // section. As the last member declared, watches_ is destroyed before the other members.
  watches_.push_back(scope_.listen(core::ai_temp_grants_provider, [this](const auto&, const auto&) { rebuild(); }));
  // The rows are built from vault items as well as grants, so a change to an item must redraw them
  // too.
  watches_.push_back(scope_.listen(core::vault_items_provider, [this](const auto&, const auto&) { rebuild(); }));
  rebuild();
}

void AiTempGrantsSection::rebuild() {
  ds::clear_layout(*column_);
  // The old buttons go with the cleared layout, so their pointers are dropped before the early
  // return below. An empty section then reports 0 rows and a null revoke_all().
  take_back_.clear();
  revoke_all_ = nullptr;
  const auto value = scope_.read(core::ai_temp_grants_provider);
  // A provider that holds no data is treated like an empty list, so the section stays hidden in
  // both cases.
  const auto grants = value.data() != nullptr ? *value.data() : std::vector<AiTempGrant>{};
  if (grants.empty()) {
    // No room at all, so the hosting page shows no gap.
    column_->setContentsMargins(0, 0, 0, 0);
    setFixedHeight(0);
    hide();
    return;
  }
  // setFixedHeight(0) sets both the minimum and the maximum, so both must be released here or the
  // section would stay at zero height once grants appear.
  setMinimumHeight(0);
  setMaximumHeight(QWIDGETSIZE_MAX);
  show();
  const auto& s = scale_;
  column_->setContentsMargins(0, s.px(inset_.top), 0, s.px(inset_.bottom));
  const auto& texts = l10n::localizations_for(scope_.read(core::locale_provider));
  const auto& colors = ds::zelvi(this);
  auto vault = scope_.read(core::vault_service_provider);
  // May be null when there is no vault. The handlers hold their own shared_ptr, so the service
  // outlives a press, and they do nothing when it is null.
  std::shared_ptr<core::VaultService> service = vault ? *vault : nullptr;
  const utils::ActionView view{this, &texts, toasts_, &scope_};
  // Captures the scope and not the section, so the callback does not depend on this widget still
  // existing when an action calls it.
  auto reread = [scope = &scope_] { scope->invalidate(core::ai_temp_grants_provider); };
  auto* head = new QHBoxLayout();
  head->addWidget(ds::plain_label(grants_q(temp_grants_header(texts, grants.size())), ds::ZelviText::section(colors), s,
                                  this, false),
                  1);
  revoke_all_ = new ds::ZelviButton(
      [&] {
        ds::ZelviButtonOptions o;
        o.label = grants_q(texts.ai_center_revoke_all());
        // Captured by value because the press comes long after rebuild() has returned. The
        // enclosing lambda may capture by reference, since it runs at once to fill the options.
        o.on_pressed = [service, view, reread] {
          if (service) revoke_all_temp_grants(view, *service, reread);
        };
        o.variant = ds::ZelviButtonVariant::ghost;
        o.size = ds::ZelviButtonSize::sm;
        o.destructive = true;
        return o;
      }(),
      s, this);
  head->addWidget(revoke_all_);
  column_->addLayout(head);
  column_->addWidget(ds::plain_label(grants_q(texts.ai_temp_grants_intro()), ds::ZelviText::caption(colors), s, this));
  column_->addSpacing(s.px(8));
  auto* card = new ds::DividedRowsCard(s, this);
  auto* rows = new QVBoxLayout(card);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  // Without a service an empty map of the same type is used, so the grants are still turned into
  // rows.
  const auto by_id = service ? items_by_id(service->items()) : decltype(items_by_id({})){};
  bool first = true;
  for (const auto& row : temp_grant_rows(texts, grants, by_id)) {
    auto* line = new QWidget(card);
    // A row is marked as divided unless it is the first: three grants give false, true, true.
    ds::DividedRowsCard::mark_divided(*line, !first);
    first = false;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(s.px(14), s.px(8), s.px(8), s.px(8));
    auto* lines = new QVBoxLayout();
    lines->setSpacing(s.px(2));
    lines->addWidget(ds::plain_label(grants_q(row.title), ds::ZelviText::row_title(colors), s, line, false));
    lines->addWidget(ds::plain_label(grants_q(row.subtitle), ds::ZelviText::row_subtitle(colors), s, line, false));
    layout->addLayout(lines, 1);
    auto* take = new ds::ZelviButton(
        [&] {
          ds::ZelviButtonOptions o;
          o.label = grants_q(texts.ai_temp_grants_take_back());
          // The grant is copied into the handler, because row lives only for one pass of the loop.
          o.on_pressed = [service, view, reread, grant = row.grant] {
            if (service) take_back_temp_grant(view, *service, grant, reread);
          };
          o.variant = ds::ZelviButtonVariant::ghost;
          o.size = ds::ZelviButtonSize::sm;
          return o;
        }(),
        s, line);
    // Pushed in row order, so index n of take_back_buttons() belongs to the nth row, and rows() is
    // the size of this list.
    take_back_.push_back(take);
    layout->addWidget(take);
    rows->addWidget(line);
  }
  column_->addWidget(card);
}

}  // namespace vault_ui::ai
