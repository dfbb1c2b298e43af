// The main of every harness. Under afl-fuzz: persistent mode, the inputs
// taken from shared memory, many per process (a new process only after a
// crash or a hang: its set-up counts into its first input's time). Run by hand: each file named
// on the command line once (to replay a crash or a seed), else standard input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/driver/harness.hpp"

#ifdef __AFL_FUZZ_TESTCASE_LEN
__AFL_FUZZ_INIT();
#endif

extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int*, char***) { return 0; }

namespace {

// Each input in a heap block of its exact size, so that a read past its end
// is an AddressSanitizer report rather than a read of the next bytes.
void run_one(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> copy(data, data + size);
  LLVMFuzzerTestOneInput(copy.data(), copy.size());
}

std::vector<std::uint8_t> read_all(std::FILE* in) {
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  LLVMFuzzerInitialize(&argc, &argv);
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      std::FILE* in = std::fopen(argv[i], "rb");
      if (!in) {
        std::perror(argv[i]);
        return 2;
      }
      const auto bytes = read_all(in);
      std::fclose(in);
      run_one(bytes.data(), bytes.size());
    }
    return 0;
  }
#ifdef __AFL_FUZZ_TESTCASE_LEN
  const unsigned char* buffer = __AFL_FUZZ_TESTCASE_BUF;
  while (__AFL_LOOP(1000000)) run_one(buffer, static_cast<std::size_t>(__AFL_FUZZ_TESTCASE_LEN));
#else
  const auto bytes = read_all(stdin);
  run_one(bytes.data(), bytes.size());
#endif
  return 0;
}
