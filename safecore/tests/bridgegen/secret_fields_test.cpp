// Secrets in transfer records live in wiping types, so that a decoded
// password leaves no copy behind when its record goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <type_traits>
#include <vector>

#include "base/secret.hpp"
#include "generated/safecore/bridge/generated/codec.hpp"
#include "safecore/tests/bridgegen/written.hpp"

namespace secret_fields_test {

namespace gen = safecore::bridge::generated;
namespace vault = safecore::api::vault;
using base::SecretString;
using bridgegen_test::Bytes;
using bridgegen_test::written;
using safecore::bridge::OnMalformed;
using safecore::bridge::Reader;
using safecore::bridge::Writer;

using OptionalSecret = std::optional<SecretString>;
// The compile-time checks pin the field types, so changing a listed secret to a plain string stops
// the build. The test then covers the behaviour at run time: it encodes a login, decodes it into a
// record that dies inside an inner scope, and collects every block reported to the wipe observer
// meanwhile. Observer, pointer and vector must be set up before that scope and taken down after
// it.
static_assert(std::is_same_v<decltype(vault::ItemBodyDto::Login::password), OptionalSecret>);
static_assert(std::is_same_v<decltype(vault::ItemBodyDto::Login::totp), OptionalSecret>);
static_assert(std::is_same_v<decltype(vault::ItemBodyDto::CreditCard::number), SecretString>);
static_assert(std::is_same_v<decltype(vault::ItemBodyDto::SshKey::private_key), SecretString>);
static_assert(std::is_same_v<decltype(vault::CustomFieldDto::value), SecretString>);
static_assert(std::is_same_v<decltype(vault::VariableValueDto::literal), OptionalSecret>);
static_assert(std::is_same_v<decltype(safecore::api::sync::SyncSecrets::lan_token), OptionalSecret>);
static_assert(std::is_same_v<decltype(safecore::api::sync::DropboxTokensDto::access_token), SecretString>);
static_assert(std::is_same_v<decltype(safecore::api::native::PopupClipboard::text), SecretString>);
static_assert(std::is_same_v<decltype(safecore::api::relay::RelayKeyPair::secret_key), SecretString>);
static_assert(std::is_same_v<decltype(safecore::api::crypto::GeneratedPassword::password), SecretString>);
static_assert(std::is_same_v<decltype(safecore::api::biometric::BiometricEnableOutput::wrapper_key), SecretString>);

struct WipedBlock {
  std::size_t size;
  bool all_zero;
};
// Passes the test's vector to observe, whose parameters have no room for it. While it is null,
// reports are ignored.
std::vector<WipedBlock>* observed = nullptr;

void observe(const void* data, std::size_t size) {
  if (observed == nullptr) return;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // The bytes are examined during the callback and only the result is kept, because the memory may
  // be freed once the callback returns.
  observed->push_back({size, std::all_of(bytes, bytes + size, [](std::uint8_t b) { return b == 0; })});
}

TEST(SecretFields, ADecodedPasswordIsWipedWithItsRecord) {
  vault::ItemBodyDto::Login login;
  login.password = SecretString("correct horse battery staple");
  // Encoded before the observer is installed, so wipes of temporaries made here do not count as
  // evidence.
  const Bytes bytes = written([&](Writer& w) { gen::encode(w, vault::ItemBodyDto(login)); });

  std::vector<WipedBlock> blocks;
  observed = &blocks;
  base::testing::set_wipe_observer(observe);
  {
    // The record must be destroyed while the observer is still installed, since the wipe on
    // destruction is what the test looks for.
    Reader reader(bytes, OnMalformed::Error);
    vault::ItemBodyDto body;
    gen::decode(reader, body);
    ASSERT_TRUE(reader.ok());
    ASSERT_EQ(body.get_if<vault::ItemBodyDto::Login>()->password, login.password);
  }
  base::testing::set_wipe_observer(nullptr);
  observed = nullptr;

  const bool password_block_wiped = std::any_of(blocks.begin(), blocks.end(), [](const WipedBlock& b) {
    // The text has 28 characters, so a block of 29 bytes or more is wanted, which rules out small
    // unrelated wipes.
    return b.size > std::string_view("correct horse battery staple").size() && b.all_zero;
  });
  EXPECT_TRUE(password_block_wiped);
  EXPECT_TRUE(std::all_of(blocks.begin(), blocks.end(), [](const WipedBlock& b) { return b.all_zero; }));
}

}  // namespace secret_fields_test
