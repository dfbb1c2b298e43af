#include "vault_core/shared_vault/records.hpp"

#include "base/json/codec.hpp"

namespace vault_core::shared_vault {

namespace {

template <class T>
std::string text_of(const T& value, base::json::Layout layout) {
  std::string out;
  base::json::Writer writer(out, layout);
  base::json::write(writer, value);
  return out;
}

}  // namespace

std::string_view role_text(MemberRole role) noexcept {
  return base::json::Enum<MemberRole>::members[static_cast<std::size_t>(role)];
}

std::string compact_text(const MemberList& list) { return text_of(list, base::json::Layout::compact); }
std::string pretty_text(const MemberList& list) { return text_of(list, base::json::Layout::pretty); }
std::string pretty_text(const IdentityDoc& doc) { return text_of(doc, base::json::Layout::pretty); }
std::string pretty_text(const std::vector<PinnedIdentity>& pins) { return text_of(pins, base::json::Layout::pretty); }
std::string pretty_text(const SharedVaultConfig& config) { return text_of(config, base::json::Layout::pretty); }
std::string pretty_text(const Marker& marker) { return text_of(marker, base::json::Layout::pretty); }

std::expected<MemberList, base::json::JsonError> read_member_list(std::string_view text) {
  return base::json::read<MemberList>(text);
}
std::expected<IdentityDoc, base::json::JsonError> read_identity_doc(std::string_view text) {
  return base::json::read<IdentityDoc>(text);
}
std::expected<std::vector<PinnedIdentity>, base::json::JsonError> read_identity_pins(std::string_view text) {
  return base::json::read<std::vector<PinnedIdentity>>(text);
}
std::expected<SharedVaultConfig, base::json::JsonError> read_shared_config(std::string_view text) {
  return base::json::read<SharedVaultConfig>(text);
}
std::expected<Marker, base::json::JsonError> read_marker(std::string_view text) {
  return base::json::read<Marker>(text);
}

}  // namespace vault_core::shared_vault
