// One-time codes: secret reading, RFC 6238 vectors, codes equal to oathtool's,
// the verification window and the replay memory.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/encoding.hpp"
#include "base/random.hpp"
#include "generated/safecore/api/totp/functions.hpp"
#include "safecore/api/totp/totp.hpp"
#include "safecore/totp/codes.hpp"
#include "safecore/totp/replay_memory.hpp"

// POSIX leaves this declaration to the program. run_program passes it on, so the child runs with
// this process's environment.
extern char** environ;

namespace totp_test {

using safecore::FfiError;
using safecore::api::totp::generate_totp;
using safecore::api::totp::parse_totp_input;
using safecore::api::totp::verify_totp;
namespace otp = safecore::totp;

// Writes Base32 without padding, taking five bits at a time from the top of the unread ones. The
// single byte 0x66 (01100110) gives 01100 = 12, "M", and the leftover 110 is filled to 11000 = 24,
// "Y".
std::string base32_encode(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::uint8_t b : bytes) {
    // Bits already written stay above the unread ones and fall off the top in time. At most 4
    // unread bits and the 8 new ones matter, and the mask with 31 hides the rest.
    buffer = (buffer << 8) | b;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      out.push_back(alphabet[(buffer >> bits) & 31]);
    }
  }
  // One to four bits may be left over; they are shifted left so that zeros fill the last
  // character.
  if (bits > 0) out.push_back(alphabet[(buffer << (5 - bits)) & 31]);
  return out;
}

std::vector<std::uint8_t> ascii_bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Distinct fresh secrets, so no test meets another's accepted codes.
std::string fresh_secret() {
  // Twenty bytes are 160 bits, which is exactly 32 Base32 characters with nothing left over.
  std::array<std::uint8_t, 20> key{};
  EXPECT_TRUE(base::fill_random(key).has_value());
  return base32_encode(key);
}

// A failed generation is recorded as a test failure and gives an empty string, so the caller's
// comparison still runs. Two failing calls would compare equal, but the test has failed by then.
std::string code_of(std::string_view secret, std::int64_t time) {
  auto code = generate_totp(base::SecretString(secret), time);
  EXPECT_TRUE(code.has_value()) << (code ? "" : code.error().display());
  return code ? std::string(code->code.view()) : std::string();
}

