// Resetting this computer to its first run: everything in memory is locked,
// then the account files, the files of an unfinished key rotation and every
// folder with a plain name (the vaults, "ai-inbox", "lan-server") move into
// a new hidden folder ".reset.<Unix ms>" of the data directory, where they
// stay. Nothing is destroyed.
#pragma once

#include <array>
#include <string_view>

#include "safecore/core_result.hpp"
#include "safecore/session/state.hpp"

namespace safecore::reset {

inline constexpr std::string_view reset_folder_prefix = ".reset.";

// Moved first: left behind without the account they belong to, a later
// unlock would roll the old rotation forward over a new account's vaults.
// The staged folders go before the journal, so that a reset stopped between
// two of them never leaves a journal-less resume to remove the only copies.
inline constexpr std::array<std::string_view, 3> rotation_file_names = {".rekey", "account.json.rekey",
                                                                        "rekey.journal"};
inline constexpr std::array<std::string_view, 4> account_file_names = {"account.json", "account.biometric.json",
                                                                       "account.hint", "account.json.tmp"};

// Success with nothing done when the data directory does not exist. A move
// that fails ends the reset with its I/O error; what moved stays moved and
// a second reset takes the rest into a folder of its own.
CoreResult<void> reset_local_data(session::CoreState& state);

}  // namespace safecore::reset
