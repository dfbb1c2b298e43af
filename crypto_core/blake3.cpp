/*
 * Computes BLAKE3 hashes and derived keys of any output length from input that may arrive in
 * pieces of any size. Hasher::update gathers bytes into 1024-byte chunks of 64-byte blocks, and a
 * chunk that is followed by more input is reduced to an eight-word chaining value and merged into
 * a stack of finished subtrees. finalize joins the open chunk with that stack and expands the root
 * into output. It leaves the hasher unchanged, so more input can follow. The newest block stays
 * uncompressed until its role is known, because the last block and the root need other flags.
 */
#include "crypto_core/blake3.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/secret.hpp"

namespace crypto_core::blake3 {

namespace {

using Words = std::array<std::uint32_t, 8>;
using BlockWords = std::array<std::uint32_t, 16>;

constexpr std::size_t block_length = 64;
constexpr std::size_t chunk_length = 1024;

constexpr Words iv = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A, 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

// Domain flags of the compression function.
constexpr std::uint32_t chunk_start = 1u << 0;
constexpr std::uint32_t chunk_end = 1u << 1;
constexpr std::uint32_t parent = 1u << 2;
constexpr std::uint32_t root = 1u << 3;
// The two derive flags are kept in flags_ and go into every compression of their hasher, whereas
// the start, end, parent and root flags are added node by node.
constexpr std::uint32_t derive_key_context = 1u << 5;
constexpr std::uint32_t derive_key_material = 1u << 6;

// The order in which each round takes the message words from the previous one.
constexpr std::array<std::size_t, 16> message_permutation = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};

// Mixes four state words, given by index, with two message words. The order of the statements is
// fixed, as each one uses the word changed just before it; additions wrap modulo 2^32.
void mix(BlockWords& v, std::size_t a, std::size_t b, std::size_t c, std::size_t d, std::uint32_t x,
         std::uint32_t y) noexcept {
  v[a] = v[a] + v[b] + x;
  v[d] = std::rotr(v[d] ^ v[a], 16);
  v[c] = v[c] + v[d];
  v[b] = std::rotr(v[b] ^ v[c], 12);
  v[a] = v[a] + v[b] + y;
  v[d] = std::rotr(v[d] ^ v[a], 8);
  v[c] = v[c] + v[d];
  v[b] = std::rotr(v[b] ^ v[c], 7);
}

void round(BlockWords& v, const BlockWords& m) noexcept {
  mix(v, 0, 4, 8, 12, m[0], m[1]);
  mix(v, 1, 5, 9, 13, m[2], m[3]);
  mix(v, 2, 6, 10, 14, m[4], m[5]);
  mix(v, 3, 7, 11, 15, m[6], m[7]);
  // The calls above mix the columns of the 4 x 4 state; these mix its diagonals, such as words 0,
  // 5, 10 and 15, which spreads a change in one column to the others.
  mix(v, 0, 5, 10, 15, m[8], m[9]);
  mix(v, 1, 6, 11, 12, m[10], m[11]);
  mix(v, 2, 7, 8, 13, m[12], m[13]);
  mix(v, 3, 4, 9, 14, m[14], m[15]);
}

void permute(BlockWords& m) noexcept {
  // A second array is needed because writing in place would destroy words still to be read:
  // position 0 takes old word 2, but position 5 still needs old word 0.
  BlockWords permuted{};
  for (std::size_t i = 0; i < 16; ++i) permuted[i] = m[message_permutation[i]];
  m = permuted;
}

// The compression function; all 16 output words (the first 8 are the
// chaining value, all 16 are used for extended output).
BlockWords compress(const Words& chaining_value, const BlockWords& block, std::uint64_t counter, std::uint32_t length,
                    std::uint32_t flags) noexcept {
  // Counter, length and flags are part of the starting state, so equal block bytes at another
  // position or in another role give another result.
  BlockWords v = {chaining_value[0],
                  chaining_value[1],
                  chaining_value[2],
                  chaining_value[3],
                  chaining_value[4],
                  chaining_value[5],
                  chaining_value[6],
                  chaining_value[7],
                  iv[0],
                  iv[1],
                  iv[2],
                  iv[3],
                  static_cast<std::uint32_t>(counter),
                  static_cast<std::uint32_t>(counter >> 32),
                  length,
                  flags};
  BlockWords m = block;
  for (int r = 0; r < 7; ++r) {
    round(v, m);
    // Seven rounds need only six reorderings, as nothing reads the message words after the last
    // round.
    if (r < 6) permute(m);
  }
  for (std::size_t i = 0; i < 8; ++i) {
    // The lower half must be folded first, while v[i + 8] still holds its value from the rounds;
    // in the other order the chaining value would leak into both halves.
    v[i] ^= v[i + 8];
    v[i + 8] ^= chaining_value[i];
  }
  base::secure_wipe(m.data(), sizeof m);
  return v;
}

std::uint32_t load_le32(const std::uint8_t* p) noexcept {
  // Assembling bytes by shifts gives the same little-endian value on any host and needs no
  // alignment: 01 02 00 00 becomes 513.
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

BlockWords block_words(const std::uint8_t* block) noexcept {
  BlockWords words{};
  for (std::size_t i = 0; i < 16; ++i) words[i] = load_le32(block + 4 * i);
  return words;
}

Words first_eight(const BlockWords& words) noexcept {
  Words out{};
  std::copy_n(words.begin(), 8, out.begin());
  return out;
}

// The inputs of a node's last compression, kept so that it can be run as a
// non-root node (chaining value) or as the root (any length of output).
class Output {
 public:
  Output(const Words& chaining_value, const BlockWords& block, std::uint64_t counter, std::uint32_t length,
         std::uint32_t flags) noexcept
      : chaining_value_(chaining_value), block_(block), counter_(counter), length_(length), flags_(flags) {}
  Output(const Output&) noexcept = default;
  Output& operator=(const Output&) noexcept = default;
  ~Output() {
    base::secure_wipe(chaining_value_.data(), sizeof chaining_value_);
    base::secure_wipe(block_.data(), sizeof block_);
  }

  Words chaining_value() const noexcept {
    // Uses the stored flags without the root flag, so an inner node can never produce the same
    // compression input as the root.
    BlockWords words = compress(chaining_value_, block_, counter_, length_, flags_);
    Words value = first_eight(words);
    base::secure_wipe(words.data(), sizeof words);
    return value;
  }

  // Output block i is the root compression with counter i.
  void root_bytes(std::span<std::uint8_t> out) const noexcept {
    std::uint64_t output_block = 0;
    for (std::size_t offset = 0; offset < out.size(); offset += block_length, ++output_block) {
      // The output block number replaces the stored counter. A request for 100 bytes runs two
      // compressions and takes 64 and then 36 bytes; an empty span runs none.
      BlockWords words = compress(chaining_value_, block_, output_block, length_, flags_ | root);
      const std::size_t take = std::min(block_length, out.size() - offset);
      for (std::size_t i = 0; i < take; ++i) {
        // Words are written out little-endian: byte 5 is word 1 shifted right by 8.
        out[offset + i] = static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4)));
      }
      base::secure_wipe(words.data(), sizeof words);
    }
  }

 private:
  Words chaining_value_;
  BlockWords block_;
  std::uint64_t counter_;
  std::uint32_t length_;
  std::uint32_t flags_;
};

