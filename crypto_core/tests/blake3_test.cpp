/*
 * Checks BLAKE3 hashing and key derivation in three ways: against the published vectors, against
 * the hasher itself when fed in pieces or copied midway, and against the b3sum program. The
 * one-shot helpers turn each result into hex, which the other checks compare with. The vectors
 * come from a JSON file; for b3sum the input is written to a temporary file and the program is run
 * as a child process, with its trimmed output as the expected value. A missing vector file or
 * b3sum makes tests fail, not skip.
 */
#include "crypto_core/blake3.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/encoding.hpp"

// POSIX leaves it to the program to declare this. It hands the child the environment of the test
// process.
extern char** environ;

namespace blake3_test {

namespace b3 = crypto_core::blake3;
using Bytes = std::vector<std::uint8_t>;

// The official vectors' input: 0, 1, ..., 250, 0, 1, ...
Bytes vector_input(std::size_t length) {
  Bytes input(length);
  // 251 shares no factor with 64 or 1024, so neighbouring blocks and chunks hold different bytes
  // and a mix-up in their order changes the hash.
  for (std::size_t i = 0; i < length; ++i) input[i] = static_cast<std::uint8_t>(i % 251);
  return input;
}

// A different filler for the checks against b3sum, so they cover other bytes.
Bytes pseudo_random(std::size_t length) {
  Bytes out(length);
  // The seed must not be zero, because the shifts and xors would then yield zero for ever. Being
  // fixed, it gives the same bytes on each run, and a shorter result is a prefix of a longer one.
  std::uint32_t state = 0x12345678u;
  for (auto& byte : out) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<std::uint8_t>(state);
  }
  return out;
}

// Feeds the whole input in one update. The size of the output span decides how many bytes
// finalize() writes, so out_length also selects extended output.
std::string hash_hex(std::span<const std::uint8_t> input, std::size_t out_length) {
  b3::Hasher hasher;
  hasher.update(input);
  std::vector<std::uint8_t> out(out_length);
  hasher.finalize(out);
  return base::hex_encode(out);
}

std::string derive_key_hex(std::string_view context, std::span<const std::uint8_t> material, std::size_t out_length) {
  std::vector<std::uint8_t> out(out_length);
  b3::derive_key(context, material, out);
  return base::hex_encode(out);
}

// The expected values are hex text of extended output, two digits per byte. Their first 2 *
// out_size digits are the default-length result.
struct VectorCase {
  std::size_t input_length;
  std::string hash;
  std::string derive_key;
};

struct VectorFile {
  std::string context;
  std::vector<VectorCase> cases;
};

// A missing file, broken JSON or an absent field is recorded as a failure, and whatever was read
// so far is returned. The callers therefore check the cases before looping over them.
VectorFile load_vectors() {
  std::ifstream in(ORBALEN_TESTDATA_DIR "/crypto/blake3-vectors.json");
  EXPECT_TRUE(in.good()) << "missing testdata/crypto/blake3-vectors.json";
  VectorFile file;
  try {
    const auto doc = nlohmann::json::parse(in);
    file.context = doc.at("context_string").get<std::string>();
    for (const auto& c : doc.at("cases")) {
      file.cases.push_back({c.at("input_len").get<std::size_t>(), c.at("hash").get<std::string>(),
                            c.at("derive_key").get<std::string>()});
    }
  } catch (const nlohmann::json::exception& e) {
    ADD_FAILURE() << "cannot read the vectors: " << e.what();
  }
  return file;
}

TEST(Blake3Vectors, HashModeExtendedAndDefaultLength) {
  const auto file = load_vectors();
  // An exact count keeps a shortened or partly read file from passing unnoticed.
  ASSERT_EQ(file.cases.size(), 22u);
  for (const auto& c : file.cases) {
    const Bytes input = vector_input(c.input_length);
    const std::size_t extended = c.hash.size() / 2;
    EXPECT_EQ(hash_hex(input, extended), c.hash) << "length " << c.input_length;
    // Shorter BLAKE3 output is a prefix of longer output, so one vector serves both lengths.
    EXPECT_EQ(base::hex_encode(b3::hash(input)), c.hash.substr(0, 2 * b3::out_size)) << "length " << c.input_length;
  }
}

