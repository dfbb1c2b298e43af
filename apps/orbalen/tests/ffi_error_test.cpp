/*
 * Decodes bridge errors from raw bytes and checks the resulting union: its text, equality, hash,
 * cause and visitor. On the wire an error is a four-byte little-endian tag, then the variant's
 * fields, then one cause byte. One table with a row per tag drives the main decoding test, and the
 * other tests build their own bytes for the cause, unknown tags and cut-off input. With
 * OnMalformed::Error a bad wire is recorded in the Reader, so the tests decode first and then look
 * at ok(), error() and remaining().
 */
#include "generated/apps/orbalen/bridge/generated/ffi_error.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace apps::orbalen::bridge {
namespace ffi_error_test {

using safecore::bridge::OnMalformed;
using safecore::bridge::Reader;
using safecore::bridge::WireErrorKind;
using Bytes = std::vector<std::uint8_t>;

// One row of the table: the bytes, the value they must decode to, and that value's exact text.
struct Case {
  Bytes wire;
  FfiError error;
  const char* text;
};

// The table is a function-local static, built on first use and kept for the rest of the run, so
// the returned reference stays valid.
const std::vector<Case>& all_variants() {
  // Rows are in tag order from 0 to 20, each ending in cause byte 0. Numbers are little-endian in
  // their field's width: two bytes for the schema versions, four for each side of a conflict,
  // eight for the lost index. A string is a four-byte length and its bytes, with no terminator.
  // The list under tag 18 starts with its count: 2, then length 1 and 'a', then length 1 and 'b'.
  // Its text gives only the number of titles, not the titles themselves.
  static const std::vector<Case> cases = {
      {{0, 0, 0, 0, 0}, FfiError_NotUnlocked{}, "FfiError.notUnlocked()"},
      {{1, 0, 0, 0, 0}, FfiError_InvalidCredentials{}, "FfiError.invalidCredentials()"},
      {{2, 0, 0, 0, 0}, FfiError_NotFound{}, "FfiError.notFound()"},
      {{3, 0, 0, 0, 0}, FfiError_AlreadyExists{}, "FfiError.alreadyExists()"},
      {{4, 0, 0, 0, 3, 0, 0}, FfiError_UnsupportedSchema{3}, "FfiError.unsupportedSchema(field0: 3)"},
      {{5, 0, 0, 0, 2, 0, 0}, FfiError_SchemaTooOld{2}, "FfiError.schemaTooOld(field0: 2)"},
      {{6, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0},
       FfiError_VersionConflict{3, 4},
       "FfiError.versionConflict(stored: 3, expected: 4)"},
      {{7, 0, 0, 0, 1, 0, 0, 0, 'c', 0}, FfiError_Corrupted{"c"}, "FfiError.corrupted(field0: c)"},
      {{8, 0, 0, 0, 0}, FfiError_SyncConflict{}, "FfiError.syncConflict()"},
      {{9, 0, 0, 0, 2, 0, 0, 0, 'n', 'o', 0}, FfiError_InvalidInput{"no"}, "FfiError.invalidInput(field0: no)"},
      {{10, 0, 0, 0, 1, 0, 0, 0, 'x', 0}, FfiError_Io{"x"}, "FfiError.io(field0: x)"},
      {{10, 0, 0, 0, 0, 0, 0, 0, 0}, FfiError_Io{""}, "FfiError.io(field0: )"},
      {{11, 0, 0, 0, 3, 0, 0, 0, 'o', 'f', 'f', 0}, FfiError_Unavailable{"off"}, "FfiError.unavailable(field0: off)"},
      {{12, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0},
       FfiError_RemoteIndexLost{std::numeric_limits<std::uint64_t>::max()},
       "FfiError.remoteIndexLost(field0: 18446744073709551615)"},
      {{13, 0, 0, 0, 0}, FfiError_ForeignVault{}, "FfiError.foreignVault()"},
      {{14, 0, 0, 0, 2, 0, 0, 0, 'i', 'e', 0}, FfiError_Internal{"ie"}, "FfiError.internal(field0: ie)"},
      {{15, 0, 0, 0, 0}, FfiError_DataFolderInUse{}, "FfiError.dataFolderInUse()"},
      {{16, 0, 0, 0, 1, 0, 0, 0, 'p', 0}, FfiError_SyncStoreUnreadable{"p"}, "FfiError.syncStoreUnreadable(field0: p)"},
      {{17, 0, 0, 0, 0}, FfiError_ClockSkewed{}, "FfiError.clockSkewed()"},
      {{18, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 'a', 1, 0, 0, 0, 'b', 0},
       FfiError_SharedVaultRemoved{{"a", "b"}},
       "FfiError.sharedVaultRemoved(field0: 2 titles)"},
      {{19, 0, 0, 0, 3, 0, 0, 0, '"', 'B', '"', 0}, FfiError_DiskFailed{"\"B\""}, "FfiError.diskFailed(field0: \"B\")"},
      {{20, 0, 0, 0, 0}, FfiError_DataFolderReadOnly{}, "FfiError.dataFolderReadOnly()"},
  };
  return cases;
}

TEST(UiFfiError, DecodesEveryVariantWithItsTextualForm) {
  for (const auto& c : all_variants()) {
    Reader reader(c.wire, OnMalformed::Error);
    const FfiError decoded = decode_ffi_error(reader);
    // A failed read makes the decoded value meaningless, so the test stops here before comparing
    // it.
    ASSERT_TRUE(reader.ok()) << c.text;
    // Nothing may be left over: a field read too narrow, or a cause byte not read, would leave
    // bytes behind and put whatever follows on the wire out of step.
    EXPECT_EQ(reader.remaining(), 0u) << c.text;
    EXPECT_EQ(decoded, c.error) << c.text;
    EXPECT_EQ(decoded.to_string(), c.text);
  }
}

TEST(UiFfiError, EqualErrorsHashAlike) {
  // Decodes to stored 7 and expected 9. Two separate readers are used because decoding consumes
  // the bytes.
  const Bytes conflict = {6, 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0, 0};
  Reader first(conflict, OnMalformed::Error);
  Reader second(conflict, OnMalformed::Error);
  const FfiError a = decode_ffi_error(first);
  const FfiError b = decode_ffi_error(second);
  const FfiError swapped = FfiError_VersionConflict{9, 7};
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  // The same two numbers in the other order must differ, so equality goes field by field. Unequal
  // hashes are not demanded, since different values may share a hash.
  EXPECT_NE(a, swapped);
  EXPECT_EQ(FfiError(FfiError_NotUnlocked{}), FfiError(FfiError_NotUnlocked{}));
  EXPECT_EQ(std::hash<FfiError>{}(FfiError_NotUnlocked{}), std::hash<FfiError>{}(FfiError_NotUnlocked{}));
  EXPECT_NE(FfiError(FfiError_NotUnlocked{}), FfiError(FfiError_NotFound{}));
  // Same payload, different variant: the tag takes part in the comparison as well as the fields.
  EXPECT_NE(FfiError(FfiError_Io{"x"}), FfiError(FfiError_Internal{"x"}));
}

// The cause follows the variant's fields, by its position in the error table;
// one outside the table is refused as an unknown tag is.
TEST(UiFfiError, TheCauseFollowsTheFields) {
  const Bytes wire = {9, 0, 0, 0, 2, 0, 0, 0, 'n', 'o', static_cast<std::uint8_t>(base::ErrorCause::NeedsHttps)};
  Reader reader(wire, OnMalformed::Error);
  const FfiError decoded = decode_ffi_error(reader);
  ASSERT_TRUE(reader.ok());
  EXPECT_EQ(reader.remaining(), 0u);
  // The decoded error carries a cause, yet it equals one built without naming any: equality looks
  // at the variant and its fields, and the cause has to be checked separately.
  EXPECT_EQ(decoded, FfiError(FfiError_InvalidInput{"no"}));
  EXPECT_EQ(decoded.cause(), base::ErrorCause::NeedsHttps);

  // The count is one past the last valid position, so it is the smallest cause byte that must be
  // refused. Tag 8 has no fields, which puts the cause right after the tag.
  const Bytes unknown = {8, 0, 0, 0, static_cast<std::uint8_t>(base::error_cause_count)};
  Reader refused(unknown, OnMalformed::Error);
  decode_ffi_error(refused);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error()->kind, WireErrorKind::Unimplemented);
}

