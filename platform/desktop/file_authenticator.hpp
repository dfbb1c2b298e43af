// A stand-in for the user's check, for test builds only: the answer of each
// check is the first word of a file the test writes ("ok", "canceled",
// "error", or "hold" to wait until cancelled); no file, not usable. Built
// only into test programs (a compile definition), so no setting of an
// installed program can turn it on.
#pragma once

#ifndef ORBALEN_TEST_AUTHENTICATOR
#error "the file-backed authenticator exists in test builds only"
#endif

#include <filesystem>
#include <memory>

#include "platform/desktop/authenticator.hpp"

namespace platform::desktop::testing {

std::unique_ptr<PlatformAuthenticator> make_file_authenticator(std::filesystem::path answer_file);

}  // namespace platform::desktop::testing
