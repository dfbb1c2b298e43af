#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>

#include "design_system/testing/screenshot.hpp"
#include "vault_ui/vault/attachments/attachment_decode.hpp"

namespace attachment_decode_test {

namespace att = vault_ui::vault::attachments;
using app_core::l10n::AppLocalizations;

std::vector<std::uint8_t> fixture(const std::string& name) {
  std::ifstream in(std::string(ORBALEN_TESTDATA_DIR) + "/attachments/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AttachmentDecode, EveryFixtureFormatDecodes) {
  design_system::testing::ensure_widget_application();
  for (const auto* name :
       {"preview.png", "preview.jpg", "preview.gif", "preview.bmp", "preview.webp", "preview.heic"}) {
    const auto bytes = fixture(name);
    ASSERT_FALSE(bytes.empty()) << name;
    const auto image = att::decode_preview_image(AppLocalizations::en(), bytes);
    ASSERT_TRUE(image) << name;
    EXPECT_EQ(image->size(), QSize(48, 32)) << name;
  }
}

TEST(AttachmentDecode, TruncatedAndOverLimitImagesAreUnreadable) {
  design_system::testing::ensure_widget_application();
  const auto& en = AppLocalizations::en();
  auto png = fixture("preview.png");
  png.resize(png.size() / 3);
  EXPECT_EQ(att::decode_preview_image(en, png).error(), att::unreadable_preview_message(en));

  QImage large(2000, 2000, QImage::Format_ARGB32);  // 16 MB decoded
  large.fill(Qt::white);
  QByteArray encoded;
  QBuffer buffer(&encoded);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(large.save(&buffer, "PNG"));
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(encoded.data()),
                                            static_cast<std::size_t>(encoded.size()));
  EXPECT_FALSE(att::decode_preview_image(en, bytes, 4));
  EXPECT_TRUE(att::decode_preview_image(en, bytes, 64));
}

TEST(AttachmentDecode, HeicIsCheckedAgainstTheLimitAndRefusedWhenCut) {
  const auto& en = AppLocalizations::en();
  auto heic = fixture("preview.heic");
  ASSERT_FALSE(heic.empty());
  // 48 × 32 RGBA fits in 1 MB; a limit of 0 refuses it before decoding.
  EXPECT_TRUE(att::decode_preview_image(en, heic, 1));
  EXPECT_EQ(att::decode_preview_image(en, heic, 0).error(), att::unreadable_preview_message(en));
  heic.resize(heic.size() * 2 / 3);
  EXPECT_EQ(att::decode_preview_image(en, heic, 64).error(), att::unreadable_preview_message(en));
}

TEST(AttachmentDecode, TextReplacesMalformedUtf8) {
  const std::vector<std::uint8_t> bytes = {'o', 'k', 0xff, ' ', 0xe4, 0xbd, 0xa0};
  EXPECT_EQ(att::decode_preview_text(bytes), QString::fromUtf8("ok\xEF\xBF\xBD 你"));
}

}  // namespace attachment_decode_test