// Left and right are not interchangeable: they fill words 0 to 7 and 8 to 15 of the block. A
// parent starts from the hasher's key, with counter 0 and a full block length, whatever its
// position in the tree.
Output parent_output(const Words& left, const Words& right, const Words& key, std::uint32_t flags) noexcept {
  BlockWords block{};
  std::copy(left.begin(), left.end(), block.begin());
  std::copy(right.begin(), right.end(), block.begin() + 8);
  Output output(key, block, 0, block_length, flags | parent);
  base::secure_wipe(block.data(), sizeof block);
  return output;
}

// The last block of a chunk, not yet compressed (it may become the root).
Output chunk_output(const Words& chaining_value, const std::array<std::uint8_t, 64>& block, std::size_t length,
                    std::size_t blocks_compressed, std::uint64_t counter, std::uint32_t flags) noexcept {
  BlockWords words = block_words(block.data());
  // A chunk of at most 64 bytes is a single block and carries both the start and the end flag.
  // This includes empty input, which is compressed as a block of length 0.
  const std::uint32_t start = blocks_compressed == 0 ? chunk_start : 0u;
  Output output(chaining_value, words, counter, static_cast<std::uint32_t>(length), flags | start | chunk_end);
  base::secure_wipe(words.data(), sizeof words);
  return output;
}

}  // namespace

Hasher::Hasher() : Hasher(0, iv) {}

Hasher::Hasher(std::uint32_t flags, const std::array<std::uint32_t, 8>& key) : key_(key), flags_(flags) {
  start_chunk(0);
}

// Works in two stages: the context string is hashed under its own flag, and eight words of the
// result become the key of the hasher that is returned. The caller then feeds the key material to
// that hasher.
Hasher Hasher::derive_key(std::string_view context) {
  Hasher context_hasher(derive_key_context, iv);
  context_hasher.update({reinterpret_cast<const std::uint8_t*>(context.data()), context.size()});
  std::array<std::uint8_t, out_size> context_key{};
  context_hasher.finalize(context_key);
  Words key{};
  for (std::size_t i = 0; i < 8; ++i) key[i] = load_le32(context_key.data() + 4 * i);
  base::secure_wipe(context_key.data(), context_key.size());
  Hasher material_hasher(derive_key_material, key);
  base::secure_wipe(key.data(), sizeof key);
  return material_hasher;
}

Hasher::~Hasher() { wipe(); }

// A copy takes over the key, the open chunk and the stack, so a partly fed hasher can be copied
// and continued with two different endings. Each copy wipes its own state.
Hasher::Hasher(const Hasher&) = default;
Hasher& Hasher::operator=(const Hasher&) = default;

// Afterwards the key and the open chunk's chaining value are gone, so the object cannot go on
// hashing.
void Hasher::wipe() noexcept {
  base::secure_wipe(key_.data(), sizeof key_);
  base::secure_wipe(&chunk_, sizeof chunk_);
  base::secure_wipe(stack_.data(), sizeof stack_);
  stack_depth_ = 0;
}

