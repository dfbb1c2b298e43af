#include "safecore/api/vault/before_account_read.hpp"

#include <string_view>

#include "safecore/api/rekey/resume.hpp"
#include "safecore/api/shared_vault/recovery.hpp"
#include "safecore/session/state.hpp"

namespace safecore::api::vault {

namespace {

struct SettleStep {
  std::string_view what;
  void (*run)(const std::filesystem::path& data_dir);  // nullptr: not in this build
};

constexpr SettleStep settle_steps[] = {
    {"resume an interrupted key rotation", api::rekey::resume_interrupted_rekey},
    {"recover an interrupted shared-vault rebuild", api::shared_vault::recover_interrupted_rebuild},
};

}  // namespace

void settle_interrupted_changes(const std::filesystem::path& data_dir) {
  for (const SettleStep& step : settle_steps)
    if (step.run != nullptr) step.run(data_dir);
}

void settle_interrupted_changes(session::CoreState& state, const std::filesystem::path& data_dir) {
  settle_interrupted_changes(data_dir);
  state.trash_remover().empty_soon(data_dir);
}

}  // namespace safecore::api::vault