// Runs a program found on the PATH, without a shell, so arguments need no quoting. Returns its
// standard output with trailing newlines and spaces cut off, or nullopt when the pipe or the start
// fails, a signal ends the program, or it exits with another status than 0.
std::optional<std::string> run_program(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in this order in the child: the pipe's write end becomes standard output
  // first, and then both original descriptors can be closed.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  std::vector<char*> args;
  // The pointers lead into the caller's strings, which outlive the call. The cast is needed for
  // the signature of posix_spawnp, which does not change the texts; the null pointer after them
  // ends the list.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its own write end before it reads. While that stays open, read never
  // reports the end of the output and the loop below would wait for ever.
  close(pipe_fds[1]);
  std::string output;
  if (spawned == 0) {
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  if (spawned != 0) return std::nullopt;
  // The wait comes after the output has been read to its end. The other way round, a child that
  // writes more than the pipe holds would block while the parent waited for its exit.
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
  return output;
}

FfiError invalid(std::string text) { return FfiError::InvalidInput{std::move(text)}; }

// RFC 6238 appendix B: the seeds are these ASCII texts for SHA-1, SHA-256, SHA-512.
const std::string rfc_sha1_seed = "12345678901234567890";
const std::string rfc_sha256_seed = "12345678901234567890123456789012";
const std::string rfc_sha512_seed = "1234567890123456789012345678901234567890123456789012345678901234";

TEST(TotpRfc6238, VectorsAtEightDigitsFromOtpauthLinks) {
  struct Vector {
    std::int64_t time;
    // The codes are kept as text because leading zeros count: as a number, 07081804 would lose its
    // first digit.
    const char* sha1;
    const char* sha256;
    const char* sha512;
  };
  const Vector vectors[] = {
      {59, "94287082", "46119246", "90693936"},         {1111111109, "07081804", "68084774", "25091201"},
      {1111111111, "14050471", "67062674", "99943326"}, {1234567890, "89005924", "91819424", "93441116"},
      {2000000000, "69279037", "90698825", "38618901"}, {20000000000, "65353130", "77737706", "47863826"},
  };
  const auto link = [](const std::string& seed, const char* algorithm) {
    // The label's issuer and the issuer parameter are both Example; a link in which the two differ
    // is refused.
    return "otpauth://totp/Example:alice@example.com?secret=" + base32_encode(ascii_bytes(seed)) +
           "&issuer=Example&algorithm=" + algorithm + "&digits=8&period=30";
  };
  for (const auto& v : vectors) {
    EXPECT_EQ(code_of(link(rfc_sha1_seed, "SHA1"), v.time), v.sha1) << v.time;
    EXPECT_EQ(code_of(link(rfc_sha256_seed, "SHA256"), v.time), v.sha256) << v.time;
    EXPECT_EQ(code_of(link(rfc_sha512_seed, "SHA512"), v.time), v.sha512) << v.time;
  }
  auto at_59 = generate_totp(base::SecretString(link(rfc_sha1_seed, "SHA1")), 59);
  ASSERT_TRUE(at_59.has_value());
  EXPECT_EQ(at_59->remaining_seconds, 1u);
  EXPECT_EQ(at_59->period, 30u);
  EXPECT_EQ(at_59->digits, 8u);
}

TEST(TotpCode, RemainingSecondsAndDefaults) {
  const std::string secret = base32_encode(ascii_bytes(rfc_sha1_seed));
  // The seconds left are 30 - time % 30, so they run from 30 at the start of a step down to 1 and
  // never reach 0: 60 % 30 = 0 gives 30, and 89 % 30 = 29 gives 1.
  for (auto [time, remaining] :
       std::vector<std::pair<std::int64_t, std::uint32_t>>{{0, 30}, {1, 29}, {29, 1}, {30, 30}, {60, 30}, {89, 1}}) {
    auto code = generate_totp(base::SecretString(secret), time);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(code->remaining_seconds, remaining) << time;
    EXPECT_EQ(code->period, 30u);
    EXPECT_EQ(code->digits, 6u);
    EXPECT_EQ(code->code.size(), 6u);
  }
  // RFC 6238's SHA-1 value at 59, cut to six digits.
  EXPECT_EQ(code_of(secret, 59), "287082");
  // A link without digits and period takes 6 and 30.
  auto link = generate_totp(base::SecretString("otpauth://totp/x?secret=" + secret), 59);
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(link->digits, 6u);
  EXPECT_EQ(link->period, 30u);
  EXPECT_EQ(link->code.view(), "287082");
  // A time before 1970 counts as 0.
  EXPECT_EQ(code_of(secret, -5), code_of(secret, 0));
  // No time: the current one.
  auto now = generate_totp(base::SecretString(secret), std::nullopt);
  ASSERT_TRUE(now.has_value());
  // The clock's position in its step is unknown here, so just the range 1 to 30 can be checked.
  EXPECT_GE(now->remaining_seconds, 1u);
  EXPECT_LE(now->remaining_seconds, 30u);
}

TEST(TotpSecretText, BareSecretsAsPeopleTypeThem) {
  // Case and grouping spaces make no difference, and neither does white space around the text.
  EXPECT_EQ(code_of("jbsw y3dp ehpk 3pxp", 1111111109), code_of("JBFHX9CSUMMI2IFV", 1111111109));
  EXPECT_EQ(code_of("  \tJBFHX9CSUMMI2IFV\n", 1111111109), code_of("JBFHX9CSUMMI2IFV", 1111111109));
  // The bits of an incomplete last byte are dropped.
  EXPECT_EQ(parse_totp_input("JBFHX9CSUMMI2IFVA").value().key.size(), 10u);
}

TEST(TotpSecretText, Refusals) {
  // The limits are tried one step outside: digits 5 and 11 around 6 to 10, period 0 and 86401
  // around 1 to 86400. Numbers must be plain digits that fit, so "+8", "30s" and a twenty-digit
  // value fail as well. Algorithm names count their case, unlike Base32 letters, and whatever
  // follows a "#" is a fragment, so a secret there is missing.
  const std::pair<std::string, std::string> cases[] = {
      {"", "empty secret"},
      {" \t\n", "empty secret"},
      {"A", "empty secret"},  // decodes to no byte
      {"JBSW Y3DP 1HPK", "invalid base32 secret: invalid character"},
      {"JBFHX9CSUMMI2IFV====", "invalid base32 secret: invalid character"},
      {"otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV&counter=1", "invalid otpauth url: type must be totp"},
      {"otpauth://totp/x?issuer=y", "invalid otpauth url: missing secret parameter"},
      {"otpauth://totp/x?secret=", "invalid otpauth url: secret is empty"},
      {"otpauth://totp/x?secret=JBSW0", "invalid otpauth url: secret is not base32: invalid character"},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&algorithm=sha1",
       "invalid otpauth url: algorithm must be SHA1, SHA256 or SHA512"},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&algorithm=MD5",
       "invalid otpauth url: algorithm must be SHA1, SHA256 or SHA512"},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=5",
       "invalid otpauth url: digits must be a whole number from 6 to 10"},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=11",
       "invalid otpauth url: digits must be a whole number from 6 to 10"},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=99999999999999999999",
       "invalid otpauth url: digits must be a whole number from 6 to 10"},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=+8",
       "invalid otpauth url: digits must be a whole number from 6 to 10"},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&period=0",
       "invalid otpauth url: period must be a whole number from 1 to 86400"},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&period=86401",
       "invalid otpauth url: period must be a whole number from 1 to 86400"},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&period=30s",
       "invalid otpauth url: period must be a whole number from 1 to 86400"},
      {"otpauth://totp/ACME:bob?secret=JBFHX9CSUMMI2IFV&issuer=Other",
       "invalid otpauth url: issuer parameter differs from the label's issuer"},
      {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&secret=GEZDGNBV", "invalid otpauth url: repeated secret parameter"},
      {"otpauth://totp/x#?secret=JBFHX9CSUMMI2IFV", "invalid otpauth url: missing secret parameter"},
  };
  for (const auto& [text, message] : cases) {
    auto parsed = parse_totp_input(text);
    // The check must stop the test: reading error() of a result that holds a value is undefined
    // behaviour. Parsing and generating have to refuse with the same words.
    ASSERT_FALSE(parsed.has_value()) << text;
    EXPECT_EQ(parsed.error(), invalid(message)) << text;
    auto generated = generate_totp(base::SecretString(text), 0);
    ASSERT_FALSE(generated.has_value()) << text;
    EXPECT_EQ(generated.error(), invalid(message)) << text;
  }
  // The URL parser's own complaint follows the prefix.
  auto malformed = parse_totp_input("otpauth://to tp:99999999/x?secret=JBFHX9CSUMMI2IFV");
  ASSERT_FALSE(malformed.has_value());
  EXPECT_TRUE(malformed.error().get_if<FfiError::InvalidInput>()->text.starts_with("invalid otpauth url: "));
  // No error text quotes the secret.
  auto bad = parse_totp_input("JBSWY3DPEHPK3PX!");
  ASSERT_FALSE(bad.has_value());
  // The first eight characters are enough to look for, since a message that repeated the text from
  // its start would contain them.
  EXPECT_EQ(bad.error().display().find("JBSWY3DP"), std::string::npos);
}

