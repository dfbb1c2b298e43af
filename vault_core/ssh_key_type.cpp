// SSH keys in the forms exports carry them: the public part of an OpenSSH,
// PEM or PKCS #8 private key (1Password and Credential Exchange give
// PKCS #8), and the type an OpenSSH public key line names.
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/encoding.hpp"
#include "vault_core/ssh_key.hpp"
#include "vault_core/types/text.hpp"

namespace vault_core {
namespace {

// An encrypted PEM key is never opened here: no passphrase is asked for
// (OpenSSL's default would prompt on the terminal).
int no_passphrase(char*, int, int, void*) { return -1; }

std::optional<std::string> curve_of(EVP_PKEY* key) {
  std::array<char, 64> group{};
  std::size_t size = 0;
  if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group.data(), group.size(), &size) != 1)
    return std::nullopt;
  const std::string_view name(group.data(), size);
  if (name == "prime256v1" || name == "P-256") return "nistp256";
  if (name == "secp384r1" || name == "P-384") return "nistp384";
  if (name == "secp521r1" || name == "P-521") return "nistp521";
  return std::nullopt;
}

// SSH wire form: big-endian lengths before strings and integers.
void put_string(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(bytes.size() >> shift));
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void put_string(std::vector<std::uint8_t>& out, std::string_view text) {
  put_string(out, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool put_mpint(std::vector<std::uint8_t>& out, EVP_PKEY* key, const char* name) {
  BIGNUM* value = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &value) != 1) return false;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(BN_num_bytes(value)) + 1, 0);
  BN_bn2bin(value, bytes.data() + 1);
  BN_free(value);
  // A leading zero only where the top bit would read as a sign.
  const bool keep_zero = bytes.size() > 1 && (bytes[1] & 0x80) != 0;
  put_string(out, std::span(bytes).subspan(keep_zero ? 0 : 1));
  return true;
}

// The public key blob of a key OpenSSL read, as OpenSSH writes it.
std::optional<ParsedSshKey> public_part(EVP_PKEY* key) {
  ParsedSshKey parsed;
  std::vector<std::uint8_t>& blob = parsed.public_key_blob;
  switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_ED25519: {
      std::array<std::uint8_t, 32> raw{};
      std::size_t size = raw.size();
      if (EVP_PKEY_get_raw_public_key(key, raw.data(), &size) != 1 || size != raw.size()) return std::nullopt;
      parsed.key_type = "ssh-ed25519";
      put_string(blob, parsed.key_type);
      put_string(blob, raw);
      return parsed;
    }
    case EVP_PKEY_RSA:
      parsed.key_type = "ssh-rsa";
      put_string(blob, parsed.key_type);
      if (!put_mpint(blob, key, OSSL_PKEY_PARAM_RSA_E) || !put_mpint(blob, key, OSSL_PKEY_PARAM_RSA_N))
        return std::nullopt;
      return parsed;
    case EVP_PKEY_EC: {
      const auto curve = curve_of(key);
      std::array<std::uint8_t, 133> point{};  // an uncompressed P-521 point at most
      std::size_t size = 0;
      if (!curve) return std::nullopt;
      // OpenSSH keys hold the point uncompressed, OpenSSL's default.
      EVP_PKEY_set_utf8_string_param(key, OSSL_PKEY_PARAM_EC_POINT_CONVERSION_FORMAT, "uncompressed");
      if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &size) != 1 ||
          size == 0 || point[0] != 0x04)
        return std::nullopt;
      parsed.key_type = "ecdsa-sha2-" + *curve;
      put_string(blob, parsed.key_type);
      put_string(blob, *curve);
      put_string(blob, std::span(point).first(size));
      return parsed;
    }
    default: return std::nullopt;
  }
}

std::optional<ParsedSshKey> pem_public_part(std::string_view text) {
  if (text.find("-----BEGIN ") == std::string_view::npos) return std::nullopt;
  const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())),
                                                      &BIO_free);
  if (!bio) return std::nullopt;
  const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PrivateKey(bio.get(), nullptr, &no_passphrase, nullptr), &EVP_PKEY_free);
  if (!key) return std::nullopt;
  return public_part(key.get());
}

}  // namespace

std::optional<ParsedSshKey> read_ssh_private_key_public_part(std::string_view private_key) {
  if (auto parsed = read_openssh_private_key(private_key)) return parsed;
  return pem_public_part(private_key);
}

std::optional<std::string> ssh_public_line_type(std::string_view line) {
  line = trim_white_space(line);
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view named = line.substr(0, space);
  std::string_view rest = trim_white_space(line.substr(space + 1));
  rest = rest.substr(0, rest.find(' '));
  const auto blob = base::base64_decode(rest, base::Base64Form::standard_padded);
  if (!blob || blob->size() < 4) return std::nullopt;
  const std::span<const std::uint8_t> bytes(*blob);
  const std::size_t size = (std::size_t{bytes[0]} << 24) | (std::size_t{bytes[1]} << 16) |
                           (std::size_t{bytes[2]} << 8) | std::size_t{bytes[3]};
  if (size != named.size() || bytes.size() < 4 + size) return std::nullopt;
  if (std::string_view(reinterpret_cast<const char*>(bytes.data() + 4), size) != named) return std::nullopt;
  return std::string(named);
}
}  // namespace vault_core
