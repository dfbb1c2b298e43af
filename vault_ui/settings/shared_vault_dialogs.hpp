// The shared-vault dialogs: adding and removing a member, turning sharing
// on and rotating the identity, creating a shared vault, connecting the
// shared storage and joining an invitation. Each is a modal layer over the
// window (DialogFrame) and a view over its form state or rules; the core is
// reached through the shared-vault service and the three direct calls.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QAbstractButton>
#include <QWidget>

#include "app_core/services/shared_vault_service.hpp"
#include "vault_ui/settings/settings_dialogs.hpp"
#include "vault_ui/settings/shared_vault_forms.hpp"
#include "vault_ui/settings/shared_vault_rules.hpp"

// Forward declarations are enough here because the widgets appear only as pointers or references.
// Code that calls into them has to include their own headers.
class QLabel;
class QVBoxLayout;

namespace design_system {
class ZelviButton;
class ZelviCheckbox;
class ZelviInput;
}  // namespace design_system

namespace vault_ui::settings {

inline constexpr int shared_dialog_width = 460;
inline constexpr int shared_dialog_wide_width = 480;

// What the dialogs take from outside the scope: the folder picker (none: the
// system one inside the auto-lock hold) and the plain clipboard copy.
struct SharedDialogExtras {
  // Finishes with an empty optional when no folder was chosen. The function itself may also be
  // empty, as with extras defaulted to {}, and calling an empty std::function throws
  // std::bad_function_call, so test it first.
  std::function<app_core::services::Task<std::optional<std::string>>(QWidget* parent)> pick_folder;
  std::function<app_core::services::Task<void>(const QString& text)> copy_text;
};

// The fingerprint as selectable monospaced text with its copy button. The
// toast shows only when the box is still there once the copy finished.
class FingerprintBox final : public QWidget {
 public:
  FingerprintBox(const std::string& fingerprint, const DialogContext& context,
                 std::function<app_core::services::Task<void>(const QString&)> copy, QWidget* parent);
  // Lets a dialog keep one box while the key it shows changes, as when another identity is
  // fetched.
  void set_fingerprint(const std::string& fingerprint);
  void copy();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // A copy, so the caller's DialogContext object may go away. What it points to, such as the
  // texts, is not copied and must outlive the widget.
  DialogContext context_;
  std::function<app_core::services::Task<void>(const QString&)> copy_;
  QLabel* text_ = nullptr;
  std::string fingerprint_;
};

// The warning for a key that differs from the one this device pinned.
class TofuWarningBanner final : public QWidget {
 public:
  // The banner keeps no member for the callback and decides nothing itself. Accepting the key is
  // left to the owning dialog, whose accept_new_key() has the matching shape.
  TofuWarningBanner(const std::string& user_id, std::function<void()> accept, const DialogContext& context,
                    QWidget* parent);
  void set_user_id(const std::string& user_id);
  design_system::ZelviButton* accept_button() const noexcept { return accept_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DialogContext context_;
  QLabel* body_ = nullptr;
  design_system::ZelviButton* accept_ = nullptr;
};

// A pill chip, selected while its value is the current one.
class RoleChip final : public QAbstractButton {
 public:
  // The label is only what the user sees, while the value is what gets compared and handed to
  // on_tap. The storage dialog reuses these chips for its storage kinds.
  RoleChip(const QString& label, std::string value, std::function<void(const std::string&)> on_tap,
           const design_system::Scale& scale, QWidget* parent);
  // Exclusivity comes from the owner, not from the chip: after a choice, every chip of the group
  // must get the same current value. If only the tapped chip were told, the earlier one would stay
  // selected.
  void set_current(const std::string& current);
  bool selected() const noexcept { return selected_; }
  const std::string& value() const noexcept { return value_; }
  QSize sizeHint() const override;

 protected:
  // QAbstractButton leaves this pure virtual, so the chip has to draw its own label and selected
  // look.
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string value_;
  design_system::Scale scale_;
  bool selected_ = false;
};

// What every dialog of this file shares: the frame, the error line, the two
// buttons and the guard against replies that arrive after the close.
class SharedVaultDialog : public QWidget {
 public:
  // The frame is kept by reference and must outlive the dialog. Virtual calls made in this
  // constructor do not reach the derived class, so busy(), refresh() and answer_none() may be used
  // only once the derived part exists.
  SharedVaultDialog(DialogFrame& frame, const DialogContext& context, SharedDialogExtras extras);
  ~SharedVaultDialog() override;

