// The bridge's wire decoders (tools/bridgegen generates them).
//
// Three bytes choose what the rest is read as: the first's lowest bit the
// kind, the next two (little-endian, modulo the count) which one:
//   kind 0      the arguments of a wire function of the core's table (every
//               landed function, in number order): the decoding the core
//               does of each call from the UI, with a reader that keeps the
//               first error instead of ending the process; the job made is
//               dropped, never run
//   kind 1      one transfer record as the UI reads the core's replies
//               (every type of the UI side): decoded, encoded again (with
//               the generated test encoders), and that encoding must decode
//               and encode to the same bytes
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "fuzz/driver/harness.hpp"
#include "generated/apps/orbalen/bridge/generated/codec.hpp"
#include "generated/apps/orbalen/bridge/generated/test_support.hpp"
#include "safecore/bridge/dispatch.hpp"

namespace bridge_wire_harness {

namespace ui = apps::orbalen::bridge::generated;
using safecore::bridge::OnMalformed;
using safecore::bridge::Reader;
using safecore::bridge::Writer;
using Bytes = std::vector<std::uint8_t>;

std::uint8_t* resize(std::uint8_t* data, std::int32_t old_length, std::int32_t new_length) {
  auto* grown = static_cast<std::uint8_t*>(std::realloc(data, static_cast<std::size_t>(new_length)));
  if (grown && new_length > old_length)
    std::memset(grown + old_length, 0, static_cast<std::size_t>(new_length - old_length));
  return grown;
}

template <class T>
Bytes encoded(const T& value) {
  auto* data = static_cast<std::uint8_t*>(std::calloc(8, 1));
  Writer writer(data, 8, &resize, OnMalformed::Error);
  ui::encode(writer, value);
  const bool ok = writer.ok();
  const auto buffer = writer.finish();
  Bytes bytes(buffer.data, buffer.data + buffer.used_length);
  std::free(buffer.data);
  ORBALEN_FUZZ_CHECK(ok);
  return bytes;
}

template <class T>
void check_type(std::span<const std::uint8_t> input) {
  Reader reader(input, OnMalformed::Error);
  T value{};
  ui::decode(reader, value);
  if (!reader.ok()) return;
  const Bytes first = encoded(value);
  Reader again(first, OnMalformed::Error);
  T second{};
  ui::decode(again, second);
  ORBALEN_FUZZ_CHECK(again.ok());
  ORBALEN_FUZZ_CHECK(again.remaining() == 0);
  ORBALEN_FUZZ_CHECK(encoded(second) == first);
}

struct Tables {
  std::vector<safecore::bridge::WireFunction> functions;
  std::vector<void (*)(std::span<const std::uint8_t>)> types;
};

const Tables& tables() {
  static const Tables built = [] {
    Tables t;
    const auto& table = safecore::bridge::wire_table();
    for (std::int32_t n = safecore::bridge::lowest_function_number; n <= safecore::bridge::highest_function_number; ++n)
      if (auto f = table.find(n)) t.functions.push_back(f);
    ui::for_each_type([&]<class T>(std::string_view) { t.types.push_back(&check_type<T>); });
    return t;
  }();
  return built;
}

}  // namespace bridge_wire_harness

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace bridge_wire_harness;
  (void)tables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace bridge_wire_harness;
  if (size < 3) return 0;
  const Tables& t = tables();
  const std::size_t which = data[1] | (static_cast<std::size_t>(data[2]) << 8);
  const std::span<const std::uint8_t> rest(data + 3, size - 3);
  if ((data[0] & 1) == 0) {
    if (t.functions.empty()) return 0;
    Reader arguments(rest, OnMalformed::Error);
    auto job = t.functions[which % t.functions.size()](arguments);
    (void)job;
  } else {
    if (t.types.empty()) return 0;
    t.types[which % t.types.size()](rest);
  }
  return 0;
}
