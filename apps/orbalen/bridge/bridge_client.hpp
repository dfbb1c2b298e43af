// The UI's way into the core: one BridgeClient per UI engine.
//
// init() binds the already loaded core library by name (it never loads it:
// the desktop host has done that), compares the content hash of both sides,
// registers the reply-posting hook and the engine's shutdown watcher. After
// that, call() runs one core function:
//
//   1. a fresh argument buffer of 8 bytes from the core, grown through the
//      core's resize entry as the arguments need;
//   2. encode(writer) writes the arguments in the core function's parameter order;
//   3. a one-shot reply port is opened and the dispatcher entry is called;
//      from then on the buffer belongs to the core;
//   4. the reply is decoded on the core's thread that posts it, so that a
//      long one holds up no window, and completes the future on this
//      thread's event loop: kind 0 is decoded with decode(reader); kind 1 is
//      the FfiError for fallible functions (an error for the others); kinds
//      2, 3 and any other fail the future. Bytes after the value are
//      ignored. decode must therefore read only the reply.
//
// A wrapper for `api::vault::vault_item_count` (202: text -> u32, can fail):
//
//   Future<std::uint32_t> vaultItemCount(BridgeClient& bridge, std::string_view vaultId) {
//     return bridge.call<std::uint32_t>(
//         202, Fallible::Yes, [&](Writer& args) { args.write_text(vaultId); },
//         [](Reader& reply) { return reply.read_u32(); });
//   }
//
// A unit result is call<void> with a decoder that reads nothing. Calling
// before init() gives a future that has already failed (State) and allocates
// no buffer. Everything here but decode runs on the thread that made the
// client.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include <QObject>

#include "apps/orbalen/bridge/call_error.hpp"
#include "apps/orbalen/bridge/core_library.hpp"
#include "apps/orbalen/bridge/future.hpp"
#include "apps/orbalen/bridge/port_registry.hpp"
#include "safecore/bridge/wire.hpp"

namespace apps::orbalen::bridge {

using safecore::bridge::Reader;
using safecore::bridge::Writer;

// Whether the core function can fail with an FfiError (has an error decoder).
enum class Fallible : bool { No = false, Yes = true };

// The library name the UI opens the core by.
inline constexpr const char* core_library_name = "libsafecore.so";

class BridgeClient {
 public:
  BridgeClient();
  ~BridgeClient();
  BridgeClient(const BridgeClient&) = delete;
  BridgeClient& operator=(const BridgeClient&) = delete;

  // Binds the loaded library `library_name` and registers with it. Fails
  // with State when already initialised (the first state stays usable) or
  // when the core's content hash differs from `expected_content_hash`, with
  // Library when the library is not loaded or lacks an entry.
  std::expected<void, CallError> init(const std::string& library_name, std::int32_t expected_content_hash);
  bool is_initialised() const noexcept { return core_.has_value(); }
  // The core's attention descriptor; -1 before init() or for a core without one.
  int attention_descriptor() const { return core_ ? core_->attention_descriptor() : -1; }

  template <class T, class Encode, class Decode>
  Future<T> call(std::int32_t function_number, Fallible fallible, Encode&& encode, Decode&& decode) {
    if (!core_) return Future<T>::failed(not_initialised());
    Writer writer = core_->new_argument_writer();
    encode(writer);
    Promise<T> promise;
    Future<T> future = promise.future();
    PortRegistry::Handler handler = [promise, decode = std::forward<Decode>(decode),
                                     fallible](std::span<const std::uint8_t> reply) mutable -> PortRegistry::Delivery {
      return [promise, result = decode_reply<T>(reply, fallible, decode)]() mutable {
        promise.complete(std::move(result));
      };
    };
    if (auto failure = send(function_number, writer, std::move(handler))) return Future<T>::failed(std::move(*failure));
    return future;
  }

  // Reads the reply kind and the error paths. For kind 0 returns a reader
  // positioned at the value; otherwise the call's error.
  static std::expected<Reader, CallError> open_reply(std::span<const std::uint8_t> reply, Fallible fallible);

  // open_reply, then decode(reader) for kind 0, failing on a malformed value.
  template <class T, class Decode>
  static std::expected<T, CallError> decode_reply(std::span<const std::uint8_t> reply, Fallible fallible,
                                                  Decode& decode) {
    auto reader = open_reply(reply, fallible);
    if (!reader) return std::unexpected(std::move(reader.error()));
    if constexpr (std::is_void_v<T>) {
      decode(*reader);
      if (!reader->ok()) return std::unexpected(CallError::wire(*reader->error()));
      return {};
    } else {
      T value = decode(*reader);
      if (!reader->ok()) return std::unexpected(CallError::wire(*reader->error()));
      return value;
    }
  }

  static CallError not_initialised();

 private:
  // Finishes the writer, opens the port and dispatches; an error when the
  // arguments could not be encoded.
  std::optional<CallError> send(std::int32_t function_number, Writer& writer, PortRegistry::Handler handler);

  QObject receiver_;  // replies are delivered on its thread
  std::optional<CoreLibrary> core_;
  SafecoreShutdownFn shutdown_ = nullptr;
};

}  // namespace apps::orbalen::bridge