  design_system::ZelviButton* primary_button() const noexcept { return primary_; }
  design_system::ZelviButton* cancel_button() const noexcept { return cancel_; }
  QString error_text() const;
  // Code resuming after an awaited call should look at this before it touches widgets or hands
  // over a result.
  bool closed() const noexcept { return closed_; }
  // "Cancel": closes without a result unless a call runs.
  void cancel();

 protected:
  // Three dialogs answer from their form object and three from a plain busy_ flag. Since cancel()
  // depends on it, a state that stays busy after a failed call would leave the user unable to
  // cancel.
  virtual bool busy() const = 0;
  // Takes no arguments, so the new state has to be written to the form or the members before the
  // call, or the widgets will show the old one.
  virtual void refresh() = 0;
  // The dialog's answer on Cancel or a dismissal.
  virtual void answer_none() = 0;
  // Takes a callback instead of a value because the result types differ: a bool for some dialogs,
  // an optional vault summary for others.
  void close_with(std::function<void()> hand_over);
  // An empty optional means there is no error, so a refresh can pass its current error straight
  // through, and a message that no longer applies goes away.
  void show_error(const std::optional<std::string>& error);
  // Sets the primary action once. Later changes of label or enabled state go through
  // update_buttons(), which takes no action and so leaves this one in place.
  void set_buttons(std::string_view primary, std::function<void()> pressed, bool danger = false);
  void update_buttons(std::string_view primary_label, bool enabled);
  app_core::services::SharedVaultService* service() const;
  app_core::services::SharedVaultBridgeCalls* calls() const;
  // Dereferences without a check, so a context must carry its texts before a dialog is built from
  // it.
  const app_core::l10n::AppLocalizations& texts() const { return *context_.texts; }
  QVBoxLayout& content() const { return frame_.content(); }
  QLabel* add_text(QVBoxLayout& into, std::string_view text, const char* name, bool title = false);
  // The target layout is explicit so that an input can go into a nested step or view as well as
  // into content(). An absent hint or help is an empty optional, not an empty string.
  design_system::ZelviInput* add_input(QVBoxLayout& into, std::string_view label, const char* name,
                                       const std::optional<std::string_view>& hint, bool obscure,
                                       const std::optional<std::string_view>& help = std::nullopt);
  design_system::ZelviCheckbox* add_box(QVBoxLayout& into, std::string_view text, const char* name,
                                        std::function<void(bool)> changed);
  static void set_read_only(design_system::ZelviInput* input, bool read_only);
  // The password leaves the field as a SecretString. Pass that on rather than reading the field
  // into an ordinary string.
  static base::SecretString typed_secret(const design_system::ZelviInput* input);
  // Combines the service's error with the action that failed into one line that fits show_error().
  std::string failure_line(const app_core::services::ServiceError& error, std::string_view action) const;

  DialogFrame& frame_;
  DialogContext context_;
  SharedDialogExtras extras_;
  QLabel* error_ = nullptr;
  design_system::ZelviButton* primary_ = nullptr;
  design_system::ZelviButton* cancel_ = nullptr;
  bool closed_ = false;
  bool first_input_placed_ = false;
};

// Asks for the password before removing one member and answers with a bool. Progress lives in
// form_, so there is no second busy flag to keep in step.
class RemoveMemberDialog final : public SharedVaultDialog {
 public:
  RemoveMemberDialog(DialogFrame& frame, const DialogContext& context, std::string shared_vault_id,
                     app_core::services::SharedMember member, std::function<void(bool)> done);
  design_system::ZelviInput* password_field() const noexcept { return password_; }
  void submit();
  const RemoveMemberForm& form() const noexcept { return form_; }

 private:
  bool busy() const override { return form_.busy(); }
  void refresh() override;
  void answer_none() override;

