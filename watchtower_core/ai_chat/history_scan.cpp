#include "watchtower_core/ai_chat/history_scan.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <unordered_map>

#include "watchtower_core/ai_chat/aho_corasick.hpp"

namespace watchtower_core::ai_chat {

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 27> skipped_extensions = {
    "gz",  "xz",  "jpg", "jpeg", "png", "gif", "bmp", "ico", "tif", "tiff", "webp", "heic",  "pdf", "zip",
    "tgz", "bz2", "zst", "mp3",  "mp4", "mov", "m4a", "wav", "ttf", "otf",  "woff", "woff2", "wasm"};

bool skipped_by_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return std::ranges::find(skipped_extensions, extension) != skipped_extensions.end();
}

// The distinct search strings, each with the inputs that own it.
struct PatternTable {
  std::vector<base::SecretBytes> strings;
  std::vector<std::vector<std::uint32_t>> owners;
  // Views into `strings`: their buffers stay put when the list grows.
  std::map<std::string_view, std::uint32_t> index;

  void add(base::SecretBytes text, std::uint32_t owner) {
    const std::string_view key(reinterpret_cast<const char*>(text.data()), text.size());
    if (const auto found = index.find(key); found != index.end()) {
      auto& list = owners[found->second];
      if (std::ranges::find(list, owner) == list.end()) list.push_back(owner);
      return;
    }
    const auto number = static_cast<std::uint32_t>(strings.size());
    strings.push_back(std::move(text));
    owners.push_back({owner});
    const auto& stored = strings.back();
    index.emplace(std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()), number);
  }
};

PatternTable patterns_of(std::span<const SecretInput> inputs) {
  PatternTable table;
  for (std::uint32_t i = 0; i < inputs.size(); ++i) {
    for (const auto& form : secret_forms(inputs[i].value.view())) {
      table.add(percent_decode(form.as_bytes()), i);
    }
  }
  return table;
}

struct FileEntry {
  fs::path path;
  std::size_t source = 0;
  std::uint64_t size = 0;
};

std::vector<FileEntry> file_list(std::span<const HistorySource> sources) {
  std::vector<FileEntry> out;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    std::error_code error;
    const auto status = fs::symlink_status(sources[i].path, error);
    if (error || !fs::exists(status) || fs::is_symlink(status)) continue;
    std::vector<fs::path> files;
    if (fs::is_directory(status))
      collect_history_files(sources[i].path, 0, files);
    else
      files.push_back(sources[i].path);
    for (auto& file : files) {
      std::error_code size_error;
      const auto size = fs::file_size(file, size_error);
      out.push_back(FileEntry{std::move(file), i, size_error ? 0 : static_cast<std::uint64_t>(size)});
    }
  }
  return out;
}

std::int64_t modified_ms_of(const struct stat& info) noexcept {
  if (info.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
}

// Feeds the file through the matcher in pieces, percent-decoded where they
// hold a "%"; an escape split between two reads is carried to the next.
template <class OnMatch>
void search_file(int fd, const AhoCorasick& matcher, OnMatch&& on_match) {
  AhoCorasick::Cursor cursor;
  base::SecretBytes buffer;
  base::SecretBytes chunk(read_chunk_bytes);
  auto hand_on = [&](std::span<const std::uint8_t> piece) {
    if (std::ranges::find(piece, std::uint8_t{'%'}) == piece.end()) {
      matcher.feed(cursor, piece, on_match);
    } else {
      const base::SecretBytes decoded = percent_decode(piece);
      matcher.feed(cursor, decoded, on_match);
    }
  };
  bool carried_last = false;
  while (true) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0) return;
    if (got == 0) {
      if (buffer.empty() || carried_last) return;
      hand_on(buffer);
      buffer.clear();
      carried_last = true;
      continue;
    }
    buffer.insert(buffer.end(), chunk.begin(), chunk.begin() + got);
    std::size_t cut = buffer.size();
    const std::size_t tail = buffer.size() >= 2 ? buffer.size() - 2 : 0;
    for (std::size_t i = tail; i < buffer.size(); ++i)
      if (buffer[i] == '%') {
        cut = i;
        break;
      }
    hand_on(std::span(buffer).first(cut));
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(cut));
  }
}

}  // namespace

void collect_history_files(const fs::path& folder, std::size_t depth, std::vector<fs::path>& out) {
  if (depth > max_folder_depth) return;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return;
  for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
    if (error) return;
    const fs::directory_entry& entry = *it;
    std::error_code kind_error;
    if (entry.is_symlink(kind_error) || kind_error) continue;
    const std::string name = entry.path().filename().string();
    if (entry.is_directory(kind_error)) {
      if (name != ".git") collect_history_files(entry.path(), depth + 1, out);
    } else if (!skipped_by_extension(name)) {
      out.push_back(entry.path());
    }
  }
}

HistoryScan scan_history(std::span<const HistorySource> sources, std::span<const SecretInput> inputs,
                         const Progress& progress) {
  HistoryScan scan;
  for (const auto& source : sources) {
    std::error_code error;
    if (fs::exists(fs::status(source.path, error)) &&
        std::ranges::find(scan.clients_found, source.client) == scan.clients_found.end())
      scan.clients_found.push_back(source.client);
  }
  PatternTable table = patterns_of(inputs);
  if (table.strings.empty()) return scan;
  const AhoCorasick matcher(table.strings);
  std::vector<Sha1Digest> digests;
  for (const auto& input : inputs) digests.push_back(secret_value_sha1(input.value.view()));

  const std::vector<FileEntry> files = file_list(sources);
  std::uint64_t total = 0;
  for (const auto& file : files) total += file.size;
  std::uint64_t done = 0;
  progress(done, total);
  for (const auto& file : files) {
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd >= 0) {
      struct stat info {};
      const bool measured = ::fstat(fd, &info) == 0;
      ++scan.files_read;
      scan.bytes_read += measured ? static_cast<std::uint64_t>(info.st_size) : 0;
      std::unordered_map<std::uint32_t, std::uint32_t> counts;
      search_file(fd, matcher, [&](std::uint32_t pattern) {
        for (std::uint32_t owner : table.owners[pattern]) ++counts[owner];
      });
      ::close(fd);
      const std::int64_t modified = measured ? modified_ms_of(info) : 0;
      for (const auto& [owner, count] : counts)
        scan.hits.push_back(
            HistoryHit{file.path, sources[file.source].client, inputs[owner].item_id, modified, digests[owner], count});
    }
    done += file.size;
    progress(done, total);
  }
  for (auto& text : table.strings) base::secure_wipe(text.data(), text.size());
  return scan;
}

}  // namespace watchtower_core::ai_chat
