#include "vault_core/store/manifest_file.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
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

// Room for a few pieces of a text being made, filled in turn by its maker
// and read in order by each of its readers on threads of their own. A
// piece's room is filled again only once every reader is done with what it
// held, so the text is never held whole. The readers' pace is the maker's.
class PieceRing {
 public:
  static constexpr std::size_t slots = 4;

  PieceRing(std::size_t piece_chars, std::size_t readers)
      : piece_chars_(piece_chars), room_(std::make_unique_for_overwrite<char[]>(slots * piece_chars)), done_(readers) {}

  // Room for the next piece, once every reader is past the piece it held.
  char* room() noexcept {
    if (made_ >= slots)
      for (auto& done : done_)
        for (std::uint64_t seen = done.load(std::memory_order_acquire); seen + slots <= made_;
             seen = done.load(std::memory_order_acquire))
          done.wait(seen, std::memory_order_acquire);
    return slot(made_);
  }
  // The room given last now holds a piece of `chars`.
  void publish(std::size_t chars) noexcept {
    lengths_[made_ % slots] = chars;
    set(++made_);
  }
  std::span<const std::uint8_t> last_piece() const noexcept {
    const std::size_t at = (made_ - 1) % slots;
    return {reinterpret_cast<const std::uint8_t*>(slot(made_ - 1)), lengths_[at]};
  }
  void complete() noexcept { set(made_ | complete_bit); }

  // A reader that will read nothing (it reads as its pieces are made, on the maker's thread).
  void excuse(std::size_t reader) noexcept { release(reader, ~std::uint64_t{0} >> 1); }
  // Gives take(piece) for each piece in order until the text is complete
  // or take gives false; the reader holds the maker back no longer then.
  template <class Take>
  void read(std::size_t reader, Take&& take) noexcept {
    std::uint64_t next = 0;
    for (;;) {
      const std::uint64_t word = published_.load(std::memory_order_acquire);
      const std::uint64_t made = word & ~complete_bit;
      if (next < made) {
        const std::span<const std::uint8_t> piece{reinterpret_cast<const std::uint8_t*>(slot(next)),
                                                  lengths_[next % slots]};
        if (!take(piece)) break;
        release(reader, ++next);
      } else if ((word & complete_bit) != 0) {
        break;
      } else {
        published_.wait(word, std::memory_order_acquire);
      }
    }
    excuse(reader);
  }

 private:
  static constexpr std::uint64_t complete_bit = std::uint64_t{1} << 63;
  char* slot(std::uint64_t piece) const noexcept { return room_.get() + (piece % slots) * piece_chars_; }
  void set(std::uint64_t word) noexcept {
    published_.store(word, std::memory_order_release);
    published_.notify_all();
  }
  void release(std::size_t reader, std::uint64_t done) noexcept {
    done_[reader].store(done, std::memory_order_release);
    done_[reader].notify_all();
  }

  std::size_t piece_chars_;
  // Left unfilled: a piece is written before it is read, and a megabyte
  // cleared on every write of the manifest cost more than a small one's seal.
  std::unique_ptr<char[]> room_;
  std::array<std::size_t, slots> lengths_{};
  std::uint64_t made_ = 0;  // the maker's own count
  std::atomic<std::uint64_t> published_{0};
  std::vector<std::atomic<std::uint64_t>> done_;
};

// One reader of the ring: on a thread of its own when one can be had and is
// wanted, else on the maker's thread as each piece is published. Starting
// never throws, so that nothing can leave the maker waiting for a reader
// that never comes.
class RingReader {
 public:
  RingReader(PieceRing& ring, std::size_t id, std::function<bool(std::span<const std::uint8_t>)> take,
             bool on_a_thread) noexcept
      : take_(std::move(take)) {
    if (on_a_thread) {
      try {
        thread_.emplace([this, &ring, id] { ring.read(id, take_); });
        return;
      } catch (...) {
        // Read on the maker's thread instead.
      }
    }
    ring.excuse(id);
  }
  RingReader(const RingReader&) = delete;
  RingReader& operator=(const RingReader&) = delete;

  // On the maker's thread, after each piece.
  void read_here(std::span<const std::uint8_t> piece) {
    if (!thread_ && reading_) reading_ = take_(piece);
  }
  void finish() { thread_.reset(); }

 private:
  std::function<bool(std::span<const std::uint8_t>)> take_;
  bool reading_ = true;
  std::optional<std::jthread> thread_;
};

