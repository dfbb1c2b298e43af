#include "vault_ui/vault/quick_access_fill.hpp"

#include "vault_ui/vault/quick_access_model.hpp"

namespace vault_ui::vault::quick_access {

namespace {

bool known(const std::optional<std::string>& text) { return text && !text->empty(); }

// Origins compare without letter case of the scheme and host, and without a final "/".
std::string origin_key(std::string_view origin) {
  std::string key = app_core::models::lower_text(origin);
  while (!key.empty() && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

std::optional<std::string> fill_target(const std::optional<std::string>& fill_origin,
                                       const std::optional<std::string>& browser_host, bool current_tab) {
  if (known(fill_origin)) return fill_origin;
  if (current_tab && known(browser_host)) return "https://" + *browser_host;
  return std::nullopt;
}

bool can_fill_here(const std::optional<std::set<std::string>>& ids, const app_core::models::VaultItem& item,
                   std::string_view host) {
  if (ids) return ids->contains(item.id);
  return same_site(item, host);
}

app_core::services::Task<std::optional<std::set<std::string>>> settled_site_ids(app_core::state::Scope& scope) {
  using Ids = std::optional<std::set<std::string>>;
  using Value = app_core::state::AsyncValue<Ids, app_core::services::ServiceError>;
  const auto settled = [](const Value& value) { return value.data() ? *value.data() : Ids(); };
  const auto now = scope.read(qa_site_match_ids_provider);
  if (!now.is_loading()) return app_core::services::Task<Ids>::ready(settled(now));
  struct Waiting {
    app_core::async::Promise<Ids, app_core::services::ServiceError> promise;
    app_core::state::Subscription subscription;
  };
  auto waiting = std::make_shared<Waiting>();
  waiting->subscription = scope.listen(
      qa_site_match_ids_provider, [weak = std::weak_ptr<Waiting>(waiting), settled](const Value&, const Value& next) {
        auto held = weak.lock();
        if (!held || next.is_loading()) return;
        held->promise.complete(settled(next));
      });
  // The listener holds the wait only weakly; the future's continuation keeps it.
  return waiting->promise.future().then(nullptr, [waiting](auto result) {
    waiting->subscription.cancel();
    return result;
  });
}

FillStep fill_step(const FillInputs& inputs) {
  if (inputs.target) return known(inputs.browser_host) && inputs.may_fill ? FillStep::Enqueue : FillStep::RefusedCopy;
  return inputs.current_tab ? FillStep::NoTabCopy : FillStep::Copy;
}

bool auto_fill_candidate(const AutoFillInputs& inputs) {
  return !inputs.done && inputs.suggestion_count == 1 && inputs.query.empty() && !inputs.fill_search &&
         inputs.unlocked && known(inputs.fill_origin);
}

bool should_auto_fill(const AutoFillInputs& inputs) {
  if (!auto_fill_candidate(inputs) || !known(inputs.extension_active_origin)) return false;
  return origin_key(*inputs.fill_origin) == origin_key(*inputs.extension_active_origin);
}

std::string refused_fill_text(bool chinese) {
  return chinese ? "这个账号的网址和当前网站不一致,不能直接填入,已复制密码"
                 : "This login is for a different site, so it can't be filled here. Password copied.";
}

std::string no_tab_text(bool chinese) {
  return chinese ? "当前不在浏览器的网页上,已改为复制密码"
                 : "No browser page in front, so the password was copied instead";
}

}  // namespace vault_ui::vault::quick_access
