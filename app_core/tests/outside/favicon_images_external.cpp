// Icons made by outside tools (icotool, ImageMagick, Pillow), and our PNGs
// read back by pngcheck and Pillow.
#include <gtest/gtest.h>

#include "app_core/services/favicon_images.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/outside/outside_support.hpp"
#include "base/random.hpp"
#include "base/tests/temp_dir.hpp"

namespace favicon_images_external {

namespace fs = std::filesystem;
using app_core::services::Bytes;
using app_core::services::FaviconImages;
using outside_support::quoted;
using outside_support::run_tool;

// make SIDE PATH: a red square with a blue band on a clear background.
// same A B: whether B shows A's pixels (clear pixels compared by alpha only;
// with "opaque", A's clear pixels are skipped).
// raw PNG RAW W H: whether the PNG holds the RGBA bytes of RAW.
constexpr const char* helper = R"(
import sys
from PIL import Image
what = sys.argv[1]
if what == "make":
    side, path = int(sys.argv[2]), sys.argv[3]
    image = Image.new("RGBA", (side, side), (0, 0, 0, 0))
    for y in range(side // 8, side - side // 8):
        for x in range(side // 8, side - side // 8):
            image.putpixel((x, y), (0, 0, 255, 255) if y < side // 3 else (255, 0, 0, 255))
    image.save(path)
elif what == "same":
    a = Image.open(sys.argv[2]).convert("RGBA")
    b = Image.open(sys.argv[3]).convert("RGBA")
    skip_clear = len(sys.argv) > 4
    assert a.size == b.size, (a.size, b.size)
    for pa, pb in zip(a.getdata(), b.getdata()):
        if pa[3] == 0:
            assert skip_clear or pb[3] == 0, (pa, pb)
        elif not skip_clear or pa[3] == 255:
            assert pa[:3] == pb[:3] and (skip_clear or pa[3] == pb[3]), (pa, pb)
    print("same")
elif what == "raw":
    image = Image.open(sys.argv[2])
    image.load()
    raw = open(sys.argv[3], "rb").read()
    assert image.size == (int(sys.argv[4]), int(sys.argv[5])), image.size
    assert image.convert("RGBA").tobytes() == raw
    print(image.mode)
)";

// One workspace per test: dir is a member, so it exists before the constructor body writes
// helper.py into it. Methods take bare file names inside dir.
struct Tools {
  base::testing::TempDir dir{"favicon-external"};
  Tools() {
    app_core::testing::ensure_application();
    outside_support::write_file(dir / "helper.py", helper);
  }
  // The arguments go into the command line unchanged, so callers must wrap file names with path().
  // A failed Python assert ends the helper with a non-zero status, and its traceback becomes the
  // failure message. The newline from print stays in the result, which is why callers compare with
  // "same\n".
  std::string py(const std::string& arguments) const {
    const auto run = run_tool(outside_support::python3() + " " + quoted(dir / "helper.py") + " " + arguments);
    // EXPECT rather than ASSERT, because gtest's fatal checks can't be used in a function that
    // returns a value.
    EXPECT_EQ(run.status, 0) << arguments << "\n" << run.output;
    return run.output;
  }
  Bytes bytes(const std::string& name) const {
    const std::string text = outside_support::read_file(dir / name);
    return Bytes(text.begin(), text.end());
  }
  void save(const std::string& name, const Bytes& data) const {
    outside_support::write_file(dir / name, std::string(data.begin(), data.end()));
  }
  // For command strings only. bytes() and save() open files directly and need the bare name,
  // without the shell quotes.
  std::string path(const std::string& name) const { return quoted(dir / name); }
};

TEST(FaviconImagesExternal, IcotoolFramesAtEveryDepthWithTheirMasks) {
  Tools t;
  // With side 32 the square covers pixels 4 to 27 both ways: rows 4 to 9 are blue, rows 10 to 27
  // red, and the border is clear.
  t.py("make 32 " + t.path("src.png"));
  // Two opaque colours fit even a 1-bit palette. Below 32 bits there is no alpha channel, so the
  // clear border has to come from the AND mask.
  for (int bits : {1, 4, 8, 24, 32}) {
    SCOPED_TRACE(bits);
    const std::string ico = "d" + std::to_string(bits) + ".ico";
    const auto made =
        run_tool("icotool -c -b " + std::to_string(bits) + " -o " + t.path(ico) + " " + t.path("src.png"));
    ASSERT_EQ(made.status, 0) << made.output;
    const auto frame = FaviconImages::extract_ico_frame(t.bytes(ico));
    ASSERT_TRUE(frame);
    // encode_png below takes raw RGBA, so the frame must be a decoded bitmap and not an embedded
    // PNG.
    ASSERT_FALSE(frame->is_png);
    ASSERT_EQ(frame->width, 32);
    ASSERT_EQ(frame->height, 32);
    const std::string out = "d" + std::to_string(bits) + ".png";
    t.save(out, FaviconImages::encode_png(frame->bytes, 32, 32));
    // Without the extra "opaque" argument the helper compares alpha at each pixel, so a lost or
    // shifted mask fails here. Colours under clear pixels are ignored.
    EXPECT_EQ(t.py("same " + t.path("src.png") + " " + t.path(out)), "same\n");
    const auto icon = FaviconImages::normalize(t.bytes(ico));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->px, 32);
  }
  t.py("make 256 " + t.path("big.png"));
  // The -r option stores big.png as it is, while src.png becomes an ordinary 32-pixel bitmap
  // frame. The larger PNG frame must win.
  const auto made =
      run_tool("icotool -c -o " + t.path("png.ico") + " -r " + t.path("big.png") + " " + t.path("src.png"));
  ASSERT_EQ(made.status, 0) << made.output;
  const auto frame = FaviconImages::extract_ico_frame(t.bytes("png.ico"));
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->is_png);
  const auto icon = FaviconImages::normalize(t.bytes("png.ico"));
  ASSERT_TRUE(icon);
  // The square fills 192 of 256 pixels, enough for normalize to keep the whole canvas rather than
  // crop to it.
  EXPECT_EQ(icon->px, 256);
}

TEST(FaviconImagesExternal, ImageMagickFormatsDecode) {
  Tools t;
  t.py("make 48 " + t.path("src.png"));
  struct Format {
    std::string name;
    std::string options;
    // False where compression changes pixels; such a format is checked for size and acceptance
    // only.
    bool exact;
  };
  // The bmp4 form has an alpha channel and lossless WebP keeps pixel values, so both can be
  // compared exactly. JPEG has no alpha, hence the flattening onto white first.
  const std::vector<Format> formats = {{"png", "", true},
                                       {"gif", "", true},
                                       {"bmp", "-define bmp:format=bmp4", true},
                                       {"webp", "-define webp:lossless=true", true},
                                       {"jpg", "-background white -alpha remove -quality 95", false}};
  for (const auto& format : formats) {
    SCOPED_TRACE(format.name);
    const std::string file = "im." + format.name;
    // The options are left unquoted so that the shell splits them into separate words.
    const auto made = run_tool("/usr/bin/convert " + t.path("src.png") + " " + format.options + " " + t.path(file));
    ASSERT_EQ(made.status, 0) << made.output;
    const auto image = FaviconImages::decode_scaled(t.bytes(file));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 48);
    ASSERT_EQ(image->height, 48);
    t.save("ours.png", FaviconImages::encode_png(image->pixels, 48, 48));
    if (format.exact) {
      // The reference is the converted file as Pillow reads it, not src.png, so changes made by
      // convert itself don't count against our decoder.
      EXPECT_EQ(t.py("same " + t.path(file) + " " + t.path("ours.png")), "same\n");
    }
    EXPECT_TRUE(FaviconImages::normalize(t.bytes(file)));
    const auto scaled = FaviconImages::decode_scaled(t.bytes(file), 24);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->width, 24);
  }
}

TEST(FaviconImagesExternal, OurPngsPassPngcheckAndPillowReadsTheSamePixels) {
  Tools t;
  for (const bool opaque : {true, false}) {
    // Unequal odd sides expose swapped dimensions and wrong row lengths: a row is 148 bytes as
    // RGBA but 111 as RGB.
    Bytes pixels(37 * 23 * 4);
    ASSERT_TRUE(base::fill_random(pixels));
    if (opaque)
      for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    t.save("ours.png", FaviconImages::encode_png(pixels, 37, 23));
    t.save("raw", pixels);
    const auto check = run_tool("pngcheck -v " + t.path("ours.png"));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find(opaque ? "RGB" : "RGB+alpha"), std::string::npos) << check.output;
    // The helper prints the mode Pillow found in the file, before its own conversion to RGBA, so
    // "RGB" shows that no alpha channel was written. The pixel bytes are compared in the same
    // call.
    EXPECT_EQ(t.py("raw " + t.path("ours.png") + " " + t.path("raw") + " 37 23"), opaque ? "RGB\n" : "RGBA\n");
  }
}

}  // namespace favicon_images_external
