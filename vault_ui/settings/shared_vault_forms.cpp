/*
 * An action that passes its checks sets busy_ and tells the caller to start a call; the caller
 * must then hand the outcome to the matching reply method, which clears busy_. While busy_ or
 * closed_ is set, actions are refused without touching the error line. Adding a member runs
 * through next, identity_fetched, add and added, with a detour through accept_new_key and
 * key_refetched before add when a new key is accepted.
 */
#include "vault_ui/settings/shared_vault_forms.hpp"

#include "vault_ui/settings/shared_vault_rules.hpp"

namespace vault_ui::settings {

std::optional<std::string> AddMemberForm::next(std::string_view typed_email) {
  // Once an identity is held the e-mail step is over, so a second fetch can't swap the person.
  if (busy_ || closed_ || identity_) return std::nullopt;
  // A passed check gives no message, so this assignment also wipes the line of an earlier refusal.
  error_ = check_fetch(*texts_, typed_email);
  if (error_) return std::nullopt;
  busy_ = true;
  return trimmed(typed_email);
}

void AddMemberForm::identity_fetched(std::optional<app_core::services::SharedIdentity> identity,
                                     const FormReply& reply) {
  if (closed_) return;
  busy_ = false;
  // An ok reply without an identity counts as a failure too; identity_ stays empty, so next can be
  // tried again.
  if (!reply.ok || !identity) {
    error_ = reply.error_line;
    return;
  }
  identity_ = std::move(identity);
}

bool AddMemberForm::add_enabled() const noexcept { return !busy_ && !closed_ && identity_ && add_allowed(*identity_); }

bool AddMemberForm::add(const base::SecretString& password, bool box_ticked) {
  if (!add_enabled()) return false;
  error_ = check_add(*texts_, password.view(), box_ticked);
  if (error_) return false;
  busy_ = true;
  return true;
}

std::optional<std::string> AddMemberForm::accept_new_key() {
  if (busy_ || closed_ || !identity_) return std::nullopt;
  busy_ = true;  // the error line stays as it was
  return identity_->user_id;
}

void AddMemberForm::key_refetched(std::optional<app_core::services::SharedIdentity> identity, const FormReply& reply) {
  if (closed_) return;
  busy_ = false;
  // On failure the identity held before stays, so add_enabled goes on judging that one.
  if (!reply.ok || !identity) {
    error_ = reply.error_line;
    return;
  }
  identity_ = std::move(identity);
}

bool AddMemberForm::added(const FormReply& reply) {
  if (closed_) return false;
  busy_ = false;
  if (reply.ok) return true;
  error_ = reply.error_line;
  return false;
}

bool RemoveMemberForm::remove(const base::SecretString& password) {
  if (busy_ || closed_) return false;
  error_ = check_remove(*texts_, password.view());
  if (error_) return false;
  busy_ = true;
  return true;
}

bool RemoveMemberForm::removed(const FormReply& reply) {
  if (closed_) return false;
  busy_ = false;
  if (reply.ok) return true;
  error_ = reply.error_line;
  return false;
}

bool AcceptInviteForm::join_enabled() const noexcept { return !busy_ && !closed_ && join_allowed(invite_); }

bool AcceptInviteForm::join(const base::SecretString& password, bool box_ticked) {
  if (!join_enabled()) return false;
  error_ = check_accept(*texts_, invite_, box_ticked, password.view());
  if (error_) return false;
  busy_ = true;
  return true;
}

std::optional<std::string> AcceptInviteForm::accept_new_key() {
  if (busy_ || closed_ || invite_.from_self) return std::nullopt;
  busy_ = true;
  return invite_.inviter;
}

void AcceptInviteForm::invites_listed(const std::vector<app_core::services::SharedInvite>& invites,
                                      const FormReply& reply) {
  if (closed_) return;
  busy_ = false;
  if (!reply.ok) {
    error_ = reply.error_line;
    return;
  }
  // The first invitation with the same shared_vault_id wins. Without a match, invite_ and the
  // error line stay as they were.
  for (const auto& invite : invites)
    if (invite.shared_vault_id == invite_.shared_vault_id) {
      invite_ = invite;
      return;
    }
}

bool AcceptInviteForm::joined(const FormReply& reply) {
  if (closed_) return false;
  busy_ = false;
  if (reply.ok) return true;
  error_ = reply.error_line;
  return false;
}

}  // namespace vault_ui::settings
