/*
 * Filters and query select the items, which then become letter groups in browse mode or a ranked
 * list in search mode. A chip carries what filters_for_chip needs to make the next filters.
 * SearchRowMetrics needs measure and set_width before its row heights mean anything, and
 * letter_offset adds up those same heights, so it must get the groups and badge test the rows were
 * laid out with. SearchQueryController runs beside this: it empties its hits on each text change,
 * waits, searches, and tells its owner through on_changed, and the hits go into search_matches as
 * an argument.
 */
#include "vault_ui/mobile/search_tab_model.hpp"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QTextLayout>

#include <fmt/format.h>

#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/shell/sidebar_model.hpp"
#include "vault_ui/utils/ui_helpers.hpp"
#include "vault_ui/vault/item_kind_table.hpp"

namespace vault_ui::mobile {

namespace models = app_core::models;
namespace core = app_core::services;
using design_system::ZelviIcons;
using models::ItemKind;

std::string SearchChip::accessible_name() const { return label + " " + std::to_string(count); }

// The sidebar's order, with the kinds' own icons.
const std::vector<KindChipSpec>& kind_chip_order() {
  // Built on the first call and kept from then on, so the returned reference stays valid.
  static const std::vector<KindChipSpec> order = [] {
    std::vector<KindChipSpec> chips;
    for (const ItemKind kind : shell::sidebar_category_order()) chips.push_back({kind, vault::item_kind_icon(kind)});
    return chips;
  }();
  return order;
}

int code_item_count(const models::ItemList& items) {
  if (!items) return 0;
  return static_cast<int>(std::count_if(items->begin(), items->end(), [](const models::VaultItemPtr& item) {
    // A totp that is set but empty does not count, since there is no secret to make a code from.
    return !item->in_trash() && !item->archived_at && item->totp && !item->totp->empty();
  }));
}

std::vector<SearchChip> search_chips(const app_core::l10n::AppLocalizations& texts, const core::VaultService& vault,
                                     const SearchFilters& filters) {
  std::vector<SearchChip> chips;
  const bool none = !filters.favorites_only && !filters.codes_only && !filters.kind;
  chips.push_back({SearchChipKind::all, std::nullopt, ZelviIcons::all, std::string(texts.search_tab_chip_all()),
                   vault.total(), none});
  const int favorites = vault.favorite_count();
  // A chip with a count of 0 stays while its filter is on, so the active filter does not vanish
  // from the row.
  if (favorites > 0 || filters.favorites_only)
    chips.push_back({SearchChipKind::favorites, std::nullopt, ZelviIcons::star,
                     std::string(texts.search_tab_chip_favorites()), favorites, filters.favorites_only});
  const int codes = code_item_count(vault.items());
  if (codes > 0 || filters.codes_only)
    chips.push_back({SearchChipKind::codes, std::nullopt, ZelviIcons::clock, std::string(texts.search_tab_chip_codes()),
                     codes, filters.codes_only});
  const auto counts = vault.kind_counts();
  // A kind chip is selected only while both switches are off: with favorites_only and a kind both
  // set, the favorites chip is selected and the kind chip is not.
  const bool kind_filter_on = !filters.favorites_only && !filters.codes_only;
  for (const auto& spec : kind_chip_order()) {
    const auto found = counts.find(spec.kind);
    const int count = found == counts.end() ? 0 : found->second;
    const bool is_filter = kind_filter_on && filters.kind == spec.kind;
    if (count <= 0 && !is_filter) continue;
    chips.push_back({SearchChipKind::kind, spec.kind, spec.icon, std::string(l10n::item_kind_label(texts, spec.kind)),
                     count, is_filter});
  }
  return chips;
}

// The chip's selected flag plays no part: a selected chip gives its own filter again rather than
// switching it off, and the all chip gives the empty filters.
SearchFilters filters_for_chip(const SearchChip& chip) {
  switch (chip.which) {
    case SearchChipKind::all: return {};
    case SearchChipKind::favorites: return {.kind = std::nullopt, .codes_only = false, .favorites_only = true};
    case SearchChipKind::codes: return {.kind = std::nullopt, .codes_only = true, .favorites_only = false};
    case SearchChipKind::kind: break;
  }
  return {.kind = chip.kind, .codes_only = false, .favorites_only = false};
}

std::string search_hint(const app_core::l10n::AppLocalizations& texts, int total) {
  return texts.home_search_hint(total);
}

// In code-unit order "#" (0x23) would come before "A", while "{" (0x7B) comes just after "z".
// browse_groups turns the key back into "#" for display.
std::string browse_letter_key(std::string_view letter) {
  return letter == "#" ? std::string("{") : std::string(letter);
}

// The reference stays valid as more titles are added, because an unordered_map keeps its elements
// in place when it rehashes and nothing here erases them.
const std::string& TitleLetters::of(const std::string& title) {
  auto found = letters_.find(title);
  if (found != letters_.end()) return found->second;
  return letters_.emplace(title, utils::title_first_letter(title)).first->second;
}

std::vector<BrowseGroup> browse_groups(const models::ItemList& items, TitleLetters& letters) {
  std::vector<BrowseGroup> groups;
  if (!items || items->empty()) return groups;
  struct Keyed {
    std::string key;
    std::string lower;
    models::VaultItemPtr item;
  };
  // Letter key and lower-cased title are worked out once per item, so the comparisons of the sort
  // do not repeat that work.
  std::vector<Keyed> keyed;
  keyed.reserve(items->size());
  for (const auto& item : *items)
    keyed.push_back({browse_letter_key(letters.of(item->title)), models::lower_text(item->title), item});
  // Stable, so items whose titles differ only in case keep the order of the incoming list.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.lower < b.lower;
  });
  // The entries are sorted by key, so comparing with the last group is enough: keys A, A, { make
  // the groups A and #.
  for (auto& entry : keyed) {
    if (groups.empty() || browse_letter_key(groups.back().letter) != entry.key)
      groups.push_back({entry.key == "{" ? std::string("#") : entry.key, {}});
    groups.back().items.push_back(std::move(entry.item));
  }
  return groups;
}

