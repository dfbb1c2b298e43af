/*
 * Limits page requests to the document's range and drops those that would change nothing.
 */
#include "vault_ui/vault/attachments/preview_pager.hpp"

#include <algorithm>

namespace vault_ui::vault::attachments {

void PreviewPager::set_page_count(int count) noexcept { count_ = std::max(0, count); }

void PreviewPager::page_shown(int page) noexcept { current_ = page; }

std::optional<int> PreviewPager::go_to(int page) const noexcept {
  // Tested first because std::clamp needs a lower bound no greater than the upper one.
  if (count_ == 0) return std::nullopt;
  // With 3 pages, 9 becomes 3 and 0 becomes 1.
  const int target = std::clamp(page, 1, count_);
  if (target == current_) return std::nullopt;
  return target;
}

std::string PreviewPager::page_text() const { return std::to_string(current_) + " / " + std::to_string(count_); }

}  // namespace vault_ui::vault::attachments
