/*
 * Connects one UI engine to the core library and carries its calls. init() must succeed first, as
 * send() uses core_ unchecked; call() tests for that. Each call opens a port under the address of
 * receiver_, the same key by which the destructor closes whatever is still open. Replies come back
 * through open_reply, which sorts them by their first byte into a value to decode or an error.
 */
#include "apps/orbalen/bridge/bridge_client.hpp"

#include <fmt/format.h>

namespace apps::orbalen::bridge {

namespace {

// How many reply bytes an error text shows at most.
constexpr std::size_t shown_reply_bytes = 64;

// 70 bytes print as the first 64 followed by " ... (70 bytes)", so a long reply cannot flood the
// error text.
std::string hex_bytes(std::span<const std::uint8_t> bytes) {
  std::string out;
  const std::size_t shown = std::min(bytes.size(), shown_reply_bytes);
  for (std::size_t i = 0; i < shown; ++i) out += fmt::format("{}{:02x}", i ? " " : "", bytes[i]);
  if (shown < bytes.size()) out += fmt::format(" ... ({} bytes)", bytes.size());
  return out;
}

}  // namespace

BridgeClient::BridgeClient() = default;

BridgeClient::~BridgeClient() {
  // Replies still on their way are refused from now on; then the core
  // learns that this engine is gone.
  PortRegistry::process().close_all(&receiver_);
  // Null unless init() got as far as fetching it.
  if (shutdown_) shutdown_(nullptr);
}

CallError BridgeClient::not_initialised() {
  return CallError::make(CallErrorKind::State,
                         "the bridge is not initialised: await its initialisation before calling the core");
}

std::expected<void, CallError> BridgeClient::init(const std::string& library_name, std::int32_t expected_content_hash) {
  if (core_) return std::unexpected(CallError::make(CallErrorKind::State, "the bridge must not be initialised twice"));
  auto library = CoreLibrary::open(library_name);
  if (!library) return std::unexpected(std::move(library.error()));

  const std::int32_t core_hash = library->content_hash();
  // Compared before anything is registered, so a mismatch leaves no hook behind and the client
  // uninitialised.
  if (core_hash != expected_content_hash) {
    return std::unexpected(CallError::make(
        CallErrorKind::State,
        fmt::format("content hash mismatch: the UI was built with {} and the core reports {}; the UI and the core "
                    "were built from different bridge definitions",
                    expected_content_hash, core_hash)));
  }

  library->set_post_hook(&PortRegistry::post_to_process);
  const SafecoreEngineApi engine_api{SAFECORE_ENGINE_API_VERSION};
  library->init_engine_api(&engine_api);  // the core needs nothing from it
  if (!shutdown_) shutdown_ = library->shutdown_callback();
  // Set last, because a filled core_ is what makes is_initialised() true and lets call() through.
  core_ = std::move(*library);
  return {};
}

std::optional<CallError> BridgeClient::send(std::int32_t function_number, Writer& writer,
                                            PortRegistry::Handler handler) {
  // The buffer leaves the writer even when encoding failed, so the error path has to hand it back
  // to the core itself.
  const safecore::bridge::FinishedBuffer arguments = writer.finish();
  if (!writer.ok()) {
    core_->free_buffer(arguments.data, arguments.data ? arguments.buffer_length : 0);
    return CallError::wire(*writer.error());
  }
  // Opened once the arguments are known to be good, so a failed encoding leaves no port waiting
  // for a reply.
  const std::int64_t port = PortRegistry::process().open(&receiver_, std::move(handler));
  core_->dispatch(function_number, port, arguments.data, arguments.buffer_length, arguments.used_length);
  return std::nullopt;
}

// Static and free of members, as decoding happens on the thread that posts the reply.
std::expected<Reader, CallError> BridgeClient::open_reply(std::span<const std::uint8_t> reply, Fallible fallible) {
  Reader reader(reply, safecore::bridge::OnMalformed::Error);
  const std::uint8_t kind = reader.read_u8();
  if (!reader.ok()) return std::unexpected(CallError::wire(*reader.error()));
  switch (kind) {
    // The kind byte has been read, so the reader stands at the value.
    case 0: return reader;
    case 1: {
      if (fallible == Fallible::No) {
        return std::unexpected(
            CallError::make(CallErrorKind::NoErrorDecoder,
                            "an error reply arrived for a function without an error decoder: " + hex_bytes(reply)));
      }
      FfiError error = decode_ffi_error(reader);
      // A truncated error reply is reported as a wire error, not as a half-read FfiError.
      if (!reader.ok()) return std::unexpected(CallError::wire(*reader.error()));
      return std::unexpected(CallError::ffi(std::move(error)));
    }
    case 2: return std::unexpected(CallError::make(CallErrorKind::StreamClosed, "the reply stream was closed"));
    case 3: {
      std::string text = reader.read_text();
      if (!reader.ok()) return std::unexpected(CallError::wire(*reader.error()));
      return std::unexpected(CallError::make(CallErrorKind::Failure, std::move(text)));
    }
    default:
      return std::unexpected(
          CallError::make(CallErrorKind::UnsupportedMessage, fmt::format("Unsupported message (action={})", kind)));
  }
}

}  // namespace apps::orbalen::bridge
