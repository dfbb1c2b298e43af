#include "safecore/account_store/files.hpp"

#include <system_error>

#include "base/io_error.hpp"
#include "base/json/codec.hpp"
#include "safecore/account_store/account_lock.hpp"
#include "safecore/files.hpp"
#include "safecore/json_files.hpp"
#include "vault_core/records/key_records.hpp"
#include "vault_core/types/text.hpp"

template <>
struct base::json::Record<safecore::account_store::PasswordMeta> {
  using T = safecore::account_store::PasswordMeta;
  static constexpr std::string_view name = "PasswordMeta";
  static constexpr auto fields = std::make_tuple(required("changed_at", &T::changed_at));
};

namespace safecore::account_store {

using base::json::Layout;

std::expected<crypto_core::AccountKeySet, FfiError> load_account(const path& data_dir) {
  return read_json_file<crypto_core::AccountKeySet>(data_dir / account_file_name);
}

std::expected<void, FfiError> save_account(const path& data_dir, const crypto_core::AccountKeySet& account) {
  auto lock = AccountFileLock::acquire(data_dir);
  if (!lock) return std::unexpected(std::move(lock.error()));
  return detail::write_account(data_dir, account);
}

namespace detail {
std::expected<void, FfiError> write_account(const path& data_dir, const crypto_core::AccountKeySet& account) {
  return write_json_file(data_dir / account_file_name, account, Layout::pretty);
}
}  // namespace detail

bool has_key_slot(const path& folder) noexcept {
  std::error_code error;
  const auto status = std::filesystem::status(folder / key_slot_file_name, error);
  return !error && std::filesystem::exists(status);
}

std::expected<crypto_core::VaultKeySlot, FfiError> load_key_slot(const path& vault_folder) {
  return read_json_file<crypto_core::VaultKeySlot>(vault_folder / key_slot_file_name);
}

std::expected<void, FfiError> save_key_slot(const path& vault_folder, const crypto_core::VaultKeySlot& slot) {
  return write_json_file(vault_folder / key_slot_file_name, slot, Layout::pretty);
}

std::expected<void, FfiError> save_password_hint(const path& data_dir, std::optional<std::string_view> hint) {
  const path file = data_dir / password_hint_file_name;
  const std::string_view trimmed = hint ? vault_core::trim_white_space(*hint) : std::string_view();
  if (!trimmed.empty()) {
    // Replaced atomically like every other file of the account.
    auto written = write_file_atomic(file, trimmed);
    if (!written) return std::unexpected(FfiError::from_io_error(std::move(written.error())));
    return {};
  }
  std::error_code error;
  std::filesystem::remove(file, error);
  if (error)
    return std::unexpected(FfiError::from_io_error(base::IoError::from_error_code(error, "remove " + file.string())));
  return {};
}

std::int64_t load_password_meta(const path& data_dir) noexcept {
  auto text = read_file(data_dir / password_meta_file_name);
  if (!text) return 0;
  auto meta = base::json::read<PasswordMeta>(*text);
  return meta ? meta->changed_at : 0;
}

std::expected<void, FfiError> save_password_meta(const path& data_dir, std::int64_t changed_at) {
  return write_json_file(data_dir / password_meta_file_name, PasswordMeta{changed_at}, Layout::compact);
}

}  // namespace safecore::account_store
