/*
 * Holds the poster's fixed content in tables that run parallel to PosterStyle, so one style value
 * picks a label, a swatch, a palette and a set of texts. The style is turned into an index by
 * poster_style_index, and the lookups then read their own table at that place. Colours and label
 * rows are compile-time constants, while the texts are built the first time poster_copy needs
 * them. A text is kept as a message row rather than a finished string, so the caller's language is
 * chosen when it is read. A new style needs an entry at the same position in each table.
 */
#include "vault_ui/settings/poster_data.hpp"

#include "vault_ui/settings/about_model.hpp"

namespace vault_ui::settings {

using design_system::ZelviIcons;

namespace {

using L = app_core::l10n::AppLocalizations;

// Pairs a message row with the result of calling that row on the English table. Painting goes
// through the row and the caller's own table, so the English form stored here doesn't decide what
// a poster shows in another language. The parentheses around the member access are needed, because
// a call binds tighter than the .* operator.
PosterText text(PosterTextRow row) { return {row, (L::en().*row)()}; }

// This is the order in which the styles are offered, and it is also the order of the enumerators.
// The dialog numbers its swatches by their position here, so moving an entry moves its place in
// the grid and changes which number it gets.
constexpr std::array<PosterStyle, poster_style_count> styles{
    PosterStyle::navy, PosterStyle::blue, PosterStyle::light,   PosterStyle::warm,
    PosterStyle::dev,  PosterStyle::vibe, PosterStyle::devices, PosterStyle::otp};

// Indexed by the enumerator's value, not by display position. The array size is fixed by
// poster_style_count, so a missing last entry would still compile and leave a null member pointer,
// which poster_style_label must not call. The rows are resolved per call, so labels follow the
// language of the table passed in.
constexpr std::array<PosterTextRow, poster_style_count> style_labels{{
    &L::poster_style_navy,
    &L::poster_style_blue,
    &L::poster_style_light,
    &L::poster_style_warm,
    &L::poster_style_dev,
    &L::poster_style_vibe,
    &L::poster_style_devices,
    &L::poster_style_otp,
}};

// One AARRGGBB colour per style, in enumerator order: vibe has the value 5 and so reads
// 0xFF7C3AED, the sixth entry. The leading FF makes each dot fully opaque, and a value written
// without it would be drawn transparent.
constexpr std::array<std::uint32_t, poster_style_count> swatches{0xFF0F172A, 0xFF007AFF, 0xFFE2E8F0, 0xFFEA580C,
                                                                 0xFF0F766E, 0xFF7C3AED, 0xFF4F46E5, 0xFF0891B2};

// gradient (2 or 3 stops), glow, text, body, footer, accent, tile, chip, chip text, shadow, divider
constexpr std::array<PosterPalette, poster_style_count> palettes{{
    {{0xFF0B1220, 0xFF0F172A, 0xFF0B2A5C},
     3,
     0x8C0A84FF,
     0xFFFFFFFF,
     0xC2FFFFFF,
     0x80FFFFFF,
     0xFF8AB8FF,
     0x24FFFFFF,
     0x2EFFFFFF,
     0xFFFFFFFF,
     0x40000000,
     0x33FFFFFF},
    {{0xFF0A84FF, 0xFF0066D6, 0xFF003E8A},
     3,
     0x4DFFFFFF,
     0xFFFFFFFF,
     0xD9FFFFFF,
     0x99FFFFFF,
     0xFFD6E8FF,
     0x2EFFFFFF,
     0x33FFFFFF,
     0xFFFFFFFF,
     0x40002B5C,
     0x40FFFFFF},
    {{0xFFFFFFFF, 0xFFFFFFFF, 0},
     2,
     0x00000000,
     0xFF0F172A,
     0xFF475569,
     0xFF94A3B8,
     0xFF0F172A,
     0xFFF1F5F9,
     0xFFF1F5F9,
     0xFF475569,
     0x14000000,
     0xFFE2E8F0},
    {{0xFFFFF7EC, 0xFFFFF1DF, 0},
     2,
     0x2EEA580C,
     0xFF7C2D12,
     0xC97C2D12,
     0x8C7C2D12,
     0xFFEA580C,
     0x1FEA580C,
     0x1FEA580C,
     0xFFEA580C,
     0x2EEA580C,
     0x33EA580C},
    {{0xFF071A1C, 0xFF0B2A2E, 0xFF0F3D48},
     3,
     0x7A2DD4BF,
     0xFFFFFFFF,
     0xC2FFFFFF,
     0x80FFFFFF,
     0xFF5EEAD4,
     0x24FFFFFF,
     0x2EFFFFFF,
     0xFFFFFFFF,
     0x40000000,
     0x33FFFFFF},
    {{0xFF120A2A, 0xFF1E1147, 0xFF3B1A78},
     3,
     0x7A8B5CF6,
     0xFFFFFFFF,
     0xC2FFFFFF,
     0x80FFFFFF,
     0xFFC4B5FD,
     0x24FFFFFF,
     0x2EFFFFFF,
     0xFFFFFFFF,
     0x40000000,
     0x33FFFFFF},
    {{0xFF4F46E5, 0xFF4338CA, 0xFF312E81},
     3,
     0x4DFFFFFF,
     0xFFFFFFFF,
     0xD9FFFFFF,
     0x99FFFFFF,
     0xFFE0E7FF,
     0x2EFFFFFF,
     0x33FFFFFF,
     0xFFFFFFFF,
     0x40000000,
     0x40FFFFFF},
    {{0xFF070B14, 0xFF0B1324, 0xFF082F49},
     3,
     0x7A06B6D4,
     0xFFFFFFFF,
     0xC2FFFFFF,
     0x80FFFFFF,
     0xFF67E8F9,
     0x24FFFFFF,
     0x2EFFFFFF,
     0xFFFFFFFF,
     0x40000000,
     0x33FFFFFF},
}};

using StyleCopy = std::array<PosterCopyText, poster_variant_count>;

// Built on first use: the English forms come from the message table, which is ready only then.
const std::array<StyleCopy, poster_style_count>& copies() {
  // The nesting is style, then variant, then headline, body and three bullets. Styles must stay in
  // enumerator order, because poster_copy indexes the outer array with the style's value and the
  // comments between the blocks are not checked. The order of the three variants matters too, as
  // shuffling steps through them in sequence. A function-local static is initialised once even if
  // several threads arrive together, and this also keeps the message table from being read during
  // start-up of the program's globals.
  static const std::array<StyleCopy, poster_style_count> table{{
      // navy
      {{
          {text(&L::poster_navy_1_headline),
           text(&L::poster_navy_1_body),
           {{
               {ZelviIcons::folder, text(&L::poster_navy_1_point_1)},
               {ZelviIcons::shield_alert, text(&L::poster_navy_1_point_2)},
               {ZelviIcons::browser, text(&L::poster_navy_1_point_3)},
           }}},
          {text(&L::poster_navy_2_headline),
           text(&L::poster_navy_2_body),
           {{
               {ZelviIcons::password, text(&L::poster_navy_2_point_1)},
               {ZelviIcons::weak_key, text(&L::poster_navy_2_point_2)},
               {ZelviIcons::browser, text(&L::poster_navy_2_point_3)},
           }}},
          {text(&L::poster_navy_3_headline),
           text(&L::poster_navy_3_body),
           {{
               {ZelviIcons::folder, text(&L::poster_navy_3_point_1)},
               {ZelviIcons::search, text(&L::poster_navy_3_point_2)},
               {ZelviIcons::browser, text(&L::poster_navy_3_point_3)},
           }}},
      }},
      // blue
      {{
          {text(&L::poster_blue_1_headline),
           text(&L::poster_blue_1_body),
           {{
               {ZelviIcons::folder, text(&L::poster_blue_1_point_1)},
               {ZelviIcons::device, text(&L::poster_blue_1_point_2)},
               {ZelviIcons::sync, text(&L::poster_blue_1_point_3)},
           }}},
          {text(&L::poster_blue_2_headline),
           text(&L::poster_blue_2_body),
           {{
               {ZelviIcons::import_icon, text(&L::poster_blue_2_point_1)},
               {ZelviIcons::sync, text(&L::poster_blue_2_point_2)},
               {ZelviIcons::wifi, text(&L::poster_blue_2_point_3)},
           }}},
          {text(&L::poster_blue_3_headline),
           text(&L::poster_blue_3_body),
           {{
               {ZelviIcons::server, text(&L::poster_blue_3_point_1)},
               {ZelviIcons::license, text(&L::poster_blue_3_point_2)},
               {ZelviIcons::edit, text(&L::poster_blue_3_point_3)},
           }}},
      }},
      // light
      {{
          {text(&L::poster_light_1_headline),
           text(&L::poster_light_1_body),
           {{
               {ZelviIcons::lock, text(&L::poster_light_1_point_1)},
               {ZelviIcons::eye, text(&L::poster_light_1_point_2)},
               {ZelviIcons::check, text(&L::poster_light_1_point_3)},
           }}},
          {text(&L::poster_light_2_headline),
           text(&L::poster_light_2_body),
           {{
               {ZelviIcons::device, text(&L::poster_light_2_point_1)},
               {ZelviIcons::cloud, text(&L::poster_light_2_point_2)},
               {ZelviIcons::shield, text(&L::poster_light_2_point_3)},
           }}},
          {text(&L::poster_light_3_headline),
           text(&L::poster_light_3_body),
           {{
               {ZelviIcons::history, text(&L::poster_light_3_point_1)},
               {ZelviIcons::trash, text(&L::poster_light_3_point_2)},
               {ZelviIcons::lock, text(&L::poster_light_3_point_3)},
           }}},
      }},
      // warm
      {{
          {text(&L::poster_warm_1_headline),
           text(&L::poster_warm_1_body),
           {{
               {ZelviIcons::bank, text(&L::poster_warm_1_point_1)},
               {ZelviIcons::fingerprint, text(&L::poster_warm_1_point_2)},
               {ZelviIcons::device, text(&L::poster_warm_1_point_3)},
           }}},
          {text(&L::poster_warm_2_headline),
           text(&L::poster_warm_2_body),
           {{
               {ZelviIcons::identity, text(&L::poster_warm_2_point_1)},
               {ZelviIcons::attach, text(&L::poster_warm_2_point_2)},
               {ZelviIcons::face_id, text(&L::poster_warm_2_point_3)},
           }}},
          {text(&L::poster_warm_3_headline),
           text(&L::poster_warm_3_body),
           {{
               {ZelviIcons::wifi, text(&L::poster_warm_3_point_1)},
               {ZelviIcons::home, text(&L::poster_warm_3_point_2)},
               {ZelviIcons::device, text(&L::poster_warm_3_point_3)},
           }}},
      }},
      // dev
      {{
          {text(&L::poster_dev_1_headline),
           text(&L::poster_dev_1_body),
           {{
               {ZelviIcons::ssh_key, text(&L::poster_dev_1_point_1)},
               {ZelviIcons::folder, text(&L::poster_dev_1_point_2)},
               {ZelviIcons::eye, text(&L::poster_dev_1_point_3)},
           }}},
          {text(&L::poster_dev_2_headline),
           text(&L::poster_dev_2_body),
           {{
               {ZelviIcons::folder, text(&L::poster_dev_2_point_1)},
               {ZelviIcons::text, text(&L::poster_dev_2_point_2)},
               {ZelviIcons::browser, text(&L::poster_dev_2_point_3)},
           }}},
          {text(&L::poster_dev_3_headline),
           text(&L::poster_dev_3_body),
           {{
               {ZelviIcons::text, text(&L::poster_dev_3_point_1)},
               {ZelviIcons::sync, text(&L::poster_dev_3_point_2)},
               {ZelviIcons::history, text(&L::poster_dev_3_point_3)},
           }}},
      }},
      // vibe
      {{
          {text(&L::poster_vibe_1_headline),
           text(&L::poster_vibe_1_body),
           {{
               {ZelviIcons::eye, text(&L::poster_vibe_1_point_1)},
               {ZelviIcons::history, text(&L::poster_vibe_1_point_2)},
               {ZelviIcons::device, text(&L::poster_vibe_1_point_3)},
           }}},
          {text(&L::poster_vibe_2_headline),
           text(&L::poster_vibe_2_body),
           {{
               {ZelviIcons::ai, text(&L::poster_vibe_2_point_1)},
               {ZelviIcons::folder, text(&L::poster_vibe_2_point_2)},
               {ZelviIcons::lock, text(&L::poster_vibe_2_point_3)},
           }}},
          {text(&L::poster_vibe_3_headline),
           text(&L::poster_vibe_3_body),
           {{
               {ZelviIcons::password, text(&L::poster_vibe_3_point_1)},
               {ZelviIcons::folder, text(&L::poster_vibe_3_point_2)},
               {ZelviIcons::eye, text(&L::poster_vibe_3_point_3)},
           }}},
      }},
      // devices
      {{
          {text(&L::poster_devices_1_headline),
           text(&L::poster_devices_1_body),
           {{
               {ZelviIcons::cloud, text(&L::poster_devices_1_point_1)},
               {ZelviIcons::wifi, text(&L::poster_devices_1_point_2)},
               {ZelviIcons::device, text(&L::poster_devices_1_point_3)},
           }}},
          {text(&L::poster_devices_2_headline),
           text(&L::poster_devices_2_body),
           {{
               {ZelviIcons::sync, text(&L::poster_devices_2_point_1)},
               {ZelviIcons::lock, text(&L::poster_devices_2_point_2)},
               {ZelviIcons::twofa, text(&L::poster_devices_2_point_3)},
           }}},
          {text(&L::poster_devices_3_headline),
           text(&L::poster_devices_3_body),
           {{
               {ZelviIcons::import_icon, text(&L::poster_devices_3_point_1)},
               {ZelviIcons::check, text(&L::poster_devices_3_point_2)},
               {ZelviIcons::export_icon, text(&L::poster_devices_3_point_3)},
           }}},
      }},
      // otp
      {{
          {text(&L::poster_otp_1_headline),
           text(&L::poster_otp_1_body),
           {{
               {ZelviIcons::qr, text(&L::poster_otp_1_point_1)},
               {ZelviIcons::twofa, text(&L::poster_otp_1_point_2)},
               {ZelviIcons::fingerprint, text(&L::poster_otp_1_point_3)},
           }}},
          {text(&L::poster_otp_2_headline),
           text(&L::poster_otp_2_body),
           {{
               {ZelviIcons::sync, text(&L::poster_otp_2_point_1)},
               {ZelviIcons::copy, text(&L::poster_otp_2_point_2)},
               {ZelviIcons::lock, text(&L::poster_otp_2_point_3)},
           }}},
          {text(&L::poster_otp_3_headline),
           text(&L::poster_otp_3_body),
           {{
               {ZelviIcons::check, text(&L::poster_otp_3_point_1)},
               {ZelviIcons::face_id, text(&L::poster_otp_3_point_2)},
               {ZelviIcons::sync, text(&L::poster_otp_3_point_3)},
           }}},
      }},
  }};
  // The table has static storage, so references into it stay valid after the call and can be held
  // by painting code without copying the texts.
  return table;
}

}  // namespace

// The span points at the constant array above and owns nothing. It stays usable for the life of
// the program, and callers should take the display order from it rather than count through the
// enumerators.
std::span<const PosterStyle> poster_styles() noexcept { return styles; }

// Works as an array index because the enumerators have no explicit values and so run from 0 for
// navy to 7 for otp. Giving one a value of its own, or adding one without raising
// poster_style_count, would send lookups to the wrong entry or past the end. The value isn't
// range-checked, so a style cast from an outside number must be checked first.
std::size_t poster_style_index(PosterStyle style) noexcept { return static_cast<std::size_t>(style); }

// Returns an owned string, so the label doesn't depend on how long the view handed out by the
// message table stays valid.
std::string poster_style_label(const app_core::l10n::AppLocalizations& texts, PosterStyle style) {
  // Fetches the member pointer for the style first, then calls it on the given table. The outer
  // parentheses are required for the same precedence reason as in text().
  return std::string((texts.*style_labels[poster_style_index(style)])());
}

// The colour keeps its alpha byte on top, the layout that QColor::fromRgba expects when the dialog
// paints the dot.
std::uint32_t poster_swatch(PosterStyle style) noexcept { return swatches[poster_style_index(style)]; }

// Gives a reference into constant storage, so it can be kept without a copy. Light and warm set
// two gradient stops and leave their third colour at 0, which is a filler that drawing must skip
// by going up to gradient_stops. Light also has a glow with zero alpha, so has_glows() is false
// for it and no glow is drawn.
const PosterPalette& poster_palette(PosterStyle style) noexcept { return palettes[poster_style_index(style)]; }

// Accepts any variant number, so callers needn't bring it into range themselves. The first call
// also builds the text table, and later calls are two array lookups. The reference stays valid for
// the rest of the program.
const PosterCopyText& poster_copy(PosterStyle style, long variant) noexcept {
  // The count is made signed before the arithmetic. Left as std::size_t, it would turn a negative
  // variant into a huge unsigned number on platforms where both types have the same width, and the
  // remainder would be taken of that.
  const auto count = static_cast<long>(poster_variant_count);
  // The % operator keeps the sign of its left side, so one remainder isn't enough for negative
  // numbers. With three variants, -1 gives -1, then 2, then 2, while 4 gives 1, then 4, then 1.
  // Taking the remainder before adding count also keeps very large values from overflowing.
  const long index = ((variant % count) + count) % count;
  // The index is now between 0 and 2, so the cast to an unsigned type can't change its value.
  return copies()[poster_style_index(style)][static_cast<std::size_t>(index)];
}

// Joins the pieces with nothing between them, so the site's address is expected to end without a
// slash. The painter encodes this exact text in the QR code, which means a change here alters the
// printed symbol, and a longer text may need more modules in the same space.
std::string poster_link() { return std::string(product_site_url()) + "/app?utm_source=app_poster"; }

}  // namespace vault_ui::settings
