/*
 * Pins down the forms an FfiError takes: its tag, display text, debug text, equality and the bytes
 * the bridge writes for it. One table with an example of each variant feeds the tests of tags,
 * texts and names, while the wire tests spell out their bytes by hand. The tag ties these
 * together, being both the index into the table of names and the first field on the wire.
 * Reordering the variants therefore breaks several tests at once.
 */
#include "safecore/ffi_error.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "safecore/bridge/reply.hpp"
#include "safecore/tests/bridge_test_support.hpp"

namespace safecore {
namespace ffi_error_test {

using bridge::test::Bytes;
using bridge::test::encoded;

// The tag is written as a number rather than taken from the error, so a variant that moves is
// caught instead of followed.
struct ErrorCase {
  FfiError error;
  std::int32_t tag;
  const char* display;
  const char* debug;
};

// Built on the first call and then shared by reference, so the tests must not change it. A new
// variant needs a row here, with the next tag.
const std::vector<ErrorCase>& all_variants() {
  static const std::vector<ErrorCase> cases = {
      {FfiError::NotUnlocked{}, 0, "vault is locked", "NotUnlocked"},
      {FfiError::InvalidCredentials{}, 1, "invalid master password or secret key", "InvalidCredentials"},
      {FfiError::NotFound{}, 2, "vault not found", "NotFound"},
      {FfiError::AlreadyExists{}, 3, "vault already exists at this path", "AlreadyExists"},
      {FfiError::UnsupportedSchema{7}, 4, "vault schema version 7 is newer than this client supports",
       "UnsupportedSchema(7)"},
      {FfiError::SchemaTooOld{2}, 5, "vault schema version 2 is older than this client supports", "SchemaTooOld(2)"},
      {FfiError::VersionConflict{3, 4}, 6, "item version conflict: stored=3, expected=4",
       "VersionConflict { stored: 3, expected: 4 }"},
      {FfiError::Corrupted{""}, 7, "vault corrupted: ", "Corrupted(\"\")"},
      {FfiError::SyncConflict{}, 8, "sync conflict", "SyncConflict"},
      {FfiError::InvalidInput{"display_name is empty"}, 9, "invalid input: display_name is empty",
       "InvalidInput(\"display_name is empty\")"},
      {FfiError::Io{"x"}, 10, "io error: x", "Io(\"x\")"},
      {FfiError::Unavailable{"rate_limited: slow down"}, 11, "backend unavailable: rate_limited: slow down",
       "Unavailable(\"rate_limited: slow down\")"},
      {FfiError::RemoteIndexLost{17}, 12, "remote index is gone (local has seen version 17)", "RemoteIndexLost(17)"},
      {FfiError::ForeignVault{}, 13, "remote belongs to another account's vault", "ForeignVault"},
      {FfiError::Internal{"key derivation failed"}, 14, "internal error: key derivation failed",
       "Internal(\"key derivation failed\")"},
      {FfiError::DataFolderInUse{}, 15, "data folder in use by another process", "DataFolderInUse"},
      {FfiError::SyncStoreUnreadable{"v/sync.manifest.enc"}, 16,
       "the sync manifest v/sync.manifest.enc on the sync location does not open; nothing is published over it and "
       "the data on each computer is whole",
       "SyncStoreUnreadable(\"v/sync.manifest.enc\")"},
      {FfiError::ClockSkewed{}, 17, "the sync server refused the request because this computer's clock is off",
       "ClockSkewed"},
      {FfiError::SharedVaultRemoved{{"Mail", "Bank"}}, 18,
       "shared_vault_removed: this device's copy was removed with 2 unsynced change(s)",
       "SharedVaultRemoved(2 unsynced)"},
      {FfiError::DiskFailed{"\"Bank\""}, 19, "the disk reported an error writing \"Bank\"",
       "DiskFailed(\"\\\"Bank\\\"\")"},
      {FfiError::DataFolderReadOnly{}, 20, "the data folder is read-only", "DataFolderReadOnly"},
  };
  return cases;
}

TEST(FfiError, EveryVariantHasItsTagDisplayAndDebugForm) {
  // Stops the test when a variant has no row. Tags run from 0 to 20, so 21 rows are needed now.
  ASSERT_EQ(all_variants().size(), FfiError::variant_count);
  for (const auto& c : all_variants()) {
    EXPECT_EQ(c.error.tag(), c.tag);
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(c.error.debug(), c.debug);
  }
}

// The variants stand in the bridge table's order: each one's name there is
// the name its debug form starts with.
TEST(FfiError, TheVariantsAreTheTablesInItsOrder) {
  // The row's tag serves as the index: VersionConflict has tag 6, so entry 6 of the table must be
  // its name. The debug form is only compared at its start, since fields may follow the name, as
  // in "VersionConflict { stored: 3, expected: 4 }".
  for (const auto& c : all_variants()) {
    const auto at = static_cast<std::size_t>(c.tag);
    EXPECT_EQ(c.error.kind_name(), base::ffi_error_kind_type_names[at]);
    EXPECT_TRUE(std::string_view(c.error.debug()).starts_with(base::ffi_error_kind_type_names[at])) << c.debug;
  }
}

// The input is a "b" \c. In the debug form each inner quote and the backslash gets a backslash in
// front, so the closing quote stays unambiguous.
TEST(FfiError, DebugFormEscapesQuotesInTexts) {
  EXPECT_EQ(FfiError(FfiError::Io{"a \"b\" \\c"}).debug(), R"(Io("a \"b\" \\c"))");
}

// Fields count by position, so {7, 9} differs from {9, 7}, and equal texts in different variants
// are still different errors.
TEST(FfiError, ComparesByVariantAndFields) {
  EXPECT_EQ(FfiError(FfiError::VersionConflict{7, 9}), FfiError(FfiError::VersionConflict{7, 9}));
  EXPECT_NE(FfiError(FfiError::VersionConflict{7, 9}), FfiError(FfiError::VersionConflict{9, 7}));
  EXPECT_NE(FfiError(FfiError::NotUnlocked{}), FfiError(FfiError::NotFound{}));
  EXPECT_NE(FfiError(FfiError::Io{"x"}), FfiError(FfiError::Internal{"x"}));
}

// The layout is a four-byte tag, lowest byte first, then the fields, then one byte for the cause,
// which is 0 when none was set. A text is a four-byte length and its bytes, with no terminator:
// Io{"x"} is 0a 00 00 00, 01 00 00 00, 78, 00. A list starts with its count, and each text in it
// has its own length.
TEST(FfiErrorWire, EncodesTagThenFields) {
  struct Case {
    FfiError error;
    Bytes bytes;
  };
  // Numbers keep their field's width: a schema version takes two bytes, so 0x0102 is written 02
  // 01, each number of a version conflict takes four, and a lost index's version takes eight. An
  // empty text still writes its zero length.
  const std::vector<Case> cases = {
      {FfiError::NotFound{}, {0x02, 0, 0, 0, 0}},
      {FfiError::VersionConflict{3, 4}, {0x06, 0, 0, 0, 0x03, 0, 0, 0, 0x04, 0, 0, 0, 0}},
      {FfiError::Io{"x"}, {0x0a, 0, 0, 0, 0x01, 0, 0, 0, 0x78, 0}},
      {FfiError::Io{""}, {0x0a, 0, 0, 0, 0, 0, 0, 0, 0}},
      {FfiError::UnsupportedSchema{0x0102}, {0x04, 0, 0, 0, 0x02, 0x01, 0}},
      {FfiError::RemoteIndexLost{std::numeric_limits<std::uint64_t>::max()},
       {0x0c, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0}},
      {FfiError::ForeignVault{}, {0x0d, 0, 0, 0, 0}},
      {FfiError::DataFolderInUse{}, {0x0f, 0, 0, 0, 0}},
      {FfiError::SyncStoreUnreadable{"p"}, {0x10, 0, 0, 0, 0x01, 0, 0, 0, 0x70, 0}},
      {FfiError::ClockSkewed{}, {0x11, 0, 0, 0, 0}},
      {FfiError::SharedVaultRemoved{{"ab"}}, {0x12, 0, 0, 0, 0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x61, 0x62, 0}},
      {FfiError::DiskFailed{"a"}, {0x13, 0, 0, 0, 0x01, 0, 0, 0, 0x61, 0}},
      {FfiError::DataFolderReadOnly{}, {0x14, 0, 0, 0, 0}},
      {FfiError(FfiError::InvalidInput{"d"}).with_cause(base::ErrorCause::DefaultVaultUndeletable),
       {0x09, 0, 0, 0, 0x01, 0, 0, 0, 0x64, static_cast<std::uint8_t>(base::ErrorCause::DefaultVaultUndeletable)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encoded([&](bridge::Writer& w) { bridge::encode_ffi_error(w, c.error); }), c.bytes) << c.error.debug();
  }
}

// The first byte is 0 for success and 1 for an error. A success without a value is that byte
// alone; an error is followed by its wire form, cause byte included.
TEST(Reply, KindByteThenPayload) {
  using bridge::Writer;
  EXPECT_EQ(encoded([](Writer& w) { bridge::write_reply(w, std::expected<void, FfiError>()); }), Bytes{0x00});
  EXPECT_EQ(encoded([](Writer& w) {
              bridge::write_reply(w, std::expected<void, FfiError>(std::unexpect, FfiError::InvalidCredentials{}));
            }),
            (Bytes{0x01, 0x01, 0, 0, 0, 0}));
  // A plain value that cannot fail gets the same success byte, so the reading side handles both
  // kinds of reply alike.
  EXPECT_EQ(
      encoded([](Writer& w) { bridge::write_value_reply(w, true, [](Writer& out, bool v) { out.write_bool(v); }); }),
      (Bytes{0x00, 0x01}));
  EXPECT_EQ(encoded([](Writer& w) {
              bridge::write_reply(w, std::expected<std::uint32_t, FfiError>(5),
                                  [](Writer& out, std::uint32_t v) { out.write_u32(v); });
            }),
            (Bytes{0x00, 0x05, 0, 0, 0}));
  // On an error the value's writer must add nothing: after the 01 come just the ten bytes of
  // Io{"x"}.
  EXPECT_EQ(encoded([](Writer& w) {
              bridge::write_reply(w, std::expected<std::uint32_t, FfiError>(std::unexpect, FfiError::Io{"x"}),
                                  [](Writer& out, std::uint32_t v) { out.write_u32(v); });
            }),
            (Bytes{0x01, 0x0a, 0, 0, 0, 0x01, 0, 0, 0, 0x78, 0}));
}

}  // namespace ffi_error_test
}  // namespace safecore
