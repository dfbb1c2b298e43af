#include "vault_ui/vault/attachments/attachment_logic.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include <fmt/format.h>

namespace vault_ui::vault::attachments {

namespace {

constexpr std::array<std::string_view, 8> image_endings = {"png", "jpg", "jpeg", "gif", "webp", "bmp", "heic", "heif"};
constexpr std::array<std::string_view, 18> text_endings = {"txt", "md",   "json", "csv",  "log", "yaml",
                                                           "yml", "toml", "ini",  "conf", "xml", "env",
                                                           "pem", "crt",  "cer",  "key",  "pub", "asc"};

struct MimeByEnding {
  std::string_view ending;
  std::string_view mime;
};
constexpr std::array<MimeByEnding, 9> mime_table = {{{".png", "image/png"},
                                                     {".jpg", "image/jpeg"},
                                                     {".jpeg", "image/jpeg"},
                                                     {".gif", "image/gif"},
                                                     {".pdf", "application/pdf"},
                                                     {".txt", "text/plain"},
                                                     {".md", "text/plain"},
                                                     {".json", "application/json"},
                                                     {".zip", "application/zip"}}};

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

std::string_view base_name(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string unreadable_file(const app_core::l10n::AppLocalizations& table) {
  return std::string(table.attachments_file_unreadable());
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const noexcept { return fd_; }

 private:
  int fd_;
};

std::expected<PickedFile, std::string> check_stat(const app_core::l10n::AppLocalizations& table,
                                                  const struct stat& info, const std::string& path) {
  if (!S_ISREG(info.st_mode)) return std::unexpected(unreadable_file(table));
  if (info.st_size > max_attachment_bytes) return std::unexpected(too_large_message(table));
  return PickedFile{std::string(base_name(path)), static_cast<std::int64_t>(info.st_size)};
}

// Reads up to `limit` + 1 bytes, so that growth past the limit shows.
bool read_all(int fd, base::SecretBytes& bytes, std::size_t limit) {
  std::size_t filled = 0;
  // All the room reserved at once: growing from a small buffer filled and
  // copied a large file's bytes several times over.
  bytes.resize(std::min<std::size_t>(limit + 1, std::max<std::size_t>(bytes.capacity(), 64 * 1024)));
  while (true) {
    if (filled == bytes.size()) {
      if (bytes.size() > limit) return true;
      bytes.resize(std::min(limit + 1, bytes.size() * 2));
    }
    const auto got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return true;
}

}  // namespace

std::optional<AttachmentPreviewKind> attachment_preview_kind(const app_core::models::AttachmentMeta& meta) {
  const auto mime = ascii_lower(meta.mime_type);
  const auto dot = meta.name.find_last_of('.');
  const auto ending =
      dot == std::string::npos ? std::string() : ascii_lower(std::string_view(meta.name).substr(dot + 1));
  if (mime == "application/pdf" || ending == "pdf") return AttachmentPreviewKind::pdf;
  if (mime.starts_with("image/") || listed(image_endings, ending)) return AttachmentPreviewKind::image;
  if (mime.starts_with("text/") || mime == "application/json" || listed(text_endings, ending))
    return AttachmentPreviewKind::text;
  return std::nullopt;
}

std::string guess_attachment_mime(std::string_view file_name) {
  const auto name = ascii_lower(file_name);
  for (const auto& [ending, mime] : mime_table)
    if (name.size() > ending.size() && name.ends_with(ending)) return std::string(mime);
  return "application/octet-stream";
}

std::string human_size(std::int64_t bytes) {
  if (bytes < 1024) return fmt::format("{} B", bytes);
  if (bytes >= 1'048'576) return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1'048'576.0);
  return fmt::format("{:.1f} KB", static_cast<double>(bytes) / 1024.0);
}

std::string too_large_message(const app_core::l10n::AppLocalizations& table) {
  return std::string(table.attachments_file_too_large());
}

std::expected<PickedFile, std::string> check_attachment_file(const app_core::l10n::AppLocalizations& table,
                                                             const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(unreadable_file(table));
  return check_stat(table, info, path);
}

std::expected<ReadFile, std::string> read_attachment_file(const app_core::l10n::AppLocalizations& table,
                                                          const std::string& path) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return std::unexpected(unreadable_file(table));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(unreadable_file(table));
  auto file = check_stat(table, info, path);
  if (!file) return std::unexpected(std::move(file.error()));
  ReadFile read{std::move(*file), {}};
  // A byte beyond the size, so that the read that finds the end needs no more room.
  read.bytes.reserve(std::min(static_cast<std::size_t>(info.st_size), static_cast<std::size_t>(max_attachment_bytes)) +
                     1);
  if (!read_all(fd.get(), read.bytes, static_cast<std::size_t>(max_attachment_bytes)))
    return std::unexpected(unreadable_file(table));
  if (read.bytes.size() > static_cast<std::size_t>(max_attachment_bytes))
    return std::unexpected(too_large_message(table));
  read.file.size = static_cast<std::int64_t>(read.bytes.size());
  return read;
}

std::string safe_save_name(std::string_view stored_name) {
  const auto last_slash = stored_name.find_last_of("/\\");
  const auto base = last_slash == std::string_view::npos ? stored_name : stored_name.substr(last_slash + 1);
  std::string name;
  for (const char c : base)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) name.push_back(c);
  const auto first = name.find_first_not_of('.');
  name = first == std::string::npos ? std::string() : name.substr(first);
  return name.empty() ? std::string("attachment") : name;
}

bool is_not_synced_error(const app_core::services::ServiceError& error) noexcept {
  return error.kind == app_core::services::ErrorKind::NotFound;
}

}  // namespace vault_ui::vault::attachments
