// The add-member and remove-member dialogs' states through their steps.
#include <gtest/gtest.h>

#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/settings/shared_vault_forms.hpp"

namespace shared_vault_forms_test {

namespace core = app_core::services;
namespace st = vault_ui::settings;

// Pins the language to English, so the tests can compare error messages with literal text.
const app_core::l10n::AppLocalizations& en() { return vault_ui::l10n::localizations_for(core::AppLocale::En); }

// Only the fingerprint and the pin state vary, since the forms' decisions here turn on them:
// "first_seen" lets the add go ahead, "changed" blocks it until the new key is accepted.
core::SharedIdentity identity(std::string fingerprint, std::optional<std::string> pin) {
  return {"bob@example.org", "xa", "xb", std::move(fingerprint), std::nullopt, std::move(pin)};
}

// The reply of a successful call, with no message to show.
const st::FormReply ok{true, {}};

// Walks one form through the whole sequence: next hands out the address to fetch, identity_fetched
// takes the reply, add checks the input, and added takes the outcome. The form makes no service
// call itself; its return values tell the caller whether to start one.
TEST(SharedVaultForms, AddFetchesThenAdds) {
  st::AddMemberForm form(en());
  // An address of spaces counts as empty, so there is nothing to fetch and the form does not
  // become busy.
  EXPECT_EQ(form.next("   "), std::nullopt);
  EXPECT_EQ(form.error(), "Please enter their email");
  EXPECT_FALSE(form.busy());
  // The returned address is trimmed, and starting the fetch also clears the earlier error.
  EXPECT_EQ(form.next(" bob@example.org "), "bob@example.org");
  EXPECT_TRUE(form.busy());
  EXPECT_EQ(form.error(), std::nullopt);
  form.identity_fetched(identity("11 22", "first_seen"), ok);
  ASSERT_TRUE(form.identity());
  EXPECT_TRUE(form.add_enabled());
  // Both the password and the tick are missing here, and the password is reported first. The tick
  // is asked for only once a password is there.
  EXPECT_FALSE(form.add(base::SecretString(""), false));
  EXPECT_EQ(form.error(), "Please enter your master password");
  EXPECT_FALSE(form.add(base::SecretString("pw"), false));
  EXPECT_EQ(form.error(), "Please tick the box confirming you've checked the fingerprint with them");
  EXPECT_TRUE(form.add(base::SecretString("  "), true)) << "a password of spaces goes as typed";
  EXPECT_FALSE(form.added({false, "Adding the member failed"}));
  EXPECT_EQ(form.error(), "Adding the member failed");
  // A failed attempt leaves the form usable: the same input can be sent again without another
  // fetch.
  EXPECT_TRUE(form.add(base::SecretString("  "), true));
  EXPECT_TRUE(form.added(ok));
}

TEST(SharedVaultForms, ChangedKeyKeepsAddDisabledUntilAccepted) {
  st::AddMemberForm form(en());
  form.next("bob@example.org");
  form.identity_fetched(identity("old", "changed"), ok);
  // Chosen before the key is fetched again, to show that the second reply replaces the identity
  // but not the role.
  form.role = "admin";
  EXPECT_FALSE(form.add_enabled());
  EXPECT_FALSE(form.add(base::SecretString("pw"), true)) << "ticking the box does not pass the banner";
  // Accepting the key returns the address to look up and makes the form busy; adding stays closed
  // until key_refetched brings an identity that is not "changed".
  EXPECT_EQ(form.accept_new_key(), "bob@example.org");
  EXPECT_TRUE(form.busy());
  form.key_refetched(identity("new", "first_seen"), ok);
  EXPECT_EQ(form.identity()->fingerprint, "new");
  EXPECT_EQ(form.role, "admin") << "the chosen role stays";
  EXPECT_TRUE(form.add_enabled());
  EXPECT_TRUE(form.add(base::SecretString("pw"), true));
}

TEST(SharedVaultForms, FailedRefetchKeepsBannerAndShowsError) {
  st::AddMemberForm form(en());
  form.next("bob@example.org");
  form.identity_fetched(identity("old", "changed"), ok);
  form.accept_new_key();
  // With no new identity in the reply, the old one with its "changed" pin stays, so adding remains
  // disabled.
  form.key_refetched(std::nullopt, {false, "Refreshing their identity failed"});
  EXPECT_EQ(form.error(), "Refreshing their identity failed");
  EXPECT_FALSE(form.add_enabled());
}

TEST(SharedVaultForms, ClosedDialogIgnoresLateReplies) {
  st::AddMemberForm form(en());
  form.next("bob@example.org");
  // Closed while the fetch is still running; the reply that follows must leave the form without an
  // identity.
  form.close();
  form.identity_fetched(identity("fp", std::nullopt), ok);
  EXPECT_FALSE(form.identity());
  st::RemoveMemberForm remove(en());
  EXPECT_TRUE(remove.remove(base::SecretString("pw")));
  remove.close();
  EXPECT_FALSE(remove.removed(ok)) << "a dismissed dialog reports no success";
}

TEST(SharedVaultForms, RemoveChecksPasswordAndKeepsDialogOnFailure) {
  st::RemoveMemberForm form(en());
  EXPECT_FALSE(form.remove(base::SecretString("")));
  EXPECT_EQ(form.error(), "Please enter your master password");
  EXPECT_TRUE(form.remove(base::SecretString(" ")));
  EXPECT_TRUE(form.busy());
  EXPECT_FALSE(form.remove(base::SecretString(" "))) << "no second removal while one runs";
  EXPECT_FALSE(form.removed({false, "Wrong master password"}));
  EXPECT_FALSE(form.busy());
  EXPECT_EQ(form.error(), "Wrong master password");
  EXPECT_TRUE(form.remove(base::SecretString(" "))) << "pressing Remove again retries";
  EXPECT_EQ(form.error(), std::nullopt);
  EXPECT_TRUE(form.removed(ok));
}

TEST(SharedVaultForms, AcceptOwnInvitationNeedsOnlyThePassword) {
  // The last field marks the invitation as the user's own. In that case no fingerprint tick is
  // needed, so join passes with false as its second argument.
  st::AcceptInviteForm form(en(), {"v1", "", "me@example.org", "fp", std::nullopt, true});
  EXPECT_FALSE(form.join(base::SecretString(""), false));
  EXPECT_EQ(form.error(), "Please enter your master password");
  EXPECT_TRUE(form.join(base::SecretString("pw"), false));
  EXPECT_TRUE(form.joined(ok));
}

TEST(SharedVaultForms, ChangedInviterKeyBlocksJoinUntilAccepted) {
  st::AcceptInviteForm form(en(), {"v1", "Family", "alice@example.org", "old", "changed", false});
  EXPECT_FALSE(form.join_enabled());
  EXPECT_FALSE(form.join(base::SecretString("pw"), true));
  EXPECT_EQ(form.accept_new_key(), "alice@example.org");
  // The wanted invitation comes second on purpose: the form has to find it by the id "v1", and
  // taking the first entry would give the fingerprint "c".
  form.invites_listed({{"v2", "Other", "carol@example.org", "c", std::nullopt, false},
                       {"v1", "Family", "alice@example.org", "new", "first_seen", false}},
                      ok);
  EXPECT_EQ(form.invite().fingerprint, "new");
  // With both inputs missing, this form reports the tick first, whereas the add form above reports
  // the password first.
  EXPECT_FALSE(form.join(base::SecretString(""), false));
  EXPECT_EQ(form.error(), "Please tick the box confirming you've checked the fingerprint with them");
  EXPECT_TRUE(form.join(base::SecretString("pw"), true));
  EXPECT_FALSE(form.joined({false, "Joining failed"}));
  EXPECT_EQ(form.error(), "Joining failed");
}

}  // namespace shared_vault_forms_test
