#include "sync_core/engine/attachments.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "sync_core/engine/files.hpp"
#include "sync_core/labels.hpp"
#include "vault_core/store/attachment_removals.hpp"
#include "vault_core/store/paths.hpp"

namespace sync_core::engine {

std::string attachment_marker_text(const base::Uuid& vault_id, const base::Uuid& attachment_id) {
  return std::string(labels::attachment_deletion) + "|" + vault_id.to_string() + "|" + attachment_id.to_string();
}

namespace {

constexpr std::string_view blob_suffix = ".blob";
constexpr std::string_view marker_suffix = ".deleted";

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The id of prefix + UUID + suffix; none for any other name.
std::optional<base::Uuid> id_between(std::string_view path, std::string_view prefix, std::string_view suffix) {
  if (!path.starts_with(prefix) || !path.ends_with(suffix) || path.size() < prefix.size() + suffix.size())
    return std::nullopt;
  auto id = base::parse_uuid(path.substr(prefix.size(), path.size() - prefix.size() - suffix.size()));
  return id ? std::optional(*id) : std::nullopt;
}

class AttachmentExchange {
 public:
  AttachmentExchange(const SyncContext& context, SyncReport& report)
      : context_(context), report_(report), prefix_(context.vault_id.to_string() + "/attachments/") {}

  std::uint32_t sent() const noexcept { return sent_; }

  void run() {
    auto listing = context_.store.list_under(prefix_);
    // No attachments folder yet (the first round of a vault): nothing there.
    if (!listing && listing.error().is<SyncError::RemoteNotFound>()) listing = std::vector<RemoteFileEntry>{};
    if (!listing) {
      warn(warning_kind_of(listing.error(), SyncWarningKind::other),
           "attachments: list remote failed: " + listing.error().display());
      read_local_blobs();
      report_.attachments_not_synced += std::max<std::uint32_t>(1, static_cast<std::uint32_t>(local_blobs_.size()));
      return;
    }
    classify(*listing);
    publish_removals();
    read_local_blobs();
    for (const auto& id : local_blobs_)
      if (deleted_.contains(id)) remove_local(id);
    for (const auto& id : local_blobs_)
      if (!deleted_.contains(id) && !remote_blobs_.contains(id)) upload(id);
    for (const auto& id : remote_blobs_)
      if (!deleted_.contains(id) && !local_blobs_.contains(id)) download(id);
  }

 private:
  void warn(SyncWarningKind kind, std::string text) { report_.warn(kind, std::move(text)); }
  std::string blob_path(const base::Uuid& id) const { return prefix_ + id.to_string() + std::string(blob_suffix); }
  std::string marker_path(const base::Uuid& id) const { return prefix_ + id.to_string() + std::string(marker_suffix); }

  bool marker_verifies(const std::string& path, const base::Uuid& id) const {
    auto sealed = context_.store.get(path);
    if (!sealed || sealed->empty()) return false;
    auto plain = context_.sealer.open(*sealed);
    if (!plain) return false;
    const std::string expected = attachment_marker_text(context_.vault_id, id);
    return std::equal(plain->begin(), plain->end(), expected.begin(), expected.end(),
                      [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
  }

  void classify(const std::vector<RemoteFileEntry>& listing) {
    std::size_t unsigned_markers = 0;
    for (const auto& entry : listing) {
      if (auto id = id_between(entry.path, prefix_, blob_suffix)) {
        remote_blobs_.insert(*id);
      } else if (auto marked = id_between(entry.path, prefix_, marker_suffix)) {
        if (marker_verifies(entry.path, *marked))
          deleted_.insert(*marked);
        else
          ++unsigned_markers;
      }
    }
    if (unsigned_markers > 0)
      warn(SyncWarningKind::other, "attachments: ignored " + std::to_string(unsigned_markers) +
                                       " deletion marker(s) that are not signed by this vault");
  }

  void publish_removals() {
    std::vector<base::Uuid> stored;
    for (const auto& id : vault_core::read_attachment_removals(context_.vault_folder)) {
      auto sealed = context_.sealer.seal(bytes_of(attachment_marker_text(context_.vault_id, id)));
      if (!sealed) {
        warn(warning_kind_of(sealed.error(), SyncWarningKind::other),
             "attachments: seal deletion of " + id.to_string() + " failed: " + sealed.error().display());
        continue;
      }
      if (auto put = context_.store.put(marker_path(id), *sealed); !put) {
        warn(warning_kind_of(put.error(), SyncWarningKind::other),
             "attachments: mark " + id.to_string() + " deleted failed: " + put.error().display());
      } else {
        (void)context_.store.delete_file(blob_path(id));
        remote_blobs_.erase(id);
        stored.push_back(id);
        ++sent_;
      }
      deleted_.insert(id);
    }
    if (auto cleared = vault_core::clear_attachment_removals(context_.vault_folder, stored); !cleared)
      warn(SyncWarningKind::other, "attachments: clear removal log failed: " + cleared.error().describe());
  }

  void read_local_blobs() {
    std::error_code error;
    std::filesystem::directory_iterator it(vault_core::attachments_dir(context_.vault_folder), error);
    if (error) return;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
      if (error) return;
      if (auto id = id_between(it->path().filename().string(), "", blob_suffix)) local_blobs_.insert(*id);
    }
  }

  void remove_local(const base::Uuid& id) {
    std::error_code ignored;
    std::filesystem::remove(vault_core::attachment_blob_path(context_.vault_folder, id), ignored);
  }

  void upload(const base::Uuid& id) {
    auto bytes = read_whole_file(vault_core::attachment_blob_path(context_.vault_folder, id));
    auto sent = bytes ? context_.store.put(blob_path(id), *bytes) : SyncResult<void>(std::unexpected(bytes.error()));
    if (!sent) {
      warn(warning_kind_of(sent.error(), SyncWarningKind::other),
           "attachments: upload " + id.to_string() + " failed: " + sent.error().display());
      ++report_.attachments_not_synced;
    } else {
      ++sent_;
    }
  }

  void download(const base::Uuid& id) {
    auto bytes = context_.store.get(blob_path(id));
    auto written = bytes ? write_atomic(vault_core::attachment_blob_path(context_.vault_folder, id), *bytes)
                         : SyncResult<void>(std::unexpected(std::move(bytes.error())));
    if (!written) {
      warn(warning_kind_of(written.error(), SyncWarningKind::other),
           "attachments: download " + id.to_string() + " failed: " + written.error().display());
      ++report_.attachments_not_synced;
    }
  }

  const SyncContext& context_;
  SyncReport& report_;
  const std::string prefix_;
  std::set<base::Uuid> remote_blobs_, deleted_, local_blobs_;
  std::uint32_t sent_ = 0;
};

}  // namespace

std::uint32_t sync_attachments(const SyncContext& context, SyncReport& report) {
  AttachmentExchange exchange(context, report);
  exchange.run();
  return exchange.sent();
}

}  // namespace sync_core::engine