TEST(TotpOtpauth, LinkFormsThatAreAccepted) {
  const std::string secret = base32_encode(ascii_bytes(rfc_sha1_seed));
  const std::string expected = code_of(secret, 59);
  // These links all carry the same key with the default settings, so one expected code serves for
  // them. Unknown parameters, empty pairs, a name without a value and a value without a name are
  // passed over, and a fragment has no effect.
  const std::string accepted[] = {
      "otpauth://totp/ACME%20Co:john.doe@email.com?secret=" + secret + "&issuer=ACME%20Co",
      "otpauth://totp/ACME%20Co%3Ajohn?issuer=ACME%20Co&secret=" + secret,  // encoded colon, any order
      "otpauth://totp/john?issuer=Anyone&secret=" + secret,                 // no issuer in the label
      "otpauth://totp/ACME Co:john?issuer=ACME%20Co&secret=" + secret,      // a label as typed
      "otpauth://totp/Bücher:ann?issuer=B%C3%BCcher&secret=" + secret,
      "otpauth://totp?secret=" + secret,  // no label
      "otpauth://totp/x?secret=" + secret + "&image=https%3A%2F%2Fexample.com%2Fa.png&&flag&=3",
      "otpauth://totp/x?secret=" + secret + "&period=30&digits=6#fragment",
      "otpauth://totp/x?secret=" + std::string("gezd gnbv gy3t qojq gezd gnbv gy3t qojq"),
  };
  for (const std::string& link : accepted) EXPECT_EQ(code_of(link, 59), expected) << link;

  // The upper limits themselves are allowed: a period of one day and ten digits.
  auto day = parse_totp_input("otpauth://totp/x?secret=" + secret + "&period=86400&digits=10&algorithm=SHA256");
  ASSERT_TRUE(day.has_value());
  EXPECT_EQ(day->period, 86400u);
  EXPECT_EQ(day->digits, 10u);
  EXPECT_EQ(day->algorithm, otp::HashAlgorithm::sha256);
  // 86399 is the last second of the first one-day step, so 86400 - 86399 = 1 second remains.
  auto code = generate_totp(base::SecretString("otpauth://totp/x?secret=" + secret + "&period=86400&digits=10"), 86399);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(code->code.size(), 10u);
  EXPECT_EQ(code->remaining_seconds, 1u);
}

