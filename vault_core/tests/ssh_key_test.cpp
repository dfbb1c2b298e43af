#include "vault_core/ssh_key.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/encoding.hpp"
#include "base/random.hpp"
#include "vault_core/types/item_body.hpp"

extern char** environ;

namespace ssh_key_test {

using vault_core::parse_ssh_private_key;
using vault_core::SshKeyInfo;

// Runs a program without a shell; its standard output, or nothing when it
// cannot start or exits with an error. Standard error is discarded.
std::optional<std::string> run_program(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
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
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
  return output;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string without_trailing_space(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// "type base64 comment" without its comment.
std::string first_two_fields(const std::string& line) {
  const auto first_space = line.find(' ');
  return line.substr(0, line.find(' ', first_space + 1));
}

// The fingerprint field of a "bits SHA256:... comment (TYPE)" line.
std::string fingerprint_field(const std::string& line) {
  const auto start = line.find(' ') + 1;
  return line.substr(start, line.find(' ', start) - start);
}

// Works in a fresh folder of its own: ctest runs each case as a separate process.
class SshKeyTool : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!run_program({"sh", "-c", "command -v ssh-keygen"})) {
      GTEST_FAIL() << "ssh-keygen is missing (scripts/setup installs openssh-client)";
    }
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("ssh_key_" + std::string(test->name()) + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // A private key file that ssh-keygen will read (owner-only, as it insists).
  std::string write_private_key(std::string_view name, std::string_view text) {
    const auto path = (dir_ / name).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    return path;
  }

  struct ToolKey {
    std::string private_text;
    std::string public_line;  // as ssh-keygen wrote it to the .pub file
    std::string private_path;
  };

  // Generates with ssh-keygen; the .pub file is moved away so that later
  // ssh-keygen calls read the private key file itself.
  ToolKey tool_key(const std::string& name, std::vector<std::string> options) {
    const auto path = (dir_ / name).string();
    std::vector<std::string> argv{"ssh-keygen", "-q", "-f", path};
    argv.insert(argv.end(), options.begin(), options.end());
    EXPECT_TRUE(run_program(argv)) << "ssh-keygen could not generate " << name;
    ToolKey key{read_text(path), without_trailing_space(read_text(path + ".pub")), path};
    std::filesystem::rename(path + ".pub", path + ".public");
    return key;
  }

  std::string tool_fingerprint(const std::string& path) {
    return fingerprint_field(
        run_program({"ssh-keygen", "-l", "-E", "sha256", "-f", path}).value_or("ssh-keygen failed"));
  }

  std::filesystem::path dir_;
};

TEST_F(SshKeyTool, GeneratedKeyIsReadBySshKeygen) {
  auto generated = vault_core::generate_ssh_key("orbalen");
  ASSERT_TRUE(generated) << generated.error().message;
  EXPECT_EQ(generated->key_type, "ssh-ed25519");
  EXPECT_TRUE(generated->public_key.starts_with("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAI"));
  EXPECT_TRUE(generated->public_key.ends_with(" orbalen"));
  EXPECT_TRUE(generated->fingerprint.starts_with("SHA256:"));
  EXPECT_EQ(generated->fingerprint.size(), 7u + 43u);

  const auto path = write_private_key("generated", generated->private_key.view());
  EXPECT_EQ(run_program({"ssh-keygen", "-y", "-f", path}).value_or("ssh-keygen refused the key"),
            generated->public_key);
  EXPECT_EQ(tool_fingerprint(path), generated->fingerprint);
  // ssh-keygen can also encrypt what we wrote, which needs the private section
  // to be sound; the encrypted key keeps its fingerprint and hides its comment.
  ASSERT_TRUE(run_program({"ssh-keygen", "-p", "-P", "", "-N", "new passphrase", "-a", "2", "-f", path}));
  const auto encrypted = parse_ssh_private_key(read_text(path));
  ASSERT_TRUE(encrypted);
  EXPECT_EQ(encrypted->fingerprint, generated->fingerprint);
  EXPECT_EQ(encrypted->public_key + " orbalen", generated->public_key);
}

TEST(SshKeyGeneration, WritesTheUnencryptedArmoredForm) {
  auto generated = vault_core::generate_ssh_key();
  ASSERT_TRUE(generated);
  const std::string text(generated->private_key.view());
  EXPECT_TRUE(text.starts_with("-----BEGIN OPENSSH PRIVATE KEY-----\n"));
  EXPECT_TRUE(text.ends_with("\n-----END OPENSSH PRIVATE KEY-----\n"));
  EXPECT_EQ(text.find('\r'), std::string::npos);

  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 4u);
  for (std::size_t i = 1; i + 2 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 70u) << "line " << i;
  EXPECT_LE(lines[lines.size() - 2].size(), 70u);

  std::string base64;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) base64 += lines[i];
  const auto decoded = base::base64_decode(base64, base::Base64Form::standard_padded);
  ASSERT_TRUE(decoded);
  const std::string_view container(reinterpret_cast<const char*>(decoded->data()), decoded->size());
  EXPECT_TRUE(container.starts_with(std::string_view("openssh-key-v1\0\0\0\0\4none\0\0\0\4none\0\0\0\0\0\0\0\1", 39)));
  EXPECT_TRUE(generated->public_key.ends_with(" orbalen"));
}