void Hasher::start_chunk(std::uint64_t counter) noexcept {
  // Only the chaining value and counter are set below; the block, its length and the count of
  // compressed blocks rely on this wipe to become zero.
  base::secure_wipe(&chunk_, sizeof chunk_);
  chunk_.chaining_value = key_;
  chunk_.counter = counter;
}

// Fills the current chunk; a full block is compressed only once more input
// arrives, since the last block of a chunk is compressed with other flags.
void Hasher::update_chunk(std::span<const std::uint8_t> input) noexcept {
  while (!input.empty()) {
    // For 100 bytes into an empty chunk, the first pass buffers 64, the second compresses them
    // with the start flag and buffers the other 36. Exactly 64 bytes would stay buffered.
    if (chunk_.block_length == block_length) {
      BlockWords words = block_words(chunk_.block.data());
      const std::uint32_t start = chunk_.blocks_compressed == 0 ? chunk_start : 0u;
      BlockWords result = compress(chunk_.chaining_value, words, chunk_.counter, block_length, flags_ | start);
      chunk_.chaining_value = first_eight(result);
      base::secure_wipe(words.data(), sizeof words);
      base::secure_wipe(result.data(), sizeof result);
      ++chunk_.blocks_compressed;
      // Clearing also provides the zero padding: a short last block is later compressed with all
      // 64 bytes, so no old bytes may remain behind the new ones.
      base::secure_wipe(chunk_.block.data(), chunk_.block.size());
      chunk_.block_length = 0;
    }
    const std::size_t take = std::min(block_length - chunk_.block_length, input.size());
    std::memcpy(chunk_.block.data() + chunk_.block_length, input.data(), take);
    chunk_.block_length += take;
    input = input.subspan(take);
  }
}

// Merges completed subtrees: after n chunks the stack holds one value per
// one-bit of n, so each trailing zero bit of the new count is a merge.
void Hasher::push_chunk_value(Words chunk_value, std::uint64_t total_chunks) noexcept {
  // When chunk 4 completes, the stack holds the subtree of chunks 1-2 and chunk 3. The count 4 has
  // two trailing zero bits, so chunk 4 merges with chunk 3, then that pair with 1-2, leaving one
  // entry.
  while ((total_chunks & 1) == 0 && stack_depth_ > 0) {
    --stack_depth_;
    // The popped entry covers earlier input and therefore has to be the left child.
    chunk_value = parent_output(stack_[stack_depth_], chunk_value, key_, flags_).chaining_value();
    total_chunks >>= 1;
  }
  stack_[stack_depth_++] = chunk_value;
  base::secure_wipe(chunk_value.data(), sizeof chunk_value);
}

void Hasher::update(std::span<const std::uint8_t> input) {
  while (!input.empty()) {
    const std::size_t filled = chunk_.blocks_compressed * block_length + chunk_.block_length;
    // The test runs only while input remains. After exactly 1024 bytes the chunk stays open and
    // can still be the root; byte 1025 closes it, and the loop goes round again without having
    // consumed anything.
    if (filled == chunk_length) {
      // More input follows, so this chunk is not the root.
      const Words value = chunk_output(chunk_.chaining_value, chunk_.block, chunk_.block_length,
                                       chunk_.blocks_compressed, chunk_.counter, flags_)
                              .chaining_value();
      const std::uint64_t total_chunks = chunk_.counter + 1;
      push_chunk_value(value, total_chunks);
      start_chunk(total_chunks);
      continue;
    }
    const std::size_t take = std::min(chunk_length - filled, input.size());
    update_chunk(input.first(take));
    input = input.subspan(take);
  }
}

void Hasher::finalize(std::span<std::uint8_t> out) const {
  Output output = chunk_output(chunk_.chaining_value, chunk_.block, chunk_.block_length, chunk_.blocks_compressed,
                               chunk_.counter, flags_);
  // Goes from the newest, smallest subtree to the oldest. With seven chunks the stack holds 1-4
  // and 5-6: chunk 7 joins 5-6 first, and the result joins 1-4. With an empty stack the single
  // chunk itself is the root.
  for (std::size_t i = stack_depth_; i-- > 0;) {
    Words right = output.chaining_value();
    output = parent_output(stack_[i], right, key_, flags_);
    base::secure_wipe(right.data(), sizeof right);
  }
  output.root_bytes(out);
}

std::array<std::uint8_t, out_size> hash(std::span<const std::uint8_t> input) {
  Hasher hasher;
  hasher.update(input);
  std::array<std::uint8_t, out_size> out{};
  hasher.finalize(out);
  return out;
}

// The output length does not enter the hash, so a short result is a prefix of a longer one for the
// same context and material. Independent keys need different contexts or separate slices of one
// output.
void derive_key(std::string_view context, std::span<const std::uint8_t> key_material, std::span<std::uint8_t> out) {
  Hasher hasher = Hasher::derive_key(context);
  hasher.update(key_material);
  hasher.finalize(out);
}

}  // namespace crypto_core::blake3