class TotpAgainstOathtool : public ::testing::Test {
 protected:
  void SetUp() override {
    // A missing oathtool fails these tests rather than skipping them. The failure is fatal in
    // SetUp, so googletest does not go on to the test body.
    if (!run_program({"oathtool", "--version"})) GTEST_FAIL() << "oathtool is missing (scripts/setup installs it)";
  }
};

TEST_F(TotpAgainstOathtool, CodesForASampleOfSecretsAndTimes) {
  struct Setting {
    const char* algorithm;  // as in a link
    const char* mode;       // as oathtool names it
    std::uint32_t digits;
    std::uint32_t period;
  };
  const Setting settings[] = {
      {"SHA1", "sha1", 6, 30}, {"SHA256", "sha256", 7, 60}, {"SHA512", "sha512", 8, 45}, {"SHA1", "sha1", 8, 1}};
  const std::size_t key_sizes[] = {10, 16, 20, 32, 64};
  const std::int64_t times[] = {0, 59, 1700000000, 4102444800};
  // A fixed start gives the same keys on each run, so a mismatch can be repeated. The state
  // carries on from one key size to the next and does not start over.
  std::uint32_t state = 0x9E3779B9u;
  int checked = 0;
  for (std::size_t size : key_sizes) {
    std::vector<std::uint8_t> key(size);
    for (auto& byte : key) {
      state = state * 1664525u + 1013904223u;
      // The unsigned arithmetic above wraps modulo 2^32, as this kind of generator needs. The top
      // byte is taken because the low bits of such a sequence repeat after short periods.
      byte = static_cast<std::uint8_t>(state >> 24);
    }
    for (const Setting& s : settings) {
      // The label names an issuer without a matching parameter, which is accepted.
      const std::string link = "otpauth://totp/Test:sample?secret=" + base32_encode(key) + "&algorithm=" + s.algorithm +
                               "&digits=" + std::to_string(s.digits) + "&period=" + std::to_string(s.period);
      for (std::int64_t time : times) {
        // Both sides get the same key in different encodings, Base32 in the link and hex here, so
        // a wrong decoding shows up as a wrong code. The step is given in seconds ("45s") and the
        // time as "@" with a Unix time.
        const auto theirs =
            run_program({"oathtool", std::string("--totp=") + s.mode, "-d", std::to_string(s.digits), "-s",
                         std::to_string(s.period) + "s", "-N", "@" + std::to_string(time), base::hex_encode(key)});
        ASSERT_TRUE(theirs.has_value()) << "oathtool failed";
        EXPECT_EQ(code_of(link, time), *theirs) << s.algorithm << " key " << size << " time " << time;
        ++checked;
      }
    }
  }
  // 5 key sizes, 4 settings and 4 times make 80 comparisons; the count shows that no loop was cut
  // short. A new size, setting or time changes this number.
  EXPECT_EQ(checked, 80);
}