TEST(SshKeyGeneration, ReadsBackWhatItWrites) {
  auto generated = vault_core::generate_ssh_key("deploy@build");
  ASSERT_TRUE(generated);
  const auto info = parse_ssh_private_key(generated->private_key.view());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->public_key, generated->public_key);
  EXPECT_EQ(info->fingerprint, generated->fingerprint);
  EXPECT_EQ(info->key_type, generated->key_type);
  EXPECT_TRUE(generated->public_key.ends_with(" deploy@build"));
}

TEST(SshKeyGeneration, EveryKeyIsNew) {
  auto first = vault_core::generate_ssh_key();
  auto second = vault_core::generate_ssh_key();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->fingerprint, second->fingerprint);
  EXPECT_NE(first->private_key, second->private_key);
}

TEST(SshKeyGeneration, FailingRandomSourceIsAnRngError) {
  base::testing::ScopedRandomFailure failing;
  const auto generated = vault_core::generate_ssh_key();
  ASSERT_FALSE(generated);
  EXPECT_EQ(generated.error().kind, vault_core::SshKeyErrorKind::rng);
  EXPECT_EQ(generated.error().message, "system rng failed");
}

TEST(SshKeyGeneration, CommentThatBreaksThePublicLineIsAnEncodeError) {
  for (std::string_view comment : {std::string_view("two\nlines"), std::string_view("cr\r"),
                                   std::string_view("nul\0x", 5), std::string_view("bad \xff utf8")}) {
    const auto generated = vault_core::generate_ssh_key(comment);
    ASSERT_FALSE(generated);
    EXPECT_EQ(generated.error().kind, vault_core::SshKeyErrorKind::encode);
    EXPECT_TRUE(generated.error().message.starts_with("ssh keygen encode: ")) << generated.error().message;
  }
}

TEST(SshKeyGeneration, EmptyCommentLeavesThePublicLineWithoutOne) {
  auto generated = vault_core::generate_ssh_key("");
  ASSERT_TRUE(generated);
  EXPECT_EQ(std::count(generated->public_key.begin(), generated->public_key.end(), ' '), 1);
}

struct ToolKeyCase {
  std::string name;
  std::vector<std::string> options;
  std::string key_type;
  bool encrypted;
};

