// Private keys made by ssh-keygen and openssl, pasted among other lines,
// come out byte for byte, and ssh-keygen accepts what came out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app_core/services/smart_paste_typed.hpp"

namespace smart_paste_keys_external {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

struct KeyCase {
  const char* name;
  const char* make;        // writes the key to "$KEY"
  const char* passphrase;  // empty when none
};

TEST(SmartPasteKeys, ExtractedKeysAreAcceptedBySshKeygen) {
  const auto dir = fs::temp_directory_path() / ("orbalen-paste-keys-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::vector<KeyCase> cases = {
      {"ed25519", "ssh-keygen -q -t ed25519 -N '' -f \"$KEY\"", ""},
      {"rsa openssh", "ssh-keygen -q -t rsa -b 2048 -N '' -f \"$KEY\"", ""},
      {"rsa pem", "ssh-keygen -q -t rsa -b 2048 -m PEM -N '' -f \"$KEY\"", ""},
      {"pkcs8", "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out \"$KEY\" 2>/dev/null", ""},
      {"pkcs8 encrypted",
       "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -aes-256-cbc -pass pass:pw-4-test -out \"$KEY\" "
       "2>/dev/null",
       "pw-4-test"},
  };
  for (const auto& c : cases) {
    const auto key_path = dir / "made";
    const auto out_path = dir / "extracted";
    fs::remove(key_path);
    fs::remove(key_path.string() + ".pub");
    const std::string make = std::string("KEY='") + key_path.string() + "'; " + c.make;
    ASSERT_EQ(std::system(make.c_str()), 0) << c.name;
    const auto key = read_text(key_path);
    std::string pasted = "Build server key\r\n" + key;
    if (*c.passphrase) pasted += std::string("\nPassphrase: ") + c.passphrase;
    pasted += "\nrotated every year";
    const auto typed = app_core::services::detect_typed_item(pasted, false);
    ASSERT_TRUE(typed.has_value()) << c.name;
    ASSERT_NE(typed->extra("private_key"), nullptr) << c.name;
    const std::string extracted(typed->extra("private_key")->view());
    std::string expected = key;
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) expected.pop_back();
    EXPECT_TRUE(extracted == expected) << c.name << ": the key changed";
    if (*c.passphrase) {
      ASSERT_NE(typed->extra("passphrase"), nullptr) << c.name;
      EXPECT_TRUE(typed->extra("passphrase")->view() == c.passphrase) << c.name;
    }
    EXPECT_EQ(typed->title, "Build server key") << c.name;
    ASSERT_TRUE(typed->notes.has_value()) << c.name;
    EXPECT_EQ(typed->notes->view(), "rotated every year") << c.name;
    std::ofstream(out_path) << extracted << "\n";
    ::chmod(out_path.c_str(), 0600);
    const std::string check =
        "ssh-keygen -y -P '" + std::string(c.passphrase) + "' -f '" + out_path.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0) << c.name << ": ssh-keygen refused the extracted key";
  }
  fs::remove_all(dir);
}

}  // namespace smart_paste_keys_external
