// A test seam for file operations: a test arms it to make one chosen file
// operation of its own thread fail, so that it can show that a change of
// several files ends whole or not at all, whichever operation fails.
//
// The operations that change the disk (atomic writes, renames, removals,
// folder creation, copies) ask should_fail() before they act. Unarmed, that
// is one read of a thread-local pointer; nothing is counted.
#pragma once

#include <cstdint>
#include <system_error>

namespace base::io_fault {

// Whether an operation takes room on the disk (writing, creating, copying)
// or only changes names (renames, links, removals), which a full disk still
// allows.
enum class Need : std::uint8_t { space, names };

// True when a test has armed this thread and this operation is to fail. The
// caller then fails as the system would with injected_errno(), before it
// has changed anything.
bool should_fail(Need need = Need::space) noexcept;

// Whether a test has armed this thread. Work that would otherwise spread
// file operations over other threads keeps them on this one, so that the
// test counts and reaches every one of them.
bool armed_here() noexcept;

// True when a test has armed this thread's flushes and this fsync (of a
// file or a folder) is to fail. Asked after the write or rename the flush
// follows has happened, as a failing disk reports it; the caller then fails
// with EIO. Flushes are counted apart from the operations above.
bool flush_should_fail() noexcept;

// The error an injected failure reports: EIO, or ENOSPC once the disk is full.
int injected_errno() noexcept;
inline std::error_code injected_error() noexcept { return {injected_errno(), std::generic_category()}; }

}  // namespace base::io_fault

namespace base::testing {

// While an instance lives, the `nth` (from 1) file operation of the thread
// that made it fails, once; the others go ahead. An inner instance stands
// in for an outer one while it lives.
class ScopedIoFault {
 public:
  // What happens at the chosen operation: it fails with EIO, or the whole
  // process is killed with SIGKILL right before it (a power cut, as a forked
  // child sees it: nothing after that point runs, no destructor, no flush),
  // or the disk is full from it on: it and every later operation that needs
  // room fail with ENOSPC until the instance goes (renames, links and
  // removals still go ahead, as they do on a full disk).
  enum class Action : std::uint8_t { fail, kill, full };

  explicit ScopedIoFault(std::uint64_t nth, Action action = Action::fail) noexcept;
  ~ScopedIoFault();
  ScopedIoFault(const ScopedIoFault&) = delete;
  ScopedIoFault& operator=(const ScopedIoFault&) = delete;

  // Whether the chosen operation came and was failed.
  bool fired() const noexcept { return seen_ >= nth_; }
  // File operations seen so far on this thread.
  std::uint64_t operations() const noexcept { return seen_; }

 private:
  friend bool base::io_fault::should_fail(base::io_fault::Need) noexcept;
  friend int base::io_fault::injected_errno() noexcept;
  std::uint64_t nth_;
  Action action_;
  std::uint64_t seen_ = 0;
  ScopedIoFault* outer_;
};

// While an instance lives, the `nth` (from 1) fsync of the thread that made
// it fails with EIO, once; the others go ahead.
class ScopedFlushFault {
 public:
  explicit ScopedFlushFault(std::uint64_t nth) noexcept;
  ~ScopedFlushFault();
  ScopedFlushFault(const ScopedFlushFault&) = delete;
  ScopedFlushFault& operator=(const ScopedFlushFault&) = delete;

  bool fired() const noexcept { return seen_ >= nth_; }
  // Flushes seen so far on this thread.
  std::uint64_t flushes() const noexcept { return seen_; }

 private:
  friend bool base::io_fault::flush_should_fail() noexcept;
  std::uint64_t nth_;
  std::uint64_t seen_ = 0;
  ScopedFlushFault* outer_;
};

}  // namespace base::testing
