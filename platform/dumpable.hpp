// Whether other processes of the user may read this one's memory (ptrace,
// /proc/<pid>/mem) and whether it leaves core files. A program that holds
// secrets turns it off; only while the desktop program admits a new
// connection must it be on, as the server then reads the connecting
// program's executable, which the system shows only for a dumpable process.
#pragma once

namespace platform {

// prctl(PR_SET_DUMPABLE); false when the system refused.
bool set_dumpable(bool dumpable) noexcept;
bool is_dumpable() noexcept;

// Turned on for one admission and back off at the end of the scope, when
// it was off before.
class DumpableWhileAdmitted {
 public:
  DumpableWhileAdmitted() noexcept;
  ~DumpableWhileAdmitted();
  DumpableWhileAdmitted(const DumpableWhileAdmitted&) = delete;
  DumpableWhileAdmitted& operator=(const DumpableWhileAdmitted&) = delete;

  // Off again now (the connection is admitted).
  void admitted() noexcept;

 private:
  bool restore_ = false;
};

}  // namespace platform