TEST(UiFfiError, AnUnknownTagIsUnimplemented) {
  // 21 is the first tag after the table's last row, so a new variant has to move this number as
  // well as add a row. The second wire is the largest tag four bytes can hold. Both end right
  // after the tag, yet the error is Unimplemented and not Range, so the tag is judged before more
  // bytes are read.
  for (const Bytes& wire : {Bytes{21, 0, 0, 0}, Bytes{0xff, 0xff, 0xff, 0xff}}) {
    Reader reader(wire, OnMalformed::Error);
    decode_ffi_error(reader);
    ASSERT_FALSE(reader.ok());
    EXPECT_EQ(reader.error()->kind, WireErrorKind::Unimplemented);
    EXPECT_EQ(reader.error()->message, "");
  }
}

TEST(UiFfiError, ATruncatedErrorIsARangeError) {
  // Tag 6 needs two four-byte numbers. The first reads as 7, and the second finds no bytes left.
  const Bytes wire = {6, 0, 0, 0, 7, 0, 0, 0};  // expected is missing
  Reader reader(wire, OnMalformed::Error);
  decode_ffi_error(reader);
  ASSERT_FALSE(reader.ok());
  EXPECT_EQ(reader.error()->kind, WireErrorKind::Range);
}

TEST(UiFfiError, WhenCallsOnlyTheCallbackOfItsVariant) {
  std::vector<std::string> calls;
  // Makes a callback that takes whatever fields its variant has, notes its name and returns 0. The
  // result 7 below can then only come from the one callback written by hand.
  auto record = [&](const char* name) {
    return [&calls, name](auto&&...) {
      calls.push_back(name);
      return 0;
    };
  };
  const FfiError error = FfiError_SchemaTooOld{2};
  std::uint16_t version = 0;
  // Callbacks are matched by position, in tag order, so schemaTooOld with tag 5 comes sixth. Its
  // neighbour unsupportedSchema also takes a std::uint16_t; swapping the two would still compile,
  // and only the recorded name would show it.
  const int result = error.when(
      record("notUnlocked"), record("invalidCredentials"), record("notFound"), record("alreadyExists"),
      record("unsupportedSchema"),
      [&](std::uint16_t field0) {
        calls.push_back("schemaTooOld");
        version = field0;
        return 7;
      },
      record("versionConflict"), record("corrupted"), record("syncConflict"), record("invalidInput"), record("io"),
      record("unavailable"), record("remoteIndexLost"), record("foreignVault"), record("internal"),
      record("dataFolderInUse"), record("syncStoreUnreadable"), record("clockSkewed"), record("sharedVaultRemoved"),
      record("diskFailed"), record("dataFolderReadOnly"));
  EXPECT_EQ(calls, (std::vector<std::string>{"schemaTooOld"}));
  EXPECT_EQ(version, 2);
  EXPECT_EQ(result, 7);

  const FfiError conflict = FfiError_VersionConflict{3, 4};
  // when() returns what its callbacks return, a string here and an int above. The parameter types
  // spell out the fields of each variant.
  const std::string text = conflict.when(
      [] { return std::string("a"); }, [] { return std::string("b"); }, [] { return std::string("c"); },
      [] { return std::string("d"); }, [](std::uint16_t) { return std::string("e"); },
      [](std::uint16_t) { return std::string("f"); },
      [](std::uint32_t stored, std::uint32_t expected) {
        // The fields arrive in wire order, stored before expected, so 3 and 4 give "3/4"; swapped
        // arguments would give "4/3".
        return std::to_string(stored) + "/" + std::to_string(expected);
      },
      [](const std::string&) { return std::string("h"); }, [] { return std::string("i"); },
      [](const std::string&) { return std::string("j"); }, [](const std::string&) { return std::string("k"); },
      [](const std::string&) { return std::string("l"); }, [](std::uint64_t) { return std::string("m"); },
      [] { return std::string("n"); }, [](const std::string&) { return std::string("o"); },
      [] { return std::string("p"); }, [](const std::string&) { return std::string("p"); },
      [] { return std::string("q"); }, [](const std::vector<std::string>&) { return std::string("r"); },
      [](const std::string&) { return std::string("s"); }, [] { return std::string("t"); });
  EXPECT_EQ(text, "3/4");
}

}  // namespace ffi_error_test
}  // namespace apps::orbalen::bridge
