// Shared by the reply-form tests: a record's wire text as the core's socket
// server writes it and the client's reading of that text (the --json layout
// they print is held against python_pretty).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "base/json/writer.hpp"
#include "base/secret.hpp"
#include "cli/ipc/replies.hpp"
#include "cli/tests/python_pretty.hpp"

namespace cli::testing {

// The compact text that `write` makes with a writer.
template <class Write>
std::string wire_of(Write&& write) {
  base::SecretString out;
  {
    base::json::Writer writer(out, base::json::Layout::compact);
    write(writer);
  }
  return std::string(out.view());
}

// The client's record read from `wire`; a failed read fails the test.
template <class R>
R read_back(const std::string& wire) {
  auto read = cli::ipc::read_record<R>(wire);
  EXPECT_TRUE(read) << wire << ": " << (read ? "" : read.error().to_string());
  return read ? std::move(*read) : R{};
}

}  // namespace cli::testing
