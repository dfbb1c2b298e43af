/*
 * Checks the rules that choose an icon tile: category colours, the letter and gradient used
 * without a favicon, and how a favicon is framed. Image headers are probed for transparency,
 * larger side and squareness, and the framing tests build on those answers. The probe is fed real
 * fixture files as well as cut and altered copies, since it must cope with whatever bytes arrive.
 * Grapheme splitting is compared with Unicode's own data file, so the tests need that file, the
 * fixtures and the pngcheck tool on the machine.
 */
#include "design_system/icons/site_icon_rules.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "design_system/tokens/zelvi_colors.hpp"

namespace design_system {
namespace site_icon_rules_test {

std::string fixture_path(std::string_view name) { return fmt::format("{}/site_icons/{}", ORBALEN_TESTDATA_DIR, name); }

// A file that can't be opened yields an empty vector and no error, so callers that index or probe
// the bytes check for emptiness first.
std::vector<std::uint8_t> fixture(std::string_view name) {
  std::ifstream in(fixture_path(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CategoryIcon, UnknownKindsFallBackToLoginAndDarkTintsMixTowardsWhite) {
  EXPECT_EQ(resolve_category("no_such_kind").key, "login");
  EXPECT_EQ(resolve_category("no_such_kind").icon, ZelviIcons::login);
  EXPECT_EQ(category_tints().size(), 28u);
  const CategoryTint& login = resolve_category("login");
  EXPECT_EQ(category_colors(login, zelvi_light_colors(), Brightness::light), (TileColors{0x1F007AFF, 0xFF007AFF}));
  // The dark colour moves 45 % of the way to white: red 0x00 becomes 0x73, green 0x7A becomes 0xB6
  // and blue stays 0xFF. The tile uses the same colour with alpha 0x2E, up from 0x1F in light.
  EXPECT_EQ(category_colors(login, zelvi_dark_colors(), Brightness::dark), (TileColors{0x2E73B6FF, 0xFF73B6FF}));
  // Neutral kinds skip the mixing: the tile keeps its grey and only gains alpha in dark, while the
  // icon grey differs by theme.
  for (const char* neutral : {"password", "custom_item"}) {
    const CategoryTint& tint = resolve_category(neutral);
    EXPECT_EQ(category_colors(tint, zelvi_light_colors(), Brightness::light), (TileColors{0x1F767680, 0xFF6E6E73}));
    EXPECT_EQ(category_colors(tint, zelvi_dark_colors(), Brightness::dark), (TileColors{0x3D767680, 0xFF98989F}));
  }
  EXPECT_EQ(resolve_category("driver").tile, 0x2984CC16u);
  EXPECT_EQ(resolve_category("api_token").icon, ZelviIcons::qr);
}

TEST(BrandFavicon, TheSeedPicksTheLetterPalette) {
  // 96354 is 97·31² + 98·31 + 99, a hash with multiplier 31 over the characters; a change to it
  // would give existing items new colours.
  EXPECT_EQ(letter_palette_index("abc"), 2);  // 96354 mod 8
  EXPECT_EQ(letter_palette(2), (LetterGradient{0xFF065F46, 0xFF10B981}));
  // The host is preferred over the title and lowercased, so the same site gets the same palette
  // whatever its capitals.
  EXPECT_EQ(letter_seed(QString("GitHub.COM"), "Work"), "github.com");
  EXPECT_EQ(letter_seed(std::nullopt, "Work"), "work");
  EXPECT_EQ(letter_palette_index(""), 0);
  // Long seeds wrap at 2^32 without overflow trouble.
  EXPECT_GE(letter_palette_index(QString(5000, QChar(0xFFFF))), 0);
}

TEST(BrandFavicon, TheLetterIsTheFirstGraphemeWithoutSchemeOrWww) {
  struct Case {
    std::optional<QString> host;
    QString title;
    QString letter;
  };
  const std::vector<Case> cases{
      {QString("https://www.example.com/login"), "", "E"},
      {QString("http://example.com"), "", "E"},
      {QString("www.example.com"), "", "E"},
      {std::nullopt, QString::fromUtf8("été"), QString::fromUtf8("É")},
      {std::nullopt, "", "?"},
      {QString("https://"), "", "?"},
      {std::nullopt, QString::fromUtf8("e\u0301cole"), QString::fromUtf8("E\u0301")},
      {std::nullopt, QString::fromUtf8("🇫🇷 Paris"), QString::fromUtf8("🇫🇷")},
      {std::nullopt, QString::fromUtf8("银行"), QString::fromUtf8("银")},
      {QString("github.com"), "work mail", "W"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tile_letter(c.host, c.title), c.letter) << c.title.toStdString();
  }
}

// Unicode's own grapheme break test: the first cluster of every line.
TEST(BrandFavicon, TheFirstGraphemeFollowsUnicodesBreakTest) {
  std::ifstream in("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt");
  ASSERT_TRUE(in) << "GraphemeBreakTest.txt (Debian's unicode-data) is needed";
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    // Drops the trailing remark; without a '#', find returns npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    std::istringstream fields(line);
    std::string token;
    QString text;
    QString first;
    bool first_done = false;
    while (fields >> token) {
      // Every data line opens with a break, which must not end the cluster, hence the check for
      // text already read. For "÷ 0020 × 0308 ÷ 0020 ÷" the second break ends the first cluster at
      // U+0020 U+0308, while text goes on to collect all three.
      if (token == "\xC3\xB7") {  // ÷, a break
        if (!text.isEmpty()) first_done = true;
      } else if (token != "\xC3\x97") {  // × joins; anything else is a code point
        const char32_t cp = static_cast<char32_t>(std::stoul(token, nullptr, 16));
        // Code points above U+FFFF become a surrogate pair here, so they can't be appended as a
        // single QChar.
        const QString unit = QString::fromUcs4(&cp, 1);
        text += unit;
        if (!first_done) first += unit;
      }
    }
    EXPECT_EQ(first_grapheme(text), first) << line;
    ++checked;
  }
  // Guards against a file that opens but yields hardly any cases, which would otherwise pass
  // unnoticed.
  EXPECT_GT(checked, 500);
}

TEST(BrandFavicon, TheFixturesAreValidPngs) {
  const std::string command = fmt::format("pngcheck -q {} {} {} {} {} >/dev/null 2>&1", fixture_path("opaque_16.png"),
                                          fixture_path("rgba_256.png"), fixture_path("opaque_180x120.png"),
                                          fixture_path("opaque_64.png"), fixture_path("palette_trns_40.png"));
  // A missing pngcheck also gives a non-zero status, so the test fails and does not skip.
  EXPECT_EQ(std::system(command.c_str()), 0) << "pngcheck (scripts/setup) must accept the fixtures";
}

TEST(BrandFavicon, TheProbeReadsPngAndGifHeadersOnly) {
  struct Case {
    const char* file;
    std::optional<IconProbe> probe;
  };
  // The probe holds transparency, the larger side and squareness: 180x120 gives 180 and not
  // square. ICO and JPEG aren't read and give nullopt.
  const std::vector<Case> cases{
      {"opaque_16.png", IconProbe{false, 16, true}},
      {"rgba_256.png", IconProbe{true, 256, true}},
      {"opaque_180x120.png", IconProbe{false, 180, false}},
      {"palette_trns_40.png", IconProbe{true, 40, true}},
      {"wide_32x20.gif", IconProbe{true, 32, false}},
      {"square_48.ico", std::nullopt},
      {"square_20.jpg", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto bytes = fixture(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    EXPECT_EQ(probe_icon(bytes), c.probe) << c.file;
  }
}

TEST(BrandFavicon, TheProbeStaysInsideTruncatedAndHostileBuffers) {
  auto png = fixture("opaque_16.png");
  // 33 bytes are the 8-byte signature plus the whole IHDR chunk: 4 length, 4 type, 13 data, 4
  // checksum.
  ASSERT_GE(png.size(), 33u);
  // Header only: 24 bytes answer, 23 do not.
  EXPECT_EQ(probe_icon(std::span(png).first(24)), (IconProbe{false, 16, true}));
  // The height ends at byte 24: 8 signature, 8 chunk header, 4 width, 4 height. One byte less
  // leaves the size incomplete, so there is no answer.
  EXPECT_EQ(probe_icon(std::span(png).first(23)), std::nullopt);
  // The 25th byte is the bit depth; the colour type follows it and is still absent, so the icon is
  // taken as opaque.
  EXPECT_EQ(probe_icon(std::span(png).first(25)), (IconProbe{false, 16, true}));
  // A first chunk claiming 4 GiB ends the walk at the buffer's end.
  auto hostile = png;
  // Bytes 8 to 11 are the big-endian length of the first chunk. The size is still found, as it
  // sits at a fixed place.
  hostile[8] = hostile[9] = hostile[10] = hostile[11] = 0xFF;
  EXPECT_EQ(probe_icon(hostile), (IconProbe{false, 16, true}));
  // tRNS after IDAT is never reached.
  auto late = png;
  const std::vector<std::uint8_t> trns{0, 0, 0, 2, 't', 'R', 'N', 'S', 0, 0, 0, 0, 0, 0};
  // IEND is 12 bytes long, so inserting there puts the tRNS chunk directly before it and behind
  // the image data.
  late.insert(late.end() - 12, trns.begin(), trns.end());
  EXPECT_EQ(probe_icon(late), (IconProbe{false, 16, true}));
  EXPECT_EQ(probe_icon(std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1}), std::nullopt);
  EXPECT_EQ(probe_icon({}), std::nullopt);
}

TEST(BrandFavicon, FramingFollowsSizeTransparencyAndShape) {
  struct Case {
    const char* file;
    double size;
    IconFraming framing;
    double inner;
  };
  // The needed side is size times pixel ratio, 36 · 2 = 72, and the icon's side counts one and a
  // half times: 16 gives 24, too small, and 64 gives 96, enough. Small icons fill 0.6 of the tile,
  // other framed ones 0.72, full-bleed ones all of it.
  const std::vector<Case> cases{
      {"opaque_16.png", 36, IconFraming::framed, 0.6 * 36},        // 24 < 72: small
      {"rgba_256.png", 48, IconFraming::framed, 0.72 * 48},        // large but transparent
      {"opaque_180x120.png", 36, IconFraming::framed, 0.72 * 36},  // not square
      {"opaque_64.png", 36, IconFraming::full_bleed, 36},          // 96 >= 72, opaque, square
      {"square_48.ico", 36, IconFraming::full_bleed, 36},          // no probe: always full-bleed
      {"square_20.jpg", 48, IconFraming::full_bleed, 48},
  };
  for (const Case& c : cases) {
    const IconLayout layout = icon_layout(fixture(c.file), c.size, 2.0);
    EXPECT_EQ(layout.framing, c.framing) << c.file;
    EXPECT_DOUBLE_EQ(layout.inner_side, c.inner) << c.file;
  }
  EXPECT_EQ(icon_layout({}, 36, 2.0).framing, IconFraming::letter_tile);
}

}  // namespace site_icon_rules_test
}  // namespace design_system