TEST(Blake3Vectors, DeriveKeyModeExtendedAndDefaultLength) {
  const auto file = load_vectors();
  // Without this an empty list would skip the loop and the test would pass with nothing checked.
  ASSERT_FALSE(file.cases.empty());
  for (const auto& c : file.cases) {
    const Bytes input = vector_input(c.input_length);
    const std::size_t extended = c.derive_key.size() / 2;
    EXPECT_EQ(derive_key_hex(file.context, input, extended), c.derive_key) << "length " << c.input_length;
    EXPECT_EQ(derive_key_hex(file.context, input, b3::out_size), c.derive_key.substr(0, 2 * b3::out_size))
        << "length " << c.input_length;
  }
}

// Feeding the input in uneven pieces must not change the result, whatever
// chunk and block boundaries the pieces straddle.
TEST(Blake3Incremental, OddPiecesEqualOneShot) {
  // The 0 entry checks that an empty update changes nothing. The sizes are used in turn and start
  // over when the list is used up.
  const std::vector<std::size_t> piece_sizes = {1, 7, 63, 64, 65, 127, 1023, 1024, 1025, 3000, 0, 13};
  for (std::size_t length : {0u, 1u, 64u, 65u, 1024u, 1025u, 2048u, 5121u, 31744u, 102400u}) {
    const Bytes input = pseudo_random(length);
    b3::Hasher plain;
    b3::Hasher derived = b3::Hasher::derive_key("piecewise test context");
    std::size_t offset = 0;
    // The zero piece does not move offset, but the next one does, so the loop ends. For length 0
    // it never runs and a fresh hasher is finalized.
    for (std::size_t i = 0; offset < length; ++i) {
      // The last piece is cut to what is left: for length 65 the pieces are 1, 7 and then 57
      // instead of 63.
      const std::size_t take = std::min(piece_sizes[i % piece_sizes.size()], length - offset);
      const std::span<const std::uint8_t> piece(input.data() + offset, take);
      plain.update(piece);
      derived.update(piece);
      offset += take;
    }
    // 100 bytes is more than one 64-byte output block, so extended output is covered too.
    std::array<std::uint8_t, 100> plain_out{};
    std::array<std::uint8_t, 100> derived_out{};
    plain.finalize(plain_out);
    derived.finalize(derived_out);
    EXPECT_EQ(base::hex_encode(plain_out), hash_hex(input, plain_out.size())) << length;
    EXPECT_EQ(base::hex_encode(derived_out), derive_key_hex("piecewise test context", input, derived_out.size()))
        << length;
  }
}

// finalize() leaves the state alone: a copy taken midway and the original
// each continue on their own, and finalizing twice gives the same bytes.
TEST(Blake3Incremental, CopiesAndRepeatedFinalizeAreIndependent) {
  const Bytes input = pseudo_random(5000);
  const std::span<const std::uint8_t> all(input);
  b3::Hasher hasher;
  // 2100 is 52 bytes past two full chunks (2048), so the copy is taken while a chunk is partly
  // filled.
  hasher.update(all.first(2100));
  b3::Hasher copy = hasher;
  std::array<std::uint8_t, 32> midway{};
  hasher.finalize(midway);
  hasher.update(all.subspan(2100));
  std::array<std::uint8_t, 32> full{};
  std::array<std::uint8_t, 32> full_again{};
  hasher.finalize(full);
  hasher.finalize(full_again);
  std::array<std::uint8_t, 32> copy_out{};
  // The original has taken in the remaining input by now, so any state shared with the copy would
  // show here.
  copy.finalize(copy_out);
  EXPECT_EQ(base::hex_encode(midway), hash_hex(all.first(2100), 32));
  EXPECT_EQ(base::hex_encode(copy_out), base::hex_encode(midway));
  EXPECT_EQ(base::hex_encode(full), hash_hex(all, 32));
  EXPECT_EQ(full, full_again);
}

