#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vault_ui/vault/attachments/attachment_logic.hpp"

namespace attachment_logic_test {

namespace att = vault_ui::vault::attachments;
using app_core::l10n::AppLocalizations;
using att::AttachmentPreviewKind;

const AppLocalizations& en = AppLocalizations::en();

TEST(AttachmentLogic, MimeFromTheNamesEnding) {
  struct Case {
    const char* name;
    const char* mime;
  };
  for (const auto& [name, mime] : std::vector<Case>{{"photo.PNG", "image/png"},
                                                    {"a.jpeg", "image/jpeg"},
                                                    {"a.JPG", "image/jpeg"},
                                                    {"scan.pdf", "application/pdf"},
                                                    {"readme.md", "text/plain"},
                                                    {"data.json", "application/json"},
                                                    {"server.log", "application/octet-stream"},
                                                    {".png", "application/octet-stream"},
                                                    {"noending", "application/octet-stream"}})
    EXPECT_EQ(att::guess_attachment_mime(name), mime) << name;
}

TEST(AttachmentLogic, PreviewKindFromMimeOrEnding) {
  struct Case {
    const char* name;
    const char* mime;
    std::optional<AttachmentPreviewKind> kind;
  };
  const std::vector<Case> cases = {
      {"x.bin", "application/pdf", AttachmentPreviewKind::pdf},
      {"x.PDF", "application/octet-stream", AttachmentPreviewKind::pdf},
      {"x", "IMAGE/heic", AttachmentPreviewKind::image},
      {"x.webp", "application/octet-stream", AttachmentPreviewKind::image},
      {"server.log", "application/octet-stream", AttachmentPreviewKind::text},
      {"x", "application/json", AttachmentPreviewKind::text},
      {"x", "text/csv", AttachmentPreviewKind::text},
      {"id.pub", "", AttachmentPreviewKind::text},
      {"archive.zip", "application/zip", std::nullopt},
      {"noending", "application/octet-stream", std::nullopt},
  };
  for (const auto& c : cases) {
    const app_core::models::AttachmentMeta meta{"a1", c.name, c.mime, 1};
    EXPECT_EQ(att::attachment_preview_kind(meta), c.kind) << c.name << " " << c.mime;
  }
}

TEST(AttachmentLogic, HumanSizes) {
  EXPECT_EQ(att::human_size(0), "0 B");
  EXPECT_EQ(att::human_size(1023), "1023 B");
  EXPECT_EQ(att::human_size(1024), "1.0 KB");
  EXPECT_EQ(att::human_size(1'048'575), "1024.0 KB");
  EXPECT_EQ(att::human_size(1'048'576), "1.0 MB");
}

TEST(AttachmentLogic, SaveNamesDropFoldersControlsAndLeadingDots) {
  EXPECT_EQ(att::safe_save_name("../x\n.txt"), "x.txt");
  EXPECT_EQ(att::safe_save_name("..\\..\\evil.sh"), "evil.sh");
  EXPECT_EQ(att::safe_save_name(".bashrc"), "bashrc");
  EXPECT_EQ(att::safe_save_name("..."), "attachment");
  EXPECT_EQ(att::safe_save_name("dir/"), "attachment");
  EXPECT_EQ(att::safe_save_name("报告 v2.pdf"), "报告 v2.pdf");
}

TEST(AttachmentLogic, NotSyncedErrors) {
  using app_core::services::ErrorKind;
  using app_core::services::ServiceError;
  EXPECT_TRUE(att::is_not_synced_error(ServiceError{"reworded", ErrorKind::NotFound}));
  // The kind decides: a text naming it is only a text.
  EXPECT_FALSE(att::is_not_synced_error(ServiceError{"FfiError.notFound()"}));
  EXPECT_FALSE(att::is_not_synced_error(ServiceError{"not found", ErrorKind::Io}));
}

class SparseFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() / ("attachment_logic_" + std::to_string(::getpid()) + "_" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string sparse(const std::string& name, std::int64_t size) {
    const auto path = (folder_ / name).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    return path;
  }
  std::filesystem::path folder_;
};

TEST_F(SparseFiles, FiftyMibIsAcceptedAndOneByteMoreRefused) {
  const auto fits = sparse("fits.bin", att::max_attachment_bytes);
  const auto checked = att::check_attachment_file(en, fits);
  ASSERT_TRUE(checked);
  EXPECT_EQ(checked->name, "fits.bin");
  EXPECT_EQ(checked->size, att::max_attachment_bytes);
  const auto read = att::read_attachment_file(en, fits);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->bytes.size(), static_cast<std::size_t>(att::max_attachment_bytes));

  const auto over = sparse("over.bin", att::max_attachment_bytes + 1);
  EXPECT_EQ(att::check_attachment_file(en, over).error(), att::too_large_message(en));
  EXPECT_EQ(att::read_attachment_file(en, over).error(), att::too_large_message(en));
}

TEST_F(SparseFiles, FoldersAndMissingFilesAreRefused) {
  EXPECT_FALSE(att::check_attachment_file(en, folder_.string()));
  EXPECT_FALSE(att::read_attachment_file(en, folder_.string()));
  EXPECT_FALSE(att::read_attachment_file(en, (folder_ / "missing").string()));
  std::ofstream((folder_ / "small.txt").string()) << "hello";
  const auto read = att::read_attachment_file(en, (folder_ / "small.txt").string());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->file.size, 5);
  EXPECT_EQ(std::string(read->bytes.begin(), read->bytes.end()), "hello");
}

}  // namespace attachment_logic_test
