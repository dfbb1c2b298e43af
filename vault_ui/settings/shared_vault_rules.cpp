#include "vault_ui/settings/shared_vault_rules.hpp"

#include <fmt/format.h>
#include <algorithm>

#include "base/utf8.hpp"
#include "vault_ui/settings/bilingual.hpp"

namespace vault_ui::settings {

namespace {

constexpr Bi kEmptyPassword{"Please enter your master password", "请输入主密码"};
constexpr Bi kBoxNotTicked{"Please tick the box confirming you've checked the fingerprint with them",
                           "请先勾选「我已和对方核对过安全指纹」"};

char ascii_lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::optional<std::string> refuse(const l10n::AppLocalizations& texts, Bi message) { return pick(texts, message); }

std::string quoted_toast(const l10n::AppLocalizations& texts, std::string_view en_lead, std::string_view zh_lead,
                         std::string_view name) {
  if (is_chinese(texts)) return fmt::format("{}{}」,在保险库切换器里可以切过去", zh_lead, name);
  return fmt::format("{}\"{}\" — switch to it from the vault switcher", en_lead, name);
}

}  // namespace

std::string trimmed(std::string_view text) { return std::string(base::trim_white_space(text)); }

SharedListSections shared_list_sections(bool storage_known, bool identity_known,
                                        const SharedAsync<std::vector<shared::SharedVaultSummary>>& vaults) {
  SharedListSections sections;
  sections.storage_connected = storage_known;
  sections.sharing_on = identity_known;
  sections.identity_card = storage_known;
  sections.invitations = storage_known && identity_known;
  sections.advanced = identity_known;
  if (vaults.error())
    sections.vaults = VaultListState::Failed;
  else if (const auto* list = vaults.data())
    sections.vaults = list->empty() ? VaultListState::Empty : VaultListState::List;
  return sections;
}

CreateMove CreateFlow::go(CreateStep next, CreateInvalidation invalidate) {
  step_ = next;
  return {next, invalidate};
}

CreateMove CreateFlow::storage_read(std::optional<bool> present, bool page_shown) {
  if (step_ != CreateStep::ReadStorage || !present) return go(CreateStep::Stopped);
  if (*present) return go(CreateStep::ReadIdentity);
  return go(page_shown ? CreateStep::Connect : CreateStep::Stopped);
}

CreateMove CreateFlow::identity_read(std::optional<bool> present, bool page_shown) {
  if (step_ != CreateStep::ReadIdentity || !present || !page_shown) return go(CreateStep::Stopped);
  return go(*present ? CreateStep::Create : CreateStep::Enable);
}

CreateMove CreateFlow::dialog_closed(bool succeeded, bool page_shown) {
  if (!succeeded || !page_shown) return go(CreateStep::Stopped);
  switch (step_) {
    case CreateStep::Connect: return go(CreateStep::ReadIdentity, CreateInvalidation::Storage);
    case CreateStep::Enable: return go(CreateStep::Create, CreateInvalidation::Identity);
    case CreateStep::Create: return go(CreateStep::Done, CreateInvalidation::VaultsAndVaultList);
    default: return go(CreateStep::Stopped);
  }
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool can_manage(const SharedAsync<std::vector<shared::SharedVaultSummary>>& vaults, std::string_view shared_vault_id) {
  const auto* list = vaults.data();
  if (!list) return false;
  return std::ranges::any_of(*list, [&](const shared::SharedVaultSummary& vault) {
    return vault.shared_vault_id == shared_vault_id && (vault.role == "owner" || vault.role == "admin");
  });
}

bool member_has_menu(const shared::SharedMember& member, bool can_manage,
                     const std::optional<std::string>& own_user_id) {
  if (member.role == "owner" || !can_manage) return false;
  return !own_user_id || !equal_ignoring_ascii_case(member.user_id, *own_user_id);
}

bool is_not_found(const shared::ServiceError& error) {
  return error.message.starts_with("FfiError.notFound") || error.message.starts_with("FfiError.NotFound");
}

MembersState members_state(const SharedAsync<std::vector<shared::SharedMember>>& members) {
  if (const auto* error = members.error()) return is_not_found(*error) ? MembersState::EmptyNote : MembersState::Failed;
  const auto* list = members.data();
  if (!list) return MembersState::Loading;
  return list->empty() ? MembersState::EmptyNote : MembersState::List;
}

std::string shared_vault_role_label(const l10n::AppLocalizations& texts, std::string_view role) {
  if (role == "owner") return pick(texts, {"Owner", "所有者"});
  if (role == "admin") return pick(texts, {"Admin", "管理员"});
  if (role == "member") return pick(texts, {"Member", "成员"});
  return std::string(role);
}

std::string member_count_label(const l10n::AppLocalizations& texts, std::int64_t count) {
  if (is_chinese(texts)) return fmt::format("{} 位成员", count);
  return count == 1 ? std::string("1 member") : fmt::format("{} members", count);
}

std::string shared_vault_row_subtitle(const l10n::AppLocalizations& texts, const shared::SharedVaultSummary& vault) {
  return shared_vault_role_label(texts, vault.role) + " · " + member_count_label(texts, vault.member_count);
}

std::string invitation_title(const l10n::AppLocalizations& texts, const shared::SharedInvite& invite) {
  if (invite.vault_name.empty()) return pick(texts, {"Shared vault", "共享保险库"});
  return invite.vault_name;
}

std::string invitation_subtitle(const l10n::AppLocalizations& texts, const shared::SharedInvite& invite) {
  if (invite.from_self) return pick(texts, {"Created on another of your devices", "你在另一台设备上建的"});
  return invite.inviter + (is_chinese(texts) ? " 邀请你加入" : " invited you");
}

std::string created_toast(const l10n::AppLocalizations& texts, std::string_view name) {
  return quoted_toast(texts, "Created ", "已创建「", name);
}

std::string joined_toast(const l10n::AppLocalizations& texts, std::string_view name) {
  return quoted_toast(texts, "Joined ", "已加入「", name);
}

std::string removed_toast(const l10n::AppLocalizations& texts, std::string_view user_id) {
  return (is_chinese(texts) ? "已移出 " : "Removed ") + std::string(user_id);
}

std::string identity_title(const l10n::AppLocalizations&, const shared::SharedIdentity& identity) {
  if (!identity.display_name || identity.display_name->empty()) return identity.user_id;
  return fmt::format("{} ({})", identity.user_id, *identity.display_name);
}

std::optional<std::string> check_remove(const l10n::AppLocalizations& texts, std::string_view password) {
  if (password.empty()) return refuse(texts, kEmptyPassword);
  return std::nullopt;
}

std::optional<std::string> check_fetch(const l10n::AppLocalizations& texts, std::string_view email) {
  if (trimmed(email).empty()) return refuse(texts, {"Please enter their email", "请填写对方的邮箱"});
  return std::nullopt;
}

bool shows_key_changed(const std::optional<std::string>& pin_status) noexcept { return pin_status == "changed"; }

bool add_allowed(const shared::SharedIdentity& identity) noexcept { return !shows_key_changed(identity.pin_status); }

std::optional<std::string> check_add(const l10n::AppLocalizations& texts, std::string_view password, bool box_ticked) {
  if (password.empty()) return refuse(texts, kEmptyPassword);
  if (!box_ticked) return refuse(texts, kBoxNotTicked);
  return std::nullopt;
}

std::optional<std::string> check_enable(const l10n::AppLocalizations& texts, std::string_view email,
                                        std::string_view password) {
  if (trimmed(email).empty()) return refuse(texts, {"Please enter your email", "请填写你的邮箱"});
  if (password.empty()) return refuse(texts, kEmptyPassword);
  return std::nullopt;
}

std::optional<std::string> check_rotate(const l10n::AppLocalizations& texts, bool understood,
                                        std::string_view password) {
  if (!understood)
    return refuse(texts, {"Please confirm you understand the consequences — shared vaults you belong to will be "
                          "temporarily inaccessible",
                          "请先确认已了解后果(已加入的共享保险库将暂时无法访问)"});
  if (password.empty()) return refuse(texts, kEmptyPassword);
  return std::nullopt;
}

std::optional<std::string> check_create(const l10n::AppLocalizations& texts, std::string_view name,
                                        std::string_view password) {
  if (trimmed(name).empty()) return refuse(texts, {"Please enter a vault name", "请填写保险库名称"});
  if (password.empty()) return refuse(texts, kEmptyPassword);
  return std::nullopt;
}

bool join_allowed(const shared::SharedInvite& invite) noexcept {
  return invite.from_self || !shows_key_changed(invite.key_status);
}

std::optional<std::string> check_accept(const l10n::AppLocalizations& texts, const shared::SharedInvite& invite,
                                        bool box_ticked, std::string_view password) {
  if (!invite.from_self && !box_ticked) return refuse(texts, kBoxNotTicked);
  if (password.empty()) return refuse(texts, kEmptyPassword);
  return std::nullopt;
}

std::optional<std::string> check_connect(const l10n::AppLocalizations& texts, const StorageForm& form) {
  if (form.kind == "webdav") {
    if (trimmed(form.webdav_url).empty() || trimmed(form.webdav_username).empty())
      return refuse(texts, {"WebDAV address and username are both required", "WebDAV 地址和用户名都要填"});
    return std::nullopt;
  }
  if (trimmed(form.folder_path).empty())
    return refuse(texts, {"Please enter the local sync folder path", "请填写本地同步文件夹路径"});
  return std::nullopt;
}

shared::SharedStorageConnection connection_of(const StorageForm& form) {
  shared::SharedStorageConnection connection;
  connection.kind = form.kind;
  if (form.kind == "webdav") {
    connection.webdav_url = trimmed(form.webdav_url);
    connection.webdav_username = trimmed(form.webdav_username);
    connection.webdav_password = form.webdav_password;
    connection.webdav_cert_sha256 = trimmed(form.webdav_cert_sha256);
  } else {
    connection.folder_path = trimmed(form.folder_path);
  }
  return connection;
}

std::optional<std::string> display_name_of(std::string_view typed) {
  auto name = trimmed(typed);
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace vault_ui::settings
