// The import entry points on a given core state; api::vault's bridge
// functions call them with the process's state.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "base/secret.hpp"
#include "generated/safecore/api/vault/records.hpp"
#include "safecore/ffi_error.hpp"
#include "safecore/session/state.hpp"

namespace safecore::api::vault {

std::expected<ImportResultDto, FfiError> import_1pif_text(session::CoreState& state,
                                                          const ::base::SecretString& content);
std::expected<ImportResultDto, FfiError> import_1pux_bundle(session::CoreState& state,
                                                            const ::base::SecretBytes& bundle);
std::expected<ImportResultDto, FfiError> import_bitwarden_json(session::CoreState& state,
                                                               const ::base::SecretString& content);
std::expected<ImportResultDto, FfiError> import_cxf_json(session::CoreState& state,
                                                         const ::base::SecretString& content);
std::expected<ImportResultDto, FfiError> import_lastpass_csv(session::CoreState& state,
                                                             const ::base::SecretString& content);
std::expected<ImportResultDto, FfiError> import_kdbx_database(session::CoreState& state,
                                                              std::span<const std::uint8_t> database,
                                                              const ::base::SecretString& password,
                                                              const std::optional<::base::SecretBytes>& key_file);
// The logins the UI read from a browser's CSV export (each with a name and
// a password), as login items; none is no import at all.
std::expected<ImportResultDto, FfiError> write_saved_logins(session::CoreState& state,
                                                            std::vector<SavedLoginDto> logins);

}  // namespace safecore::api::vault
