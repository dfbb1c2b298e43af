// What every harness defines (the libFuzzer interface, so a harness also
// builds with other engines) and what the driver offers them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// One input; the return value is ignored. Must not keep state that changes
// what a later input does.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Optional: once per process, before the first input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace orbalen::fuzz {

// A broken property: a finding like a sanitizer report (the process aborts
// and afl-fuzz keeps the input).
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz property broken: %s\n", what);
  std::abort();
}

#define ORBALEN_FUZZ_CHECK(condition)                                      \
  do {                                                                     \
    if (!(condition)) ::orbalen::fuzz::fail(#condition " (" __FILE__ ")"); \
  } while (0)

}  // namespace orbalen::fuzz
