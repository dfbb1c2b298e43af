#include "platform/dumpable.hpp"

#include <sys/prctl.h>

namespace platform {

bool set_dumpable(bool dumpable) noexcept { return ::prctl(PR_SET_DUMPABLE, dumpable ? 1 : 0, 0, 0, 0) == 0; }

bool is_dumpable() noexcept { return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 1; }

DumpableWhileAdmitted::DumpableWhileAdmitted() noexcept : restore_(!is_dumpable()) {
  if (restore_) set_dumpable(true);
}

DumpableWhileAdmitted::~DumpableWhileAdmitted() { admitted(); }

void DumpableWhileAdmitted::admitted() noexcept {
  if (restore_) set_dumpable(false);
  restore_ = false;
}

}  // namespace platform