bool is_search_query(std::string_view query) noexcept { return !models::trim_text(query).empty(); }

models::ItemList search_matches(core::VaultService& vault, const SearchFilters& filters, std::string_view query,
                                const std::set<std::string>& deep_hits) {
  core::VaultFilter filter;
  filter.favorites_only = filters.favorites_only;
  filter.otp_only = filters.codes_only;
  filter.kind = filters.kind;
  filter.query = std::string(query);
  filter.deep_match_ids = deep_hits;
  auto listed = vault.list(filter);  // newest change first
  // A blank query has nothing to rank by, so the list goes back in the order the vault gave it.
  if (!is_search_query(query)) return listed;
  return vault.rank_by_search_match(listed, filter.normalized_query());
}

// ---------------------------------------------------------------- row heights

namespace {

double one_line_height(const QFont& font) {
  QTextLayout layout(QStringLiteral("Ag"), font);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // Wide enough that the two sample letters stay on one line.
  line.setLineWidth(1e6);
  layout.endLayout();
  return line.height();
}

}  // namespace

void SearchRowMetrics::measure(const SearchRowFonts& fonts, double scale) {
  title_font_ = fonts.title;
  scale_ = scale;
  const double t = std::max(16.0 * scale, one_line_height(fonts.title));
  const double s = one_line_height(fonts.subtitle);
  // The gap of 8 is added after rounding up. At scale 1 with a title line of 20.4 and a subtitle
  // of 17, the content is 37.4, the card ceil(65.4) = 66 and the slot 74.
  item_slot_h_ = std::ceil(std::max(36.0 * scale, t + s) + (24 + 2 + 2) * scale) + 8 * scale;
  title_line_h_ = std::ceil(t);
  group_header_h_ = std::ceil(std::max(34.0 * scale, one_line_height(fonts.section) + (6 + 13) * scale));
}

// At scale 1 a width of 400 leaves 278 for the title, or 248 with the badge. Before set_width the
// answer is 0, and a very narrow view can make it negative; title_two_lines treats both as one
// line.
double SearchRowMetrics::title_room(bool ai_badge) const noexcept {
  if (width_ <= 0) return 0;
  return width_ - (122 + (ai_badge ? 30 : 0)) * scale_;
}

