#include "crypto_core/share.hpp"

#include <algorithm>
#include <charconv>

#include "base/encoding.hpp"
#include "crypto_core/blake3.hpp"
#include "crypto_core/labels.hpp"
#include "crypto_core/random.hpp"
#include "crypto_core/typed_text.hpp"

namespace crypto_core::share {

namespace {

constexpr std::size_t checksum_size = 5;
constexpr std::size_t key_text_bytes = 32 + checksum_size;
constexpr std::size_t key_group = 5;

const CryptoError invalid_share_key = CryptoError::invalid_argument("invalid share key");

std::array<std::uint8_t, checksum_size> key_checksum(std::span<const std::uint8_t, 32> key) {
  blake3::Hasher hasher;
  hasher.update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(labels::share_key_checksum.data()),
                                              labels::share_key_checksum.size()));
  hasher.update(key);
  std::array<std::uint8_t, checksum_size> out{};
  hasher.finalize(out);
  return out;
}

// Lines split at LF, a CR right before the LF dropped with it; a last line
// without LF counts; an empty text has none. Only the first four matter.
std::vector<std::string_view> first_lines(std::string_view text, std::size_t wanted) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size() && lines.size() < wanted) {
    std::size_t end = text.find('\n', pos);
    const bool has_lf = end != std::string_view::npos;
    if (!has_lf) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (has_lf && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    pos = has_lf ? end + 1 : text.size();
  }
  return lines;
}

// Digits with an optional leading "+", leading zeros allowed, no overflow.
std::optional<std::uint64_t> parse_expiry(std::string_view text) {
  text = typed_text::trim_white_space(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Crockford symbols (after the O/I/L substitutions) into bytes, most
// significant bit first; leftover bits must be zero.
std::optional<base::SecretBytes> decode_key_symbols(std::string_view symbols) {
  base::SecretBytes out;
  out.reserve(symbols.size() * 5 / 8 + 1);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : symbols) {
    if (c == 'I' || c == 'L') c = '1';
    if (c == 'O') c = '0';
    const auto pos = base::crockford32_alphabet.find(c);
    if (pos == std::string_view::npos) return std::nullopt;
    buffer = (buffer << 5) | static_cast<std::uint32_t>(pos);
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(buffer >> bits));
      buffer &= (1u << bits) - 1;
    }
  }
  if (buffer != 0) return std::nullopt;
  return out;
}

}  // namespace

std::array<std::uint8_t, 25> share_aad(std::uint64_t exp) {
  std::array<std::uint8_t, 25> aad{};
  std::copy(labels::share.begin(), labels::share.end(), aad.begin());
  aad[16] = '/';
  for (int i = 0; i < 8; ++i) aad[17 + i] = static_cast<std::uint8_t>(exp >> (56 - 8 * i));
  return aad;
}

std::expected<SealedShare, CryptoError> seal_share(std::span<const std::uint8_t> plaintext, std::uint64_t exp) {
  if (plaintext.empty()) return std::unexpected(CryptoError::invalid_argument("share plaintext empty"));
  auto key = random_key32();
  if (!key) return std::unexpected(key.error());
  auto nonce = random_array<xchacha_nonce_size>();
  if (!nonce) return std::unexpected(nonce.error());
  auto ct = xchacha_seal(*key, *nonce, plaintext, share_aad(exp));
  if (!ct) return std::unexpected(CryptoError(CryptoError::Kind::Encrypt));
  return SealedShare{std::move(*key), ShareBlob{*nonce, exp, std::move(*ct)}};
}

std::expected<base::SecretBytes, CryptoError> open_share(const ShareBlob& blob, const base::SecretKey32& key,
                                                         std::uint64_t now) {
  if (now > blob.exp) return std::unexpected(CryptoError(CryptoError::Kind::Decrypt));
  auto plaintext = xchacha_open(key, blob.nonce, blob.ct, share_aad(blob.exp));
  if (!plaintext) return std::unexpected(CryptoError(CryptoError::Kind::Decrypt));
  return std::move(*plaintext);
}

std::string format_share_blob(const ShareBlob& blob) {
  std::string text(labels::share_blob_header);
  text.push_back('\n');
  base::append_base64(text, blob.nonce, base::Base64Form::url_unpadded);
  text.push_back('\n');
  text.append(std::to_string(blob.exp));
  text.push_back('\n');
  base::append_base64(text, blob.ct, base::Base64Form::url_unpadded);
  text.push_back('\n');
  return text;
}

std::expected<ShareBlob, CryptoError> parse_share_blob(std::string_view text) {
  const auto lines = first_lines(text, 4);
  if (lines.empty()) return std::unexpected(CryptoError::invalid_argument("share blob: missing header"));
  if (lines[0] != labels::share_blob_header) return std::unexpected(CryptoError::unsupported_format_version(0));
  if (lines.size() < 2) return std::unexpected(CryptoError::invalid_argument("share blob: missing nonce"));
  if (lines.size() < 3) return std::unexpected(CryptoError::invalid_argument("share blob: missing exp"));
  if (lines.size() < 4) return std::unexpected(CryptoError::invalid_argument("share blob: missing ct"));

  ShareBlob blob;
  auto nonce = base::base64_decode(lines[1], base::Base64Form::url_unpadded);
  if (!nonce) return std::unexpected(CryptoError::invalid_argument("share blob: nonce decode"));
  if (nonce->size() != blob.nonce.size())
    return std::unexpected(CryptoError::invalid_argument("share blob: nonce length"));
  std::copy(nonce->begin(), nonce->end(), blob.nonce.begin());
  const auto exp = parse_expiry(lines[2]);
  if (!exp) return std::unexpected(CryptoError::invalid_argument("share blob: exp parse"));
  blob.exp = *exp;
  auto ct = base::base64_decode(lines[3], base::Base64Form::url_unpadded);
  if (!ct) return std::unexpected(CryptoError::invalid_argument("share blob: ct decode"));
  blob.ct.assign(ct->begin(), ct->end());
  return blob;
}

base::SecretString format_share_key(const base::SecretKey32& key) {
  base::SecretBytes bytes(key.bytes().begin(), key.bytes().end());
  const auto checksum = key_checksum(key.bytes());
  bytes.insert(bytes.end(), checksum.begin(), checksum.end());
  base::SecretString symbols;
  base::append_crockford32(symbols, bytes);

  base::SecretString text(labels::share_key_prefix);
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    if (i % key_group == 0) text.push_back('-');
    text.push_back(symbols[i]);
  }
  return text;
}

std::expected<base::SecretKey32, CryptoError> parse_share_key(std::string_view text) {
  const base::SecretString compact = typed_text::compact_code(text);
  const std::string_view view = compact.view();
  if (!view.starts_with(labels::share_key_prefix)) return std::unexpected(invalid_share_key);
  auto bytes = decode_key_symbols(view.substr(labels::share_key_prefix.size()));
  if (!bytes || bytes->size() != key_text_bytes) return std::unexpected(invalid_share_key);
  const std::span<const std::uint8_t, 32> key_bytes(bytes->data(), 32);
  const auto checksum = key_checksum(key_bytes);
  if (!base::constant_time_equal(checksum, std::span<const std::uint8_t>(bytes->data() + 32, checksum_size))) {
    return std::unexpected(invalid_share_key);
  }
  return base::SecretKey32(key_bytes);
}

}  // namespace crypto_core::share