TEST_F(SshKeyTool, ReadsKeysSshKeygenWrites) {
  const std::vector<ToolKeyCase> cases = {
      {"ed25519", {"-t", "ed25519", "-N", "", "-C", "alice@laptop"}, "ssh-ed25519", false},
      {"rsa", {"-t", "rsa", "-b", "2048", "-N", "", "-C", "rsa key"}, "ssh-rsa", false},
      {"ecdsa256", {"-t", "ecdsa", "-b", "256", "-N", "", "-C", "p256"}, "ecdsa-sha2-nistp256", false},
      {"ecdsa384", {"-t", "ecdsa", "-b", "384", "-N", "", "-C", "p384"}, "ecdsa-sha2-nistp384", false},
      {"ecdsa521", {"-t", "ecdsa", "-b", "521", "-N", "", "-C", "p521"}, "ecdsa-sha2-nistp521", false},
      {"dsa", {"-t", "dsa", "-N", "", "-C", "old dsa"}, "ssh-dss", false},
      {"no_comment", {"-t", "ed25519", "-N", "", "-C", ""}, "ssh-ed25519", false},
      {"ed25519_encrypted", {"-t", "ed25519", "-N", "passphrase", "-C", "secret@box"}, "ssh-ed25519", true},
      {"rsa_encrypted", {"-t", "rsa", "-b", "2048", "-N", "passphrase", "-a", "4"}, "ssh-rsa", true},
      {"ecdsa_gcm",
       {"-t", "ecdsa", "-N", "passphrase", "-a", "4", "-Z", "aes256-gcm@openssh.com"},
       "ecdsa-sha2-nistp256",
       true},
      {"ed25519_chacha",
       {"-t", "ed25519", "-N", "passphrase", "-a", "4", "-Z", "chacha20-poly1305@openssh.com"},
       "ssh-ed25519",
       true},
      {"ed25519_cbc", {"-t", "ed25519", "-N", "passphrase", "-a", "4", "-Z", "aes128-cbc"}, "ssh-ed25519", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto key = tool_key(c.name, c.options);
    const auto info = parse_ssh_private_key(key.private_text);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->key_type, c.key_type);
    // The comment of an encrypted key sits in its encrypted section.
    EXPECT_EQ(info->public_key, c.encrypted ? first_two_fields(key.public_line) : key.public_line);
    EXPECT_EQ(info->fingerprint, tool_fingerprint(key.private_path));
    if (!c.encrypted) {
      EXPECT_EQ(run_program({"ssh-keygen", "-y", "-f", key.private_path}).value_or("ssh-keygen failed"),
                info->public_key);
    }
  }
}

TEST_F(SshKeyTool, OlderPemFormsGiveNoResult) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"rsa_pem", {"-t", "rsa", "-b", "2048", "-m", "PEM", "-N", ""}},
      {"ecdsa_pem", {"-t", "ecdsa", "-m", "PEM", "-N", ""}},
      {"rsa_pkcs8", {"-t", "rsa", "-b", "2048", "-m", "PKCS8", "-N", ""}},
      {"rsa_pem_encrypted", {"-t", "rsa", "-b", "2048", "-m", "PEM", "-N", "passphrase"}},
  };
  for (const auto& [name, options] : cases) {
    SCOPED_TRACE(name);
    const auto key = tool_key(name, options);
    ASSERT_FALSE(key.private_text.starts_with("-----BEGIN OPENSSH"));
    EXPECT_FALSE(parse_ssh_private_key(key.private_text));
    // Nor does a public key line stand in for a private key.
    EXPECT_FALSE(parse_ssh_private_key(key.public_line));
  }
}

TEST(SshKeyParsing, TextsThatAreNoKeyGiveNoResult) {
  for (std::string_view text :
       {"", "   \n\t ", "not a key", "-----BEGIN OPENSSH PRIVATE KEY-----", "-----END OPENSSH PRIVATE KEY-----",
        "-----BEGIN OPENSSH PRIVATE KEY-----\n-----END OPENSSH PRIVATE KEY-----\n",
        "-----BEGIN OPENSSH PRIVATE KEY-----\nbm90IGEga2V5\n-----END OPENSSH PRIVATE KEY-----\n",
        "-----BEGIN OPENSSH PRIVATE KEY-----\n!!!!\n-----END OPENSSH PRIVATE KEY-----\n"}) {
    EXPECT_FALSE(parse_ssh_private_key(text)) << text;
  }
}

// A key pasted into a form may gain white space around it, Windows line
// endings or indentation; it is still the same key.
TEST(SshKeyParsing, ToleratesWhiteSpaceAroundAndBetweenLines) {
  auto generated = vault_core::generate_ssh_key();
  ASSERT_TRUE(generated);
  const std::string text(generated->private_key.view());
  std::string crlf;
  std::string indented;
  for (char c : text) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    indented += c == '\n' ? std::string("\n    ") : std::string(1, c);
  }
  for (const std::string& variant : {crlf, indented, "\u00a0 \n" + text + "\u3000\n"}) {
    const auto info = parse_ssh_private_key(variant);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->fingerprint, generated->fingerprint);
  }
  EXPECT_FALSE(parse_ssh_private_key(text + "trailing words"));
}

