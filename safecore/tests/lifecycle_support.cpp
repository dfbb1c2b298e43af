#include "safecore/tests/lifecycle_support.hpp"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "base/log.hpp"

namespace safecore::test {

namespace fs = std::filesystem;

DataDirFixture::DataDirFixture() : env_("ORBALEN_DATA_DIR", base_.path().c_str()), data_(base_.path() / "orbalen") {}

std::set<std::string> DataDirFixture::tree() const {
  std::set<std::string> out;
  std::error_code error;
  if (!fs::exists(data_, error)) return out;
  for (auto it = fs::recursive_directory_iterator(data_); it != fs::recursive_directory_iterator(); ++it) {
    std::string name = it->path().lexically_relative(data_).generic_string();
    if (it->is_directory()) name += "/";
    out.insert(name);
  }
  return out;
}

api::vault::CreateVaultOutput DataDirFixture::create(std::optional<std::string> vault_id, std::string_view password) {
  auto created = api::vault::create_vault(state, base::SecretString(password), std::move(vault_id), fast_kdf);
  if (!created) throw std::runtime_error("create_vault failed: " + created.error().describe());
  return std::move(*created);
}

}  // namespace safecore::test
