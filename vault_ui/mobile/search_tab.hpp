// The narrow layout's search tab: a heading that goes back, the search bar
// over the page's query, the filter chips, and the results: an A-to-Z
// list with a letter bar and its bubble while the query is blank, the
// ranked matches otherwise, or the empty state. Rows are painted, not
// widgets, so a vault of thousands of items stays light; every row's
// height is known before it is painted, so a letter jump is one offset.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/mobile/search_tab_model.hpp"
#include "vault_ui/utils/item_actions.hpp"

class QHBoxLayout;
class QStackedLayout;

namespace design_system {
class TextController;
class ZelviSearchBar;
}  // namespace design_system

namespace vault_ui::mobile {

// The page's query, which outlives the tab: its text now, how to set it,
// and how to hear of its changes (for as long as `context` lives).
struct SearchQueryBinding {
  std::function<QString()> text{};
  std::function<void(const QString&)> set_text{};
  std::function<void(QObject* context, std::function<void()> changed)> listen{};
  // Runs `take` when the home asks the field to take the focus, at once
  // when a request is waiting; `take` answers whether it took it.
  std::function<void(QObject* context, std::function<bool()> take)> listen_focus{};
};
SearchQueryBinding bind_text_controller(design_system::TextController& controller);

struct SearchTabParts {
  app_core::state::Scope* scope = nullptr;
  app_core::time::TimerScheduler* timers = nullptr;
  design_system::Scale scale{};
  utils::ToastPresenter* toasts = nullptr;  // the quick actions' toasts
  SearchQueryBinding query{};
  std::optional<app_core::models::ItemKind> kind{};
  bool codes_only = false;
  bool from_quick_action = false;
  std::function<void()> back{};
  // A tapped row; selects the item and pushes its page when not given.
  std::function<void(const std::string& id)> open_item{};
};

// One painted row of the results: a letter header or an item card.
struct SearchRow {
  std::string header;
  app_core::models::VaultItemPtr item{};
  double height = 0;  // device pixels, the 8 below a card included
  int title_lines = 1;
  bool is_header() const noexcept { return item == nullptr; }
};

class AzIndexBar : public QWidget {
 public:
  AzIndexBar(std::function<void(const std::string&)> on_letter, std::function<void()> on_end,
             const design_system::Scale& scale, QWidget* parent = nullptr);
  void set_letters(std::vector<std::string> letters);
  const std::vector<std::string>& letters() const noexcept { return letters_; }
  // The bar's height for `available` device pixels.
  int height_for(int available) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  AzBarGeometry geometry() const;
  void pick_at(double y);

  std::function<void(const std::string&)> on_letter_;
  std::function<void()> on_end_;
  design_system::Scale scale_;
  std::vector<std::string> letters_;
  bool dragging_ = false;
};

class SearchResultsView : public QAbstractScrollArea {
 public:
  SearchResultsView(const design_system::Scale& scale, QWidget* parent = nullptr);
  void set_rows(std::vector<SearchRow> rows, const app_core::l10n::AppLocalizations& texts,
                std::function<bool(const app_core::models::VaultItem&)> ai_badge);
  const std::vector<SearchRow>& rows() const noexcept { return rows_; }
  // Where a row's box begins, as the view lays it out (device pixels).
  double row_top(std::size_t index) const;
  int max_scroll() const;
  std::function<void(const std::string& id)> on_tap;
  // A press and hold (here: the context menu's click or key) on a card.
  std::function<void(const std::string& id)> on_hold;
  std::function<void(int width)> on_width;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  const SearchRow* card_at(double viewport_y) const;
  void paint_card(QPainter& painter, const QRectF& box, const SearchRow& row) const;
  void update_range();
  int row_at(double y) const;

  design_system::Scale scale_;
  std::vector<SearchRow> rows_;
  std::vector<double> tops_;
  double content_h_ = 0;
  const app_core::l10n::AppLocalizations* texts_ = nullptr;
  std::function<bool(const app_core::models::VaultItem&)> ai_badge_;
};

class LetterBubble;

// Takes the item service from the scope when made.
class SearchTab : public QWidget {
 public:
  explicit SearchTab(SearchTabParts parts, QWidget* parent = nullptr);
  ~SearchTab() override;

  bool browsing() const;
  const std::vector<BrowseGroup>& groups() const noexcept { return groups_; }
  const std::vector<SearchChip>& chips() const noexcept { return chips_; }
  const SearchFilters& filters() const noexcept { return filters_; }
  const std::set<std::string>& deep_hits() const { return controller_->deep_hits(); }
  SearchResultsView* results() const noexcept { return results_; }
  AzIndexBar* letter_bar() const noexcept { return bar_; }
  QWidget* empty_state() const noexcept { return empty_; }
  bool shows_empty_state() const;
  design_system::ZelviSearchBar* search_bar() const noexcept { return search_bar_; }
  std::string query_text() const;
  const std::optional<std::string>& bubble_letter() const noexcept { return bubble_letter_; }
  SearchRowMetrics& metrics() noexcept { return metrics_; }
  int scroll_offset() const;

  void tap_chip(std::size_t index);
  void jump_to_letter(const std::string& letter);
  // Rebuilds the list from the service's list and the filters.
  void rebuild();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Focuses the field when the tab is shown; else on its first showing.
  bool take_focus();
  void measure_rows();
  void rebuild_chips();
  void place_overlays();
  void set_bubble(std::optional<std::string> letter);
  void open(const std::string& id);
  void quick_actions(const std::string& id);
  const app_core::l10n::AppLocalizations& texts() const;

  SearchTabParts parts_;
  std::shared_ptr<app_core::services::VaultService> vault_;
  design_system::TextController* field_ = nullptr;
  SearchFilters filters_;
  std::unique_ptr<SearchQueryController> controller_;
  SearchRowMetrics metrics_;
  TitleLetters letters_;
  std::vector<BrowseGroup> groups_;
  std::vector<SearchChip> chips_;
  std::optional<std::string> bubble_letter_;
  design_system::ZelviSearchBar* search_bar_ = nullptr;
  QWidget* chip_row_ = nullptr;
  QHBoxLayout* chip_layout_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  SearchResultsView* results_ = nullptr;
  QWidget* empty_ = nullptr;
  AzIndexBar* bar_ = nullptr;
  LetterBubble* bubble_ = nullptr;
  std::vector<app_core::state::Subscription> watches_;
  bool focus_on_show_ = false;
};

// The tab as the narrow home page builds it.
QWidget* make_search_tab(SearchTabParts parts, QWidget* parent);

}  // namespace vault_ui::mobile
