#include "vault_ui/watchtower/watchtower_flow.hpp"

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_providers.hpp"
#include "vault_ui/settings/bilingual.hpp"
#include "vault_ui/watchtower/watchtower_texts.hpp"

namespace vault_ui::watchtower {
namespace {

namespace core = app_core::services;
using core::Task;
using settings::pick;

}  // namespace

std::size_t report_item_count(app_core::state::Scope& scope) {
  auto vault = scope.read(core::vault_service_provider);
  if (!vault) return 0;
  const auto& items = (*vault)->items();
  if (!items) return 0;
  std::size_t count = 0;
  for (const auto& item : *items)
    if (item && !item->in_trash()) ++count;
  return count;
}

void request_rescan(app_core::state::Scope& scope, const utils::ActionView& view) {
  scope.set(user_requested_scan_provider, true);
  if (auto controller = scope.read(core::watchtower_controller_provider)) (*controller)->rescan();
  if (view.toasts != nullptr && view.table != nullptr) view.toasts->show(pick(*view.table, {"Scanning…", "正在扫描…"}));
}

void toast_result(app_core::state::Scope& scope, const utils::ActionView& view, const core::WatchtowerReport& report) {
  if (is_placeholder(report) || !scope.read(user_requested_scan_provider)) return;
  scope.set(user_requested_scan_provider, false);
  if (!view.mounted() || view.toasts == nullptr || view.table == nullptr) return;
  const BreachCheck breaches = !scope.read(core::hibp_enabled_provider) ? BreachCheck::off
                               : report.breach_check_incomplete         ? BreachCheck::unfinished
                                                                        : BreachCheck::done;
  view.toasts->show(scan_result_toast(*view.table, report_item_count(scope), report.leaked_count(), breaches));
}

bool report_ends_scan(bool breach_check_on, const core::WatchtowerReportValue& previous,
                      const core::WatchtowerReportValue& next) {
  if (breach_check_on) return false;
  const bool before_without = previous.is_loading() || previous.data() == nullptr;
  return before_without && next.data() != nullptr && !next.is_loading();
}

std::string hibp_explainer_message(const l10n::AppLocalizations& texts) {
  return pick(texts,
              {"Orbalen compares a small, irreversible fingerprint of each password against public breach "
               "databases.\n\n• The password itself never leaves your device, and the fingerprint cannot be turned "
               "back into it.\n• When off, only on-device checks run (weak / reused passwords, missing 2FA).\n\nTurn "
               "on?",
               "奥柏伦会把每个密码经不可逆处理后的一小段特征拿去和公开泄露数据库比对。\n\n• "
               "密码本身不会离开设备,对方也无法由这段特征反推出密码。\n• 关闭后只做本机检查(弱密码 / 重复使用 / 未开 "
               "2FA)。\n\n确认开启?"});
}

Task<void> on_hibp_toggle(app_core::state::Scope& scope, const l10n::AppLocalizations& texts, bool on,
                          const HibpExplain& explain) {
  if (!on) {
    scope.set(core::hibp_enabled_provider, false);
    return core::done_task();
  }
  auto turn_on = [&scope] {
    scope.set(user_requested_scan_provider, true);
    scope.set(core::hibp_enabled_provider, true);
  };
  if (scope.read(core::hibp_explainer_shown_provider)) {
    turn_on();
    return core::done_task();
  }
  if (!explain) return core::done_task();
  const std::string title = pick(texts, {"Check for breached passwords", "检查密码是否已泄露"});
  return explain(title, hibp_explainer_message(texts), pick(texts, {"Turn on", "开启"}))
      .then(nullptr, [&scope, turn_on](Task<bool>::Result confirmed) {
        if (!confirmed || !*confirmed) return;
        scope.set(core::hibp_explainer_shown_provider, true);
        turn_on();
      });
}

}  // namespace vault_ui::watchtower

namespace vault_ui::watchtower {

const app_core::state::StateProvider<bool> user_requested_scan_provider("_userRequestedScanProvider",
                                                                        [](app_core::state::Watch&) { return false; });

}  // namespace vault_ui::watchtower
