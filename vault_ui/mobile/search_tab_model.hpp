// The narrow search tab without its widgets: the filter chips, the matching
// list in browse (A to Z) and search (ranked) mode, the row heights that let
// a letter jump be one offset computation, the letter bar's hit test, and
// the debounced deep search that drops replies for an older query.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QFont>
#include <QString>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::mobile {

inline constexpr std::chrono::milliseconds search_debounce{220};

struct SearchFilters {
  std::optional<app_core::models::ItemKind> kind{};
  bool codes_only = false;
  bool favorites_only = false;
  friend bool operator==(const SearchFilters&, const SearchFilters&) = default;
};

enum class SearchChipKind { all, favorites, codes, kind };

struct SearchChip {
  SearchChipKind which = SearchChipKind::all;
  std::optional<app_core::models::ItemKind> kind{};
  design_system::ZelviIcons icon = design_system::ZelviIcons::all;
  std::string label;
  int count = 0;
  bool selected = false;
  // What assistive technology reads: the label, a space and the count.
  std::string accessible_name() const;
  friend bool operator==(const SearchChip&, const SearchChip&) = default;
};

// The kinds' chips in their fixed order, with their icons.
struct KindChipSpec {
  app_core::models::ItemKind kind;
  design_system::ZelviIcons icon;
};
const std::vector<KindChipSpec>& kind_chip_order();

// Active items (neither trashed nor archived) with a one-time-code secret.
int code_item_count(const app_core::models::ItemList& items);

std::vector<SearchChip> search_chips(const app_core::l10n::AppLocalizations& texts,
                                     const app_core::services::VaultService& vault, const SearchFilters& filters);
// The filters a tap on the chip sets (every other switch cleared).
SearchFilters filters_for_chip(const SearchChip& chip);

// "Search 1 item…", "Search 12 items…".
std::string search_hint(const app_core::l10n::AppLocalizations& texts, int total);

struct BrowseGroup {
  std::string letter;
  std::vector<app_core::models::VaultItemPtr> items;
};

// Sort key of a group letter: "#" after Z.
std::string browse_letter_key(std::string_view letter);

// The letters of titles, worked out once per title text.
class TitleLetters {
 public:
  const std::string& of(const std::string& title);
  std::size_t size() const noexcept { return letters_.size(); }

 private:
  std::unordered_map<std::string, std::string> letters_;
};

// Items filed under their title's letter, groups by letter ("#" last),
// items by lower-cased title (code-unit order).
std::vector<BrowseGroup> browse_groups(const app_core::models::ItemList& items, TitleLetters& letters);

// The listed items for the filters, query and deep hits: newest first,
// then, for a non-blank query, ranked by how well they match.
app_core::models::ItemList search_matches(app_core::services::VaultService& vault, const SearchFilters& filters,
                                          std::string_view query, const std::set<std::string>& deep_hits);

// Whether a query puts the tab in search mode (not blank after trimming).
bool is_search_query(std::string_view query) noexcept;

// ---- row heights

struct SearchRowFonts {
  QFont title;
  QFont subtitle;
  QFont section;
};

// The measured heights of the tab's rows and the cached two-line test of
// titles, for one set of fonts and a results width. Everything is in
// device pixels of the current zoom (`scale`).
class SearchRowMetrics {
 public:
  void measure(const SearchRowFonts& fonts, double scale);
  void set_width(double width) noexcept { width_ = width; }
  double width() const noexcept { return width_; }

  double group_header_h() const noexcept { return group_header_h_; }
  double item_slot_h() const noexcept { return item_slot_h_; }
  double title_line_h() const noexcept { return title_line_h_; }
  double scale() const noexcept { return scale_; }

  // The title's room in the card, or <= 0 when there is none.
  double title_room(bool ai_badge) const noexcept;
  bool title_two_lines(const std::string& title, bool ai_badge);
  double item_row_h(const std::string& title, bool ai_badge);
  std::size_t cached() const noexcept { return two_lines_.size(); }

  // The scroll offset of a letter's header; none when no group has it.
  std::optional<double> letter_offset(std::string_view letter, const std::vector<BrowseGroup>& groups,
                                      const std::function<bool(const app_core::models::VaultItem&)>& ai_badge);

 private:
  QFont title_font_{};
  double scale_ = 1;
  double width_ = 0;
  double group_header_h_ = 34;
  double item_slot_h_ = 0;
  double title_line_h_ = 16;
  std::unordered_map<std::string, bool> two_lines_;
};

// ---- the letter bar

struct AzBarGeometry {
  double cell_h = 16;  // logical
  // The letter index at vertical position y (logical), clamped to the letters.
  int hit(double y, int letters) const noexcept;
};
// Cell height h for a bar with `available` logical pixels and `letters` letters.
AzBarGeometry az_bar_geometry(std::optional<double> available, int letters) noexcept;

// ---- the debounced deep search

class SearchQueryController {
 public:
  using Search = std::function<app_core::services::Task<std::set<std::string>>(const std::string& query)>;

  SearchQueryController(app_core::time::TimerScheduler& timers, Search search,
                        std::function<std::string()> current_text);
  ~SearchQueryController();
  SearchQueryController(const SearchQueryController&) = delete;
  SearchQueryController& operator=(const SearchQueryController&) = delete;

  // Told once per change of the deep hits.
  std::function<void()> on_changed;

  // The field's text changed: the hits empty at once; a deep search after the pause.
  void query_changed(const std::string& text);
  // One deep search now (creation with a query already typed).
  void run_deep_search(const std::string& query);

  const std::set<std::string>& deep_hits() const noexcept { return deep_hits_; }
  bool pending() const noexcept { return timer_.is_active(); }

 private:
  app_core::time::Timer timer_;
  Search search_;
  std::function<std::string()> current_text_;
  std::set<std::string> deep_hits_{};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vault_ui::mobile
