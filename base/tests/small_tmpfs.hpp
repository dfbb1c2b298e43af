// A small tmpfs mounted for a test, so that a disk really fills up: the
// kernel's own ENOSPC at whatever step of a write it falls, not a seam's.
#pragma once

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace base::testing {

class SmallTmpfs {
 public:
  // Mounts at `at` (made if missing) with room for `size` ("4m"); mounted()
  // is false where this process may not mount one.
  SmallTmpfs(std::filesystem::path at, const std::string& size) : at_(std::move(at)) {
    std::filesystem::create_directories(at_);
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool mounted() const noexcept { return mounted_; }
  const std::filesystem::path& path() const noexcept { return at_; }

  // Writes one file until the disk refuses (16 MiB at most); true when it did.
  bool fill() const {
    std::ofstream filler(filler_path(), std::ios::binary | std::ios::app);
    const std::string block(4096, 'x');
    for (int i = 0; i < 4096 && filler; ++i) filler.write(block.data(), block.size()), filler.flush();
    return !filler;
  }
  // How much the filler took when the disk was full.
  std::uintmax_t filled() const { return std::filesystem::file_size(filler_path()); }
  // Frees `room` bytes of a disk filled up to `full`.
  void leave_room(std::uintmax_t full, std::uintmax_t room) const {
    std::filesystem::resize_file(filler_path(), full - room);
  }
  // Takes the filler away: room again.
  void empty() const {
    std::error_code ignored;
    std::filesystem::remove(filler_path(), ignored);
  }

 private:
  std::filesystem::path filler_path() const { return at_ / "filler"; }
  std::filesystem::path at_;
  bool mounted_ = false;
};

// A vault fixture run with its vault on a small tmpfs: the fixture keeps its
// temporary folder in base_ and the vault's folder in work_. Skipped where
// this process may not mount one.
template <class Fixture, int Mebibytes>
class WorkOnSmallTmpfs : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    if (this->HasFatalFailure() || this->IsSkipped()) return;
    disk_.emplace(this->base_ / "disk", std::to_string(Mebibytes) + "m");
    if (!disk_->mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    this->work_ = disk_->path() / "vault";
  }
  void TearDown() override {
    disk_.reset();
    Fixture::TearDown();
  }
  std::optional<SmallTmpfs> disk_;
};

}  // namespace base::testing