// The link of a real Bitwarden export keeps Base32's padding, percent-encoded
// ("secret=DFDFDEF%3D"): it must give oathtool's codes for the same key.
TEST_F(TotpAgainstOathtool, ThePaddedSecretOfARealBitwardenExportGivesCodes) {
  std::ifstream in(std::string(ORBALEN_TESTDATA_DIR) + "/import/real/bitwarden_export.json");
  const auto doc = nlohmann::json::parse(in);
  std::vector<std::string> links;
  // An item may have no login, no totp field, or a null in it, so a link is taken only where there
  // is text.
  for (const auto& item : doc["items"])
    if (item.contains("login") && item["login"].contains("totp") && item["login"]["totp"].is_string())
      links.push_back(item["login"]["totp"].get<std::string>());
  ASSERT_EQ(links.size(), 1u);
  // Without the encoded "=" this test would pass and show nothing about padding.
  ASSERT_NE(links[0].find("%3D"), std::string::npos) << "the fixture no longer holds a padded secret";
  for (const std::int64_t time : {0ll, 1700000000ll}) {
    // oathtool reads the secret as Base32 here (-b), with the padding already decoded. Seven
    // characters and one "=" make up a full group of eight.
    const auto theirs = run_program({"oathtool", "--totp", "-b", "-N", "@" + std::to_string(time), "DFDFDEF="});
    ASSERT_TRUE(theirs.has_value()) << "oathtool failed";
    EXPECT_EQ(code_of(links[0], time), *theirs) << time;
  }
  // The same in the middle of a secret is no Base32.
  EXPECT_FALSE(parse_totp_input("otpauth://totp/x?secret=DFDF%3DDEF").has_value());
}

TEST(TotpCode, NineAndTenDigitsPadTheTruncatedValue) {
  // The truncated value of RFC 4226's first SHA-1 count (counter 1 at T = 59)
  // is 1094287082; eight digits of it are the RFC's 94287082.
  const std::string secret = base32_encode(ascii_bytes(rfc_sha1_seed));
  // The truncated value has 31 bits, at most 2147483647, so a ten-digit code can begin only with
  // 0, 1 or 2. For nine digits, 1094287082 % 10^9 = 94287082 has eight digits and gets a zero in
  // front.
  EXPECT_EQ(code_of("otpauth://totp/x?digits=10&secret=" + secret, 59), "1094287082");
  EXPECT_EQ(code_of("otpauth://totp/x?digits=9&secret=" + secret, 59), "094287082");
}

TEST(TotpCode, NoOverflowAtTheEndOfTime) {
  // With a period of one second, a time and its step are the same number, so the largest 64-bit
  // value stands for both.
  auto secret = parse_totp_input("otpauth://totp/x?period=1&secret=JBFHX9CSUMMI2IFV").value();
  constexpr std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
  auto code = otp::code_at_counter(secret, last).value();
  // The window reaches ten steps past the end of the range. An upper end computed as last + 10
  // would wrap round to 9 and the search would miss the matching step.
  auto step = otp::matching_step(secret, code.view(), last, 10);
  ASSERT_TRUE(step.has_value());
  EXPECT_EQ(*step, last);
  auto max_time = generate_totp(base::SecretString("JBFHX9CSUMMI2IFV"), std::numeric_limits<std::int64_t>::max());
  ASSERT_TRUE(max_time.has_value());
  // The largest signed time lies 7 seconds past a multiple of 30, so 23 seconds remain.
  EXPECT_EQ(max_time->remaining_seconds, 30 - std::numeric_limits<std::int64_t>::max() % 30);
}

