/* The entry points libsafecore.so exports for the UI, with the C calling
 * convention. Nothing else is exported. The UI binds them by name (dlsym) on
 * the already loaded library; the names below are the contract between the
 * two sides.
 *
 * One call: the UI gets an argument buffer from safecore_bridge_buffer_allocate,
 * fills it with the wire codec (safecore/bridge/wire.hpp), grows it with
 * safecore_bridge_buffer_resize, and hands it to safecore_bridge_dispatch with
 * a function number and a reply port. From then on the buffer belongs to the
 * core, which decodes it on the calling thread, frees it, queues a job and
 * returns. A worker runs the job and posts exactly one reply message (reply
 * kind byte, then the payload) to the port through the post hook.
 */
#ifndef SAFECORE_BRIDGE_ENTRIES_H
#define SAFECORE_BRIDGE_ENTRIES_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A reply handed to the UI without copying. The object itself lives only
 * for the duration of the post call: the post function copies the four
 * fields. `data` and `length` are the reply message; `owner` is the record
 * that owns the bytes. Whoever ends up holding the block calls
 * release(NULL, owner) exactly once, which wipes and frees the bytes. */
typedef struct SafecoreReplyBlock {
  const uint8_t* data;
  int64_t length;
  void* owner;
  void (*release)(void* context, void* owner);
} SafecoreReplyBlock;

/* Posts a reply block to a reply port. Returns true when the UI has taken
 * the block (it will release it), false when the port is closed (the core
 * releases the block at once). Called on worker threads; must be thread-safe. */
typedef bool (*SafecorePostFn)(int64_t port, SafecoreReplyBlock* block);

/* What the UI engine offers the core natively. The core needs nothing from it
 * beyond the version check; it exists so both sides agree on the layout. */
#define SAFECORE_ENGINE_API_VERSION 1
typedef struct SafecoreEngineApi {
  int32_t version;
} SafecoreEngineApi;

/* Called when a UI engine shuts down; the argument is ignored. */
typedef void (*SafecoreShutdownFn)(void* unused);

/* Runs the wire function of `function` (1-211). Unassigned numbers, malformed
 * arguments and a used length that differs from what the arguments take end
 * the process. Takes ownership of the buffer. Never waits for the job. */
void safecore_bridge_dispatch(int32_t function, int64_t reply_port, uint8_t* buffer, int32_t buffer_length,
                              int32_t used_length);

/* No call is synchronous: any call ends the process. */
void safecore_bridge_call_sync(void);

/* The content hash of the bridge definition the core was built from. */
int32_t safecore_bridge_content_hash(void);

/* A zero-filled block of `length` bytes (a negative length is fatal; 0 gives
 * a placeholder address that owns no memory). */
uint8_t* safecore_bridge_buffer_allocate(int32_t length);

/* Grows (added bytes zero) or shrinks a block; returns its possibly moved address. */
uint8_t* safecore_bridge_buffer_resize(uint8_t* buffer, int32_t old_length, int32_t new_length);

/* Wipes and frees a block of that length; nothing for length 0. */
void safecore_bridge_buffer_free(uint8_t* buffer, int32_t length);

/* Stores the UI engine's post function as the reply-posting hook (last one wins). */
void safecore_bridge_set_post_hook(SafecorePostFn post);

/* Binds the UI engine's native API: 0, or -1 when its version does not match. */
intptr_t safecore_bridge_init_engine_api(const SafecoreEngineApi* api);

/* Counts one more live UI engine and returns the callback that engine calls
 * when it shuts down. When the last engine has shut down, replies are dropped. */
SafecoreShutdownFn safecore_bridge_shutdown_callback(void);

/* Would deliver the result of a UI function the core called; the core calls
 * none, so any call ends the process. */
void safecore_bridge_callback_output(int32_t call, uint8_t* buffer, int32_t buffer_length, int32_t used_length);

/* Wipes and frees the bytes of a reply block, then its owner record. */
void safecore_bridge_release_block(void* context, void* owner);

/* A descriptor that becomes readable when something waits for the user
 * (a local client's change, a confirmation, an AI request, a popup hand-off,
 * a relay grant), for the UI to wait on instead of a timer; the UI reads it
 * (8 bytes) to clear it, then asks what is waiting. -1 when there is none. */
int32_t safecore_bridge_attention_descriptor(void);

/* The program is ending: the calls already queued finish, the bridge's
 * workers and the core's own threads are joined, and later calls are dropped
 * without a reply. Called once, after the last UI engine has shut down and
 * before the program returns from main. */
void safecore_shutdown(void);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
namespace safecore::bridge::entry_names {
inline constexpr const char* dispatch = "safecore_bridge_dispatch";
inline constexpr const char* call_sync = "safecore_bridge_call_sync";
inline constexpr const char* content_hash = "safecore_bridge_content_hash";
inline constexpr const char* buffer_allocate = "safecore_bridge_buffer_allocate";
inline constexpr const char* buffer_resize = "safecore_bridge_buffer_resize";
inline constexpr const char* buffer_free = "safecore_bridge_buffer_free";
inline constexpr const char* set_post_hook = "safecore_bridge_set_post_hook";
inline constexpr const char* init_engine_api = "safecore_bridge_init_engine_api";
inline constexpr const char* shutdown_callback = "safecore_bridge_shutdown_callback";
inline constexpr const char* callback_output = "safecore_bridge_callback_output";
inline constexpr const char* release_block = "safecore_bridge_release_block";
inline constexpr const char* attention_descriptor = "safecore_bridge_attention_descriptor";
inline constexpr const char* shutdown = "safecore_shutdown";
}  // namespace safecore::bridge::entry_names
#endif

#endif
