#include "safecore/api/shared_vault/recovery.hpp"

#include <string>
#include <system_error>
#include <vector>

#include "base/log.hpp"
#include "safecore/files.hpp"
#include "safecore/lifecycle/path_text.hpp"

namespace safecore::api::shared_vault {

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> entries_in_listing_order(const fs::path& data_dir) {
  std::vector<fs::path> entries;
  std::error_code error;
  for (fs::directory_iterator it(data_dir, error), end; !error && it != end; it.increment(error))
    entries.push_back(it->path());
  return entries;
}

bool path_present(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// The previous content goes back only where no vault folder is: an existing
// one is the finished rebuild and must not be replaced.
void restore_old_folder(const fs::path& data_dir, const fs::path& entry, std::size_t infix_at) {
  const fs::path target = data_dir / entry.filename().native().substr(0, infix_at);
  if (infix_at == 0 || path_present(target)) return;
  if (auto renamed = rename_no_replace(entry, target); !renamed)
    base::log_line("[Orbalen] shared vault recovery " + lifecycle::path_text(entry.filename()) + ": " +
                   renamed.error().describe());
}

}  // namespace

void recover_interrupted_rebuild(const fs::path& data_dir) {
  for (const fs::path& entry : entries_in_listing_order(data_dir)) {
    // The infixes are ASCII, so the raw name finds them where its text would.
    const std::string name = entry.filename().native();
    if (const auto old_at = name.find(old_folder_infix); old_at != std::string::npos)
      restore_old_folder(data_dir, entry, old_at);
    else if (name.find(new_folder_infix) != std::string::npos)
      (void)remove_tree(entry);
  }
}

}  // namespace safecore::api::shared_vault
