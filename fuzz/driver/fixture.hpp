// The genuine data folder the file harnesses start from: made once by the
// seed generator (an account, the vault "default" with items of every kind,
// an attachment, a trashed item, an encrypted backup), copied by each
// harness process into a private folder that its inputs then overwrite.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/uuid.hpp"

namespace orbalen::fuzz {

namespace fs = std::filesystem;

// The master password of the fixture's account and the backup's password.
inline constexpr std::string_view fixture_password = "fuzzing password 1";
inline constexpr std::string_view fixture_vault = "default";

// The fixture's own folder; its data folder is data/ in it.
fs::path fixture_dir();
fs::path fixture_data_dir();
inline fs::path fixture_backup_file() { return fixture_dir() / "backup.orbalen"; }
// The account's root key (32 raw bytes), kept by the seed generator.
inline fs::path fixture_ark_file(const fs::path& dir = fixture_dir()) { return dir / "account.key"; }

// A fresh copy of the fixture's data folder for this harness run: the same
// folder for every process of one afl-fuzz run (one at a time), removed at
// exit. Ends the process with a message when there is no fixture.
fs::path private_data_dir(std::string_view harness);

// The ids of the items of the fixture's vault (items/*.item), sorted.
std::vector<base::Uuid> item_ids(const fs::path& vault_folder);

std::string read_bytes(const fs::path& path);
void write_bytes(const fs::path& path, std::span<const std::uint8_t> bytes);
void write_bytes(const fs::path& path, std::string_view bytes);

// Log lines go nowhere: a damaged input is expected to be logged about.
void silence_log();

// Ends the process with a message (a set-up that cannot be made).
[[noreturn]] void setup_failed(std::string_view what);

}  // namespace orbalen::fuzz
