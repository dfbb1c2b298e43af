/* Test-only entries of the UI's end-to-end test core: what a test must do
 * inside the loaded core that no bridge function does. Each returns 0 on
 * success. The data directory is the core's own (ORBALEN_DATA_DIR). */
#ifndef ORBALEN_TEST_CORE_HOOKS_H
#define ORBALEN_TEST_CORE_HOOKS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes "account.json" for `password` with the client-minimum key
 * derivation, as the first vault creation would have. */
int orbalen_test_seed_account(const char* password);

/* Opens the vaults for a timed AI access grant of `minutes` for the client
 * "agent", as the approval relay's grant answer does while the desktop is
 * locked. */
int orbalen_test_unlock_for_ai_grant(const char* password, int32_t minutes);

/* Keeps the item's current file as its conflict copy `number`. */
int orbalen_test_keep_conflict_copy(const char* vault_id, const char* item_id, uint32_t number);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
namespace apps::orbalen::bridge::testing::hook_names {
inline constexpr const char* seed_account = "orbalen_test_seed_account";
inline constexpr const char* unlock_for_ai_grant = "orbalen_test_unlock_for_ai_grant";
inline constexpr const char* keep_conflict_copy = "orbalen_test_keep_conflict_copy";
}  // namespace apps::orbalen::bridge::testing::hook_names
#endif

#endif
