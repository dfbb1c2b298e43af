// A Bitwarden export whose one note is 64 MiB imports whole. Its memory
// peak is a figure to measure, never a check of a test.
#include <gtest/gtest.h>

#include <string>

#include "vault_core/import/text_language.hpp"
#include "vault_core/manager/import_batches.hpp"
#include "vault_core/tests/vault_fixture.hpp"

namespace import_bitwarden_large_test {

using namespace vault_core;
using namespace vault_core::testing;

// About a minute under the sanitizers, so among the long sweeps.
class BitwardenLargeFieldLong : public VaultTest {};

TEST_F(BitwardenLargeFieldLong, ANoteOfSixtyFourMebibytesImportsWhole) {
  constexpr std::size_t note_size = 64u << 20;
  std::string text = R"({"encrypted":false,"folders":[],"items":[{"type":2,"name":"Big","notes":")";
  const std::size_t start = text.size();
  text.resize(start + note_size);
  for (std::size_t at = 0; at < note_size; ++at) text[start + at] = static_cast<char>('a' + at % 26);
  text += R"(","secureNote":{"type":0}}]})";
  auto result = manager::import_bitwarden_batch(vault(), keys_, text);
  ASSERT_TRUE(result) << error_text(result);
  EXPECT_EQ(result->imported, 1u);
  auto listed = vault().list_items(keys_, manager::ItemListFilter::everything());
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  auto payload = vault().get_item(keys_, listed->front().id);
  ASSERT_TRUE(payload) << error_text(payload);
  const auto* note = payload->body.get_if<SecureNoteBody>();
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->content.size(), note_size);
  EXPECT_EQ(note->content.view().substr(0, 26), "abcdefghijklmnopqrstuvwxyz");
}

}  // namespace import_bitwarden_large_test