// Runs a program without a shell and returns its standard output, or nothing
// when it cannot be started or exits with an error.
std::optional<std::string> run_program(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries these actions out in the order they were added: the write end must become
  // standard output before both pipe ends are closed.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  std::vector<char*> args;
  // The pointers refer to the strings in argv, which live until the call returns. The cast is
  // there because posix_spawnp takes char* const[].
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end before it reads. While that end stays open, read() never
  // reports end of file and the loop below would hang.
  close(pipe_fds[1]);
  std::string output;
  if (spawned == 0) {
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  // Waiting comes after reading to the end. The other way round, a child with more output than the
  // pipe holds would block, and both sides would wait for ever.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  // b3sum ends its line with a newline, which would spoil the comparison with bare hex.
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r' || output.back() == ' ')) {
    output.pop_back();
  }
  return output;
}

class Blake3AgainstB3sum : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps gtest from running the test body.
    if (!run_program({"b3sum", "--version"})) GTEST_FAIL() << "b3sum is missing (scripts/setup installs it)";
    // The process id keeps test processes that run at the same time out of each other's files.
    dir_ = std::filesystem::path(::testing::TempDir()) / ("blake3_b3sum_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // With an error code remove_all does not throw on a file system error, so a failed cleanup
    // does not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // Each call overwrites the same file, so only the latest input exists. The stream is closed when
  // the function returns, so b3sum sees the complete data.
  std::string write_input(const Bytes& input) {
    const auto path = dir_ / "input.bin";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    return path.string();
  }
  std::filesystem::path dir_;
};

// Lengths around block (64), chunk (1024) and tree (powers of two chunks)
// boundaries, up to 100 KiB.
std::vector<std::size_t> boundary_lengths() {
  std::vector<std::size_t> lengths = {0, 1, 2, 63, 64, 65, 127, 128, 129, 1000, 102399, 102400};
  for (std::size_t chunks : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 16u, 17u, 31u, 32u, 33u, 64u, 65u, 99u}) {
    // The cast turns -1 into the largest size_t and the sum wraps back: 1 * 1024 - 1 gives 1023.
    for (int delta : {-1, 0, 1}) lengths.push_back(chunks * 1024 + static_cast<std::size_t>(delta));
  }
  return lengths;
}

TEST_F(Blake3AgainstB3sum, HashAndDeriveKeyAcrossBoundaries) {
  const std::string context = "Orbalen b3sum check 2024 context";
  // Each length takes a prefix of this buffer, so it must be as long as the largest entry of
  // boundary_lengths(), which is 102400.
  const Bytes all = pseudo_random(102400);
  for (std::size_t length : boundary_lengths()) {
    const std::span<const std::uint8_t> input(all.data(), length);
    const std::string file = write_input(Bytes(input.begin(), input.end()));
    // The fallback text can never equal a hex digest, so a failed run shows up as an ordinary
    // mismatch.
    EXPECT_EQ(run_program({"b3sum", "--no-names", file}).value_or("b3sum failed"), hash_hex(input, 32))
        << "length " << length;
    EXPECT_EQ(run_program({"b3sum", "--no-names", "--derive-key", context, file}).value_or("b3sum failed"),
              derive_key_hex(context, input, 32))
        << "length " << length;
  }
}

TEST_F(Blake3AgainstB3sum, ExtendedOutputLengths) {
  const std::string context = "Orbalen b3sum check 2024 context";
  // 3089 bytes: three full chunks and 17 bytes of a fourth.
  const Bytes input = pseudo_random(3 * 1024 + 17);
  const std::string file = write_input(input);
  // The lengths lie on both sides of the default 32 bytes and of the 64-byte output block. 1000
  // bytes need 16 such blocks.
  for (std::size_t out_length : {1u, 31u, 33u, 64u, 65u, 200u, 1000u}) {
    const std::string n = std::to_string(out_length);
    EXPECT_EQ(run_program({"b3sum", "--no-names", "--length", n, file}).value_or("b3sum failed"),
              hash_hex(input, out_length))
        << "length " << out_length;
    EXPECT_EQ(
        run_program({"b3sum", "--no-names", "--length", n, "--derive-key", context, file}).value_or("b3sum failed"),
        derive_key_hex(context, input, out_length))
        << "length " << out_length;
  }
}

}  // namespace blake3_test
