// A remote store that hands every call to another one: the base of the
// decorators the sync API puts around the store a round uses. Every virtual
// of RemoteStore is forwarded here, so a decorator overrides only what it
// changes and a method added to the interface is forwarded in one place.
#pragma once

#include "sync_core/remote_store.hpp"

namespace safecore::api::sync {

class ForwardingStore : public sync_core::RemoteStore {
 public:
  explicit ForwardingStore(const sync_core::RemoteStore& inner) : inner_(inner) {}

  sync_core::SyncResult<std::vector<sync_core::RemoteFileEntry>> list() const override { return inner_.list(); }
  sync_core::SyncResult<std::vector<sync_core::RemoteFileEntry>> list_under(std::string_view prefix) const override {
    return inner_.list_under(prefix);
  }
  sync_core::SyncResult<std::vector<std::uint8_t>> get(std::string_view path) const override {
    return inner_.get(path);
  }
  sync_core::SyncResult<void> put(std::string_view path, std::span<const std::uint8_t> bytes) const override {
    return inner_.put(path, bytes);
  }
  sync_core::SyncResult<void> put_staged(std::string_view path, std::span<const std::uint8_t> bytes) const override {
    return inner_.put_staged(path, bytes);
  }
  sync_core::SyncResult<void> flush_staged() const override { return inner_.flush_staged(); }
  sync_core::SyncResult<sync_core::VersionedBytes> get_versioned(std::string_view path) const override {
    return inner_.get_versioned(path);
  }
  sync_core::SyncResult<std::optional<sync_core::VersionedBytes>> get_if_changed(
      std::string_view path, const std::string& known) const override {
    return inner_.get_if_changed(path, known);
  }
  sync_core::SyncResult<sync_core::ConditionalPut> put_if(std::string_view path, std::span<const std::uint8_t> bytes,
                                                          const std::optional<std::string>& expected) const override {
    return inner_.put_if(path, bytes, expected);
  }
  sync_core::SyncResult<std::optional<std::string>> acquire_lock(std::string_view path) const override {
    return inner_.acquire_lock(path);
  }
  sync_core::SyncResult<void> release_lock(std::string_view path, const std::string& token) const override {
    return inner_.release_lock(path, token);
  }
  sync_core::SyncResult<void> delete_file(std::string_view path) const override { return inner_.delete_file(path); }
  sync_core::SyncResult<sync_core::RemoteFileMeta> head(std::string_view path) const override {
    return inner_.head(path);
  }
  std::uint32_t max_concurrency() const override { return inner_.max_concurrency(); }
  bool is_materialized(std::string_view path) const override { return inner_.is_materialized(path); }
  bool reserved_operation() const override { return inner_.reserved_operation(); }
  std::optional<std::string> published_vault_id() const override { return inner_.published_vault_id(); }
  std::optional<std::int64_t> server_time_ms() const override { return inner_.server_time_ms(); }

 protected:
  const sync_core::RemoteStore& inner() const noexcept { return inner_; }

 private:
  const sync_core::RemoteStore& inner_;
};

}  // namespace safecore::api::sync
