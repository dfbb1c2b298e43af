/*
 * Decodes the arguments of the bridge's own calls, builds their jobs and enters them in a table.
 */
#include "safecore/bridge/builtin_functions.hpp"

#include <string>

#include "safecore/bridge/reply.hpp"

namespace safecore::bridge {

std::unique_ptr<Job> wire_ping(Reader& arguments) {
  // Read here and moved into the job, because the argument buffer is freed before a worker runs
  // it.
  std::string message = arguments.read_text();
  return make_job([message = std::move(message)](Writer& reply) {
    write_value_reply(reply, "orbalen-pong: " + message,
                      [](Writer& out, const std::string& text) { out.write_text(text); });
  });
}

std::unique_ptr<Job> wire_version_info(Reader& /*arguments*/) {
  return make_job([](Writer& reply) {
    // core, crypto, vault, sync, audit: one version for all five in this build
    write_value_reply(reply, component_version, [](Writer& out, std::string_view version) {
      for (int component = 0; component < 5; ++component) out.write_text(version);
    });
  });
}

WireTable builtin_wire_table() {
  // Starts with null functions and false flags, so other numbers find nothing and these two calls
  // run neither in turn nor behind.
  WireTable table;
  table.content_hash = builtin_content_hash;
  table.functions[ping_function_number] = &wire_ping;
  table.functions[version_info_function_number] = &wire_version_info;
  return table;
}

}  // namespace safecore::bridge
