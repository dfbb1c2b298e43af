#include "safecore/tests/sync_join_support.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "safecore/session/lock.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace sync_join_support {

namespace fs = std::filesystem;
namespace sync = safecore::api::sync;

FreshComputer::FreshComputer() : state_(std::make_unique<safecore::session::CoreState>(clock_)) {
  state_->set_store_retry_first_pause(safecore::test::store_retry_pause);
}

FreshComputer::~FreshComputer() { (void)safecore::session::lock_all(*state_); }

void FreshComputer::use() const { ::setenv("ORBALEN_DATA_DIR", dir_.path().c_str(), 1); }

safecore::CoreResult<sync::BootstrapResult> FreshComputer::join(sync::JoinRequest request) {
  return sync::bootstrap_vault_from_sync(state(), std::move(request));
}

sync::JoinRequest folder_join(const fs::path& folder, std::string_view password) {
  sync::JoinRequest request;
  request.config.provider = "local_folder";
  request.config.folder_path = folder.string();
  request.master_password = base::SecretString(password);
  return request;
}

ItemsSeen active_vault_items(safecore::session::CoreState& state) {
  ItemsSeen seen;
  auto active = state.current_vault_id();
  if (!active) return seen;
  auto read = state.with_session(*active, [&](safecore::session::Session& s) -> safecore::CoreResult<void> {
    auto listed = s.manager.listing().list_items(s.keys, vault_core::manager::ItemListFilter::live_and_archived());
    if (!listed) return std::unexpected(safecore::FfiError::from_core_error(listed.error()));
    for (const auto& entry : *listed) {
      auto payload = s.manager.get_item(s.keys, entry.id);
      if (!payload) return std::unexpected(safecore::FfiError::from_core_error(payload.error()));
      auto& files = seen[std::string(payload->title.view())];
      for (const auto& ref : payload->attachments) {
        auto bytes = s.manager.attachments().read_attachment(s.keys, entry.id, ref.id);
        if (!bytes) return std::unexpected(safecore::FfiError::from_core_error(bytes.error()));
        files[std::string(ref.filename.view())] = std::string(bytes->begin(), bytes->end());
      }
    }
    return {};
  });
  if (!read) ADD_FAILURE() << read.error().describe();
  return seen;
}

std::vector<std::string> tree_of(const fs::path& folder) {
  std::vector<std::string> entries;
  std::error_code error;
  if (!fs::exists(folder, error)) return entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    entries.push_back(entry.path().lexically_relative(folder).string());
  std::ranges::sort(entries);
  return entries;
}

FolderDigest digest_of(const fs::path& folder) {
  FolderDigest files;
  for (const auto& entry : tree_of(folder))
    if (fs::is_regular_file(folder / entry))
      files[entry] = std::hash<std::string>{}(safecore::test::read_text(folder / entry));
  return files;
}

std::string digest_difference(const FolderDigest& before, const FolderDigest& after) {
  std::string difference;
  for (const auto& [name, hash] : before) {
    const auto found = after.find(name);
    if (found == after.end())
      difference += "removed " + name + "\n";
    else if (found->second != hash)
      difference += "changed " + name + "\n";
  }
  for (const auto& [name, hash] : after)
    if (!before.contains(name)) difference += "added " + name + "\n";
  return difference;
}

}  // namespace sync_join_support
