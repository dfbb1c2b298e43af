/*
 * Runs a Python script over one passkey registration and one assertion and hands back what it
 * printed. The script is written to a temporary folder on first use, then started through a shell
 * with the passkey values as arguments. Success is the bare text "ok"; a refusal comes back as the
 * interpreter's error text, so callers compare the whole string.
 */
#include "safecore/tests/passkey_checks.hpp"

#include <unistd.h>

#include <filesystem>

#include <fmt/format.h>

#include "base/tests/temp_dir.hpp"
#include "safecore/tests/core_test_support.hpp"

namespace safecore::test {

namespace {

// Arguments arrive in the order of the unpacking below. b64 puts back the padding the callers
// leave off: 22 characters give -22 % 4 = 2, so "==" is added. The signed message is the
// assertion's authenticator data followed by the SHA-256 of the client data, and the key comes out
// of the attestation, so a registration and an assertion from different keys fail. "ok" is printed
// last, after all checks have passed.
constexpr std::string_view passkey_check_script = R"PY(
import base64, hashlib, sys
from fido2.ctap2 import AttestationObject
from fido2.attestation import NoneAttestation
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import ec, ed25519

def b64(text):
    return base64.b64decode(text + '=' * (-len(text) % 4), validate=True)

rp_id, att, auth, sig, client, cred = sys.argv[1], b64(sys.argv[2]), b64(sys.argv[3]), b64(sys.argv[4]), b64(sys.argv[5]), b64(sys.argv[6])
obj = AttestationObject(att)
assert obj.fmt == 'none', 'fmt'
NoneAttestation().verify(obj.att_statement, obj.auth_data, hashlib.sha256(client).digest())
data = obj.auth_data
assert data.rp_id_hash == hashlib.sha256(rp_id.encode()).digest(), 'rp id hash'
assert data.is_user_present(), 'user present'
assert data.credential_data.credential_id == cred, 'credential id'
key = data.credential_data.public_key
message = auth + hashlib.sha256(client).digest()
if key[3] == -8:
    ed25519.Ed25519PublicKey.from_public_bytes(key[-2]).verify(sig, message)
else:
    numbers = ec.EllipticCurvePublicNumbers(int.from_bytes(key[-2], 'big'), int.from_bytes(key[-3], 'big'), ec.SECP256R1())
    numbers.public_key().verify(sig, message, ec.ECDSA(hashes.SHA256()))
print('ok')
)PY";

// Written once per process, into a folder that goes when the process ends.
const std::filesystem::path& script_path() {
  // Must be initialised before path, whose initialiser writes into this folder.
  static const base::testing::TempDir folder{"orbalen-passkey-check"};
  static const std::filesystem::path path = [] {
    auto file = folder / "check.py";
    write_text(file, passkey_check_script);
    return file;
  }();
  return path;
}

}  // namespace

std::string check_passkey_with_outside_tools(const std::string& rp_id, const std::string& attestation_b64,
                                             const std::string& assertion_auth_data_b64,
                                             const std::string& signature_b64, const std::string& client_data_b64,
                                             const std::string& credential_id_b64) {
  // Debian's interpreter, whose packages the verifiers are; base64 and the
  // relying party ids of the tests need no quoting beyond single quotes.
  const std::string command =
      fmt::format("/usr/bin/python3 '{}' '{}' '{}' '{}' '{}' '{}' '{}' 2>&1", script_path().string(), rp_id,
                  attestation_b64, assertion_auth_data_b64, signature_b64, client_data_b64, credential_id_b64);
  // The command's 2>&1 puts a Python traceback into this text, so a failed assert reaches the
  // caller with its reason. The loop below strips the newline that print adds; without it a
  // comparison with "ok" would fail.
  std::string out = run_command(command);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace safecore::test
