#include "vault_core/store/manifest_file.hpp"

#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/io_fault.hpp"
#include "base/json/writer.hpp"
#include "crypto_core/item.hpp"
#include "vault_core/records/key_records.hpp"
#include "vault_core/store/files.hpp"

namespace vault_core {

namespace {

// How much of a text being made its readers may take: the bytes ready and,
// in the top bit, whether it is complete. One word, so that a reader waiting
// for more always wakes for the last change.
class TextProgress {
 public:
  void publish(std::size_t ready) { set(ready); }
  void complete(std::size_t ready) { set(ready | complete_bit); }

  // Gives take(from, to) for each newly ready range, in order, until the
  // text is complete or take gives false.
  template <class Take>
  void follow(Take&& take) const {
    std::size_t done = 0;
    for (;;) {
      const std::uint64_t word = word_.load(std::memory_order_acquire);
      const std::size_t ready = static_cast<std::size_t>(word & ~complete_bit);
      if (ready > done) {
        if (!take(done, ready)) return;
        done = ready;
      } else if ((word & complete_bit) != 0) {
        return;
      } else {
        word_.wait(word, std::memory_order_acquire);
      }
    }
  }

 private:
  static constexpr std::uint64_t complete_bit = std::uint64_t{1} << 63;
  void set(std::uint64_t word) {
    word_.store(word, std::memory_order_release);
    word_.notify_all();
  }
  mutable std::atomic<std::uint64_t> word_{0};
};

// Runs a job on a thread of its own, or on the caller's at finish() when
// none can be had or the caller wants it there. Starting never throws, so
// that nothing can leave a started job waiting for what never comes.
class JobBeside {
 public:
  JobBeside(std::function<void()> job, bool on_a_thread) noexcept : job_(std::move(job)) {
    if (!on_a_thread || !job_) return;
    try {
      thread_.emplace(std::ref(job_));
    } catch (...) {
      // Done at finish() instead.
    }
  }
  ~JobBeside() { finish(); }
  JobBeside(const JobBeside&) = delete;
  JobBeside& operator=(const JobBeside&) = delete;

  void finish() {
    if (thread_) {
      thread_.reset();
    } else if (job_) {
      job_();
    }
    job_ = nullptr;
  }

 private:
  std::function<void()> job_;
  std::optional<std::jthread> thread_;
};

// Sealed at a time: a multiple of the cipher's block, small enough that the
// hash and the write follow closely.
constexpr std::size_t plain_piece = 64 * 1024;
static_assert(plain_piece % crypto_core::XChaChaPieceSealer::piece_multiple == 0);

// The record's text up to the opening bracket of its sealed bytes, which
// come last: the text of the record with none, less its closing "]}}".
VaultResult<std::string> text_head(const crypto_core::EncryptedItemBlob& head) {
  std::string text;
  manifest_file_text(head, text);
  constexpr std::string_view empty_tail = "[]}}";
  if (!text.ends_with(empty_tail)) return std::unexpected(VaultError::serialization("unexpected manifest layout"));
  text.resize(text.size() - empty_tail.size() + 1);
  return text;
}

std::span<const std::uint8_t> bytes_between(const char* text, std::size_t from, std::size_t to) {
  return {reinterpret_cast<const std::uint8_t*>(text) + from, to - from};
}

// The text as it is made, in room for the most it can take; cut to what was
// made when dropped. Its bytes stay put until then, for the jobs reading them.
class TextUnderway {
 public:
  TextUnderway(std::string& text, std::string_view head, std::size_t most_chars) : text_(text) {
    text_.resize_and_overwrite(most_chars, [most_chars](char*, std::size_t) { return most_chars; });
    start_ = text_.data();
    std::memcpy(start_, head.data(), head.size());
    end_ = start_ + head.size();
  }
  ~TextUnderway() { text_.resize(made()); }
  TextUnderway(const TextUnderway&) = delete;
  TextUnderway& operator=(const TextUnderway&) = delete;

  const char* start() const noexcept { return start_; }
  std::size_t made() const noexcept { return static_cast<std::size_t>(end_ - start_); }
  void put_elements(std::span<const std::uint8_t> bytes) { end_ = base::json::put_byte_elements(end_, bytes); }
  // The last comma becomes the array's closing bracket, then the record closes.
  void close_record() {
    end_[-1] = ']';
    std::memcpy(end_, "}}", 2);
    end_ += 2;
  }

