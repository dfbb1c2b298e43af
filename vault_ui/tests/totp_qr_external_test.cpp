// One-time-code QR pictures from outside tools: qrencode draws the codes,
// ImageMagick turns them into JPEG, WebP, GIF and BMP and puts two side by
// side, heif-enc makes HEIC; every decode equals what zbarimg --raw reads.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "design_system/testing/screenshot.hpp"
#include "platform/desktop/qr_image_decoder.hpp"
#include "vault_ui/settings/lan_pairing.hpp"
#include "vault_ui/vault/totp_scan.hpp"

namespace totp_qr_external_test {

namespace vv = vault_ui::vault;

// Each picture here is drawn by an outside program and then read twice, by analyze_qr_image and by
// zbarimg, so that a test can compare the two readings with the text that went in. The helpers
// shell out through run, which turns a failed command into a marker string that the tests check
// for. Pictures live in a folder whose destructor deletes it with its contents, so the TempFolder
// must outlive the use of every path built from it. The last part of the second test leaves the
// comparison and feeds a picture without a code through scan_totp_from_image.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    // The process id keeps test processes that run at the same time apart. Tests within one
    // process get the same path, one after the other.
    path = std::filesystem::temp_directory_path() / ("orbalen-totp-qr-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
};

// Returns what the command wrote to standard output. A nonzero exit replaces that output with the
// marker, so partial output never passes for a result.
std::string run(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    if (::pclose(pipe) != 0) return "<failed>";
  }
  return output;
}