  std::string shared_vault_id_;
  app_core::services::SharedMember member_;
  std::function<void(bool)> done_;
  RemoveMemberForm form_;
  design_system::ZelviInput* password_ = nullptr;
};

// Works in two steps: next() leads from the typed email to the fetched identity, and add() acts on
// it after the role, fingerprint and tick box have been shown. Both steps share one form_.
class AddSharedMemberDialog final : public SharedVaultDialog {
 public:
  AddSharedMemberDialog(DialogFrame& frame, const DialogContext& context, std::string shared_vault_id,
                        SharedDialogExtras extras, std::function<void(bool)> done);
  design_system::ZelviInput* email_field() const noexcept { return email_; }
  design_system::ZelviInput* password_field() const noexcept { return password_; }
  // Can be null, because the pointer starts as nullptr and is set only when the box is built. The
  // same holds for banner().
  design_system::ZelviCheckbox* confirm_box() const noexcept { return box_; }
  TofuWarningBanner* banner() const noexcept { return banner_; }
  const AddMemberForm& form() const noexcept { return form_; }
  bool box_ticked() const noexcept { return ticked_; }
  void set_ticked(bool ticked);
  void choose_role(const std::string& role);
  void next();
  void add();
  // Counterpart of the banner's button, for a key that differs from the pinned one. It is separate
  // from the tick box, so accepting a key and confirming the fingerprint stay two decisions.
  void accept_new_key();

 private:
  bool busy() const override { return form_.busy(); }
  void refresh() override;
  void answer_none() override;
  void build_confirm_step();

  std::string shared_vault_id_;
  std::function<void(bool)> done_;
  AddMemberForm form_;
  // Kept apart from the widget so the answer can be read without the box. It starts false, so
  // confirmation needs a deliberate act.
  bool ticked_ = false;
  QWidget* fetch_step_ = nullptr;
  QWidget* confirm_step_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* identity_line_ = nullptr;
  design_system::ZelviInput* email_ = nullptr;
  design_system::ZelviInput* password_ = nullptr;
  design_system::ZelviCheckbox* box_ = nullptr;
  TofuWarningBanner* banner_ = nullptr;
  FingerprintBox* fingerprint_ = nullptr;
  std::vector<RoleChip*> chips_;
};

// Enable sharing and rotate identity: a form, then a result with the new
// fingerprint and whether it reached the shared storage.
class IdentityDialog final : public SharedVaultDialog {
 public:
  // Fixed at construction. Both kinds share the fields and the result view, and differ by this
  // value.
  enum class Kind : std::uint8_t { Enable, Rotate };
  IdentityDialog(DialogFrame& frame, const DialogContext& context, Kind kind, SharedDialogExtras extras,
                 std::function<void(bool)> done);
  design_system::ZelviInput* email_field() const noexcept { return email_; }
  design_system::ZelviInput* password_field() const noexcept { return password_; }
  design_system::ZelviInput* name_field() const noexcept { return name_; }
  void set_understood(bool understood);
  void submit();
  void finish_done();
  // Derived from identity_, so there is no separate view flag: before a reply the optional is
  // empty and this is false, and storing an identity turns it true.
  bool showing_result() const noexcept { return identity_.has_value(); }
  // Meaningful only together with showing_result(): with an identity present and this false, the
  // new identity exists but has not reached the shared storage.
  bool published() const noexcept { return published_; }

 private:
  bool busy() const override { return busy_; }
  void refresh() override;
  void answer_none() override;
  void show_result();

  Kind kind_;
  std::function<void(bool)> done_;
  bool busy_ = false;
  bool understood_ = false;
  bool published_ = false;
  // Hides the base class's label of the same name. In this class error_ is the message, and the
  // label is reached through show_error().
  std::optional<std::string> error_;
  std::optional<app_core::services::SharedIdentity> identity_;
  QWidget* form_view_ = nullptr;
  design_system::ZelviInput* email_ = nullptr;
  design_system::ZelviInput* password_ = nullptr;
  design_system::ZelviInput* name_ = nullptr;
  design_system::ZelviCheckbox* box_ = nullptr;
};

// Answers with the summary of the new vault, or with an empty optional when nothing was created,
// so the caller can tell a cancel from a result without a second flag.
class CreateSharedVaultDialog final : public SharedVaultDialog {
 public:
  CreateSharedVaultDialog(DialogFrame& frame, const DialogContext& context,
                          std::function<void(std::optional<app_core::services::SharedVaultSummary>)> done);
  design_system::ZelviInput* name_field() const noexcept { return name_; }
  design_system::ZelviInput* password_field() const noexcept { return password_; }
  void submit();

 private:
  bool busy() const override { return busy_; }
  void refresh() override;
  void answer_none() override;

