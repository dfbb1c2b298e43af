// A Bitwarden export whose one note is 64 MiB imports whole, and one of
// 16 MiB imports within a bounded memory peak.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "vault_core/import/text_language.hpp"
#include "vault_core/manager/import_batches.hpp"
#include "vault_core/tests/vault_fixture.hpp"

namespace import_bitwarden_large_test {

using namespace vault_core;
using namespace vault_core::testing;

std::string export_with_note(std::size_t note_size) {
  std::string text = R"({"encrypted":false,"folders":[],"items":[{"type":2,"name":"Big","notes":")";
  const std::size_t start = text.size();
  text.resize(start + note_size);
  for (std::size_t at = 0; at < note_size; ++at) text[start + at] = static_cast<char>('a' + at % 26);
  text += R"(","secureNote":{"type":0}}]})";
  return text;
}

long peak_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

class BitwardenLargeField : public VaultTest {};

// The item file holds the sealed note as decimal numbers, one a line: about
// ten bytes of text a byte, made whole to be signed. Beside it the peak
// holds the export's text and the sealed bytes; another copy of the file
// text, or one that grows by copying, goes past the bound. (Measured in a
// child of its own so that other tests' peaks do not count: about 15.6
// times the note in the sanitized build, 17.3 before the file text was
// made at its size.)
TEST_F(BitwardenLargeField, ANoteOfSixteenMebibytesImportsWithinABoundedPeak) {
  constexpr std::size_t note_size = 16u << 20;
  constexpr long most_growth_per_note = 20;
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_ends[0]);
    const std::string text = export_with_note(note_size);
    const long before = peak_kib();
    auto result = manager::import_bitwarden_batch(vault(), keys_, text);
    const long growth = result && result->imported == 1 ? peak_kib() - before : -1;
    const std::string line = std::to_string(growth);
    const bool told = ::write(pipe_ends[1], line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::_exit(told ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  std::string reply(32, '\0');
  const ssize_t got = ::read(pipe_ends[0], reply.data(), reply.size());
  ::close(pipe_ends[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_GT(got, 0);
  const long growth_kib = std::stol(reply.substr(0, static_cast<std::size_t>(got)));
  ASSERT_GE(growth_kib, 0) << "the import failed";
  const long note_kib = static_cast<long>(note_size / 1024);
  EXPECT_LT(growth_kib, most_growth_per_note * note_kib)
      << "peak grew by " << growth_kib / 1024 << " MiB for a note of " << note_kib / 1024 << " MiB";
  // The parent's vault sees the child's item.
  auto listed = vault().list_items(keys_, manager::ItemListFilter::everything());
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), 1u);
}

// About a minute under the sanitizers, so among the long sweeps.
class BitwardenLargeFieldLong : public VaultTest {};

TEST_F(BitwardenLargeFieldLong, ANoteOfSixtyFourMebibytesImportsWhole) {
  constexpr std::size_t note_size = 64u << 20;
  const std::string text = export_with_note(note_size);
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
