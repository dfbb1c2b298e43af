// Lines as an AI client sends them to `orbalen mcp`: the JSON-RPC loop
// answers each one (the tools' own calls answered by a stand-in, so no
// desktop program is needed), and every line it writes back is one JSON
// object.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/json/value.hpp"
#include "cli/ipc/client_context.hpp"
#include "cli/mcp/server.hpp"
#include "cli/mcp/tools.hpp"
#include "fuzz/driver/harness.hpp"

namespace mcp_messages_harness {

// The real catalogue; a call answers at once as a failed tool result.
class StandInTools : public cli::mcp::ToolBox {
 public:
  explicit StandInTools(cli::ipc::ClientContext& context)
      : real_(cli::mcp::make_tool_box(context, cli::mcp::process_tool_environment())) {}
  base::json::Array tool_catalogue() override { return real_->tool_catalogue(); }
  base::json::Value call_tool(std::string_view, const base::json::Value&) override {
    base::json::Object result;
    result.insert_or_assign("isError", true);
    result.insert_or_assign("content", base::json::Array{});
    return result;
  }

 private:
  std::unique_ptr<cli::mcp::ToolBox> real_;
};

int memory_file(const char* name) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) orbalen::fuzz::fail("memfd_create");
  return fd;
}

}  // namespace mcp_messages_harness

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace mcp_messages_harness;
  // The endpoint is resolved but never reached: an empty folder of our own.
  static char runtime[] = "/tmp/orbalen-fuzz-mcp-XXXXXX";
  if (::mkdtemp(runtime) == nullptr) orbalen::fuzz::fail("mkdtemp");
  std::atexit([] { ::rmdir(runtime); });
  ::setenv("XDG_RUNTIME_DIR", runtime, 1);
  ::unsetenv("ORBALEN_MCP_REEXEC");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mcp_messages_harness;
  const int input = memory_file("mcp-in");
  const int output = memory_file("mcp-out");
  if (size > 0 && ::write(input, data, size) != static_cast<ssize_t>(size)) orbalen::fuzz::fail("write");
  ::lseek(input, 0, SEEK_SET);
  {
    cli::ipc::ClientContext context(cli::ipc::Lang::en);
    StandInTools tools(context);
    (void)cli::mcp::serve(context, tools, cli::mcp::ServerStreams{input, output});
  }
  const off_t written = ::lseek(output, 0, SEEK_CUR);
  std::string replies(static_cast<std::size_t>(written), '\0');
  if (written > 0 && ::pread(output, replies.data(), replies.size(), 0) != written) orbalen::fuzz::fail("pread");
  ::close(input);
  ::close(output);
  for (std::size_t start = 0; start < replies.size();) {
    const std::size_t end = replies.find('\n', start);
    ORBALEN_FUZZ_CHECK(end != std::string::npos);  // whole lines only
    auto reply = base::json::parse_value(std::string_view(replies).substr(start, end - start));
    ORBALEN_FUZZ_CHECK(reply && reply->is_object());
    start = end + 1;
  }
  return 0;
}