struct WindowCase {
  std::int64_t step_offset;  // code of this step relative to the current one
  // Steps allowed on either side of the current one; nullopt takes the default, which the table
  // shows to be 1.
  std::optional<std::uint32_t> window;
  bool accepted;
};

TEST(TotpVerify, WindowTable) {
  const std::int64_t now = 1'700'000'015;  // inside step 56666667
  // A window above 10 counts as 10: with 500 asked for, ten steps back is accepted and eleven is
  // not. The last row asks for a window near the 32-bit limit, which must not let step 11 in
  // either.
  const WindowCase cases[] = {
      {0, std::nullopt, true},
      {-1, std::nullopt, true},
      {1, std::nullopt, true},
      {-2, std::nullopt, false},
      {2, std::nullopt, false},
      {-2, 2, true},
      {2, 2, true},
      {-3, 2, false},
      {0, 0, true},
      {-1, 0, false},
      {1, 0, false},
      {-10, 10, true},
      {-10, 500, true},
      {-11, 500, false},
      {11, 4'000'000'000u, false},
  };
  for (const WindowCase& c : cases) {
    // A secret of its own for each row, because an accepted code is remembered by key and step.
    // With a shared one, the second row that accepts offset 0 would be refused as a replay.
    const std::string secret = fresh_secret();
    const std::string code = code_of(secret, now + c.step_offset * 30);
    EXPECT_EQ(verify_totp(base::SecretString(secret), code, now, c.window).value(), c.accepted)
        << "offset " << c.step_offset << " window " << c.window.value_or(1);
  }
}

TEST(TotpVerify, ReplayTable) {
  const std::int64_t now = 1'700'000'015;
  const std::string secret = fresh_secret();
  const std::string current = code_of(secret, now);
  // This code belongs to an earlier step than `current` but is tried after it. It must still be
  // accepted, so the memory has to hold single steps and not just the highest one accepted.
  const std::string previous = code_of(secret, now - 30);
  EXPECT_TRUE(verify_totp(base::SecretString(secret), current, now, std::nullopt).value());
  EXPECT_FALSE(verify_totp(base::SecretString(secret), current, now, std::nullopt).value());
  // Accepted once per step: the same code later in its step, or from the next step's window, is refused.
  EXPECT_FALSE(verify_totp(base::SecretString(secret), current, now + 10, std::nullopt).value());
  EXPECT_FALSE(verify_totp(base::SecretString(secret), current, now + 30, std::nullopt).value());
  // Another step of the same secret is its own pair.
  EXPECT_TRUE(verify_totp(base::SecretString(secret), previous, now, std::nullopt).value());
  // The same step of another secret too, and the same key written differently is the same secret.
  const std::string other = fresh_secret();
  EXPECT_TRUE(verify_totp(base::SecretString(other), code_of(other, now), now, std::nullopt).value());
  // Only the spelling changes: spaces are added and the first character is put in lower case,
  // which leaves a digit as it is. The code is still refused, since the memory goes by the decoded
  // key and not by the text.
  const std::string lower_grouped =
      "  " + std::string(1, static_cast<char>(std::tolower(secret[0]))) + " " + secret.substr(1);
  EXPECT_FALSE(verify_totp(base::SecretString(lower_grouped), current, now, std::nullopt).value());
}

TEST(TotpVerify, CodesThatAreNotDigitsAreFalseWithoutReadingTheSecret) {
  for (std::string code : {"", "123 456", "12345a", "-12345", "１２３４５６"}) {
    // The secret here is unreadable, so a plain false, and not an error, proves that the code's
    // form is checked first. The last code in the list consists of full-width digits, which do not
    // count as digits.
    EXPECT_EQ(verify_totp(base::SecretString("not base32 !"), code, 0, std::nullopt), false) << code;
  }
  // A code made of digits passes that first check, and now the secret's own error comes out.
  EXPECT_EQ(verify_totp(base::SecretString("not base32 !"), "123456", 0, std::nullopt).error(),
            invalid("invalid base32 secret: invalid character"));
  // A code of another length never matches.
  const std::string secret = fresh_secret();
  const std::string code = code_of(secret, 1000);
  // Compared as numbers, a code with a zero in front would match. Seven and five characters are
  // both refused.
  EXPECT_FALSE(verify_totp(base::SecretString(secret), "0" + code, 1000, std::nullopt).value());
  EXPECT_FALSE(verify_totp(base::SecretString(secret), code.substr(1), 1000, std::nullopt).value());
}

TEST(TotpVerify, NearTheEpochNegativeStepsAreSkipped) {
  const std::string secret = fresh_secret();
  // Time 5 is in step 0, so a window of 1 covers the steps -1, 0 and 1. The one below zero does
  // not exist and is left out; the codes of steps 0 and 1 pass, and that of step 2 lies outside.
  EXPECT_TRUE(verify_totp(base::SecretString(secret), code_of(secret, 0), 5, 1).value());
  EXPECT_TRUE(verify_totp(base::SecretString(secret), code_of(secret, 30), 5, 1).value());
  EXPECT_FALSE(verify_totp(base::SecretString(secret), code_of(secret, 60), 5, 1).value());
  auto parsed = parse_totp_input(secret).value();
  // The "x" keeps this from matching, so the search goes through the whole window, ten steps of
  // which would lie before 0. The outer result is a success, and the empty optional inside it
  // means no match.
  auto step = otp::matching_step(parsed, "000000x", 0, 10);
  ASSERT_TRUE(step.has_value());
  EXPECT_EQ(*step, std::nullopt);
}

// Eight threads offer the same code for the same time. The look into the replay memory and the
// entry in it must be one indivisible step; if they were separate, two threads could both find the
// code unused.
TEST(TotpVerify, TwoVerificationsAtOnceAcceptTheCodeOnce) {
  const std::int64_t now = 1'800'000'000;
  const std::string secret = fresh_secret();
  const std::string code = code_of(secret, now);
  std::atomic<int> accepted{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      if (verify_totp(base::SecretString(secret), code, now, std::nullopt).value_or(false)) ++accepted;
    });
  }
  // The threads use this function's locals by reference, so they must end before it returns and
  // before the count is read.
  for (auto& t : threads) t.join();
  EXPECT_EQ(accepted.load(), 1);
}