// ---- damaged keys ----

std::string armor(const std::vector<std::uint8_t>& container) {
  const auto base64 = base::base64_encode(container, base::Base64Form::standard_padded);
  std::string text = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
  for (std::size_t at = 0; at < base64.size(); at += 70) text += base64.substr(at, 70) + "\n";
  return text + "-----END OPENSSH PRIVATE KEY-----\n";
}

std::vector<std::uint8_t> container_of(std::string_view text) {
  std::string base64;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("-----")) base64 += line;
  }
  const auto decoded = base::base64_decode(base64, base::Base64Form::standard_padded);
  EXPECT_TRUE(decoded);
  return decoded ? std::vector<std::uint8_t>(decoded->begin(), decoded->end()) : std::vector<std::uint8_t>{};
}

// Every truncation is refused, and a flipped bit either makes the key
// unreadable or leaves its public key as it was (a flip in the comment or in
// private numbers that are not checked against the public key).
void expect_damage_is_caught(const std::string& text, bool encrypted, std::mt19937& random) {
  const auto original = parse_ssh_private_key(text);
  ASSERT_TRUE(original);
  const auto container = container_of(text);
  ASSERT_FALSE(container.empty());

  std::uniform_int_distribution<std::size_t> position(0, container.size() - 1);
  for (int i = 0; i < 150; ++i) {
    const auto cut = position(random);
    EXPECT_FALSE(parse_ssh_private_key(armor({container.begin(), container.begin() + static_cast<long>(cut)})))
        << "truncated to " << cut;
  }
  for (int i = 0; i < 300; ++i) {
    auto damaged = container;
    const auto at = position(random);
    damaged[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
    const auto info = parse_ssh_private_key(armor(damaged));
    if (info && !encrypted) {
      EXPECT_EQ(info->fingerprint, original->fingerprint) << "bit flipped at " << at;
    }
  }
  std::uniform_int_distribution<std::size_t> text_position(0, text.size() - 1);
  for (int i = 0; i < 100; ++i) {
    auto damaged = text;
    damaged[text_position(random)] ^= static_cast<char>(1u << (random() % 8));
    (void)parse_ssh_private_key(damaged);                              // must neither crash nor read out of bounds
    damaged.resize(std::min(text_position(random), text.size() - 2));  // at least into the end line
    EXPECT_FALSE(parse_ssh_private_key(damaged));
  }
}

TEST_F(SshKeyTool, DamagedKeysGiveNoResultOrTheSameKey) {
  std::mt19937 random(20240611);
  auto generated = vault_core::generate_ssh_key();
  ASSERT_TRUE(generated);
  expect_damage_is_caught(std::string(generated->private_key.view()), false, random);
  expect_damage_is_caught(tool_key("rsa", {"-t", "rsa", "-b", "2048", "-N", ""}).private_text, false, random);
  expect_damage_is_caught(tool_key("ecdsa", {"-t", "ecdsa", "-N", ""}).private_text, false, random);
  expect_damage_is_caught(tool_key("dsa", {"-t", "dsa", "-N", ""}).private_text, false, random);
  expect_damage_is_caught(tool_key("encrypted", {"-t", "ed25519", "-N", "pw", "-a", "2"}).private_text, true, random);
  expect_damage_is_caught(
      tool_key("gcm", {"-t", "ecdsa", "-N", "pw", "-a", "2", "-Z", "aes256-gcm@openssh.com"}).private_text, true,
      random);
}

// ---- security-key stubs, built by hand (generating them needs an authenticator) ----

class WireWriter {
 public:
  WireWriter& u32(std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
    return *this;
  }
  WireWriter& byte(std::uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  WireWriter& string(std::string_view v) {
    u32(static_cast<std::uint32_t>(v.size()));
    bytes.insert(bytes.end(), v.begin(), v.end());
    return *this;
  }
  WireWriter& string(const std::vector<std::uint8_t>& v) {
    return string(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
  }
  std::vector<std::uint8_t> bytes;
};

std::string unencrypted_key(const std::vector<std::uint8_t>& public_blob, const std::vector<std::uint8_t>& private_key,
                            std::string_view comment) {
  WireWriter section;
  section.u32(0x11223344).u32(0x11223344);
  section.bytes.insert(section.bytes.end(), private_key.begin(), private_key.end());
  section.string(comment);
  for (std::uint8_t pad = 1; section.bytes.size() % 8 != 0; ++pad) section.byte(pad);
  WireWriter container;
  container.bytes = {'o', 'p', 'e', 'n', 's', 's', 'h', '-', 'k', 'e', 'y', '-', 'v', '1', 0};
  container.string("none").string("none").string("").u32(1).string(public_blob).string(section.bytes);
  return armor(container.bytes);
}

TEST_F(SshKeyTool, ReadsSecurityKeyStubs) {
  const std::string public_point(32, '\x5a');
  const std::vector<std::uint8_t> handle(64, 0x42);
  const auto blob = WireWriter().string("sk-ssh-ed25519@openssh.com").string(public_point).string("ssh:").bytes;
  const auto private_key = WireWriter()
                               .string("sk-ssh-ed25519@openssh.com")
                               .string(public_point)
                               .string("ssh:")
                               .byte(0x01)
                               .string(handle)
                               .string("")
                               .bytes;
  const auto text = unencrypted_key(blob, private_key, "yubikey");
  const auto info = parse_ssh_private_key(text);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->key_type, "sk-ssh-ed25519@openssh.com");
  const auto path = write_private_key("sk", text);
  EXPECT_EQ(run_program({"ssh-keygen", "-y", "-f", path}).value_or("ssh-keygen refused the key"), info->public_key);
  EXPECT_EQ(tool_fingerprint(path), info->fingerprint);
  EXPECT_TRUE(info->public_key.ends_with(" yubikey"));

  // The same stub whose private half names another public key is refused.
  auto other_public = private_key;
  other_public[4 + 26 + 4] ^= 1;
  EXPECT_FALSE(parse_ssh_private_key(unencrypted_key(blob, other_public, "yubikey")));
}

TEST(SshKeyParsing, UnknownKeyTypesAndMismatchedCheckIntsGiveNoResult) {
  const std::string point(32, '\x5a');
  const auto unknown_blob = WireWriter().string("ssh-unknown@example.com").string(point).bytes;
  const auto unknown_private = WireWriter().string("ssh-unknown@example.com").string(point).bytes;
  EXPECT_FALSE(parse_ssh_private_key(unencrypted_key(unknown_blob, unknown_private, "")));

  auto generated = vault_core::generate_ssh_key();
  ASSERT_TRUE(generated);
  auto container = container_of(generated->private_key.view());
  // The first check int starts after the magic, the two "none" names, the
  // empty options, the key count, the public key blob and the section length.
  const std::size_t first_check = 15 + 8 + 8 + 4 + 4 + (4 + 51) + 4;
  ASSERT_TRUE(parse_ssh_private_key(armor(container)));
  container[first_check] ^= 0x80;
  EXPECT_FALSE(parse_ssh_private_key(armor(container)));
}

TEST(SshKeyInfo, PublicLineIsEmptyWhenTheCommentCannotBeWritten) {
  auto generated = vault_core::generate_ssh_key();
  ASSERT_TRUE(generated);
  auto key = vault_core::read_openssh_private_key(generated->private_key.view());
  ASSERT_TRUE(key);
  EXPECT_EQ(key->comment, "orbalen");
  EXPECT_FALSE(key->encrypted);
  key->comment = "line\nbreak";
  const SshKeyInfo info = vault_core::ssh_key_info(*key);
  EXPECT_EQ(info.public_key, "");
  EXPECT_EQ(info.fingerprint, generated->fingerprint);
  EXPECT_EQ(info.key_type, "ssh-ed25519");
}

// ---- completing SSH key items ----

vault_core::SshKeyBody ssh_body(std::string_view private_key) {
  vault_core::SshKeyBody body;
  body.private_key = private_key;
  body.passphrase = vault_core::Text("passphrase kept");
  body.public_key = vault_core::Text("stale public key");
  body.fingerprint = vault_core::Text("stale fingerprint");
  body.key_type = vault_core::Text("stale type");
  body.notes = vault_core::Text("notes kept");
  return body;
}

std::string text_of(const vault_core::OptionalText& text) { return text ? std::string(text->view()) : "absent"; }

TEST_F(SshKeyTool, FillGeneratesAKeyForABlankPrivateKey) {
  vault_core::ItemBody body(ssh_body("  \n "));
  ASSERT_TRUE(vault_core::fill_ssh_key_fields(body));
  const auto& filled = *body.get_if<vault_core::SshKeyBody>();
  EXPECT_TRUE(filled.private_key.view().starts_with("-----BEGIN OPENSSH PRIVATE KEY-----\n"));
  EXPECT_TRUE(text_of(filled.public_key).starts_with("ssh-ed25519 "));
  EXPECT_TRUE(text_of(filled.public_key).ends_with(" orbalen"));
  EXPECT_TRUE(text_of(filled.fingerprint).starts_with("SHA256:"));
  EXPECT_EQ(text_of(filled.key_type), "ssh-ed25519");
  EXPECT_EQ(text_of(filled.passphrase), "passphrase kept");
  EXPECT_EQ(text_of(filled.notes), "notes kept");

  const auto path = write_private_key("filled", filled.private_key.view());
  EXPECT_EQ(run_program({"ssh-keygen", "-y", "-f", path}).value_or("ssh-keygen refused the key"),
            text_of(filled.public_key));
  EXPECT_EQ(tool_fingerprint(path), text_of(filled.fingerprint));
}

TEST_F(SshKeyTool, FillReadsAnEnteredKeyAndKeepsItsText) {
  const auto key = tool_key("entered", {"-t", "ecdsa", "-N", "", "-C", "ops@example"});
  const std::string entered = "\n  " + key.private_text + "  \n";
  vault_core::ItemBody body(ssh_body(entered));
  ASSERT_TRUE(vault_core::fill_ssh_key_fields(body));
  const auto& filled = *body.get_if<vault_core::SshKeyBody>();
  EXPECT_EQ(filled.private_key.view(), entered);
  EXPECT_EQ(text_of(filled.public_key), key.public_line);
  EXPECT_EQ(text_of(filled.fingerprint), tool_fingerprint(key.private_path));
  EXPECT_EQ(text_of(filled.key_type), "ecdsa-sha2-nistp256");
}

TEST(FillSshKeyFields, TextThatIsNoKeyClearsTheDerivedFields) {
  vault_core::ItemBody body(ssh_body("my key is on the other laptop"));
  ASSERT_TRUE(vault_core::fill_ssh_key_fields(body));
  const auto& filled = *body.get_if<vault_core::SshKeyBody>();
  EXPECT_EQ(filled.private_key.view(), "my key is on the other laptop");
  EXPECT_FALSE(filled.public_key);
  EXPECT_FALSE(filled.fingerprint);
  EXPECT_FALSE(filled.key_type);
  EXPECT_EQ(text_of(filled.passphrase), "passphrase kept");
  EXPECT_EQ(text_of(filled.notes), "notes kept");
}

TEST(FillSshKeyFields, OtherKindsAreLeftAlone) {
  vault_core::PasswordBody password;
  password.password = std::string_view("-----BEGIN OPENSSH PRIVATE KEY-----");
  vault_core::ItemBody body(password);
  const vault_core::ItemBody before = body;
  EXPECT_TRUE(vault_core::fill_ssh_key_fields(body));
  EXPECT_EQ(body, before);
}

TEST(FillSshKeyFields, RandomFailureLeavesTheBodyUnchanged) {
  vault_core::ItemBody body(ssh_body(""));
  const vault_core::ItemBody before = body;
  base::testing::ScopedRandomFailure failing;
  const auto filled = vault_core::fill_ssh_key_fields(body);
  ASSERT_FALSE(filled);
  EXPECT_EQ(filled.error().kind, vault_core::SshKeyErrorKind::rng);
  EXPECT_EQ(filled.error().message, "system rng failed");
  EXPECT_EQ(body, before);
}

}  // namespace ssh_key_test