// Runs a job on a thread of its own, or on the caller's at finish() when
// none can be had. Starting never throws.
class JobBeside {
 public:
  explicit JobBeside(std::function<void()> job) noexcept : job_(std::move(job)) {
    if (!job_) return;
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

// Seals `plain` piece by piece, each piece's text into the ring's next
// room after the head's; `read_here` takes each piece on this thread as it
// is published. A piece's last comma is held back, to become the array's
// closing bracket after the tag. The ring is complete on return, whatever
// the outcome.
template <class ReadHere>
bool seal_into_ring(crypto_core::XChaChaPieceSealer& sealer, const PlaintextUnderway& plain, std::string_view head,
                    std::span<std::uint8_t> sealed, PieceRing& ring, ReadHere&& read_here) noexcept {
  auto publish = [&](const char* start, const char* end) {
    ring.publish(static_cast<std::size_t>(end - start));
    read_here(ring.last_piece());
  };
  char* start = ring.room();
  std::memcpy(start, head.data(), head.size());
  publish(start, start + head.size());
  bool carry_comma = false;
  std::size_t at = 0;
  do {
    const std::size_t end_of_piece = std::min(at + plain_piece, plain.size);
    const auto piece = plain.up_to(end_of_piece).subspan(at);
    const auto out = sealed.first(piece.size());
    if (!piece.empty() && !sealer.seal(piece, out)) {
      ring.complete();
      return false;
    }
    start = ring.room();
    char* end = start;
    if (carry_comma) *end++ = ',';
    end = base::json::put_byte_elements(end, out);
    at = end_of_piece;
    if (at < plain.size) {
      carry_comma = end > start && end[-1] == ',';
      if (carry_comma) --end;
      publish(start, end);
      continue;
    }
    const auto tag = sealer.finish();
    if (!tag) {
      ring.complete();
      return false;
    }
    end = base::json::put_byte_elements(end, *tag);
    end[-1] = ']';
    std::memcpy(end, "}}", 2);
    publish(start, end + 2);
  } while (at < plain.size);
  ring.complete();
  return true;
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
                                                           const TextReader* also_read,
                                                           const std::function<VaultResult<void>()>* before_commit) {
  // A test that counts this thread's file operations gets them all here, in
  // order. A text of one piece has nothing for threads to overlap: their
  // start would cost more than the hash and the write they take over.
  const bool counted_here = base::io_fault::armed_here();
  const bool beside = plain.size > plain_piece;
  const bool all_here = counted_here || !beside;
  std::optional<VaultResult<void>> before_outcome;
  if (before_commit != nullptr && all_here) {
    before_outcome = (*before_commit)();
    if (!*before_outcome) return std::unexpected(before_outcome->error());
  }
  auto seal = crypto_core::begin_item_seal(seal_id, keys);
  if (!seal) return std::unexpected(VaultError::crypto(seal.error()));
  auto head = text_head(seal->head);
  if (!head) return std::unexpected(head.error());
  // A piece's room: a comma carried over, its sealed bytes and the tag's as
  // elements, and the record's close.
  const std::size_t piece_chars =
      1 + (plain_piece + crypto_core::xchacha_tag_size) * base::json::most_byte_element_chars + 2;
  if (head->size() > piece_chars) return std::unexpected(VaultError::serialization("unexpected manifest layout"));
  auto signer = crypto_core::OnePassSigner::begin(signing_key, as_bytes(*head));
  if (!signer) return std::unexpected(VaultError::crypto(signer.error()));
  auto file = begin_file_replacement(manifest_path(folder));
  if (!file) return std::unexpected(file.error());

  bool sealed = false;
  bool hashed = true;
  std::optional<VaultError> write_failure;
  std::optional<std::expected<base::FileIdentity, base::IoError>> committed;
  {
    enum : std::size_t { hash_reader, write_reader, readers };
    PieceRing ring(piece_chars, readers);
    std::vector<std::uint8_t> sealed_piece(plain_piece);
    std::function<bool(std::span<const std::uint8_t>)> hash_piece = [&](std::span<const std::uint8_t> piece) {
      if (also_read != nullptr) (*also_read)(piece);
      return hashed = signer->update(piece);
    };
    std::function<bool(std::span<const std::uint8_t>)> write_piece = [&](std::span<const std::uint8_t> piece) {
      auto appended = file->append(piece);
      if (!appended) write_failure = VaultError::io(appended.error());
      return appended.has_value();
    };
    std::function<void()> before_job;
    if (before_commit != nullptr && !all_here) before_job = [&] { before_outcome = (*before_commit)(); };

    // Every reader reads until the ring is complete: from here until then nothing throws.
    RingReader hash(ring, hash_reader, std::move(hash_piece), beside);
    RingReader write(ring, write_reader, std::move(write_piece), !all_here);
    JobBeside before(std::move(before_job));
    sealed = seal_into_ring(seal->sealer, plain, *head, sealed_piece, ring, [&](std::span<const std::uint8_t> piece) {
      hash.read_here(piece);
      write.read_here(piece);
    });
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
