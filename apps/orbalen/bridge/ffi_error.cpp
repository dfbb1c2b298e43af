#include "apps/orbalen/bridge/ffi_error.hpp"
#include "base/overloaded.hpp"
#include "safecore/ffi_error.hpp"

#include <fmt/format.h>

namespace apps::orbalen::bridge {

namespace {

using base::Overloaded;

std::size_t combine(std::size_t seed, std::size_t value) noexcept {
  return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

// The UI's record follows the core's error variant by variant: the same
// variants at the same tags, so a new or moved core variant fails here.
template <class V, std::size_t I = 0>
constexpr std::size_t tag_of() {
  if constexpr (std::is_same_v<std::variant_alternative_t<I, FfiError::Variant>, V>)
    return I;
  else
    return tag_of<V, I + 1>();
}
template <class V, std::size_t I = 0>
constexpr std::size_t core_tag_of() {
  if constexpr (std::is_same_v<std::variant_alternative_t<I, safecore::FfiError::Variant>, V>)
    return I;
  else
    return core_tag_of<V, I + 1>();
}
static_assert(static_cast<std::size_t>(FfiError::variant_count) == safecore::FfiError::variant_count);
static_assert(tag_of<FfiError_NotUnlocked>() == core_tag_of<safecore::FfiError::NotUnlocked>());
static_assert(tag_of<FfiError_InvalidCredentials>() == core_tag_of<safecore::FfiError::InvalidCredentials>());
static_assert(tag_of<FfiError_NotFound>() == core_tag_of<safecore::FfiError::NotFound>());
static_assert(tag_of<FfiError_AlreadyExists>() == core_tag_of<safecore::FfiError::AlreadyExists>());
static_assert(tag_of<FfiError_UnsupportedSchema>() == core_tag_of<safecore::FfiError::UnsupportedSchema>());
static_assert(tag_of<FfiError_SchemaTooOld>() == core_tag_of<safecore::FfiError::SchemaTooOld>());
static_assert(tag_of<FfiError_VersionConflict>() == core_tag_of<safecore::FfiError::VersionConflict>());
static_assert(tag_of<FfiError_Corrupted>() == core_tag_of<safecore::FfiError::Corrupted>());
static_assert(tag_of<FfiError_SyncConflict>() == core_tag_of<safecore::FfiError::SyncConflict>());
static_assert(tag_of<FfiError_InvalidInput>() == core_tag_of<safecore::FfiError::InvalidInput>());
static_assert(tag_of<FfiError_Io>() == core_tag_of<safecore::FfiError::Io>());
static_assert(tag_of<FfiError_Unavailable>() == core_tag_of<safecore::FfiError::Unavailable>());
static_assert(tag_of<FfiError_RemoteIndexLost>() == core_tag_of<safecore::FfiError::RemoteIndexLost>());
static_assert(tag_of<FfiError_ForeignVault>() == core_tag_of<safecore::FfiError::ForeignVault>());
static_assert(tag_of<FfiError_Internal>() == core_tag_of<safecore::FfiError::Internal>());
static_assert(tag_of<FfiError_DataFolderInUse>() == core_tag_of<safecore::FfiError::DataFolderInUse>());
static_assert(tag_of<FfiError_SyncStoreUnreadable>() == core_tag_of<safecore::FfiError::SyncStoreUnreadable>());
static_assert(tag_of<FfiError_ClockSkewed>() == core_tag_of<safecore::FfiError::ClockSkewed>());
static_assert(tag_of<FfiError_SharedVaultRemoved>() == core_tag_of<safecore::FfiError::SharedVaultRemoved>());
static_assert(tag_of<FfiError_DiskFailed>() == core_tag_of<safecore::FfiError::DiskFailed>());
static_assert(tag_of<FfiError_DataFolderReadOnly>() == core_tag_of<safecore::FfiError::DataFolderReadOnly>());

}  // namespace

std::string FfiError::to_string() const {
  return std::visit(
      Overloaded{
          [](const FfiError_NotUnlocked&) -> std::string { return "FfiError.notUnlocked()"; },
          [](const FfiError_InvalidCredentials&) -> std::string { return "FfiError.invalidCredentials()"; },
          [](const FfiError_NotFound&) -> std::string { return "FfiError.notFound()"; },
          [](const FfiError_AlreadyExists&) -> std::string { return "FfiError.alreadyExists()"; },
          [](const FfiError_UnsupportedSchema& e) {
            return fmt::format("FfiError.unsupportedSchema(field0: {})", e.field0);
          },
          [](const FfiError_SchemaTooOld& e) { return fmt::format("FfiError.schemaTooOld(field0: {})", e.field0); },
          [](const FfiError_VersionConflict& e) {
            return fmt::format("FfiError.versionConflict(stored: {}, expected: {})", e.stored, e.expected);
          },
          [](const FfiError_Corrupted& e) { return "FfiError.corrupted(field0: " + e.field0 + ")"; },
          [](const FfiError_SyncConflict&) -> std::string { return "FfiError.syncConflict()"; },
          [](const FfiError_InvalidInput& e) { return "FfiError.invalidInput(field0: " + e.field0 + ")"; },
          [](const FfiError_Io& e) { return "FfiError.io(field0: " + e.field0 + ")"; },
          [](const FfiError_Unavailable& e) { return "FfiError.unavailable(field0: " + e.field0 + ")"; },
          [](const FfiError_RemoteIndexLost& e) {
            return fmt::format("FfiError.remoteIndexLost(field0: {})", e.field0);
          },
          [](const FfiError_ForeignVault&) -> std::string { return "FfiError.foreignVault()"; },
          [](const FfiError_Internal& e) { return "FfiError.internal(field0: " + e.field0 + ")"; },
          [](const FfiError_DataFolderInUse&) -> std::string { return "FfiError.dataFolderInUse()"; },
          [](const FfiError_SyncStoreUnreadable& e) {
            return "FfiError.syncStoreUnreadable(field0: " + e.field0 + ")";
          },
          [](const FfiError_ClockSkewed&) -> std::string { return "FfiError.clockSkewed()"; },
          // The count only: the titles are for the notice, not for texts that reach a log.
          [](const FfiError_SharedVaultRemoved& e) {
            return fmt::format("FfiError.sharedVaultRemoved(field0: {} titles)", e.field0.size());
          },
          [](const FfiError_DiskFailed& e) { return "FfiError.diskFailed(field0: " + e.field0 + ")"; },
          [](const FfiError_DataFolderReadOnly&) -> std::string { return "FfiError.dataFolderReadOnly()"; },
      },
      value_);
}

std::size_t FfiError::hash() const noexcept {
  const std::size_t seed = std::hash<std::int32_t>{}(tag());
  return std::visit(
      Overloaded{
          [&](const FfiError_UnsupportedSchema& e) { return combine(seed, e.field0); },
          [&](const FfiError_SchemaTooOld& e) { return combine(seed, e.field0); },
          [&](const FfiError_VersionConflict& e) { return combine(combine(seed, e.stored), e.expected); },
          [&](const FfiError_RemoteIndexLost& e) { return combine(seed, std::hash<std::uint64_t>{}(e.field0)); },
          [&](const FfiError_Corrupted& e) { return combine(seed, std::hash<std::string>{}(e.field0)); },
          [&](const FfiError_InvalidInput& e) { return combine(seed, std::hash<std::string>{}(e.field0)); },
          [&](const FfiError_Io& e) { return combine(seed, std::hash<std::string>{}(e.field0)); },
          [&](const FfiError_Unavailable& e) { return combine(seed, std::hash<std::string>{}(e.field0)); },
          [&](const FfiError_Internal& e) { return combine(seed, std::hash<std::string>{}(e.field0)); },
          [&](const FfiError_SyncStoreUnreadable& e) { return combine(seed, std::hash<std::string>{}(e.field0)); },
          [&](const FfiError_DiskFailed& e) { return combine(seed, std::hash<std::string>{}(e.field0)); },
          [&](const FfiError_SharedVaultRemoved& e) {
            std::size_t h = combine(seed, e.field0.size());
            for (const auto& title : e.field0) h = combine(h, std::hash<std::string>{}(title));
            return h;
          },
          [&](const auto&) { return seed; },
      },
      value_);
}

FfiError decode_ffi_error(safecore::bridge::Reader& reader) {
  switch (reader.read_union_tag("FfiError", FfiError::variant_count)) {
    case 0: return FfiError_NotUnlocked{};
    case 1: return FfiError_InvalidCredentials{};
    case 2: return FfiError_NotFound{};
    case 3: return FfiError_AlreadyExists{};
    case 4: return FfiError_UnsupportedSchema{reader.read_u16()};
    case 5: return FfiError_SchemaTooOld{reader.read_u16()};
    case 6: {
      const std::uint32_t stored = reader.read_u32();
      const std::uint32_t expected = reader.read_u32();
      return FfiError_VersionConflict{stored, expected};
    }
    case 7: return FfiError_Corrupted{reader.read_text()};
    case 8: return FfiError_SyncConflict{};
    case 9: return FfiError_InvalidInput{reader.read_text()};
    case 10: return FfiError_Io{reader.read_text()};
    case 11: return FfiError_Unavailable{reader.read_text()};
    case 12: return FfiError_RemoteIndexLost{reader.read_u64()};
    case 13: return FfiError_ForeignVault{};
    case 15: return FfiError_DataFolderInUse{};
    case 16: return FfiError_SyncStoreUnreadable{reader.read_text()};
    case 17: return FfiError_ClockSkewed{};
    case 18:
      return FfiError_SharedVaultRemoved{
          safecore::bridge::read_list(reader, [](safecore::bridge::Reader& in) { return in.read_text(); })};
    case 19: return FfiError_DiskFailed{reader.read_text()};
    case 20: return FfiError_DataFolderReadOnly{};
    default: return FfiError_Internal{reader.read_text()};  // 14; a bad tag has failed the reader already
  }
}

}  // namespace apps::orbalen::bridge
