/*
 * Holds the release notes as constant tables and turns them into the lines one platform shows in
 * one language. A row names its message by a pointer to the getter, so the wording stays in the
 * localization tables. On the first request a single table object reads both languages for every
 * row and keeps them until the program ends; the entries handed out are views into it. A lookup by
 * version returns such an entry, and the entry then filters its rows by platform bit and drops
 * headings left without lines.
 */
#include "vault_ui/settings/whats_new.hpp"

#include <array>

#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::settings {
namespace {

using app_core::l10n::AppLocalizations;
using Text = std::string_view (AppLocalizations::*)() const noexcept;

// The three desktop bits together, 4 | 8 | 16 = 28. A row with this mask passes for any one
// desktop bit, such as 28 & 16 = 16 on Linux, and fails for iOS (28 & 1 = 0) and Android (28 & 2 =
// 0).
constexpr std::uint8_t whats_new_desktop = whats_new_macos | whats_new_windows | whats_new_linux;

// One line of the notes, its text a row of the message table.
struct NoteRow {
  // The tables below fill the rows by position: heading, lead, text, platforms. The two flags are
  // both bool, so swapping them still compiles and only changes which headings are dropped.
  bool heading = false;
  // Has an effect only together with heading, since the filter tests heading first.
  bool lead = false;  // with heading: the opening paragraph, never dropped
  // Called through without a null check when the table is built, so each row has to name a getter.
  Text text = nullptr;
  // Zero is tested before the mask is applied; a plain AND with 0 would hide the row everywhere.
  std::uint8_t platforms = 0;  // 0: every platform
};

// Order matters in each table: a heading owns the rows up to the next heading. On Linux (16) this
// one gives 10 of its 16 rows: the three headings, one new line, one improvement (12_6, as the
// masks 3, 10, 1 and 12 lack the bit) and five fixes.
constexpr NoteRow notes_1_12[] = {
    {true, false, &AppLocalizations::whats_new_heading_new, 0},
    {false, false, &AppLocalizations::whats_new_1_12_1, 0},
    {true, false, &AppLocalizations::whats_new_heading_improved, 0},
    {false, false, &AppLocalizations::whats_new_1_12_2, whats_new_ios | whats_new_android},
    {false, false, &AppLocalizations::whats_new_1_12_3, whats_new_android | whats_new_windows},
    {false, false, &AppLocalizations::whats_new_1_12_4, whats_new_ios},
    {false, false, &AppLocalizations::whats_new_1_12_5, whats_new_macos | whats_new_windows},
    {false, false, &AppLocalizations::whats_new_1_12_6, 0},
    {true, false, &AppLocalizations::whats_new_heading_fixed, 0},
    {false, false, &AppLocalizations::whats_new_1_12_7, whats_new_ios},
    {false, false, &AppLocalizations::whats_new_1_12_8, 0},
    {false, false, &AppLocalizations::whats_new_1_12_9, whats_new_desktop},
    {false, false, &AppLocalizations::whats_new_1_12_10, whats_new_android},
    {false, false, &AppLocalizations::whats_new_1_12_11, whats_new_desktop},
    {false, false, &AppLocalizations::whats_new_1_12_12, whats_new_desktop},
    {false, false, &AppLocalizations::whats_new_1_12_13, whats_new_desktop},
};

// Desktop platforms show all 19 rows. A phone loses the seven desktop rows and shows 12, and each
// heading keeps at least one line.
constexpr NoteRow notes_1_11[] = {
    {true, false, &AppLocalizations::whats_new_heading_new, 0},
    {false, false, &AppLocalizations::whats_new_1_11_1, whats_new_desktop},
    {false, false, &AppLocalizations::whats_new_1_11_2, 0},
    {false, false, &AppLocalizations::whats_new_1_11_3, whats_new_desktop},
    {true, false, &AppLocalizations::whats_new_heading_improved, 0},
    {false, false, &AppLocalizations::whats_new_1_11_4, whats_new_desktop},
    {false, false, &AppLocalizations::whats_new_1_11_5, whats_new_desktop},
    {false, false, &AppLocalizations::whats_new_1_11_6, 0},
    {false, false, &AppLocalizations::whats_new_1_11_7, 0},
    {false, false, &AppLocalizations::whats_new_1_11_8, 0},
    {false, false, &AppLocalizations::whats_new_1_11_9, 0},
    {false, false, &AppLocalizations::whats_new_1_11_10, 0},
    {false, false, &AppLocalizations::whats_new_refinements, 0},
    {true, false, &AppLocalizations::whats_new_heading_fixed, 0},
    {false, false, &AppLocalizations::whats_new_1_11_11, whats_new_desktop},
    {false, false, &AppLocalizations::whats_new_1_11_12, whats_new_desktop},
    {false, false, &AppLocalizations::whats_new_1_11_13, whats_new_desktop},
    {false, false, &AppLocalizations::whats_new_1_11_14, 0},
    {false, false, &AppLocalizations::whats_new_1_11_15, 0},
};

constexpr NoteRow notes_1_10[] = {
    {true, false, &AppLocalizations::whats_new_heading_new, 0},
    {false, false, &AppLocalizations::whats_new_1_10_1, 0},
    {false, false, &AppLocalizations::whats_new_1_10_2, whats_new_ios},
    {false, false, &AppLocalizations::whats_new_1_10_3, 0},
    {false, false, &AppLocalizations::whats_new_1_10_4, whats_new_desktop},
    {false, false, &AppLocalizations::whats_new_1_10_5, whats_new_desktop},
    {true, false, &AppLocalizations::whats_new_heading_improved, 0},
    {false, false, &AppLocalizations::whats_new_1_10_6, 0},
    {false, false, &AppLocalizations::whats_new_1_10_7, 0},
    {false, false, &AppLocalizations::whats_new_1_10_8,
     whats_new_ios | whats_new_android | whats_new_macos | whats_new_windows},
    {false, false, &AppLocalizations::whats_new_1_10_9, whats_new_ios | whats_new_android},
    {false, false, &AppLocalizations::whats_new_refinements, 0},
    {true, false, &AppLocalizations::whats_new_heading_fixed, 0},
    {false, false, &AppLocalizations::whats_new_1_10_10, whats_new_ios},
    {false, false, &AppLocalizations::whats_new_1_10_11, whats_new_ios},
    {false, false, &AppLocalizations::whats_new_1_10_12, whats_new_ios},
    {false, false, &AppLocalizations::whats_new_1_10_13, 0},
};

// The desktop platforms differ here. Of 16 rows macOS leaves out only 1_9_12 and Windows only
// 1_9_8, so both show 15, while Linux leaves out 1_9_2, 1_9_8 and 1_9_12 and shows 13.
constexpr NoteRow notes_1_9[] = {
    {true, false, &AppLocalizations::whats_new_heading_new, 0},
    {false, false, &AppLocalizations::whats_new_1_9_1, whats_new_desktop},
    {false, false, &AppLocalizations::whats_new_1_9_2, whats_new_macos | whats_new_windows},
    {false, false, &AppLocalizations::whats_new_1_9_3, 0},
    {true, false, &AppLocalizations::whats_new_heading_improved, 0},
    {false, false, &AppLocalizations::whats_new_1_9_4, whats_new_desktop},
    {false, false, &AppLocalizations::whats_new_1_9_5, 0},
    {false, false, &AppLocalizations::whats_new_1_9_6, 0},
    {false, false, &AppLocalizations::whats_new_1_9_7, 0},
    {false, false, &AppLocalizations::whats_new_1_9_8, whats_new_macos},
    {false, false, &AppLocalizations::whats_new_refinements, 0},
    {true, false, &AppLocalizations::whats_new_heading_fixed, 0},
    {false, false, &AppLocalizations::whats_new_1_9_9, whats_new_desktop},
    {false, false, &AppLocalizations::whats_new_1_9_10, 0},
    {false, false, &AppLocalizations::whats_new_1_9_11, 0},
    {false, false, &AppLocalizations::whats_new_1_9_12, whats_new_windows},
};

// The only limited rows are two improvements for the desktop, so phones show 9 of the 11 rows and
// desktops show all of them.
constexpr NoteRow notes_1_8[] = {
    {true, false, &AppLocalizations::whats_new_heading_new, 0},
    {false, false, &AppLocalizations::whats_new_1_8_1, 0},
    {true, false, &AppLocalizations::whats_new_heading_improved, 0},
    {false, false, &AppLocalizations::whats_new_1_8_2, 0},
    {false, false, &AppLocalizations::whats_new_1_8_3, 0},
    {false, false, &AppLocalizations::whats_new_1_8_4, whats_new_desktop},
    {false, false, &AppLocalizations::whats_new_1_8_5, whats_new_desktop},
    {false, false, &AppLocalizations::whats_new_refinements, 0},
    {true, false, &AppLocalizations::whats_new_heading_fixed, 0},
    {false, false, &AppLocalizations::whats_new_1_8_6, 0},
    {false, false, &AppLocalizations::whats_new_1_8_7, 0},
};

// Both new lines are for the desktop. On iOS the first heading is still the last line kept when
// the second heading arrives, so it is taken out again, and 5 of the 10 rows remain: improved,
// 1_7_5, refinements, fixed and 1_7_6.
constexpr NoteRow notes_1_7[] = {
    {true, false, &AppLocalizations::whats_new_heading_new, 0},
    {false, false, &AppLocalizations::whats_new_1_7_1, whats_new_desktop},
    {false, false, &AppLocalizations::whats_new_1_7_2, whats_new_desktop},
    {true, false, &AppLocalizations::whats_new_heading_improved, 0},
    {false, false, &AppLocalizations::whats_new_1_7_3, whats_new_desktop},
    {false, false, &AppLocalizations::whats_new_1_7_4, whats_new_desktop},
    {false, false, &AppLocalizations::whats_new_1_7_5, 0},
    {false, false, &AppLocalizations::whats_new_refinements, 0},
    {true, false, &AppLocalizations::whats_new_heading_fixed, 0},
    {false, false, &AppLocalizations::whats_new_1_7_6, 0},
};

// Linux shows 10 of the 12 rows, without 1_6_2 and 1_6_8. Android shows 8, as it also has no use
// for the two desktop rows but shares the loss of the macOS and iOS ones.
constexpr NoteRow notes_1_6[] = {
    {true, false, &AppLocalizations::whats_new_heading_new, 0},
    {false, false, &AppLocalizations::whats_new_1_6_1, 0},
    {false, false, &AppLocalizations::whats_new_1_6_2, whats_new_macos},
    {false, false, &AppLocalizations::whats_new_1_6_3, whats_new_desktop},
    {true, false, &AppLocalizations::whats_new_heading_improved, 0},
    {false, false, &AppLocalizations::whats_new_1_6_4, 0},
    {false, false, &AppLocalizations::whats_new_1_6_5, whats_new_desktop},
    {false, false, &AppLocalizations::whats_new_refinements, 0},
    {true, false, &AppLocalizations::whats_new_heading_fixed, 0},
    {false, false, &AppLocalizations::whats_new_1_6_6, 0},
    {false, false, &AppLocalizations::whats_new_1_6_7, 0},
    {false, false, &AppLocalizations::whats_new_1_6_8, whats_new_ios},
};

// Shows both ways a heading goes. On Linux the first is removed when the second arrives with
// nothing between them, and the last is removed after the loop because no row follows it, which
// leaves improved, 1_5_4 and refinements. Android keeps just two lines, improved and refinements.
constexpr NoteRow notes_1_5[] = {
    {true, false, &AppLocalizations::whats_new_heading_new, 0},
    {false, false, &AppLocalizations::whats_new_1_5_1, whats_new_ios},
    {false, false, &AppLocalizations::whats_new_1_5_2, whats_new_ios},
    {true, false, &AppLocalizations::whats_new_heading_improved, 0},
    {false, false, &AppLocalizations::whats_new_1_5_3, whats_new_ios},
    {false, false, &AppLocalizations::whats_new_1_5_4, whats_new_desktop},
    {false, false, &AppLocalizations::whats_new_refinements, 0},
    {true, false, &AppLocalizations::whats_new_heading_fixed, 0},
    {false, false, &AppLocalizations::whats_new_1_5_5, whats_new_ios},
    {false, false, &AppLocalizations::whats_new_1_5_6, whats_new_macos},
};

// On Android neither fix applies, so the closing heading is dropped after the loop and 7 of the 12
// rows remain. Linux keeps that heading through 1_4_7 and shows 9.
constexpr NoteRow notes_1_4[] = {
    {true, false, &AppLocalizations::whats_new_heading_new, 0},
    {false, false, &AppLocalizations::whats_new_1_4_1, 0},
    {false, false, &AppLocalizations::whats_new_1_4_2, whats_new_desktop},
    {true, false, &AppLocalizations::whats_new_heading_improved, 0},
    {false, false, &AppLocalizations::whats_new_1_4_3, 0},
    {false, false, &AppLocalizations::whats_new_1_4_4, whats_new_ios | whats_new_android},
    {false, false, &AppLocalizations::whats_new_1_4_5, 0},
    {false, false, &AppLocalizations::whats_new_1_4_6, whats_new_ios},
    {false, false, &AppLocalizations::whats_new_refinements, 0},
    {true, false, &AppLocalizations::whats_new_heading_fixed, 0},
    {false, false, &AppLocalizations::whats_new_1_4_7, whats_new_desktop},
    {false, false, &AppLocalizations::whats_new_1_4_8, whats_new_ios},
};

// No row is limited, so each platform shows all 12 and no heading is dropped.
constexpr NoteRow notes_1_3[] = {
    {true, false, &AppLocalizations::whats_new_heading_new, 0},
    {false, false, &AppLocalizations::whats_new_1_3_1, 0},
    {false, false, &AppLocalizations::whats_new_1_3_2, 0},
    {false, false, &AppLocalizations::whats_new_1_3_3, 0},
    {true, false, &AppLocalizations::whats_new_heading_improved, 0},
    {false, false, &AppLocalizations::whats_new_1_3_4, 0},
    {false, false, &AppLocalizations::whats_new_1_3_5, 0},
    {false, false, &AppLocalizations::whats_new_refinements, 0},
    {true, false, &AppLocalizations::whats_new_heading_fixed, 0},
    {false, false, &AppLocalizations::whats_new_1_3_6, 0},
    {false, false, &AppLocalizations::whats_new_1_3_7, 0},
    {false, false, &AppLocalizations::whats_new_1_3_8, 0},
};

// The longest split between phones and desktops: of 18 rows Linux shows 10, while iOS and Android
// show 11 each, though not the same 11, since 1_2_9 and 1_2_11 are for iOS and 1_2_7 and 1_2_12
// for Android.
constexpr NoteRow notes_1_2[] = {
    {true, false, &AppLocalizations::whats_new_heading_new, 0},
    {false, false, &AppLocalizations::whats_new_1_2_1, whats_new_ios | whats_new_android},
    {false, false, &AppLocalizations::whats_new_1_2_2, whats_new_desktop},
    {false, false, &AppLocalizations::whats_new_1_2_3, whats_new_desktop},
    {true, false, &AppLocalizations::whats_new_heading_improved, 0},
    {false, false, &AppLocalizations::whats_new_1_2_4, whats_new_ios | whats_new_android},
    {false, false, &AppLocalizations::whats_new_1_2_5, whats_new_ios | whats_new_android},
    {false, false, &AppLocalizations::whats_new_1_2_6, 0},
    {false, false, &AppLocalizations::whats_new_1_2_7, whats_new_android},
    {false, false, &AppLocalizations::whats_new_1_2_8, whats_new_desktop},
    {false, false, &AppLocalizations::whats_new_refinements, 0},
    {true, false, &AppLocalizations::whats_new_heading_fixed, 0},
    {false, false, &AppLocalizations::whats_new_1_2_9, whats_new_ios},
    {false, false, &AppLocalizations::whats_new_1_2_10, whats_new_ios | whats_new_android},
    {false, false, &AppLocalizations::whats_new_1_2_11, whats_new_ios},
    {false, false, &AppLocalizations::whats_new_1_2_12, whats_new_android},
    {false, false, &AppLocalizations::whats_new_1_2_13, whats_new_desktop},
    {false, false, &AppLocalizations::whats_new_1_2_14, whats_new_desktop},
};

// The four fixes cover iOS, Android and macOS only. Windows and Linux therefore lose the last
// heading too and show 8 of the 17 rows; macOS keeps it for 1_1_12 and shows 12.
constexpr NoteRow notes_1_1[] = {
    {true, false, &AppLocalizations::whats_new_heading_new, 0},
    {false, false, &AppLocalizations::whats_new_1_1_1, whats_new_ios | whats_new_android},
    {false, false, &AppLocalizations::whats_new_1_1_2, 0},
    {false, false, &AppLocalizations::whats_new_1_1_3, 0},
    {false, false, &AppLocalizations::whats_new_1_1_4, whats_new_macos},
    {false, false, &AppLocalizations::whats_new_1_1_5, 0},
    {false, false, &AppLocalizations::whats_new_1_1_6, whats_new_macos},
    {true, false, &AppLocalizations::whats_new_heading_improved, 0},
    {false, false, &AppLocalizations::whats_new_1_1_7, 0},
    {false, false, &AppLocalizations::whats_new_1_1_8, whats_new_ios | whats_new_android},
    {false, false, &AppLocalizations::whats_new_1_1_9, 0},
    {false, false, &AppLocalizations::whats_new_refinements, 0},
    {true, false, &AppLocalizations::whats_new_heading_fixed, 0},
    {false, false, &AppLocalizations::whats_new_1_1_10, whats_new_ios | whats_new_android},
    {false, false, &AppLocalizations::whats_new_1_1_11, whats_new_android},
    {false, false, &AppLocalizations::whats_new_1_1_12, whats_new_macos},
    {false, false, &AppLocalizations::whats_new_1_1_13, whats_new_ios},
};

// The only table with a lead. The lead is directly followed by another heading, which would remove
// an ordinary heading as empty; the lead flag prevents that. Linux shows 10 of the 14 rows,
// beginning with the lead.
constexpr NoteRow notes_1_0[] = {
    {true, true, &AppLocalizations::whats_new_1_0_1, 0},
    {true, false, &AppLocalizations::whats_new_heading_new, 0},
    {false, false, &AppLocalizations::whats_new_1_0_2, 0},
    {false, false, &AppLocalizations::whats_new_1_0_3, 0},
    {false, false, &AppLocalizations::whats_new_1_0_4, whats_new_desktop},
    {true, false, &AppLocalizations::whats_new_heading_improved, 0},
    {false, false, &AppLocalizations::whats_new_1_0_5, 0},
    {false, false, &AppLocalizations::whats_new_1_0_6, whats_new_macos},
    {false, false, &AppLocalizations::whats_new_1_0_7, whats_new_ios | whats_new_android},
    {false, false, &AppLocalizations::whats_new_1_0_8, 0},
    {true, false, &AppLocalizations::whats_new_heading_fixed, 0},
    {false, false, &AppLocalizations::whats_new_1_0_9, whats_new_ios | whats_new_android},
    {false, false, &AppLocalizations::whats_new_1_0_10, whats_new_macos},
    {false, false, &AppLocalizations::whats_new_1_0_11, 0},
};

// From here down the tables have no headings, so only the platform test applies: phones show the
// first four rows, desktops the first two and the last.
constexpr NoteRow notes_0_17[] = {
    {false, false, &AppLocalizations::whats_new_0_17_1, 0},
    {false, false, &AppLocalizations::whats_new_0_17_2, 0},
    {false, false, &AppLocalizations::whats_new_0_17_3, whats_new_ios | whats_new_android},
    {false, false, &AppLocalizations::whats_new_0_17_4, whats_new_ios | whats_new_android},
    {false, false, &AppLocalizations::whats_new_0_17_5, whats_new_desktop},
};

// Android shows all three rows, the other platforms two.
constexpr NoteRow notes_0_10[] = {
    {false, false, &AppLocalizations::whats_new_0_10_1, 0},
    {false, false, &AppLocalizations::whats_new_0_10_2, whats_new_android},
    {false, false, &AppLocalizations::whats_new_0_10_3, 0},
};

// The first two rows have the mask 1 | 4 = 5. iOS shows all five rows, macOS three, and Android,
// Windows and Linux only 0_9_5.
constexpr NoteRow notes_0_9[] = {
    {false, false, &AppLocalizations::whats_new_0_9_1, whats_new_ios | whats_new_macos},
    {false, false, &AppLocalizations::whats_new_0_9_2, whats_new_ios | whats_new_macos},
    {false, false, &AppLocalizations::whats_new_0_9_3, whats_new_ios},
    {false, false, &AppLocalizations::whats_new_0_9_4, whats_new_ios},
    {false, false, &AppLocalizations::whats_new_0_9_5, 0},
};

// iOS shows three rows, the other platforms two.
constexpr NoteRow notes_0_7[] = {
    {false, false, &AppLocalizations::whats_new_0_7_1, 0},
    {false, false, &AppLocalizations::whats_new_0_7_2, 0},
    {false, false, &AppLocalizations::whats_new_0_7_3, whats_new_ios},
};

// Unlimited rows without headings, so all five show everywhere in the order written, left to right
// and then down.
constexpr NoteRow notes_0_5[] = {
    {false, false, &AppLocalizations::whats_new_0_5_1, 0}, {false, false, &AppLocalizations::whats_new_0_5_2, 0},
    {false, false, &AppLocalizations::whats_new_0_5_3, 0}, {false, false, &AppLocalizations::whats_new_0_5_4, 0},
    {false, false, &AppLocalizations::whats_new_0_5_5, 0},
};

// Ties a version to its rows without copying them.
struct ReleaseNotes {
  // Compared as text and never parsed as a number.
  std::string_view version;
  // Points into one of the constant tables above, which have static storage, so the view never
  // outlives its rows.
  std::span<const NoteRow> rows;
};

// The order here is the order callers get from whats_new_entries, so a new version goes to the
// front. The count 18 also has to change: one entry too many does not compile, but a count that is
// too high compiles and adds an entry with an empty version and no rows.
constexpr std::array<ReleaseNotes, 18> release_notes{{
    {"1.12", notes_1_12},
    {"1.11", notes_1_11},
    {"1.10", notes_1_10},
    {"1.9", notes_1_9},
    {"1.8", notes_1_8},
    {"1.7", notes_1_7},
    {"1.6", notes_1_6},
    {"1.5", notes_1_5},
    {"1.4", notes_1_4},
    {"1.3", notes_1_3},
    {"1.2", notes_1_2},
    {"1.1", notes_1_1},
    {"1.0", notes_1_0},
    {"0.17", notes_0_17},
    {"0.10", notes_0_10},
    {"0.9", notes_0_9},
    {"0.7", notes_0_7},
    {"0.5", notes_0_5},
}};

// The entries with both languages' texts, read from the tables once.
class WhatsNewTable {
 public:
  // Fills the item lists and the entries side by side, so index i means the same version in
  // release_notes, items_ and entries_.
  WhatsNewTable() {
    // One version is completed before the next begins.
    for (std::size_t i = 0; i < release_notes.size(); ++i) {
      // Each getter is called on both the Chinese and the English table, so a later change of
      // language needs no rebuild.
      for (const NoteRow& row : release_notes[i].rows)
        items_[i].push_back({row.heading, row.lead, (AppLocalizations::zh().*row.text)(),
                             (AppLocalizations::en().*row.text)(), row.platforms});
      // The span is taken only after the last push_back of this version. Taken earlier, it could
      // point at memory the vector gave up when it grew.
      entries_[i] = {release_notes[i].version, items_[i]};
    }
  }
  // A copied table's entries would still point into the item lists of the table it was copied
  // from, so copying is ruled out.
  WhatsNewTable(const WhatsNewTable&) = delete;
  // Assignment would replace the item lists under entries already handed out.
  WhatsNewTable& operator=(const WhatsNewTable&) = delete;

