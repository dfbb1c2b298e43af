// Outside verifiers of passkey output: python3-fido2 parses the "none"
// attestation and its credential, python3-cryptography checks the
// assertion's signature under the attested public key.
#pragma once

#include <string>

namespace safecore::test {

// "ok", or what the verifiers refused. Every argument but the relying
// party is standard base64 without padding.
std::string check_passkey_with_outside_tools(const std::string& rp_id, const std::string& attestation_b64,
                                             const std::string& assertion_auth_data_b64,
                                             const std::string& signature_b64, const std::string& client_data_b64,
                                             const std::string& credential_id_b64);

}  // namespace safecore::test
