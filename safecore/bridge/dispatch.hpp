// The dispatcher's table of wire functions, and the job a wire function
// queues.
//
// A wire function decodes one call's arguments from the argument reader (in
// the core function's parameter order) and returns the job that will run the
// core function on a worker. The dispatcher (safecore/bridge/runtime.hpp)
// does the rest: it checks that the read position equals the used length
// (else the process ends), wipes and frees the argument buffer, queues the
// job and returns. The worker runs the job with a reply writer that already
// sits at position 0, posts what the job wrote as the reply message and frees
// the job.
//
// A wire function for `api::vault::vault_item_count` (202: text -> u32, can fail):
//
//   std::unique_ptr<Job> wire_vault_item_count(Reader& args) {
//     auto vault_id = args.read_text();
//     return make_job([vault_id = std::move(vault_id)](Writer& reply) mutable {
//       write_reply(reply, api::vault::vault_item_count(std::move(vault_id)),
//                   [](Writer& out, std::uint32_t count) { out.write_u32(count); });
//     });
//   }
//
// The reader's policy is Fatal: a malformed argument never returns to the
// wire function. Decoded secrets (passwords) belong in wiping types
// (Reader::read_secret_text).
//
// Exactly one source file of a core library defines wire_table(): the
// generated wire functions do for libsafecore.so; until they exist,
// safecore/bridge/builtin_table.cpp serves the bridge's own functions. The
// table source is compiled into the shared library only, never into
// safecore_internal, so a test core can bring a table of its own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "safecore/bridge/wire.hpp"

namespace safecore::bridge {

// One call, decoded: owns its arguments and knows which core function to run.
class Job {
 public:
  virtual ~Job() = default;
  // Runs the core function and writes the whole reply message: the reply
  // kind byte, then the payload (see safecore/bridge/reply.hpp). Runs on a
  // worker thread; the writer's policy is Fatal.
  virtual void run(Writer& reply) = 0;
};

// A job made of a callable `void(Writer& reply)` that owns the arguments.
template <class Body>
class CallableJob final : public Job {
 public:
  explicit CallableJob(Body body) : body_(std::move(body)) {}
  void run(Writer& reply) override { body_(reply); }

 private:
  Body body_;
};

template <class Body>
std::unique_ptr<Job> make_job(Body&& body) {
  return std::make_unique<CallableJob<std::decay_t<Body>>>(std::forward<Body>(body));
}

// Decodes the arguments of one function number and returns its job.
using WireFunction = std::unique_ptr<Job> (*)(Reader& arguments);

inline constexpr std::int32_t lowest_function_number = 1;
inline constexpr std::int32_t highest_function_number = 214;

struct WireTable {
  // The content hash of the bridge definition this table was made from; the
  // UI compares it with its own at initialisation.
  std::int32_t content_hash = 0;
  // Indexed by function number; index 0 and unassigned numbers stay null.
  std::array<WireFunction, highest_function_number + 1> functions{};
  // The numbers whose calls run one at a time in the order they were asked.
  std::array<bool, highest_function_number + 1> in_turn{};
  // The numbers whose calls run behind the user's back: on workers that
  // stand back for every other thread, so that the window's thread never
  // waits for a core behind them.
  std::array<bool, highest_function_number + 1> behind{};

  WireFunction find(std::int32_t number) const noexcept {
    if (number < lowest_function_number || number > highest_function_number) return nullptr;
    return functions[static_cast<std::size_t>(number)];
  }
  bool runs_in_turn(std::int32_t number) const noexcept {
    return find(number) != nullptr && in_turn[static_cast<std::size_t>(number)];
  }
  bool runs_behind(std::int32_t number) const noexcept {
    return find(number) != nullptr && behind[static_cast<std::size_t>(number)];
  }
};

// The table of this core library (see above for who defines it).
const WireTable& wire_table();

}  // namespace safecore::bridge
