/*
 * Opens a ZIP archive over bytes in memory and answers queries about its entries by index, with
 * libzip's errors turned into text. Control starts at open, which yields the owner of the archive
 * handle; a name is then turned into an index, and the index serves the encryption, size and
 * content queries. Those queries share the handle's one error slot, so its text is copied out
 * before the slot is cleared.
 */
#include "vault_core/import/one_pux/zip_reader.hpp"

#include <zip.h>

#include <algorithm>
#include <utility>

namespace vault_core::import::one_pux {

namespace {

// Takes over the error: the words are copied first, because finishing it can free the string they
// come from. Call it once per error.
std::string error_text(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

// The error belongs to the archive here, so it is only cleared, and the archive stays usable for
// the next query.
std::string archive_error_text(zip_t* archive) {
  zip_error_t* error = zip_get_error(archive);
  std::string text = zip_error_strerror(error);
  zip_error_clear(archive);
  return text;
}

struct FileCloser {
  void operator()(zip_file_t* file) const noexcept { zip_fclose(file); }
};

}  // namespace

void ZipReader::Closer::operator()(zip* archive) const noexcept { zip_discard(archive); }

ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

std::expected<ZipReader, std::string> ZipReader::open(std::span<const std::uint8_t> bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) return std::unexpected(error_text(&error));
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    // A successful open takes over the source; a failed one leaves it with us, so only this path
    // frees it.
    zip_source_free(source);
    return std::unexpected(error_text(&error));
  }
  zip_error_fini(&error);
  // Owned from here on, so the two refusals below discard the archive, after their error text has
  // been built.
  std::unique_ptr<zip, Closer> held(archive);
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0) return std::unexpected(archive_error_text(archive));
  if (static_cast<std::uint64_t>(count) > max_entries) return std::unexpected(std::string("too many entries"));
  return ZipReader(std::move(held), static_cast<std::uint64_t>(count));
}

std::optional<std::string_view> ZipReader::name_at(std::uint64_t index) const {
  // The view points into libzip's own memory and is valid only while the archive is open.
  const char* name = zip_get_name(archive_.get(), index, ZIP_FL_ENC_RAW);
  if (name == nullptr) return std::nullopt;
  return std::string_view(name);
}

std::optional<std::uint64_t> ZipReader::locate(std::string_view name) const {
  const std::string owned(name);  // zip_name_locate needs the terminating zero
  const zip_int64_t index = zip_name_locate(archive_.get(), owned.c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) return std::nullopt;
  return static_cast<std::uint64_t>(index);
}

bool ZipReader::is_encrypted(std::uint64_t index) const {
  zip_stat_t stat;
  zip_stat_init(&stat);
  // An entry whose details do not read counts as not encrypted; read reports such a failure as an
  // error.
  if (zip_stat_index(archive_.get(), index, 0, &stat) != 0) {
    zip_error_clear(archive_.get());
    return false;
  }
  // A field of the record means something only when its bit in valid is set.
  return (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE;
}

std::expected<std::uint64_t, std::string> ZipReader::stated_size(std::uint64_t index) const {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_.get(), index, 0, &stat) != 0) return std::unexpected(archive_error_text(archive_.get()));
  if ((stat.valid & ZIP_STAT_SIZE) == 0) return std::unexpected(std::string("entry size unknown"));
  return stat.size;
}

std::expected<base::SecretBytes, std::string> ZipReader::read(std::uint64_t index, std::uint64_t limit) const {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_.get(), index, 0, &stat) != 0) return std::unexpected(archive_error_text(archive_.get()));
  if ((stat.valid & ZIP_STAT_SIZE) == 0) return std::unexpected(std::string("entry size unknown"));
  // For 100 compressed bytes the ratio check below allows size / 2048 up to 164: a stated 1 MiB
  // gives 512 and is refused, while 300,000 gives 146 and passes. The added 64 leaves room for
  // tiny entries.
  const std::uint64_t size = stat.size;
  if (size > limit) return std::unexpected(std::string("entry larger than allowed"));
  // Deflate cannot get beyond about 1:1032 on any input, nor the other
  // methods on real files; a claim of twice that is a damaged or made-up entry.
  if ((stat.valid & ZIP_STAT_COMP_SIZE) != 0 && size / 2048 > stat.comp_size + 64)
    return std::unexpected(std::string("entry larger than its compressed data can hold"));
  std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive_.get(), index, 0));
  if (!file) return std::unexpected(archive_error_text(archive_.get()));
  // Memory follows the bytes that arrive, not the stated size: a claim of
  // megabytes over a few real bytes costs those few.
  constexpr std::uint64_t first_room = 64 * 1024;
  base::SecretBytes content;
  std::uint64_t filled = 0;
  while (filled < size) {
    if (filled == content.size()) {
      // For 200,000 stated bytes the buffer grows to 65,536, 131,072 and then 200,000; the min
      // keeps it within the stated size, so a completed read leaves no spare bytes.
      const std::uint64_t room = std::min(size, std::max(first_room, filled * 2));
      content.reserve(room);
      content.resize(room);
    }
    const zip_int64_t got = zip_fread(file.get(), content.data() + filled, content.size() - filled);
    if (got < 0) return std::unexpected(std::string(zip_file_strerror(file.get())));
    if (got == 0) return std::unexpected(std::string("entry shorter than stated"));
    filled += static_cast<std::uint64_t>(got);
  }
  // Reading on to the end makes libzip check the CRC; any byte more than
  // stated fails the entry.
  std::uint8_t extra = 0;
  const zip_int64_t more = zip_fread(file.get(), &extra, 1);
  if (more < 0) return std::unexpected(std::string(zip_file_strerror(file.get())));
  if (more > 0) return std::unexpected(std::string("entry longer than stated"));
  return content;
}

}  // namespace vault_core::import::one_pux
