// The parts of a LAN sync request the connection layer reads itself: the
// input's lines taken as method, path, query and Authorization value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/utf8.hpp"
#include "fuzz/driver/harness.hpp"
#include "fuzz/driver/round_trip.hpp"
#include "safecore/lan_sync/server/request_reading.hpp"

namespace lan_request_harness {

std::string_view next_line(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return line;
}

}  // namespace lan_request_harness

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lan_request_harness;
  namespace server = safecore::lan_sync::server;
  std::string_view rest = orbalen::fuzz::as_text(data, size);
  const std::string_view method = next_line(rest), path = next_line(rest), query = next_line(rest);
  const std::string_view authorization = next_line(rest);
  (void)server::is_pairing_request(method, path);
  ORBALEN_FUZZ_CHECK(base::is_valid_utf8(server::percent_decode(path)));
  if (auto decoded = server::path_parameter(query)) ORBALEN_FUZZ_CHECK(base::is_valid_utf8(*decoded));
  if (auto token = server::bearer_token(authorization)) ORBALEN_FUZZ_CHECK(token->size() + 7 == authorization.size());
  return 0;
}
