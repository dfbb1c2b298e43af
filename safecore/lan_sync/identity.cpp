/*
 * Keeps a self-signed certificate and its private key as two PEM files, and turns them into what a
 * TLS server needs. Loading returns the stored pair when both files can be read; otherwise a new
 * pair is built in memory, signed, converted to PEM and written out. From there parse_pem yields
 * the DER bytes that tls_server_context takes. OpenSSL objects are held by owning pointers, so the
 * early returns on errors release them, and OpenSSL's failure texts are drawn from its error
 * queue.
 */
#include "safecore/lan_sync/identity.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <array>
#include <utility>

#include "base/atomic_file.hpp"
#include "base/encoding.hpp"
#include "base/utf8.hpp"
#include "safecore/files.hpp"
#include "safecore/lan_sync/server/tls_config.hpp"

namespace safecore::lan_sync {

namespace fs = std::filesystem;

namespace identity_detail {

struct PkeyFree {
  void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
struct X509Free {
  void operator()(X509* cert) const noexcept { X509_free(cert); }
};
struct BioFree {
  void operator()(BIO* bio) const noexcept { BIO_free(bio); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;
using Bio = std::unique_ptr<BIO, BioFree>;

// The text of OpenSSL's oldest queued error (the queue is emptied).
std::string openssl_error_text() {
  // Clearing the rest of the queue keeps leftovers of this failure from being reported as the
  // cause of a later one.
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown error";
  std::array<char, 256> text{};
  ERR_error_string_n(code, text.data(), text.size());
  return text.data();
}

// Call this straight after the failed OpenSSL call, since it takes the reason from the error
// queue. A failure in signing reads "lan-sync cert gen: sign: " followed by that reason.
FfiError generation_error(std::string_view step) {
  return FfiError::Internal{"lan-sync cert gen: " + std::string(step) + ": " + openssl_error_text()};
}

// A positive random serial of 128 bits.
bool set_random_serial(X509* cert) {
  std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), BN_free);
  // BN_RAND_TOP_ANY leaves the top bits free, so the number may be shorter than 128 bits and could
  // even be zero; the next line turns zero into 1 to keep the serial positive.
  if (!serial || BN_rand(serial.get(), 128, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1) return false;
  if (BN_is_zero(serial.get()) && BN_set_word(serial.get(), 1) != 1) return false;
  // The conversion writes into the certificate's own serial field, so there is no new integer to
  // free.
  return BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert)) != nullptr;
}

bool set_name_and_validity(X509* cert) {
  // This pointer belongs to the certificate and must not be freed. Adding the entry through it
  // changes the subject in place.
  X509_NAME* name = X509_get_subject_name(cert);
  if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char*>(lan_subject_name.data()),
                                 static_cast<int>(lan_subject_name.size()), -1, 0) != 1)
    return false;
  // Issuer and subject are the same name, as a self-signed certificate needs. The subject must be
  // filled before this call, because the name is copied.
  if (X509_set_issuer_name(cert, name) != 1) return false;
  // UTCTime before 2050, GeneralizedTime after, as RFC 5280 asks.
  return ASN1_TIME_set_string_X509(X509_getm_notBefore(cert), "19750101000000Z") == 1 &&
         ASN1_TIME_set_string_X509(X509_getm_notAfter(cert), "40960101000000Z") == 1;
}

bool add_subject_alt_name(X509* cert) {
  X509V3_CTX context;
  // No configuration database is attached; the extension is built from the text value alone.
  X509V3_set_ctx_nodb(&context);
  // The certificate is passed as both issuer and subject because it signs itself.
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  const std::string value = "DNS:" + std::string(lan_subject_name);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, value.c_str());
  if (extension == nullptr) return false;
  // X509_add_ext stores a copy, so the local extension is freed below whether or not adding it
  // worked. The position -1 appends it after the existing extensions.
  const bool added = X509_add_ext(cert, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

std::expected<std::string, FfiError> cert_pem_text(X509* cert) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) return std::unexpected(generation_error("certificate pem"));
  char* data = nullptr;
  // The pointer leads into the BIO's own buffer, which goes away with the BIO, so the text is
  // copied out before returning.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

// The key's PKCS#8 PEM through OpenSSL's wiped memory BIO.
std::expected<base::SecretString, FfiError> key_pem_text(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_secmem()));
  // No cipher and no passphrase are given, so the PEM holds the key unencrypted. What protects it
  // on disk is the access mode of the files and the folder.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return std::unexpected(generation_error("key pem"));
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  // The key goes from the BIO's buffer straight into a SecretString, without passing through an
  // ordinary string.
  return base::SecretString(std::string_view(data, static_cast<std::size_t>(size)));
}

