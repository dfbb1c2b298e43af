// Searching history files for vault secrets: every secret value becomes the
// byte strings under which tools write it (JSON escapes, base64 at three
// alignments in both alphabets, percent escapes), and every history file is
// read once, in 1 MiB pieces, through one automaton holding all of them.
// Reads only; never changes a file and never fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "base/uuid.hpp"
#include "watchtower_core/ai_chat/secret_digest.hpp"

namespace watchtower_core::ai_chat {

inline constexpr std::size_t min_secret_bytes = 8;
inline constexpr std::size_t read_chunk_bytes = 1 << 20;
inline constexpr std::size_t max_folder_depth = 16;

struct HistorySource {
  std::filesystem::path path;  // a file or a folder
  std::string_view client;     // "Claude Code", "bash", ...
};

struct SecretInput {
  base::SecretString value;
  base::Uuid item_id{};
};

// One history file in which one input's value was found.
struct HistoryHit {
  std::filesystem::path path;
  std::string_view client;
  base::Uuid item_id{};
  std::int64_t modified_ms = 0;  // 0 when unknown or before 1970
  Sha1Digest value_sha1{};
  std::uint32_t count = 0;
};

struct HistoryScan {
  std::vector<std::string_view> clients_found;
  std::vector<HistoryHit> hits;
  std::uint64_t files_read = 0;
  std::uint64_t bytes_read = 0;
};

using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// The forms of one value, before percent-decoding, each once, none empty.
std::vector<base::SecretString> secret_forms(std::string_view value);

// "%41" becomes "A"; a "%" without two hex digits stays.
base::SecretBytes percent_decode(std::span<const std::uint8_t> bytes);

// The JSON string body of a value (no quotes), RFC 8259 escapes.
base::SecretString json_body(std::string_view value);
base::SecretString escape_slashes(std::string_view text);
// Every character above U+007F as \uXXXX escapes of its UTF-16 units.
base::SecretString escape_non_ascii(std::string_view text);

// The files below a folder to search: links and ".git" never entered,
// image, audio, video, archive, font, PDF and WebAssembly files left out.
void collect_history_files(const std::filesystem::path& folder, std::size_t depth,
                           std::vector<std::filesystem::path>& out);

HistoryScan scan_history(std::span<const HistorySource> sources, std::span<const SecretInput> inputs,
                         const Progress& progress);

}  // namespace watchtower_core::ai_chat