bool SearchRowMetrics::title_two_lines(const std::string& title, bool ai_badge) {
  const double room = title_room(ai_badge);
  if (room <= 0) return false;
  // The badge enters the key through the room. The two numbers come last, so a "|" inside a title
  // cannot make two keys collide.
  const std::string key =
      fmt::format("{}|{}|{}", title, static_cast<long long>(std::lround(room)), std::lround(scale_ * 100));
  if (auto found = two_lines_.find(key); found != two_lines_.end()) return found->second;
  QTextLayout layout(QString::fromStdString(title), title_font_);
  QTextOption option;
  // Also breaks inside a word, so a long title without spaces still shows up as text left over
  // after the first line.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  bool overflows = false;
  if (line.isValid()) {
    line.setLineWidth(room);
    // Only the first line is laid out: characters that did not fit on it, or text wider than the
    // room, mean a second line is needed.
    overflows = line.textLength() < layout.text().size() || line.naturalTextWidth() > room;
  }
  layout.endLayout();
  two_lines_.emplace(key, overflows);
  return overflows;
}

double SearchRowMetrics::item_row_h(const std::string& title, bool ai_badge) {
  // With a slot of 74 and a title line of 21, a two-line title makes the row 95 high.
  return item_slot_h_ + (title_two_lines(title, ai_badge) ? title_line_h_ : 0);
}

// With headers of 34 and two rows of 74 under A, A is at 0 and B at 34 + 148 = 182. An empty
// ai_badge function counts as no badge.
std::optional<double> SearchRowMetrics::letter_offset(std::string_view letter, const std::vector<BrowseGroup>& groups,
                                                      const std::function<bool(const models::VaultItem&)>& ai_badge) {
  double offset = 0;
  for (const auto& group : groups) {
    if (group.letter == letter) return offset;
    offset += group_header_h_;
    for (const auto& item : group.items) offset += item_row_h(item->title, ai_badge && ai_badge(*item));
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- letter bar

int AzBarGeometry::hit(double y, int letters) const noexcept {
  if (letters <= 0) return -1;
  // The 4 is the top half of the 8 that az_bar_geometry sets aside. With cells of 16, y = 40 gives
  // floor(2.25) = 2; y = 1 gives -1, which the clamp turns into the first letter.
  const int at = static_cast<int>(std::floor((y - 4) / cell_h));
  return std::clamp(at, 0, letters - 1);
}

AzBarGeometry az_bar_geometry(std::optional<double> available, int letters) noexcept {
  if (!available || letters <= 0) return {16};
  // For 26 letters, 400 pixels give cells of 392 / 26, about 15.1; 500 pixels stop at 16 and 200
  // pixels at 8.
  return {std::clamp((*available - 8) / letters, 8.0, 16.0)};
}

// ---------------------------------------------------------------- deep search

SearchQueryController::SearchQueryController(app_core::time::TimerScheduler& timers, Search search,
                                             std::function<std::string()> current_text)
    : timer_(timers), search_(std::move(search)), current_text_(std::move(current_text)) {}

// Replies still under way share this flag and learn from it that the controller is gone.
SearchQueryController::~SearchQueryController() { *alive_ = false; }

void SearchQueryController::query_changed(const std::string& text) {
  // Comes before the blank test, because a cleared field must also drop the search still waiting
  // from the earlier text.
  timer_.cancel();
  deep_hits_.clear();
  // Called for blank text too, and before the pause, so the owner can redraw without the old hits.
  if (on_changed) on_changed();
  if (!is_search_query(text)) return;
  // Reads the text when the timer fires instead of keeping a copy from now.
  timer_.start_once(search_debounce, [this] { run_deep_search(current_text_()); });
}

void SearchQueryController::run_deep_search(const std::string& query) {
  const std::string q(models::trim_text(query));
  if (q.empty() || !search_) return;
  // The reply can arrive after the destructor has run, so it holds its own share of the flag and
  // tests it before touching any member.
  auto alive = alive_;
  search_(q).then(nullptr, [this, alive, q](core::Task<std::set<std::string>>::Result result) {
    if (!*alive) return;
    // A reply for a query the field no longer shows is dropped.
    if (std::string(models::trim_text(current_text_())) != q) return;
    // A failed search counts as no hits, and the owner is still told.
    deep_hits_ = result ? std::move(*result) : std::set<std::string>{};
    if (on_changed) on_changed();
  });
}

}  // namespace vault_ui::mobile
