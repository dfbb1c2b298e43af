// The algorithm of an SSH key given in any of the forms exports carry: an
// OpenSSH private key, a PEM or PKCS #8 private key (1Password, Credential
// Exchange), or an OpenSSH public key line.
#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <array>
#include <memory>
#include <span>

#include "base/encoding.hpp"
#include "vault_core/ssh_key.hpp"
#include "vault_core/types/text.hpp"

namespace vault_core {
namespace {

// An encrypted PEM key is never opened here: no passphrase is asked for
// (OpenSSL's default would prompt on the terminal).
int no_passphrase(char*, int, int, void*) { return -1; }

std::optional<std::string> ecdsa_name(EVP_PKEY* key) {
  std::array<char, 64> group{};
  std::size_t size = 0;
  if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group.data(), group.size(), &size) != 1)
    return std::nullopt;
  const std::string_view name(group.data(), size);
  if (name == "prime256v1" || name == "P-256") return "ecdsa-sha2-nistp256";
  if (name == "secp384r1" || name == "P-384") return "ecdsa-sha2-nistp384";
  if (name == "secp521r1" || name == "P-521") return "ecdsa-sha2-nistp521";
  return std::nullopt;
}

std::optional<std::string> pem_key_type(std::string_view text) {
  if (text.find("-----BEGIN ") == std::string_view::npos) return std::nullopt;
  const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())),
                                                      &BIO_free);
  if (!bio) return std::nullopt;
  const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PrivateKey(bio.get(), nullptr, &no_passphrase, nullptr), &EVP_PKEY_free);
  if (!key) return std::nullopt;
  switch (EVP_PKEY_get_base_id(key.get())) {
    case EVP_PKEY_ED25519: return "ssh-ed25519";
    case EVP_PKEY_RSA: return "ssh-rsa";
    case EVP_PKEY_DSA: return "ssh-dss";
    case EVP_PKEY_EC: return ecdsa_name(key.get());
    default: return std::nullopt;
  }
}

// "type base64 [comment]", its type as the key blob itself names it.
std::optional<std::string> public_line_type(std::string_view line) {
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

}  // namespace

std::optional<std::string> ssh_key_type_of(std::string_view private_key, std::string_view public_key) {
  if (auto parsed = read_openssh_private_key(private_key)) return std::move(parsed->key_type);
  if (auto pem = pem_key_type(private_key)) return pem;
  return public_line_type(public_key);
}

}  // namespace vault_core
