#include "design_system/icons/site_icon_rules.hpp"

#include <algorithm>
#include <array>

#include "design_system/tokens/color_math.hpp"

namespace design_system {

namespace {

using enum ZelviIcons;

constexpr Argb neutral_glyph = 0xFF0F172A;

constexpr std::array tints{
    CategoryTint{"login", login, 0x1F007AFF, 0xFF007AFF},
    CategoryTint{"password", password, 0x1A0F172A, neutral_glyph},
    CategoryTint{"secure_note", note, 0x24F59E0B, 0xFFD97706},
    CategoryTint{"note", note, 0x24F59E0B, 0xFFD97706},
    CategoryTint{"credit_card", card, 0x248B5CF6, 0xFF7C3AED},
    CategoryTint{"card", card, 0x248B5CF6, 0xFF7C3AED},
    CategoryTint{"bank_account", bank, 0x2410B981, 0xFF0F766E},
    CategoryTint{"bank", bank, 0x2410B981, 0xFF0F766E},
    CategoryTint{"identity", identity, 0x24F472B6, 0xFFDB2777},
    CategoryTint{"membership", membership, 0x2422C55E, 0xFF15803D},
    CategoryTint{"server", server, 0x24007AFF, 0xFF0062CC},
    CategoryTint{"ssh_key", ssh_key, 0x2414B8A6, 0xFF0D9488},
    CategoryTint{"database", database, 0x240EA5E9, 0xFF0369A1},
    CategoryTint{"wifi", wifi, 0x246366F1, 0xFF4338CA},
    CategoryTint{"software_license", license, 0x24EA580C, 0xFFC2410C},
    CategoryTint{"license", license, 0x24EA580C, 0xFFC2410C},
    CategoryTint{"passport", passport, 0x24DC2626, 0xFFB91C1C},
    CategoryTint{"driver_license", driver, 0x2984CC16, 0xFF4D7C0F},
    CategoryTint{"driver", driver, 0x2984CC16, 0xFF4D7C0F},
    CategoryTint{"email_account", mail, 0x2406B6D4, 0xFF0E7490},
    CategoryTint{"mail", mail, 0x2406B6D4, 0xFF0E7490},
    CategoryTint{"reward_program", reward, 0x24D946EF, 0xFFA21CAF},
    CategoryTint{"reward", reward, 0x24D946EF, 0xFFA21CAF},
    CategoryTint{"permit", permit, 0x24787268, 0xFF57534E},
    CategoryTint{"social", social, 0x246366F1, 0xFF4338CA},
    CategoryTint{"api_token", qr, 0x240EA5E9, 0xFF0369A1},
    CategoryTint{"custom_item", tag, 0x1A0F172A, neutral_glyph},
    CategoryTint{"project", folder, 0x2414B8A6, 0xFF0F766E},
};

constexpr std::array<LetterGradient, 8> letter_gradients{{
    {0xFF005BB8, 0xFF0A84FF},
    {0xFF9D174D, 0xFFF472B6},
    {0xFF065F46, 0xFF10B981},
    {0xFF7C2D12, 0xFFF97316},
    {0xFF581C87, 0xFFA78BFA},
    {0xFF0E7490, 0xFF22D3EE},
    {0xFF854D0E, 0xFFFBBF24},
    {0xFF831843, 0xFFEC4899},
}};

std::uint32_t big_endian32(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
         std::uint32_t{bytes[at + 3]};
}

bool has_type(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view type) noexcept {
  return std::equal(type.begin(), type.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

std::optional<IconProbe> probe_png(std::span<const std::uint8_t> bytes) noexcept {
  const std::uint32_t width = big_endian32(bytes, 16);
  const std::uint32_t height = big_endian32(bytes, 20);
  bool transparent = bytes.size() >= 26 && (bytes[25] == 4 || bytes[25] == 6);
  // The chunk walk reads each 8-byte chunk header only while it lies inside
  // the buffer; the 64-bit position cannot wrap on a hostile length.
  std::uint64_t at = 8;
  for (int chunk = 0; chunk < 8 && !transparent && at + 8 <= bytes.size(); ++chunk) {
    const std::uint32_t length = big_endian32(bytes, at);
    if (has_type(bytes, at + 4, "tRNS")) transparent = true;
    if (has_type(bytes, at + 4, "IDAT") || has_type(bytes, at + 4, "IEND")) break;
    at += std::uint64_t{length} + 12;
  }
  return IconProbe{transparent, std::max(width, height), width == height};
}

}  // namespace

std::span<const CategoryTint> category_tints() noexcept { return tints; }

const CategoryTint& resolve_category(std::string_view kind) noexcept {
  const auto* found = std::find_if(tints.begin(), tints.end(), [kind](const CategoryTint& t) { return t.key == kind; });
  return found != tints.end() ? *found : tints.front();
}

TileColors category_colors(const CategoryTint& tint, const ZelviColorScheme& colors, Brightness brightness) noexcept {
  if (tint.glyph == neutral_glyph) return {colors.fill_translucent, colors.text_secondary};
  if (brightness == Brightness::light) return {tint.tile, tint.glyph};
  const Argb glyph = mix_towards_white(tint.glyph, 0.45);
  return {with_opacity(glyph, 0.18), glyph};
}

int letter_palette_index(const QString& seed) noexcept {
  std::uint32_t h = 0;
  for (const QChar unit : seed) h = h * 31u + unit.unicode();
  return static_cast<int>(h % 8u);
}

LetterGradient letter_palette(int index) noexcept { return letter_gradients[static_cast<std::size_t>(index) % 8]; }

QString letter_seed(const std::optional<QString>& host, const QString& title) {
  return (host ? *host : title).toLower();
}

QString tile_letter(const std::optional<QString>& host, const QString& title) {
  const QString source = !title.isEmpty() ? title : host.value_or(QStringLiteral("?"));
  // An address shows its site's letter, past the scheme and "www.". Plain
  // prefixes, not a pattern: a row's first paint compiled one.
  QStringView rest(source);
  for (const QStringView scheme : {QStringView(u"https://"), QStringView(u"http://")}) {
    if (rest.startsWith(scheme)) {
      rest = rest.mid(scheme.size());
      break;
    }
  }
  if (rest.startsWith(u"www.")) rest = rest.mid(4);
  if (rest.isEmpty()) return QStringLiteral("?");
  return first_grapheme(rest.toString()).toUpper();
}

std::optional<IconProbe> probe_icon(std::span<const std::uint8_t> bytes) noexcept {
  if (bytes.size() >= 24 && bytes[0] == 0x89 && has_type(bytes, 1, "PNG")) return probe_png(bytes);
  if (bytes.size() >= 10 && has_type(bytes, 0, "GIF")) {
    const std::uint32_t width = bytes[6] | std::uint32_t{bytes[7]} << 8;
    const std::uint32_t height = bytes[8] | std::uint32_t{bytes[9]} << 8;
    return IconProbe{true, std::max(width, height), width == height};
  }
  return std::nullopt;
}

IconLayout icon_layout(std::span<const std::uint8_t> bytes, double size, double device_ratio) noexcept {
  if (bytes.empty()) return {IconFraming::letter_tile, 0};
  const auto probe = probe_icon(bytes);
  const bool small = probe && probe->largest_side * 1.5 < size * device_ratio;
  if (!small && (!probe || (!probe->transparent && probe->square))) return {IconFraming::full_bleed, size};
  const bool tiny = small && probe->largest_side < 24;
  return {IconFraming::framed, (tiny ? 0.6 : 0.72) * size};
}

}  // namespace design_system
