#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/io_fault.hpp"
#include "base/tests/temp_dir.hpp"
#include "crypto_core/item.hpp"
#include "crypto_core/random.hpp"
#include "vault_core/records/key_records.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/store/manifest_file.hpp"

namespace one_pass_manifest_test {

using namespace vault_core;
namespace fs = std::filesystem;

const crypto_core::RawId seal_id{0x4d, 0x41, 0x4e};

class OnePassManifest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

  std::vector<std::uint8_t> random_plain(std::size_t size) {
    std::vector<std::uint8_t> plain(size);
    EXPECT_TRUE(crypto_core::fill_random(plain));
    return plain;
  }
  // The plaintext made already, given to the writer as it asks for it.
  VaultResult<SignedManifestFile> write(std::span<const std::uint8_t> plain,
                                        const std::function<VaultResult<void>()>* before_commit) {
    const PlaintextUnderway made{plain.size(), [plain](std::size_t end) noexcept { return plain.first(end); }};
    text.clear();
    const TextReader read_along = [this](std::span<const std::uint8_t> piece) { text.append(as_text(piece)); };
    return write_manifest_in_one_pass(dir_.path(), made, seal_id, keys, signing_key, &read_along, before_commit);
  }
  std::string on_disk() const {
    auto bytes = read_file(manifest_path(dir_.path()));
    return bytes ? std::string(as_text(*bytes)) : std::string("<missing>");
  }
  std::size_t temporaries() const {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      if (entry.path().filename().string().find(".tmp.") != std::string::npos) ++n;
    return n;
  }

  base::testing::TempDir dir_{"orbalen-one-pass"};
  crypto_core::VaultKeys keys{*crypto_core::random_key32(), *crypto_core::random_key32(), *crypto_core::random_key32(),
                              crypto_core::RawId{1}, crypto_core::RawId{2}};
  crypto_core::SigningKey signing_key = *crypto_core::generate_signing_seed();
  std::string text;  // as the reader beside the hash was given it
};

// Files this process writes may grow to `bytes` at most while it stands; a
// write past that fails (EFBIG) as one to a full disk would.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &before_), 0);
    previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before_;
    limited.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  }
  ~ScopedFileSizeLimit() {
    (void)::setrlimit(RLIMIT_FSIZE, &before_);
    (void)std::signal(SIGXFSZ, previous_signal_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit before_{};
  void (*previous_signal_)(int) = SIG_DFL;
};

// What a one-pass write puts on disk is what the whole-text path would write
// for the record it holds: it reads back, opens to the plaintext, and its
// signature checks over the file's bytes; the reader beside the hash is
// given exactly those bytes. Sizes from under one piece to several, with a
// short last one, and to many times the room the write holds at once.
TEST_F(OnePassManifest, WritesTheSameTextAsTheWholeRecordAndSignsIt) {
  for (const std::size_t size : {0u, 10u, 65'536u, 300'001u, 2'097'152u + 7u}) {
    const auto plain = random_plain(size);
    auto written = write(plain, nullptr);
    ASSERT_TRUE(written) << written.error().describe();
    EXPECT_EQ(on_disk(), text) << size;
    EXPECT_EQ(base::file_identity(manifest_path(dir_.path())), written->file);

    auto record = read_record<crypto_core::EncryptedItemBlob>(text);
    ASSERT_TRUE(record) << size;
    std::string whole;
    manifest_file_text(*record, whole);
    EXPECT_EQ(whole, text) << size;
    auto opened = crypto_core::open_item(*record, seal_id, keys);
    ASSERT_TRUE(opened) << size;
    EXPECT_EQ(std::vector<std::uint8_t>(opened->begin(), opened->end()), plain);
    EXPECT_TRUE(crypto_core::verify_signature(signing_key.verifying_key(), as_bytes(text), written->signature));
    EXPECT_EQ(temporaries(), 0u);
  }
}

// A write the disk refuses part way, after several pieces went out, leaves
// the manifest that was in place, no temporary, and says why.
TEST_F(OnePassManifest, AWriteRefusedPartWayKeepsTheOldFile) {
  ASSERT_TRUE(write(random_plain(50), nullptr));
  const std::string old = on_disk();
  const auto plain = random_plain(1'000'000);
  std::optional<VaultResult<SignedManifestFile>> failed;
  {
    ScopedFileSizeLimit limit(1'000'000);
    failed.emplace(write(plain, nullptr));
  }
  ASSERT_FALSE(*failed);
  EXPECT_EQ(failed->error().kind(), VaultError::Kind::Io) << failed->error().describe();
  EXPECT_EQ(on_disk(), old);
  EXPECT_EQ(temporaries(), 0u);
  ASSERT_TRUE(write(plain, nullptr));
  EXPECT_EQ(on_disk(), text);
}

// The step that must land first (an item's own files) runs beside the
// write of a text of several pieces, before that of a text of one; the
// manifest is put in place only after it succeeded.
TEST_F(OnePassManifest, TheFirstStepGoesBeforeThePutInPlaceAndItsFailureKeepsTheOldFile) {
  for (const std::size_t size : {100u, 200'000u}) {
    const auto plain = random_plain(size);
    ASSERT_TRUE(write(random_plain(50), nullptr));
    const std::string old = on_disk();

    int runs = 0;
    std::string seen_meanwhile;
    const std::function<VaultResult<void>()> fine = [&]() -> VaultResult<void> {
      ++runs;
      seen_meanwhile = on_disk();
      return {};
    };
    ASSERT_TRUE(write(plain, &fine)) << size;
    EXPECT_EQ(runs, 1) << size;
    EXPECT_EQ(seen_meanwhile, old) << size;
    EXPECT_NE(on_disk(), old) << size;

    const std::string before_failure = on_disk();
    const std::function<VaultResult<void>()> failing = []() -> VaultResult<void> {
      return std::unexpected(VaultError::io("item file"));
    };
    auto failed = write(plain, &failing);
    ASSERT_FALSE(failed) << size;
    EXPECT_EQ(failed.error().describe(), "io: item file");
    EXPECT_EQ(on_disk(), before_failure) << size;
    EXPECT_EQ(temporaries(), 0u) << size;
  }
}

// A thread armed by a fault test does every file operation itself, in
// order: the first step, then the folder and the rename of the manifest.
TEST_F(OnePassManifest, AnArmedThreadDoesEveryFileOperationItselfInOrder) {
  ASSERT_TRUE(write(random_plain(50), nullptr));
  const std::string old = on_disk();
  const auto plain = random_plain(300'000);
  for (std::uint64_t failing_operation : {1u, 2u, 3u}) {
    base::testing::ScopedIoFault fault(failing_operation);
    std::thread::id ran_on;
    const std::function<VaultResult<void>()> first = [&]() -> VaultResult<void> {
      ran_on = std::this_thread::get_id();
      if (base::io_fault::should_fail()) return std::unexpected(VaultError::io("item file"));
      return {};
    };
    auto written = write(plain, &first);
    EXPECT_FALSE(written) << failing_operation;
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    EXPECT_EQ(on_disk(), old) << failing_operation;
    EXPECT_EQ(temporaries(), 0u);
  }
}

}  // namespace one_pass_manifest_test
