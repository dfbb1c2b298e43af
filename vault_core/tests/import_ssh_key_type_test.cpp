// Imported SSH keys are completed as a key made here is: the key type, and
// the public key and fingerprint an export leaves out, whatever form the
// export gives the key in: keys made here by ssh-keygen (OpenSSH, also
// passphrase-protected, and the older PEM form) and by openssl genpkey
// (PKCS #8), through the Bitwarden, Credential Exchange and 1PUX importers.
// What each must have is ssh-keygen's reading of the key (Python's
// cryptography for the PKCS #8 Ed25519 key, which ssh-keygen 9.2 cannot load).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/encoding.hpp"
#include "vault_core/manager/import_batches.hpp"
#include "vault_core/tests/command_output.hpp"
#include "vault_core/tests/import_language.hpp"
#include "vault_core/tests/ssh_keygen_reading.hpp"
#include "vault_core/tests/vault_fixture.hpp"

namespace import_ssh_key_type_test {

using namespace vault_core;
using namespace vault_core::testing;
using Json = nlohmann::json;

// Serves both text keys and the binary zip archive, hence the binary mode. A file that cannot be
// opened gives an empty string, not an error, so the failure shows only in what is later checked.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What an SSH key item shows of its key.
struct Shown {
  std::string type, public_key, fingerprint;
  // The defaulted comparison also brings operator==, which comparing two maps of Shown in
  // EXPECT_EQ relies on.
  auto operator<=>(const Shown&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Shown's namespace; a
// failed comparison then prints readable fields.
std::ostream& operator<<(std::ostream& out, const Shown& s) {
  return out << "{" << s.type << " | " << s.public_key << " | " << s.fingerprint << "}";
}

// One key as an export may carry it, and ssh-keygen's name for its type.
struct Key {
  // Used as the file name under base_, the item title and the key of the expected maps, so it must
  // be unique. It goes into shell commands between single quotes: spaces are fine, a single quote
  // is not.
  std::string label;
  std::string private_text;
  // Stays empty for keys from openssh(), which is how the Credential Exchange round knows to leave
  // them out.
  std::string pkcs8_der;  // base64url, for the PKCS #8 keys (Credential Exchange's form)
  std::string public_line;
  Shown shown;  // type, public key without comment, fingerprint
};

class ImportedSshKeys : public EnglishVaultTest {
 protected:
  fs::path at(const std::string& name) const { return base_ / name; }

  std::string fingerprint_of(const std::string& line) { return ssh_keygen_fingerprint_of_line(at("line.pub"), line); }

  // Derives all expected values from the public line, never from the private text: "ssh-ed25519
  // AAAA... made@here" gives the type "ssh-ed25519" and the public key "ssh-ed25519 AAAA...".
  Key key(std::string label, std::string private_text, std::string der, const std::string& line) {
    return Key{std::move(label), std::move(private_text), std::move(der), line,
               Shown{first_word(line), without_comment(line), fingerprint_of(line)}};
  }

  // The options go to the shell as they are, so they carry their own quoting and must include -N,
  // or ssh-keygen would ask for a passphrase.
  Key openssh(const std::string& label, const std::string& options, bool as_pem = false) {
    const fs::path file = at(label);
    const std::string made = "ssh-keygen -q " + options + " -C made@here -f '" + file.string() + "'";
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and so
    // do not compile in a function that returns one.
    EXPECT_EQ(std::system(made.c_str()), 0) << made;
    if (as_pem) {
      // Changing an empty passphrase to an empty one rewrites the private key in place, here in
      // the form -m names. This works only for keys made with -N ''.
      const std::string pem = "ssh-keygen -q -p -m PEM -P '' -N '' -f '" + file.string() + "' >/dev/null";
      EXPECT_EQ(std::system(pem.c_str()), 0) << pem;
    }
    // The private text is read after any rewrite to PEM. The public line comes from the .pub file
    // ssh-keygen wrote beside it, so a passphrase-protected key needs no unlocking here.
    return key(label, contents(file), {}, without_line_end(contents(file.string() + ".pub")));
  }

  Key pkcs8(const std::string& label, const std::string& options) {
    const fs::path file = at(label + ".pem");
    const std::string made = "openssl genpkey " + options + " -out '" + file.string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(made.c_str()), 0) << made;
    ::chmod(file.c_str(), 0600);
    // ssh-keygen refuses a private key file that others can read, so the mode has to be narrowed
    // before this call. Its error output is dropped; an empty line is the sign that it could not
    // load the key.
    std::string line = without_line_end(command_output("ssh-keygen -y -f '" + file.string() + "' 2>/dev/null"));
    if (line.empty())
      line = without_line_end(command_output(
          "/usr/bin/python3 -c 'import sys; from cryptography.hazmat.primitives import serialization as s; "
          "k = s.load_pem_private_key(open(sys.argv[1], \"rb\").read(), None); "
          "print(k.public_key().public_bytes(s.Encoding.OpenSSH, s.PublicFormat.OpenSSH).decode())' '" +
          file.string() + "'"));
    // Writes the same key as unencrypted binary PKCS #8, whichever algorithm it uses.
    const std::string der = command_output("openssl pkcs8 -topk8 -nocrypt -in '" + file.string() + "' -outform DER");
    // Copied by iterator, since DER may contain zero bytes that would end a C string early.
    const std::vector<std::uint8_t> bytes(der.begin(), der.end());
    return key(label, contents(file), base::base64_encode(bytes, base::Base64Form::url_unpadded), line);
  }

  std::vector<Key> keys() {
    // The order matters at one place: the test takes the first key's public line for its item with
    // only a public key. The passphrase-protected key can still be shown in full, as the OpenSSH
    // form keeps the public half unencrypted.
    std::vector<Key> made{
        openssh("openssh ed25519", "-t ed25519 -N ''"),
        openssh("openssh rsa", "-t rsa -b 2048 -N ''"),
        openssh("openssh ecdsa 384", "-t ecdsa -b 384 -N ''"),
        openssh("openssh ecdsa with a passphrase", "-t ecdsa -b 256 -N 'a passphrase'"),
        openssh("PEM rsa", "-t rsa -b 2048 -N ''", true),
        openssh("PEM ecdsa", "-t ecdsa -b 521 -N ''", true),
        pkcs8("PKCS8 ed25519", "-algorithm ed25519"),
        pkcs8("PKCS8 rsa", "-algorithm RSA -pkeyopt rsa_keygen_bits:2048"),
        pkcs8("PKCS8 ecdsa", "-algorithm EC -pkeyopt ec_paramgen_curve:P-256"),
    };
    // Guards the expectations themselves: if a tool failed, the type would be empty here, and an
    // importer that also found nothing would seem to agree. Good values look like
    // "ecdsa-sha2-nistp384" and "SHA256:...".
    for (const Key& key : made) {
      EXPECT_TRUE(key.shown.type.starts_with("ssh-") || key.shown.type.starts_with("ecdsa-")) << key.label;
      EXPECT_TRUE(key.shown.fingerprint.starts_with("SHA256:")) << key.label;
    }
    return made;
  }

  // What every imported SSH key item shows of its key, by title.
  std::map<std::string, Shown> imported() {
    std::map<std::string, Shown> shown;
    auto listed = vault().listing().list_items(keys_, manager::ItemListFilter::everything());
    EXPECT_TRUE(listed);
    if (!listed) return shown;
    // An absent field becomes an empty string, so a missing fingerprint compares equal to "".
    const auto text = [](const OptionalText& value) { return value ? std::string(value->view()) : std::string(); };
    for (const auto& meta : *listed) {
      auto payload = vault().get_item(keys_, meta.id);
      EXPECT_TRUE(payload);
      if (!payload) continue;
      const auto* ssh = payload->body.get_if<SshKeyBody>();
      EXPECT_NE(ssh, nullptr) << payload->title.view();
      if (ssh != nullptr)
        shown[std::string(payload->title.view())] =
            Shown{text(ssh->key_type), without_comment(text(ssh->public_key)), text(ssh->fingerprint)};
    }
    return shown;
  }

  // imported() reads the whole vault, so items from the previous importer must be gone before the
  // next round. Emplacing replaces the manager that was opened on the removed directory.
  void fresh_vault() {
    fs::remove_all(root_);
    auto made = manager::VaultManager::create(root_, keys_, std::string("Personal"));
    ASSERT_TRUE(made);
    vault_.emplace(std::move(*made));
  }
};

TEST_F(ImportedSshKeys, ShowWhatAKeyMadeHereShows) {
  ASSERT_FALSE(command_output("command -v ssh-keygen openssl").empty()) << "scripts/setup installs openssh-client";
  // Made once and shared by all three rounds, so each importer is held to the same expected
  // values.
  const std::vector<Key> made = keys();
  std::map<std::string, Shown> want;
  for (const Key& key : made) want[key.label] = key.shown;

  // Bitwarden: the private key alone; one more with only its public key readable.
  Json bitwarden = {{"encrypted", false}, {"folders", Json::array()}, {"items", Json::array()}};
  for (const Key& key : made)
    bitwarden["items"].push_back({{"type", 5}, {"name", key.label}, {"sshKey", {{"privateKey", key.private_text}}}});
  // The private text cannot be parsed, so type and public key can come only from the publicKey
  // field; the fingerprint is expected to stay empty.
  bitwarden["items"].push_back(
      {{"type", 5},
       {"name", "public key only"},
       {"sshKey", {{"privateKey", "a key in no form read here"}, {"publicKey", made.front().public_line}}}});
  want["public key only"] = Shown{made.front().shown.type, made.front().shown.public_key, ""};
  auto result =
      manager::import_bitwarden_batch(vault(), keys_, bitwarden.dump(), vault_core::testing::import_language());
  ASSERT_TRUE(result) << error_text(result);
  EXPECT_EQ(result->imported, want.size());
  EXPECT_EQ(imported(), want);

  // Credential Exchange: PKCS #8 in base64url, with no key type of its own,
  // or with one that is not the OpenSSH name.
  fresh_vault();
  Json items = Json::array();
  std::map<std::string, Shown> want_cxf;
  for (const Key& key : made) {
    if (key.pkcs8_der.empty()) continue;
    Json credential = {{"type", "ssh-key"}, {"privateKey", key.pkcs8_der}};
    // Of the keys that get this far, only "PKCS8 rsa" matches. Its expected type is still
    // "ssh-rsa", so copying "RSA" through would fail.
    if (key.label.ends_with("rsa")) credential["keyType"] = "RSA";
    items.push_back({{"id", base::base64_encode(std::vector<std::uint8_t>(key.label.begin(), key.label.end()),
                                                base::Base64Form::url_unpadded)},
                     {"creationAt", 1735689600},
                     {"modifiedAt", 1735689600},
                     {"title", key.label},
                     {"credentials", Json::array({credential})}});
    want_cxf[key.label] = key.shown;
  }
  // Without this, labels or DER gone missing could leave an empty expectation that an empty import
  // satisfies.
  ASSERT_EQ(want_cxf.size(), 3u);
  const Json cxf = {{"version", {{"major", 1}, {"minor", 0}}},
                    {"exporterRpId", "exporter.example"},
                    {"exporterDisplayName", "Example Exporter"},
                    {"timestamp", 1735689600},
                    {"accounts", Json::array({{{"id", "QUNDVDE"}, {"username", "ann"}, {"items", items}}})}};
  result = manager::import_cxf_batch(vault(), keys_, cxf.dump(), vault_core::testing::import_language());
  ASSERT_TRUE(result) << error_text(result);
  EXPECT_EQ(result->imported, want_cxf.size());
  EXPECT_EQ(imported(), want_cxf);

  // 1PUX: the key in its section field, and 1Password's own short name beside it.
  fresh_vault();
  // The metadata's keyType is a made-up "short name" that no expected type equals, so the type
  // shown must come from the key itself.
  Json px_items = Json::array();
  for (const Key& key : made)
    px_items.push_back(
        {{"uuid", key.label},
         {"createdAt", 1700000000},
         {"updatedAt", 1700000100},
         {"state", "active"},
         {"categoryUuid", "114"},
         {"overview", {{"title", key.label}}},
         {"details",
          {{"sections",
            Json::array({{{"name", "details"},
                          {"fields", Json::array({{{"title", "private key"},
                                                   {"id", "private_key"},
                                                   {"value",
                                                    {{"sshKey",
                                                      {{"privateKey", key.private_text},
                                                       {"metadata", {{"keyType", "short name"}}}}}}}}})}}})}}}});
  // Lists are spelled Json::array because nlohmann reads a brace list made up only of string-keyed
  // pairs as an object.
  const Json export_data = {
      {"accounts",
       Json::array({{{"attrs", {{"accountName", "A"}, {"name", "A"}, {"email", "a@example.com"}, {"uuid", "acc"}}},
                     {"vaults", Json::array({{{"attrs", {{"uuid", "v"}, {"name", "Personal"}, {"type", "P"}}},
                                              {"items", px_items}}})}}})}};
  {
    // The temporary stream closes at the end of the statement, so the data is on disk before zip
    // reads it.
    std::ofstream(at("export.data"), std::ios::binary) << export_data.dump();
    std::ofstream(at("export.attributes"), std::ios::binary)
        << R"({"version":3,"description":"1Password Unencrypted Export"})";
  }
  const fs::path archive = at("keys.1pux");
  // Changing into the directory first stores both names at the archive's root, without a path.
  const std::string zipped =
      "cd '" + base_.string() + "' && zip -q -X '" + archive.string() + "' export.data export.attributes";
  ASSERT_EQ(std::system(zipped.c_str()), 0) << zipped;
  const std::string bytes = contents(archive);
  result = manager::import_1pux_batch(vault(), keys_, std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                                      vault_core::testing::import_language());
  ASSERT_TRUE(result) << error_text(result);
  EXPECT_EQ(result->imported, made.size());
  // That item was added to the Bitwarden export alone, leaving the nine generated keys.
  want.erase("public key only");
  EXPECT_EQ(imported(), want);
}

}  // namespace import_ssh_key_type_test