// With --raw the texts come without a symbology prefix, one per line, so this fits only texts that
// hold no line break. A failed run yields the single entry "<failed>", which cannot equal an empty
// decode.
std::vector<std::string> zbarimg_lines(const std::filesystem::path& picture) {
  std::vector<std::string> lines;
  std::istringstream in(run(std::string(ORBALEN_ZBARIMG) + " --raw -q '" + picture.string() + "'"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text reaches qrencode through a file, so characters such as & and ? or leading spaces never
// meet the shell. No newline is added, as it would become part of the code. Reusing a name in the
// same folder overwrites the earlier picture.
std::filesystem::path encode(const TempFolder& folder, const std::string& name, const std::string& text) {
  const auto png = folder.path / (name + ".png");
  const auto source = folder.path / (name + ".txt");
  FILE* out = std::fopen(source.c_str(), "w");
  std::fputs(text.c_str(), out);
  std::fclose(out);
  // A fatal ASSERT needs a function returning void, so a failure here is recorded and the path is
  // still returned.
  EXPECT_NE(run(std::string(ORBALEN_QRENCODE) + " -l M -s 6 -o '" + png.string() + "' -r '" + source.string() + "'"),
            "<failed>");
  return png;
}

// An analysis error and a picture without a code both come back as an empty list, but only the
// error also fails the test.
std::vector<std::string> ours(const std::filesystem::path& picture) {
  auto texts = platform::desktop::analyze_qr_image(picture, vault_ui::settings::heif_picture_reader());
  EXPECT_TRUE(texts.has_value()) << picture << ": " << (texts ? "" : texts.error());
  return texts ? *texts : std::vector<std::string>{};
}

TEST(TotpQrExternal, EveryFormatDecodesAsZbarimgReadsIt) {
  design_system::testing::ensure_widget_application();
  TempFolder folder;
  const std::string uri = "otpauth://totp/Example:ana%40example.com?secret=JBFHX9CSUMMI2IFV&issuer=Example&digits=6";
  const auto png = encode(folder, "code", uri);
  std::vector<std::filesystem::path> pictures{png};
  // ImageMagick picks the output format from the file ending.
  for (const char* ending : {"jpg", "webp", "gif", "bmp"}) {
    const auto target = folder.path / (std::string("code.") + ending);
    ASSERT_NE(run(std::string(ORBALEN_IM_CONVERT) + " '" + png.string() + "' '" + target.string() + "'"), "<failed>");
    pictures.push_back(target);
  }
  const auto heic = folder.path / "code.heic";
  ASSERT_NE(run(std::string(ORBALEN_HEIF_ENC) + " -q 90 -o '" + heic.string() + "' '" + png.string() + "' 2>&1"),
            "<failed>");
  pictures.push_back(heic);
  for (const auto& picture : pictures) {
    ASSERT_TRUE(std::filesystem::exists(picture)) << picture;
    const auto decoded = ours(picture);
    EXPECT_EQ(decoded, std::vector<std::string>{uri}) << picture;
    // zbarimg has no HEIC reader: the PNG it was made from stands in.
    const auto reference = picture.extension() == ".heic" ? png : picture;
    EXPECT_EQ(decoded, zbarimg_lines(reference)) << picture;
    EXPECT_EQ(vv::extract_otpauth(decoded), std::optional<std::string>(uri)) << picture;
  }
}

TEST(TotpQrExternal, TheCasesOfTheScan) {
  design_system::testing::ensure_widget_application();
  TempFolder folder;
  // A web link beside the URI: the URI.
  const std::string uri = "otpauth://totp/Bank?secret=GEZDGNBVGY3TQOJQ&period=30";
  const auto link = encode(folder, "link", "https://example.com/setup-2fa");
  const auto code = encode(folder, "code", uri);
  const auto both = folder.path / "both.png";
  ASSERT_NE(run(std::string(ORBALEN_IM_CONVERT) + " '" + link.string() + "' '" + code.string() + "' +append '" +
                both.string() + "'"),
            "<failed>");
  auto decoded = ours(both);
  auto reference = zbarimg_lines(both);
  // The two decoders may report the codes in different orders, so only the sets are compared.
  std::sort(decoded.begin(), decoded.end());
  std::sort(reference.begin(), reference.end());
  EXPECT_EQ(decoded, reference);
  EXPECT_EQ(decoded.size(), 2u);
  // Decoded again because the list above is now sorted, and extract_otpauth should see the
  // decoder's own order.
  EXPECT_EQ(vv::extract_otpauth(ours(both)), std::optional<std::string>(uri));
  // Capitals and spaces: trimmed, capitals kept; hotp like totp.
  const std::string shouted = "  OTPAUTH://TOTP/Mail?secret=MFRGGZDFMZTWQ2LK  ";
  const auto loud = encode(folder, "loud", shouted);
  // The two spaces on each side must survive decoding; it is extract_otpauth that trims them.
  EXPECT_EQ(ours(loud), zbarimg_lines(loud));
  EXPECT_EQ(vv::extract_otpauth(ours(loud)), std::optional<std::string>("OTPAUTH://TOTP/Mail?secret=MFRGGZDFMZTWQ2LK"));
  const std::string hotp = "otpauth://hotp/Vpn?secret=MFRGGZDFMZTWQ2LK&counter=7";
  const auto counter = encode(folder, "hotp", hotp);
  EXPECT_EQ(ours(counter), zbarimg_lines(counter));
  EXPECT_EQ(vv::extract_otpauth(ours(counter)), std::optional<std::string>(hotp));
  // No code: nothing decoded, the warning path.
  const auto blank = folder.path / "blank.png";
  ASSERT_NE(run(std::string(ORBALEN_IM_CONVERT) + " -size 200x200 xc:white '" + blank.string() + "'"), "<failed>");
  EXPECT_TRUE(ours(blank).empty());
  int warnings = 0;
  vv::TotpScanHooks hooks;
  hooks.choose_image = [blank] { return app_core::services::Task<vv::ChosenImageFile>::ready(blank); };
  hooks.analyze = [](const std::filesystem::path& path) {
    return platform::desktop::analyze_qr_image(path, vault_ui::settings::heif_picture_reader());
  };
  hooks.warn = [&](const std::string&) { ++warnings; };
  // The scan warns only while its page is still shown, so false here would leave the count at
  // zero.
  hooks.still_shown = [] { return true; };
  hooks.texts = &app_core::l10n::AppLocalizations::en();
  auto scanned = vv::scan_totp_from_image(hooks);
  // The chooser's task is already finished and the analysis is a plain call, so the scan must be
  // done without an event loop.
  ASSERT_TRUE(scanned.is_ready());
  ASSERT_TRUE(scanned.peek() && *scanned.peek());
  EXPECT_EQ(**scanned.peek(), std::nullopt);
  EXPECT_EQ(warnings, 1);
}

}  // namespace totp_qr_external_test
