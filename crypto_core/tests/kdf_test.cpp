#include "crypto_core/kdf.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "base/tests/narrowed_cores.hpp"
#include "crypto_core/tests/test_support.hpp"

namespace crypto_core {
namespace kdf_test {

using base::testing::NarrowedCores;
using test::fast_cost;

KdfParams params(std::uint32_t m, std::uint32_t t, std::uint32_t p, std::uint8_t salt_byte = 0x5a) {
  KdfParams k;
  k.memory_kib = m;
  k.time_cost = t;
  k.parallelism = p;
  k.salt.fill(salt_byte);
  return k;
}

KdfParams fast_params() { return params(fast_cost.memory_kib, fast_cost.time_cost, fast_cost.parallelism); }

std::string hex_of(const base::SecretBytes& b) { return base::hex_encode(b); }

std::size_t thread_count() {
  std::error_code error;
  const auto tasks = std::filesystem::directory_iterator("/proc/self/task", error);
  return error ? 0 : static_cast<std::size_t>(std::distance(tasks, std::filesystem::directory_iterator{}));
}

// The most threads this process had beside those it had before, while
// `work` ran, as a thread of its own saw them.
template <class Work>
std::size_t most_threads_added(Work&& work) {
  std::atomic<bool> done = false;
  std::atomic<std::size_t> most = 0;
  std::atomic<bool> watching = false;
  std::size_t before = 0;
  std::jthread watcher([&] {
    before = thread_count();
    watching = true;
    while (!done) most = std::max(most.load(), thread_count());
  });
  while (!watching) std::this_thread::yield();
  work();
  done = true;
  watcher.join();
  return most > before ? most - before : 0;
}

TEST(Kdf, ClientBoundsTable) {
  struct Case {
    KdfParams params;
    const char* result;
  };
  const Case cases[] = {
      {params(19456, 2, 1), "(success)"},
      {params(19455, 2, 1), "invalid argument: kdf params below client minimum"},
      {params(19456, 1, 1), "invalid argument: kdf params below client minimum"},
      {params(19456, 2, 0), "invalid argument: kdf params below client minimum"},
      {params(131072, 3, 4), "(success)"},
      {params(4194304, 64, 64), "(success)"},
      {params(4194305, 3, 4), "invalid argument: kdf params above client maximum"},
      {params(131072, 65, 4), "invalid argument: kdf params above client maximum"},
      {params(131072, 3, 65), "invalid argument: kdf params above client maximum"},
      {params(19456, 2, 4000), "invalid argument: kdf params above client maximum"},
      {params(0xffffffff, 0xffffffff, 0xffffffff), "invalid argument: kdf params above client maximum"},
      // Parameters are tested before the salt.
      {params(131072, 3, 4, 0), "invalid argument: kdf salt all-zero"},
      {params(19455, 2, 1, 0), "invalid argument: kdf params below client minimum"},
      {params(4194305, 2, 1, 0), "invalid argument: kdf params above client maximum"},
  };
  for (const auto& c : cases) {
    EXPECT_CRYPTO_ERROR(check_client_minimum(c.params), c.result)
        << c.params.memory_kib << "/" << c.params.time_cost << "/" << c.params.parallelism;
  }
}

TEST(Kdf, ChecksComeBeforeAnyWork) {
  // Each would need far more memory or time than a test has if it ran.
  EXPECT_CRYPTO_ERROR(derive_password_key("pw", params(4194305, 3, 4)),
                      "invalid argument: kdf params above client maximum");
  EXPECT_CRYPTO_ERROR(derive_password_key("pw", params(19456, 2, 1, 0)), "invalid argument: kdf salt all-zero");
  // The empty password is reported first, even with bad parameters.
  EXPECT_CRYPTO_ERROR(derive_password_key("", params(1, 1, 0, 0)), "invalid argument: password is empty");
}

TEST(Kdf, InvalidUtf8IsKeyDerivation) {
  for (const std::string& bad : {std::string("\xff"), std::string("ab\xc3"), std::string("\xc0\xaf"),
                                 std::string("\xed\xa0\x80"), std::string("x\x80y")}) {
    EXPECT_CRYPTO_ERROR(derive_password_key(bad, fast_params()), "key derivation failed");
  }
}

TEST(Kdf, NfkdExamples) {
  struct Case {
    std::string input;
    const char* nfkd_hex;
  };
  const Case cases[] = {
      {"\xc3\xa9", "65cc81"},            // U+00E9 decomposes
      {"e\xcc\x81", "65cc81"},           // already decomposed
      {"\xef\xbc\xa1", "41"},            // fullwidth A
      {"\xea\xb0\x80", "e18480e185a1"},  // Hangul syllable to conjoining jamo
      {"\xef\xac\x81", "6669"},          // ligature fi
      {"\xef\xb7\xba", "d8b5d984d98920d8a7d984d984d98720d8b9d984d98ad98720d988d8b3d984d985"},  // U+FDFA: 18 units
      {"plain ascii", "706c61696e206173636969"},
      {std::string("a\0b", 3), "610062"},  // an embedded NUL is kept
  };
  for (const auto& c : cases) {
    auto normalized = normalize_password(c.input);
    ASSERT_TRUE(normalized.has_value());
    EXPECT_EQ(hex_of(*normalized), c.nfkd_hex);
  }
}

TEST(Kdf, NfkdEqualsPython) {
  const std::string samples[] = {
      "\xc3\x85ngstr\xc3\xb6m",                // Ångström
      "\xe2\x84\xab",                          // Angstrom sign
      "\xef\xbd\xb6\xef\xbe\x9e",              // halfwidth katakana with voiced mark
      "\xe2\x91\xa0\xe2\x91\xa1x\xc2\xb2",     // circled digits, superscript two
      "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4",  // Hangul
      "a\xcc\x81\xcc\xa3",                     // combining marks in the wrong order
      "\xe1\xba\x9b\xcc\xa3",                  // long s with dot above, dot below
      "P@ss w0rd!",
  };
  std::string command =
      "python3 -c \"import sys, unicodedata; [print(unicodedata.normalize('NFKD', bytes.fromhex(h).decode()).encode()"
      ".hex()) for h in sys.argv[1:]]\"";
  for (const auto& sample : samples) command += " " + base::hex_encode(test::bytes_of(sample));
  const std::string python = test::run_command(command);
  ASSERT_FALSE(python.empty()) << "python3 not available";
  std::string ours;
  for (const auto& sample : samples) {
    auto normalized = normalize_password(sample);
    ASSERT_TRUE(normalized);
    ours += hex_of(*normalized) + "\n";
  }
  EXPECT_EQ(ours, python);
}

TEST(Kdf, EquivalentFormsDeriveTheSameKey) {
  const KdfParams p = fast_params();
  auto composed = derive_password_key("caf\xc3\xa9", p);
  auto decomposed = derive_password_key("cafe\xcc\x81", p);
  ASSERT_TRUE(composed && decomposed);
  EXPECT_TRUE(*composed == *decomposed);

  auto fullwidth = derive_password_key("\xef\xbc\xa1\xef\xbc\xa2", p);
  auto ascii = derive_password_key("AB", p);
  ASSERT_TRUE(fullwidth && ascii);
  EXPECT_TRUE(*fullwidth == *ascii);

  auto other = derive_password_key("AC", p);
  ASSERT_TRUE(other);
  EXPECT_FALSE(*other == *ascii);
}

// One lane, and several lanes on threads over memory of more than one huge
// page; on every core this machine has, and on fewer cores than lanes.
TEST(Kdf, MatchesTheArgon2Command) {
  // The Debian argon2 tool takes the salt as text; 32 ASCII bytes serve as ours.
  const std::string salt = "orbalen-test-salt-0123456789abcd";
  ASSERT_EQ(salt.size(), 32u);
  for (const KdfParams& cost : {fast_params(), params(19456, 2, 4)}) {
    KdfParams p = cost;
    std::copy(salt.begin(), salt.end(), p.salt.begin());
    const std::string expected =
        test::run_command("printf %s 'correct horse' | argon2 " + salt + " -id -t " + std::to_string(p.time_cost) +
                          " -k " + std::to_string(p.memory_kib) + " -p " + std::to_string(p.parallelism) + " -l 32 -r");
    ASSERT_FALSE(expected.empty()) << "argon2 command not available";
    for (const int cores : {0, 1, 2, 3}) {
      const auto narrowed = cores > 0 ? NarrowedCores::to(cores) : std::optional<NarrowedCores>{};
      if (cores > 0 && !narrowed) continue;
      auto key = derive_password_key("correct horse", p);
      ASSERT_TRUE(key);
      EXPECT_EQ(base::hex_encode(key->bytes()) + "\n", expected) << "lanes " << p.parallelism << ", cores " << cores;
    }
  }
}

TEST(Kdf, TheLanesThreadsFollowTheCores) {
  struct Case {
    std::uint32_t lanes;
    std::size_t cores;
    std::uint32_t threads;
  };
  const Case cases[] = {
      {4, 2, 2},
      {4, 1, 1},
      {8, 2, 2},
      {8, 4, 4},
      {6, 3, 3},
      // A few lanes that do not share out evenly: a thread each, taking turns.
      {4, 3, 4},
      {6, 4, 6},
      // Many more lanes than cores (a file's): a thread a core.
      {64, 6, 6},
      {7, 3, 3},
      // Cores enough, or none known.
      {4, 4, 4},
      {4, 15, 4},
      {1, 2, 1},
      {4, 0, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(argon2_threads(c.lanes, c.cores), c.threads) << c.lanes << " lanes on " << c.cores << " cores";
}

// A computer of two cores fills the account's four lanes on two threads:
// four threads taking turns on two cores take about a tenth longer.
TEST(Kdf, FourLanesOnTwoCoresRunOnTwoThreads) {
  auto narrowed = NarrowedCores::to(2);
  if (!narrowed) GTEST_SKIP() << "fewer than two cores";
  const KdfParams p = params(19456, 2, 4);
  std::expected<base::SecretKey32, CryptoError> key = std::unexpected(CryptoError::invalid_argument("not derived"));
  const std::size_t added = most_threads_added([&] { key = derive_password_key("correct horse", p); });
  ASSERT_TRUE(key);
  EXPECT_GE(added, 1u);
  EXPECT_LE(added, 2u);
}

TEST(Kdf, LanesChangeTheKey) {
  KdfParams one = fast_params();
  KdfParams two = fast_params();
  two.parallelism = 2;
  auto a = derive_password_key("pw", one);
  auto b = derive_password_key("pw", two);
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(*a == *b);
}

TEST(Kdf, EncodingLayout) {
  KdfParams p = params(131072, 3, 4, 0xab);
  const auto enc = kdf_encoding(p);
  EXPECT_EQ(base::hex_encode(std::span(enc).first(13)), "01000200000000000300000004");
  for (std::size_t i = 13; i < 45; ++i) EXPECT_EQ(enc[i], 0xab);
}

TEST(Kdf, NewParamsDrawAFreshSalt) {
  auto a = new_kdf_params();
  auto b = new_kdf_params();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->algorithm, "argon2id");
  EXPECT_EQ(a->memory_kib, 131072u);
  EXPECT_EQ(a->time_cost, 3u);
  EXPECT_EQ(a->parallelism, 4u);
  EXPECT_NE(a->salt, b->salt);
}

}  // namespace kdf_test
}  // namespace crypto_core