  // Returns a view, which stays valid as long as the table does.
  std::span<const WhatsNewEntry> entries() const noexcept { return entries_; }

 private:
  // Owns the items; nothing may be added once the constructor is done, because entries_ holds
  // spans into these vectors.
  std::array<std::vector<WhatsNewItem>, release_notes.size()> items_;
  // Spans into items_, one for each version.
  std::array<WhatsNewEntry, release_notes.size()> entries_;
};

// Built on the first call and then shared. The language guarantees that threads calling at the
// same time get one fully built object.
const WhatsNewTable& whats_new_table() {
  // Static, so the views in the returned entries stay valid after the call.
  static const WhatsNewTable table;
  return table;
}

}  // namespace

// The first caller pays for building the table; later calls only return the view.
std::span<const WhatsNewEntry> whats_new_entries() noexcept { return whats_new_table().entries(); }

// Returns a copy of the entry, which is cheap because it holds only views into the shared table.
std::optional<WhatsNewEntry> whats_new_for(std::string_view version) {
  // A linear search through 18 entries that needs the full text to match: "1.1" finds the 1.1
  // notes, while "1.1.0" or an empty text finds nothing.
  for (const auto& entry : whats_new_entries())
    if (entry.version == version) return entry;
  // A version without notes is an ordinary result, not an error.
  return std::nullopt;
}