  std::function<void(std::optional<app_core::services::SharedVaultSummary>)> done_;
  // Must be true for as long as the call runs, since busy() returns it directly and cancel()
  // relies on that.
  bool busy_ = false;
  std::optional<std::string> error_;
  design_system::ZelviInput* name_ = nullptr;
  design_system::ZelviInput* password_ = nullptr;
};

// Offers two kinds of storage, each with its own view, and kind_ says which one applies.
class ConnectStorageDialog final : public SharedVaultDialog {
 public:
  ConnectStorageDialog(DialogFrame& frame, const DialogContext& context, SharedDialogExtras extras,
                       std::function<void(bool)> done);
  void choose_kind(const std::string& kind);
  const std::string& kind() const noexcept { return kind_; }
  // The dialog holds no pointer per input, so inputs are looked up by name. The name must match
  // the one given when the input was added.
  design_system::ZelviInput* field(const char* name) const;
  void submit();
  // The picker answers asynchronously and possibly with nothing, so the dialog may have closed, or
  // no path may have come back, by the time it resumes.
  void pick_folder();

 private:
  bool busy() const override { return busy_; }
  void refresh() override;
  void answer_none() override;
  // Returns the inputs as a value, so a running call works on what was typed at submit and not on
  // later edits.
  StorageForm typed() const;

  std::function<void(bool)> done_;
  // The starting choice. The visible view and the selected chip have to agree with it when the
  // dialog opens.
  std::string kind_ = "webdav";
  bool busy_ = false;
  std::optional<std::string> error_;
  QWidget* webdav_view_ = nullptr;
  QWidget* folder_view_ = nullptr;
  design_system::ZelviButton* choose_ = nullptr;
  std::vector<RoleChip*> chips_;
};

// Joins a vault from an invitation in a single step: password, fingerprint and tick box belong to
// one form, and there is no next() as in the add dialog.
class AcceptInviteDialog final : public SharedVaultDialog {
 public:
  // The invitation is taken by value and the class has no member for it, so form_ is the place for
  // anything needed from it later.
  AcceptInviteDialog(DialogFrame& frame, const DialogContext& context, app_core::services::SharedInvite invite,
                     SharedDialogExtras extras,
                     std::function<void(std::optional<app_core::services::SharedVaultSummary>)> done);
  design_system::ZelviInput* password_field() const noexcept { return password_; }
  TofuWarningBanner* banner() const noexcept { return banner_; }
  const AcceptInviteForm& form() const noexcept { return form_; }
  void set_ticked(bool ticked);
  bool box_ticked() const noexcept { return ticked_; }
  void submit();
  void accept_new_key();

 private:
  bool busy() const override { return form_.busy(); }
  void refresh() override;
  void answer_none() override;

  std::function<void(std::optional<app_core::services::SharedVaultSummary>)> done_;
  AcceptInviteForm form_;
  bool ticked_ = false;
  design_system::ZelviInput* password_ = nullptr;
  design_system::ZelviCheckbox* box_ = nullptr;
  TofuWarningBanner* banner_ = nullptr;
  FingerprintBox* fingerprint_ = nullptr;
};

// Bridges the dialog's done callback to an awaitable result. The arguments are references, so keep
// them alive until the task has finished.
app_core::services::Task<bool> show_remove_member_dialog(const DialogContext& context,
                                                         const std::string& shared_vault_id,
                                                         const app_core::services::SharedMember& member);
app_core::services::Task<bool> show_add_shared_member_dialog(const DialogContext& context,
                                                             const std::string& shared_vault_id,
                                                             SharedDialogExtras extras = {});
app_core::services::Task<bool> show_enable_sharing_dialog(const DialogContext& context, SharedDialogExtras extras = {});
// Uses the same dialog class as enabling sharing, with the other Kind.
app_core::services::Task<bool> show_rotate_self_identity_dialog(const DialogContext& context,
                                                                SharedDialogExtras extras = {});
app_core::services::Task<std::optional<app_core::services::SharedVaultSummary>> show_create_shared_vault_dialog(
    const DialogContext& context);
app_core::services::Task<bool> show_connect_shared_storage_dialog(const DialogContext& context,
                                                                  SharedDialogExtras extras = {});
// An empty optional means the invitation was not joined. Extras are taken by value, unlike the
// context and the invitation.
app_core::services::Task<std::optional<app_core::services::SharedVaultSummary>> show_accept_invite_dialog(
    const DialogContext& context, const app_core::services::SharedInvite& invite, SharedDialogExtras extras = {});

// The list page's dialogs over these, for a page shown in `host`.
struct SharedVaultDialogs;
// An incomplete return type is allowed in a declaration, but a caller needs the full definition of
// SharedVaultDialogs.
SharedVaultDialogs shared_vault_dialogs_for(const DialogContext& context, SharedDialogExtras extras = {});

}  // namespace vault_ui::settings
