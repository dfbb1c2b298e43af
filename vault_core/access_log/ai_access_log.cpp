#include "vault_core/access_log/ai_access_log.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "crypto_core/item.hpp"
#include "vault_core/records/key_records.hpp"
#include "vault_core/store/files.hpp"

namespace vault_core {

std::optional<AiAccessLog> AiAccessLog::deserialize(std::span<const std::uint8_t> file_bytes,
                                                    const crypto_core::VaultKeys& keys) {
  auto blob = read_record<crypto_core::EncryptedItemBlob>(as_text(file_bytes));
  if (!blob) return std::nullopt;
  auto plaintext = crypto_core::open_item(*blob, ai_access_log_seal_id, keys);
  if (!plaintext) return std::nullopt;
  auto log = base::json::read<AiAccessLog>(as_text(*plaintext));
  if (!log || log->schema_version > ai_access_log_schema_version) return std::nullopt;
  return std::move(*log);
}

}  // namespace vault_core

namespace vault_core::ai_access_log {

Path log_path(const Path& vault_folder) { return vault_folder / ai_access_log_file_name; }

AiAccessLog read(const Path& vault_folder, const crypto_core::VaultKeys& keys) {
  auto bytes = read_file(log_path(vault_folder));
  if (!bytes) return {};
  auto log = AiAccessLog::deserialize(*bytes, keys);
  return log ? std::move(*log) : AiAccessLog{};
}

VaultResult<void> clear(const Path& vault_folder) {
  const Path path = log_path(vault_folder);
  std::error_code ec;
  if (std::filesystem::remove(path, ec) || !ec) return {};
  return std::unexpected(VaultError::io("remove " + path.string() + ": " + ec.message(), ec.value()));
}

}  // namespace vault_core::ai_access_log