// Builds the pair in memory and touches no file. The steps stop at the first failure, and the step
// name in the error tells which stage it was: key, certificate, sign or one of the PEM
// conversions.
std::expected<IdentityPem, FfiError> generate_identity() {
  Pkey key(EVP_EC_gen("P-256"));
  if (!key) return std::unexpected(generation_error("key"));
  Cert cert(X509_new());
  if (!cert || X509_set_version(cert.get(), X509_VERSION_3) != 1 || !set_random_serial(cert.get()) ||
      !set_name_and_validity(cert.get()) || X509_set_pubkey(cert.get(), key.get()) != 1 ||
      !add_subject_alt_name(cert.get()))
    return std::unexpected(generation_error("certificate"));
  // Signing comes after the other fields are set, because the signature covers them; a later
  // change to the certificate would make it invalid. X509_sign returns the signature's length, so
  // success is a positive number, not just 1.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) return std::unexpected(generation_error("sign"));
  auto cert_pem = cert_pem_text(cert.get());
  if (!cert_pem) return std::unexpected(std::move(cert_pem.error()));
  auto key_pem = key_pem_text(key.get());
  if (!key_pem) return std::unexpected(std::move(key_pem.error()));
  return IdentityPem{std::move(*cert_pem), std::move(*key_pem)};
}

// A file that cannot be read and one that is not valid UTF-8 give the same empty result, so both
// lead load_or_create_identity to make a new pair.
std::optional<std::string> read_utf8_file(const fs::path& path) {
  auto text = read_file(path);
  if (!text || !base::is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

std::expected<void, FfiError> write_identity_file(const fs::path& path, std::string_view text) {
  if (auto written = base::write_file_atomic(path, text); !written)
    return std::unexpected(FfiError::from_io_error(std::move(written.error())));
  return {};
}

}  // namespace identity_detail

std::expected<IdentityPem, FfiError> load_or_create_identity(const fs::path& state_dir) {
  using namespace identity_detail;
  const fs::path cert_path = state_dir / cert_file_name;
  const fs::path key_path = state_dir / key_file_name;
  auto cert_text = read_utf8_file(cert_path);
  auto key_text = read_utf8_file(key_path);
  // One readable file is not enough: the certificate carries the public half of the key, so a new
  // key needs a new certificate and both are made together.
  if (cert_text && key_text) {
    IdentityPem pem{std::move(*cert_text), base::SecretString(*key_text)};
    // SecretString took its own copy of the key, so the plain string it came from is wiped before
    // it is released.
    base::secure_wipe(key_text->data(), key_text->size());
    return pem;
  }
  // A key read without its certificate is still secret, so its text is wiped before the new pair
  // is made.
  if (key_text) base::secure_wipe(key_text->data(), key_text->size());
  auto made = generate_identity();
  if (!made) return std::unexpected(std::move(made.error()));
  // The folder holds the private key: only its owner may enter it.
  ::chmod(state_dir.c_str(), 0700);
  if (auto written = write_identity_file(cert_path, made->cert_pem); !written)
    return std::unexpected(std::move(written.error()));
  if (auto written = write_identity_file(key_path, made->key_pem.view()); !written)
    return std::unexpected(std::move(written.error()));
  return made;
}

// Joins the lines that do not start with five dashes and decodes the result as one Base64 text.
// The BEGIN and END lines are skipped without comparing their labels, so a certificate and a key
// pass through the same code.
std::optional<base::SecretBytes> parse_pem(std::string_view pem) {
  base::SecretString body;
  std::size_t start = 0;
  // The bound includes pem.size() so that a last line without a newline is handled. For "A\nB" the
  // lines start at 0 and 2; then start becomes 4, past the size of 3, and the loop ends.
  while (start <= pem.size()) {
    std::size_t end = pem.find('\n', start);
    if (end == std::string_view::npos) end = pem.size();
    std::string_view line = pem.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with("-----")) body.append(line);
    start = end + 1;
  }
  std::string_view text = body.view();
  // Blanks are cut at the two ends of the joined text; those inside it stay and reach the decoder.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  auto decoded = base::base64_decode(text, base::Base64Form::standard_padded);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

void SslContextFree::operator()(SSL_CTX* context) const noexcept { SSL_CTX_free(context); }

std::expected<SslContext, FfiError> tls_server_context(std::span<const std::uint8_t> cert_der,
                                                       std::span<const std::uint8_t> key_der) {
  SslContext context(SSL_CTX_new(TLS_server_method()));
  if (!context) return std::unexpected(FfiError::Internal{"lan-sync tls: " + identity_detail::openssl_error_text()});
  // On failure the half-configured context is freed by its owner as the function returns, and the
  // caller gets the text with the same "lan-sync tls: " prefix as above.
  if (auto configured = server::configure_tls_server(context.get(), cert_der, key_der); !configured)
    return std::unexpected(FfiError::Internal{"lan-sync tls: " + configured.error()});
  return context;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  // The buffer has room for OpenSSL's largest digest. SHA-256 fills 32 bytes and reports that in
  // size, so 32 bytes are encoded and give 64 digits.
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  // A failed digest gives an empty string, not an error, so a caller that must notice it has to
  // check for emptiness.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) return {};
  return base::hex_encode(std::span<const std::uint8_t>(digest.data(), size));
}

}  // namespace safecore::lan_sync
