// The page state of a PDF preview: the page the view last reported and the
// document's page count. Moving asks the view for a page; the current page
// changes only when the view reports that it shows another one.
#pragma once

#include <optional>
#include <string>

namespace vault_ui::vault::attachments {

class PreviewPager {
 public:
  int current_page() const noexcept { return current_; }
  int page_count() const noexcept { return count_; }

  // The document is ready with this many pages.
  void set_page_count(int count) noexcept;
  // The view shows page `page` (1-based).
  void page_shown(int page) noexcept;

  // The page to ask the view for when the user goes to `page`: none while
  // there is no document, or when the clamped page is already shown.
  std::optional<int> go_to(int page) const noexcept;
  std::optional<int> previous() const noexcept { return go_to(current_ - 1); }
  std::optional<int> next() const noexcept { return go_to(current_ + 1); }

  bool shows_bar() const noexcept { return count_ > 1; }
  bool can_go_back() const noexcept { return current_ > 1; }
  bool can_go_forward() const noexcept { return current_ < count_; }
  // "2 / 3".
  std::string page_text() const;

 private:
  int current_ = 1;
  int count_ = 0;
};

}  // namespace vault_ui::vault::attachments