// Fixes the platform bit to 16 and leaves the rest to lines_for.
std::vector<WhatsNewLine> WhatsNewEntry::lines(std::string_view code) const { return lines_for(code, whats_new_linux); }

// Makes one pass and removes a heading only once it is known to have no lines: when the next shown
// heading arrives or when the rows run out. The platform is normally one bit; with several bits
// set, a row for any one of them is shown, and with 0 only the unlimited rows are.
std::vector<WhatsNewLine> WhatsNewEntry::lines_for(std::string_view code, std::uint8_t platform) const {
  // An exact match, so "zh-CN" and "ZH" get the English text.
  const bool zh = code == "zh";
  std::vector<WhatsNewLine> shown;
  // Captures the list by reference, so each call looks at the last line as it is then. The check
  // for an empty list has to come first, because back() on an empty vector is undefined.
  const auto ends_in_empty_heading = [&shown] { return !shown.empty() && shown.back().heading && !shown.back().lead; };
  for (const auto& item : items) {
    // A skipped row leaves no trace, so the heading before it still counts as empty.
    if (item.platforms != 0 && (item.platforms & platform) == 0) continue;
    // This has to happen before the push, while the previous heading is still the last line.
    if (item.heading && ends_in_empty_heading()) shown.pop_back();
    // Copies the text into a string, so the lines do not depend on the table.
    shown.push_back({std::string(zh ? item.zh : item.en), item.heading, item.lead});
  }
  // No heading follows the last section, so the loop cannot remove an empty one there.
  if (ends_in_empty_heading()) shown.pop_back();
  return shown;
}

}  // namespace vault_ui::settings
