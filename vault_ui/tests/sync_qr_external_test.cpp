// Pairing QR codes against outside tools: zbarimg reads the drawn code;
// pictures made by qrencode, ImageMagick and heif-enc scan back.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <QImage>
#include <QWidget>

#include "design_system/testing/screenshot.hpp"
#include "vault_ui/settings/lan_pairing.hpp"

namespace sync_qr_external_test {

namespace st = vault_ui::settings;
namespace core = app_core::services;

// Checks the pairing code in both directions against programs outside the project. One test draws
// a payload in a widget, saves the grabbed pixels and has zbarimg read them; the other has
// qrencode draw the same payload, converts that picture to further formats and scans them with the
// project's own reader. Both compare the result with the encoded text of this one shared payload
// and keep their files in a folder that lives as long as the test body.
const st::LanPairingPayload payload{"192.168.1.20", 51234, base::SecretString("482913"),
                                    "MIIBszCCAVmgAwIBAgIUJ3xk+/Zq0fR2pP8Yd0w3Q1mYbH4wCgYIKoZIzj0EAwIw"};

// Owns a folder named after the process id, so test processes running side by side don't share
// files. The destructor deletes it with its contents, also when an ASSERT leaves the test early.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    path = std::filesystem::temp_directory_path() / ("orbalen-qr-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
};

// Runs a shell command and returns what it wrote to stdout. A non-zero exit status gives
// "<failed>" in place of the output; a pipe that can't be opened gives an empty string.
std::string run(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    if (::pclose(pipe) != 0) return "<failed>";
  }
  return output;
}

std::string payload_text() { return std::string(payload.encode().view()); }

TEST(PairingQrExternal, TheDrawnCodeDecodesWithZbarimg) {
  design_system::testing::ensure_widget_application();
  TempFolder folder;
  QWidget host;
  host.setStyleSheet("background: #1b1b1f");
  auto* qr = new st::LanPairingQr(payload, 132, design_system::Scale(), &host);
  host.resize(132, 132);
  ASSERT_EQ(qr->size(), QSize(132, 132));
  const auto png = folder.path / "drawn.png";
  ASSERT_TRUE(qr->grab().save(QString::fromStdString(png.string())));
  // --raw leaves out the symbology prefix and -q the statistics, so the decoded text and a line
  // end remain.
  std::string read = run(std::string(ORBALEN_ZBARIMG) + " --raw -q " + png.string());
  if (!read.empty() && read.back() == '\n') read.pop_back();
  EXPECT_EQ(read, payload_text());
  auto ours = st::read_qr_text(qr->grab().toImage());
  ASSERT_TRUE(ours && *ours);
  EXPECT_EQ(**ours, payload_text());
  (void)design_system::testing::grab_to_png(*qr, "sync_pairing_qr");
}

TEST(PairingQrExternal, PicturesInEveryFormatScanBack) {
  design_system::testing::ensure_widget_application();
  TempFolder folder;
  const auto png = folder.path / "code.png";
  const auto text_file = folder.path / "payload.txt";
  {
    FILE* out = std::fopen(text_file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs(payload_text().c_str(), out);
    // Closing flushes the text to disk, which has to happen before qrencode opens the file.
    std::fclose(out);
  }
  ASSERT_NE(run(std::string(ORBALEN_QRENCODE) + " -l L -s 6 -o " + png.string() + " -r " + text_file.string()),
            "<failed>");
  std::vector<std::filesystem::path> pictures{png};
  for (const char* ending : {"jpg", "gif", "bmp", "webp"}) {
    const auto target = folder.path / (std::string("code.") + ending);
    ASSERT_NE(run(std::string(ORBALEN_IM_CONVERT) + " " + png.string() + " " + target.string()), "<failed>") << ending;
    pictures.push_back(target);
  }
  const auto heic = folder.path / "code.heic";
  ASSERT_NE(run(std::string(ORBALEN_HEIF_ENC) + " -q 90 -o " + heic.string() + " " + png.string() + " 2>&1"),
            "<failed>");
  pictures.push_back(heic);
  for (const auto& picture : pictures) {
    ASSERT_TRUE(std::filesystem::exists(picture)) << picture;
    int warnings = 0;
    st::QrScanHooks hooks;
    // Text that is no payload makes the scan go on to the image chooser.
    hooks.clipboard_text = [] { return std::string("some unrelated text"); };
    hooks.choose_image = [picture] { return core::Task<st::ChosenImage>::ready(st::ChosenImage(picture)); };
    hooks.warn = [&warnings](const std::string&) { ++warnings; };
    hooks.still_shown = [] { return true; };
    hooks.texts = &app_core::l10n::AppLocalizations::en();
    auto scanned = st::scan_qr_payload(hooks);
    // The hooks answer at once, so the scan must be finished without an event loop.
    ASSERT_TRUE(scanned.is_ready());
    const auto* result = scanned.peek();
    // The finished result holds either an error or an optional payload, so three layers are
    // checked before use.
    ASSERT_TRUE(result && *result && **result) << picture;
    EXPECT_EQ(std::string((**result)->encode().view()), payload_text()) << picture;
    EXPECT_EQ(warnings, 0) << picture;
  }
}

}  // namespace sync_qr_external_test
