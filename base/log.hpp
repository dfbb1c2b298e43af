// Log lines: one line per event to standard error, no levels, no timestamps.
// Never pass a secret; name its kind instead.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Writes the line and a newline in one write, so lines of threads never interleave.
void log_line(std::string_view line);

// "[Orbalen] <what>: <error>" for a failure that does not stop the operation.
void log_failure(std::string_view what, std::string_view error);

// "[<tag>] <message>", for the component tags threads report under ("native-pipe").
void log_tagged(std::string_view tag, std::string_view message);

namespace testing {
// Redirects log lines (without the newline) to a sink; nullptr restores standard error.
using LogSink = void (*)(std::string_view line);
void set_log_sink(LogSink sink) noexcept;
}  // namespace testing

}  // namespace base
