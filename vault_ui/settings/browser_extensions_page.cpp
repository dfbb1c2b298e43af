#include "vault_ui/settings/browser_extensions_page.hpp"

#include <memory>
#include <utility>

#include <QHBoxLayout>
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
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/settings/sub_page_frame.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::settings {

namespace ds = design_system;
namespace core = app_core::services;
using app_core::models::AllowedBrowserExtension;

namespace {

QString text_q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

std::vector<BrowserExtensionRow> browser_extension_rows(const app_core::l10n::AppLocalizations& texts,
                                                        const std::vector<AllowedBrowserExtension>& allowed) {
  std::vector<BrowserExtensionRow> rows;
  rows.reserve(allowed.size());
  for (const auto& entry : allowed)
    rows.push_back(
        {entry.extension,
         texts.browser_extensions_allowed_at(entry.browser, l10n::format_instant(texts, entry.allowed_at_ms)), entry});
  return rows;
}

core::Task<void> remove_browser_extension(const utils::ActionView& view, core::VaultService& vault,
                                          const AllowedBrowserExtension& entry, std::function<void()> reread) {
  return vault.revoke_browser_extension(entry.browser, entry.extension)
      .then(nullptr, [view, reread = std::move(reread)](core::Task<void>::Result result) -> core::Task<void> {
        if (result && reread) reread();
        if (!view.mounted() || view.toasts == nullptr || view.table == nullptr) return core::done_task();
        if (result)
          view.toasts->show(std::string(view.table->browser_extensions_removed()));
        else
          view.toasts->show_error(utils::friendly_error(utils::failure_of(result.error()), {.table = view.table}));
        return core::done_task();
      });
}

BrowserExtensionsSection::BrowserExtensionsSection(app_core::state::Scope& scope, utils::ToastPresenter* toasts,
                                                   const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), scope_(scope), toasts_(toasts), scale_(scale) {
  setObjectName("browser_extensions");
  column_ = new QVBoxLayout(this);
  column_->setSpacing(0);
  watches_.push_back(
      scope_.listen(core::allowed_browser_extensions_provider, [this](const auto&, const auto&) { rebuild(); }));
  rebuild();
}

void BrowserExtensionsSection::rebuild() {
  ds::clear_layout(*column_);
  remove_.clear();
  empty_ = nullptr;
  const auto& s = scale_;
  column_->setContentsMargins(s.px(24), s.px(16), s.px(24), s.px(24));
  const auto& texts = l10n::localizations_for(scope_.read(core::locale_provider));
  const auto& colors = ds::zelvi(this);
  column_->addWidget(
      ds::plain_label(text_q(texts.browser_extensions_caption()), ds::ZelviText::caption(colors), s, this));
  column_->addSpacing(s.px(12));
  const auto value = scope_.read(core::allowed_browser_extensions_provider);
  // While loading, neither rows nor the empty state: a reload after a
  // removal must not flash "none allowed".
  if (value.is_loading()) {
    column_->addStretch(1);
    return;
  }
  if (value.data() == nullptr) {
    const utils::Failure failure = value.error() != nullptr ? utils::failure_of(*value.error()) : utils::Failure{};
    column_->addWidget(ds::plain_label(text_q(utils::friendly_error(failure, {.table = &texts})),
                                       ds::ZelviText::row_subtitle(colors), s, this));
    column_->addStretch(1);
    return;
  }
  const auto& allowed = *value.data();
  if (allowed.empty()) {
    empty_ = new QWidget(this);
    empty_->setObjectName("browser_extensions_empty");
    auto* lines = new QVBoxLayout(empty_);
    lines->setContentsMargins(0, s.px(8), 0, 0);
    lines->setSpacing(s.px(4));
    lines->addWidget(
        ds::plain_label(text_q(texts.browser_extensions_empty()), ds::ZelviText::row_title(colors), s, empty_));
    lines->addWidget(
        ds::plain_label(text_q(texts.browser_extensions_empty_body()), ds::ZelviText::row_subtitle(colors), s, empty_));
    column_->addWidget(empty_);
  } else {
    add_rows(allowed, texts);
  }
  column_->addStretch(1);
}

void BrowserExtensionsSection::add_rows(const std::vector<AllowedBrowserExtension>& allowed,
                                        const app_core::l10n::AppLocalizations& texts) {
  const auto& s = scale_;
  const auto& colors = ds::zelvi(this);
  auto vault = scope_.read(core::vault_service_provider);
  std::shared_ptr<core::VaultService> service = vault ? *vault : nullptr;
  const utils::ActionView view{this, &texts, toasts_, &scope_};
  auto reread = [scope = &scope_] { scope->invalidate(core::allowed_browser_extensions_provider); };
  auto* card = new ds::DividedRowsCard(s, this);
  auto* rows = new QVBoxLayout(card);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  bool first = true;
  for (const auto& row : browser_extension_rows(texts, allowed)) {
    auto* line = new QWidget(card);
    ds::DividedRowsCard::mark_divided(*line, !first);
    first = false;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(s.px(14), s.px(8), s.px(8), s.px(8));
    auto* lines = new QVBoxLayout();
    lines->setSpacing(s.px(2));
    lines->addWidget(ds::plain_label(text_q(row.title), ds::ZelviText::row_title(colors), s, line, false));
    lines->addWidget(ds::plain_label(text_q(row.subtitle), ds::ZelviText::row_subtitle(colors), s, line, false));
    layout->addLayout(lines, 1);
    ds::ZelviButtonOptions options;
    options.label = text_q(texts.browser_extensions_remove());
    options.on_pressed = [service, view, reread, entry = row.entry] {
      if (service) (void)remove_browser_extension(view, *service, entry, reread);
    };
    options.variant = ds::ZelviButtonVariant::ghost;
    options.size = ds::ZelviButtonSize::sm;
    options.destructive = true;
    auto* remove = new ds::ZelviButton(std::move(options), s, line);
    remove_.push_back(remove);
    layout->addWidget(remove);
    rows->addWidget(line);
  }
  column_->addWidget(card);
}

QWidget* make_browser_extensions_page(app_core::state::Scope& scope, utils::ToastPresenter* toasts,
                                      const ds::Scale& scale) {
  const auto& texts = l10n::localizations_for(scope.read(core::locale_provider));
  std::shared_ptr<router::Navigator> navigator;
  if (auto bound = scope.read(router::navigator_provider)) navigator = *bound;
  auto* body = new BrowserExtensionsSection(scope, toasts, scale);
  return make_sub_page(text_q(texts.settings_browser_extensions()), body, navigator.get(), scale);
}

}  // namespace vault_ui::settings