 private:
  std::string& text_;
  char* start_;
  char* end_;
};

// Seals `plain` piece by piece into the text, publishing each piece as it
// lands; the text's last comma is held back until it becomes the bracket.
// The text is complete on return, whatever the outcome.
bool seal_into_text(crypto_core::XChaChaPieceSealer& sealer, const PlaintextUnderway& plain,
                    std::span<std::uint8_t> sealed, TextUnderway& text, TextProgress& progress) noexcept {
  for (std::size_t at = 0; at < plain.size; at += plain_piece) {
    const std::size_t end = std::min(at + plain_piece, plain.size);
    const auto piece = plain.up_to(end).subspan(at);
    const auto out = std::span<std::uint8_t>(sealed).first(piece.size());
    if (!sealer.seal(piece, out)) {
      progress.complete(text.made());
      return false;
    }
    text.put_elements(out);
    progress.publish(text.made() - 1);
  }
  const auto tag = sealer.finish();
  if (tag) {
    text.put_elements(*tag);
    text.close_record();
  }
  progress.complete(text.made());
  return tag.has_value();
}

}  // namespace

void manifest_file_text(const crypto_core::EncryptedItemBlob& sealed, std::string& out) {
  out.clear();
  base::json::Writer writer(out, base::json::Layout::compact);
  base::json::write(writer, sealed);
}

VaultResult<SignedManifestFile> write_manifest_in_one_pass(const Path& folder, const PlaintextUnderway& plain,
                                                           const crypto_core::RawId& seal_id,
                                                           const crypto_core::VaultKeys& keys,
                                                           const crypto_core::SigningKey& signing_key,
                                                           std::string& text,
                                                           const std::function<VaultResult<void>()>* before_commit) {
  // A test that counts this thread's file operations gets them all here, in order.
  const bool counted_here = base::io_fault::armed_here();
  std::optional<VaultResult<void>> before_outcome;
  if (before_commit != nullptr && counted_here) {
    before_outcome = (*before_commit)();
    if (!*before_outcome) return std::unexpected(before_outcome->error());
  }
  auto seal = crypto_core::begin_item_seal(seal_id, keys);
  if (!seal) return std::unexpected(VaultError::crypto(seal.error()));
  auto head = text_head(seal->head);
  if (!head) return std::unexpected(head.error());
  auto signer = crypto_core::OnePassSigner::begin(signing_key, as_bytes(*head));
  if (!signer) return std::unexpected(VaultError::crypto(signer.error()));
  auto file = begin_file_replacement(manifest_path(folder));
  if (!file) return std::unexpected(file.error());

  const std::size_t most_chars =
      head->size() + (plain.size + crypto_core::xchacha_tag_size) * base::json::most_byte_element_chars + 2;
  bool sealed = false;
  bool hashed = true;
  std::optional<VaultError> write_failure;
  std::optional<std::expected<base::FileIdentity, base::IoError>> committed;
  {
    TextUnderway made(text, *head, most_chars);
    TextProgress progress;
    progress.publish(made.made());
    std::vector<std::uint8_t> sealed_piece(plain_piece);
    std::function<void()> hash_job = [&] {
      progress.follow([&](std::size_t from, std::size_t to) {
        return hashed = signer->update(bytes_between(made.start(), from, to));
      });
    };
    std::function<void()> write_job = [&] {
      progress.follow([&](std::size_t from, std::size_t to) {
        auto appended = file->append(bytes_between(made.start(), from, to));
        if (!appended) write_failure = VaultError::io(appended.error());
        return appended.has_value();
      });
    };
    std::function<void()> before_job;
    if (before_commit != nullptr && !counted_here) before_job = [&] { before_outcome = (*before_commit)(); };

    // Every job reads until the text is complete: from here until then nothing throws.
    JobBeside hash(std::move(hash_job), true);
    JobBeside write(std::move(write_job), !counted_here);
    JobBeside before(std::move(before_job), true);
    sealed = seal_into_text(seal->sealer, plain, sealed_piece, made, progress);
    write.finish();
    before.finish();
    // In place while the hash goes on: a signature file that lags its
    // manifest is what a crash between the two leaves, and is repaired.
    if (sealed && !write_failure && !(before_outcome && !*before_outcome)) committed = file->commit();
    hash.finish();
  }
  if (before_outcome && !*before_outcome) return std::unexpected(before_outcome->error());
  if (!sealed)
    return std::unexpected(VaultError::crypto(crypto_core::CryptoError(crypto_core::CryptoError::Kind::Encrypt)));
  if (write_failure) return std::unexpected(*write_failure);
  if (!*committed) return std::unexpected(VaultError::io(committed->error()));
  if (!hashed) return std::unexpected(VaultError::crypto(crypto_core::CryptoError::invalid_argument("SHA-512 failed")));
  auto signature = signer->finish();
  if (!signature) return std::unexpected(VaultError::crypto(signature.error()));
  return SignedManifestFile{**committed, *signature};
}

}  // namespace vault_core