TEST(TotpVerify, BridgeFormUsesTheCurrentTime) {
  const std::string secret = fresh_secret();
  auto now = generate_totp(base::SecretString(secret), std::nullopt).value();
  // A step boundary may pass between the two calls; the default window covers it.
  EXPECT_TRUE(verify_totp(base::SecretString(secret), std::string(now.code.view())).value());
  // Now the replay memory refuses it. This holds even if a new step has begun since, because the
  // code is remembered under the step it belongs to and not under the time of the call.
  EXPECT_FALSE(verify_totp(base::SecretString(secret), std::string(now.code.view())).value());
}

TEST(ReplayMemory, EmptiesWhenFullAtTheNextAcceptance) {
  otp::ReplayMemory memory;
  // Fills the memory to its limit with steps 0 to 999 of one key.
  for (std::uint64_t step = 0; step < otp::ReplayMemory::capacity; ++step) ASSERT_TRUE(memory.accept_once("k", step));
  EXPECT_EQ(memory.size(), 1000u);
  EXPECT_FALSE(memory.accept_once("k", 0));  // a refusal adds nothing and empties nothing
  EXPECT_EQ(memory.size(), 1000u);
  // The memory is emptied before the new pair is entered, so that pair alone remains and the size
  // is 1, not 0.
  EXPECT_TRUE(memory.accept_once("k", 1000));
  EXPECT_EQ(memory.size(), 1u);
  EXPECT_TRUE(memory.accept_once("k", 0));  // forgotten with the rest
}

TEST(ReplayMemory, KeyIdIsTheSha256OfTheKeyInLowerCaseHex) {
  // The expected text is the well-known SHA-256 example for the message "abc". The id is made from
  // the key's bytes, so two spellings of one secret share an id.
  EXPECT_EQ(otp::replay_key_id(ascii_bytes("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace totp_test
