// The add-member and remove-member dialogs' state apart from their widgets:
// each user action either refuses with a message or says which call to
// make; each reply moves the state on, unless the dialog already closed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app_core/services/shared_vault_service.hpp"
#include "base/secret.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::settings {

struct FormReply {
  bool ok = false;
  std::string error_line;  // friendly_error's line when not ok
};

class AddMemberForm {
 public:
  explicit AddMemberForm(const app_core::l10n::AppLocalizations& texts) : texts_(&texts) {}

  // "Next": the trimmed e-mail to fetch, or none when refused.
  std::optional<std::string> next(std::string_view typed_email);
  void identity_fetched(std::optional<app_core::services::SharedIdentity> identity, const FormReply& reply);
  // "Add": true when the add call may start. Refused while the key changed.
  bool add(const base::SecretString& password, bool box_ticked);
  bool add_enabled() const noexcept;
  // The banner's "Accept the new key": the user id whose pin to clear and fetch again.
  std::optional<std::string> accept_new_key();
  void key_refetched(std::optional<app_core::services::SharedIdentity> identity, const FormReply& reply);
  // The add call's reply: true when the dialog closes with success.
  bool added(const FormReply& reply);
  void close() noexcept { closed_ = true; }

  bool busy() const noexcept { return busy_; }
  bool closed() const noexcept { return closed_; }
  const std::optional<std::string>& error() const noexcept { return error_; }
  const std::optional<app_core::services::SharedIdentity>& identity() const noexcept { return identity_; }
  std::string role = "member";

 private:
  const app_core::l10n::AppLocalizations* texts_;
  std::optional<app_core::services::SharedIdentity> identity_;
  std::optional<std::string> error_;
  bool busy_ = false;
  bool closed_ = false;
};

class RemoveMemberForm {
 public:
  explicit RemoveMemberForm(const app_core::l10n::AppLocalizations& texts) : texts_(&texts) {}
  // "Remove": true when the removal may start with the password as typed.
  bool remove(const base::SecretString& password);
  // The removal's reply: true when the dialog closes with success.
  bool removed(const FormReply& reply);
  void close() noexcept { closed_ = true; }

  bool busy() const noexcept { return busy_; }
  const std::optional<std::string>& error() const noexcept { return error_; }

 private:
  const app_core::l10n::AppLocalizations* texts_;
  std::optional<std::string> error_;
  bool busy_ = false;
  bool closed_ = false;
};

class AcceptInviteForm {
 public:
  AcceptInviteForm(const app_core::l10n::AppLocalizations& texts, app_core::services::SharedInvite invite)
      : texts_(&texts), invite_(std::move(invite)) {}
  // "Join": true when the join call may start. Refused while the inviter's key changed.
  bool join(const base::SecretString& password, bool box_ticked);
  bool join_enabled() const noexcept;
  // The banner's action: the inviter whose pin to clear before listing again.
  std::optional<std::string> accept_new_key();
  // The invitations listed again: this vault's one, when found, becomes current.
  void invites_listed(const std::vector<app_core::services::SharedInvite>& invites, const FormReply& reply);
  // The join call's reply: true when the dialog closes with success.
  bool joined(const FormReply& reply);
  void close() noexcept { closed_ = true; }

  bool busy() const noexcept { return busy_; }
  const std::optional<std::string>& error() const noexcept { return error_; }
  const app_core::services::SharedInvite& invite() const noexcept { return invite_; }

 private:
  const app_core::l10n::AppLocalizations* texts_;
  app_core::services::SharedInvite invite_;
  std::optional<std::string> error_;
  bool busy_ = false;
  bool closed_ = false;
};

}  // namespace vault_ui::settings
