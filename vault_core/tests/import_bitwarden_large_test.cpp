// A Bitwarden export whose one note is 64 MiB imports whole, and one of
// 16 MiB imports within a bounded memory peak.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "vault_core/manager/import_batches.hpp"
#include "vault_core/tests/import_language.hpp"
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

long resident_peak_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Present when the program runs under a sanitizer (this file itself is
// built without one).
extern "C" __attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*,
                                                                                        std::size_t),
                                                                               void (*)(const volatile void*));
extern "C" __attribute__((weak)) std::size_t __sanitizer_get_allocated_size(const volatile void*);

// Under a sanitizer the resident peak also counts the blocks it keeps back
// after they are freed (its quarantine, 32 MiB under CTest, 256 MiB
// otherwise): the heap's own peak is counted at each allocation instead,
// from the moment it is first asked for. Only the forked child counts.
std::atomic<long> heap_held{0};
std::atomic<long> heap_peak{0};

void count_allocation(const volatile void*, std::size_t size) {
  const long held = heap_held.fetch_add(static_cast<long>(size)) + static_cast<long>(size);
  long peak = heap_peak.load();
  while (held > peak && !heap_peak.compare_exchange_weak(peak, held)) {
  }
}

void count_release(const volatile void* block) {
  if (block != nullptr) heap_held.fetch_sub(static_cast<long>(__sanitizer_get_allocated_size(block)));
}

long peak_kib() {
  static const bool counting = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                               __sanitizer_get_allocated_size != nullptr &&
                               __sanitizer_install_malloc_and_free_hooks(count_allocation, count_release) != 0;
  return counting ? heap_peak.load() / 1024 : resident_peak_kib();
}

class BitwardenLargeField : public VaultTest {};

// The item file holds the sealed note as decimal numbers, one a line: about
// ten bytes of text a byte, made and signed in pieces, never whole. The
// peak holds the note, its payload's text and the sealed bytes (the
// export's text is made before); a whole file text, or one more copy of
// the note (a text grown by doubling), goes past the bound. (Measured in
// a child of its own so that other tests' peaks do not count: 3.0 times
// the note; 15.6 when the file text was made whole.)
TEST_F(BitwardenLargeField, ANoteOfSixteenMebibytesImportsWithinABoundedPeak) {
  constexpr std::size_t note_size = 16u << 20;
  constexpr long most_growth_per_note = 4;
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_ends[0]);
    const std::string text = export_with_note(note_size);
    const long before = peak_kib();
    auto result = manager::import_bitwarden_batch(vault(), keys_, text, vault_core::testing::import_language());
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
  auto listed = vault().listing().list_items(keys_, manager::ItemListFilter::everything());
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), 1u);
}

// About a minute under the sanitizers, so among the long sweeps.
class BitwardenLargeFieldLong : public VaultTest {};

TEST_F(BitwardenLargeFieldLong, ANoteOfSixtyFourMebibytesImportsWhole) {
  constexpr std::size_t note_size = 64u << 20;
  const std::string text = export_with_note(note_size);
  auto result = manager::import_bitwarden_batch(vault(), keys_, text, vault_core::testing::import_language());
  ASSERT_TRUE(result) << error_text(result);
  EXPECT_EQ(result->imported, 1u);
  auto listed = vault().listing().list_items(keys_, manager::ItemListFilter::everything());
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
