/*
 * Derives a 32-byte key from a password and prepares the parameters for it. derive_password_key
 * checks the password and the parameters, converts the text from UTF-8 through UTF-16 to NFKD and
 * back, then runs Argon2id over the result. The Argon2 memory comes from a pair of mmap callbacks
 * that must agree on the block's length. Normal form, salt, costs and lane count all shape the
 * key, so changing how one is handled locks out existing passwords; the thread count does not.
 */
#include "crypto_core/kdf.hpp"

#include <argon2.h>
#include <sys/mman.h>
#include <unicode/normalizer2.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/cores.hpp"
#include "crypto_core/random.hpp"

namespace crypto_core {

// Stored keys depend on Argon2 version 1.3, which the derivation names.
static_assert(ARGON2_VERSION_NUMBER == 0x13);

namespace {

using SecretUtf16 = std::vector<UChar, base::WipingAllocator<UChar>>;

const CryptoError key_derivation_failed{CryptoError::Kind::KeyDerivation};

// One field under its bound is enough: 131072 KiB with 1 pass is refused although the memory is
// ample. The bounds themselves are allowed.
bool below_minimum(const KdfParams& p) {
  return p.memory_kib < client_minimum_kdf_cost.memory_kib || p.time_cost < client_minimum_kdf_cost.time_cost ||
         p.parallelism < client_minimum_kdf_cost.parallelism;
}

bool above_maximum(const KdfParams& p) {
  return p.memory_kib > client_maximum_kdf_cost.memory_kib || p.time_cost > client_maximum_kdf_cost.time_cost ||
         p.parallelism > client_maximum_kdf_cost.parallelism;
}

void put_be32(std::uint8_t* out, std::uint32_t v) {
  out[0] = static_cast<std::uint8_t>(v >> 24);
  out[1] = static_cast<std::uint8_t>(v >> 16);
  out[2] = static_cast<std::uint8_t>(v >> 8);
  out[3] = static_cast<std::uint8_t>(v);
}

// Strict UTF-8 to UTF-16: ill-formed input (overlong forms, surrogates, stray
// continuation bytes) is refused, never replaced.
std::expected<SecretUtf16, CryptoError> utf8_to_utf16(std::string_view text) {
  // ICU takes lengths as int32_t, so a longer text would not survive the casts below. UTF-16 never
  // has more units than UTF-8 has bytes, so the result fits as well.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
    return std::unexpected(key_derivation_failed);
  }
  UErrorCode status = U_ZERO_ERROR;
  int32_t needed = 0;
  // A first call without a buffer only measures. Overflow is its expected outcome and not a
  // failure; ill-formed input shows up as a different error.
  u_strFromUTF8(nullptr, 0, &needed, text.data(), static_cast<int32_t>(text.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::unexpected(key_derivation_failed);
  // The extra unit holds the terminator ICU writes, and keeps the buffer from being empty for
  // empty text. The resize below drops it again.
  SecretUtf16 out(static_cast<std::size_t>(needed) + 1);
  status = U_ZERO_ERROR;
  u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &needed, text.data(), static_cast<int32_t>(text.size()),
                &status);
  if (U_FAILURE(status)) return std::unexpected(key_derivation_failed);
  out.resize(static_cast<std::size_t>(needed));
  return out;
}

std::expected<SecretUtf16, CryptoError> nfkd(const SecretUtf16& text) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* normalizer = unorm2_getNFKDInstance(&status);
  if (U_FAILURE(status)) return std::unexpected(key_derivation_failed);
  // One UTF-16 unit decomposes to at most 18 (U+FDFA), so the first attempt
  // always fits and ICU never needs a buffer of its own that we cannot wipe.
  SecretUtf16 out(std::min<std::size_t>(text.size() * 18 + 16, std::numeric_limits<int32_t>::max()));
  // The second round is needed only where the cap on the buffer size made the first too small; ICU
  // then reports the exact length. Another overflow counts as a failure.
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    const int32_t length = unorm2_normalize(normalizer, text.data(), static_cast<int32_t>(text.size()), out.data(),
                                            static_cast<int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out = SecretUtf16(static_cast<std::size_t>(length) + 1);
      continue;
    }
    if (U_FAILURE(status)) return std::unexpected(key_derivation_failed);
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::unexpected(key_derivation_failed);
}

// Measures first and converts second, as utf8_to_utf16 does. An unpaired surrogate is an error to
// ICU, so it is not replaced.
std::expected<base::SecretBytes, CryptoError> utf16_to_utf8(const SecretUtf16& text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t needed = 0;
  u_strToUTF8(nullptr, 0, &needed, text.data(), static_cast<int32_t>(text.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::unexpected(key_derivation_failed);
  base::SecretBytes out(static_cast<std::size_t>(needed) + 1);
  status = U_ZERO_ERROR;
  u_strToUTF8(reinterpret_cast<char*>(out.data()), static_cast<int32_t>(out.size()), &needed, text.data(),
              static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::unexpected(key_derivation_failed);
  out.resize(static_cast<std::size_t>(needed));
  return out;
}

}  // namespace

// The cost is not checked here; one outside the client's bounds is refused when
// derive_password_key is given the parameters.
std::expected<KdfParams, CryptoError> new_kdf_params(const KdfCost& cost) noexcept {
  auto salt = random_array<32>();
  if (!salt) return std::unexpected(salt.error());
  KdfParams params;
  params.memory_kib = cost.memory_kib;
  params.time_cost = cost.time_cost;
  params.parallelism = cost.parallelism;
  params.salt = *salt;
  return params;
}

std::expected<void, CryptoError> check_client_minimum(const KdfParams& params) noexcept {
  if (below_minimum(params)) return std::unexpected(CryptoError::invalid_argument("kdf params below client minimum"));
  if (above_maximum(params)) return std::unexpected(CryptoError::invalid_argument("kdf params above client maximum"));
  if (std::all_of(params.salt.begin(), params.salt.end(), [](std::uint8_t b) { return b == 0; })) {
    return std::unexpected(CryptoError::invalid_argument("kdf salt all-zero"));
  }
  return {};
}

// The layout is 1 tag byte, three 4-byte numbers at offsets 1, 5 and 9, and the 32-byte salt from
// 13, which makes 45. A memory cost of 131072 is written as 00 02 00 00.
std::array<std::uint8_t, 45> kdf_encoding(const KdfParams& params) noexcept {
  std::array<std::uint8_t, 45> out{};
  out[0] = 0x01;
  put_be32(&out[1], params.memory_kib);
  put_be32(&out[5], params.time_cost);
  put_be32(&out[9], params.parallelism);
  std::copy(params.salt.begin(), params.salt.end(), out.begin() + 13);
  return out;
}

// Running out of memory becomes an ordinary KeyDerivation error, so callers need not catch
// bad_alloc from the conversions.
std::expected<base::SecretBytes, CryptoError> normalize_password(std::string_view password) {
  try {
    auto utf16 = utf8_to_utf16(password);
    if (!utf16) return std::unexpected(utf16.error());
    auto decomposed = nfkd(*utf16);
    if (!decomposed) return std::unexpected(decomposed.error());
    return utf16_to_utf8(*decomposed);
  } catch (const std::bad_alloc&) {
    return std::unexpected(key_derivation_failed);
  }
}

namespace {

// Must stay a power of two, since the alignment below masks with this value minus one.
constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;

// Argon2's memory on transparent huge pages where the kernel gives them: a
// fill of many megabytes then takes a few hundred page faults and little TLB
// pressure instead of one fault per 4 KiB page, which tells on the unlock.
// The mapping is cut to exactly the aligned block, so freeing needs nothing
// but the block. libargon2 wipes the block before it hands it back.
int allocate_on_huge_pages(std::uint8_t** memory, std::size_t bytes) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Rounds up to whole pages: with 4096-byte pages, 5000 bytes become 8192.
  const std::size_t length = (bytes + page - 1) / page * page;
  // The extra 2 MiB guarantee that an aligned block of full length lies somewhere inside the
  // mapping.
  void* mapped = ::mmap(nullptr, length + huge_page_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    *memory = nullptr;  // what libargon2 looks at
    return ARGON2_MEMORY_ALLOCATION_ERROR;
  }
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + huge_page_bytes - 1) & ~(huge_page_bytes - 1);
  // Returns the unaligned head. If the mapping starts 1 MiB past a boundary, 1 MiB is cut here and
  // the remaining 1 MiB of slack after the block; if it starts on a boundary, the whole 2 MiB go
  // from the end.
  if (aligned > start) ::munmap(mapped, aligned - start);
  if (const std::size_t tail = start + huge_page_bytes - aligned; tail > 0)
    ::munmap(reinterpret_cast<void*>(aligned + length), tail);
  (void)::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  *memory = reinterpret_cast<std::uint8_t*>(aligned);
  return ARGON2_OK;
}

// Has to round just as the allocation did, because libargon2 passes back the byte count it asked
// for and not the length mapped.
void free_huge_pages(std::uint8_t* memory, std::size_t bytes) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  ::munmap(memory, (bytes + page - 1) / page * page);
}

// Argon2id, version 1.3: what argon2id_hash_raw computes, with the memory
// from the functions above.
int argon2id_raw(const KdfParams& params, std::span<const std::uint8_t> password, base::SecretKey32& key) {
  // Zeroing the context leaves the optional secret and associated data unset, so neither enters
  // the hash.
  argon2_context context{};
  context.out = key.data();
  context.outlen = static_cast<std::uint32_t>(key.size());
  // The field is not const because libargon2 can clear the password on request. The default flags
  // do not ask for that, so the caller's bytes stay as they are.
  context.pwd = const_cast<std::uint8_t*>(password.data());
  context.pwdlen = static_cast<std::uint32_t>(password.size());
  context.salt = const_cast<std::uint8_t*>(params.salt.data());
  context.saltlen = static_cast<std::uint32_t>(params.salt.size());
  context.t_cost = params.time_cost;
  context.m_cost = params.memory_kib;
  // Lanes are hashed into the key and must come from the stored parameters; threads only decide
  // how the work is spread and may differ between machines.
  context.lanes = params.parallelism;
  context.threads = argon2_threads(params.parallelism);
  context.version = ARGON2_VERSION_13;
  context.allocate_cbk = allocate_on_huge_pages;
  context.free_cbk = free_huge_pages;
  context.flags = ARGON2_DEFAULT_FLAGS;
  return argon2_ctx(&context, Argon2_id);
}

}  // namespace

std::uint32_t argon2_threads(std::uint32_t lanes, std::size_t cores) noexcept {
  // Also keeps a core count of 0 away from the modulo below.
  if (cores == 0 || cores >= lanes) return lanes;
  // A few lanes more than cores: taking turns beats a last round that
  // leaves most cores idle.
  if (lanes % cores != 0 && lanes <= 2 * cores) return lanes;
  // Four lanes on two cores divide evenly and get 2 threads, while on three cores the rule above
  // keeps 4. Nine lanes on four cores exceed twice the cores and get 4. The cast loses nothing, as
  // cores is below lanes here.
  return static_cast<std::uint32_t>(cores);
}

std::uint32_t argon2_threads(std::uint32_t lanes) noexcept { return argon2_threads(lanes, base::usable_cores()); }

// The parameters are checked before any costly work, so memory and passes are within bounds by the
// time Argon2 allocates.
std::expected<base::SecretKey32, CryptoError> derive_password_key(std::string_view password, const KdfParams& params) {
  if (password.empty()) return std::unexpected(CryptoError::invalid_argument("password is empty"));
  if (auto ok = check_client_minimum(params); !ok) return std::unexpected(ok.error());
  // Makes the key independent of how the text was typed: U+00E9 and "e" followed by U+0301 both
  // become the bytes 65 CC 81.
  auto normalized = normalize_password(password);
  if (!normalized) return std::unexpected(normalized.error());
  base::SecretKey32 key;
  const int rc = argon2id_raw(params, std::span<const std::uint8_t>(normalized->data(), normalized->size()), key);
  // Every Argon2 failure, a refused allocation included, is reported as the same kind, and the key
  // buffer is not returned.
  if (rc != ARGON2_OK) return std::unexpected(key_derivation_failed);
  return key;
}

}  // namespace crypto_core
